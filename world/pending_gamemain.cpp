// PLACEHOLDER until the world simulation is built; see pending_gamemain.h.
#include "world/pending_gamemain.h"

#include <cstring>

void updatesectoreffectors() {}
void updatestaticobjects() {}

void handleplayeractionkeys(int32_t) {}
void updateplayer(int32_t) {}
void checkplayerinteractions(int32_t) {}

void gatherlocalinput(int32_t) { std::memset(&localinput, 0, sizeof localinput); }
void makecomputerplayerinput(int32_t, playerticinput* input) { std::memset(input, 0, sizeof *input); }

void alignlinkedsectorheights() {}
void gibplayer(gameplayer*) {}

void runpalettefade(int32_t, int32_t, int32_t, int32_t) {}
