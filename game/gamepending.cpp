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

uint8_t quitpending;
int32_t quitdeadline;
saverequestrecord saverequest;
int32_t predictedang;
uint8_t goreoff;
uint8_t nodamageflag;
int16_t fragtable[16][16];
int32_t muzzleflashuntil;
void setmusicpaused(int32_t) {}
void stopallsoundeffects() {}
void clampsoundlocks() {}
