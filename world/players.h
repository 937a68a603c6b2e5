// PLACEHOLDER until the weapon firing is built: the shot and aiming
// services the game core calls. Ownership and selection are in weapons.h.
#pragma once
#include <cstdint>

#include "game/gamerecords.h"
#include "world/weapons.h"

// In multiplayer, the player on whose behalf a player's own sprite script runs.
extern int16_t bodyscriptplayer;

// One shot of the tile from the sprite.
void fireweapon(int32_t sprite, int32_t tile);
// The approximate free distance along the sprite's angle.
int32_t probeaheaddistance(int32_t sprite);
// The free distance along the sprite's angle from its eye, with the sprite
// hit (-1 none); 0x40000000 when an enemy would hit a masked wall first.
int32_t clearshotdistance(int32_t sprite, int16_t* hitsprite);
