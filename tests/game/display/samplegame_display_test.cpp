// The whole program on the sample game, in a child process: it starts on
// the generated group, plays the first level from scripted input (through
// the door, shooting the trooper, picking up the shotgun, into the exit),
// and the world, the status bar and the fonts are checked on the way.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/tiles.h"
#include "game/gamemain.h"
#include "game/gamerecords.h"
#include "game/layers.h"
#include "game/settings.h"
#include "game/statusbar.h"
#include "game/tics.h"
#include "game/worldtic.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "tests/support/display.h"
#include "tests/support/keyevents.h"
#include "tests/support/support.h"
#include "tests/support/worldhash.h"
#include "tools/sampleart.h"
#include "tools/samplegame.h"

namespace {

// The scripted input: runs of tics with the same controls. The player
// starts facing east on the line that runs through the door, the trooper,
// the shotgun and the exit.
struct inputrun {
    int32_t tics;
    int32_t forward;  // 0..90
    uint32_t bits;    // 1 << 2 fire, 1 << 29 open
};
constexpr uint32_t FIRE = 1u << 2, OPEN = 1u << 29;
constexpr inputrun kRuns[] = {
    {40, 60, 0},      // up to the door
    {4, 0, OPEN},     // open it
    {50, 0, 0},       // and wait while it rises
    {30, 40, 0},      // through it
    {120, 0, FIRE},   // shoot the trooper as it comes
    {400, 60, 0},     // over its body and the shotgun into the exit
};
constexpr int32_t kHashTic = 244;  // the tic after the shooting whose world is checked

int32_t inputsgiven = 0;

playerticinput scriptedinput(int32_t index) {
    playerticinput in{};
    for (const inputrun& r : kRuns) {
        if (index < r.tics) {
            // Facing east: forward is +x (the gatherer's rotation at angle 0).
            in.movex = int16_t((16384 * r.forward) >> 9);
            in.actionbits = r.bits;
            return in;
        }
        index -= r.tics;
    }
    return in;
}

// One tic at a time on the first level: no further input is gathered until
// the world has run this one, so that the handler below sees every tic of
// it however many tics a slow frame would otherwise gather and run at once.
int32_t ticatinput = -1;

void scriptedsource(int32_t) {
    localinput = scriptedinput(inputsgiven++);
    if (gamesettings.level == 0) {
        ticatinput = worldticcount;
        tickready = 0;
    }
}

// Every tile drawn so far that has no pixels, as text.
std::string missingtiles() {
    std::string out;
    for (int32_t t = 0; t < MAXTILES; t++)
        if (((tilesdrawn[t >> 3] >> (t & 7)) & 1) && !tilehaspixels(t)) out += " " + std::to_string(t);
    return out;
}

// 1 when any tile of first .. last was drawn.
int32_t anydrawn(int32_t first, int32_t last) {
    for (int32_t t = first; t <= last; t++)
        if ((tilesdrawn[t >> 3] >> (t & 7)) & 1) return 1;
    return 0;
}

int32_t killedtroopers() {
    int32_t n = 0;
    for (int32_t i = 0; i < MAXSPRITES; i++)
        if (sprites[i].status != MAXSTATUS && sprites[i].picnum == support::GAMETILE_TROOPER && sprites[i].usertag <= 0) n++;
    return n;
}

// Stops taking input at the hash tic until the world has run it, reports
// the world there, then plays on to the exit and reports the level's end.
void scriptedtichandler() {
    static bool pinned = false, hashed = false, ended = false;
    if (!pinned) {
        pinned = true;
        support::pinsharedlibraries();
    }
    static int32_t kills = 0, shotgun = 0, exittic = 0;
    gameplayer& p = gameplayers[localplayer];
    if (p.modeflags & MODE_EOL) {
        // The level-end screen waits for a key: press one now and then.
        static int32_t lastpress = -1000;
        if (gameclock - lastpress >= 60) {
            lastpress = gameclock;
            support::presskey(SDLK_RETURN);
        }
        return;
    }
    if ((p.modeflags & MODE_GAME) && gamesettings.level == 0) {
        if (!tickready && worldticcount != ticatinput) tickready = 1;
        kills = p.kills, shotgun = p.ownedweapons[2], exittic = worldticcount;
    } else if ((p.modeflags & MODE_GAME) && !ended) {
        // The exit took the game on to the next level.
        ended = true;
        std::fprintf(stderr, "exit reached: tic %d, kills %d, shotgun %d, now level %d, game font %d, missing tiles:%s.\n",
                     int(exittic), int(kills), int(shotgun), int(gamesettings.level),
                     anydrawn(GAMEFONTTILE + 33, GAMEFONTTILE + 126), missingtiles().c_str());
        // Every exit returns to the title while the menus exist; a real
        // quit clears that first, as the menus' quit does.
        quittotitle = 0;
        p.modeflags |= MODE_END;
        return;
    }
    if (!(p.modeflags & MODE_GAME)) {
        tickinputhandler();
        return;
    }
    if (!hashed && inputsgiven >= kHashTic) {
        if (worldticcount < kHashTic) return;
        hashed = true;
        std::fprintf(stderr, "tic %d: world %016llx, kills %d, status bar %d, big digits %d, small digits %d, missing tiles:%s.\n",
                     int(worldticcount), (unsigned long long)support::worldhash(), killedtroopers(),
                     anydrawn(STATUSBARTILE, STATUSBARTILE),
                     anydrawn(BIGDIGITTILE + '0', BIGDIGITTILE + '9'), anydrawn(SMALLDIGITTILE + '0', SMALLDIGITTILE + '9'),
                     missingtiles().c_str());
    }
    if (inputsgiven > 2000) {
        std::fprintf(stderr, "no exit after %d tics, player at %d, %d\n", int(worldticcount), int(p.x), int(p.y));
        quittotitle = 0;
        p.modeflags |= MODE_END;
        return;
    }
    tickinputhandler();
}

void reportlog() {
    std::vector<uint8_t> log = support::readfile("kovo3d.log");
    std::string text(log.begin(), log.end());
    std::fprintf(stderr, "log: %s%s\n", text.find("Code Size:") != std::string::npos ? "compiled" : "not compiled",
                 text.find("WARNING") != std::string::npos || text.find("ERROR") != std::string::npos ? ", with messages" : "");
}

void runprogram(const std::string& folder, std::vector<std::string> args) {
    if (chdir(folder.c_str()) != 0) std::exit(10);
    dup2(2, 1);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::atexit(reportlog);
    std::vector<char*> argv;
    static std::string name = "kovo3d";
    argv.push_back(name.data());
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    installlayers();
    ticinputsource = scriptedsource;
    installtichandler(scriptedtichandler);
    platformmain(int(argv.size() - 1), argv.data());
    std::exit(11);
}

TEST(SampleGame, TheFirstLevelPlaysThroughToItsExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    support::TempDir dir;
    ASSERT_TRUE(support::writesamplegame(dir.path()));
    ASSERT_TRUE(support::writefile(dir.file("kovo3d-local.cfg"),
                                   std::string("[Screen Setup]\nScreenMode = 0\nScreenWidth = 640\nScreenHeight = 480\n")));
    EXPECT_EXIT(runprogram(dir.path(), {"/v1", "/l1", "/s2"}), ::testing::ExitedWithCode(0),
                "tic 244: world 9e4365e77d3e6d6d, kills 1, status bar 1, big digits 1, small digits 1, missing tiles:\\..*"
                "exit reached: tic 282, kills 1, shotgun 1, now level 1, game font 1, missing tiles:\\..*"
                "Shutdown.*log: compiled\n");
    support::pinsharedlibraries();
}

}  // namespace
