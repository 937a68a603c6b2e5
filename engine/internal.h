// Shared by the engine's own files only: the rows the upper layers installed.
#pragma once
#include "engine/engine.h"

// The polygon renderer's row in force (the default until one is installed).
extern polyrenderer_t polyrenderer;
// The game's tic handler in force.
extern void (*tichandler)();
