/*
 * Checks how flat lines and walls are turned into screen rows and pixels. The first group of tests
 * fills the view globals and scan entry 0 by hand, calls flatlinerows and reads back one row per
 * column. The second group builds a one-room map, loads it through the real loader, renders a
 * frame and looks for known tile colours in it. Those frames start out filled with a marker
 * colour, so undrawn pixels can be recognised. The last two tests call the wall setup functions
 * directly and compare the globals they leave behind with and without a flip flag.
 */
#include "engine/walls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/sectorscan.h"
#include "engine/tiles.h"
#include "platform/video.h"
#include "tests/support/mapwriter.h"
#include "tests/support/renderharness.h"

namespace {

using support::ArtTile;
using support::MapBuilder;
using support::MapData;

// A view of 320 x 200 and one scan entry over columns x1..x2 with depths e1, e2.
void lineview(int32_t x1, int32_t x2, int32_t e1, int32_t e2) {
    viewwidth = 320;
    viewheight = 200;
    viewhoriz = 100;
    viewscale = 65536;
    pixelscale = 65536;
    // Both bounds derive from viewhoriz, here -6553600 and 6553600, so a test that changes
    // viewhoriz afterwards has to compute them again.
    viewtopbound = -(pixelscale * viewhoriz);
    viewbottombound = (viewheight - viewhoriz) * pixelscale;
    scanx1[0] = x1;
    scanx2[0] = x2;
    scandepth1[0] = e1;
    scandepth2[0] = e2;
}

TEST(FlatLineRows, LinesBeyondTheTopOrBottomFillWithTheEdgeRow) {
    std::vector<int16_t> rows(320, -7);
    lineview(10, 100, 4096, 8192);
    // The result tells which ends lie outside: 3 when both are above the top, 12 when both are
    // below the bottom. The row written is then 0 or 200, and 200 is one past the last visible
    // row.
    EXPECT_EQ(flatlinerows(rows.data(), 0, -100000), 3);
    EXPECT_TRUE(std::all_of(rows.begin() + 10, rows.begin() + 101, [](int16_t r) { return r == 0; }));
    EXPECT_EQ(flatlinerows(rows.data(), 0, 100000), 12);
    EXPECT_TRUE(std::all_of(rows.begin() + 10, rows.begin() + 101, [](int16_t r) { return r == 200; }));
    // Columns just outside 10..100 must keep the -7 they were filled with, so a write one column
    // too far shows up.
    EXPECT_EQ(rows[9], -7);
    EXPECT_EQ(rows[101], -7);
}

TEST(FlatLineRows, LineCrossingTheTopIsSplitAtTheCrossing) {
    std::vector<int16_t> rows(320, -7);
    // A ceiling 1000 units up: above the top row near, inside the view far off.
    lineview(0, 200, 2048, 65536 * 4);
    int32_t bits = flatlinerows(rows.data(), 0, -1000);
    EXPECT_EQ(bits, 1);
    EXPECT_EQ(rows[0], 0);
    EXPECT_GT(rows[200], 0);
    // Rows of 0 up to the crossing, then growing from there without a jump.
    int32_t h = 0;
    while (h < 200 && rows[h + 1] == 0) h++;
    // h is the last column of the leading run of zeros. The first visible row may exceed the
    // following step by at most one, which allows for rounding but not for a jump at the split.
    EXPECT_GT(h, 0);
    EXPECT_LE(rows[h + 1], rows[h + 2] - rows[h + 1] + 1);
    for (int32_t x = 1; x <= 200; x++) EXPECT_GE(rows[x], rows[x - 1]);
}

TEST(FlatLineRows, CrossingAtTheFirstColumnStartsTheLineAtTheCrossingDepth) {
    std::vector<int16_t> rows(320, -7);
    // Just above the top row at the left end: the crossing falls in column 0,
    // and the visible line starts there with the depth of the crossing.
    lineview(0, 200, 2000, 65536 * 4);
    // The line is at -12544 and the top edge at the near end at -12500, so only 44 units are cut
    // off. top1 and top2 are the depths 2000 and 262144 times -6.25, the slope of the top edge in
    // this view.
    const int64_t a = -98 << 7, top1 = -12500, top2 = -1638400;
    ASSERT_EQ(flatlinerows(rows.data(), 0, -98), 1);
    // f is the crossing as a 30-bit fraction of the way between the two depths, here 29057, which
    // moves the depth from 2000 to 2007.
    int64_t f = ((a - top1) << 30) / (top2 - top1);
    int64_t depth = 2000 + (((65536 * 4 - 2000) * f) >> 30);
    // The column of the crossing is found with perspective: 7 * 200 / 2007 = 0. This confirms that
    // the numbers above really exercise the first-column case.
    ASSERT_EQ((((f * 65536 * 4) >> 30) * 200) / depth, 0);
    int64_t d1 = (65536 * a) / depth, d2 = (65536 * a) / (65536 * 4);
    int64_t step = ((d2 - d1) * 16) / 201;
    for (int32_t x = 0; x <= 200; x++) {
        // Rows are interpolated in 16.16 around the horizon at row 100. Column 0 comes to -128,
        // which shifts down to -1, so the clamp is needed to get row 0.
        int64_t row = std::clamp<int64_t>((d1 * 16 + 100 * 65536 + step * x) >> 16, 0, 200);
        ASSERT_EQ(rows[size_t(x)], row) << x;
    }
}

TEST(FlatLineRows, AnyEntryGivesRowsWithinTheView) {
    std::mt19937 random(5);
    std::vector<int16_t> rows(320);
    for (int32_t i = 0; i < 20000; i++) {
        int32_t x1 = int32_t(random() % 320), x2 = x1 + int32_t(random() % (320 - x1));
        // A quarter of the entries get a near depth of 0, 1 or 2 and a quarter get equal depths at
        // both ends, cases that uniform random numbers would hardly ever hit.
        int32_t e1 = int32_t(random() % 4) == 0 ? int32_t(random() % 3) : int32_t(random() >> 1);
        int32_t e2 = int32_t(random() % 4) == 0 ? e1 : int32_t(random() >> 1);
        lineview(x1, x2, e1, e2);
        // The horizon ranges from -400 to 599, so it is often outside the 200 rows, and both
        // bounds are rebuilt to match it.
        viewhoriz = int32_t(random() % 1000) - 400;
        viewtopbound = -(pixelscale * viewhoriz);
        viewbottombound = (viewheight - viewhoriz) * pixelscale;
        // The random shift of 0 to 30 bits keeps the sign and spreads the heights from huge values
        // down to a few units.
        flatlinerows(rows.data(), 0, int32_t(random()) >> int32_t(random() % 31));
        for (int32_t x = x1; x <= x2; x++) {
            ASSERT_TRUE(rows[x] >= 0 && rows[x] <= 200) << i;
        }
    }
}

// Scenes drawn with plain test tiles and no distance shading.
class WallsTest : public ::testing::Test {
protected:
    static constexpr uint8_t kWall = 40, kCeiling = 72, kFloor = 104, kStripe = 136, kFill = 3;
    // The values are indexes into the tile list built in SetUp, so both must keep the same order.
    enum : int16_t { WALL, CEILING, FLOOR, EMPTY, ALL255, STRIPES, THIN, ROW };

