// PLACEHOLDER until the game core's view and exit are built: the few
// game-core services the world simulation calls, in their smallest form.
#pragma once
#include <cstdint>

// Set when the status bar or the view border must be drawn again.
extern uint8_t redrawborder;
extern uint8_t redrawstatusbar;

// The running script's sprite and player, the falling step and the floor
// probe are the script interpreter's.
#include "game/scriptinterp.h"

// The local player's predicted vertical state; a moving floor adjusts it.
extern int32_t predictedz;
extern int32_t predictedzvelocity;
extern int32_t predictedzhistory[256];

// Leaves the running game with the message; here it prints the message to
// standard error and ends the process with status 1.
void exitwithmessage(const char* text);
