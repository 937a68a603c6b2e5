// PLACEHOLDER until the game core's script interpreter, view and exit are
// built: the few game-core services the world simulation calls, in their
// smallest form.
#pragma once
#include <cstdint>

// Set when the status bar or the view border must be drawn again.
extern uint8_t redrawborder;
extern uint8_t redrawstatusbar;

// The running script's sprite and the player it runs for.
extern int32_t scriptsprite;
extern int32_t scriptplayer;

// The script system's falling step; here it does nothing.
void applyactorgravity(int32_t sprite);
// Re-reads floorz and ceilingz of the sprite's state from its sector's planes
// at its position.
void probeactorfloorceiling(int32_t sprite);
// Leaves the running game with the message; here it prints the message to
// standard error and ends the process with status 1.
void exitwithmessage(const char* text);
