// PLACEHOLDER until the game core's view is built.
#include "game/gamepending.h"

uint8_t redrawborder;
uint8_t redrawstatusbar;

