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
#include "game/gamerecords.h"
#include "game/layers.h"
#include "game/settings.h"
#include "game/statusbar.h"
#include "game/tics.h"
#include "game/worldtic.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "tests/support/display.h"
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

void scriptedsource(int32_t) { localinput = scriptedinput(inputsgiven++); }

// Every tile drawn so far that has no pixels, as text.
std::string missingtiles() {
    std::string out;
    for (int32_t t = 0; t < MAXTILES; t++)
        if (((tilesdrawn[t >> 3] >> (t & 7)) & 1) && !tilehaspixels(t)) out += " " + std::to_string(t);
    return out;
}

bool drawn(int32_t t) { return (tilesdrawn[t >> 3] >> (t & 7)) & 1; }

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
            for (uint8_t type : {uint8_t(SDL_KEYDOWN), uint8_t(SDL_KEYUP)}) {
                SDL_Event e{};
                e.type = type;
                e.key.type = type;
                e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
                e.key.keysym.sym = SDLK_RETURN;
                e.key.keysym.unicode = '\r';
                SDL_PushEvent(&e);
            }
        }
        return;
    }
    if ((p.modeflags & MODE_GAME) && gamesettings.level == 0) {
        kills = p.kills, shotgun = p.ownedweapons[2], exittic = worldticcount;
    } else if ((p.modeflags & MODE_GAME) && !ended) {
        // The exit took the game on to the next level.
        ended = true;
        std::fprintf(stderr, "exit reached: tic %d, kills %d, shotgun %d, now level %d, missing tiles:%s.\n",
                     int(exittic), int(kills), int(shotgun), int(gamesettings.level), missingtiles().c_str());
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
        std::fprintf(stderr, "tic %d: world %016llx, x %d, kills %d, status bar %d, digits %d, missing tiles:%s.\n",
                     int(worldticcount), (unsigned long long)support::worldhash(), int(p.x), killedtroopers(),
                     int(drawn(STATUSBARTILE)), int(drawn(SMALLDIGITTILE + '0') || drawn(BIGDIGITTILE + '0')),
                     missingtiles().c_str());
    }
    static FILE* trace = getenv("KOVO_TRACE") ? std::fopen(getenv("KOVO_TRACE"), "w") : nullptr;
    static int32_t lasttraced = -1;
    if (trace && (inputsgiven % 10 == 0 || (inputsgiven > 90 && inputsgiven < 120)) && inputsgiven != lasttraced) lasttraced = inputsgiven, std::fprintf(trace, "trace %d %d x %d y %d z %d ang %d hp %d\n", inputsgiven, int(worldticcount), int(p.x), int(p.y), int(p.z), int(p.ang), int(sprites[p.playersprite].usertag)), std::fprintf(trace, "  sect %d velz %d onground %d floor %d ceil %d\n", int(p.sector), int(p.velz), int(p.onground), int(sectors[p.sector].floorheight), int(sectors[p.sector].ceilingheight)), std::fflush(trace);
    if (inputsgiven > 2000) {
        std::fprintf(stderr, "no exit after %d tics, player at %d, %d\n", int(worldticcount), int(p.x), int(p.y));
        p.modeflags |= MODE_END;
        std::exit(3);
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
    const char* extra = getenv("KOVO_EXTRA");
    EXPECT_EXIT(runprogram(dir.path(), {"/v1", "/l1", extra ? extra : "/s2"}), ::testing::ExitedWithCode(0),
                "tic 244: world 0*, x [0-9]+, kills 1, status bar 1, digits 1, missing tiles:\\..*"
                "exit reached: tic [0-9]+, kills 1, level 1, shotgun 1, missing tiles:\\..*Shutdown.*log: compiled\n");
    support::pinsharedlibraries();
}

}  // namespace
