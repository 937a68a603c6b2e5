/*
 * Checks the engine's plan geometry: angles and rotation, which sector holds a point, sloped
 * heights, wall loops, and the floor and ceiling found around a position. Where a map is needed, a
 * test describes sectors and sprites to a builder, may join matching walls into portals, and then
 * loads the result into the global sectors, walls and sprites. The functions under test read those
 * globals, and some tests change them after loading to reach a special case. Numbers handed out by
 * the builder index the globals once the map is loaded. z grows downward, so a ceiling has a
 * smaller z than its floor.
 */
#include "engine/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/clipmove.h"
#include "engine/palette.h"
#include "engine/tiles.h"
#include "tests/support/enginetables.h"
#include "tests/support/mapwriter.h"

namespace {

using support::MapBuilder;

// The engine's tables are loaded before each test. A failed ASSERT in SetUp makes gtest skip the
// test body, so nothing runs on missing tables.
class GeometryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(support::loadenginetables()); }
};

// The walls of a sector as (start, end) pairs, to compare layouts.
std::vector<std::vector<int32_t>> wallsof(int32_t sector) {
    std::vector<std::vector<int32_t>> out;
    const sectorrecord& s = sectors[sector];
    // A wall stores its start; its end is the start of the wall at nextpoint, which closes the
    // loop after the last wall. Comparing coordinates instead of links lets a layout be recognised
    // after its walls are renumbered.
    for (int32_t w = s.firstwall; w < s.firstwall + s.wallsinsector; w++)
        out.push_back({walls[w].x, walls[w].y, walls[walls[w].nextpoint].x, walls[walls[w].nextpoint].y});
    return out;
}

TEST_F(GeometryTest, VectorAngleOfAxesDiagonalsAndSlopes) {
    // A full turn is 2048 units, counted from +x towards +y, so +y is 512. A zero vector gives 0.
    // The INT32_MIN rows would overflow if a component were negated in 32 bits.
    struct Case {
        int32_t dx, dy, angle;
    } cases[] = {
        {0, 0, 0},       {1, 0, 0},         {0, 1, 512},        {-1, 0, 1024},        {0, -1, 1536},
        {5, 5, 256},     {-5, -5, 1280},    {-5, 5, 768},       {5, -5, 1792},        {1000, 1, 0},
        {160, 80, 152},  {-160, -80, 1024 + 152},
        {INT32_MIN, 1, 1024}, {3, INT32_MIN, 1536},
    };
    for (const Case& c : cases) EXPECT_EQ(vectorangle(c.dx, c.dy), c.angle) << c.dx << ", " << c.dy;
}

TEST_F(GeometryTest, VectorAngleIsAsNearToTheTrueAngleOnEverySide) {
    // The slope index truncates to 1/160 steps (about 2 angle units near the
    // axes, and the step around 0 covers both signs), and each table entry
    // answers for two such steps, so near the axes no table does better than
    // about 3 units. Over 20000 directions the worst error is 3.06 units and
    // the mean 0.55 (the table of plain arctangents: 4.06 and 1.64).
    auto error = [](int32_t dx, int32_t dy) {
        double truth = std::atan2(double(dy), double(dx)) * 2048.0 / (2.0 * M_PI);
        // Wraps the difference into -1024 to 1024, since 2047 and -1 are the same direction. For
        // an angle of 2047 and a truth of -2, 2049 + 3072 = 5121 leaves 1025 modulo 2048, an error
        // of 1.
        double d = std::fmod(vectorangle(dx, dy) - truth + 3072.0, 2048.0) - 1024.0;
        return d;
    };
    double worst = 0, sum = 0;
    const int32_t kDirections = 20000;
    for (int32_t k = 0; k < kDirections; k++) {
        // The offset of 0.37 keeps the directions off the exact axes and diagonals. The length of
        // 1e6 makes the rounding to integers too small to matter.
        double r = (k + 0.37) * 2.0 * M_PI / kDirections;
        int32_t dx = int32_t(std::lround(1e6 * std::cos(r))), dy = int32_t(std::lround(1e6 * std::sin(r)));
        double e = std::abs(error(dx, dy));
        worst = std::max(worst, e);
        sum += e;
    }
    EXPECT_LE(worst, 3.06);
    EXPECT_LT(sum / kDirections, 0.55);
    // Every side of every axis is held to the same bound.
    struct Pair {
        int32_t dx, dy;
    } pairs[] = {{100, 1}, {100, 2}, {1, 100}, {-100, 3}, {-7, 1000}, {1000, 7}, {500, 123}};
    for (const Pair& p : pairs)
        for (int32_t sx : {1, -1})
            for (int32_t sy : {1, -1})
                EXPECT_LE(std::abs(error(sx * p.dx, sy * p.dy)), 3.06) << sx * p.dx << "," << sy * p.dy;
}

