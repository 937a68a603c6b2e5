// The world simulation's shared tables: level statistics, the spent-sprite
// ring, the moving-sector points and the cycling sectors.
#pragma once
#include <cstdint>

// Enemies counted for the level's statistics.
extern int32_t totalenemies;

// The ring of spent sprites (shell casings, footprints): the oldest is hidden
// when a new one takes its slot. Its length is the script's spentspritelimit.
constexpr int32_t MAXSPENTSPRITES = 1024;
extern int16_t spentspritepos;
extern int16_t spentspritering[MAXSPENTSPRITES];

// Wall points of moving sectors relative to their effector, and crane positions.
constexpr int32_t MAXMOVINGSECTORPOINTS = 2048;
extern int32_t movingsectorpointx[MAXMOVINGSECTORPOINTS];
extern int32_t movingsectorpointy[MAXMOVINGSECTORPOINTS];
extern int32_t movingsectorpointcount;

// Sectors whose shades pulse along a sine.
struct cyclingsector {
    int16_t sector;
    int16_t phase;
    int16_t lowshade;
    int16_t highshade;
    int16_t activatortag;
    int16_t enabled;
};
static_assert(sizeof(cyclingsector) == 12);
constexpr int32_t MAXCYCLINGSECTORS = 256;
extern cyclingsector cyclingsectors[MAXCYCLINGSECTORS];
extern int16_t cyclingsectorcount;

// Empties every table above (level start and tests); the spent ring takes
// -1 in its first spentspritelimit entries.
void resetworldtables();