    void SetUp() override {
        std::vector<ArtTile> tiles = {support::blanktile(64, 64, kWall), support::blanktile(64, 64, kCeiling),
                                      support::blanktile(64, 64, kFloor), ArtTile{},
                                      support::blanktile(64, 64, 255), stripes(), support::blanktile(1, 64, 9),
                                      onerow()};
        ASSERT_TRUE(harness.start(&tiles));
        ASSERT_TRUE(harness.setmode(320, 200));
        distanceshade = 0;
    }
    // 16 columns of 48 texels, even columns kWall, odd ones kStripe.
    static ArtTile stripes() {
        ArtTile t = support::blanktile(16, 48, kWall);
        // Pixels are stored column after column, so texel y of column x is at x * 48 + y.
        for (int32_t x = 1; x < 16; x += 2)
            for (int32_t y = 0; y < 48; y++) t.pixels[size_t(x * 48 + y)] = kStripe;
        return t;
    }
    // A tile one texel high: four columns of colours 150..153.
    static ArtTile onerow() {
        ArtTile t = support::blanktile(4, 1, 150);
        for (int32_t x = 0; x < 4; x++) t.pixels[size_t(x)] = uint8_t(150 + x);
        return t;
    }
    // Heights grow downwards: the ceiling is at -16384, the floor at 0 and the default camera at
    // -6144 between them.
    static MapData room(int16_t wallpic = WALL, int16_t floorpic = FLOOR, uint16_t floorflags = 0) {
        MapBuilder b;
        b.sectordefaults.ceilingpic = CEILING;
        b.sectordefaults.floorpic = floorpic;
        b.sectordefaults.floorflags = floorflags;
        b.walldefaults.picnum = wallpic;
        b.addsector(MapBuilder::box(0, 0, 4096, 4096), -16384, 0);
        b.setstart(1024, 2048, -6144, 0, 0);
        return b.build();
    }
    // The wall tile is overridden after loading, with -1 meaning that the map's own tile stays.
    // The fill comes before rendering, so a pixel still holding kFill was not drawn over.
    std::vector<uint8_t> draw(const MapData& map, int32_t z = -6144, int32_t angle = 100, int16_t wallpic = -1) {
        EXPECT_EQ(support::loadmapbytes(support::encodemap(map, 7)), 0);
        if (wallpic != -1)
            for (int32_t w = 0; w < wallcount; w++) walls[w].picnum = wallpic;
        harness.fill(kFill);
        renderworld(1024, 2048, z, angle, 100, 0);
        return harness.frame();
    }
    static size_t count(const std::vector<uint8_t>& f, uint8_t colour) { return size_t(std::count(f.begin(), f.end(), colour)); }
    // Drawn texels pass through the first palette map, so tests compare with the mapped colour,
    // while kFill is compared raw.
    static uint8_t shade0(uint8_t colour) { return palettemaps[0][colour]; }

