// Fixed objects over a few tics: pressure plates used up by their tag, the
// trip mine's arming near a player, guarded tile spawns.
#include "world/fixedobjects.h"

#include <algorithm>
#include <string>
#include <vector>

#include "game/worldtic.h"
#include "tests/world/worldtest.h"
#include "world/effectors.h"
#include "world/switches.h"

namespace {

using namespace worldtest;

// Sets the globals these tests change to a known value before each test and puts them back after
// it. tics() runs the fixed objects alone, so nothing else in the world moves. Tests with several
// cases call TearDown and SetUp themselves to get a fresh world for each, so the two must stay a
// matching pair that can be repeated.
class FixedObjectTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        activecamerascreen = -1;
        quaketimer = 0;
        savedticrandom = ticrandom;
    }
    void TearDown() override {
        activecamerascreen = -1;
        quaketimer = 0;
        ticrandom = savedticrandom;
        WorldTest::TearDown();
    }
    int16_t savedticrandom = 0;
    // Player 0's body at the point, on the ground.
    int32_t placeplayer(int32_t sector, int32_t x, int32_t y) {
        // Fills in just what the fixed objects need. prevz is not set: a test that depends on the
        // player's height sets it itself. Several tests later change safex or safey alone to put
        // the player near or far, while the body stays where it is.
        int32_t body = allocsprite(sector, STAT_PLAYER);
        sprites[body].picnum = 1405;
        sprites[body].parent = 0;
        sprites[body].usertag = 100;
        placesprite(body, x, y, 0);
        gameplayer& p = gameplayers[0];
        p.playersprite = int16_t(body);
        p.x = p.safex = x, p.y = p.safey = y, p.z = -6144;
        p.sector = int16_t(sector);
        p.onground = 1;
        return body;
    }
    void tics(int32_t n) {
        for (int32_t k = 0; k < n; k++) updatestaticobjects();
    }
};

TEST_F(FixedObjectTest, PlateWithHitagTwoWorksTwiceThenNever) {
    int32_t plate = 0;
    loadrooms([&](support::MapBuilder& b) {
        b.sector(1).usertag = 256;
        plate = b.addsprite(1, 3072, 1024, -1024, 3);
        b.sprite(plate).lotag = 7;
        b.sprite(plate).hitag = 2;
    });
    scanlevel();
    // The scan leaves the floor at the plate's own z, -1024, which is the upper of its two
    // positions.
    ASSERT_EQ(sectors[1].floorheight, -1024);
    int32_t body = placeplayer(1, 3072, 1024);
    const int32_t floors[] = {0, -1024, -1024};  // down, up, and no more
    for (int32_t press = 0; press < 3; press++) {
        SCOPED_TRACE(press);
        // Only the body is moved on and off. The player's own x and y stay on the plate
        // throughout, so it is the body that presses it.
        placesprite(body, 3072, 1024, 0);
        // Twelve tics are enough for the floor to finish its 1024 of travel. The two tics after
        // stepping off let the plate see that it is free, so the next step counts as a new press.
        tics(12);
        EXPECT_EQ(sectors[1].floorheight, floors[press]);
        placesprite(body, 1024, 1024, 0);  // steps off
        tics(2);
    }
    // Each working press takes one from the hitag, 2 to 1 to 0, and temp[5] then marks the plate
    // as used up.
    EXPECT_EQ(sprites[plate].hitag, 0);
    EXPECT_EQ(spritestates[plate].temp[5], 1);
}

