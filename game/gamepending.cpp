// PLACEHOLDER until the game core's view, exit, world tic, cheats and sound layer are built.
#include "game/gamepending.h"

#include <cstdio>
#include <cstdlib>

uint8_t redrawborder;
uint8_t redrawstatusbar;

void exitwithmessage(const char* text) {
    std::fprintf(stderr, "%s\n", text ? text : "");
    std::exit(1);
}

int32_t worldticcount;
int16_t ticrandom;
uint8_t actorfreeze;
uint8_t quaketimer;
uint8_t activesoundcount;

void clampsoundlocks() {}
