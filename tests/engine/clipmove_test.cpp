#include "engine/clipmove.h"

#include <gtest/gtest.h>

#include "engine/geometry.h"
#include "engine/tiles.h"
#include "tests/engine/roomtest.h"
#include "tests/support/enginetables.h"
#include "tests/support/mapwriter.h"

namespace {

using support::MapBuilder;

// The code moveclipped returns for a wall or sprite: the 16-bit value sign-extended.
int32_t wallcode(int32_t wall) { return int32_t(int16_t(uint16_t(wall + HIT_WALL))); }
int32_t spritecode(int32_t sprite) { return int32_t(int16_t(uint16_t(sprite + HIT_SPRITE))); }

// The wall of a sector that starts at (x, y).
int32_t wallat(int32_t sector, int32_t x, int32_t y) {
    for (int32_t w = sectors[sector].firstwall; w < sectors[sector].firstwall + sectors[sector].wallsinsector; w++)
        if (walls[w].x == x && walls[w].y == y) return w;
    return -1;
}

struct mover {
    int32_t x = 1024, y = 1024, z = -4000;
    int16_t sector = 0;
    int32_t move(int32_t dx, int32_t dy, int32_t walldist = 128, int32_t floordist = 1024,
                 uint32_t cliptype = CLIPMASK_MOVE) {
        return moveclipped(&x, &y, &z, &sector, dx * 16384, dy * 16384, walldist, 1024, floordist, cliptype);
    }
};

class ClipMoveTest : public RoomTest {};

TEST_F(ClipMoveTest, NoVelocityOrNoSectorChangesNothing) {
    MapBuilder b;
    room(b);
    ASSERT_EQ(b.load(), 0);
    mover m;
    EXPECT_EQ(m.move(0, 0), 0);
    EXPECT_EQ(m.x, 1024);
    EXPECT_EQ(m.y, 1024);
    EXPECT_EQ(m.sector, 0);
    for (int16_t bad : {int16_t(-1), int16_t(1)}) {
        m.sector = bad;
        EXPECT_EQ(m.move(100, 0), 0);
        EXPECT_EQ(m.x, 1024);
        EXPECT_EQ(m.sector, bad);
    }
}

TEST_F(ClipMoveTest, StopsWalldistShortOfAWallAndSlidesAlongIt) {
    MapBuilder b;
    room(b);
    ASSERT_EQ(b.load(), 0);
    const int32_t east = wallat(0, 2048, 0), north = wallat(0, 0, 0);
    struct Case {
        int32_t dx, dy, x, y, code;
    } cases[] = {
        {2000, 0, 1919, 1024, wallcode(east)},     // straight in
        {2000, 500, 1919, 1524, wallcode(east)},   // at an angle: slides the rest of the way
        {2000, -1500, 1919, 129, wallcode(east)},  // into the corner: stays there, the first wall's code
        {-300, -2000, 724, 129, wallcode(north)},
        {500, 300, 1524, 1324, 0},                 // nothing in the way
    };
    for (const Case& c : cases) {
        mover m;
        int32_t code = m.move(c.dx, c.dy);
        EXPECT_EQ(code, c.code) << c.dx << ", " << c.dy;
        EXPECT_EQ(m.x, c.x) << c.dx << ", " << c.dy;
        EXPECT_EQ(m.y, c.y) << c.dx << ", " << c.dy;
        EXPECT_EQ(m.sector, 0);
        if (c.code) {
            EXPECT_EQ(code & 0xC000, 0x8000);
            EXPECT_EQ(code & 0x3FFF, c.code == wallcode(east) ? east : north);
        }
    }
}

TEST_F(ClipMoveTest, HeightStepsAtAPortal) {
    struct Case {
        const char* what;
        int32_t floor, ceiling;
        bool parallaxfloor;
        int32_t z, floordist;
        bool passes;
    } cases[] = {
        {"floor 256 higher", -256, -16384, false, 0, 0, true},
        {"floor 300 higher", -300, -16384, false, 0, 0, false},
        {"feet at the step's height", -300, -16384, false, -300, 0, true},
        {"feet one below it", -300, -16384, false, -299, 0, false},
        {"floordist counts", -300, -16384, false, -1300, 1000, true},
        {"floordist one short", -300, -16384, false, -1299, 1000, false},
        {"parallax floor never blocks", -3000, -16384, true, 0, 0, true},
        {"ceiling 300 lower, head under it", 0, -16084, false, -15000, 0, true},
        {"ceiling 300 lower, head above it", 0, -16084, false, -15061, 0, false},
    };
    for (const Case& c : cases) {
        MapBuilder b;
        room(b);
        int32_t next = b.addsector(MapBuilder::box(2048, 0, 4096, 2048), c.ceiling, c.floor);
        if (c.parallaxfloor) b.sector(next).floorflags |= PLANE_PARALLAX;
        b.joinall();
        ASSERT_EQ(b.load(), 0);
        mover m;
        m.z = c.z;
        int32_t code = m.move(2000, 0, 128, c.floordist);
        if (c.passes) {
            EXPECT_EQ(code, 0) << c.what;
            EXPECT_EQ(m.x, 3024) << c.what;
            EXPECT_EQ(m.sector, next) << c.what;
        } else {
            EXPECT_EQ(code, wallcode(wallat(0, 2048, 0))) << c.what;
            EXPECT_EQ(m.x, 1919) << c.what;
            EXPECT_EQ(m.sector, 0) << c.what;
        }
        EXPECT_EQ(m.z, c.z) << c.what;
    }
}

TEST_F(ClipMoveTest, SpritesBlockThroughTheMaskBits) {
    struct Case {
        uint16_t cstat;
        uint32_t cliptype;
        bool blocks;
    } cases[] = {
        {SPRITE_BLOCKING, CLIPMASK_MOVE, true},
        {SPRITE_HITSCAN, CLIPMASK_MOVE, false},
        {SPRITE_HITSCAN, CLIPMASK_TRACE, true},
        {SPRITE_BLOCKING, CLIPMASK_TRACE, false},
        {0, 0xFFFF0000u, false},
    };
    for (const Case& c : cases) {
        MapBuilder b;
        room(b);
        int32_t s = b.addsprite(0, 1600, 1024, 0, 10);  // 8192 tall, clipdist 32
        b.sprite(s).cstat = c.cstat;
        ASSERT_EQ(b.load(), 0);
        mover m;
        int32_t code = m.move(600, 0, 128, 1024, c.cliptype);
        SCOPED_TRACE(testing::Message() << "cstat " << c.cstat << " mask " << c.cliptype);
        if (c.blocks) {
            EXPECT_EQ(code, spritecode(s));
            EXPECT_EQ(code & 0xC000, 0xC000);
            EXPECT_EQ(m.x, 1600 - 256 - 1);  // walldist plus clipdist x 4 short of it
        } else {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(m.x, 1624);
        }
    }
    // Above or below its extent it is no obstacle.
    MapBuilder b;
    room(b);
    int32_t s = b.addsprite(0, 1600, 1024, 0, 10);
    b.sprite(s).cstat = SPRITE_BLOCKING;
    ASSERT_EQ(b.load(), 0);
    mover high;
    high.z = -8192 - 1024;
    EXPECT_EQ(high.move(600, 0), 0);
    mover low;
    low.z = 1024;
    EXPECT_EQ(low.move(600, 0), 0);
}

TEST_F(ClipMoveTest, WallAndFloorSpritesBlock) {
    MapBuilder b;
    room(b);
    int32_t board = b.addsprite(0, 1600, 1024, 0, 11);  // runs north-south, 1024 long
    b.sprite(board).cstat = SPRITE_BLOCKING | 0x10;
    ASSERT_EQ(b.load(), 0);
    mover m;
    EXPECT_EQ(m.move(500, 0), spritecode(board));
    EXPECT_EQ(m.x, 1600 - ((11585 * 128) >> 14) - 1);
    sprites[board].cstat |= SPRITE_ONESIDED;  // seen from its back
    mover back;
    EXPECT_EQ(back.move(500, 0), 0);
    EXPECT_EQ(back.x, 1524);

    MapBuilder f;
    room(f);
    int32_t plate = f.addsprite(0, 1600, 1024, -4000, 11);  // 256 square at scale 16
    f.sprite(plate).cstat = SPRITE_BLOCKING | 0x20;
    f.sprite(plate).scalex = f.sprite(plate).scaley = 16;
    ASSERT_EQ(f.load(), 0);
    mover level;
    level.z = -3500;
    EXPECT_EQ(level.move(500, 0), spritecode(plate));
    EXPECT_GT(level.x, 1472 - 128 - 8);
    EXPECT_LT(level.x, 1472 - 64);
    mover under;
    under.z = -1000;
    EXPECT_EQ(under.move(500, 0), 0);
}

// The clip lines of one move stop at 1024: the first room's sprites (two
// lines for a face sprite, one for a wall sprite beside the mover) come
// before the next room's, whose blocker keeps its first line, the one in the
// way, only while there is room for it.
TEST_F(ClipMoveTest, ClipLinesBeyondTheLimitAreDropped) {
    struct Case {
        int32_t faces, boards;  // blocking sprites in the first room, clear of the path
        bool blocks;
    } cases[] = {{0, 0, true}, {511, 0, true}, {511, 1, true}, {511, 2, false}, {512, 0, false}, {600, 0, false}};
    for (const Case& c : cases) {
        MapBuilder b;
        b.addsector(MapBuilder::box(0, 0, 8192, 8192), -16384, 0);
        int32_t east = b.addsector(MapBuilder::box(8192, 0, 16384, 8192), -16384, 0);
        b.joinall();
        for (int32_t i = 0; i < c.faces; i++) b.sprite(b.addsprite(0, 7500, 5000, 0, 10)).cstat = SPRITE_BLOCKING;
        for (int32_t i = 0; i < c.boards; i++)  // north-south behind the mover, 1024 long
            b.sprite(b.addsprite(0, 7000, 4096, 0, 11)).cstat = SPRITE_BLOCKING | 0x10;
        int32_t blocker = b.addsprite(east, 8500, 4096, 0, 10);
        b.sprite(blocker).cstat = SPRITE_BLOCKING;
        ASSERT_EQ(b.load(), 0);
        mover m;
        m.x = 7700, m.y = 4096;
        int32_t code = m.move(1000, 0);
        if (c.blocks) {
            EXPECT_EQ(code, spritecode(blocker)) << c.faces << " " << c.boards;
            EXPECT_EQ(m.x, 8500 - 256 - 1) << c.faces << " " << c.boards;
        } else {
            EXPECT_EQ(code, 0) << c.faces << " " << c.boards;
            EXPECT_EQ(m.x, 8700) << c.faces << " " << c.boards;
        }
        EXPECT_EQ(m.sector, east) << c.faces << " " << c.boards;
    }
}

// A point that ends outside every sector reached takes, among the sectors
// holding it, one whose planes enclose z, else the nearest in z (the higher
// number on a tie, as the scan runs downwards).
TEST_F(ClipMoveTest, NewSectorOutsideTheReachedOnesByHeight) {
    MapBuilder b;
    room(b);
    int32_t high = b.addsector(MapBuilder::box(4096, 0, 5120, 1024), -20000, -10000);
    int32_t low = b.addsector(MapBuilder::box(4096, 0, 5120, 1024), -8192, 0);  // the same place, lower
    ASSERT_EQ(b.load(), 0);
    struct Case {
        int32_t x, z, sector;
    } cases[] = {
        {4500, -15000, high}, {4500, -4000, low},  {4500, -9000, low}, {4500, -9500, high},
        {4500, -9096, low},   {4500, 5000, low},   {3000, -4000, -1},
    };
    for (const Case& c : cases) {
        mover m;
        m.x = c.x, m.y = 500, m.z = c.z;
        EXPECT_EQ(m.move(100, 0), 0);
        EXPECT_EQ(m.x, c.x + 100);
        EXPECT_EQ(m.sector, c.sector) << c.x << ", " << c.z;
    }
}

TEST_F(ClipMoveTest, PushAwayPassesOpenPortalsAndStopsAtSteps) {
    struct Case {
        const char* what;
        int32_t floor;
        uint16_t cstat;
        int32_t z, x;  // the height of the feet; where the point ends
    } cases[] = {
        {"floor 256 higher", -256, 0, 0, 2000},
        {"floor 300 higher", -300, 0, 0, 1920},
        {"feet floordist above the step", -300, 0, -1324, 2000},
        {"feet one unit lower", -300, 0, -1323, 1920},
        {"blocking portal", 0, 1, -4000, 1920},
        {"portal blocking traces only", 0, 0x40, -4000, 2000},
    };
    for (const Case& c : cases) {
        MapBuilder b;
        room(b);
        b.addsector(MapBuilder::box(2048, 0, 4096, 2048), -16384, c.floor);
        b.joinall();
        ASSERT_EQ(b.load(), 0);
        walls[wallat(0, 2048, 0)].cstat = c.cstat;
        int32_t x = 2000, y = 1024, z = c.z;
        int16_t s = 0;
        EXPECT_EQ(pushawayfromwalls(&x, &y, &z, &s, 128, 1024, 1024), 0) << c.what;
        EXPECT_EQ(x, c.x) << c.what;
        EXPECT_EQ(y, 1024) << c.what;
        EXPECT_EQ(s, 0) << c.what;
    }
}

TEST_F(ClipMoveTest, PushAwayFromWalls) {
    MapBuilder b;
    room(b);
    b.addsector(MapBuilder::box(4096, 0, 4196, 100), -16384, 0);  // smaller than the object
    ASSERT_EQ(b.load(), 0);

    int32_t x = 2000, y = 1024, z = -4000;
    int16_t s = 0;
    EXPECT_EQ(pushawayfromwalls(&x, &y, &z, &s, 128, 1024, 1024), 0);
    EXPECT_EQ(x, 1920);  // pushed west in steps of 8 until clear of the wall
    EXPECT_EQ(y, 1024);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(pushawayfromwalls(&x, &y, &z, &s, 128, 1024, 1024), 0);  // free: stays
    EXPECT_EQ(x, 1920);

    s = -1;
    EXPECT_EQ(pushawayfromwalls(&x, &y, &z, &s, 128, 1024, 1024), -1);
    x = 4146, y = 50, s = 1;
    EXPECT_EQ(pushawayfromwalls(&x, &y, &z, &s, 200, 1024, 1024), -1);  // stuck
}

TEST_F(ClipMoveTest, PushAwayTakesSixteenStepsAPushAndThirtyOnePushesAtMost) {
    // One wall in reach (the north one, steps of 8 south): a push moves 16
    // steps at most, and the 32nd push reports the object stuck even when it
    // would free it.
    MapBuilder b;
    b.addsector(MapBuilder::box(0, 0, 16384, 16384), -16384, 0);
    ASSERT_EQ(b.load(), 0);
    struct Case {
        int32_t walldist, result, y;
    } cases[] = {
        {128, 0, 124},    // clear once 124 away (walldist - 4): 3 steps in one push
        {1000, 0, 996},   // 112 steps: 7 pushes
        {3972, 0, 3972},  // 484 steps: 31 pushes
        {4100, -1, 4100},  // 500 steps: the 32nd push frees it, too late
    };
    for (const Case& c : cases) {
        int32_t x = 8192, y = 100, z = -4000;
        int16_t s = 0;
        EXPECT_EQ(pushawayfromwalls(&x, &y, &z, &s, c.walldist, 1024, 1024), c.result) << c.walldist;
        EXPECT_EQ(y, c.y) << c.walldist;
        EXPECT_EQ(x, 8192) << c.walldist;
    }
}

TEST_F(ClipMoveTest, SlidesAlongSlantedWallsAndWedgesInAcuteCornersExactly) {
    // A room with its south-east corner cut by a diagonal wall, and a
    // triangle with 60-degree corners. The expected points were worked out
    // apart from this code, from the rules of the clip lines (each wall
    // moved out by walldist on both axes), the slide's projection onto the
    // line, the keeping away and the wedge test.
    MapBuilder b;
    b.addsector({{0, 0}, {4096, 0}, {4096, 2048}, {2048, 4096}, {0, 4096}}, -16384, 0);
    b.addsector({{6000, 0}, {9000, 0}, {7500, 2598}}, -16384, 0);
    ASSERT_EQ(b.load(), 0);
    struct Case {
        int32_t x, y;
        int16_t sector;
        int32_t dx, dy, walldist;
        int32_t endx, endy, hit;
    } cases[] = {
        // Slides along the diagonal wall 2 (x + y = 6144, kept to x + y < 5888).
        {3000, 2500, 0, 1000, 600, 128, 3393, 2493, wallcode(2)},
        {3000, 2500, 0, 1500, 200, 128, 3843, 2043, wallcode(2)},
        {3600, 1000, 0, 900, 2500, 128, 3443, 2443, wallcode(2)},
        // Along the west wall after meeting it at a slant.
        {1000, 1000, 0, -1500, -700, 128, 129, 300, wallcode(4)},
        // Into the triangle's corners: wedged where the second wall stops it.
        {7500, 1800, 1, 0, 1500, 128, 7500, 2248, wallcode(7)},
        {7400, 1500, 1, 300, 1500, 128, 7666, 1960, wallcode(7)},
        {7700, 2000, 1, -100, 900, 64, 7500, 2422, wallcode(6)},
        {6500, 300, 1, -900, -200, 128, 6401, 129, wallcode(7)},
    };
    for (const Case& c : cases) {
        mover m;
        m.x = c.x, m.y = c.y, m.sector = c.sector;
        EXPECT_EQ(m.move(c.dx, c.dy, c.walldist), c.hit) << c.x << "," << c.y << " by " << c.dx << "," << c.dy;
        EXPECT_EQ(m.x, c.endx) << c.x << "," << c.y << " by " << c.dx << "," << c.dy;
        EXPECT_EQ(m.y, c.endy) << c.x << "," << c.y << " by " << c.dx << "," << c.dy;
        EXPECT_EQ(m.sector, c.sector);
    }
}

TEST_F(ClipMoveTest, WallSpriteEndCapsAndFloorSpriteEdgesClipExactly) {
    // A 32 x 32 tile at scale 64 (512 units) standing as a wall sprite or
    // lying as a floor sprite in the middle of a room; expected points worked
    // out apart from this code, from its footprint, the sides and end cap of
    // a wall sprite and the widened edges of a floor sprite.
    struct Case {
        uint16_t cstat;
        int16_t ang;
        int32_t z;
        int32_t x, y, dx, dy;
        int32_t endx, endy, hit;
    } cases[] = {
        {0x11, 512, 0, 1700, 1500, 0, 1000, 1700, 2500, 0},                  // just past the end cap
        {0x11, 512, 0, 2400, 1500, -10, 1000, 2392, 2500, spritecode(0)},    // along the far end cap
        {0x11, 512, 0, 2000, 1500, 0, 1000, 2000, 1957, spritecode(0)},      // into its side
        {0x11, 300, 0, 1600, 1400, 300, 1000, 1730, 2176, spritecode(0)},    // a slanted one
        {0x21, 0, -3500, 2048, 1400, 0, 1000, 2046, 1701, spritecode(0)},    // a floor sprite's edge
        {0x21, 0, -3500, 1500, 1500, 900, 900, 2398, 1699, spritecode(0)},   // sliding along it
        {0x21, 300, -3500, 1500, 1700, 1000, 300, 2146, 1536, spritecode(0)},
        {0x21, 300, -3500, 2600, 2600, -900, -800, 2195, 2370, spritecode(0)},
    };
    for (const Case& c : cases) {
        MapBuilder b;
        int32_t s = b.addsector(MapBuilder::box(0, 0, 4096, 4096), -16384, 0);
        b.setstart(100, 100, -4000, 0, int16_t(s));
        int32_t i = b.addsprite(s, 2048, 2048, c.z, 10);
        b.sprite(i).cstat = c.cstat;
        b.sprite(i).ang = c.ang;
        b.sprite(i).scalex = b.sprite(i).scaley = 64;
        b.sprite(i).clipdist = 0;
        ASSERT_EQ(b.load(), 0);
        mover m;
        m.x = c.x, m.y = c.y;
        EXPECT_EQ(m.move(c.dx, c.dy), c.hit) << c.cstat << " from " << c.x << "," << c.y;
        EXPECT_EQ(m.x, c.endx) << c.cstat << " from " << c.x << "," << c.y;
        EXPECT_EQ(m.y, c.endy) << c.cstat << " from " << c.x << "," << c.y;
    }
}

}  // namespace