TEST_F(FixedObjectTest, TripMineWaitsWhileAPlayerIsNearInItsFirstSixteenTics) {
    int32_t mine = 0;
    loadrooms([&](support::MapBuilder& b) { mine = b.addsprite(0, 1024, 1024, -2048, 2566); });
    scanlevel();
    // A mine a player has just placed: in list 6 with its count at 0.
    movespritestatus(mine, STAT_STATIC);
    const int32_t x0 = sprites[mine].x, y0 = sprites[mine].y;
    // Beside the mine, out of its beam's way, at its height.
    placeplayer(0, 1024, 1024 + 500);
    // Seven thousand one hundred and sixty-eight above the object is the height at which the tests
    // here put a player level with it. At another height the player might not count as near.
    gameplayers[0].prevz = -2048 - 7168;
    spritestate& st = spritestates[mine];
    st.temp[0] = 0;
    // Forty tics would carry a running count past both 16 and 32, so a count still at 0 shows that
    // it never started.
    tics(40);
    EXPECT_EQ(st.temp[0], 0);
    gameplayers[0].safey = 1024 + 1500;
    tics(17);
    EXPECT_EQ(st.temp[0], 17);
    // Past 16 the count goes on even with the player beside it, and the beam
    // is laid at 32.
    gameplayers[0].safey = 1024 + 500;
    tics(15);
    // Fifteen tics take the count from 17 to 32, and laying the beam moves it on by one more,
    // hence 33.
    EXPECT_EQ(st.temp[0], 33);
    EXPECT_TRUE(spriteinuse(mine));
    // Back on its spot after laying the beam, which reaches the far wall.
    EXPECT_EQ(sprites[mine].x, x0);
    EXPECT_EQ(sprites[mine].y, y0);
    EXPECT_GT(spritestates[mine].lastseenx, 1024);
    EXPECT_EQ(spritestates[mine].temp[2], 0);  // nothing in the beam: no fuse
}

TEST_F(FixedObjectTest, MasterSwitchOperatesItsSectorThirtyTicsAfterArming) {
    int32_t sw = 0, light = 0;
    loadrooms([&](support::MapBuilder& b) {
        // The switch works on the sector it lies in. Its lotag 7 is the number it is armed by and
        // its hitag 30 the delay in tics; the light in the same sector shows when it goes off.
        sw = b.addsprite(1, 3072, 1024, 0, 8);
        b.sprite(sw).lotag = 7;
        b.sprite(sw).hitag = 30;
        light = b.addsprite(1, 3000, 1000, 0, 1);
        b.sprite(light).lotag = 3;
    });
    scanlevel();
    tics(5);  // unarmed: nothing counts
    EXPECT_EQ(sprites[sw].hitag, 30);
    armmasterswitches(7);
    // Twenty-nine tics and then one pin the delay to the exact tic. The switch removes itself as
    // it goes off, so it can work only once.
    tics(29);
    ASSERT_TRUE(spriteinuse(sw));
    EXPECT_EQ(spritestates[light].temp[4], 0);
    tics(1);
    EXPECT_FALSE(spriteinuse(sw));
    EXPECT_EQ(spritestates[light].temp[4], 1);  // the light is shot out
}

TEST_F(FixedObjectTest, CameraScreenIsActiveOnlyNearAndSwitchedOn) {
    int32_t screen = 0;
    loadrooms([&](support::MapBuilder& b) { screen = b.addsprite(0, 1024, 1024, 0, 499); });
    scanlevel();
    movespritestatus(screen, STAT_STATIC);
    sprites[screen].scalex = 32;
    placeplayer(0, 1024, 1024);
    gameplayers[0].prevz = sprites[screen].z - 7168;
    struct Case {
        int32_t distance, vely;
        // The range ends just below 2048: the screen is active at 2047 and not at 2048. With vely
        // 0 it stays off even at 1000.
        int16_t active;
    } cases[] = {{1000, 1, int16_t(screen)}, {1000, 0, -1}, {2047, 1, int16_t(screen)}, {2048, 1, -1}};
    for (const Case& c : cases) {
        // Packs both values into one number for the failure message: distance 1000 with vely 1
        // reads 10001.
        SCOPED_TRACE(c.distance * 10 + c.vely);
        // Cleared for each case, or a screen left active by the case before could pass for a
        // result of this one.
        activecamerascreen = -1;
        spritestates[screen].temp[0] = 0;
        sprites[screen].vely = int16_t(c.vely);
        gameplayers[0].safex = 1024 + c.distance;
        tics(1);
        EXPECT_EQ(activecamerascreen, c.active);
    }
    // Walking away from a screen the view draws lets it go.
    gameplayers[0].safex = 1024;
    // vely is still 1 from the last case, so coming near is enough to make the screen active
    // again.
    tics(1);
    // Stands for the view having drawn the screen. Leaving must clear this mark along with the
    // active screen.
    spritestates[screen].temp[0] = 1;
    gameplayers[0].safex = 1024 + 4000;
    tics(1);
    EXPECT_EQ(activecamerascreen, -1);
    EXPECT_EQ(spritestates[screen].temp[0], 0);
}

