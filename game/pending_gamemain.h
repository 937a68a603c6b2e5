// PLACEHOLDER until the game's demos, in-game keys, level-end screens,
// savegames, menu helpers, console commands and animations are built: the
// calls the game main, the tic handler, the world tic and level set-up make
// of them, in their smallest form. Demos and savegames are absent. Real
// modules replace each part of this file.
#pragma once
#include <cstdint>

// The redraw flags, the game's sound and the RTS lumps.
#include "game/gamepending.h"
#include "game/gamesound.h"
#include "game/rts.h"

// Demos.
void closedemorecording();
void closedemoplayback();
void opendemorecording();
void writedemosegmentheader();
void recorddemotic();
// The attract loop: 1 when it ended by itself, 0 when a game was started
// or quit was chosen. Here it asks to quit.
int32_t playdemoloop();
void resetforlevelswitch();

// The host's quit notice.
void sendhostquit();

// Savegames: 0 when loaded, else not.
int32_t readsavegame(int32_t slot);
int32_t writesavegame(int32_t slot);
// The menus' save and load entries on a slot: 0 when done.
int32_t menusavegame(int32_t slot);
int32_t menuloadgame(int32_t slot);

// The title song's name.
extern char titlesongname[64];
