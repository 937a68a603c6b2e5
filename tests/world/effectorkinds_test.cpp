// The effector kinds that move planes, shades, walls and shots, traced tic
// by tic on two joined rooms: the east room (sector 1, x 2048..4096) holds
// the effector, the west room (sector 0) is its neighbour.
#include "world/effectorkinds.h"

#include <vector>

#include "game/gamerecords.h"
#include "game/settings.h"
#include "game/worldtic.h"
#include "tests/world/worldtest.h"
#include "world/effectors.h"
#include "world/sectors.h"

namespace {

using namespace worldtest;

class EffectorKindTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        quaketimer = 0;
        conveyorpushx = conveyorpushy = 0;
        savedticrandom = ticrandom;
    }
    void TearDown() override {
        quaketimer = 0;
        conveyorpushx = conveyorpushy = 0;
        ticrandom = savedticrandom;
        WorldTest::TearDown();
    }
    void restart() {
        TearDown();
        SetUp();
    }
    static int32_t addeffector(support::MapBuilder& b, int32_t sector, int32_t x, int32_t y, int32_t z, int16_t kind,
                               int16_t hitag = 0) {
        int32_t e = b.addsprite(sector, x, y, z, 1);
        b.sprite(e).lotag = kind;
        b.sprite(e).hitag = hitag;
        return e;
    }
    void tics(int32_t n) {
        for (int32_t k = 0; k < n; k++) updatesectoreffectors();
    }
    int16_t savedticrandom = 0;
};