TEST_F(FixedObjectTest, CraneWithAStalePoleSlotTouchesNoSprite) {
    int32_t crane = 0;
    loadrooms([&](support::MapBuilder& b) { crane = b.addsprite(0, 1024, 1024, 0, 1222); });
    scanlevel();
    ASSERT_EQ(sprites[crane].status, STAT_STATIC);
    // temp[4] is the first of the crane's slots in the moving point arrays. That slot holds its
    // home position, and the y of the slot two further on holds the sprite index of its pole, -1
    // here because the map has none.
    int32_t c = spritestates[crane].temp[4];
    ASSERT_EQ(movingsectorpointy[c + 2], -1);
    // A slot naming a free sprite, then one naming a sprite that is no pole.
    int32_t other = allocsprite(1, STAT_DEFAULT);
    placesprite(other, 3000, 1000, 0);
    for (int32_t stale : {MAXSPRITES - 2, other}) {
        movingsectorpointy[c + 2] = stale;
        // A copy, not a reference, so that it keeps the values from before the crane runs.
        spriterecord before = sprites[stale];
        tics(20);
        EXPECT_EQ(sprites[stale].x, before.x);
        EXPECT_EQ(sprites[stale].y, before.y);
        EXPECT_EQ(sprites[stale].z, before.z);
        EXPECT_EQ(sprites[stale].status, before.status);
    }
}

TEST_F(FixedObjectTest, BreakableFixtureSpawnsOnlyRealTiles) {
    // The lotag names the tile to spawn when the fixture breaks. Neither number is a real tile,
    // one being too high and the other negative.
    for (int32_t tag : {9600, -5}) {
        SCOPED_TRACE(tag);
        TearDown();
        SetUp();
        int32_t f = 0;
        loadrooms([&](support::MapBuilder& b) { f = b.addsprite(0, 1024, 1024, 0, 1232); });
        scanlevel();
        // Set after the scan, so that the scan sees the fixture without it.
        sprites[f].lotag = int16_t(tag);
        movespritestatus(f, STAT_STATIC);
        // These two fields are how a hit reaches an object: the damage waiting for it and the tile
        // that dealt it, here a rocket.
        spritestates[f].pendingdamage = 10;
        spritestates[f].hittile = 2605;
        int32_t before = listlength(STAT_DEFAULT) + listlength(STAT_ACTOR);
        tics(1);
        EXPECT_FALSE(spriteinuse(f));
        EXPECT_EQ(listlength(STAT_DEFAULT) + listlength(STAT_ACTOR), before);
    }
}

TEST_F(FixedObjectTest, BarrelChainExplodesOneAfterAnotherByItsLotags) {
    constexpr int16_t TAG = 9;
    std::vector<int32_t> barrels;
    int32_t plane = 0;
    loadrooms([&](support::MapBuilder& b) {
        for (int32_t k = 0; k < 3; k++) {
            // The barrels stand at x 400, 1000 and 1600, all in the left room and tied together by
            // the hitag. The plane in the other room has the same hitag.
            int32_t s = b.addsprite(0, 400 + 600 * k, 1024, 0, 1079);
            b.sprite(s).hitag = TAG;
            b.sprite(s).lotag = int16_t(6 * k);  // 0, 6, 12
            b.sprite(s).scalex = b.sprite(s).scaley = 32;
            barrels.push_back(s);
        }
        plane = b.addsprite(1, 3072, 1024, -8192, 1);
        b.sprite(plane).lotag = 13;
        b.sprite(plane).hitag = TAG;
    });
    scanlevel();
    // Only the first barrel is hit. The other two have to go through the chain.
    spritestates[barrels[0]].pendingdamage = 10;
    spritestates[barrels[0]].hittile = 2605;
    // Holds the tic in which each barrel was first found missing, -1 while it is still there.
    std::vector<int32_t> gone(3, -1);
    int32_t blasts = 0;
    for (int32_t t = 1; t <= 20; t++) {
        tics(1);
        for (int32_t k = 0; k < 3; k++)
            if (gone[size_t(k)] < 0 && !spriteinuse(barrels[size_t(k)])) gone[size_t(k)] = t;
        if (t == 1) {
            for (int32_t s : barrels) EXPECT_EQ(sprites[s].shade, -32);  // the hit arms the whole chain
        }
    }
    for (int32_t i = 0; i < MAXSPRITES; i++) blasts += spriteinuse(i) && sprites[i].picnum == 1890;
    // The hit barrel after its three-tic count; each other one when its lotag has run down by 3 a tic.
    EXPECT_GT(gone[0], 0);
    EXPECT_LT(gone[0], gone[1]);
    EXPECT_LT(gone[1], gone[2]);
    // The lotags 6 and 12 run down by 3 a tic, so the last barrel goes (12 - 6) / 3 = 2 tics after
    // the middle one.
    EXPECT_EQ(gone[2] - gone[1], 2);
    // Each blast deals its radius damage, shakes the screen and opens the plane of its tag.
    EXPECT_EQ(blasts, 3);
    EXPECT_EQ(quaketimer, 16);
    EXPECT_EQ(spritestates[plane].temp[2], 1);
}