// The state is multiplied by 27584621 and increased by 1, and the result is its upper 16 bits.
// From 0 the state becomes 1, whose upper half is 0; then 27584622, and 27584622 >> 16 is 420.
TEST_F(GeometryTest, RandomGeneratorFirstValues) {
    randomstate = 0;
    EXPECT_EQ(enginerandom(), 0);
    EXPECT_EQ(randomstate, 1u);
    EXPECT_EQ(enginerandom(), 420);
    EXPECT_EQ(randomstate, 27584622u);
    randomstate = 0xFFFFFFFFu;  // wraps modulo 2^32
    EXPECT_EQ(enginerandom(), int32_t((0xFFFFFFFFu * 27584621u + 1u) >> 16));
}

TEST_F(GeometryTest, RotateAboutACentre) {
    int32_t x, y;
    // The centre comes first, then the point, then the angle. A quarter turn takes +x to +y.
    rotatexy(0, 0, 1000, 0, 512, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 1000);
    rotatexy(100, 100, 1100, 100, 1024, &x, &y);
    EXPECT_EQ(x, -900);
    EXPECT_EQ(y, 100);
    rotatexy(0, 0, 1000, 0, 256, &x, &y);
    // The sine table is scaled by 1 << 14, and a cosine is the sine 512 units further on, hence
    // index 768 for an angle of 256.
    EXPECT_EQ(x, (1000 * sinetable[768]) >> 14);
    EXPECT_EQ(y, (1000 * sinetable[256]) >> 14);
}

