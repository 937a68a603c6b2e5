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

// Leaves the running game with the message; here it prints the message to
// standard error and ends the process with status 1.
void exitwithmessage(const char* text);

// PLACEHOLDER until the game core's console, savegames, pause and view are
// built: the state the input gatherer and the player code read and write.
// The local player's pending multiplayer quit and the gameclock value by which
// the program ends.
extern uint8_t quitpending;
extern int32_t quitdeadline;
// The deferred save or load request: pending (1), save (1) or load (0), slot.
struct saverequestrecord {
    uint8_t request;
    uint8_t save;
    uint8_t slot;
};
extern saverequestrecord saverequest;
// The local player's predicted view angle in multiplayer.
extern int32_t predictedang;
// Gore is off: no gib pieces.
extern uint8_t goreoff;
// Set when a player is hurt or dies.
extern uint8_t nodamageflag;
// Kills per killer and victim.
extern int16_t fragtable[16][16];
extern int32_t muzzleflashuntil;
// Pauses (1) or resumes the music; stops every sound effect; lowers the
// cache locks of the loaded sounds.
void setmusicpaused(int32_t paused);
void stopallsoundeffects();
void clampsoundlocks();
