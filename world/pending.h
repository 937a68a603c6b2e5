// PLACEHOLDER until the player palette of the world simulation is built: the
// call the motion code and the script make of it, in its smallest form (it
// does nothing). Later work replaces this file.
#pragma once
#include <cstdint>

struct gameplayer;

// Chooses and applies the player's view palette.
void updateplayerpalette(gameplayer* player);

// PLACEHOLDER until the item timers and the use key are built: the calls the
// player code makes of them.
// Applies the damage the player's sprite took this tic.
void applyplayerdamage(gameplayer* player);
// Counts the player's item timers down; true when it handled the tic.
bool countdownplayeritems(gameplayer* player);