// The floor and ceiling movers: each case sets the effector up in the east
// room, starts it through the state word the activators or explosions set,
// and reads the planes after a number of tics. A crate resting on the floor
// shows which kinds carry what stands on it.
TEST_F(EffectorKindTest, PlaneMoversReachTheirHeightsOnTime) {
    struct Case {
        const char* name;
        int16_t kind, ang, pal, hitag, usertag;
        int32_t z;
        int32_t word, value;  // the start: temp[word] = value
        int32_t ticks;
        int32_t ceiling, floor;
        bool gone;
        bool carried;
    } cases[] = {
        // Kind 13: both planes part from z towards their level-start heights, 97 a tic.
        {"explosion plane opening", 13, 0, 0, 0, 3, -8192, 2, 1, 40, -8192 - 40 * 97, -8192 + 40 * 97, false, false},
        {"explosion plane open", 13, 0, 0, 0, 3, -8192, 2, 1, 100, -16384, 0, false, false},
        {"explosion plane done", 13, 0, 0, 0, 3, -8192, 2, 1, 256, -16384, 0, true, false},
        // Kind 18 with pal 0: the floor rises 256 a tic towards z, for hitag x 4 tics a run.
        {"stepped floor, one run", 18, 0, 0, 2, 256, -4096, 0, 1, 12, -16384, -2048, false, true},
        {"stepped floor, to the end", 18, 0, 0, 5, 256, -4096, 0, 1, 16, -16384, -4096, true, true},
        // Kind 18 at angle 512 with a pal: the ceiling goes back up from z to its start.
        {"stepped ceiling back", 18, 512, 3, 10, 1024, -8192, 0, 1, 8, -16384, 0, true, false},
        // Kind 21: the usertag is a 16-tic delay, then 256 a tic; set to z within 1024.
        {"dropping floor, waiting", 21, 0, 0, 0, 16, 4096, 0, 1, 16, -16384, 0, false, false},
        {"dropping floor, falling", 21, 0, 0, 0, 16, 4096, 0, 1, 28, -16384, 3072, false, false},
        {"dropping floor, down", 21, 0, 0, 0, 16, 4096, 0, 1, 29, -16384, 4096, true, false},
        // At angle 1536 the ceiling: a 64-tic delay, then 1024 a tic.
        {"dropping ceiling", 21, 1536, 0, 0, 64, -4096, 0, 1, 76, -4096, 0, true, false},
        // Kind 25: the piston climbs from z to its top, then pounds down to the floor.
        {"piston up", 25, 0, 0, 0, 64, -8192, 4, 1, 8, -16384, 0, false, false},
        {"piston turns", 25, 0, 0, 0, 64, -8192, 4, 1, 9, -15360, 0, false, false},
        {"piston down", 25, 0, 0, 0, 64, -8192, 4, 1, 24, 0, 0, false, false},
        {"piston up again", 25, 0, 0, 0, 64, -8192, 4, 1, 25, -1024, 0, false, false},
        // Kind 31: from z back to its start floor, 512 a tic, carrying.
        {"floor riser", 31, 0, 0, 3, 512, -4096, 0, 1, 8, -16384, 0, false, true},
        // Kind 32 with temp2 0: up towards the start ceiling, stopping short (2 x 1024).
        {"ceiling riser", 32, 0, 0, 0, 1024, -8192, 0, 1, 12, -15360, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        int32_t e = 0, crate = 0;
        loadrooms([&](support::MapBuilder& b) {
            b.sector(1).usertag = c.usertag;
            e = addeffector(b, 1, 3072, 1024, c.z, c.kind, c.hitag);
            b.sprite(e).ang = c.ang;
            b.sprite(e).pal = uint8_t(c.pal);
            crate = b.addsprite(1, 3500, 1500, 0, 3000);
        });
        scanlevel();
        const int32_t rest = sectors[1].floorheight;
        sprites[crate].z = rest;
        spritestates[e].temp[c.word] = c.value;
        tics(c.ticks);
        EXPECT_EQ(sectors[1].ceilingheight, c.ceiling);
        EXPECT_EQ(sectors[1].floorheight, c.floor);
        EXPECT_EQ(!spriteinuse(e), c.gone);
        EXPECT_EQ(sprites[crate].z, c.carried ? sectors[1].floorheight : rest);
    }
}

TEST_F(EffectorKindTest, SteppedMoverWaitsForItsNextTrigger) {
    int32_t e = 0;
    loadrooms([&](support::MapBuilder& b) {
        b.sector(1).usertag = 256;
        e = addeffector(b, 1, 3072, 1024, -4096, 18, 2);  // runs of 8 tics
    });
    scanlevel();
    spritestates[e].temp[0] = 1;
    tics(20);
    EXPECT_EQ(sectors[1].floorheight, -2048);
    EXPECT_EQ(spritestates[e].temp[0], 0);
    spritestates[e].temp[0] = 1;
    tics(20);
    EXPECT_EQ(sectors[1].floorheight, -4096);
    EXPECT_FALSE(spriteinuse(e));
}

TEST_F(EffectorKindTest, RisersRunBackAndForthAndTheFloorWaitsItsHitag) {
    int32_t floor = 0, ceiling = 0;
    loadrooms([&](support::MapBuilder& b) {
        b.sector(0).usertag = 1024;
        ceiling = addeffector(b, 0, 1024, 1024, -8192, 32);
        b.sector(1).usertag = 512;
        floor = addeffector(b, 1, 3072, 1024, -4096, 31, 3);
    });
    scanlevel();
    spritestate& f = spritestates[floor];
    spritestate& c = spritestates[ceiling];
    f.temp[0] = c.temp[0] = 1;
    tics(12);
    EXPECT_EQ(sectors[1].floorheight, 0);  // back at its start
    EXPECT_EQ(sectors[0].ceilingheight, -15360);
    EXPECT_EQ(f.temp[0], 0);
    EXPECT_EQ(f.temp[2], 1);
    EXPECT_EQ(f.temp[3], 3);
    EXPECT_EQ(c.temp[2], 1);
    // Triggered back: the floor waits its three tics, then rises to z; the
    // ceiling goes down to z and is set there exactly.
    f.temp[0] = c.temp[0] = 1;
    tics(3);
    EXPECT_EQ(sectors[1].floorheight, 0);
    tics(1);
    EXPECT_EQ(sectors[1].floorheight, -512);
    tics(12);
    EXPECT_EQ(sectors[1].floorheight, -4096);
    EXPECT_EQ(sectors[0].ceilingheight, -8192);
    EXPECT_EQ(f.temp[2], 0);
    EXPECT_EQ(c.temp[2], 0);
}

TEST_F(EffectorKindTest, OpeningPlaneAtAQuarterTurnTakesTheSkyAndItsShade) {
    int32_t e = 0;
    loadrooms([&](support::MapBuilder& b) {
        b.sector(0).ceilingflags = 1;  // the map's first sky
        b.sector(0).ceilingpic = 77;
        b.sector(0).ceilingshade = 9;
        b.sector(1).ceilingflags = 1;
        b.sector(1).usertag = 0;
        e = addeffector(b, 1, 3072, 1024, -12000, 13);
        b.sprite(e).ang = 512;
        b.sprite(e).shade = 5;
    });
    scanlevel();
    firstskysector = 0;
    // Nearer the ceiling: only the ceiling moves, parked at z until the blast.
    ASSERT_EQ(sprites[e].parent, 1);
    ASSERT_EQ(sectors[1].ceilingflags & 1, 0);
    spritestates[e].temp[2] = 1;
    tics(1);
    EXPECT_EQ(sectors[1].ceilingheight, -12001);
    EXPECT_EQ(sectors[1].floorheight, 0);
    EXPECT_EQ(sectors[1].ceilingflags & 1, 1);
    EXPECT_EQ(sectors[1].ceilingpic, 77);
    EXPECT_EQ(sectors[1].ceilingshade, 9);
    EXPECT_EQ(sectors[1].floorshade, 5);
    EXPECT_EQ(walls[sectors[1].firstwall + 2].shade, 5);
    EXPECT_EQ(spritestates[e].temp[3], 2);
    EXPECT_EQ(listlength(STAT_EFFECT), 0);  // no debris at a quarter turn
}

TEST_F(EffectorKindTest, ExplosionPlaneThrowsDebrisOnItsFourthCount) {
    int32_t e = 0;
    loadrooms([&](support::MapBuilder& b) { e = addeffector(b, 1, 3072, 1024, -8192, 13); });
    scanlevel();
    spritestates[e].temp[2] = 1;
    tics(2);
    EXPECT_EQ(listlength(STAT_EFFECT), 0);
    tics(1);
    EXPECT_EQ(listlength(STAT_EFFECT), 7);
    tics(5);
    EXPECT_EQ(listlength(STAT_EFFECT), 7);
}

TEST_F(EffectorKindTest, TeethMoveOnlyWhileTheirDoorMoves) {
    for (bool moving : {false, true}) {
        SCOPED_TRACE(moving);
        restart();
        int32_t e = 0;
        loadrooms([&](support::MapBuilder& b) {
            b.sector(1).usertag = 10;
            e = addeffector(b, 1, 3072, 1024, 0, 22);
        });
        scanlevel();
        if (moving) startsectoranimation(0, sectoranimcode(0, ANIM_CEILING), 0, 1);
        spritestates[e].temp[0] = 0;
        spritestates[e].temp[1] = 1;
        tics(5);
        EXPECT_EQ(sectors[1].ceilingheight, -16384 + (moving ? 5 : 1) * 90);
        EXPECT_EQ(spritestates[e].temp[1], moving ? 1 : 0);
    }
}

TEST_F(EffectorKindTest, BridgeSlidesOutAndComesBackToItsStart) {
    int32_t e = 0, crate = 0;
    loadrooms([&](support::MapBuilder& b) {
        b.sector(1).usertag = 256;
        e = addeffector(b, 1, 4000, 1024, 0, 20);  // nearest the east corners
        crate = b.addsprite(1, 3000, 1000, 0, 3000);
    });
    scanlevel();
    spritestate& st = spritestates[e];
    const int32_t w1 = st.temp[1], w2 = st.temp[2];
    ASSERT_GE(w1, 0);
    ASSERT_GE(w2, 0);
    const int32_t x1 = walls[w1].x, x2 = walls[w2].x, crate0 = sprites[crate].x, x0 = sprites[e].x;
    st.temp[0] = 1;
    tics(40);
    // 31 steps of 8 east: the travel stops below the usertag's 256.
    EXPECT_EQ(st.temp[0], 0);
    EXPECT_EQ(walls[w1].x, x1 + 248);
    EXPECT_EQ(walls[w2].x, x2 + 248);
    EXPECT_EQ(sprites[crate].x, crate0 + 248);
    EXPECT_EQ(sectors[1].floorpanx, uint8_t(-31));
    st.temp[0] = 2;
    tics(40);
    EXPECT_EQ(st.temp[0], 0);
    EXPECT_EQ(walls[w1].x, x1);
    EXPECT_EQ(walls[w2].x, x2);
    EXPECT_EQ(sprites[crate].x, crate0);
    EXPECT_EQ(sprites[e].x, x0);
    EXPECT_EQ(sectors[1].floorpanx, 0);
}

TEST_F(EffectorKindTest, DoorLightShadesEveryLinkedSectorWithinItsBounds) {
    int32_t lead = 0, linked = 0;
    loadrooms([&](support::MapBuilder& b) {
        for (int32_t s : {0, 1}) {
            b.sector(s).floorshade = 10;
            b.sector(s).ceilingshade = 12;
        }
        lead = addeffector(b, 1, 3072, 1024, 0, 8, 4);
        linked = addeffector(b, 0, 1024, 1024, 0, 8, 4);
        b.sprite(lead).shade = b.sprite(linked).shade = 4;
    });
    scanlevel();
    // A door that closes: the light dims one step a tic for seven tics and
    // then goes; its partner, with no door moving, does nothing of its own.
    spritestates[lead].temp[4] = 1;
    tics(3);
    EXPECT_EQ(sectors[1].floorshade, 7);
    EXPECT_EQ(sectors[0].floorshade, 7);
    EXPECT_EQ(sectors[0].ceilingshade, 9);
    tics(10);
    EXPECT_FALSE(spriteinuse(lead));
    EXPECT_TRUE(spriteinuse(linked));
    EXPECT_EQ(sectors[1].floorshade, 4);  // held at the effector's shade
    EXPECT_EQ(sectors[1].ceilingshade, 5);
    EXPECT_EQ(sectors[0].floorshade, 4);
}

TEST_F(EffectorKindTest, ExplosionTriggerStartsItsPivotAndClosesTheCeiling) {
    int32_t trigger = 0, pivot = 0, blast = 0;
    loadrooms([&](support::MapBuilder& b) {
        b.sector(1).usertag = 4096;
        trigger = addeffector(b, 1, 3072, 1024, 0, 19, 6);
        pivot = addeffector(b, 0, 1024, 1024, 0, 1, 6);
        b.wall(1, 0).maskpicnum = 230;
        b.wall(1, 0).cstat = 0x53;
    });
    scanlevel();
    tics(3);
    EXPECT_EQ(spritestates[trigger].temp[0], 0);  // nothing without a blast
    EXPECT_EQ(spritestates[pivot].temp[0], 0);    // the pivot waits for it
    blast = allocsprite(1, STAT_EFFECT);
    sprites[blast].picnum = 1890;
    placesprite(blast, 3000, 1000, -1000);
    tics(1);
    EXPECT_EQ(spritestates[trigger].temp[0], 1);
    EXPECT_EQ(spritestates[pivot].temp[0], 1);
    EXPECT_EQ(sprites[pivot].parent, trigger);
    EXPECT_EQ(gameplayers[0].quotenum, 8);
    tics(1);
    const wallrecord& w = walls[sectors[1].firstwall];
    EXPECT_EQ(w.cstat, 0x53 & 0xae);
    EXPECT_EQ(w.maskpicnum, 0);
    EXPECT_EQ(sectors[1].ceilingheight, -12288);
    tics(3);
    EXPECT_EQ(sectors[1].ceilingheight, 0);
    EXPECT_FALSE(spriteinuse(trigger));
}

TEST_F(EffectorKindTest, GlassCrackSpreadsSixTimesAndClears) {
    int32_t e = 0;
    loadrooms([&](support::MapBuilder& b) { e = addeffector(b, 1, 3072, 1024, 0, 128); });
    scanlevel();
    const int32_t w = sectors[1].firstwall + 3;  // the portal to the west room
    const int32_t o = walls[w].otherwall;
    ASSERT_GE(o, 0);
    walls[w].cstat = walls[o].cstat = 0x71;
    walls[w].maskpicnum = walls[o].maskpicnum = 503;
    spritestates[e].temp[2] = w;
    spritestates[e].temp[1] = 5;
    tics(1);
    EXPECT_EQ(walls[w].cstat, (0x71 & 0xcf) | 0x10);
    EXPECT_EQ(walls[o].cstat, (0x71 & 0xdf) | 0x10);
    EXPECT_EQ(walls[w].maskpicnum, 504);
    tics(5);
    EXPECT_FALSE(spriteinuse(e));
    EXPECT_EQ(walls[w].maskpicnum, 509);
    EXPECT_EQ(walls[o].maskpicnum, 509);
    EXPECT_EQ(walls[w].cstat, ((0x71 & 0xcf) | 0x10) & 0xae);
    EXPECT_EQ(walls[o].cstat, ((0x71 & 0xdf) | 0x10) & 0xae);
    // A crack whose wall is outside the table goes without touching a wall.
    int32_t bad = allocsprite(1, STAT_EFFECTOR);
    sprites[bad].picnum = 1, sprites[bad].lotag = 128;
    spritestates[bad].temp[2] = MAXWALLS;
    tics(1);
    EXPECT_FALSE(spriteinuse(bad));
}

}  // namespace