TEST_F(GeometryTest, PointInConcaveAndHoledSectors) {
    MapBuilder b;
    // An L shape: the quarter with both x and y above 1024 is missing, which is where (1536, 1536)
    // falls.
    int32_t l = b.addsector({{0, 0}, {2048, 0}, {2048, 1024}, {1024, 1024}, {1024, 2048}, {0, 2048}}, -8192, 0);
    int32_t holed = b.addsector(MapBuilder::box(4096, 0, 6144, 2048), -8192, 0);
    // A second loop cuts a hole. (5120, 1024) lies in it and is outside the sector, while (5120,
    // 1500), just south of the hole, is inside.
    b.addloop(holed, MapBuilder::box(4864, 768, 5376, 1280));
    ASSERT_EQ(b.load(), 0);
    // inside is -1 when the sector number itself is bad. The map has sectors 0 and 1, so 2 is the
    // first number past the end.
    struct Case {
        int32_t x, y, sector, inside;
    } cases[] = {
        {512, 512, l, 1},      {1536, 512, l, 1},      {512, 1536, l, 1},     {1536, 1536, l, 0},
        {3000, 500, l, 0},     {-1, 500, l, 0},        {4352, 256, holed, 1}, {5120, 1024, holed, 0},
        {5120, 1500, holed, 1}, {7000, 1000, holed, 0}, {512, 512, -1, -1},   {512, 512, 2, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pointinsector(c.x, c.y, c.sector), c.inside) << c.x << ", " << c.y << " in " << c.sector;
}

TEST_F(GeometryTest, FindSectorKeepsTheRightOneAndScansFromTheTopDown) {
    MapBuilder b;
    b.addsector(MapBuilder::box(0, 0, 1024, 1024), -8192, 0);
    b.addsector(MapBuilder::box(1024, 0, 2048, 1024), -8192, 0);
    // Sector 2 overlaps sector 0 without a portal, over a different height range.
    b.addsector(MapBuilder::box(0, 0, 512, 512), -20000, -10000);
    b.joinall();
    ASSERT_EQ(b.load(), 0);
    // s is both the guess and the answer. The guessed sector is tried first, then its neighbours,
    // then the whole map; -1 means that no sector holds the point.
    int16_t s = 0;
    findsector(100, 100, &s);
    EXPECT_EQ(s, 0);  // holds the point: kept
    s = -1;
    findsector(100, 100, &s);
    EXPECT_EQ(s, 2);  // the scan starts at the highest number
    s = 0;
    findsector(1500, 500, &s);
    EXPECT_EQ(s, 1);  // through the neighbour
    s = 1;
    // A valid guess is not kept when the point lies outside the map.
    findsector(9000, 9000, &s);
    EXPECT_EQ(s, -1);
    s = -1;
    findsectorz(100, 100, -4000, &s);
    EXPECT_EQ(s, 0);  // sector 2 doesn't hold that height
    // No sector 5000 exists, so the guess is passed over. A z of -15000 is above sector 0's
    // ceiling at -8192 but within sector 2's range of -20000 to -10000.
    s = 5000;
    findsectorz(100, 100, -15000, &s);
    EXPECT_EQ(s, 2);
}

TEST_F(GeometryTest, SlopedPlaneHeightsAndTilting) {
    MapBuilder b;
    b.addsector(MapBuilder::box(0, 0, 1024, 1024), -8192, 0);
    ASSERT_EQ(b.load(), 0);
    // Slopes are measured from the first wall, which is 1024 long. The exact heights expected
    // below need its root to be exact too.
    ASSERT_EQ(tablesqrt(1024 * 1024), 1024);
    // Flat: the stored heights everywhere.
    for (int32_t y : {0, 300, 1000}) {
        EXPECT_EQ(floorheightat(0, 500, y), 0);
        EXPECT_EQ(ceilingheightat(0, 500, y), -8192);
    }
    // The first wall runs (0, 0) -> (1024, 0): a slope of 256 falls one unit per unit south.
    sectors[0].floorslope = 256;
    sectors[0].floorflags |= PLANE_SLOPED;
    EXPECT_EQ(floorheightat(0, 700, 0), 0);
    EXPECT_EQ(floorheightat(0, 700, 512), 512);
    // The plane carries on beyond the walls: y = -8 is outside the room and still gets a height.
    EXPECT_EQ(floorheightat(0, 700, -8), -8);
    int32_t c, f;
    planeheightsat(0, 10, 512, &c, &f);
    EXPECT_EQ(c, -8192);
    EXPECT_EQ(f, 512);
    sectors[0].floorflags &= uint16_t(~PLANE_SLOPED);
    EXPECT_EQ(floorheightat(0, 700, 512), 0);  // the slope only counts with the bit

    sectors[0].floorslope = 0;
    // At distance 0 from the hinge no slope can change the height, so the call has to leave the
    // floor as it is instead of dividing by that distance.
    tiltfloorto(0, 300, 0, 5000);  // on the first wall's line
    EXPECT_EQ(sectors[0].floorslope, 0);
    EXPECT_EQ(sectors[0].floorflags & PLANE_SLOPED, 0);
    // One unit of height over one unit of distance is a slope of 1 * 256. The sloped bit is set
    // along with it, and cleared again once the slope returns to 0.
    tiltfloorto(0, 300, 1, 1);  // one unit away
    EXPECT_EQ(sectors[0].floorslope, 256);
    EXPECT_NE(sectors[0].floorflags & PLANE_SLOPED, 0);
    EXPECT_EQ(floorheightat(0, 300, 1), 1);
    tiltfloorto(0, 300, 1, 0);  // level again
    EXPECT_EQ(sectors[0].floorslope, 0);
    EXPECT_EQ(sectors[0].floorflags & PLANE_SLOPED, 0);
    // -1024 over a distance of 1024 is -1 per unit, stored as -256.
    tiltceilingto(0, 0, 1024, -8192 - 1024);  // rises 1024 over the room
    EXPECT_EQ(sectors[0].ceilingslope, -256);
    EXPECT_EQ(ceilingheightat(0, 512, 1024), -9216);
    // A bad sector number gives the widest limits there are: a ceiling at INT32_MIN and a floor at
    // INT32_MAX.
    EXPECT_EQ(ceilingheightat(-1, 0, 0), INT32_MIN);
    EXPECT_EQ(floorheightat(3, 0, 0), INT32_MAX);
}

TEST_F(GeometryTest, FindWallSectorOverManySectors) {
    MapBuilder b;
    for (int32_t i = 0; i < 9; i++) b.addsector(MapBuilder::box(i * 1024, 0, i * 1024 + 1024, 1024), -8192, 0);
    // Gives sector 4 seven walls instead of four, so wall number / 4 stops naming the right sector
    // from here on: wall 20 is still in sector 4.
    b.addloop(4, {{4400, 400}, {4500, 400}, {4500, 500}});
    b.join(6, 7);
    ASSERT_EQ(b.load(), 0);
    for (int32_t s = 0; s < sectorcount; s++)
        for (int32_t w = sectors[s].firstwall; w < sectors[s].firstwall + sectors[s].wallsinsector; w++)
            EXPECT_EQ(findwallsector(w), s) << "wall " << w;
    EXPECT_EQ(findwallsector(-1), -1);
    EXPECT_EQ(findwallsector(wallcount), -1);
    // A portal wall answers through its other side, whatever the ranges say.
    int32_t portal = -1;
    for (int32_t w = sectors[6].firstwall; w < sectors[6].firstwall + 4; w++)
        if (walls[w].othersector == 7) portal = w;
    ASSERT_GE(portal, 0);
    // The wall across the portal rightly points back to sector 6. With a false 2 there, a search
    // of the wall ranges would still say 6, so an answer of 2 can only come from the link.
    walls[walls[portal].otherwall].othersector = 2;
    EXPECT_EQ(findwallsector(portal), 2);
}

TEST_F(GeometryTest, AdjacentSectorNearestAboveOrBelow) {
    MapBuilder b;
    int32_t centre = b.addsector(MapBuilder::box(0, 0, 1024, 1024), -8192, 0);
    int32_t west = b.addsector(MapBuilder::box(-1024, 0, 0, 1024), -9000, 100);
    int32_t east = b.addsector(MapBuilder::box(1024, 0, 2048, 1024), -7000, -500);
    int32_t south = b.addsector(MapBuilder::box(0, 1024, 1024, 2048), -8000, -1000);
    b.joinall();
    ASSERT_EQ(b.load(), 0);
    // The third argument picks floors (1) or ceilings (-1), the fourth looks down (1) or up (-1).
    // Below 0 there is only the west floor at 100; above 0, the east floor at -500 is nearer than
    // the south one at -1000.
    EXPECT_EQ(adjacentsectorz(centre, 0, 1, 1), west);
    EXPECT_EQ(adjacentsectorz(centre, 0, 1, -1), east);
    // Starting from -600, the east floor at -500 is no longer above, which leaves the south floor
    // at -1000.
    EXPECT_EQ(adjacentsectorz(centre, -600, 1, -1), south);
    EXPECT_EQ(adjacentsectorz(centre, 200, 1, 1), -1);
    // Of the ceilings below -8192, the south one at -8000 is nearer than the east one at -7000.
    EXPECT_EQ(adjacentsectorz(centre, -8192, -1, 1), south);
    EXPECT_EQ(adjacentsectorz(centre, -8192, -1, -1), west);
    EXPECT_EQ(adjacentsectorz(-1, 0, 1, 1), -1);
}

TEST_F(GeometryTest, PreviousWallAndMovingAJoinedPoint) {
    MapBuilder b;
    for (int32_t gy = 0; gy < 2; gy++)
        for (int32_t gx = 0; gx < 2; gx++)
            b.addsector(MapBuilder::box(gx * 1024, gy * 1024, gx * 1024 + 1024, gy * 1024 + 1024), -8192, 0);
    b.joinall();
    ASSERT_EQ(b.load(), 0);
    // previouswall has to be the inverse of nextpoint for every wall in the map.
    for (int32_t w = 0; w < wallcount; w++) EXPECT_EQ(walls[previouswall(w)].nextpoint, w);

    auto startsat = [](int32_t x, int32_t y) {
        std::vector<int32_t> out;
        for (int32_t w = 0; w < wallcount; w++)
            if (walls[w].x == x && walls[w].y == y) out.push_back(w);
        return out;
    };
    struct Case {
        int32_t x, y, count;  // a point shared by count walls
    } cases[] = {{1024, 1024, 4}, {1024, 0, 2}, {0, 1024, 2}, {2048, 2048, 1}};
    for (const Case& c : cases) {
        std::vector<int32_t> before = startsat(c.x, c.y);
        ASSERT_EQ(int32_t(before.size()), c.count);
        // Moving one wall's start must move every wall that starts at the same point, or the two
        // sides of a portal would come apart. The centre of the grid belongs to four sectors,
        // while (1024, 0) is on the rim, where going round the point runs into walls with no other
        // side.
        movewallpoint(before.back(), c.x + 7, c.y - 3);
        EXPECT_TRUE(startsat(c.x, c.y).empty()) << c.x << ", " << c.y;
        EXPECT_EQ(startsat(c.x + 7, c.y - 3), before);
    }
}

TEST_F(GeometryTest, BoxAgainstLine) {
    // The box reaches r to each side of its centre. The result is 0 when the line misses it, else
    // 1 with the centre on the front or on the line, and 2 with it behind. Contact alone doesn't
    // count: the last box, centred on (0, 20), has its corner (10, 10) exactly on the diagonal and
    // still gives 0.
    struct Case {
        int32_t x, y, x1, y1, x2, y2, r, result;
    } cases[] = {
        {50, 5, 0, 0, 100, 0, 10, 1},     // crosses, centre on the front
        {50, -5, 0, 0, 100, 0, 10, 2},    // crosses, centre behind
        {50, 50, 0, 0, 100, 0, 10, 0},    // clear of it
        {200, 0, 0, 0, 100, 0, 10, 0},    // past its end
        {105, 5, 0, 0, 100, 0, 10, 1},    // overlapping the end
        {5, 50, 0, 100, 0, 0, 10, 1},     // a line going north
        {-5, 50, 0, 100, 0, 0, 10, 2},
        {20, 20, 0, 0, 100, 100, 10, 1},  // a diagonal through the centre
        {0, 20, 0, 0, 100, 100, 10, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(boxtouchesline(c.x, c.y, c.x1, c.y1, c.x2, c.y2, c.r), c.result) << c.x << ", " << c.y;
}

TEST_F(GeometryTest, ZBoundsFromNeighboursAndSprites) {
    definetilesize(10, 32, 32, 0);
    MapBuilder b;
    int32_t room = b.addsector(MapBuilder::box(0, 0, 2048, 2048), -32768, 0);
    int32_t step = b.addsector(MapBuilder::box(2048, 0, 4096, 2048), -30000, -1000);
    b.joinall();
    int32_t below = b.addsprite(room, 512, 512, 0, 10);
    int32_t above = b.addsprite(room, 512, 512, -20000, 10);
    int32_t loose = b.addsprite(room, 1024, 512, 0, 10);
    b.sprite(below).cstat = SPRITE_BLOCKING;
    b.sprite(above).cstat = SPRITE_BLOCKING;
    b.sprite(loose).cstat = SPRITE_HITSCAN;  // blocks traces only
    ASSERT_EQ(b.load(), 0);

    int32_t c, ch, f, fh;
    // Each bound comes with what made it: a sprite or sector number plus HIT_SPRITE or HIT_SECTOR.
    // From -10000 the lower sprite's top is the floor and the upper sprite's foot is the ceiling.
    findzbounds(512, 512, -10000, room, &c, &ch, &f, &fh, 128, CLIPMASK_MOVE);
    EXPECT_EQ(f, -8192);  // the top of the 32 x 64 sprite standing on the floor
    EXPECT_EQ(fh, below + HIT_SPRITE);
    EXPECT_EQ(c, -20000);
    EXPECT_EQ(ch, above + HIT_SPRITE);

    // The sprite here stops traces but not movement, so CLIPMASK_MOVE passes it by and the room's
    // own planes remain.
    findzbounds(1024, 512, -10000, room, &c, &ch, &f, &fh, 128, CLIPMASK_MOVE);
    EXPECT_EQ(f, 0);
    EXPECT_EQ(fh, room + HIT_SECTOR);
    EXPECT_EQ(c, -32768);
    EXPECT_EQ(ch, room + HIT_SECTOR);

    // Within walldist of the portal the step's planes count; further away they don't.
    findzbounds(2000, 1500, -10000, room, &c, &ch, &f, &fh, 128, CLIPMASK_MOVE);
    // 2000 + 128 reaches past the portal at x = 2048. The step's planes are then the tighter ones:
    // its floor is higher and its ceiling lower than the room's.
    EXPECT_EQ(f, -1000);
    EXPECT_EQ(fh, step + HIT_SECTOR);
    EXPECT_EQ(c, -30000);
    EXPECT_EQ(ch, step + HIT_SECTOR);
    // 1800 + 128 = 1928 falls short of the portal.
    findzbounds(1800, 1500, -10000, room, &c, &ch, &f, &fh, 128, CLIPMASK_MOVE);
    EXPECT_EQ(f, 0);
    EXPECT_EQ(fh, room + HIT_SECTOR);

    // Without a sector nothing bounds the point, and -1 stands for no hit.
    findzbounds(512, 512, 0, -1, &c, &ch, &f, &fh, 128, CLIPMASK_MOVE);
    EXPECT_EQ(c, INT32_MIN);
    EXPECT_EQ(f, INT32_MAX);
    EXPECT_EQ(ch, -1);
    EXPECT_EQ(fh, -1);
}

// A neighbour counts only when a point at z could enter it: more than 768
// below its ceiling and above its floor (a sky never stops it), through a
// wall without the blocking bit.
TEST_F(GeometryTest, ZBoundsTakeOnlyNeighboursEnterableAtTheHeight) {
    // The step's floor is at -1000, so z = -1768 is exactly 768 above it and is refused, while
    // -1769 is accepted. Its ceiling at -30000 likewise refuses -29232 and accepts -29231.
    struct Case {
        const char* what;
        int32_t z;
        uint16_t cstat, floorflags, ceilingflags;
        bool counts;
    } cases[] = {
        {"well inside", -10000, 0, 0, 0, true},
        {"768 above its floor", -1768, 0, 0, 0, false},
        {"769 above its floor", -1769, 0, 0, 0, true},
        {"768 below its ceiling", -29232, 0, 0, 0, false},
        {"769 below its ceiling", -29231, 0, 0, 0, true},
        {"under its floor, a sky", -1500, 0, PLANE_PARALLAX, 0, true},
        {"over its ceiling, a sky", -29500, 0, 0, PLANE_PARALLAX, true},
        {"blocking wall", -10000, 1, 0, 0, false},
        {"wall blocking traces only", -10000, 0x40, 0, 0, true},
    };
    for (const Case& c : cases) {
        MapBuilder b;
        int32_t room = b.addsector(MapBuilder::box(0, 0, 2048, 2048), -32768, 0);
        int32_t step = b.addsector(MapBuilder::box(2048, 0, 4096, 2048), -30000, -1000);
        b.sector(step).floorflags = c.floorflags;
        b.sector(step).ceilingflags = c.ceilingflags;
        b.joinall();
        ASSERT_EQ(b.load(), 0);
        // The flags go on the room's side of the portal, the side that is met when leaving the
        // room.
        for (int32_t w = sectors[room].firstwall; w < sectors[room].firstwall + 4; w++)
            if (walls[w].othersector == step) walls[w].cstat = c.cstat;
        int32_t ceil, ceilhit, floor, floorhit;
        findzbounds(2000, 1500, c.z, room, &ceil, &ceilhit, &floor, &floorhit, 128, CLIPMASK_MOVE);
        // When the step is left out, the bounds fall back to the room's own planes at 0 and
        // -32768, and the sector list holds just the room.
        EXPECT_EQ(floor, c.counts ? -1000 : 0) << c.what;
        EXPECT_EQ(floorhit, (c.counts ? step : room) + HIT_SECTOR) << c.what;
        EXPECT_EQ(ceil, c.counts ? -30000 : -32768) << c.what;
        EXPECT_EQ(sectorlistcount, c.counts ? 2 : 1) << c.what;
    }
}

TEST_F(GeometryTest, ZBoundsOverFloorAndWallSprites) {
    definetilesize(11, 64, 64, 0);
    MapBuilder b;
    int32_t room = b.addsector(MapBuilder::box(0, 0, 4096, 4096), -32768, 0);
    // A floor sprite 64 x 64 at scale 16: 256 units square around its centre.
    int32_t plate = b.addsprite(room, 1024, 1024, -4000, 11);
    b.sprite(plate).cstat = SPRITE_BLOCKING | 0x20;
    b.sprite(plate).scalex = b.sprite(plate).scaley = 16;
    int32_t board = b.addsprite(room, 3000, 3000, 0, 11);
    b.sprite(board).cstat = SPRITE_BLOCKING | 0x10;
    ASSERT_EQ(b.load(), 0);

    int32_t c, ch, f, fh;
    findzbounds(1024, 1024, -6000, room, &c, &ch, &f, &fh, 0, CLIPMASK_MOVE);
    EXPECT_EQ(f, -4000);
    EXPECT_EQ(fh, plate + HIT_SPRITE);
    // The plate reaches 128 from its centre: 1100 is 76 away and over it, 1200 is 176 away and
    // past it.
    findzbounds(1100, 1024, -6000, room, &c, &ch, &f, &fh, 0, CLIPMASK_MOVE);
    EXPECT_EQ(fh, plate + HIT_SPRITE);
    findzbounds(1200, 1024, -6000, room, &c, &ch, &f, &fh, 0, CLIPMASK_MOVE);
    EXPECT_EQ(fh, room + HIT_SECTOR);  // beyond its edge
    findzbounds(1024, 1024, -2000, room, &c, &ch, &f, &fh, 0, CLIPMASK_MOVE);
    EXPECT_EQ(c, -4000);  // from below it is a ceiling
    EXPECT_EQ(ch, plate + HIT_SPRITE);
    // One-sided facing up: not there from below.
    sprites[plate].cstat |= SPRITE_ONESIDED;
    findzbounds(1024, 1024, -2000, room, &c, &ch, &f, &fh, 0, CLIPMASK_MOVE);
    EXPECT_EQ(ch, room + HIT_SECTOR);
    findzbounds(1024, 1024, -6000, room, &c, &ch, &f, &fh, 0, CLIPMASK_MOVE);
    EXPECT_EQ(fh, plate + HIT_SPRITE);
    // Facing down: the other way round.
    sprites[plate].cstat |= SPRITE_YFLIP;
    findzbounds(1024, 1024, -2000, room, &c, &ch, &f, &fh, 0, CLIPMASK_MOVE);
    EXPECT_EQ(ch, plate + HIT_SPRITE);
    findzbounds(1024, 1024, -6000, room, &c, &ch, &f, &fh, 0, CLIPMASK_MOVE);
    EXPECT_EQ(fh, room + HIT_SECTOR);

    // The wall sprite at angle 0 runs north-south through (3000, 3000).
    findzbounds(3010, 3000, -20000, room, &c, &ch, &f, &fh, 32, CLIPMASK_MOVE);
    EXPECT_EQ(fh, board + HIT_SPRITE);
    // An unscaled tile 64 high makes a sprite 16384 high, 256 per pixel, measured up from its foot
    // at 0.
    EXPECT_EQ(f, -16384);
    // 100 units from the board's line, beyond the walldist of 32.
    findzbounds(3100, 3000, -20000, room, &c, &ch, &f, &fh, 32, CLIPMASK_MOVE);
    EXPECT_EQ(fh, room + HIT_SECTOR);
}

TEST_F(GeometryTest, WallLoopsAndMakingAWallFirst) {
    MapBuilder b;
    int32_t outer = b.addsector(MapBuilder::box(0, 0, 4096, 4096), -8192, 0);
    b.addloop(outer, MapBuilder::box(1024, 1024, 2048, 2048));
    b.addloop(outer, MapBuilder::box(3000, 3000, 3500, 3500));
    int32_t pillar = b.addsector(MapBuilder::box(1024, 1024, 2048, 2048), -4096, 0);
    b.joinall();
    ASSERT_EQ(b.load(), 0);
    // Walls 0 to 3 are the outer loop, 4 to 7 the hole that the pillar fills, and 8 to 11 the
    // small hole. Wall 12 is the pillar's first and so is in no loop of this sector.
    ASSERT_EQ(sectors[outer].wallsinsector, 12);
    EXPECT_EQ(wallloopindex(outer, 0), 0);
    EXPECT_EQ(wallloopindex(outer, 3), 0);
    EXPECT_EQ(wallloopindex(outer, 4), 1);
    EXPECT_EQ(wallloopindex(outer, 11), 2);
    EXPECT_EQ(wallloopindex(outer, 12), -1);
    EXPECT_EQ(wallloopindex(-1, 0), -1);

    auto edges = wallsof(outer);
    int32_t count = wallcount;
    // The loop holding wall 6 moves to the front of the sector and is turned to start at that
    // wall, giving 6, 7, 4, 5. The other loops keep their order behind it.
    makefirstwall(outer, 6);
    EXPECT_EQ(wallcount, count);
    auto after = wallsof(outer);
    // The inner loop starting at old wall 6, then the outer loop, then the small one.
    std::vector<int32_t> order = {6, 7, 4, 5, 0, 1, 2, 3, 8, 9, 10, 11};
    for (size_t k = 0; k < order.size(); k++) EXPECT_EQ(after[k], edges[size_t(order[k])]) << "slot " << k;
    EXPECT_EQ(wallloopindex(outer, 3), 0);
    EXPECT_EQ(wallloopindex(outer, 4), 1);
    for (int32_t w = 0; w < wallcount; w++) {
        // Renumbering must keep both sides of each portal in step: the links point at each other,
        // and since the two sides run in opposite directions, one wall's start is the other's end.
        int32_t o = walls[w].otherwall;
        if (o < 0) continue;
        EXPECT_EQ(walls[o].otherwall, w);
        EXPECT_EQ(walls[w].x, walls[walls[o].nextpoint].x);
        EXPECT_EQ(walls[w].y, walls[walls[o].nextpoint].y);
    }
    // The order of the loops must not alter the shape: both holes are still outside, and the
    // pillar still fills the first.
    EXPECT_EQ(pointinsector(500, 500, outer), 1);
    EXPECT_EQ(pointinsector(1500, 1500, outer), 0);
    EXPECT_EQ(pointinsector(3200, 3200, outer), 0);
    EXPECT_EQ(pointinsector(1500, 1500, pillar), 1);
    makefirstwall(outer, 40);  // not its wall: nothing
    EXPECT_EQ(wallsof(outer), after);
}

// More connected sectors in reach than the working list holds: every walk
// stops adding at the list's size instead of running past it.
TEST_F(GeometryTest, SectorListStopsAtItsSize) {
    MapBuilder b;
    // 40 * 40 = 1600 sectors of 32 units, small enough for very many of them to lie close to the
    // centre.
    constexpr int32_t n = 40, size = 32;
    for (int32_t gy = 0; gy < n; gy++)
        for (int32_t gx = 0; gx < n; gx++)
            b.addsector(MapBuilder::box(gx * size, gy * size, gx * size + size, gy * size + size), -8192, 0);
    b.joinall();
    ASSERT_EQ(b.load(), 0);
    ASSERT_EQ(sectorcount, n * n);
    int32_t centre = (n / 2) * n + n / 2;
    int32_t x = (n / 2) * size + size / 2, y = x;

    int32_t c, ch, f, fh;
    // Even with a walldist of 0 the list fills up. The floors are all level, so leaving sectors
    // out doesn't change the height found.
    findzbounds(x, y, -4000, centre, &c, &ch, &f, &fh, 0, CLIPMASK_MOVE);
    EXPECT_EQ(sectorlistcount, MAXSECTORLIST);
    EXPECT_EQ(f, 0);

    int32_t mx = x, my = y, mz = -4000;
    int16_t ms = int16_t(centre);
    // The step is given << 14, so this moves 400 units east. x goes from 656 to 1056, and with 64
    // of clearance that stays inside the grid's edge at 1280, so no wall is hit.
    EXPECT_EQ(moveclipped(&mx, &my, &mz, &ms, 400 << 14, 0, 64, 1024, 1024, CLIPMASK_MOVE), 0);
    EXPECT_EQ(sectorlistcount, MAXSECTORLIST);
    EXPECT_EQ(mx, x + 400);
    // ms was updated in place and must name the sector that holds the new position.
    EXPECT_EQ(pointinsector(mx, my, ms), 1);
}

}  // namespace
