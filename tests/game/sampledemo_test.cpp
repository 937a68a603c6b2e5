// The sample game's attract-loop demo: recorded by the game on the sample
// group's first level, packed into the group with its CRC kept, and played
// back through the game's playback tic for tic as it was recorded.
#include <cstdint>
#include <vector>

#include "engine/tiles.h"
#include "game/demo.h"
#include "game/scriptcompiler.h"
#include "platform/crc.h"
#include "platform/groupfile.h"
#include "tests/game/samplegroup.h"
#include "tests/support/support.h"
#include "tests/support/worldhash.h"
#include "tests/world/worldtest.h"
#include "tools/sampledemo.h"

namespace {

using namespace worldtest;

using SampleDemo = SampleDemoTest;

TEST_F(SampleDemo, ThePackedDemoPlaysBackTheRecordedWorldTicByTic) {
    ASSERT_TRUE(support::loadsamplegameheadless());
    std::vector<uint64_t> recorded;
    ASSERT_TRUE(support::recordsampledemo([&] { recorded.push_back(demoworldhash()); }));
    ASSERT_EQ(recorded.size(), size_t(support::SAMPLEDEMOTICS));
    // The scripted player got through the door and shot the trooper.
    const gameplayer& player = gameplayers[0];
    EXPECT_EQ(player.kills, 1);
    EXPECT_NE(recorded[100], recorded.back());

    const std::vector<uint8_t> demo = support::readfile(support::SAMPLEDEMONAME);
    std::remove(support::SAMPLEDEMONAME);
    const std::vector<uint8_t> group = support::samplegroupwithdemo(demo);
    crc32maketable();
    EXPECT_EQ(crc32buffer(group.data(), group.size()), support::SAMPLEGAMECRC);
    // A fresh program's records, as the attract loop finds them at start.
    closeallgroups();
    resetfilesystem();
    resetscriptcompiler();
    WorldTest::TearDown();
    WorldTest::SetUp();
    ASSERT_TRUE(support::writefile(support::SAMPLEGROUPNAME, group));
    ASSERT_TRUE(support::loadsamplegameheadless());

    // The header read from the group.
    const int32_t handle = grpopen(support::SAMPLEDEMONAME, 0);
    ASSERT_GE(handle, 0);
    demoheader h{};
    char reason[64] = "";
    EXPECT_EQ(readdemoheader(handle, &h, true, reason, sizeof reason), 0) << reason;
    grpclose(handle);
    EXPECT_EQ(h.players, 1);
    EXPECT_EQ(h.recordcount, support::SAMPLEDEMOTICS);
    EXPECT_EQ(h.episode, 0);
    EXPECT_EQ(h.level, 0);
    EXPECT_EQ(h.skill, support::SAMPLEDEMOSKILL);

    // Playback as the attract loop starts it: demo 1, then the level in demo mode.
    demonumber = 1;
    ASSERT_TRUE(opendemoplayback());
    gamesettings.demostate = 2;
    ASSERT_EQ(support::startsampledemolevel(MODE_DEMO), 0);
    std::vector<uint64_t> played;
    for (int32_t frame = 0, r = 1; r == 1 && frame < 2 * support::SAMPLEDEMOTICS; frame++) {
        gameclock += 4;
        const int32_t before = worldclock;
        r = playdemoframe();
        if (worldclock != before) played.push_back(demoworldhash());
    }
    EXPECT_EQ(played, recorded);
}

}  // namespace
