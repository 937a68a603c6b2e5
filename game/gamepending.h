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

// PLACEHOLDER until the game core's console, savegames, pause and gore
// setting are built: the state the input gatherer and the player code read
// and write.
// The local player's pending multiplayer quit and the gameclock value at
// which the program ends.
extern uint8_t quitpending;
extern int32_t quitdeadline;
// The deferred save or load request: pending (1), save (1) or load (0), slot.
struct saverequestrecord {
    uint8_t request;
    uint8_t save;
    uint8_t slot;
};
extern saverequestrecord saverequest;
// Gore is off: no gib pieces.
extern uint8_t goreoff;
// Kills per killer and victim.
extern int16_t fragtable[16][16];
// The view shows the muzzle flash until this gameclock value.
extern int32_t muzzleflashuntil;
