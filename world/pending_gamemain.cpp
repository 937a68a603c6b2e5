// PLACEHOLDER until the world simulation is built; see pending_gamemain.h.
#include "world/pending_gamemain.h"

#include <cstring>

void updatesectoreffectors() {}
void updatestaticobjects() {}

void alignlinkedsectorheights() {}