TEST_F(FixedObjectTest, SignFlickersAndGoesDarkForFourTics) {
    int32_t sign = 0;
    loadrooms([&](support::MapBuilder& b) {
        b.sector(0).floorpic = 859;
        sign = b.addsprite(0, 1024, 1024, -4096, 634);
        b.sprite(sign).scalex = b.sprite(sign).scaley = 20;
    });
    scanlevel();
    ASSERT_EQ(sprites[sign].status, STAT_STATIC);
    placeplayer(0, 1500, 1024);
    gameplayers[0].prevz = -4096 - 7168;
    int32_t dark = 0, pictures = 0;
    std::vector<int32_t> spells;
    int16_t last = sprites[sign].picnum;
    for (int32_t t = 0; t < 400; t++) {
        // tics() does not draw a new tic random number, so it is drawn here. With a fixed one the
        // flicker would have no chance in it.
        ticrandom = int16_t(enginerandom());
        tics(1);
        const spriterecord& s = sprites[sign];
        const sectorrecord& sec = sectors[0];
        // A width of 0 marks a dark tic: the picture is held and the floor stays at the dark
        // shade.
        if (s.scalex == 0) {
            dark++;
            EXPECT_EQ(sec.floorshade, 20);
            EXPECT_EQ(s.picnum, last);
        } else {
            // A dark spell is noted when the light returns. One still running when the loop ends
            // is left out, as its length would not be known.
            if (dark) spells.push_back(dark);
            dark = 0;
            EXPECT_GE(s.picnum, 634);
            EXPECT_LE(s.picnum, 637);
            // The pictures run 634 to 637 and round again. The odd ones light the room with shade
            // 0 and the even ones leave it at 20, so 635 is bright and 636 dark.
            EXPECT_EQ(s.picnum, last == 637 ? 634 : last + 1);
            EXPECT_EQ(sec.floorshade, (s.picnum & 1) ? 0 : 20);
            EXPECT_EQ(sec.ceilingshade, sec.floorshade);
            EXPECT_GE(s.scalex, 8);
            EXPECT_LE(s.scalex, 15);
            pictures++;
        }
        last = s.picnum;
    }
    // Without a single spell the loop below would check nothing and still pass.
    ASSERT_FALSE(spells.empty());
    for (int32_t n : spells) EXPECT_EQ(n, 4);
    EXPECT_GT(pictures, 100);
    EXPECT_TRUE(std::find(soundcalls.begin(), soundcalls.end(), "sprite 21 " + std::to_string(sign)) !=
                soundcalls.end());
    // Out of sight of every player nothing moves.
    gameplayers[0].safex = 40000;
    const spriterecord before = sprites[sign];
    tics(20);
    EXPECT_EQ(sprites[sign].picnum, before.picnum);
    EXPECT_EQ(sprites[sign].scalex, before.scalex);
}

TEST_F(FixedObjectTest, FanTurnsTwentyTicsAndKeepsTurningWhileAPlayerIsNear) {
    for (bool near : {false, true}) {
        SCOPED_TRACE(near);
        TearDown();
        SetUp();
        int32_t fan = 0;
        loadrooms([&](support::MapBuilder& b) { fan = b.addsprite(0, 1024, 1024, 0, 563); });
        scanlevel();
        placeplayer(0, 1024, 1024);
        gameplayers[0].prevz = -7168;
        // Six hundred away is already too far to keep the fan turning.
        if (!near) gameplayers[0].safex = 1024 + 600;
        spritestates[fan].temp[0] = 1;  // set off by a hit
        std::vector<int32_t> pictures;
        for (int32_t t = 0; t < 22; t++) {
            tics(1);
            pictures.push_back(sprites[fan].picnum);
        }
        // t counts from 0: the first tic shows 564, the second 565, and t 18 shows 564 again.
        for (int32_t t = 0; t < 19; t++) EXPECT_EQ(pictures[size_t(t)], t % 2 ? 565 : 564) << t;
        if (near) {
            // The restart uses up a tic with the picture unchanged, so 564 shows twice and the
            // order shifts by one. An unbroken run would show 564 at t 20, not 565.
            EXPECT_EQ(pictures[19], pictures[18]);  // counted out, started again
            EXPECT_EQ(pictures[20], 565);
        } else {
            EXPECT_EQ(pictures[19], 563);
            EXPECT_EQ(pictures[21], 563);
            EXPECT_EQ(spritestates[fan].temp[0], 0);
        }
    }
}

