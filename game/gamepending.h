// PLACEHOLDER until the game core's view and cheats are built: the few
// game-core services the world simulation calls, in their smallest form.
#pragma once
#include <cstdint>

// Set when the status bar or the view border must be drawn again.
extern uint8_t redrawborder;
extern uint8_t redrawstatusbar;

// The running script's sprite and player, the falling step and the floor
// probe are the script interpreter's.
#include "game/scriptinterp.h"

// Leaves the running game with the message.
#include "game/gamemain.h"

// The actor-freeze cheat's state: 0 off, cycled 1, 2, 3.
extern uint8_t actorfreeze;
// Screen-shake tics.
extern uint8_t quaketimer;
