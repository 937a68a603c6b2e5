// The player's movement and view on real geometry: jumping, falling and
// landing, walking speed, horizon snapping and clamping, no-clip, turning,
// and death with suicides, frags and the frag limit.
#include "tests/world/playertest.h"

namespace worldtest {
namespace {

// Bits of a tic's actionbits.
constexpr uint32_t JUMP = 1u << 0, AIMMODE = 1u << 23;

class PlayerMoveTest : public PlayerTest {
protected:
    // The map must be loaded before a test calls addplayer, which reads the floor height of the
    // sector it is given.
    void SetUp() override {
        PlayerTest::SetUp();
        loadrooms();
    }
};

TEST_F(PlayerMoveTest, JumpNeedsRoomAndARelease) {
    for (int32_t room : {14336, 14337}) {
        // With the floor at 0 this is the height of the room. The limit is strict: 14336 is too
        // low to jump, one unit more is enough.
        sectors[0].ceilingheight = -room;
        gameplayer& p = addplayer(0, 1024, 1024, 0);
        updateplayer(0);  // settle on the floor
        currentinput[0].actionbits = JUMP;
        updateplayer(0);
        EXPECT_EQ(p.jumpheld, room > 14336) << room;
        EXPECT_EQ(p.jumpcounter != 0, room > 14336) << room;
        // addplayer makes a new sprite on each call, so the old body has to go before the next one
        // stands in the same place.
        freesprite(p.playersprite);
    }
    sectors[0].ceilingheight = -16384;
    gameplayer& p = addplayer(0, 1024, 1024, 0);
    currentinput[0].actionbits = JUMP;
    int32_t jumps = 0;
    for (int32_t i = 0; i < 40; i++) {
        int16_t before = p.jumpcounter;
        updateplayer(0);
        // Counts starts, not tics in the air: jumpcounter leaving 0 marks a new jump. 40 tics
        // leave time to land and jump again if holding the key allowed it.
        if (before == 0 && p.jumpcounter != 0) jumps++;
    }
    EXPECT_EQ(jumps, 1);  // held all the time: one jump
    // One tic without the bit is the release that lets the next press count.
    currentinput[0].actionbits = 0;
    updateplayer(0);
    currentinput[0].actionbits = JUMP;
    for (int32_t i = 0; i < 3; i++) updateplayer(0);
    EXPECT_NE(p.jumpcounter, 0);
}

TEST_F(PlayerMoveTest, LandingHurtsByTheFallCounter) {
    struct Case {
        int32_t fallcounter;
        int32_t lowest, highest;  // health after landing
        bool gibbed;
    };
    // Up to 9 the landing is free. From 10 to 62 it costs the counter less 0 to 3, so 38 leaves 62
    // to 65 health. From 63 on it kills outright and the body turns invisible.
    for (const Case& c : {Case{9, 100, 100, false}, Case{10, 90, 93, false}, Case{38, 62, 65, false},
                          Case{62, 38, 41, false}, Case{63, 0, 0, true}}) {
        gameplayer& p = addplayer(0, 1024, 1024, 0);
        p.onground = 0;
        p.z = -10240 - 200;  // just above the standing height, falling slowly
        // No speed at all, so the damage can come from the counter alone.
        p.velz = 0;
        p.fallcounter = uint8_t(c.fallcounter);
        updateplayer(0);
        EXPECT_GE(health(p), c.lowest) << c.fallcounter;
        EXPECT_LE(health(p), c.highest) << c.fallcounter;
        EXPECT_EQ((sprites[p.playersprite].cstat & SPRITE_INVISIBLE) != 0, c.gibbed) << c.fallcounter;
        if (c.fallcounter >= 10 && !c.gibbed) { EXPECT_EQ(p.tintred, 16); }
        freesprite(p.playersprite);
        std::memset(&p, 0, sizeof(p));
    }
}

TEST_F(PlayerMoveTest, LongFallStartsTheScream) {
    gameplayer& p = addplayer(0, 1024, 1024, 0);
    // Lowered after addplayer, which would otherwise stand the player at the bottom of the pit.
    sectors[0].floorheight = 1 << 20;  // a deep pit
    p.onground = 0;
    p.velz = 3000;
    p.fallcounter = 36;
    updateplayer(0);
    // The first tic brings the counter to 37, one short; the scream starts on the second, at 38.
    EXPECT_FALSE(played(245, p.playersprite));
    updateplayer(0);
    EXPECT_EQ(p.fallcounter, 38);
    EXPECT_TRUE(played(245, p.playersprite));
}

TEST_F(PlayerMoveTest, WalkingGainsAndLosesToFriction) {
    gameplayer& p = addplayer(0, 1024, 1024, 0);
    currentinput[0] = playerticinput{0, 0, 90, 0, {0, 0}, 0};
    updateplayer(0);
    // The push is added first and friction then scales the sum by 52224 / 65536: 90 * 4 * 64 =
    // 23040 becomes 18360.
    EXPECT_EQ(p.velx, int32_t((int64_t(90 * 4 * 64) * 52224) >> 16));
    EXPECT_GT(p.x, 1024);
    // Steroids double the push.
    p.velx = 0;
    // Speed was cleared so that the last tic's remainder does not add in. The push of 46080
    // becomes 36720, and its product with 52224 no longer fits 32 bits, hence the 64-bit
    // arithmetic.
    p.steroids = 300;
    updateplayer(0);
    EXPECT_EQ(p.velx, int32_t((int64_t(90 * 8 * 64) * 52224) >> 16));
}

TEST_F(PlayerMoveTest, HorizonSnapsWithoutAimingAndIsClamped) {
    struct Case {
        bool aiming;
        int32_t horizon, after;
    };
    // Near the middle the view returns to 100 unless the player is aiming: 96 snaps, 95 is left
    // alone. Far values stop at 299 and -99.
    for (const Case& c : {Case{false, 103, 100}, Case{true, 103, 103}, Case{false, 96, 100}, Case{false, 95, 95},
                          Case{false, 400, 299}, Case{false, -300, -99}}) {
        gameplayer& p = addplayer(0, 1024, 1024, 0);
        p.aimmode = c.aiming;
        p.horizon = c.horizon;
        currentinput[0].actionbits = c.aiming ? AIMMODE : 0;
        updateplayer(0);
        EXPECT_EQ(p.horizon, c.after) << c.aiming << " " << c.horizon;
        freesprite(p.playersprite);
    }
}

TEST_F(PlayerMoveTest, NoClipGoesThroughWallsAndSkipsTheSafeSpot) {
    // A solid wall at x = 3072 in a third room beside the two.
    support::MapBuilder b;
    b.addsector(support::MapBuilder::box(0, 0, 2048, 2048), -16384, 0);
    b.addsector(support::MapBuilder::box(2048, 0, 4096, 2048), -16384, 0);
    ASSERT_EQ(b.load(), 0);  // not joined: a solid wall between
    for (bool noclip : {false, true}) {
        // The same walk is made twice from x 1990, first with clipping and then without.
        gamesettings.clipoff = noclip;
        gameplayer& p = addplayer(0, 1990, 1024, 0);
        for (int32_t i = 0; i < 40; i++) {
            currentinput[0] = playerticinput{0, 0, 90, 0, {0, 0}, 0};
            updateplayer(0);
        }
        EXPECT_EQ(p.sector, noclip ? 1 : 0) << noclip;
        EXPECT_EQ(p.x > 2048, noclip) << noclip;
        // The body has to be in the player's sector in both modes, also after passing through the
        // wall.
        EXPECT_EQ(sprites[p.playersprite].sector, p.sector);
        freesprite(p.playersprite);
    }
}

TEST_F(PlayerMoveTest, TurnsByTwiceTheTurnSpeedUnlessLocked) {
    gameplayer& p = addplayer(0, 1024, 1024, 0);
    currentinput[0] = playerticinput{20, 0, 0, 0, {0, 0}, 0};
    updateplayer(0);
    EXPECT_EQ(p.ang, 40);
    // The turn input of 20 is still set, yet the lock keeps the angle at 40.
    p.effectlock = 1;
    updateplayer(0);
    EXPECT_EQ(p.ang, 40);
    p.effectlock = 0;
    // A half turn still to be made, as a negative remainder. Over 8 tics it climbs to 0, an
    // average of 128 a tic, while the angle gains the same 1024.
    p.turnaround = -1024;
    currentinput[0] = playerticinput{};
    for (int32_t i = 0; i < 8; i++) updateplayer(0);
    EXPECT_EQ(p.ang, 40 + 1024);
    EXPECT_EQ(p.turnaround, 0);
}

TEST_F(PlayerMoveTest, SuicideCountsAgainstTheVictimAndFragsGoToTheKiller) {
    gamesettings.playercount = 2;
    gameplayer& a = addplayer(0, 600, 1024, 0);
    gameplayer& b = addplayer(1, 1400, 1024, 0);
    health(a) = 0;
    updateplayer(0);
    // addplayer made the player its own last attacker, so a death that nobody else caused counts
    // as a suicide and not as a frag.
    EXPECT_EQ(a.suicides, 1);
    EXPECT_EQ(a.frags, 0);
    updateplayer(0);  // a later tic of the same death counts nothing
    EXPECT_EQ(a.suicides, 1);
    health(b) = 0;
    b.lastattacker = 0;
    updateplayer(1);
    EXPECT_EQ(a.frags, 1);
    // The first index is the killer, the second the victim.
    EXPECT_EQ(fragtable[0][1], 1);
    // Back to the victim's own number, so that this killer is not credited with the next death.
    EXPECT_EQ(b.lastattacker, 1);
    EXPECT_STREQ(quotes[116], "KILLED PLAYER 2");
    EXPECT_EQ(a.quotenum, 116);
    // The viewed victim reads its killer's name.
    std::strcpy(gamesettings.playernames[1], "Rusk");
    // A deathroll of 0 makes this a new death; otherwise it would pass for a later tic of the one
    // already counted.
    a.deathroll = 0;
    health(a) = 0;
    a.lastattacker = 1;
    updateplayer(0);
    EXPECT_STREQ(quotes[115], "KILLED BY Rusk");
}

TEST_F(PlayerMoveTest, FragLimitEndsTheGame) {
    gamesettings.playercount = 2;
    gamesettings.fraglimit = 2;
    gameplayer& a = addplayer(0, 600, 1024, 0);
    gameplayer& b = addplayer(1, 1400, 1024, 0);
    a.frags = 2;
    a.suicides = 1;  // frags less suicides is 1
    health(b) = 0;
    b.lastattacker = 0;
    // The kill makes 3 frags less 1 suicide, which reaches the limit of 2. The exit happens in a
    // child process, so the frags and the death it counted do not show here, and the same kill can
    // be played again below.
    EXPECT_EXIT(updateplayer(1), ::testing::ExitedWithCode(0), "");
    b.lastattacker = 0;
    a.frags = 1;
    updateplayer(1);  // 2 - 1 stays below the limit
    EXPECT_EQ(a.frags, 2);
}

TEST_F(PlayerMoveTest, HostileSectorTagsAreNotSpriteIndices) {
    gameplayer& p = addplayer(0, 1024, 1024, 0);
    sectors[0].lotag = 31;
    // One tag below any index and one very large: the tic has to get through both without harming
    // the player.
    for (int16_t tag : {int16_t(-5), int16_t(30000)}) {
        sectors[0].hitag = tag;
        updateplayer(0);
        EXPECT_EQ(health(p), 100);
    }
}

}  // namespace
}  // namespace worldtest
