// Sector effectors over a few tics on small generated maps: exact wall
// points after a turn, carrying, door bounces, train stops, elevator hand-over,
// escalator cycles, lights and the guards against bad tables and flat sectors.
#include "world/effectors.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/palette.h"
#include "game/worldtic.h"
#include "tests/world/effectortest.h"
#include "tests/world/movers.h"
#include "tests/world/worldtest.h"
#include "world/effectorkinds.h"
#include "world/motion.h"

namespace {

using namespace worldtest;

class SectorEffectorTest : public EffectorTest {
protected:
    // An effector sprite of the kind in the builder.
    static int32_t addeffector(support::MapBuilder& b, int32_t sector, int32_t x, int32_t y, int16_t kind,
                               int16_t hitag = 0) {
        int32_t e = b.addsprite(sector, x, y, 0, 1);
        b.sprite(e).lotag = kind;
        b.sprite(e).hitag = hitag;
        return e;
    }
};

// A point offset (ox, oy) from the centre, turned by the angle with the
// engine's sine table (y grows southwards, angles clockwise).
std::pair<int32_t, int32_t> turned(int32_t cx, int32_t cy, int64_t ox, int64_t oy, int32_t a) {
    int64_t c = sinetable[(a + 512) & 2047], s = sinetable[a & 2047];
    return {cx + int32_t((ox * c - oy * s) >> 14), cy + int32_t((oy * c + ox * s) >> 14)};
}

// Two rooms; the east one (sector 1, 2048..4096 x 0..2048) turns about its
// centre on a pivot, at the sector's speed usertag >> 3 per tic.
struct turner {
    int32_t effector, pivot;
};

TEST_F(SectorEffectorTest, RotatingSectorTurnsWallsExactlyAndCarriesOnlyWithFloorFlag) {
    for (bool carry : {false, true}) {
        SCOPED_TRACE(carry);
        TearDown();
        SetUp();
        turner t{};
        loadrooms([&](support::MapBuilder& b) {
            b.sector(1).usertag = 2048;  // 256 per tic
            if (carry) b.sector(1).floorflags = 0x40;
            t.effector = addeffector(b, 1, 3072, 1024, 0, 5);
            t.pivot = addeffector(b, 1, 3072, 1024, 1, 5);
        });
        scanlevel();
        gameplayer& p = gameplayers[0];
        p.sector = 1, p.onground = 1, p.x = 3584, p.y = 1024, p.ang = 0;
        p.lastx = p.x, p.lasty = p.y;
        int32_t wall0 = sectors[1].firstwall;
        EXPECT_EQ(walls[wall0].x, 2048);
        EXPECT_EQ(walls[wall0].y, 0);
        tics(2);  // a quarter turn, 512
        EXPECT_EQ(spritestates[t.effector].temp[2], 512);
        // The orbit's radius is the pivot distance, 1 for sprites on one spot:
        // the effector stands one unit along its angle from the pivot.
        const spriterecord& e = sprites[t.effector];
        EXPECT_EQ(e.velx, 1);
        EXPECT_EQ(e.x, 3072);
        EXPECT_EQ(e.y, 1025);
        EXPECT_EQ(std::make_pair(walls[wall0].x, walls[wall0].y), turned(e.x, e.y, -1024, -1024, 512));
        EXPECT_NEAR(walls[wall0].x, 4096, 1);
        EXPECT_NEAR(walls[wall0].y, 0, 1);
        tics(1);  // 768: the corner offset (-1024, -1024) turned by 3/8
        EXPECT_EQ(std::make_pair(walls[wall0].x, walls[wall0].y), turned(e.x, e.y, -1024, -1024, 768));
        EXPECT_NEAR(walls[wall0].x, 3072 + 1448, 1);
        EXPECT_NEAR(walls[wall0].y, 1024, 1);
        // Every wall keeps its place on the turned square.
        for (int32_t k = 0; k < 4; k++) {
            int32_t slot = spritestates[t.effector].temp[1] + k;
            EXPECT_EQ(std::make_pair(walls[wall0 + k].x, walls[wall0 + k].y),
                      turned(e.x, e.y, movingsectorpointx[slot], movingsectorpointy[slot], 768));
        }
        if (carry) {
            // The player half a room east of the pivot went round 3/8 of a turn.
            EXPECT_EQ(p.ang, 768);
            EXPECT_NE(p.x, 3584);
            EXPECT_EQ(p.lastx - p.x, 0);
        } else {
            EXPECT_EQ(p.ang, 0);
            EXPECT_EQ(p.x, 3584);
            EXPECT_EQ(p.y, 1024);
        }
    }
}

TEST_F(SectorEffectorTest, PointSlotsBeyondTheTableMoveNoWall) {
    int32_t e = 0;
    loadrooms([&](support::MapBuilder& b) { e = addeffector(b, 1, 3072, 1024, 15); });
    scanlevel();
    spritestates[e].temp[1] = MAXMOVINGSECTORPOINTS - 2;
    movingsectorpointx[MAXMOVINGSECTORPOINTS - 1] = 10;
    int32_t first = sectors[1].firstwall;
    int32_t x3 = walls[first + 3].x, y3 = walls[first + 3].y;
    stepmovingsector(e);
    EXPECT_EQ(walls[first + 1].x, 3072 + 10);
    EXPECT_EQ(walls[first + 3].x, x3);
    EXPECT_EQ(walls[first + 3].y, y3);
    spritestates[e].temp[1] = -3;
    stepmovingsector(e);
    EXPECT_EQ(walls[first + 3].x, x3);
}

TEST_F(SectorEffectorTest, SwingingDoorBouncesOffAPlayerAndWaitsEightTics) {
    int32_t door = 0, body = 0;
    loadrooms([&](support::MapBuilder& b) {
        b.sector(1).usertag = 128;  // 16 a tic, times the direction 2
        door = addeffector(b, 1, 2048, 0, 11);
    });
    scanlevel();
    body = allocsprite(1, STAT_PLAYER);
    sprites[body].picnum = 1405;
    placesprite(body, 2100, 1024, 0);
    sprites[body].parent = 0;
    spritestate& st = spritestates[door];
    int32_t dir = st.temp[3];
    ASSERT_NE(dir, 0);
    st.temp[4] = 1;  // set swinging
    int32_t first = sectors[1].firstwall;
    tics(1);
    // Pushed back from 0 by one step; the walls stand at that angle.
    EXPECT_EQ(st.temp[2], -16 * dir);
    EXPECT_EQ(st.temp[5], 8);
    int32_t x = walls[first + 2].x, y = walls[first + 2].y;
    tics(8);
    EXPECT_EQ(st.temp[5], 0);
    EXPECT_EQ(st.temp[2], -16 * dir);
    EXPECT_EQ(walls[first + 2].x, x);
    EXPECT_EQ(walls[first + 2].y, y);
    // Out of the way the door swings on and lands on a multiple of 256.
    placesprite(body, 30000, 30000, 0);
    tics(40);
    EXPECT_EQ(st.temp[4], 0);
    EXPECT_EQ(st.temp[2] & 0xff, 0);
}

TEST_F(SectorEffectorTest, TrainStandsAboutHalfLessAnEighthOfItsSpeedAtAStop) {
    int32_t train = 0;
    support::MapBuilder b;
    b.addsector(support::MapBuilder::box(0, 0, 32768, 4096), -32768, 0);
    b.addsector(support::MapBuilder::box(32768, 0, 34816, 4096), -32768, 0);
    b.joinall();
    b.sector(1).usertag = 64;
    train = addeffector(b, 1, 33792, 2048, 6, 0);
    int32_t loc = b.addsprite(0, 1024, 2048, 0, 6);
    b.sprite(loc).lotag = 0;
    ASSERT_EQ(b.load(), 0);
    scanlevel();
    spritestate& st = spritestates[train];
    tics(1);
    ASSERT_EQ(sprites[train].velx, 64);
    st.temp[4] = 64;  // a stop begins
    int32_t standing = 0, braking = 0;
    for (int32_t k = 0; k < 80 && st.temp[4] > 0; k++) {
        int32_t before = sprites[train].velx;
        tics(1);
        if (sprites[train].velx == 0) standing++;
        if (sprites[train].velx < before && sprites[train].velx > 0) braking++;
    }
    EXPECT_EQ(standing, 64 / 2 - 64 / 8);
    EXPECT_EQ(braking, 64 / 8);
    EXPECT_EQ(st.temp[4], 0);
    EXPECT_EQ(sprites[train].velx, 64);
}

TEST_F(SectorEffectorTest, ElevatorHandsItsContentsToTheNextShaftSector) {
    int32_t upper = 0, lower = 0, crate = 0;
    support::MapBuilder b;
    b.addsector(support::MapBuilder::box(0, 0, 2048, 2048), -16384, 0);
    b.addsector(support::MapBuilder::box(8192, 0, 10240, 2048), 16384, 32768);
    b.sector(0).hitag = 2;
    b.sector(1).hitag = 1;
    upper = addeffector(b, 0, 1024, 1024, 17, 9);
    lower = addeffector(b, 1, 9216, 1024, 17, 9);
    crate = b.addsprite(0, 1200, 900, -1024, 100);
    ASSERT_EQ(b.load(), 0);
    scanlevel();
    spritestate& st = spritestates[upper];
    int32_t z0 = sprites[crate].z;
    sprites[upper].vely = 64;
    st.temp[0] = st.temp[1] = 1;  // down towards floor number 1
    st.temp[2] = 1 << 20;         // far below: no stop
    st.temp[4] = -16384 + 256 * 3;
    tics(2);
    EXPECT_EQ(sprites[crate].sector, 0);
    EXPECT_EQ(sprites[crate].z, z0 + 512);
    tics(1);  // the ceiling reaches the transfer height
    EXPECT_EQ(st.temp[1], 0);
    EXPECT_EQ(sprites[crate].sector, 1);
    EXPECT_EQ(sprites[crate].x, 1200 + 8192);
    EXPECT_EQ(sprites[crate].y, 900);
    // As high above the lower floor as it was above its own.
    EXPECT_EQ(sprites[crate].z, 32768 + z0);
    EXPECT_EQ(spritestates[crate].prevz, sprites[crate].z);
    EXPECT_EQ(spritestates[crate].floorz, 32768);
    (void)lower;
}

// The elevator finds a passenger's player by the sprite's player number,
// not by its index: a body at index 20, and player 1's body at index 0 (the
// number of player 0, who stands elsewhere and must not move).
TEST_F(SectorEffectorTest, ElevatorCarriesAndHandsOverThePlayerOfTheSprite) {
    for (const RiderCase& c : ridercases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        int32_t upper = 0;
        support::MapBuilder b;
        b.addsector(support::MapBuilder::box(0, 0, 2048, 2048), -16384, 0);
        b.addsector(support::MapBuilder::box(8192, 0, 10240, 2048), 16384, 32768);
        b.addsector(support::MapBuilder::box(20000, 0, 22048, 2048), -16384, 0);  // the others' room
        b.sector(0).hitag = 2;
        b.sector(1).hitag = 1;
        for (int32_t k = 0; k < 24; k++) b.addsprite(2, 20100 + 64 * k, 1024, 0, 3000);
        upper = addeffector(b, 0, 1024, 1024, 17, 9);
        addeffector(b, 1, 9216, 1024, 17, 9);
        ASSERT_EQ(b.load(), 0);
        scanlevel();
        makebody(c.riderindex, c.rider, 0, 1200, 900);
        makebody(c.otherindex, c.other, 2, 21000, 1024);
        const gameplayer other = gameplayers[c.other];
        spritestate& st = spritestates[upper];
        sprites[upper].vely = 64;
        st.temp[0] = st.temp[1] = 1;  // down towards floor number 1, 256 a tic
        st.temp[2] = 1 << 20;
        st.temp[4] = -16384 + 256 * 3;
        gameplayer& p = gameplayers[c.rider];
        tics(2);
        EXPECT_EQ(p.z, -9728 + 512);
        EXPECT_EQ(p.floorheight, 512);
        EXPECT_EQ(p.ceilingheight, -16384 + 512);
        EXPECT_EQ(p.sector, 0);
        tics(1);  // past the transfer height: into the lower car
        EXPECT_EQ(p.sector, 1);
        EXPECT_EQ(p.x, 1200 + 8192);
        EXPECT_EQ(p.lastx, 1200 + 8192);
        EXPECT_EQ(p.safex, 1200 + 8192);
        EXPECT_EQ(p.y, 900);
        EXPECT_EQ(p.z, 32768 - 9728);
        EXPECT_EQ(p.prevz, p.z);
        EXPECT_EQ(p.floorheight, 32768);
        EXPECT_EQ(p.ceilingheight, 16384);
        EXPECT_EQ(p.bobcounter, 0);
        EXPECT_EQ(sprites[c.riderindex].sector, 1);
        const gameplayer& o = gameplayers[c.other];
        EXPECT_EQ(o.z, other.z);
        EXPECT_EQ(o.x, other.x);
        EXPECT_EQ(o.sector, other.sector);
        EXPECT_EQ(o.floorheight, other.floorheight);
        EXPECT_EQ(o.bobcounter, other.bobcounter);
    }
}

// The reactor sector's ceiling first rises 512, then pumps down 1024 a tic
// while a core (tile 1088 or 578) stands in it, rises 512 a tic once it has
// passed the floor, and its walls turn 32 a tic; without a core the
// effector goes as soon as the ceiling is above its start.
TEST_F(SectorEffectorTest, ReactorSectorPumpsItsCeilingWhileItsCoreStands) {
    struct Case {
        int16_t core;  // 0: none
        int32_t start, ticks, ceiling;
        bool gone;
    } cases[] = {
        {1088, -16384, 1, -16384 - 512, false},
        {1088, -16384, 2, -16384 - 512 + 1024, false},
        {1088, -16384, 18, 512, false},
        {1088, -16384, 19, 0, false},
        {1088, -16384, 20, -512, false},
        {578, -16384, 18, 512, false},
        // Pumping down onto the floor exactly: not yet past it, on it goes.
        {1088, -15872, 18, 1024, false},
        {0, -16384, 1, -16384 - 512, false},
        {0, -16384, 2, -16384 - 512, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.core << " after " << c.ticks);
        TearDown();
        SetUp();
        int32_t e = 0;
        loadrooms([&](support::MapBuilder& b) {
            b.sector(1).ceilingheight = c.start;
            e = addeffector(b, 1, 3072, 1024, 16);
            if (c.core) b.addsprite(1, 3500, 1500, 0, c.core);
        });
        scanlevel();
        ASSERT_EQ(spritestates[e].temp[3], c.start);
        tics(c.ticks);
        EXPECT_EQ(sectors[1].ceilingheight, c.ceiling);
        EXPECT_EQ(!spriteinuse(e), c.gone);
        if (!c.gone) {
            EXPECT_EQ(spritestates[e].temp[2], 32 * c.ticks);
        }
    }
}

// A rotating lift (sector lotag 30) turns a quarter of its speed a tic
// while its ramp counter climbs by 4 to 256 (or falls back to 0), its floor
// moving 512 a tic to the effector's height (or back to its start) and
// carrying what stands on it; the turn's sense follows the effector's pal.
TEST_F(SectorEffectorTest, RotatingLiftRampsItsTurnAndMovesItsFloor) {
    struct Case {
        const char* name;
        int16_t mode, pal;
        int32_t z, ticks;
        int32_t turn, floor, ramp;
    } cases[] = {
        {"up, first tic", 1, 0, -8192, 1, -8, -512, 4},
        {"up, other sense", 1, 3, -8192, 1, 8, -512, 4},
        {"up, floor arrived", 1, 0, -8192, 16, -128, -8192, 64},
        {"up, ramp full", 1, 0, -8192, 64, -512, -8192, 256},
        {"up, held", 1, 0, -8192, 70, -512, -8192, 256},
        {"a lift going down", 1, 0, 8192, 1, -8, 512, 4},
        {"back, first tic", 3, 0, -8192, 1, 8, -8192 + 512, 252},
        {"back, other sense", 3, 3, -8192, 1, -8, -8192 + 512, 252},
        {"back, ramp empty", 3, 0, -8192, 64, 512, 0, 0},
        {"back, held", 3, 0, -8192, 70, 512, 0, 0},
        {"back up", 3, 0, 8192, 1, 8, 8192 - 512, 252},
        {"standing", 0, 0, -8192, 10, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        int32_t lift = 0, crate = 0;
        loadrooms([&](support::MapBuilder& b) {
            b.sector(1).lotag = 30;
            b.sector(1).usertag = 256;  // a turn of 256 >> 3 >> 2 = 8 a tic
            b.sector(1).floorflags = 0x40;
            lift = b.addsprite(1, 3072, 1024, c.z, 1);
            b.sprite(lift).hitag = 2;
            b.sprite(lift).pal = uint8_t(c.pal);
            b.sprite(lift).usertag = c.mode;
            addeffector(b, 1, 3072, 1024, 1, 2);
            crate = b.addsprite(1, 3500, 1024, 0, 3000);
            b.sprite(b.addsprite(1, 2500, 1500, 0, 5)).lotag = 44;  // the sector's sound
        });
        scanlevel();
        ASSERT_EQ(spritestates[lift].temp[3], 0);  // the floor at level start
        const int32_t start = c.mode == 3 ? c.z : 0;
        sectors[1].floorheight = start;
        sprites[crate].z = start;
        if (c.mode == 3) spritestates[lift].savedpal = 256;
        gameplayer& p = gameplayers[0];
        p.sector = 1, p.onground = 1, p.x = p.lastx = 3072, p.y = p.lasty = 1024, p.z = start - 9728, p.ang = 0;
        tics(c.ticks);
        EXPECT_EQ(spritestates[lift].temp[2], c.turn);
        EXPECT_EQ(sectors[1].floorheight, c.floor);
        EXPECT_EQ(spritestates[lift].savedpal, c.ramp);
        EXPECT_EQ(sprites[crate].z, c.floor);
        EXPECT_EQ(sprites[crate].ang, c.turn & 2047);
        EXPECT_EQ(p.z, c.floor - 9728);
        EXPECT_EQ(p.ang, c.turn & 2047);
        // The sector sounds on the tic the ramp is full or empty.
        EXPECT_EQ(heard("sprite 44 " + std::to_string(lift)), c.mode != 0 && c.ticks >= 64);
    }
}

// A low train runs over a player standing where its front now is (kind 6
// from a speed of 192, kind 30 at any speed, neither with clipping off) and
// crushes an awake enemy there whatever its speed: 72 pieces and the sound
// on the train for kind 6, 24 pieces and the sound on the enemy for kind 30.
TEST_F(SectorEffectorTest, LowTrainsRunOverPlayersAndCrushEnemiesInTheirWay) {
    struct Case {
        const char* name;
        int16_t kind;
        int32_t speed, height;
        bool clipoff;
        int32_t at;  // the player's x; the train's sector starts at 32768
        bool gibbed, crushed;
    } cases[] = {
        {"subway at full speed", 6, 256, 27647, false, 32728, true, true},
        {"subway at 192", 6, 192, 27647, false, 32728, true, true},
        {"subway below 192", 6, 191, 27647, false, 32728, false, true},
        {"subway, clipping off", 6, 256, 27647, true, 32728, false, true},
        {"subway, tall", 6, 256, 27648, false, 32728, false, false},
        {"subway over a player already under it", 6, 256, 27647, false, 33000, true, true},
        {"shuttle, slow", 30, 64, 27647, false, 32728, true, true},
        {"shuttle, clipping off", 30, 64, 27647, true, 32728, false, true},
        {"shuttle, tall", 30, 64, 27648, false, 32728, false, false},
        {"shuttle over a player already under it", 30, 64, 27647, false, 33000, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        support::MapBuilder b;
        b.addsector(support::MapBuilder::box(0, 0, 32768, 4096), -c.height, 0);
        b.addsector(support::MapBuilder::box(32768, 0, 34816, 4096), -c.height, 0);
        b.joinall();
        b.sector(1).usertag = int16_t(c.speed);
        int32_t train = addeffector(b, 1, 33792, 2048, c.kind, 0);
        b.sprite(train).ang = 1024;  // west, straight at the locators
        for (int16_t n : {0, 1}) b.sprite(b.addsprite(0, 1024, 2048, 0, 6)).lotag = n;
        ASSERT_EQ(b.load(), 0);
        scanlevel();
        gamesettings.clipoff = c.clipoff;
        if (c.kind == 30) {
            spritestates[train].temp[4] = 1;
            sprites[train].velx = int16_t(c.speed);
        }
        // The player's record says the track, where its body stands; the
        // enemy stands 40 in front of the train. A passenger rides along.
        gamesettings.playercount = 2;
        int32_t body = allocsprite(0, STAT_PLAYER);
        sprites[body].picnum = 1405;
        sprites[body].usertag = 100;
        placesprite(body, c.at, 2048, 0);
        gameplayer& p = gameplayers[0];
        p.playersprite = int16_t(body);
        p.x = p.safex = c.at, p.y = p.safey = 2048, p.z = -9728, p.sector = 0;
        int32_t rider = allocsprite(1, STAT_PLAYER);
        sprites[rider].picnum = 1405;
        sprites[rider].usertag = 100;
        placesprite(rider, 34000, 1000, 0);
        gameplayer& q = gameplayers[1];
        q.playersprite = int16_t(rider);
        q.x = q.safex = 34000, q.y = q.safey = 1000, q.z = -9728, q.sector = 1;
        int32_t enemy = allocsprite(0, STAT_ACTOR);
        sprites[enemy].picnum = 1680;
        sprites[enemy].usertag = 10;
        sprites[enemy].scalex = sprites[enemy].scaley = 32;
        placesprite(enemy, 32728, 1024, 0);
        const int32_t trainx = sprites[train].x;
        tics(1);
        const int32_t moved = sprites[train].x - trainx;
        ASSERT_LT(moved, 0);
        EXPECT_EQ(sprites[body].usertag == 0, c.gibbed);
        if (c.gibbed) {
            EXPECT_EQ(p.x, sprites[train].x);
            EXPECT_EQ(p.sector, 1);
            // Caught before the move it rides along; caught after, it is
            // also kept there.
            EXPECT_EQ(p.safex, c.at < 32768 ? sprites[train].x : c.at);
        } else {
            EXPECT_EQ(p.sector, 0);
            EXPECT_EQ(p.safex, c.at);
        }
        EXPECT_EQ(sprites[rider].usertag, 100);
        EXPECT_EQ(q.x, 34000 + moved);
        EXPECT_EQ(q.sector, 1);
        EXPECT_EQ(!spriteinuse(enemy), c.crushed);
        int32_t pieces = 0;
        for (int32_t i = 0; i < MAXSPRITES; i++) pieces += spriteinuse(i) && sprites[i].picnum == 2286;
        EXPECT_EQ(pieces, (c.gibbed ? 8 : 0) + (c.crushed ? (c.kind == 6 ? 72 : 24) : 0));
        EXPECT_EQ(heard("sprite 69 " + std::to_string(c.kind == 6 ? train : enemy)), c.crushed);
    }
}

// The shuttle: started, it signals its departure, gains 16 a tic up to 256
// while farther than 1919 from its locator, then brakes 16 a tic; standing
// again it signals its arrival, turns about and waits. What stands in it
// travels with it.
TEST_F(SectorEffectorTest, ShuttleAcceleratesBrakesNearItsLocatorAndTurnsAbout) {
    constexpr int16_t TAG = 10;
    support::MapBuilder b;
    b.addsector(support::MapBuilder::box(0, 0, 32768, 4096), -32768, 0);
    b.addsector(support::MapBuilder::box(32768, 0, 34816, 4096), -32768, 0);
    b.joinall();
    b.addsector(support::MapBuilder::box(40000, 0, 41024, 1024), -8192, 0);  // the departure's
    b.addsector(support::MapBuilder::box(42000, 0, 43024, 1024), -8192, 0);  // the arrival's
    int32_t train = addeffector(b, 1, 33792, 2048, 30, TAG);
    b.sprite(train).ang = 1024;
    b.sprite(b.addsprite(0, 33792 - 8000, 2048, 0, 6)).lotag = 1;
    b.sprite(b.addsprite(2, 40500, 500, 0, 4)).lotag = TAG;
    b.sprite(b.addsprite(3, 42500, 500, 0, 4)).lotag = TAG + 1;
    int32_t crate = b.addsprite(1, 34000, 1000, 0, 3000);
    ASSERT_EQ(b.load(), 0);
    scanlevel();
    ASSERT_NE(sectors[2].lotag & 0x4000, 0);
    ASSERT_NE(sectors[3].lotag & 0x4000, 0);
    tics(3);
    EXPECT_EQ(sprites[train].velx, 0);  // waits to be started
    spritestates[train].temp[4] = 1;
    int32_t velx = 0, braking = 0, tic = 0;
    for (; tic < 200 && spritestates[train].temp[4] != 0; tic++) {
        const int32_t parent = sprites[train].parent;
        const int32_t d = parent >= 0 ? spritedistance2d(parent, train) : 1 << 30;
        const int32_t x = sprites[crate].x;
        tics(1);
        if (tic == 0) {
            EXPECT_EQ(sectors[2].lotag & 0x4000, 0);  // departure signalled
        }
        if (spritestates[train].temp[4] == 0) break;
        if (d > 1919 && !braking) {
            EXPECT_EQ(sprites[train].velx, std::min(256, velx + 16)) << tic;
        } else {
            braking++;
            EXPECT_EQ(sprites[train].velx, std::max(0, velx - 16)) << tic;
        }
        velx = sprites[train].velx;
        EXPECT_EQ(sprites[crate].x, x - velx) << tic;
        EXPECT_EQ(spritestates[crate].prevx, x) << tic;
    }
    ASSERT_LT(tic, 200);
    EXPECT_GT(braking, 8);
    EXPECT_EQ(velx, 256 - 16 * braking);  // standing after the last step
    EXPECT_EQ(sprites[train].ang & 2047, 0);
    EXPECT_EQ(sprites[train].parent, -1);
    EXPECT_EQ(sectors[2].lotag & 0x4000, 0);  // the departure once only
    EXPECT_EQ(sectors[3].lotag & 0x4000, 0);  // arrival signalled
    EXPECT_EQ(spritestates[train].temp[3], 1);
}

// The shuttle brakes from 1919 of its locator on, and braking within 128
// (the approximate distance) it stops dead.
TEST_F(SectorEffectorTest, ShuttleBrakesFrom1919AndStopsDeadWithin128) {
    struct Case {
        int32_t phase, distance, velx;
        int32_t aftervelx, afterphase;
    } cases[] = {
        {1, 1920, 128, 144, 1},
        {1, 1919, 128, 112, 2},
        {2, 129, 256, 240, 2},
        {2, 128, 256, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.phase << " at " << c.distance);
        TearDown();
        SetUp();
        support::MapBuilder b;
        b.addsector(support::MapBuilder::box(0, 0, 32768, 4096), -32768, 0);
        b.addsector(support::MapBuilder::box(32768, 0, 34816, 4096), -32768, 0);
        b.joinall();
        int32_t train = addeffector(b, 1, 33792, 2048, 30);
        b.sprite(train).ang = 1024;
        int32_t loc = b.addsprite(0, 33792 - c.distance, 2048, 0, 6);
        b.sprite(loc).lotag = 1;
        ASSERT_EQ(b.load(), 0);
        scanlevel();
        if (c.phase == 1) {
            // The braking distance is the engine's approximation.
            while (spritedistance2d(loc, train) > c.distance) sprites[loc].x++;
            while (spritedistance2d(loc, train) < c.distance) sprites[loc].x--;
            ASSERT_EQ(spritedistance2d(loc, train), c.distance);
        }
        spritestates[train].temp[4] = c.phase;
        spritestates[train].temp[3] = 0;  // heading for locator 1
        sprites[train].velx = int16_t(c.velx);
        tics(1);
        EXPECT_EQ(sprites[train].velx, c.aftervelx);
        EXPECT_EQ(spritestates[train].temp[4], c.afterphase);
    }
}

TEST_F(SectorEffectorTest, EscalatorReturnsToItsStartEveryEightTics) {
    int32_t e = 0;
    loadrooms([&](support::MapBuilder& b) { e = addeffector(b, 1, 3072, 1024, 26); });
    scanlevel();
    int32_t floor = sectors[1].floorheight, x = sprites[e].x;
    int32_t first = sectors[1].firstwall, wx = walls[first].x;
    int32_t step = sprites[e].velz;
    ASSERT_NE(step, 0);
    for (int32_t k = 1; k <= 16; k++) {
        tics(1);
        int32_t phase = k % 8;
        EXPECT_EQ(sectors[1].floorheight, floor + phase * step) << k;
    }
    // After two cycles the effector and the walls are back one step along.
    EXPECT_EQ(sprites[e].shade, 0);
    EXPECT_EQ(sprites[e].x, x + 32);
    EXPECT_EQ(walls[first].x, wx + 32);
}

TEST_F(SectorEffectorTest, ShotLightOutForGoodStaysDarkAndFlickersOtherwise) {
    for (int32_t out : {1, 0}) {
        SCOPED_TRACE(out);
        TearDown();
        SetUp();
        int32_t e = 0;
        loadrooms([&](support::MapBuilder& b) {
            b.sector(1).floorshade = 30;
            e = addeffector(b, 1, 3072, 1024, 3, -1);  // tag -1: the division by hitag + 1
        });
        scanlevel();
        spritestates[e].temp[4] = 1;
        spritestates[e].temp[2] = out;
        int32_t dark = 0;
        for (int32_t k = 0; k < 64; k++) {
            ticrandom = int16_t(k * 37);
            tics(1);
            if (sectors[1].floorshade == 30) dark++;
        }
        if (out)
            EXPECT_EQ(dark, 64);
        else
            EXPECT_LT(dark, 64);
    }
}

TEST_F(SectorEffectorTest, SwitchedLightFadesByTwoAndASecondPressRestores) {
    int32_t e = 0;
    loadrooms([&](support::MapBuilder& b) {
        b.sector(1).floorshade = b.sector(1).ceilingshade = 20;
        e = addeffector(b, 1, 3072, 1024, 12);
        b.sprite(e).shade = 4;
    });
    scanlevel();
    spritestates[e].temp[0] = 1;
    const int32_t wallshade = walls[sectors[1].firstwall].shade;
    std::vector<int32_t> shades;
    for (int32_t k = 0; k < 10; k++) {
        tics(1);
        shades.push_back(sectors[1].floorshade);
    }
    EXPECT_EQ(shades, (std::vector<int32_t>{18, 16, 14, 12, 10, 8, 6, 4, 4, 4}));
    EXPECT_EQ(spritestates[e].temp[0], 2);
    EXPECT_EQ(walls[sectors[1].firstwall].shade, wallshade - 16);  // with the planes, eight steps
    spritestates[e].temp[0] = 3;
    tics(1);
    EXPECT_EQ(sectors[1].floorshade, 20);
    EXPECT_EQ(sectors[1].ceilingshade, 20);
    EXPECT_EQ(spritestates[e].temp[0], 0);
}

TEST_F(SectorEffectorTest, CloserWaitsForAnEmptyDoorway) {
    int32_t e = 0;
    loadrooms([&](support::MapBuilder& b) {
        b.sector(1).lotag = 20;
        e = addeffector(b, 1, 3072, 1024, 10);
        b.sprite(e).hitag = 5;
    });
    scanlevel();
    int32_t body = allocsprite(1, STAT_PLAYER);
    sprites[body].picnum = 1405;
    placesprite(body, 3000, 1000, 0);
    tics(50);
    EXPECT_EQ(spritestates[e].temp[0], 0);
    EXPECT_EQ(sectoranimcount, 0);
    placesprite(body, 1000, 1000, 0);
    tics(5);
    EXPECT_EQ(spritestates[e].temp[0], 5);
    EXPECT_EQ(sectoranimcount, 0);
    tics(1);  // past the hitag: the door is operated
    EXPECT_EQ(spritestates[e].temp[0], 0);
    EXPECT_GT(sectoranimcount, 0);
}

TEST_F(SectorEffectorTest, StoppedConveyorMovesNothingAndGivesNoPush) {
    for (int32_t stopped : {1, 0}) {
        SCOPED_TRACE(stopped);
        TearDown();
        SetUp();
        int32_t e = 0, crate = 0;
        loadrooms([&](support::MapBuilder& b) {
            b.sector(1).usertag = 512;
            e = addeffector(b, 1, 3072, 1024, 24);
            crate = b.addsprite(1, 3500, 1024, 0, 100);
        });
        scanlevel();
        spritestates[e].temp[4] = stopped;
        gameplayer& p = gameplayers[0];
        p.sector = 1, p.onground = 1, p.z = -1000;
        movespritestatus(crate, STAT_DEFAULT);  // a plain prop on the belt
        int32_t x = sprites[crate].x;
        tics(4);
        if (stopped) {
            EXPECT_EQ(sprites[crate].x, x);
            EXPECT_EQ(conveyorpushx, 0);
        } else {
            EXPECT_GT(sprites[crate].x, x);
            EXPECT_GT(conveyorpushx, 0);
        }
        EXPECT_EQ(conveyorpushy, 0);
    }
}

TEST_F(SectorEffectorTest, FlatAndOpenSectorsAreSafe) {
    // A burning sector of no height, a wave sector open to nothing, a plane
    // opened on a map without sky.
    int32_t burn = 0, wave = 0, plane = 0;
    support::MapBuilder b;
    b.addsector(support::MapBuilder::box(0, 0, 2048, 2048), 0, 0);
    b.addsector(support::MapBuilder::box(4096, 0, 6144, 2048), -8192, 0);
    b.addsector(support::MapBuilder::box(8192, 0, 10240, 2048), -8192, 0);
    burn = addeffector(b, 0, 1024, 1024, 130);
    wave = addeffector(b, 1, 5120, 1024, 29);
    plane = addeffector(b, 2, 9216, 1024, 13);
    b.sprite(plane).ang = 512;
    ASSERT_EQ(b.load(), 0);
    scanlevel();
    firstskysector = -1;
    spritestates[plane].temp[2] = 1;
    spritestates[plane].temp[3] = 1;
    int16_t pic = sectors[2].ceilingpic;
    tics(100);
    EXPECT_FALSE(spriteinuse(burn));
    EXPECT_TRUE(spriteinuse(wave));
    EXPECT_EQ(sectors[2].ceilingpic, pic);
    EXPECT_EQ(sectors[2].ceilingflags & 1, 1);
}

TEST_F(SectorEffectorTest, LinkedShaftTakesTheMarkedFloorsHeights) {
    support::MapBuilder b;
    b.addsector(support::MapBuilder::box(0, 0, 2048, 2048), -16384, 0);
    b.addsector(support::MapBuilder::box(4096, 0, 6144, 2048), -40000, -20000);
    int32_t marked = addeffector(b, 0, 1024, 1024, 17, 4);
    addeffector(b, 1, 5120, 1024, 17, 4);
    b.sprite(marked).shade = 20;
    ASSERT_EQ(b.load(), 0);
    scanlevel();
    alignlinkedsectorheights();
    EXPECT_EQ(sectors[1].floorheight, 0);
    EXPECT_EQ(sectors[1].ceilingheight, -16384);
}

}  // namespace
