// PLACEHOLDER until the platform entry and window are built: the command
// line that platformmain keeps. Replaced by the real module.
#pragma once
#include <cstdint>

extern int32_t programargc;
extern char** programargv;

// The program's main: keeps the command line and runs the game.
int platformmain(int argc, char** argv);
