/*
 * Operates doors, lifts, elevators and sliding walls on tiny built maps and checks the world's
 * global tables afterwards. A test loads rooms with chosen lotags and calls actuatesector with a
 * sector and the sprite that operates it. A sector that moves gets slots in the animation table,
 * and stepsectoranimations carries their values towards the goals tic by tic. Results are read
 * from sectors, walls, sprites, the animation arrays and the log in soundcalls; an equal
 * support::worldhash before and after shows that a call changed nothing. Larger z is lower, so a
 * rising floor goes negative.
 */
#include "world/sectors.h"

#include "game/worldtic.h"
#include "tests/world/worldtest.h"

namespace {

using namespace worldtest;

// The helpers keep the tests short: a map gets its sound sprite while it is built, the operation
// is run over a number of tics, and the recorded calls are counted.
class SectorsTest : public WorldTest {
protected:
    // Runs n tics of the animations.
    static void tics(int32_t n) {
        for (int32_t k = 0; k < n; k++) stepsectoranimations();
    }
    // A sound sprite in the sector with start and stop sounds.
    static int32_t soundsprite(support::MapBuilder& b, int32_t sector, int16_t start, int16_t stop) {
        // The sprite stands at the same spot whatever the sector, so only the sector number ties
        // it to a door. When it is added first it is sprite 0, which is the last number in the
        // expected sound calls.
        int32_t s = b.addsprite(sector, 500, 500, 0, 5, STAT_AMBIENT);
        b.sprite(s).lotag = start;
        b.sprite(s).hitag = stop;
        return s;
    }
    // Counts exact matches of one logged call. A call holds the sound and then the sprite, so
    // "sprite 11 0" is sound 11 at sprite 0.
    static int32_t count(const std::string& call) {
        int32_t n = 0;
        for (const std::string& c : soundcalls) n += c == call;
        return n;
    }
};

TEST_F(SectorsTest, TableHoldsSixtyThreeAndRefusesTheNextAndAnyRetarget) {
    // Sixteen small rooms side by side give 64 walls, 128 wall values.
    support::MapBuilder b;
    // Each room is 256 wide and starts where the last one ends; room 15 spans 3840 to 4096. Wall
    // numbers 0 to 63 are therefore valid targets, one more than the table takes.
    for (int32_t r = 0; r < 16; r++) b.addsector(support::MapBuilder::box(r * 256, 0, r * 256 + 256, 256), -4096, 0);
    ASSERT_EQ(b.load(), 0);
    // The return value is the slot, and slots are handed out in order, so wall k must land in slot
    // k.
    for (int32_t k = 0; k < 63; k++) ASSERT_EQ(startsectoranimation(0, sectoranimcode(k, ANIM_WALLY), 1000, 4), k);
    EXPECT_EQ(sectoranimcount, 63);
    EXPECT_EQ(startsectoranimation(0, sectoranimcode(63, ANIM_WALLY), 1000, 4), -1);
    // Wall 5 already runs in slot 5, yet with 63 entries the call is refused before the retarget,
    // and the old goal of 1000 has to survive.
    EXPECT_EQ(startsectoranimation(0, sectoranimcode(5, ANIM_WALLY), -7, 4), -1);
    EXPECT_EQ(sectoranimgoals[5], 1000);
    EXPECT_EQ(sectoranimcount, 63);
    // Slot 63 lies just past the last usable one. It must still be zero, which shows that the
    // refused starts wrote nothing there before giving up.
    EXPECT_EQ(sectoranimtargets[63], 0);
    EXPECT_EQ(sectoranimgoals[63], 0);
    // Below the limit a running target is retargeted in its slot, with the sign towards the new goal.
    stepsectoranimations();
    // Emptying the table makes the next start take slot 0 again.
    resetsectoranimations();
    ASSERT_EQ(startsectoranimation(0, sectoranimcode(1, ANIM_WALLX), 5000, 3), 0);
    EXPECT_EQ(sectoranimspeeds[0], 3);
    // The caller passes a positive speed both times; the sign comes from comparing the goal with
    // the wall's present x. 5000 lies above it and gives 3, -5000 lies below it and gives -3, and
    // the count stays 1 because the slot is reused.
    ASSERT_EQ(startsectoranimation(0, sectoranimcode(1, ANIM_WALLX), -5000, 3), 0);
    EXPECT_EQ(sectoranimspeeds[0], -3);
    EXPECT_EQ(sectoranimcount, 1);
    // A code that names nothing of the map is refused.
    EXPECT_EQ(startsectoranimation(0, sectoranimcode(4000, ANIM_FLOOR), 0, 1), -1);
    // Sector 4000 is not in this map and -3 is no code at all; both end in -1 instead of a slot.
    EXPECT_EQ(startsectoranimation(0, -3, 0, 1), -1);
}

// Pins the order of the last two tics: the value arrives in one, and only the following one drops
// the entry, ends the interpolation and plays the stop sound. Code that waits for sectoranimcount
// to fall therefore sees the lift moving one tic longer than its floor does.
TEST_F(SectorsTest, LiftReachingItsGoalIsRemovedOnlyTheNextTicAndStopsItsSound) {
    loadrooms([](support::MapBuilder& b) {
        b.sector(0).lotag = 16;
        // A step is four times the usertag: 256 * 4 = 1024, exactly the distance from floor 0 to
        // the neighbour's 1024, so a single tic covers the whole way.
        b.sector(0).usertag = 256;  // 1024 per tic
        b.sector(1).floorheight = 1024;
        soundsprite(b, 0, 10, 11);
    });
    actuatesector(0, -1);
    ASSERT_EQ(sectoranimcount, 1);
    EXPECT_EQ(soundcalls, std::vector<std::string>{"sprite 10 0"});
    EXPECT_EQ(interpolationcount, 1);
    tics(1);
    EXPECT_EQ(sectors[0].floorheight, 1024);
    EXPECT_EQ(sectoranimcount, 1);
    EXPECT_EQ(soundcalls.size(), 1u);
    tics(1);
    EXPECT_EQ(sectoranimcount, 0);
    EXPECT_EQ(interpolationcount, 0);
    EXPECT_EQ(soundcalls, (std::vector<std::string>{"sprite 10 0", "sprite 11 0"}));
    // The sound sprite's temp[0] marks its sound as playing, and the stop sound clears it.
    EXPECT_EQ(spritestates[0].temp[0], 0);
    // Operating a lift whose floor still moves does nothing.
    actuatesector(0, -1);
    uint64_t hash = support::worldhash();
    // The hash is taken after the first call, so only what the repeated call does could change it.
    actuatesector(0, -1);
    EXPECT_EQ(support::worldhash(), hash);
}

TEST_F(SectorsTest, StopSoundOfFourHundredFiftyOrMoreKeepsTheSoundPlaying) {
    loadrooms([](support::MapBuilder& b) {
        b.sector(0).lotag = 16;
        b.sector(0).usertag = 256;
        b.sector(1).floorheight = 1024;
        // The stop tag of 450 is the smallest value that counts as no stop sound. The lift itself
        // still finishes and leaves the table, but temp[0] stays 1 and no second call is logged.
        soundsprite(b, 0, 10, 450);
    });
    actuatesector(0, -1);
    tics(2);
    EXPECT_EQ(sectoranimcount, 0);
    EXPECT_EQ(soundcalls, std::vector<std::string>{"sprite 10 0"});
    EXPECT_EQ(spritestates[0].temp[0], 1);
}

// Floor and ceiling move as two separate animations of one sector, and both finish. The stop sound
// must still come once, not once for each entry.
TEST_F(SectorsTest, ElevatorArrivingStopsItsSoundOnce) {
    loadrooms([](support::MapBuilder& b) {
        b.sector(0).lotag = 18;
        b.sector(0).usertag = 64;
        b.sector(1).floorheight = -4096;
        soundsprite(b, 0, 10, 11);
    });
    actuatesector(0, -1);
    ASSERT_EQ(sectoranimcount, 2);
    tics(40);
    EXPECT_EQ(sectoranimcount, 0);
    EXPECT_EQ(sectors[0].floorheight, -4096);
    // The ceiling travels the same 4096 as the floor, from -16384 to -20480, so the cabin keeps
    // its height.
    EXPECT_EQ(sectors[0].ceilingheight, -16384 - 4096);
    EXPECT_EQ(count("sprite 11 0"), 1);
}

// A player within 16383 units above the moving floor rides along, and one at 16384 does not.
// Carrying also has to correct the local prediction, or the predicted view would disagree with the
// real position.
TEST_F(SectorsTest, RisingFloorCarriesWhatStandsNearItButNotAPlayerFarAbove) {
    struct Case {
        int32_t above;
        bool carried;
    };
    for (const Case& c : {Case{100, true}, Case{16383, true}, Case{16384, false}}) {
        SCOPED_TRACE(c.above);
        loadrooms([](support::MapBuilder& b) {
            b.sector(0).lotag = 16;
            b.sector(0).usertag = 16;  // 64 per tic
            b.sector(1).floorheight = -2048;
            b.addsprite(0, 1000, 1000, 0, 1405, STAT_PLAYER);
            b.addsprite(0, 1200, 1000, 0, 3000, STAT_DEFAULT);
            b.addsprite(0, 1300, 1000, 0, 1, STAT_EFFECTOR);
        });
        // The sprite is its own parent and the player points back at it, which links the two in
        // both directions before the sector is operated.
        sprites[0].parent = 0;
        gameplayer& p = gameplayers[0];
        p.playersprite = 0;
        p.sector = 0;
        p.z = -c.above;
        p.velz = 300;
        prediction.z = p.z;
        prediction.velz = 300;
        // With the position at 10, the corrected height is expected in slot 9 of predictedzs, the
        // one just before it.
        inputfifopos = 10;
        actuatesector(0, 0);
        stepsectoranimations();
        EXPECT_EQ(sectors[0].floorheight, -64);
        // The floor rises from 0 to -64 in the first tic. A player at -100 goes to -164 and loses
        // the fall speed of 300; one at -16384 keeps both values.
        EXPECT_EQ(p.z, c.carried ? -c.above - 64 : -c.above);
        EXPECT_EQ(p.velz, c.carried ? 0 : 300);
        EXPECT_EQ(prediction.z, p.z);
        if (c.carried) { EXPECT_EQ(predictedzs[9], p.z); }
        // Sprites of the sector move the full step; effectors stay.
        EXPECT_EQ(sprites[1].z, -64);
        // The old height stays in prevz, so drawing can interpolate from 0 to -64 instead of
        // jumping.
        EXPECT_EQ(spritestates[1].prevz, 0);
        EXPECT_EQ(spritestates[1].floorz, -64);
        EXPECT_EQ(sprites[2].z, 0);
        // The running lift and the prediction values are globals, so they are cleared here before
        // the next case.
        resetsectoranimations();
        prediction.z = prediction.velz = 0;
        predictedzs[9] = 0;
        inputfifopos = 0;
    }
}

// A lift looks for a lower floor first and rises only when there is none; in both directions the
// nearest floor wins. With floors at -4096 and 3072 it goes down to 3072, and with -4096 and -1024
// it goes up to -1024.
TEST_F(SectorsTest, LiftSeeksTheNextLowerFloorThenTheNextHigherAndIsSilentWithoutNeighbours) {
    struct Case {
        const char* name;
        int32_t floors[2];  // floors of the neighbours west and east; 99 none
        int32_t goal;       // 99: nothing started
    };
    const Case cases[] = {
        {"lower wins", {-4096, 3072}, 3072},
        {"nearest lower", {5000, 3072}, 3072},
        {"up without lower", {-4096, -1024}, -1024},
        {"no neighbours", {99, 99}, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::MapBuilder b;
        b.addsector(support::MapBuilder::box(0, 0, 1024, 1024), -16384, 0);
        int32_t west = b.addsector(support::MapBuilder::box(-1024, 0, 0, 1024), -16384, c.floors[0]);
        int32_t east = b.addsector(support::MapBuilder::box(1024, 0, 2048, 1024), -16384, c.floors[1]);
        // Only joined walls make a neighbour. With 99 the rooms still exist and touch the lift,
        // but no wall leads to them, so their floors must not be considered.
        if (c.floors[0] != 99) b.join(0, west), b.join(0, east);
        b.sector(0).lotag = 16;
        b.sector(0).usertag = 8;
        soundsprite(b, 0, 10, 11);
        ASSERT_EQ(b.load(), 0);
        // Leaves just this case's calls in the log, so the size of 1 below means one start sound.
        soundcalls.clear();
        actuatesector(0, -1);
        if (c.goal == 99) {
            EXPECT_EQ(sectoranimcount, 0);
            EXPECT_TRUE(soundcalls.empty());
        } else {
            ASSERT_EQ(sectoranimcount, 1);
            EXPECT_EQ(sectoranimgoals[0], c.goal);
            // The stored speed is the plain usertag with the sign of the direction, 8 down or -8
            // up; the factor of four is applied when the animation steps.
            EXPECT_EQ(sectoranimspeeds[0], c.goal > 0 ? 8 : -8);
            EXPECT_EQ(soundcalls.size(), 1u);
        }
        resetsectoranimations();
        clearinterpolations();
    }
}

// A door sector with its two tips on the horizontal centre line, and a room to the north.
void slidingdoormap(support::MapBuilder& b, int16_t lotag) {
    // Floor and ceiling meet at -8192, so the door starts shut. The tips lie at x 1124 and -100,
    // each 100 outside its two neighbouring corners, and both at y 128.
    b.addsector({{0, 0}, {1024, 0}, {1124, 128}, {1024, 256}, {0, 256}, {-100, 128}}, -8192, -8192);
    b.addsector(support::MapBuilder::box(0, -1024, 1024, 0), -16384, 0);
    // The rooms share only the edge along y 0, which makes the north room the door's one
    // neighbour.
    b.joinall();
    b.sector(0).lotag = lotag;
    b.sector(0).usertag = 16 << 4;
    int32_t s = b.addsprite(0, 500, 128, 0, 5, STAT_AMBIENT);
    b.sprite(s).lotag = 10;
    b.sprite(s).hitag = 11;
}

TEST_F(SectorsTest, FourWaySlidingDoorMovesBothTipsAndMaySoundTwice) {
    support::MapBuilder b;
    slidingdoormap(b, 9);
    ASSERT_EQ(b.load(), 0);
    actuatesector(0, -1);
    // Two tips with two neighbouring corners each make six walls, and each needs one animation for
    // its x; no y value has to move.
    EXPECT_EQ(sectoranimcount, 6);
    // Both sounds come from the one operating call, before any tic has run.
    EXPECT_EQ(soundcalls, (std::vector<std::string>{"sprite 10 0", "sprite 11 0"}));
    tics(60);
    // The tips meet at the centre (512, 128); their neighbours stand 100 beyond it.
    int32_t atcentre = 0;
    // The end positions follow from shifting each side as a whole. The right tip goes from 1124 to
    // 512, which is -612 and takes its corners from 1024 to 412; the left one goes from -100 to
    // 512, +612, and takes 0 to 612.
    for (int32_t w = 0; w < 6; w++) atcentre += walls[w].x == 512 && walls[w].y == 128;
    EXPECT_EQ(atcentre, 2);
    for (int32_t w = 0; w < 6; w++)
        if (walls[w].y != 128) { EXPECT_TRUE(walls[w].x == 412 || walls[w].x == 612) << w; }
}

TEST_F(SectorsTest, SplitDoorWithSlidingWallsPlaysOnlyTheSlidingPassSounds) {
    support::MapBuilder b;
    slidingdoormap(b, 26);
    ASSERT_EQ(b.load(), 0);
    actuatesector(0, -1);
    // The split pass moved floor and ceiling silently; the sliding pass sounded twice.
    EXPECT_GE(findsectoranimation(sectoranimcode(0, ANIM_CEILING)), 0);
    EXPECT_GE(findsectoranimation(sectoranimcode(0, ANIM_FLOOR)), 0);
    // Six wall animations as for kind 9, plus one for the floor and one for the ceiling.
    EXPECT_EQ(sectoranimcount, 8);
    EXPECT_EQ(soundcalls, (std::vector<std::string>{"sprite 10 0", "sprite 11 0"}));
    // The low byte must still read 26 after both passes, or the next operation would treat the
    // door as another kind. The open state is kept apart in bit 0x8000.
    EXPECT_EQ(sectors[0].lotag & 0xff, 26);
    EXPECT_EQ(sectors[0].lotag & 0x8000, 0x8000);
    // This flag is a global that outlives the call, so it has to be clear again when the door
    // returns.
    EXPECT_EQ(skipnextsectorsound, 0);
    // While its ceiling moves it ignores operation.
    uint64_t hash = support::worldhash();
    actuatesector(0, -1);
    EXPECT_EQ(support::worldhash(), hash);
}

TEST_F(SectorsTest, DoorKindsWithoutAGoalDoNothing) {
    // A closed sector alone: no neighbour gives a goal; kind 28 has no effector.
    for (int16_t kind : {21, 22, 28, 29, 15, 23, 25, 27, 30, 31, 10, 24, 40}) {
        SCOPED_TRACE(kind);
        support::MapBuilder b;
        b.addsector(support::MapBuilder::box(0, 0, 1024, 1024), 0, 0);
        b.sector(0).lotag = kind;
        // The only sprite of this map is number 0, so index 7 lies inside the table but names a
        // free slot.
        b.sector(0).hitag = 7;  // names a sprite index that is free
        soundsprite(b, 0, 10, 11);
        ASSERT_EQ(b.load(), 0);
        soundcalls.clear();
        uint64_t hash = support::worldhash();
        actuatesector(0, -1);
        // The hash also catches quieter side effects, such as a flipped open bit on a sector that
        // found no goal.
        EXPECT_EQ(support::worldhash(), hash);
        EXPECT_TRUE(soundcalls.empty());
    }
    // Checked after the loop, so it covers the whole list of kinds: the message is printed exactly
    // once.
    EXPECT_EQ(consolecount("WARNING: SE23 i<0!"), 1);
}

TEST_F(SectorsTest, FloorDoorOpensToTheCeilingAndRetargetsWhileMoving) {
    loadrooms([](support::MapBuilder& b) {
        b.sector(0).lotag = 21;
        b.sector(0).usertag = 16;
        b.sector(0).floorheight = -16384;  // closed
        b.sector(1).floorheight = -4096;
        soundsprite(b, 0, 10, 11);
    });
    actuatesector(0, -1);
    ASSERT_EQ(sectoranimcount, 1);
    // The goal is the neighbour's floor. The open bit is set as soon as the door starts, not when
    // it arrives.
    EXPECT_EQ(sectoranimgoals[0], -4096);
    EXPECT_EQ(sectors[0].lotag & 0x8000, 0x8000);
    // Two tics leave the floor short of its goal, so the next call meets a running animation.
    tics(2);
    // Pressed again while moving: only the goal changes, to the ceiling.
    actuatesector(0, -1);
    EXPECT_EQ(sectoranimgoals[0], -16384);
    EXPECT_EQ(sectors[0].lotag & 0x8000, 0x8000);
    EXPECT_EQ(soundcalls.size(), 1u);
    actuatesector(0, -1);
    // A third press turns the door round once more, so the goal alternates for as long as it
    // moves.
    EXPECT_EQ(sectoranimgoals[0], -4096);
}

TEST_F(SectorsTest, RotatingPlatformAndKindThirtyOneUseTheirEffectorOnlyWhenTheHitagNamesOne) {
    loadrooms([](support::MapBuilder& b) {
        b.addsprite(1, 3000, 1000, 0, 1, STAT_EFFECTOR);
        b.sector(0).lotag = 31;
        b.sector(1).lotag = 30;
    });
    // The hitag is a sprite index here, and 0 is a valid one: it names the effector added first,
    // not the absence of one.
    sectors[0].hitag = 0;
    sectors[1].hitag = 0;
    sprites[0].usertag = 1;
    actuatesector(0, -1);
    EXPECT_EQ(spritestates[0].temp[4], 1);
    actuatesector(1, -1);
    // Each operation flips the platform's usertag between 1 and 3, so two presses restore it.
    EXPECT_EQ(sprites[0].usertag, 3);
    actuatesector(1, -1);
    EXPECT_EQ(sprites[0].usertag, 1);
    // A hitag that names no sprite, or a sprite beyond the table, does nothing.
    for (int16_t hitag : {int16_t(5), int16_t(-2), int16_t(30000)}) {
        // 5 is a free slot, -2 lies below the table and 30000 beyond its 16384 entries; all three
        // must be rejected before the sprite is touched.
        sectors[1].hitag = hitag;
        uint64_t hash = support::worldhash();
        actuatesector(1, -1);
        EXPECT_EQ(support::worldhash(), hash) << hitag;
    }
}

TEST_F(SectorsTest, ElevatorCallFromInsideGoesDownWhenFloorsLieBothWays) {
    // Three floors of one shaft: numbers 1 (low), 2 (this), 3 (high).
    support::MapBuilder b;
    for (int32_t f = 0; f < 3; f++) {
        int32_t s = b.addsector(support::MapBuilder::box(f * 2048, 0, f * 2048 + 1024, 1024), -16384, 0);
        // The sector's hitag is its floor number, and the shared effector hitag of 4 ties the
        // three floors to one shaft.
        b.sector(s).lotag = 15;
        b.sector(s).hitag = int16_t(f + 1);
        int32_t e = b.addsprite(s, f * 2048 + 512, 512, 0, 1, STAT_EFFECTOR);
        b.sprite(e).lotag = 17;
        b.sprite(e).hitag = 4;
        b.sprite(e).vely = 64;
    }
    int32_t player = b.addsprite(1, 2048 + 200, 200, 0, 1405, STAT_PLAYER);
    ASSERT_EQ(b.load(), 0);
    for (int32_t e = 0; e < 3; e++) spritestates[e].temp[2] = 0;  // at rest
    actuatesector(1, player);
    // The call comes from floor 2, with floor 1 below and floor 3 above. All three effectors have
    // to get the same direction, or the floors of the shaft would drift apart.
    for (int32_t e = 0; e < 3; e++) EXPECT_EQ(spritestates[e].temp[0], 1) << e;
    // Sprites are numbered as added: effectors 0 to 2, then the player as 3. The sounds therefore
    // come from sprite 1, the effector of the calling floor.
    EXPECT_EQ(soundcalls, (std::vector<std::string>{"at 71 1", "at 71 1"}));
    // Only a player's sprite calls the elevator.
    for (int32_t e = 0; e < 3; e++) spritestates[e].temp[0] = spritestates[e].temp[1] = 0;
    soundcalls.clear();
    // Sprite 0 is an effector. The shaft was put back at rest above, so silence here is due to the
    // caller and not to an elevator already under way.
    actuatesector(1, 0);
    EXPECT_TRUE(soundcalls.empty());
}

TEST_F(SectorsTest, TagIsBusyWhileASectorOfItsActivatorsMovesOrItsSwingingDoorSwings) {
    loadrooms([](support::MapBuilder& b) {
        int32_t a = b.addsprite(0, 500, 500, 0, 2, STAT_ACTIVATOR);
        b.sprite(a).lotag = 9;
        int32_t e = b.addsprite(0, 600, 600, 0, 1, STAT_EFFECTOR);
        b.sprite(e).lotag = 11;
    });
    // The activator with lotag 9 is what links the tag to sector 0. Tag 8 has no activator and
    // stays idle even while that sector moves.
    EXPECT_FALSE(issectortagbusy(9));
    startsectoranimation(0, sectoranimcode(0, ANIM_CEILING), 0, 4);
    EXPECT_TRUE(issectortagbusy(9));
    EXPECT_FALSE(issectortagbusy(8));
    resetsectoranimations();
    // For an effector with lotag 11, a nonzero temp[4] means swinging, which counts as busy
    // without any entry in the animation table.
    spritestates[1].temp[4] = 1;
    EXPECT_TRUE(issectortagbusy(9));
    spritestates[1].temp[4] = 0;
    EXPECT_FALSE(issectortagbusy(9));
}

TEST_F(SectorsTest, SectorKindQueries) {
    struct Case {
        int32_t lotag;
        bool front, inside;
    };
    // Only the low byte decides, so state bits do not change the answer: 0x8016 is answered like
    // 22 (0x16) and 0x4114 like 20 (0x14). In this table a kind that works from inside also works
    // from the front.
    const Case cases[] = {
        {9, true, false},   {15, true, true},   {16, true, true},  {19, true, true},  {20, true, false},
        {21, true, false},  {22, true, true},   {23, true, false}, {24, false, false}, {25, true, false},
        {26, true, true},   {27, false, false}, {29, true, false}, {30, false, false}, {0x8016, true, true},
        {0x4114, true, false}, {14, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isoperablesectortype(c.lotag), c.front) << c.lotag;
        EXPECT_EQ(isinsideoperablesectortype(c.lotag), c.inside) << c.lotag;
    }
}

TEST_F(SectorsTest, NearestOtherLivingPlayer) {
    gamesettings.playercount = 3;
    loadrooms([](support::MapBuilder& b) {
        for (int32_t p = 0; p < 3; p++) b.addsprite(0, 100 * p, 100, 0, 1405, STAT_PLAYER);
    });
    for (int32_t p = 0; p < 3; p++) gameplayers[p].playersprite = int16_t(p), sprites[p].usertag = 100;
    // Distance is the sum of the axis differences with height divided by 16: 300 + 160 / 16 = 310.
    // Player 2 is nearer at 305, and its negative x counts by size. The sprites' own positions
    // play no part.
    gameplayers[1].safex = 300, gameplayers[1].prevz = 160;  // 300 + 10
    gameplayers[2].safex = -305;                             // 305
    int32_t d = 0;
    EXPECT_EQ(nearestotherplayer(0, &d), 2);
    EXPECT_EQ(d, 305);
    sprites[2].usertag = 0;
    EXPECT_EQ(nearestotherplayer(0, &d), 1);
    EXPECT_EQ(d, 310);
    sprites[1].usertag = 0;
    // With no other living player the result is the asking player itself, with the largest
    // distance, so a caller has to look at the distance before using the number.
    EXPECT_EQ(nearestotherplayer(0, &d), 0);
    EXPECT_EQ(d, 0x7fffffff);
    EXPECT_EQ(findplayerinsector(0), 0);
    EXPECT_EQ(findplayerinsector(1), -1);
}

}  // namespace

namespace {

using namespace worldtest;

// Hostile tags and links of a map index nothing outside the world's tables,
// whatever kind the sector has.
TEST_F(SectorsTest, HostileSectorValuesStayInsideTheTables) {
    // The bits of kind pick the bad values, so neighbouring kinds get different mixes. Kind 6 has
    // no open bit, hitag -30000 and usertag -32768; kind 1 has the open bit, hitag 16000 and
    // usertag 32767.
    for (int32_t kind = 0; kind < 64; kind++) {
        SCOPED_TRACE(kind);
        loadrooms([&](support::MapBuilder& b) {
            b.sector(0).lotag = int16_t(kind | (kind & 1 ? 0x8000 : 0));
            b.sector(0).hitag = int16_t(kind & 2 ? -30000 : 16000);
            b.sector(0).usertag = int16_t(kind & 4 ? -32768 : 32767);
            int32_t s = b.addsprite(0, 500, 500, 0, 5, STAT_AMBIENT);
            b.sprite(s).lotag = 999;
            b.sprite(s).hitag = -5;
            for (int16_t lotag : {int16_t(9), int16_t(11), int16_t(15), int16_t(17), int16_t(20), int16_t(21)}) {
                int32_t e = b.addsprite(0, 600, 600, 0, 1, STAT_EFFECTOR);
                b.sprite(e).lotag = lotag;
                b.sprite(e).hitag = -1;
            }
        });
        // The links are broken in the live tables after loading, so the sector code itself meets
        // them.
        walls[1].nextpoint = -7;
        walls[2].othersector = 9000;
        sectors[1].wallsinsector = 30000;
        // Nothing is compared from here on; an access outside a table would have to show as a
        // crash or in a memory checker.
        actuatesector(0, 0);
        actuatesectororactivators(0, -1);
        actuatesector(1, -1);
        actuatesector(-1, 0);
        actuatesector(MAXSECTORS, 0);
        playsectorsound(0, 40000);
        // Stepping matters too, since an animation started from bad values would use them only
        // now.
        for (int32_t t = 0; t < 4; t++) stepsectoranimations();
        issectortagbusy(-1);
        findplayerinsector(-3);
        resetsectoranimations();
        clearinterpolations();
    }
}

}  // namespace
