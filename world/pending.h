// PLACEHOLDER until the player palette of the world simulation is built: the
// call the motion code and the script make of it, in its smallest form (it
// does nothing). Later work replaces this file.
#pragma once
#include <cstdint>

struct gameplayer;

// Chooses and applies the player's view palette.
void updateplayerpalette(gameplayer* player);
