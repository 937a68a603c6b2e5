// Weapon firing and the ray probes used for aiming and by the script.
// Ownership and selection are in weapons.h.
#pragma once
#include <cstdint>

#include "game/gamerecords.h"
#include "world/weapons.h"

// In multiplayer, the player on whose behalf a player's own sprite script runs.
extern int16_t bodyscriptplayer;

// The approximate distance the probes use: the larger of |dx|, |dy| with
// a part of the smaller.
int32_t approxdistance(int32_t dx, int32_t dy);
// One shot of the tile from the sprite; other tiles do nothing.
void fireweapon(int32_t sprite, int32_t tile);
// The auto-aim target of the shooter, or -1.
int32_t findaimtarget(int32_t sprite);
// The approximate free distance along the sprite's angle.
int32_t probeaheaddistance(int32_t sprite);
// The free distance along the sprite's angle from its eye, with the sprite
// hit (-1 none); 0x40000000 when an enemy would hit a masked wall first.
int32_t clearshotdistance(int32_t sprite, int16_t* hitsprite);
// n puffs (bubbles under water) along a long bullet path from the hit
// point back toward the origin.
void spawntrailpuffs(int32_t hx, int32_t hy, int32_t hz, int32_t ox, int32_t oy, int32_t oz, int32_t n);
