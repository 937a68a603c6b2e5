// PLACEHOLDER until the game modules named in pending_gamemain.h are built.
#include "game/pending_gamemain.h"

#include "game/gamerecords.h"
#include "platform/osd.h"

void closedemorecording() {}
void closedemoplayback() {}
void opendemorecording() {}
void writedemosegmentheader() {}
void recorddemotic() {}

int32_t playdemoloop() {
    gameplayers[localplayer].modeflags = MODE_END;
    return 0;
}

void resetforlevelswitch() {}

void sendhostquit() {}

int32_t readsavegame(int32_t) { return -1; }
int32_t writesavegame(int32_t) { return -1; }
int32_t menusavegame(int32_t) { return -1; }
int32_t menuloadgame(int32_t) { return -1; }

char titlesongname[64];
