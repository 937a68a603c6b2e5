// Item timers, damage through the armour, drowning, the view palette and fades.
#include <gtest/gtest.h>

#include <vector>

#include "engine/engine.h"
#include "game/levelsetup.h"
#include "tests/world/playertest.h"
#include "world/items.h"

namespace worldtest {
namespace {

// Exercises the player's per-tic bookkeeping by calling it directly, without running a world tic.
// countdownplayeritems moves the timers, the air supply and the hand at a card slot, and returns
// true while the idle gesture holds back the weapon steps. applyplayerdamage compares health with
// healthcopy and lets armour absorb part of the loss, so a test must set healthcopy before the
// health drops. The view palette and the palette fade are checked on their own, the fade through a
// hook that records its levels.
class ItemsTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        loadrooms();
    }
};

TEST_F(ItemsTest, ArmourTakesSixToFourteenOfAThirtyHit) {
    gameplayer& p = addplayer(0, 1000, 1000, 0);
    std::vector<int32_t> seen(15, 0);
    // The armour's share is drawn from randomstate. Everything else is reset in the loop, so the
    // seed alone makes the results differ.
    for (uint32_t seed = 0; seed < 400; seed++) {
        randomstate = seed;
        p.armor = 100;
        p.healthcopy = 100;
        p.drowndamage = 0;
        health(p) = 70;
        applyplayerdamage(&p);
        const int32_t taken = 100 - p.armor;
        ASSERT_GE(taken, 6);
        ASSERT_LE(taken, 14);
        // Health has already lost the full 30 when the call is made, and the armour's share is
        // given back: a share of 6 ends at 76, one of 14 at 84.
        EXPECT_EQ(health(p), 70 + taken);
        seen[taken]++;
    }
    // Both ends must turn up among the seeds, or a narrower split would also pass the range checks
    // above.
    EXPECT_GT(seen[6], 0);
    EXPECT_GT(seen[14], 0);
    // Armour that runs out passes the rest on: 3 of the 30 go to it.
    p.armor = 3, p.healthcopy = 100, health(p) = 70;
    // The smallest share, 6, is already more than 3, so the result does not depend on the random
    // draw: armour stops at 0 and health gets 3 back.
    applyplayerdamage(&p);
    EXPECT_EQ(p.armor, 0);
    EXPECT_EQ(health(p), 73);
    // A gain is no damage.
    p.armor = 50, p.healthcopy = 50, health(p) = 60;
    applyplayerdamage(&p);
    EXPECT_EQ(p.armor, 50);
    EXPECT_EQ(health(p), 60);
}

TEST_F(ItemsTest, ADrowningPlayerLosesOneHealthEveryEightTics) {
    gameplayer& p = addplayer(0, 1000, 1000, 0);
    sectors[0].lotag = 2;
    p.airsupply = 3;
    health(p) = p.healthcopy = 100;
    std::vector<int32_t> lost;
    for (int32_t t = 0; t < 3 + 24; t++) {
        // Taken afresh before each tic, so the comparison below sees this tic's loss alone. The
        // fraction of a point must carry over between tics: 8 x 32 = 256 makes one point, lost at
        // t 10, 18 and 26.
        p.healthcopy = health(p);
        countdownplayeritems(&p);
        applyplayerdamage(&p);
        if (health(p) != p.healthcopy) lost.push_back(t);
    }
    // Three tics of air, then 32 a tic: a whole point every eighth tic.
    EXPECT_EQ(lost, (std::vector<int32_t>{3 + 7, 3 + 15, 3 + 23}));
    EXPECT_EQ(health(p), 97);
    // Scuba gear goes on instead while it has charge.
    p.scuba = 2;
    // With the air used up, one tic puts the gear on and makes it the current item, with no key
    // pressed.
    countdownplayeritems(&p);
    EXPECT_EQ(p.underwatergear, 1);
    EXPECT_EQ(p.curitem, 6);
}

TEST_F(ItemsTest, TheFixtureSequenceSoundsThenRaisesTheWeapon) {
    gameplayer& p = addplayer(0, 1000, 1000, 0);
    // The state that the use key leaves when it starts the sequence, set by hand here.
    p.fixturetimer = 5720;
    p.holstered = 1;
    for (int32_t t = 0; t < 25; t++) countdownplayeritems(&p);
    EXPECT_TRUE(soundcalls.empty());
    countdownplayeritems(&p);
    EXPECT_EQ(soundcalls, (std::vector<std::string>{"at 79 " + std::to_string(p.playersprite),
                                                   "sprite 218 " + std::to_string(p.playersprite)}));
    // These bring the count to 51 tics, one short of the raise; the next call is the 52nd.
    for (int32_t t = 0; t < 25; t++) countdownplayeritems(&p);
    EXPECT_EQ(p.holstered, 1);
    countdownplayeritems(&p);
    EXPECT_EQ(p.holstered, 0);
    EXPECT_EQ(p.weaponraise, 10);
}

TEST_F(ItemsTest, TheIdleGestureHoldsTheWeaponStepsUntilFire) {
    gameplayer& p = addplayer(0, 1000, 1000, 0);
    // One tic from running out: the next call starts the gesture and reloads the timer with 777.
    p.activitytimer = 1;
    EXPECT_TRUE(countdownplayeritems(&p));
    EXPECT_EQ(p.activitytimer, 777);
    EXPECT_TRUE(countdownplayeritems(&p));
    currentinput[0].actionbits = 1u << 2;
    // The tic that sees fire clears the gesture but still returns true. The weapon steps are free
    // from the following call on.
    EXPECT_TRUE(countdownplayeritems(&p));
    EXPECT_EQ(p.idlegesture, 0);
    EXPECT_FALSE(countdownplayeritems(&p));
}

