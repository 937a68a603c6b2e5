// PLACEHOLDER until the menu requests and game clock helpers are built: the
// clock callback of the console and the input layer. Replaced by the real module.
#pragma once
#include <cstdint>

// The game clock in ticks.
int32_t readgameclock();
