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

// The host's quit notice.
#include "game/statusbar.h"

// Savegames.
#include "game/savegame.h"
// The menus' save and load entries.
#include "game/menuentry.h"

// The title song's name.
extern char titlesongname[64];