    support::RenderHarness harness;
};

TEST_F(WallsTest, CeilingBelowTheCameraIsNotDrawn) {
    std::vector<uint8_t> f = draw(room(), -20000);
    EXPECT_EQ(count(f, shade0(kCeiling)), 0u);
    EXPECT_GT(count(f, kFill), 0u);  // left to what was there
    EXPECT_GT(count(f, shade0(kFloor)), 0u);
}

TEST_F(WallsTest, MaskedFloorRowsLeaveTheirLastColumn) {
    std::vector<uint8_t> opaque = draw(room());
    std::vector<uint8_t> masked = draw(room(WALL, FLOOR, PLANE_MASKED));
    const size_t bottom = 199 * 320;
    EXPECT_EQ(opaque[bottom + 319], shade0(kFloor));
    EXPECT_EQ(masked[bottom + 319], kFill);
    EXPECT_EQ(masked[bottom + 318], shade0(kFloor));
    // Apart from that last column, a masked pixel may differ from the opaque frame only by having
    // been left unfilled.
    for (size_t i = 0; i < opaque.size(); i++) {
        if (masked[i] != opaque[i]) {
            ASSERT_EQ(masked[i], kFill) << i;
        }
    }
}

TEST_F(WallsTest, EmptyWallTileDrawsNothingButIsMarkedDrawn) {
    // The bits are cleared first so that a mark from an earlier draw cannot satisfy the check.
    // EMPTY is 3, which is bit 3 of byte 0.
    std::memset(tilesdrawn, 0, sizeof(tilesdrawn));
    std::vector<uint8_t> f = draw(room(EMPTY));
    EXPECT_TRUE(tilesdrawn[EMPTY >> 3] & (1 << (EMPTY & 7)));
    EXPECT_EQ(f[100 * 320 + 160], kFill);
}

TEST_F(WallsTest, OpaqueWallsDrawTexel255) {
    std::vector<uint8_t> f = draw(room(ALL255));
    EXPECT_EQ(f[100 * 320 + 160], shade0(255));
}

TEST_F(WallsTest, NegativeWallTileDrawsTileZero) {
    // The map loader refuses such a tile; the game can still set one.
    std::vector<uint8_t> f = draw(room(), -6144, 100, -5);
    EXPECT_EQ(f[100 * 320 + 160], shade0(kWall));
}

TEST_F(WallsTest, PlaneTileOfOneTexelWidthIsLeftUndrawn) {
    std::vector<uint8_t> f = draw(room(WALL, THIN));
    EXPECT_EQ(f[199 * 320 + 160], kFill);
    EXPECT_EQ(f[100 * 320 + 160], shade0(kWall));
}

TEST_F(WallsTest, WallTileOfOtherHeightWrapsInsideItsColumn) {
    std::vector<uint8_t> f = draw(room(STRIPES));
    // Each screen column of the far wall shows one texture column only.
    int32_t checked = 0;
    // A texel index running past 47 would read the neighbouring texture column, which has the
    // other colour. Two wall colours in one screen column would therefore show a missing wrap.
    // Here first is 0 until a wall pixel has been met.
    for (int32_t x = 0; x < 320; x++) {
        uint8_t first = 0;
        for (int32_t y = 0; y < 200; y++) {
            uint8_t p = f[size_t(y * 320 + x)];
            if (p != shade0(kWall) && p != shade0(kStripe)) continue;
            if (!first) first = p;
            ASSERT_EQ(p, first) << x << "," << y;
        }
        checked += first != 0;
    }
    // Without this the loop would also pass on a frame that shows no wall.
    EXPECT_GT(checked, 200);
}

TEST_F(WallsTest, WallTileOneTexelHighRepeatsItsTexelDownTheColumn) {
    std::vector<uint8_t> f = draw(room(ROW));
    // Rows 90..110 are wall in every column: each column shows one of the
    // tile's texels all the way down, and every texel shows somewhere.
    bool seen[4] = {};
    for (int32_t x = 0; x < 320; x++) {
        uint8_t first = f[size_t(90 * 320 + x)];
        for (int32_t y = 90; y <= 110; y++) ASSERT_EQ(f[size_t(y * 320 + x)], first) << x << "," << y;
        int32_t texel = -1;
        for (int32_t i = 0; i < 4; i++)
            if (first == shade0(uint8_t(150 + i))) texel = i;
        ASSERT_GE(texel, 0) << x;
        seen[texel] = true;
    }
    for (bool s : seen) EXPECT_TRUE(s);
}

TEST_F(WallsTest, MirroredWallRunsItsTextureBackwards) {
    draw(room());
    ASSERT_GT(scancount, 0);
    // The draw has left its scan tables filled, so the columns of entry 0 can be computed again
    // without rendering.
    int32_t z = 0, w = scanwalls[0];
    prepwallcolumns(z, w);
    // The values are copied because the second prepwallcolumns call overwrites wallcolumnu.
    std::vector<int32_t> u(wallcolumnu + scanx1[z], wallcolumnu + scanx2[z] + 1);
    walls[w].cstat |= WALL_XFLIP;
    prepwallcolumns(z, w);
    int32_t xr = walls[w].scalex * 8;
    // The wall spans xr texels, so column u must become xr - 1 - u: with xr = 64, texel 0 turns
    // into 63 and 63 into 0.
    for (int32_t x = scanx1[z]; x <= scanx2[z]; x++) EXPECT_EQ(wallcolumnu[x], xr - 1 - u[size_t(x - scanx1[z])]);
    EXPECT_GE(u.front(), 0);
    EXPECT_LE(u.back(), xr - 1);
}

TEST_F(WallsTest, FlippedWallNegatesItsVerticalScaleAndOffset) {
    draw(room());
    // This is a copy, so the flags set below do not reach the loaded map. A nonzero pany gives the
    // offset a part that has to change sign too.
    wallrecord w = walls[0];
    w.pany = 3;
    setwalltexture(w, WALL, 8, -16384, 0);
    int32_t scale = wallvscale, offset = wallvoffset;
    w.cstat |= WALL_YFLIP;
    setwalltexture(w, WALL, 8, -16384, 0);
    EXPECT_EQ(wallvscale, -scale);
    EXPECT_EQ(wallvoffset, -offset);
    // The tile is 64 = 2^6 texels high, so the top 6 bits of a 32-bit coordinate select the texel.
    EXPECT_EQ(wallvshift, 32 - 6);
}

}  // namespace
