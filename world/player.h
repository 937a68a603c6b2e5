// One player's tic of movement and view, its weapon states and firing
// sequences, death with the frag accounting, and the stomp on a shrunk enemy.
#pragma once
#include <cstdint>

#include "game/gamerecords.h"

// The player's tic: input applied to movement, view, weapons; the death
// view while dead.
void updateplayer(int32_t player);
// Scatters the player's body: red tint, health 0, sprite hidden, gibs.
void gibplayer(gameplayer* player);
// Every player's frags and suicides and the frag table back to 0.
void resetfrags();
