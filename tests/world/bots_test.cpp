// Computer players: fighting choices, the blocked walk, the path search and
// pickup values.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/engine.h"
#include "tests/world/playertest.h"
#include "tools/sampledata.h"
#include "world/bots.h"
#include "world/effects.h"
#include "world/interactions.h"
#include "world/projectiles.h"

namespace worldtest {
namespace {

// Tests mask actionbits with these, so any other bits a bot sets do not affect the result.
constexpr uint32_t JUMP = 1u << 0, FIRE = 1u << 2, OPEN = 1u << 29;

class BotsTest : public PlayerTest {
protected:
    // The bot tables are global, so they are cleared before and after each test. Otherwise a stuck
    // count or target would carry over.
    void SetUp() override {
        PlayerTest::SetUp();
        resetcomputerplayers();
        loadrooms();
        gamesettings.playercount = 2;
    }
    void TearDown() override {
        resetcomputerplayers();
        PlayerTest::TearDown();
    }
    // Makes one decision for player pi. Nothing here moves the player, so repeated calls act as
    // consecutive tics spent on the same spot.
    static playerticinput think(int32_t pi) {
        playerticinput in;
        makecomputerplayerinput(pi, &in);
        return in;
    }
};

TEST_F(BotsTest, FiresAtAVisibleTargetButNotAtAShrunkOrFrozenOne) {
    addplayer(0, 300, 1024, 0);
    gameplayer& t = addplayer(1, 1500, 1024, 0);
    gameplayers[0].curweapon = 1;
    EXPECT_TRUE(think(0).actionbits & FIRE);
    sprites[t.playersprite].scaley = 20;
    // One decision serves both checks, since a second call would be another tic.
    playerticinput in = think(0);
    EXPECT_FALSE(in.actionbits & FIRE);
    EXPECT_GT(in.movex, 1500);  // walks onto it
    // Back to a height that is fired at, so the pal alone has to stop the shot.
    sprites[t.playersprite].scaley = 36;
    sprites[t.playersprite].pal = 1;
    EXPECT_FALSE(think(0).actionbits & FIRE);
}

TEST_F(BotsTest, NoRocketWithAWallCloserThan2560Ahead) {
    gameplayer& b = addplayer(0, 1500, 1024, 0);
    addplayer(1, 300, 1024, 0);  // behind the bot, in sight
    b.curweapon = 4;
    sprites[b.playersprite].ang = 0;  // the wall at x 4096 is 2596 ahead
    EXPECT_TRUE(think(0).actionbits & FIRE);
    // The position is kept in both the sprite and the player, so both move together.
    sprites[b.playersprite].x = b.x = 2000;  // 2096 ahead
    EXPECT_FALSE(think(0).actionbits & FIRE);
}

TEST_F(BotsTest, ADeadBotPressesOpen) {
    gameplayer& b = addplayer(0, 300, 1024, 0);
    addplayer(1, 1500, 1024, 1);
    b.deathroll = 1;
    // The key must be down on three tics running, not just the first.
    for (int32_t t = 0; t < 3; t++) EXPECT_TRUE(think(0).actionbits & OPEN);
}

TEST_F(BotsTest, ABotBlockedByAHighStepJumpsOnItsFourthTic) {
    // Height grows towards negative z, so this is a step 5000 up from a floor at 0.
    sectors[1].floorheight = -5000;
    gameplayer& b = addplayer(0, 1700, 1024, 0);
    // The player has speed but never changes position, which is what being blocked looks like.
    b.velx = 1000 << 14;
    gamesettings.playercount = 1;
    std::vector<bool> jumped;
    for (int32_t t = 0; t < 5; t++) jumped.push_back(think(0).actionbits & JUMP);
    // The jump comes on the fourth tic alone, while the stuck count goes on to 5.
    EXPECT_EQ(jumped, (std::vector<bool>{false, false, false, true, false}));
    EXPECT_EQ(botstuck[0], 5);
}

TEST_F(BotsTest, AHiddenTargetIsHuntedThroughTheNextSector) {
    support::MapBuilder m;
    m.addsector(support::MapBuilder::box(0, 0, 2048, 2048), -16384, 0);
    m.addsector(support::MapBuilder::box(2048, 0, 4096, 2048), -16384, 0);
    // Sectors 0 and 2 touch only at the corner (2048, 2048), so the way between them leads through
    // sector 1.
    m.addsector(support::MapBuilder::box(2048, 2048, 4096, 4096), -16384, 0);
    m.joinall();
    ASSERT_EQ(m.load(), 0);
    addplayer(0, 1000, 1000, 0);
    addplayer(1, 2100, 4000, 2);  // out of sight around the corner
    // Starts the bot with itself as target, so the search has to replace it.
    bottarget[0] = 0;
    think(0);
    EXPECT_EQ(bottarget[0], 1);
    EXPECT_EQ(botgoalsector[0], 1);
    ASSERT_GE(botgoalwall[0], 0);
    EXPECT_EQ(walls[botgoalwall[0]].othersector, 1);
    // The goal lies 64 past the shared wall at x 2048, just inside sector 1.
    EXPECT_EQ(botgoalx[0], 2048 + 64);
}

TEST_F(BotsTest, PickupValuesDependOnWhatThePlayerLacks) {
    gameplayer& p = addplayer(0, 300, 1024, 0);
    maxammo[4] = 50;
    // One below the maximum still gives tile 44 its full 50; at the maximum, below, it is worth 0.
    p.ammo[4] = 49;
    health(p) = 100;
    maxplayerhealth = 100;
    struct Case {
        int32_t tile, value;
    } cases[] = {{23, 200}, {44, 50}, {51, 0}, {100, 0}, {53, 100}, {60, 1}, {2, 0}};
    for (const Case& c : cases) EXPECT_EQ(computerplayeritemvalue(0, c.tile), c.value) << c.tile;
    p.ammo[4] = 50;
    health(p) = 60;
    EXPECT_EQ(computerplayeritemvalue(0, 44), 0);
    EXPECT_EQ(computerplayeritemvalue(0, 51), 10);
    EXPECT_EQ(computerplayeritemvalue(0, 100), 50);
}

}  // namespace
}  // namespace worldtest

