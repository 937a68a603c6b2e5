// PLACEHOLDER until the world simulation is built.
#include "world/pending.h"

void updateplayerpalette(gameplayer*) {}
