// The effector kinds that move planes, shades, walls and shots, traced tic
// by tic on two joined rooms: the east room (sector 1, x 2048..4096) holds
// the effector, the west room (sector 0) is its neighbour.
#include "world/effectorkinds.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/palette.h"
#include "game/gamerecords.h"
#include "game/settings.h"
#include "game/worldtic.h"
#include "tests/world/effectortest.h"
#include "tests/world/worldtest.h"
#include "world/effectors.h"
#include "world/fixedobjects.h"
#include "world/motion.h"
#include "world/sectors.h"

namespace {

using namespace worldtest;

class EffectorKindTest : public EffectorTest {
protected:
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

// The floor riser lifts the player whose number the body holds, whatever
// the body's index; a player standing elsewhere stays where it is.
TEST_F(EffectorKindTest, FloorRiserCarriesThePlayerOfTheSprite) {
    for (const RiderCase& c : ridercases) {
        SCOPED_TRACE(c.name);
        restart();
        int32_t e = 0;
        loadrooms([&](support::MapBuilder& b) {
            for (int32_t k = 0; k < 24; k++) b.addsprite(0, 100 + 64 * k, 1024, 0, 3000);
            b.sector(1).usertag = 512;
            e = addeffector(b, 1, 3072, 1024, -4096, 31, 3);
        });
        scanlevel();
        ASSERT_EQ(sectors[1].floorheight, -4096);
        makebody(c.riderindex, c.rider, 1, 3500, 1024);
        makebody(c.otherindex, c.other, 0, 1000, 1500);
        const int32_t riderz = gameplayers[c.rider].z, otherz = gameplayers[c.other].z;
        spritestates[e].temp[0] = 1;
        tics(3);  // down 512 a tic towards its start floor
        EXPECT_EQ(sectors[1].floorheight, -4096 + 3 * 512);
        EXPECT_EQ(gameplayers[c.rider].z, riderz + 3 * 512);
        EXPECT_EQ(gameplayers[c.other].z, otherz);
        gameplayers[c.rider].onground = 0;  // jumping: left behind
        tics(1);
        EXPECT_EQ(gameplayers[c.rider].z, riderz + 3 * 512);
    }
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

TEST_F(EffectorKindTest, OpeningDoorLightBrightensOnlyWhileTheDoorMoves) {
    int32_t e = 0;
    loadrooms([&](support::MapBuilder& b) {
        b.sector(1).lotag = 20;  // a door, open: the light's far from its ceiling
        b.sector(1).floorshade = 10;
        b.sector(1).ceilingshade = 10;
        e = addeffector(b, 1, 3072, 1024, 0, 9, 2);
        b.sprite(e).shade = 2;
    });
    scanlevel();
    ASSERT_NE(sectors[1].lotag & 0x8000, 0);
    sectors[1].floorshade = 6;  // darkened since
    tics(3);
    EXPECT_EQ(sectors[1].floorshade, 6);  // no door moving, no change
    startsectoranimation(1, sectoranimcode(1, ANIM_CEILING), -8192, 1);
    tics(3);
    EXPECT_EQ(sectors[1].floorshade, 9);
    tics(3);
    EXPECT_EQ(sectors[1].floorshade, 10);  // held at its level-start shade
    EXPECT_TRUE(spriteinuse(e));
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

TEST_F(EffectorKindTest, EarthquakeWaitsItsDelayThenShakesSlidesAndEnds) {
    int32_t e = 0, crate = 0;
    loadrooms([&](support::MapBuilder& b) {
        b.sector(1).floorslope = 100;
        e = addeffector(b, 1, 3072, 1024, 0, 2, 5);
        crate = b.addsprite(1, 3500, 1000, 0, 3000);
    });
    scanlevel();
    ASSERT_EQ(sectors[1].floorslope, 0);  // flat until the quake
    int32_t body = allocsprite(0, STAT_PLAYER);
    gameplayers[0].playersprite = int16_t(body);
    const int32_t wall0 = sectors[1].firstwall, x0 = walls[wall0].x, crate0 = sprites[crate].x;
    spritestates[e].temp[4] = 1;
    tics(3);
    EXPECT_EQ(spritestates[e].temp[0], 0);
    EXPECT_EQ(sprites[crate].x, crate0);
    tics(1);  // the delay reaches the hitag: the quake starts this tic
    EXPECT_EQ(sectors[1].floorslope, 16);
    EXPECT_EQ(sprites[crate].x, crate0 + 3);
    tics(5);
    EXPECT_EQ(quaketimer, 0);
    tics(1);  // temp0 & 31 is 8: the screen shakes, the rumble plays
    EXPECT_EQ(quaketimer, 48);
    EXPECT_TRUE(std::find(soundcalls.begin(), soundcalls.end(), "sprite 81 " + std::to_string(body)) !=
                soundcalls.end());
    EXPECT_EQ(sectors[1].floorslope, 100);
    tics(88);
    EXPECT_TRUE(spriteinuse(e));
    tics(1);  // past 96 it ends without a last slide
    EXPECT_FALSE(spriteinuse(e));
    EXPECT_EQ(sprites[crate].x, crate0 + 95 * 3);
    EXPECT_EQ(walls[wall0].x, x0 + 95 * 3);
}

TEST_F(EffectorKindTest, HuntingSectorFollowsItsLocatorAndSinksAfterFiveHits) {
    for (bool locator : {false, true}) {
        SCOPED_TRACE(locator);
        restart();
        int32_t e = 0;
        loadrooms([&](support::MapBuilder& b) {
            e = addeffector(b, 1, 4000, 1024, 0, 5);
            b.sprite(e).ang = 1024;  // facing west
            if (locator) b.addsprite(0, 256, 1024, 0, 6);  // locator 0, far west
        });
        scanlevel();
        gameplayers[0].safex = 60000;  // out of shooting range
        sprites[e].usertag = 100;      // strong enough for five hits
        const int32_t x0 = sprites[e].x, ceiling = sectors[1].ceilingheight;
        // A hit makes the hitter the sector's goal; these come from the locator.
        const int32_t goal = findlocator(0, -1);
        for (int32_t k = 0; k < 5; k++) {
            spritestates[e].pendingdamage = 5;
            spritestates[e].hittile = 2605;
            spritestates[e].hitowner = int16_t(goal);
            tics(1);
        }
        if (!locator) {
            // Nowhere to go: the sector holds its place and keeps looking.
            EXPECT_EQ(sprites[e].parent, -1);
            EXPECT_EQ(sprites[e].x, x0);
            EXPECT_EQ(sectors[1].ceilingheight, ceiling);
            continue;
        }
        EXPECT_EQ(sprites[e].x, x0 - 5 * 256);  // straight at the locator, 256 a tic
        EXPECT_EQ(spritestates[e].temp[3], 5);
        EXPECT_EQ(gameplayers[0].quotenum, 7);
        // Sinking 1024 a tic, ceilings of both rooms with it.
        EXPECT_EQ(sprites[e].z, 1024);
        EXPECT_EQ(sectors[1].ceilingheight, ceiling + 1024);
        EXPECT_EQ(sectors[0].ceilingheight, ceiling + 1024);
        EXPECT_EQ(listlength(STAT_PROJECTILE), 0);
        // A player within 8192 is shot at every tic.
        gameplayers[0].safex = sprites[e].x + 2000;
        tics(2);
        EXPECT_EQ(listlength(STAT_PROJECTILE), 2);
    }
}

TEST_F(EffectorKindTest, FireColumnBurnsOnlyWhileTheCeilingIsBelowIt) {
    int32_t e = 0;
    loadrooms([&](support::MapBuilder& b) {
        b.sector(1).usertag = 512;
        e = addeffector(b, 1, 3072, 1024, -8192, 35);
    });
    scanlevel();
    spritestate& st = spritestates[e];
    st.temp[4] = -8192;  // the top it climbs back to
    auto pieces = [] {
        int32_t n = 0;
        for (int32_t i = firstinstatus[STAT_EFFECT]; i >= 0; i = nextinstatus[i]) n += sprites[i].picnum == 2329;
        return n;
    };
    tics(1);
    EXPECT_EQ(sectors[1].ceilingheight, -7680);
    EXPECT_EQ(pieces(), 0);
    tics(1);
    EXPECT_EQ(pieces(), 8);
    tics(15);  // down past z + 8192, pushing the floor
    EXPECT_EQ(sectors[1].ceilingheight, 512);
    EXPECT_EQ(sectors[1].floorheight, 512);
    EXPECT_EQ(st.temp[0], 1);
    tics(5);  // back up four times as fast, held at the top
    EXPECT_EQ(sectors[1].ceilingheight, -8192);
    EXPECT_EQ(st.temp[0], 0);
    EXPECT_EQ(pieces(), 21 * 8);
    tics(1);
    EXPECT_EQ(pieces(), 21 * 8);
}

TEST_F(EffectorKindTest, PeriodicShooterFiresEvery130Tics) {
    int32_t e = 0;
    loadrooms([&](support::MapBuilder& b) {
        b.sector(1).usertag = 1625;
        e = addeffector(b, 1, 3072, 1024, -4096, 36);
    });
    scanlevel();
    gameplayers[0].safex = 60000;
    tics(10);
    EXPECT_EQ(listlength(STAT_PROJECTILE), 0);  // switched off
    spritestates[e].temp[0] = 1;
    std::vector<int32_t> shots;
    for (int32_t t = 0; t < 300; t++) {
        int32_t before = listlength(STAT_PROJECTILE);
        tics(1);
        if (listlength(STAT_PROJECTILE) > before) shots.push_back(t);
    }
    EXPECT_EQ(shots, (std::vector<int32_t>{0, 130, 260}));
}

TEST_F(EffectorKindTest, LightningHidesItsBoltsAtAQuarterAndShowsOneAtATime) {
    constexpr int16_t TAG = 3;
    int32_t e = 0;
    std::vector<int32_t> bolts;
    loadrooms([&](support::MapBuilder& b) {
        e = addeffector(b, 1, 3072, 1024, -8192, 28, TAG);
        for (int32_t k = 0; k < 4; k++) {
            int32_t bolt = b.addsprite(k & 1, 512 + 900 * k, 1024, 0, 4890);
            b.sprite(bolt).hitag = TAG;
            bolts.push_back(bolt);
        }
    });
    scanlevel();
    gameplayer& v = gameplayers[0];
    v.x = v.safex = 2500, v.y = v.safey = 1024, v.z = v.prevz = -6000, v.sector = 1;
    v.flashlevel = 0;
    defaultviewshade = 5;
    tics(65);  // the start delay
    EXPECT_EQ(spritestates[e].temp[0], 0);
    tics(1);
    ASSERT_EQ(spritestates[e].temp[0], 1);
    const int32_t length = spritestates[e].temp[1];
    ASSERT_GE(length, 64);
    auto shown = [&] {
        int32_t n = 0;
        for (int32_t bolt : bolts) n += (sprites[bolt].cstat & 0x8000) == 0;
        return n;
    };
    // Before each tic of the flash every bolt is hidden, before any other
    // tic every bolt is shown: the flash shows one at most, the quarter
    // tic hides them all, and no other tic touches them.
    auto setall = [&](bool show) {
        for (int32_t bolt : bolts) sprites[bolt].cstat = uint16_t(show ? sprites[bolt].cstat & 0x7fff : sprites[bolt].cstat | 0x8000);
    };
    int32_t flashes = 0;
    for (int32_t t = 1; t <= length; t++) {
        const bool flash = t > length >> 3 && t < length >> 2;
        setall(!flash);
        tics(1);
        if (flash) {
            EXPECT_LE(shown(), 1) << t;
            flashes += shown();
        } else {
            EXPECT_EQ(shown(), t == length >> 2 ? 0 : 4) << t;
        }
    }
    EXPECT_GT(flashes, 0);
    EXPECT_TRUE(std::find(soundcalls.begin(), soundcalls.end(), "sprite 351 " + std::to_string(e)) != soundcalls.end());
    EXPECT_TRUE(std::find(soundcalls.begin(), soundcalls.end(), "sprite 352 " + std::to_string(e)) != soundcalls.end());
    tics(1);  // past its length the storm ends and the view's shade comes back
    EXPECT_EQ(spritestates[e].temp[0], 0);
    EXPECT_EQ(v.flashlevel, 5);
    defaultviewshade = 0;
}

// The flickering lights are lit while the flicker value (the tic's random
// number divided by hitag + 1, low 5 bits) is below 4: the level-start
// palettes and the effector's shade plus the low 4 bits of the random
// number; otherwise dark, in the effector's palette. A kind-4 light of a
// hit (temp4 set) flickers once and goes.
TEST_F(EffectorKindTest, FlickeringLightsAreLitBelowAFlickerOfFour) {
    struct Case {
        int16_t kind, hitag;
        int16_t random;
        bool once;
        bool lit;
    } cases[] = {
        {3, 0, 3, false, true},   {3, 0, 4, false, false}, {3, 1, 7, false, true},
        {3, 1, 8, false, false},  {3, 0, 35, false, true}, {4, 0, 3, false, true},
        {4, 0, 4, false, false},  {4, 1, 7, false, true},  {4, 1, 8, false, false},
        {4, 0, 35, false, true},  {4, 0, 3, true, true},   {3, 3, 12, false, true},
        {4, 3, 12, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " tag " << c.hitag << " random " << c.random);
        restart();
        int32_t e = 0, poster = 0;
        loadrooms([&](support::MapBuilder& b) {
            b.sector(1).floorshade = b.sector(1).ceilingshade = 30;
            b.sector(1).ceilingpal = 5;
            b.sector(1).floorpal = 6;
            for (int32_t w = 0; w < 4; w++) b.wall(1, w).shade = 20;
            b.wall(1, 0).hitag = 1;  // keeps its own shade
            e = addeffector(b, 1, 3072, 1024, 0, c.kind, c.hitag);
            b.sprite(e).shade = 2;
            b.sprite(e).pal = 7;
            poster = b.addsprite(1, 3500, 10, -4096, 3000);
            b.sprite(poster).cstat = 0x10;
        });
        scanlevel();
        spritestates[e].temp[4] = c.kind == 3 || c.once;  // a shot light, or a hit's last flicker
        ticrandom = c.random;
        tics(1);
        const sectorrecord& sec = sectors[1];
        const int32_t litshade = 2 + (c.random & 15);
        // Dark: kind 3 falls to its level-start floor shade, kind 4 to its
        // floor shade and (walls) the brightest wall's.
        const int32_t shade = c.lit ? litshade : 30, wallshade = c.lit ? litshade : c.kind == 3 ? 30 : 20;
        EXPECT_EQ(sec.floorshade, shade);
        EXPECT_EQ(sec.ceilingshade, shade);
        EXPECT_EQ(sec.ceilingpal, c.lit ? 5 : 7);
        EXPECT_EQ(sec.floorpal, c.lit ? 6 : 7);
        EXPECT_EQ(walls[sec.firstwall + 1].shade, wallshade);
        EXPECT_EQ(walls[sec.firstwall].shade, 20);
        if (c.kind == 4) {
            EXPECT_EQ(walls[sec.firstwall + 1].pal, c.lit ? 6 : 7);
            EXPECT_EQ(sprites[poster].shade, shade);
        }
        EXPECT_EQ(spriteinuse(e), !(c.kind == 4 && c.once));
    }
}

// Quake debris flies only while the screen shakes, one piece about one tic
// in eight.
TEST_F(EffectorKindTest, QuakeDebrisFliesAboutOneTicInEightOfAQuake) {
    loadrooms([&](support::MapBuilder& b) { addeffector(b, 1, 3072, 1024, -4096, 33); });
    scanlevel();
    auto pieces = [] {
        int32_t n = 0;
        for (int32_t i = 0; i < MAXSPRITES; i++) n += spriteinuse(i) && sprites[i].picnum >= 2390 && sprites[i].picnum < 2406;
        return n;
    };
    tics(200);
    EXPECT_EQ(pieces(), 0);
    for (int32_t t = 0; t < 400; t++) {
        quaketimer = 48;
        tics(1);
    }
    EXPECT_GE(pieces(), 400 / 8 * 2 / 3);
    EXPECT_LE(pieces(), 400 / 8 * 4 / 3);
}

// A wave sector's phase (its hitag) grows 64 a tic and its floor is z plus
// the speed times the sine of the phase >> 12; a four-wall wave sector then
// leans its floor to the neighbour beyond its third wall.
TEST_F(EffectorKindTest, WavesRiseWithTheSineOfTheirPhaseAndLeanToTheNeighbour) {
    struct Case {
        int32_t ticks, floor;
    } cases[] = {{1, (512 * 3196) >> 12}, {8, 2048}, {16, 0}, {24, -2048}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        restart();
        int32_t e = 0;
        support::MapBuilder b;
        b.addsector(support::MapBuilder::box(0, 0, 2048, 2048), -16384, 0);
        b.addsector(support::MapBuilder::box(0, 2048, 2048, 4096), -16384, 4096);
        b.joinall();
        b.sector(0).usertag = 512;
        e = addeffector(b, 0, 1024, 1024, 0, 29);
        ASSERT_EQ(b.load(), 0);
        scanlevel();
        const wallrecord& third = walls[sectors[0].firstwall + 2];
        ASSERT_EQ(third.othersector, 1);
        ASSERT_EQ(sinetable[64], 3196);
        tics(c.ticks);
        EXPECT_EQ(sprites[e].hitag, 64 * c.ticks);
        EXPECT_EQ(sectors[0].floorheight, c.floor);
        EXPECT_NEAR(floorheightat(0, third.x, third.y), 4096, 16);
    }
}

// Burning sectors throw explosions on about one tic in four (kind 130,
// sized 2..9) or one in eight (kind 131, sized 2..5) between floor and
// ceiling, and go after 80 or 40 tics.
TEST_F(EffectorKindTest, BurningSectorsThrowExplosionsForTheirLifetime) {
    struct Case {
        int16_t kind;
        int32_t life, minsize, maxsize, expected;
    } cases[] = {{130, 80, 2, 9, 8 * 81 / 4}, {131, 40, 2, 5, 8 * 41 / 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        restart();
        std::vector<int32_t> fires;
        loadrooms([&](support::MapBuilder& b) {
            b.sector(1).floorheight = 16384;  // a tall room: the blasts stay inside
            b.sector(1).ceilingheight = -16384;
            for (int32_t k = 0; k < 8; k++) fires.push_back(addeffector(b, 1, 2600 + 128 * k, 1024, 0, c.kind));
        });
        scanlevel();
        tics(c.life);
        for (int32_t f : fires) EXPECT_TRUE(spriteinuse(f));
        tics(1);
        for (int32_t f : fires) EXPECT_FALSE(spriteinuse(f));
        int32_t count = 0, smallest = 255, largest = 0;
        for (int32_t i = 0; i < MAXSPRITES; i++) {
            if (!spriteinuse(i) || sprites[i].picnum != 1890) continue;
            count++;
            smallest = std::min<int32_t>(smallest, sprites[i].scalex);
            largest = std::max<int32_t>(largest, sprites[i].scalex);
            EXPECT_LE(sprites[i].z, 16384);
            EXPECT_GT(sprites[i].z, -16384);
        }
        EXPECT_GE(count, c.expected * 2 / 3);
        EXPECT_LE(count, c.expected * 4 / 3);
        EXPECT_EQ(smallest, c.minsize);
        EXPECT_EQ(largest, c.maxsize);
    }
}

// A bolt that strikes within 767 of the nearest player's sprite hurts it:
// 8 to 15 health, a red tint and the zap sounds; at 768 it does not.
TEST_F(EffectorKindTest, LightningHurtsAPlayerWithin767OfTheBolt) {
    for (int32_t distance : {767, 768}) {
        SCOPED_TRACE(distance);
        restart();
        int32_t e = 0, bolt = 0, body = 0;
        loadrooms([&](support::MapBuilder& b) {
            e = addeffector(b, 1, 3072, 1024, -8192, 28, 3);
            bolt = b.addsprite(1, 3072, 1024, 0, 4890);
            b.sprite(bolt).hitag = 3;
            body = b.addsprite(1, 3072 + distance, 1024, 0, 3000);
        });
        scanlevel();
        movespritestatus(body, STAT_PLAYER);
        sprites[body].picnum = 1405;
        sprites[body].usertag = 100;
        while (spritedistance2d(body, bolt) > distance) sprites[body].x--;
        while (spritedistance2d(body, bolt) < distance) sprites[body].x++;
        ASSERT_EQ(spritedistance2d(body, bolt), distance);
        gameplayer& p = gameplayers[0];
        p.playersprite = int16_t(body);
        p.x = p.safex = sprites[body].x, p.y = p.safey = 1024, p.z = p.prevz = -9728, p.sector = 1;
        // A long storm under way: 64 tics of flash.
        spritestate& st = spritestates[e];
        st.temp[5] = 0, st.temp[0] = 1, st.temp[1] = 512, st.temp[2] = 0;
        int32_t strikes = 0, hurts = 0;
        for (int32_t t = 1; t <= 512; t++) {
            sprites[bolt].cstat |= 0x8000;
            const int32_t health = sprites[body].usertag;
            p.tintcount = 0;
            tics(1);
            strikes += (sprites[bolt].cstat & 0x8000) == 0;
            const int32_t lost = health - sprites[body].usertag;
            if (lost == 0) continue;
            hurts++;
            EXPECT_GE(lost, 8);
            EXPECT_LE(lost, 15);
            EXPECT_EQ(p.tintcount, 32);
            EXPECT_EQ(p.tintred, 16);
        }
        EXPECT_GT(strikes, 0);
        EXPECT_EQ(hurts, distance < 768 ? strikes : 0);
        EXPECT_EQ(std::find(soundcalls.begin(), soundcalls.end(), "sprite 21 " + std::to_string(body)) != soundcalls.end(),
                  distance < 768);
    }
}

TEST_F(EffectorKindTest, DemoCameraTakesHoldsAndLetsGoOfTheView) {
    struct Case {
        const char* name;
        int32_t demostate;
        bool seen, near;
        int32_t temp0, camera;  // before: -2 stands for this effector
        int32_t after0, aftercamera;
    } cases[] = {
        {"sees the player near", 2, true, true, 0, -1, 999, -2},
        {"recording only follows", 1, true, true, 0, -1, 999, -1},
        {"out of range while it has the view", 2, true, false, 999, -2, 0, -2},
        {"out of range after another took it", 2, true, false, 999, -1, -10, -2},
        {"out of sight after another took it", 2, false, true, 999, -1, -20, -2},
        {"out of sight while it has the view", 2, false, true, 999, -2, 0, -2},
        {"holding the view", 2, false, true, -3, -1, -2, -2},
        {"off without a demo", 0, true, true, 0, -1, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        int32_t e = 0;
        support::MapBuilder b;
        b.addsector(support::MapBuilder::box(0, 0, 2048, 2048), -16384, 0);
        b.addsector(support::MapBuilder::box(8192, 0, 10240, 2048), -16384, 0);  // no way between
        e = addeffector(b, 0, 1024, 1024, -4096, 27, 4096);
        ASSERT_EQ(b.load(), 0);
        scanlevel();
        int32_t body = allocsprite(c.seen ? 0 : 1, STAT_PLAYER);
        sprites[body].usertag = 100;
        gameplayer& p = gameplayers[0];
        p.playersprite = int16_t(body);
        p.sector = int16_t(c.seen ? 0 : 1);
        p.x = c.seen ? 1500 : 9000, p.y = 1024, p.z = -6000;
        p.safex = c.near ? 1500 : 30000, p.safey = 1024, p.prevz = -6000;
        gamesettings.demostate = c.demostate;
        gamesettings.democamerasprite = int16_t(c.camera == -2 ? e : c.camera);
        cameraviews[e].hold = c.temp0;
        tics(1);
        EXPECT_EQ(cameraviews[e].hold, c.after0);
        EXPECT_EQ(gamesettings.democamerasprite, c.aftercamera == -2 ? e : c.aftercamera);
    }
}

TEST_F(EffectorKindTest, ConveyorLetsDormantActorsFallOnlyOnASlope) {
    for (bool sloped : {false, true}) {
        SCOPED_TRACE(sloped);
        restart();
        int32_t e = 0, actor = 0;
        loadrooms([&](support::MapBuilder& b) {
            b.sector(1).usertag = 512;
            if (sloped) b.sector(1).floorflags = 2, b.sector(1).floorslope = 64;
            e = addeffector(b, 1, 3072, 1024, 0, 24);
        });
        scanlevel();
        actor = allocsprite(1, STAT_DORMANT);
        sprites[actor].picnum = 3000;
        placesprite(actor, 3500, 1024, -3000);
        tics(3);
        EXPECT_EQ(sprites[actor].x, 3500);  // not carried
        if (sloped)
            EXPECT_GT(sprites[actor].z, -3000);
        else
            EXPECT_EQ(sprites[actor].z, -3000);
        (void)e;
    }
}

}  // namespace
