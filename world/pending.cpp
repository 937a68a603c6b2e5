// PLACEHOLDER until the player palette is built.
#include "world/pending.h"

void updateplayerpalette(gameplayer*) {}

void applyplayerdamage(gameplayer*) {}
bool countdownplayeritems(gameplayer*) { return false; }
