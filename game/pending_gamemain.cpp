// PLACEHOLDER until the game modules named in pending_gamemain.h are built.
#include "game/pending_gamemain.h"

#include "game/gamerecords.h"
#include "platform/osd.h"

char titlesongname[64];
