// PLACEHOLDER until the world simulation is built: the player and weapon
// services the game core calls.
#pragma once
#include <cstdint>

#include "game/gamerecords.h"

// In multiplayer, the player on whose behalf a player's own sprite script runs.
extern int16_t bodyscriptplayer;

// Shows quote `quote` to the player.
void showplayerquote(int32_t quote, gameplayer& player);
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
// Chooses and applies the player's view palette.
void updateplayerpalette(gameplayer& player);
