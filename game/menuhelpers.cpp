// Menu helpers: the return to the title, the user-map lists, the large menu
// font, the fade step and the classic menu state.
#include "game/menuhelpers.h"

#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "engine/palette.h"
#include "engine/screen.h"
#include "engine/tiles.h"
#include "game/cheats.h"
#include "game/gamepending.h"
#include "game/gamerecords.h"
#include "game/levelend.h"
#include "game/levelsetup.h"
#include "game/pending_gamemain.h"
#include "game/settings.h"
#include "game/tics.h"
#include "online/pending_gamemain.h"
#include "online/playertable.h"
#include "platform/clock.h"
#include "platform/control.h"
#include "platform/dirlist.h"
#include "platform/events.h"
#include "platform/groupfile.h"
#include "platform/util.h"
#include "platform/video.h"

char quitreason[256];
filelistentry_t* usermapfolders;
filelistentry_t* usermapfiles;
int32_t usermapfoldercount, usermapfilecount;
uint8_t usermapsfound;
uint8_t fadewaiting;
int16_t classicmenu;
int16_t classiccursor;
int16_t classicprobe = -1;
int32_t lastsaveslot = -1;

namespace {

int16_t remembered0, remembered50, remembered300;

int32_t countlist(const filelistentry_t* e) {
    int32_t n = 0;
    for (; e; e = e->next) n++;
    return n;
}

}  // namespace

void ktQuitToTitle(const char* reason) {
    debuglogline("ktQuitToTitle\n");
    if (ktPlayerCount > 0) {
        debuglogline("[KOVOMP] Sending quit packet\n");
        const uint8_t packet[3] = {1, 0x40, 4};
        netqueuepacket(masterplayer, packet, 3);
        netflushpeer(masterplayer, 0);
    }
    std::snprintf(quitreason, sizeof quitreason, "%s", reason ? reason : "");
    flushtypedchars();
    lastscan = 0;
    std::memset(keystate, 0, sizeof keystate);
    functionbits[0] = functionbits[1] = 0;
    settingsrecord& s = gamesettings;
    if (ktPlayerCount > 0 && s.gametype == 0) showlevelendscreens(1);
    gameplayers[localplayer].modeflags = MODE_DEMO;
    if (s.demostate == 1) closedemorecording();
    for (int32_t p = 0; p < MAXPLAYERS; p++) {
        resetplayerweapons(p);
        std::memset(s.playernames[p], 0, sizeof s.playernames[p]);
        resetplayerinventory(p);
    }
    localplayer = 0;
    gameplayers[0].modeflags = MODE_DEMO;
    networkplayers = 1;
    s.playercount = 1;
    s.lastlevel = -1;
    scoreboardplayercount = 1;
    resetinputfifos();
    quitpending = 0;
    if (usergroupfd >= 0) closeusergroup();
    usergroupfd = -1;
    usermapname[0] = 0;
    ktSessionRunning = 0;
    ktSessionKey = 0xDEADBEEF;
    ktPlayerCount = 0;
    for (uint64_t& id : ktPlayerIDs) id = 0;
}

void freeusermaplists() {
    freefilelist(usermapfolders);
    freefilelist(usermapfiles);
    usermapfolders = usermapfiles = nullptr;
    usermapfoldercount = usermapfilecount = 0;
    usermapsfound = 0;
}

void scanusermaps() {
    freeusermaplists();
    usermapfolders = listfiles("maps", "*", FILELIST_DIRECTORY);
    usermapfiles = listfiles("maps", "*.map", FILELIST_FILE);
    usermapfoldercount = countlist(usermapfolders);
    usermapfilecount = countlist(usermapfiles);
    usermapsfound = usermapfilecount > 0;
}

int32_t menufonttile(char ch) {
    int32_t base = editiondefinitions ? 6500 : 0;
    int32_t c = uint8_t(ch);
    if (c >= 'a' && c <= 'z') c -= 32;
    if (c >= 'A' && c <= 'Z') return base + 2875 + c;
    if (c >= '0' && c <= '9') return base + 2882 + c;
    switch (c) {
    case '!': return base + 3004;
    case '\'': return base + 3022;
    case ',': return base + 3003;
    case '-': return base + 2929;
    case '.': return base + 3002;
    case ':': return base + 3007;
    case ';': return base + 3006;
    case '?': return base + 3005;
    default: return -1;
    }
}

namespace {
int32_t glyphwidth(int32_t tile) { return tile >= 0 && tile < MAXTILES ? tilewidths[tile] : 0; }
}  // namespace

int32_t menutextwidth(const char* text) {
    int32_t width = 0;
    for (const char* c = text; *c; c++) {
        int32_t tile = menufonttile(*c);
        width += tile < 0 ? 5 : glyphwidth(tile) - 1;
    }
    return width;
}

int32_t drawmenutext(int32_t y, const char* text) {
    int32_t width = menutextwidth(text);
    int32_t x = width == 0 ? 160 : (310 - width) / 2;
    for (const char* c = text; *c; c++) {
        int32_t tile = menufonttile(*c);
        if (tile < 0) {
            x += 5;
            continue;
        }
        drawscreentile(x << 16, (y - 12) << 16, 65536, 0, tile, 0, 0, 26, 0, 0, screenwidth - 1, screenheight - 1);
        x += glyphwidth(tile);
    }
    return x;
}

void fadeandwait(int32_t r, int32_t g, int32_t b, int32_t amount) {
    fadepalette(r, g, b, amount & 127);
    if (bpp > 8) {
        redrawborder = 1;
        redrawstatusbar = 1;
    }
    if (amount & 128) return;
    fadewaiting = 1;
    int32_t start = gameclock;
    presentframe();
    while (gameclock - start < 4) {
        pumpevents();
        receivegamepackets();
    }
    fadewaiting = 0;
}

void setclassicmenu(int32_t menu) {
    classicmenu = int16_t(menu);
    if (menu >= 1000 && menu <= 1009) return;
    if (menu == 50)
        classiccursor = remembered50;
    else if (menu >= 300 && menu <= 399)
        classiccursor = remembered300;
    else if (menu == 0)
        classiccursor = remembered0;
    else
        classiccursor = 0;
    classicprobe = -1;
}

void resetclassicmenu() {
    remembered0 = remembered50 = remembered300 = 0;
    setclassicmenu(0);
}

void setlastsaveslot(int32_t slot) { lastsaveslot = slot; }
int32_t playerhasnomode() { return gameplayers[localplayer].modeflags == 0; }
