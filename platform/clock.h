// PLACEHOLDER until the clock is built: the game clock and the call that
// advances it. Replaced by the real module.
#pragma once
#include <cstdint>

// The game clock in ticks of 1/120 second.
extern int32_t gameclock;

// Samples the time base and advances gameclock.
void advanceclock();
