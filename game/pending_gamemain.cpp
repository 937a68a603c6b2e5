// PLACEHOLDER until the game modules named in pending_gamemain.h are built.
#include "game/pending_gamemain.h"

#include "game/gamerecords.h"
#include "platform/osd.h"

uint8_t showcachelocks;
void checkcheatkeys() {}
void handleingamekeys() {}

void showlevelendscreens(int32_t) {}
void showmultiplayerendscreens() {}
uint8_t scoreboardplayercount;

void sendhostquit() {}
void drawmenutext(int32_t, int32_t, const char*, int32_t, int32_t) {}


void resetclassicmenu() {}
void ktQuitToTitle(const char*) {}

namespace {
int quitcommand(const consoleargs_t*) {
    gameplayers[localplayer].modeflags |= MODE_END;
    return 0;
}
}  // namespace

void registerconsolecommands() { OSD_RegisterFunction("quit", "quit: exits the game immediately", quitcommand); }

void playanimation(const char*) {}

char titlesongname[64];