TEST_F(FixedObjectTest, BubbleWaitsHiddenThenBurstsAndStartsAgain) {
    int32_t bubble = 0;
    loadrooms([&](support::MapBuilder& b) { bubble = b.addsprite(0, 1024, 1024, -4096, 660); });
    scanlevel();
    spritestate& st = spritestates[bubble];
    // The height the bubble starts from. It has to return here after each burst.
    const int32_t z0 = st.temp[0];
    // Cuts the wait short. The count goes 5, 4, 3, 2 with the bubble hidden (cstat bit 0x8000),
    // and the fourth tic brings it to 1.
    st.temp[1] = 5;
    for (int32_t t = 0; t < 3; t++) {
        tics(1);
        EXPECT_NE(sprites[bubble].cstat & 0x8000, 0) << t;
    }
    tics(1);  // the count reaches 1: shown
    EXPECT_EQ(sprites[bubble].cstat & 0x8000, 0);
    tics(2);  // it rises until it stops, pops and waits again from its start
    EXPECT_TRUE(std::find(soundcalls.begin(), soundcalls.end(), "sprite 92 " + std::to_string(bubble)) !=
                soundcalls.end());
    EXPECT_NE(sprites[bubble].cstat & 0x8000, 0);
    EXPECT_EQ(sprites[bubble].z, z0);
    // The new wait is random, one of the 32 values from 48 to 79.
    EXPECT_GE(st.temp[1], 48);
    EXPECT_LE(st.temp[1], 79);
    // A bubble that no maker blew is gone once it pops.
    sprites[bubble].parent = -1;
    // With no wait left the bubble pops in the very next tic, and a parent of -1 makes that its
    // end instead of a new start.
    st.temp[1] = 0;
    tics(1);
    EXPECT_FALSE(spriteinuse(bubble));
}

TEST_F(FixedObjectTest, CraneFetchesItsLoadFromThePoleAndSetsItDownAtHome) {
    for (bool player : {false, true}) {
        SCOPED_TRACE(player);
        TearDown();
        SetUp();
        int32_t crane = 0, pole = 0, crate = -1;
        // Builds its own map for the high ceiling at -40960: the load has to rise past -20000. The
        // crane and its pole find each other by their common hitag 4.
        support::MapBuilder b;
        b.addsector(support::MapBuilder::box(0, 0, 2048, 2048), -40960, 0);
        b.addsector(support::MapBuilder::box(2048, 0, 4096, 2048), -40960, 0);
        b.joinall();
        crane = b.addsprite(0, 1024, 1024, 0, 1222);
        b.sprite(crane).hitag = 4;
        pole = b.addsprite(1, 3072, 1024, 0, 1221);
        b.sprite(pole).hitag = 4;
        if (!player) crate = b.addsprite(1, 3300, 800, 0, 3000, STAT_STATIC);
        ASSERT_EQ(b.load(), 0);
        scanlevel();
        // -1 means held by nobody. A 0 would be a sprite index, and the crane, added first, could
        // have that very index.
        for (gameplayer& p : gameplayers) p.heldbysprite = -1;
        if (player) placeplayer(1, 3300, 800);
        spritestate& st = spritestates[crane];
        // Read after the scan, which sets the crane up: its home slot, and the height it hangs at
        // when at rest.
        const int32_t home = st.temp[4], top = sprites[crane].z;
        ASSERT_EQ(sprites[crane].picnum, 1224);
        std::vector<int32_t> states;
        int32_t lowest = 0, held = 0;
        // Runs until the crane is back in state 0 after leaving it, with 600 tics as a limit
        // should it get stuck. A state is noted only when it changes, so the list shows the order
        // of the steps and not their length.
        for (int32_t t = 0; t < 600 && (states.empty() || states.back() != 0 || states.size() < 2); t++) {
            tics(1);
            if (states.empty() || states.back() != st.temp[0]) states.push_back(st.temp[0]);
            if (spriteinuse(pole)) {
                // The pole follows the crane up and down, always 8704 above it, since a smaller z
                // is higher.
                EXPECT_EQ(sprites[pole].z, sprites[crane].z - 8704);
            }
            // The smallest z is the highest point the crate reached.
            if (crate >= 0) lowest = std::min(lowest, sprites[crate].z);
            if (player && gameplayers[0].heldbysprite == crane) {
                held++;
                EXPECT_EQ(gameplayers[0].z, sprites[crane].z + 512);
            }
        }
        EXPECT_EQ(states, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0}));
        // Back home, up at the top, claws closed as it rests.
        EXPECT_LT(std::abs(sprites[crane].x - movingsectorpointx[home]) +
                      std::abs(sprites[crane].y - movingsectorpointy[home]),
                  128);
        EXPECT_EQ(sprites[crane].z, top);
        EXPECT_EQ(sprites[crane].picnum, 1224);
        EXPECT_EQ(sprites[crane].parent, -1);
        if (player) {
            // Also shows that the height check inside the loop really ran.
            EXPECT_GT(held, 10);
            EXPECT_EQ(gameplayers[0].heldbysprite, -1);
            EXPECT_TRUE(std::find(soundcalls.begin(), soundcalls.end(), "sprite 38 " + std::to_string(crane)) !=
                        soundcalls.end());
        } else {
            // Lifted off the floor and left where the crane let go of it, at home.
            EXPECT_LT(lowest, -20000);
            // The crate began in sector 1, so this shows that it was carried across and not just
            // lifted.
            EXPECT_EQ(sprites[crate].sector, 0);
            EXPECT_LT(std::abs(sprites[crate].x - movingsectorpointx[home]) +
                          std::abs(sprites[crate].y - movingsectorpointy[home]),
                      128);
        }
    }
}