namespace worldtest {
namespace {

// Two computer players on the sample level for 5000 tics, the runtime
// library's generator seeded alike and one drawn frame per tic: the same
// world both times.
class BotGameTest : public PlayerTest {};

uint64_t botgame() {
    support::MapData start;
    EXPECT_EQ(support::loadmapbytes(support::encodemap(support::samplemap(), 7), &start), 0);
    resetcomputerplayers();
    // Both generators and both clocks restart from fixed values, or the second run would continue
    // from where the first ended.
    std::srand(7);
    randomstate = 12345;
    gameclock = 0;
    framecount = 0;
    gamesettings.playercount = 2;
    for (int32_t pi = 0; pi < 2; pi++) {
        gameplayer& p = gameplayers[pi];
        std::memset(&p, 0, sizeof p);
        const int32_t x = start.x + pi * 512;
        int16_t sector = start.sector;
        // The second player stands 512 further along x, possibly outside the start sector, so the
        // sector is looked up.
        findsector(x, start.y, &sector);
        const int32_t floor = floorheightat(sector, x, start.y);
        const int32_t s = createsprite(sector, x, start.y, floor, 1405, 0, 42, 36, 0, 0, 0, -1, STAT_PLAYER);
        EXPECT_GE(s, 0);
        sprites[s].usertag = 100;
        sprites[s].cstat = 0x101;
        sprites[s].vely = int16_t(pi);
        p.playersprite = int16_t(s);
        p.x = p.lastx = p.safex = x;
        p.y = p.lasty = p.safey = start.y;
        // The view starts 10240 above the floor: with a floor at 0, z is -10240.
        p.z = p.prevz = floor - 40 * 256;
        p.sector = sector;
        p.ang = int16_t(start.angle);
        p.horizon = 100;
        p.onground = 1;
        p.ownedweapons[0] = p.ownedweapons[1] = 1;
        p.curweapon = 1;
        p.ammo[1] = 200;
        // After the memset these would be 0, which is a valid index, so "none" has to be set as
        // -1.
        p.prevweapon = p.pendingweapon = -1;
        p.viewsprite = p.heldbysprite = p.wadesplash = p.decoysprite = p.stomptarget = -1;
        p.lastattacker = int16_t(pi);
        p.healthcopy = 100;
    }
    for (int32_t t = 0; t < 5000; t++) {
        gameclock += 4;
        framecount++;
        // Both inputs are made before either player moves, so the second bot does not react to the
        // first one's move of the same tic.
        for (int32_t pi = 0; pi < 2; pi++) makecomputerplayerinput(pi, &currentinput[pi]);
        for (int32_t pi = 0; pi < 2; pi++) {
            handleplayeractionkeys(pi);
            updateplayer(pi);
            checkplayerinteractions(pi);
        }
        updateprojectiles();
        updateeffectsprites();
    }
    // The hash does not cover the bot tables; a difference there shows once it changes a player, a
    // sprite or the random state.
    return support::worldhash();
}

TEST_F(BotGameTest, TwoComputerPlayersRunTheSampleLevelAlike) {
    // Each player starts with 200 rounds, so a total below 400 shows that shots were fired. Two
    // idle runs would also match.
    const uint64_t first = botgame();
    // They met and fought.
    EXPECT_LT(gameplayers[0].ammo[1] + gameplayers[1].ammo[1], 400);
    // Rebuilds the fixture by hand between the runs; the test runner's own TearDown then pairs
    // with this second SetUp.
    TearDown();
    SetUp();
    EXPECT_EQ(botgame(), first);
}

}  // namespace
}  // namespace worldtest
