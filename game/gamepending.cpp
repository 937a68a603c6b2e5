// PLACEHOLDER until the game core's view and exit are built.
#include "game/gamepending.h"

#include <cstdio>
#include <cstdlib>

uint8_t redrawborder;
uint8_t redrawstatusbar;
int32_t predictedz;
int32_t predictedzvelocity;
int32_t predictedzhistory[256];

void exitwithmessage(const char* text) {
    std::fprintf(stderr, "%s\n", text ? text : "");
    std::exit(1);
}
