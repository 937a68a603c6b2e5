/*
 * Checks traceray, findnearesttag and lineofsight against small maps whose hit points can be
 * worked out by hand. A test describes rooms and sprites in a MapBuilder, loads them into the
 * engine's global arrays, then casts rays and compares what was hit and where. The builder's
 * sector and sprite numbers are used as indexes into the loaded arrays, while wall numbers are
 * looked up by position after loading. Flags, tags and slopes are often changed directly in those
 * arrays between calls, so the order of statements within a test matters. Z grows downward: the
 * basic room has its floor at 0 and its ceiling at -16384.
 */
#include "engine/trace.h"

#include <gtest/gtest.h>

#include "engine/clipmove.h"
#include "engine/geometry.h"
#include "engine/tiles.h"
#include "tests/engine/roomtest.h"
#include "tests/support/enginetables.h"
#include "tests/support/mapwriter.h"

namespace {

using support::MapBuilder;

// Finds a wall by its start point, searching only the given sector's own run of walls, and returns
// -1 if none starts there. The sector matters because rooms that touch have walls starting at the
// same corner. It reads the loaded arrays, so call it after load().
int32_t wallat(int32_t sector, int32_t x, int32_t y) {
    for (int32_t w = sectors[sector].firstwall; w < sectors[sector].firstwall + sectors[sector].wallsinsector; w++)
        if (walls[w].x == x && walls[w].y == y) return w;
    return -1;
}

// The presets 7 and 99 differ from the -1, 0 and 1 that the tests expect in these fields, so an
// output that traceray leaves unwritten cannot pass for a correct one.
struct hit {
    int16_t sector = 7, wall = 7, sprite = 7;
    int32_t x = 0, y = 0, z = 0;
    int32_t result = 99;
};

// Starts from a fresh hit on each call, so nothing carries over from an earlier ray. Only the
// ratio of vx, vy and vz sets the slope of the path: 4096 and 16384 mean 4 units of z for 1 of x.
hit trace(int32_t x, int32_t y, int32_t z, int32_t sector, int32_t vx, int32_t vy, int32_t vz,
          uint32_t cliptype = CLIPMASK_TRACE) {
    hit h;
    h.result = traceray(x, y, z, sector, vx, vy, vz, &h.sector, &h.wall, &h.sprite, &h.x, &h.y, &h.z, cliptype);
    return h;
}

class TraceTest : public RoomTest {
protected:
    // Room 0 and, east of it, room 1 whose opening runs from ceiling to floor.
    static void tworooms(MapBuilder& b, int32_t ceiling, int32_t floor) {
        room(b);
        b.addsector(MapBuilder::box(2048, 0, 4096, 2048), ceiling, floor);
        // Joining has to follow both sectors, since it pairs the edges they share at x 2048 into a
        // portal.
        b.joinall();
    }
};

TEST_F(TraceTest, RaysMeetFloorsCeilingsAndWalls) {
    MapBuilder b;
    room(b);
    ASSERT_EQ(b.load(), 0);
    hit down = trace(500, 700, -4000, 0, 0, 0, 16384);
    EXPECT_EQ(down.result, 0);
    EXPECT_EQ(down.sector, 0);
    EXPECT_EQ(down.wall, -1);
    EXPECT_EQ(down.sprite, -1);
    EXPECT_EQ(down.x, 500);
    EXPECT_EQ(down.y, 700);
    EXPECT_EQ(down.z, 0);

    hit up = trace(500, 700, -4000, 0, 0, 0, -16384);
    EXPECT_EQ(up.sector, 0);
    EXPECT_EQ(up.wall, -1);
    EXPECT_EQ(up.z, -16384);

    hit east = trace(500, 700, -4000, 0, 16384, 0, 0);
    EXPECT_EQ(east.sector, 0);
    EXPECT_EQ(east.wall, wallat(0, 2048, 0));
    EXPECT_EQ(east.sprite, -1);
    EXPECT_EQ(east.x, 2048);
    EXPECT_EQ(east.y, 700);
    EXPECT_EQ(east.z, -4000);

    // The floor is 4000 below the start, so the ray travels 4000 / 4 = 1000 in x and lands at
    // 1500.
    hit slant = trace(500, 700, -4000, 0, 4096, 0, 16384);  // down, 4 in z for 1 in x
    EXPECT_EQ(slant.sector, 0);
    EXPECT_EQ(slant.wall, -1);
    EXPECT_EQ(slant.x, 1500);
    EXPECT_EQ(slant.z, 0);
    // At 1 in z for 1 in x the floor would be reached at x 4500, but the wall at 2048 comes first,
    // after 1548 units.
    hit shallow = trace(500, 700, -4000, 0, 16384, 0, 16384);  // the floor lies beyond the wall
    EXPECT_EQ(shallow.wall, wallat(0, 2048, 0));
    EXPECT_EQ(shallow.x, 2048);
    EXPECT_EQ(shallow.z, -4000 + 1548);
}

TEST_F(TraceTest, NoSectorAndAZeroLengthSlopeLine) {
    MapBuilder b;
    // The first two points coincide, which gives the sector's first wall, the hinge of its slope,
    // no length.
    int32_t s = b.addsector({{0, 0}, {0, 0}, {2048, 0}, {2048, 2048}, {0, 2048}}, -16384, 0);
    b.sector(s).floorflags = PLANE_SLOPED;
    b.sector(s).floorslope = 512;
    ASSERT_EQ(b.load(), 0);
    // An invalid start sector gives result -1, whereas a valid start that meets nothing gives
    // result 0 with sector -1, as the next ray shows.
    hit none = trace(500, 700, -4000, -1, 0, 0, 16384);
    EXPECT_EQ(none.result, -1);
    EXPECT_EQ(none.sector, -1);
    EXPECT_EQ(none.wall, -1);
    EXPECT_EQ(none.sprite, -1);
    // The first wall has no length, so the sloped floor is never hit.
    hit down = trace(500, 700, -4000, 0, 0, 0, 16384);
    EXPECT_EQ(down.result, 0);
    EXPECT_EQ(down.sector, -1);
    // The ceiling is flat and does not depend on the first wall, so it is still hit.
    hit up = trace(500, 700, -4000, 0, 0, 0, -16384);
    EXPECT_EQ(up.sector, 0);
    EXPECT_EQ(up.z, -16384);
}

TEST_F(TraceTest, SlopedFloorIsMetWhereItLies) {
    MapBuilder b;
    int32_t s = room(b);
    b.sector(s).floorflags = PLANE_SLOPED;
    b.sector(s).floorslope = 256;  // falls one unit per unit south of the north wall
    ASSERT_EQ(b.load(), 0);
    hit down = trace(500, 700, -4000, 0, 0, 0, 16384);
    EXPECT_EQ(down.sector, 0);
    EXPECT_EQ(down.x, 500);
    EXPECT_EQ(down.y, 700);
    EXPECT_EQ(down.z, 700);
    // After t units south the ray is at z 2t and the floor at 700 + t. They meet at t = 700, hence
    // y 1400 and z 1400.
    hit slant = trace(500, 700, 0, 0, 0, 16384, 32768);  // south, 2 down for 1 south
    EXPECT_EQ(slant.sector, 0);
    EXPECT_EQ(slant.wall, -1);
    EXPECT_EQ(slant.x, 500);
    EXPECT_EQ(slant.y, 1400);
    EXPECT_EQ(slant.z, 1400);
    // A slope and a direction without round numbers: the exact point of the
    // plane's integer formula, rounded down where it falls between units.
    sectors[s].floorslope = -333;
    hit odd = trace(1517, 233, -2999, 0, -777, 555, 3333);
    EXPECT_EQ(odd.sector, 0);
    EXPECT_EQ(odd.wall, -1);
    // The exact meeting point is near x 1000.4, y 601.99, z -783.06. Rounding down takes the
    // negative z to -784, not -783, and keeps y at 601.
    EXPECT_EQ(odd.x, 1000);
    EXPECT_EQ(odd.y, 601);
    EXPECT_EQ(odd.z, -784);
}

TEST_F(TraceTest, SlopedCeilingIsMetWhereItLies) {
    MapBuilder b;
    int32_t s = room(b);
    b.sector(s).ceilingflags = PLANE_SLOPED;
    b.sector(s).ceilingslope = -256;  // rises one unit per unit south of the north wall
    ASSERT_EQ(b.load(), 0);
    hit up = trace(500, 700, -4000, 0, 0, 0, -16384);
    EXPECT_EQ(up.sector, 0);
    EXPECT_EQ(up.wall, -1);
    EXPECT_EQ(up.x, 500);
    EXPECT_EQ(up.y, 700);
    EXPECT_EQ(up.z, -16384 - 700);
    // After t units north the ray is at z -4000 - 8t and the ceiling at -16384 - (1900 - t). They
    // meet at t = 14284 / 9, about 1587.1, so y is 312.9 and z -16696.9 before rounding down.
    hit slant = trace(500, 1900, -4000, 0, 0, -2048, -16384);  // north, 8 up for 1 north
    EXPECT_EQ(slant.sector, 0);
    EXPECT_EQ(slant.wall, -1);
    EXPECT_EQ(slant.x, 500);
    EXPECT_EQ(slant.y, 312);
    EXPECT_EQ(slant.z, -16697);
    sectors[s].ceilingslope = -300;
    // The meeting point lies about 1.09 times the direction vector away, so this also shows that
    // the vector gives a direction and not a maximum length.
    hit odd = trace(1700, 1300, -9001, 0, -311, -333, -7777);
    EXPECT_EQ(odd.wall, -1);
    EXPECT_EQ(odd.x, 1360);
    EXPECT_EQ(odd.y, 936);
    EXPECT_EQ(odd.z, -17482);
    sectors[s].ceilingslope = -256;
    EXPECT_EQ(trace(500, 700, -4000, 0, 0, 0, 16384).z, 0);  // the flat floor is still there
}

TEST_F(TraceTest, PortalsPassOpeningsAndStopBelowThem) {
    // The opening spans z -3000 to 0. A ray exactly on the top edge counts as stopped, and the two
    // flag cases separate bit 0x40, which stops traces, from bit 0x01, which does not.
    struct Case {
        const char* what;
        int32_t z;
        uint16_t cstat;
        bool passes;
    } cases[] = {
        {"inside the opening", -1000, 0, true},
        {"above the opening", -4000, 0, false},
        {"on its top edge", -3000, 0, false},
        {"portal that blocks traces", -1000, 0x40, false},
        {"portal that only blocks movement", -1000, 0x01, true},
    };
    for (const Case& c : cases) {
        // The map is rebuilt for each case, so a portal flag set for one case is gone in the next.
        MapBuilder b;
        tworooms(b, -3000, 0);
        ASSERT_EQ(b.load(), 0);
        int32_t portal = wallat(0, 2048, 0);
        // Only room 0's side of the portal is flagged, because that is the side an eastbound ray
        // meets.
        walls[portal].cstat = c.cstat;
        hit h = trace(500, 700, c.z, 0, 16384, 0, 0);
        if (c.passes) {
            EXPECT_EQ(h.sector, 1) << c.what;
            EXPECT_EQ(h.wall, wallat(1, 4096, 0)) << c.what;
            EXPECT_EQ(h.x, 4096) << c.what;
        } else {
            // A stopped ray reports the sector it was travelling in, not the one behind the
            // portal.
            EXPECT_EQ(h.sector, 0) << c.what;
            EXPECT_EQ(h.wall, portal) << c.what;
            EXPECT_EQ(h.x, 2048) << c.what;
        }
    }
}

TEST_F(TraceTest, SpritesOnTheRay) {
    struct Case {
        const char* what;
        uint16_t cstat;
        int32_t offset;  // of the sprite across the ray
        int32_t all;     // traceallsprites
        bool hits;
    } cases[] = {
        {"hitscan sprite on the ray", SPRITE_HITSCAN, 0, 0, true},
        {"near its edge", SPRITE_HITSCAN, 150, 0, true},
        {"past its edge", SPRITE_HITSCAN, 200, 0, false},
        {"blocking only", SPRITE_BLOCKING, 0, 0, false},
        {"every sprite while picking", 0, 0, 1, true},
    };
    for (const Case& c : cases) {
        MapBuilder b;
        room(b);
        // The sprite stands on the floor and reaches up to z -8192, so the ray at z -4000 crosses
        // it at mid-height and only the sideways offset decides between hit and miss.
        int32_t s = b.addsprite(0, 1500, 700 + c.offset, 0, 10);  // 2048 wide at scale 64, 8192 tall
        b.sprite(s).cstat = c.cstat;
        ASSERT_EQ(b.load(), 0);
        traceallsprites = c.all;
        hit h = trace(500, 700, -4000, 0, 16384, 0, 0);
        // This is global state, so it is put back right after the trace; otherwise later rays
        // would hit sprites lacking the hitscan flag.
        traceallsprites = 0;
        if (c.hits) {
            EXPECT_EQ(h.sprite, s) << c.what;
            EXPECT_EQ(h.wall, -1) << c.what;
            EXPECT_EQ(h.sector, 0) << c.what;
            EXPECT_EQ(h.x, 1500) << c.what;
            EXPECT_EQ(h.y, 700) << c.what;
            EXPECT_EQ(h.z, -4000) << c.what;
        } else {
            EXPECT_EQ(h.sprite, -1) << c.what;
            EXPECT_EQ(h.x, 2048) << c.what;
        }
    }

    MapBuilder b;
    room(b);
    int32_t plate = b.addsprite(0, 1000, 700, -2000, 11);  // 256 square at scale 16
    // Bit 0x20 lays the sprite flat, so it is met from above at a single z; bit 0x10 on the board
    // below stands it upright like a wall.
    b.sprite(plate).cstat = SPRITE_HITSCAN | 0x20;
    b.sprite(plate).scalex = b.sprite(plate).scaley = 16;
    int32_t board = b.addsprite(0, 1800, 700, 0, 11);  // north-south, 16384 tall
    b.sprite(board).cstat = SPRITE_HITSCAN | 0x10;
    ASSERT_EQ(b.load(), 0);
    hit onto = trace(500, 700, -4000, 0, 4096, 0, 16384);  // reaches z -2000 at x 1000
    EXPECT_EQ(onto.sprite, plate);
    EXPECT_EQ(onto.x, 1000);
    EXPECT_EQ(onto.z, -2000);
    // A level ray at z -4000 passes 2000 above the plate and goes on to the board.
    hit past = trace(500, 700, -4000, 0, 16384, 0, 0);
    EXPECT_EQ(past.sprite, board);
    EXPECT_EQ(past.x, 1800);
    // An eastbound ray reaches the board from the west, its back, and so passes through a
    // one-sided sprite.
    sprites[board].cstat |= SPRITE_ONESIDED;  // its front faces east
    EXPECT_EQ(trace(500, 700, -4000, 0, 16384, 0, 0).sprite, -1);

    // A sprite as near as the wall behind it is the one hit.
    MapBuilder w;
    room(w);
    int32_t flush = w.addsprite(0, 2048, 700, 0, 11);
    w.sprite(flush).cstat = SPRITE_HITSCAN | 0x10;
    ASSERT_EQ(w.load(), 0);
    hit onwall = trace(500, 700, -4000, 0, 16384, 0, 0);
    EXPECT_EQ(onwall.sprite, flush);
    EXPECT_EQ(onwall.wall, -1);
    EXPECT_EQ(onwall.x, 2048);
}

TEST_F(TraceTest, NearestTagInReach) {
    MapBuilder b;
    tworooms(b, -16384, 0);
    int32_t s = b.addsprite(0, 1500, 1024, 0, 10);
    ASSERT_EQ(b.load(), 0);
    const int32_t east = wallat(0, 2048, 0);
    // Results are read from the tagfound globals, as the output pointers are null. Setting them to
    // 123 first proves that each search writes them, even when it finds nothing.
    auto look = [](int32_t range, int32_t mask) {
        tagfoundsector = tagfoundwall = tagfoundsprite = 123;
        tagfounddistance = 123;
        return findnearesttag(1024, 1024, -4000, 0, 0, nullptr, nullptr, nullptr, nullptr, range, mask);
    };

    EXPECT_EQ(look(1280, 3), 0);
    EXPECT_EQ(tagfoundsector, -1);  // nothing is tagged yet
    EXPECT_EQ(tagfoundwall, -1);
    EXPECT_EQ(tagfoundsprite, -1);
    EXPECT_EQ(tagfounddistance, 0);

    sectors[1].lotag = 7;
    look(1280, 1);
    EXPECT_EQ(tagfoundsector, 1);
    EXPECT_EQ(tagfoundwall, -1);
    EXPECT_EQ(tagfounddistance, 1023);  // the crossing lands just short of the wall
    // The portal is 1024 units from the start, beyond a reach of 1000.
    look(1000, 1);
    EXPECT_EQ(tagfoundsector, -1);  // out of reach
    look(0, 3);
    EXPECT_EQ(tagfoundsector, -1);
    EXPECT_EQ(tagfounddistance, 0);

    sectors[1].lotag = 0;
    walls[east].hitag = 3;
    look(1280, 1);
    EXPECT_EQ(tagfoundwall, -1);  // hitags only with mask bit 1
    look(1280, 3);
    EXPECT_EQ(tagfoundwall, east);
    EXPECT_EQ(tagfoundsector, -1);

    sprites[s].lotag = 9;
    look(1280, 1);
    EXPECT_EQ(tagfoundsprite, s);
    EXPECT_EQ(tagfounddistance, 476);
    // A sprite and a wall can be reported by the same search. The single distance then belongs to
    // the nearer one, here the sprite at 1500 - 1024 = 476.
    look(1280, 3);
    EXPECT_EQ(tagfoundsprite, s);
    EXPECT_EQ(tagfoundwall, east);
    EXPECT_EQ(tagfounddistance, 476);
    look(400, 3);
    EXPECT_EQ(tagfoundsprite, -1);  // beyond the reach
    EXPECT_EQ(tagfoundwall, -1);

    // Unlike traceray, a search without a start sector returns 0, the same as one that finds
    // nothing.
    EXPECT_EQ(findnearesttag(1024, 1024, -4000, -1, 0, nullptr, nullptr, nullptr, nullptr, 1280, 3), 0);
    EXPECT_EQ(tagfoundsprite, -1);
}

TEST_F(TraceTest, LineOfSight) {
    MapBuilder b;
    int32_t a = room(b);
    b.addloop(a, MapBuilder::box(900, 1400, 1100, 1600));  // a solid pillar
    b.addsector(MapBuilder::box(2048, 0, 4096, 2048), -3000, 0);
    b.joinall();
    ASSERT_EQ(b.load(), 0);
    const int32_t portal = wallat(0, 2048, 0);
    // Both ends carry a sector number, and sight fails if the line does not end in the sector
    // named, even when nothing stands between the points. With equal x and y the answer rests on
    // the sector numbers, so a height difference of 8000 is still seen.
    struct Case {
        const char* what;
        int32_t x1, y1, z1, s1, x2, y2, z2, s2;
        uint16_t portalcstat;
        int32_t sees;
    } cases[] = {
        {"same room", 500, 500, -4000, 0, 1500, 900, -4000, 0, 0, 1},
        {"across the pillar", 500, 1500, -4000, 0, 1500, 1500, -4000, 0, 0, 0},
        {"past the pillar", 500, 1300, -4000, 0, 1500, 1300, -4000, 0, 0, 1},
        {"through the opening", 1000, 1000, -1000, 0, 3000, 1000, -1000, 1, 0, 1},
        {"above the opening", 1000, 1000, -4000, 0, 3000, 1000, -4000, 1, 0, 0},
        {"portal blocking sight", 1000, 1000, -1000, 0, 3000, 1000, -1000, 1, 0x20, 0},
        {"portal blocking movement", 1000, 1000, -1000, 0, 3000, 1000, -1000, 1, 0x01, 1},
        {"wrong sector at the end", 1000, 1000, -1000, 0, 1500, 1000, -1000, 1, 0, 0},
        {"a point with itself", 700, 700, -1000, 0, 700, 700, -9000, 0, 0, 1},
        {"itself under two numbers", 700, 700, -1000, 0, 700, 700, -1000, 1, 0, 0},
        {"no start sector", 700, 700, -1000, -1, 900, 700, -1000, 0, 0, 0},
        {"back the other way", 3000, 1000, -1000, 1, 1000, 1000, -1000, 0, 0, 1},
    };
    for (const Case& c : cases) {
        // One map serves all the cases, so the flags are written anew each time, zeros included.
        // Both sides of the portal get them, so the setting holds whichever room the line starts
        // in.
        walls[portal].cstat = c.portalcstat;
        walls[walls[portal].otherwall].cstat = c.portalcstat;
        EXPECT_EQ(lineofsight(c.x1, c.y1, c.z1, c.s1, c.x2, c.y2, c.z2, c.s2), c.sees) << c.what;
    }
}

}  // namespace
