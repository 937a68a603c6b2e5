// A world test in a folder of its own that holds the sample game's group.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/tiles.h"
#include "game/demo.h"
#include "game/gamesound.h"
#include "game/gamerecords.h"
#include "game/levelsetup.h"
#include "game/scriptcompiler.h"
#include "game/tics.h"
#include "game/worldtic.h"
#include "platform/blockstream.h"
#include "platform/clock.h"
#include "platform/groupfile.h"
#include "tests/support/support.h"
#include "tests/support/worldhash.h"
#include "tests/world/worldtest.h"
#include "tools/sampledemo.h"
#include "tools/samplegame.h"

namespace worldtest {

// Each test starts in an empty folder with the sample group written there,
// no group open, no scripts compiled and the tile cache of its own size (an
// earlier test may have pointed the cache at memory of its own). The group,
// scripts, art, input and clocks go again afterwards.
class SampleGroupTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        resetfilesystem();
        resetscriptcompiler();
        freetilecache();
        resetblockstream();  // its buffers lived in the cache an earlier test set up
        // The sample levels running, whatever an earlier test left chosen.
        usermapname[0] = 0;
        gamesettings.pause = 0;
        ASSERT_TRUE(support::writesamplegame(dir.path()));
    }
    void TearDown() override {
        // A level start caches sounds in the tile cache: forget them before
        // the cache goes.
        resetgamesounds();
        resetscriptcompiler();
        resetfilesystem();
        closeartfile();
        freetilecache();
        clearinputfifo();
        resetticstate();
        gameclock = worldclock = 0;
        EXPECT_EQ(chdir(cwd), 0);
        WorldTest::TearDown();
    }
    support::TempDir dir;
    char cwd[4096];
};

// Runs what starts a level on the stepped clock, so its waits end at once.
template <typename F>
auto onsteppedclock(F run) {
    static const clocksource_t source = {support::sampledemocounter, support::sampledemofrequency,
                                         support::sampledemosleep};
    const clocksource_t* before = setclocksource(&source);
    resetclock();
    starttimer();
    const auto r = run();
    resetclock();
    setclocksource(before);
    return r;
}

// A sample-group test that records or plays back demos; both go again
// afterwards.
class SampleDemoTest : public SampleGroupTest {
protected:
    void TearDown() override {
        closedemoplayback();
        gamesettings.demostate = 1;
        closedemorecording();
        demonumber = 0;
        SampleGroupTest::TearDown();
    }
};

// The world's hash without what only the program's side holds: the mode (a
// game while recording, a demo while playing back) and the records of the
// players the one-player demo does not have (a game copies the first
// player's onto them, a demo leaves them).
inline uint64_t demoworldhash() {
    static gameplayer others[MAXPLAYERS];
    const int32_t mode = gameplayers[0].modeflags;
    for (int32_t p = 1; p < MAXPLAYERS; p++) others[p] = gameplayers[p], gameplayers[p] = gameplayer{};
    gameplayers[0].modeflags = 0;
    const uint64_t h = support::worldhash();
    gameplayers[0].modeflags = mode;
    for (int32_t p = 1; p < MAXPLAYERS; p++) gameplayers[p] = others[p];
    return h;
}

}  // namespace worldtest
