// PLACEHOLDER until the game core's view and exit are built.
#include "game/gamepending.h"

#include <cstdio>
#include <cstdlib>

uint8_t redrawborder;
uint8_t redrawstatusbar;

void exitwithmessage(const char* text) {
    std::fprintf(stderr, "%s\n", text ? text : "");
    std::exit(1);
}
