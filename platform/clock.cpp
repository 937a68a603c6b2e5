// PLACEHOLDER until the clock is built; see clock.h.
#include "platform/clock.h"

int32_t gameclock = 0;

void advanceclock() {}
