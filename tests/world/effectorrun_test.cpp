// The sample level with a rotating door, a lift turning on a moving sector
// and a flickering light, run for 3000 tics of the whole world tic with a
// scripted player: the same world hash on every run and every build.
#include <set>

#include "tests/world/playertest.h"
#include "game/gamerecords.h"
#include "game/tics.h"
#include "game/worldtic.h"
#include "tools/sampledata.h"
#include "world/fixedobjects.h"

namespace worldtest {
namespace {

class EffectorRunTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        quaketimer = 0;
        activecamerascreen = -1;
        savedticrandom = ticrandom;
    }
    void TearDown() override {
        quaketimer = 0;
        activecamerascreen = -1;
        ticrandom = savedticrandom;
        clearinputfifo();
        resetticstate();
        worldclock = 0;
        worldticcount = 0;
        PlayerTest::TearDown();
    }
    // Sectors of the sample map in the order it adds them.
    static constexpr int32_t CORRIDOR = 1, HALL = 2, YARD = 3;

    static spriterecord effector(int32_t sector, int32_t x, int32_t y, int32_t z, int16_t kind, int16_t hitag) {
        spriterecord s{};
        s.x = x, s.y = y, s.z = z;
        s.picnum = 1;
        s.sector = int16_t(sector);
        s.lotag = kind;
        s.hitag = hitag;
        return s;
    }

    // Loads the level, runs it through the whole world tic and returns the
    // world hash at the end; the yard's first wall point and the number of
    // floor shades the hall showed on the way go to the out parameters.
    uint64_t run(int32_t* yardx, int32_t* shades) {
        support::MapData map = support::samplemap();
        map.sectors[YARD].usertag = 64;       // the door turns 8 a tic
        map.sectors[CORRIDOR].lotag = 30;     // a lift that turns as it rises
        map.sectors[CORRIDOR].usertag = 256;
        map.sprites.push_back(effector(YARD, 2048, 6144, 0, 0, 1));
        map.sprites.push_back(effector(YARD, 2048, 6144, 0, 1, 1));
        spriterecord lift = effector(CORRIDOR, 6144, 2048, -8192, 0, 2);
        lift.usertag = 1;  // going up
        map.sprites.push_back(lift);
        map.sprites.push_back(effector(CORRIDOR, 6144, 2048, 0, 1, 2));
        spriterecord light = effector(HALL, 10240, 4096, 0, 4, 3);
        light.shade = 4;
        map.sprites.push_back(light);
        support::MapData start;
        EXPECT_EQ(support::loadmapbytes(support::encodemap(map, 7), &start), 0);
        movingsectorpointcount = 0;
        scanlevel();
        gameplayer& p = addplayer(0, start.x, start.y, start.sector);
        p.ang = start.angle;
        randomstate = 4242;
        clearinputfifo();
        resetticstate();
        worldclock = 0;
        worldticcount = 0;
        gamesettings.timelimit = 0;
        std::set<int32_t> seen;
        for (int32_t t = 0; t < 3000; t++) {
            polledfunctionbits[0] = polledfunctionbits[1] = 0;
            press(t % 400 < 300 ? gamefunc_Move_Forward : gamefunc_Turn_Right);
            gameclock += 4;
            gatherlocalinput(0);
            inputfifo[inputfifoslot(inputfifoend[0])][0] = localinput;
            inputfifoend[0]++;
            runworldtic();
            seen.insert(sectors[HALL].floorshade);
        }
        EXPECT_EQ(worldclock, 4 * 3000);
        *yardx = walls[sectors[YARD].firstwall].x;
        *shades = int32_t(seen.size());
        return support::worldhash();
    }
    int16_t savedticrandom = 0;
};

TEST_F(EffectorRunTest, ThreeThousandTicsGiveTheSameHashEachRun) {
    int32_t yardx = 0, shades = 0;
    uint64_t first = run(&yardx, &shades);
    EXPECT_NE(yardx, 1024);  // the door turned
    EXPECT_GT(shades, 2);    // the light flickered
    EXPECT_EQ(sectors[CORRIDOR].floorheight, -8192);  // the lift rose to its effector
    TearDown();
    SetUp();
    int32_t yardx2 = 0, shades2 = 0;
    EXPECT_EQ(run(&yardx2, &shades2), first);
    EXPECT_EQ(yardx2, yardx);
    // The same world on every build.
    EXPECT_EQ(first, 13900536524318842932ull) << "world hash 0x" << std::hex << first;
}

}  // namespace
}  // namespace worldtest
