// PLACEHOLDER until the world simulation is built: the smallest forms of the
// player, weapon and aiming services.
#include "world/players.h"

#include "engine/clipmove.h"
#include "engine/fixedpoint.h"
#include "engine/palette.h"
#include "engine/trace.h"
#include "engine/world.h"
#include "game/scriptwords.h"

int16_t bodyscriptplayer = 0;

void fireweapon(int32_t, int32_t) {}

// Distance |dx| + |dy| to what a level ray from height z along the sprite's angle hits.
static int32_t probealong(int32_t sprite, int32_t z, int16_t* hitsprite) {
    const spriterecord& s = sprites[sprite];
    int16_t hsector, hwall, hsprite;
    int32_t hx, hy, hz;
    traceray(s.x, s.y, z, s.sector, sinetable[(s.ang + 512) & 2047], sinetable[s.ang & 2047], 0, &hsector, &hwall,
             &hsprite, &hx, &hy, &hz, CLIPMASK_TRACE);
    if (hitsprite) *hitsprite = hsprite;
    return absvalue(hx - s.x) + absvalue(hy - s.y);
}

int32_t probeaheaddistance(int32_t sprite) {
    if (sprite < 0 || sprite >= MAXSPRITES) return 0;
    return probealong(sprite, sprites[sprite].z - 8192, nullptr);
}

int32_t clearshotdistance(int32_t sprite, int16_t* hitsprite) {
    if (hitsprite) *hitsprite = -1;
    if (sprite < 0 || sprite >= MAXSPRITES) return 0;
    return probealong(sprite, sprites[sprite].z - 10752, hitsprite);
}
