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

// Per-player steps of a world tic (the action keys, the player's tic and the
// local input are the world's own: weapons.h, player.h, input.h).
void checkplayerinteractions(int32_t player);
// One tic of a computer player's input; here all zero.
void makecomputerplayerinput(int32_t player, playerticinput* input);

// Palette fade from one level to another in steps (nothing in OpenGL modes).
void runpalettefade(int32_t colour, int32_t start, int32_t end, int32_t step);
