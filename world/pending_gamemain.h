// PLACEHOLDER until the world simulation is built: the calls the game's main
// loop, tic and level set-up make of it, in their smallest form. The movers
// do nothing, the input gatherer reports an idle player, map sprites are
// left as the map has them. Real modules replace each part of this file.
#pragma once
#include <cstdint>

#include "game/gamerecords.h"
#include "world/input.h"
#include "world/player.h"
#include "world/weapons.h"

// Per-tic movers.
void updatesectoreffectors();
void updatestaticobjects();


void alignlinkedsectorheights();
