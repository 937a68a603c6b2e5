// A world test for the files that store the world (savegames and demos).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "game/demo.h"
#include "game/gamerecords.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "game/tics.h"
#include "game/worldtic.h"
#include "platform/blockstream.h"
#include "platform/cache.h"
#include "platform/clock.h"
#include "platform/groupfile.h"
#include "tests/support/support.h"
#include "tests/world/worldtest.h"

namespace worldtest {

// Each test works in a folder of its own with a cache of 1 MiB and a fresh
// block stream; the groups opened close and the script version goes back
// afterwards.
class StoredWorldTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        cachememory.assign(1 << 20, 0);
        initcache(cachememory.data(), int32_t(cachememory.size()));
        resetblockstream();
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        savedversion = scriptversion;
    }
    void TearDown() override {
        closeallgroups();
        resetblockstream();
        scriptversion = savedversion;
        EXPECT_EQ(chdir(cwd), 0);
        WorldTest::TearDown();
    }
    std::vector<uint8_t> cachememory;
    support::TempDir dir;
    char cwd[4096];
    int32_t savedversion = 13;
};

// Closes the demo being played back or recorded, and empties the input and
// the clocks its tics ran on.
inline void closedemos() {
    closedemoplayback();
    gamesettings.demostate = 1;
    closedemorecording();
    clearinputfifo();
    resetticstate();
    gameclock = 0;
    worldclock = 0;
}

}  // namespace worldtest
