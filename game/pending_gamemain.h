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
#include "game/demo.h"

// In-game keys and cheats.
extern uint8_t showcachelocks;
void checkcheatkeys();
void handleingamekeys();

// Level-end screens.
void showlevelendscreens(int32_t mode);
void showmultiplayerendscreens();
extern uint8_t scoreboardplayercount;

// The host's quit notice; the large menu font.
void sendhostquit();
void drawmenutext(int32_t x, int32_t y, const char* text, int32_t shade, int32_t flags);

// Savegames.
#include "game/savegame.h"
// The menus' save and load entries.
#include "game/menuentry.h"

// Menu helpers and console commands.
void resetclassicmenu();
void ktQuitToTitle(const char* message);
// Registers the game's console commands; here only "quit", which asks the
// game to end.
void registerconsolecommands();

// Animations.
void playanimation(const char* name);

// The title song's name.
extern char titlesongname[64];