TEST_F(FixedObjectTest, JunkTumblesOnUntilSomethingStopsIt) {
    int32_t junk = 0;
    loadrooms([&](support::MapBuilder& b) { junk = b.addsprite(0, 1024, 1024, -2048, 1272); });
    scanlevel();
    movespritestatus(junk, STAT_STATIC);
    sprites[junk].velx = 16;
    sprites[junk].ang = 1536;  // north, towards the wall at y 0
    tics(3);
    ASSERT_TRUE(spriteinuse(junk));
    EXPECT_LT(sprites[junk].y, 1024);
    // The junk keeps its speed while nothing is in its way. Once stopped, it is removed and does
    // not stay lying there.
    EXPECT_GE(sprites[junk].velx, 16);
    tics(400);
    EXPECT_FALSE(spriteinuse(junk));
}

TEST_F(FixedObjectTest, SinkingObjectDrawsItsHeightOnlyWhenItsWidthHolds) {
    // One step of the engine's random generator, wrapping at 32 bits. Comparing randomstate with
    // one or two steps from 1 tells how many numbers were drawn.
    auto step = [](uint32_t s) { return s * 27584621u + 1u; };
    struct Case {
        uint8_t scalex, scaley;
        // In the first case the width falls from 12 to 8, below its limit, and the object goes
        // before its height is drawn. In the second the width holds at 40 - 4 = 36, so a second
        // draw takes the height from 5 to 3, and that ends it.
        uint32_t draws;
    } cases[] = {{12, 40, 1}, {40, 5, 2}};  // the first two draws take 4, then 2
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.scalex));
        TearDown();
        SetUp();
        int32_t thing = 0;
        loadrooms([&](support::MapBuilder& b) { thing = b.addsprite(0, 1024, 1024, 0, 908); });
        scanlevel();
        sprites[thing].scalex = c.scalex, sprites[thing].scaley = c.scaley;
        spritestates[thing].temp[0] = 1;  // broken: it sinks away
        randomstate = 1;
        // The first three tics must draw nothing, or the count of draws in the fourth would be
        // off.
        tics(3);
        EXPECT_TRUE(spriteinuse(thing));
        EXPECT_EQ(randomstate, 1u);
        tics(1);  // the fourth tic shrinks it below its limit
        EXPECT_FALSE(spriteinuse(thing));
        EXPECT_EQ(randomstate, c.draws == 1 ? step(1) : step(step(1)));
    }
}

}  // namespace
