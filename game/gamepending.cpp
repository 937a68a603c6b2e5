// PLACEHOLDER until the game core's view and cheats are built.
#include "game/gamepending.h"

uint8_t redrawborder;
uint8_t redrawstatusbar;


uint8_t actorfreeze;
uint8_t quaketimer;
