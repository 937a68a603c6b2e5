// PLACEHOLDER until the tic handler is built; see tics.h.
#include "game/tics.h"

void tickinputhandler() {}
