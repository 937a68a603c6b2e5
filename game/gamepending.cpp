// PLACEHOLDER until the game core's view and cheats are built.
#include "game/gamepending.h"

uint8_t redrawborder;
uint8_t redrawstatusbar;

uint8_t actorfreeze;
uint8_t quaketimer;
uint8_t quitpending;
int32_t quitdeadline;
saverequestrecord saverequest;
uint8_t goreoff;
int16_t fragtable[16][16];
int32_t muzzleflashuntil;
