// PLACEHOLDER until the world simulation is built: the player, weapon and
// aiming services the game core calls.
#pragma once
#include <cstdint>

#include "game/gamerecords.h"

// In multiplayer, the player on whose behalf a player's own sprite script runs.
extern int16_t bodyscriptplayer;

// Adds rounds of the weapon, clamped to its maximum; the new amount.
int32_t grantammo(int32_t weapon, gameplayer& player, int32_t amount);
// Marks the weapon owned (weapon 6 also owns 11).
void setweaponowned(gameplayer& player, int32_t weapon);
// Marks the weapon owned and makes it the current weapon.
void giveandselectweapon(gameplayer& player, int32_t weapon);
// Drops the held weapon's pickup.
void dropplayerweapon(gameplayer& player);
// One shot of the tile from the sprite.
void fireweapon(int32_t sprite, int32_t tile);
// Jolts the player's view.
void joltplayerview(gameplayer& player);
// The approximate free distance along the sprite's angle.
int32_t probeaheaddistance(int32_t sprite);
// The free distance along the sprite's angle from its eye, with the sprite
// hit (-1 none); 0x40000000 when an enemy would hit a masked wall first.
int32_t clearshotdistance(int32_t sprite, int16_t* hitsprite);
