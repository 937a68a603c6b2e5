// PLACEHOLDER until the game records are built; see gamerecords.h.
#include "game/gamerecords.h"

gameplayer gameplayers[16];
int32_t localplayer = 0;
