// PLACEHOLDER until the hit reactions, sector operations and player palette are built.
#include "world/pending.h"

void reacttospritehit(int32_t, int32_t) {}
void reacttowallhit(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
bool reacttoceilinghit(int32_t) { return false; }
int32_t playsectorsound(int32_t, int32_t) { return -1; }
void updateplayerpalette(gameplayer*) {}

void applyplayerdamage(gameplayer*) {}
bool countdownplayeritems(gameplayer*) { return false; }
void playertouchhazard(gameplayer*, int32_t) {}
bool isinsideoperablesectortype(int32_t) { return false; }
void actuatesectororactivators(int32_t, int32_t) {}
int32_t conveyorpushx, conveyorpushy;
