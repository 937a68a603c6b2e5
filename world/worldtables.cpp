// The world simulation's shared tables.
#include "world/worldtables.h"

#include <cstring>

#include "game/scriptwords.h"

// Defines the storage the world simulation shares and returns it to an empty state, zeroing counts
// along with their arrays so no stale entry outlives a reset.
int32_t totalenemies;
int16_t spentspritepos;
int16_t spentspritering[MAXSPENTSPRITES];
int32_t movingsectorpointx[MAXMOVINGSECTORPOINTS];
int32_t movingsectorpointy[MAXMOVINGSECTORPOINTS];
int32_t movingsectorpointcount;
cyclingsector cyclingsectors[MAXCYCLINGSECTORS];
int16_t cyclingsectorcount;

void resetworldtables() {
    totalenemies = 0;
    spentspritepos = 0;
    std::memset(spentspritering, 0, sizeof(spentspritering));
    // Clamped to the array's bounds, so a limit of 5000 fills 1024 slots and -5 fills none.
    int32_t limit = spentspritelimit < 0 ? 0 : spentspritelimit > MAXSPENTSPRITES ? MAXSPENTSPRITES : spentspritelimit;
    // Must follow the memset, which would turn these -1 marks back into 0; slots past the limit
    // stay 0.
    for (int32_t i = 0; i < limit; i++) spentspritering[i] = -1;
    std::memset(movingsectorpointx, 0, sizeof(movingsectorpointx));
    std::memset(movingsectorpointy, 0, sizeof(movingsectorpointy));
    movingsectorpointcount = 0;
    std::memset(cyclingsectors, 0, sizeof(cyclingsectors));
    cyclingsectorcount = 0;
}
