// PLACEHOLDER until the world simulation is built; see pending_gamemain.h.
#include "world/pending_gamemain.h"

#include <cstring>


void checkplayerinteractions(int32_t) {}

void makecomputerplayerinput(int32_t, playerticinput* input) { std::memset(input, 0, sizeof *input); }

void runpalettefade(int32_t, int32_t, int32_t, int32_t) {}
