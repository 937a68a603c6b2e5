// PLACEHOLDER until the menu requests are built; see menurequests.h.
#include "game/menurequests.h"

#include "platform/clock.h"

int32_t readgameclock() { return gameclock; }
