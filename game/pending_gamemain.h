// PLACEHOLDER until the game's demos, in-game keys, level-end screens, menu
// requests, player view, overlay, status bar, savegames, menu helpers,
// console commands and animations are built: the calls the game main, the
// tic handler, the world tic and level set-up make of them, in their
// smallest form. Nothing is drawn; demos and savegames are absent. Real
// modules replace each part of this file.
#pragma once
#include <cstdint>

// The redraw flags, the game's sound and the RTS lumps.
#include "game/gamepending.h"
#include "game/gamesound.h"
#include "game/rts.h"

struct gameplayer;

// Demos.
#include "game/demo.h"

// In-game keys and cheats.
extern uint8_t showcachelocks;
void checkcheatkeys();
void handleingamekeys();
void handlemenurequests();

// Level-end screens.
void showlevelendscreens(int32_t mode);
void showmultiplayerendscreens();
extern uint8_t scoreboardplayercount;

// View and overlay.
void renderplayerview(int32_t player, int32_t fraction);
void drawoverlay(int32_t fraction);
void drawviewborder();
void adjustvisiblesprites(int32_t camerax, int32_t cameray, int32_t fraction);
extern int32_t overlayquote;  // the overlay's current-quote marker

// Status bar and texts.
extern int16_t userquotetimers[4];  // the four message lines
void adduserquote(const char* text);
void setplayerpalette(gameplayer* player, int32_t palette);
void sendhostquit();
void drawcachelocks();
void drawsyncindicator();
void drawgametext(int32_t x, int32_t y, const char* text, int32_t shade, int32_t palette, int32_t flags);
void drawmenutext(int32_t x, int32_t y, const char* text, int32_t shade, int32_t flags);
void drawloadingline();
void introvideoframesound(int32_t frame);

// Savegames.
#include "game/savegame.h"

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
