/*
 * Turns latched function buttons into menu-shell requests, quick saves and loads, a music step and
 * the chase-view toggle, and draws what frames a security camera's picture. handlemenurequests
 * polls the buttons in a fixed order, and take uses up each latch before the other conditions on
 * its line are tested, so a press that can't be honoured is dropped instead of firing later. Quick
 * save and quick load share lastsaveslot.
 */
#include "game/menurequests.h"

#include <cstdio>

#include "engine/engine.h"
#include "engine/world.h"
#include "game/gamemain.h"
#include "game/gamerecords.h"
#include "game/gamesound.h"
#include "game/menuentry.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "game/statusbar.h"
#include "menus/menushell.h"
#include "platform/clock.h"
#include "platform/control.h"
#include "platform/events.h"
#include "world/spawn.h"

int32_t musictrack;
char currentsongtext[64];
int32_t lastsaveslot = -1;
int32_t chasecameralimit = 65536;
int32_t chasecameraclock;

namespace {

constexpr int32_t MUSICTRACKS = MAXEPISODES * MAXLEVELSPEREPISODE;  // 44

// Takes a latched function bit: 1 when it was set (it is then cleared).
bool take(int32_t function) {
    if (!CONTROL_ButtonState(function)) return false;
    CONTROL_ClearButton(function);
    return true;
}

// Guards saving and loading, from the menu and by the quick keys: with two or more players these
// requests are ignored.
bool alone() { return gamesettings.playercount < 2; }

bool localalive() {
    const gameplayer& p = gameplayers[localplayer];
    return p.playersprite >= 0 && p.playersprite < MAXSPRITES && sprites[p.playersprite].usertag > 0;
}

void cameratile(int32_t x, int32_t y, int32_t angle, int32_t tile, int32_t flags) {
    hudscreen.tile(x << 16, y << 16, 65536, angle, tile, 0, 0, flags, viewleft, viewtop, viewright, viewbottom);
}

}  // namespace

void advancemusictrack() {
    musictrack = (musictrack + 1) % MUSICTRACKS;
    // In C++ the remainder keeps the sign, so a negative track stays negative (-5 becomes -4) and
    // is pulled back to 0 before it indexes the names; 43 wraps to 0 by the remainder alone.
    if (musictrack < 0) musictrack = 0;
    std::snprintf(currentsongtext, sizeof currentsongtext, "PLAYING %.*s", MUSICNAMELENGTH,
                  levelmusicnames[musictrack]);
    playmusicfile(levelmusicnames[musictrack]);
    showplayerquote(26, &gameplayers[localplayer]);
}

void handlemenurequests() {
    // Returns before any latch is taken, so a function latched while the modifier is held stays
    // pending for a later pass unless something else clears it.
    if (keystate[42] || keystate[54] || keystate[56] || keystate[184]) return;
    gameplayer& local = gameplayers[localplayer];
    if (take(gamefunc_Help_Menu) && menushell) menushell->RequestHelp();
    if (take(gamefunc_Save_Menu) && alone() && menushell) menushell->RequestSaveGame();
    if (take(gamefunc_Load_Menu) && alone() && menushell) menushell->RequestLoadGame();
    if (take(gamefunc_Sound_Menu) && menushell) menushell->RequestSoundOptions();
    if (take(gamefunc_Next_Track)) advancemusictrack();
    if (take(gamefunc_Quick_Save) && alone() && localalive()) {
        // With no slot known the save menu opens so that one can be picked; quick load has no such
        // fallback and does nothing.
        if (lastsaveslot < 0) {
            if (menushell) menushell->RequestSaveGame();
        } else {
            menusavegame(lastsaveslot);
        }
    }
    if (take(gamefunc_View_Mode)) {
        local.thirdpersonview = !local.thirdpersonview;
        if (local.thirdpersonview) chasecameralimit = 0;
        showplayerquote(local.thirdpersonview ? 110 : 109, &local);
    }
    if (take(gamefunc_Game_Menu) && menushell) menushell->RequestGameOptions();
    if (take(gamefunc_Quick_Load) && alone() && lastsaveslot >= 0) menuloadgame(lastsaveslot);
    if (take(gamefunc_Quit_Game) && menushell) menushell->RequestQuitConfirm();
    if (take(gamefunc_Video_Menu) && menushell) menushell->RequestVideoOptions();
}

int32_t readgameclock() { return gameclock; }

void drawcameraoverlay(int32_t sprite) {
    if (sprite >= 0 && sprite < MAXSPRITES && spritestates[sprite].temp[0] != 0) {
        // The two orientation bits step every 8 ticks through 2, 18, 34 and 50, repeating after 32
        // ticks; clock 20 gives 20 / 8 = 2, so 34.
        const int32_t flags = 2 + 16 * ((gameclock / 8) & 3);
        for (int32_t y = 0; y <= 192; y += 64)
            for (int32_t x = 0; x <= 384; x += 64) cameratile(x, y, 0, 351, flags);
        return;
    }
    cameratile(24, 33, 0, 2482, 2);
    cameratile(294, 34, 0, 2483, 2);
    cameratile(22, 163, 512, 2483, 6);
    cameratile(300, 163, 512, 2483, 2);
    // Blinks: 16 ticks shown, 16 ticks hidden.
    if (gameclock & 16) cameratile(46, 32, 0, 2484, 2);
}