TEST_F(ItemsTest, TheViewPaletteFollowsNightVisionAndWater) {
    gameplayer& p = addplayer(0, 1000, 1000, 0);
    struct Case {
        uint8_t nightvision;
        int16_t ceilingpic, lotag;
        int32_t palette;
    };
    // The second row is under water too, which shows that night vision comes first. Without it the
    // ceiling picture decides under water: 201 gives the special palette and 203 the water one.
    for (const Case& c : {Case{0, 0, 0, VIEWPALETTE_BASE}, Case{1, 0, 2, VIEWPALETTE_SPECIAL},
                          Case{0, 201, 2, VIEWPALETTE_SPECIAL}, Case{0, 203, 2, VIEWPALETTE_WATER}}) {
        p.nightvisionon = c.nightvision;
        sectors[0].ceilingpic = c.ceilingpic;
        sectors[0].lotag = c.lotag;
        updateplayerpalette(&p);
        EXPECT_EQ(p.viewpalette, c.palette) << c.ceilingpic;
    }
}

// The gesture runs from 1 to 21 and ends on the tic it reaches 22.
TEST_F(ItemsTest, TheIdleGestureEndsOnReaching22) {
    gameplayer& p = addplayer(0, 1000, 1000, 0);
    p.idlegesture = 1;
    // Twenty calls take the gesture from 1 to 21. The 21st clears it and still returns true, so
    // the first false comes with the 22nd.
    for (int32_t t = 2; t <= 21; t++) {
        EXPECT_TRUE(countdownplayeritems(&p));
        EXPECT_EQ(p.idlegesture, t);
    }
    EXPECT_TRUE(countdownplayeritems(&p));
    EXPECT_EQ(p.idlegesture, 0);
    EXPECT_FALSE(countdownplayeritems(&p));
}

// At the twelfth tic of the card hand the slot takes the card its palette
// names (0: bit 0, 21: bit 1, 23: bit 2), whether it is a wall or a sprite.
TEST_F(ItemsTest, TheCardSlotTakesTheCardOfItsPalette) {
    struct Case {
        bool sprite;
        uint8_t pal;
        int16_t cards;
    } cases[] = {
        {false, 0, 7 & ~1}, {false, 21, 7 & ~2}, {false, 23, 7 & ~4}, {false, 22, 7},
        {true, 0, 7 & ~1},  {true, 21, 7 & ~2},  {true, 23, 7 & ~4},  {true, 5, 7},
    };
    gameplayer& p = addplayer(0, 1000, 1000, 0);
    const int32_t slot = createsprite(0, 1500, 1000, 0, 3000, 0, 32, 32, 0, 0, 0, -1, STAT_DEFAULT);
    ASSERT_GE(slot, 0);
    const int32_t wall = sectors[0].firstwall;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.sprite ? "sprite" : "wall") << " pal " << int(c.pal));
        p.keycards = 7;
        // The hand moves on with each call, so every row has to start it again at 10, two tics
        // before the card is taken.
        p.switchhand = 10;
        p.switchwall = int16_t(wall);
        // A switchsprite of -1 means the slot is the wall in switchwall.
        p.switchsprite = int16_t(c.sprite ? slot : -1);
        // The object not in use gets palette 0, which names bit 0. Reading the wrong one for
        // palette 21 would leave 6 instead of 5.
        walls[wall].pal = c.sprite ? 0 : c.pal;
        sprites[slot].pal = c.sprite ? c.pal : 0;
        countdownplayeritems(&p);  // 11
        EXPECT_EQ(p.keycards, 7);
        countdownplayeritems(&p);  // 12: into the slot
        EXPECT_EQ(p.keycards, c.cards);
        EXPECT_EQ(p.switchsprite, -1);
    }
}

// Global because the fade hook is a plain function; the test clears it between runs so that each
// list holds one fade.
std::vector<int32_t> fadelevels;
void recordfade(int32_t level) { fadelevels.push_back(level); }

TEST_F(ItemsTest, FadesDownIncludeTheirEndAndFadesUpStopBeforeIt) {
    const int32_t savedmode = rendermode;
    rendermode = 0;
    setpalettefadestep(recordfade);
    fadelevels.clear();
    // From 63 in steps of 7 there are nine steps down to 0, so ten levels are recorded with the
    // end included.
    runpalettefade(63, 0, -7);
    EXPECT_EQ(fadelevels, (std::vector<int32_t>{63, 56, 49, 42, 35, 28, 21, 14, 7, 0}));
    fadelevels.clear();
    runpalettefade(3, 0, -1);
    EXPECT_EQ(fadelevels, (std::vector<int32_t>{3, 2, 1, 0}));
    fadelevels.clear();
    runpalettefade(0, 3, 1);
    EXPECT_EQ(fadelevels, (std::vector<int32_t>{0, 1, 2}));
    fadelevels.clear();
    runpalettefade(5, 0, 0);  // would never end
    // Any mode but 0 would do for a reader to expect a fade here, yet in mode 3 no step is made.
    // The list was last cleared before the zero step, so the check below covers both calls.
    rendermode = 3;
    runpalettefade(0, 63, 7);
    EXPECT_TRUE(fadelevels.empty());
    // Takes the recorder out again, and the line below puts the global render mode back for later
    // tests.
    setpalettefadestep(nullptr);
    rendermode = savedmode;
}

}  // namespace
}  // namespace worldtest
