// Weapon ownership, ammunition, the weapon and item choices and the per-tic
// action keys of a player (pause, aiming, kick, items, weapons, holster,
// decoy, medical kit, jetpack, quick turn).
#pragma once
#include <cstdint>

#include "game/gamerecords.h"

// The action keys of the player's tic input; before the player's movement.
void handleplayeractionkeys(int32_t player);

// Takes the pending weapon, or keeps the current one, or the first owned and
// loaded weapon of the player's weapon order; lowers the old one.
void selectnextavailableweapon(gameplayer& player);
// Marks the weapon owned and makes it the current weapon.
void giveandselectweapon(gameplayer& player, int32_t weapon);
// Marks the weapon owned (weapon 6 also owns 11) and plays its pickup sound.
void setweaponowned(gameplayer& player, int32_t weapon);
// Adds rounds of the weapon, clamped to its maximum; the new amount.
int32_t grantammo(int32_t weapon, gameplayer& player, int32_t amount);
// The first item with a charge, 0 when none.
void selectfirstinventoryitem(gameplayer& player);
// Drops the held weapon's pickup, or an explosion for two weapons, half the time.
void dropplayerweapon(gameplayer& player);
// Jolts the player's view up and to a random side.
void joltplayerview(gameplayer& player);

// The pickup tile of each weapon.
extern const int16_t weaponpickuptiles[MAXWEAPONS];
