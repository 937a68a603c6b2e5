#include "engine/slopesky.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/internal.h"
#include "engine/sectorscan.h"
#include "engine/tiles.h"
#include "engine/walls.h"
#include "tests/engine/goldenframe.h"
#include "tests/support/renderharness.h"
#include "tools/sampledata.h"

namespace {

using support::MapBuilder;
using support::MapData;

using view = support::camera;

MapBuilder builder() {
    MapBuilder b;
    b.sectordefaults.ceilingpic = support::TILE_CEILING;
    b.sectordefaults.floorpic = support::TILE_FLOOR;
    b.walldefaults.picnum = support::TILE_BRICK;
    return b;
}

// A room whose floor rises towards the south and whose ceiling comes down
// towards the north.
MapData sloperoom() {
    MapBuilder b = builder();
    int32_t s = b.addsector(MapBuilder::box(0, 0, 4096, 4096), -16384, 0);
    b.sector(s).floorflags = PLANE_SLOPED;
    b.sector(s).floorslope = -600;
    b.sector(s).ceilingflags = PLANE_SLOPED;
    b.sector(s).ceilingslope = -400;
    b.sector(s).ceilingheight = -20000;
    return b.build();
}

// A yard under the sky, seen from a room through a wide opening.
MapData skyyard() {
    MapBuilder b = builder();
    int32_t room = b.addsector({{0, 0}, {2048, 0}, {2048, 1024}, {2048, 3072}, {2048, 4096}, {0, 4096}}, -16384, 0);
    int32_t yard = b.addsector({{2048, 1024}, {6144, 1024}, {6144, 3072}, {2048, 3072}}, -32768, 512);
    b.sector(yard).ceilingflags = PLANE_PARALLAX;
    b.sector(yard).ceilingpic = support::TILE_SKY;
    b.sector(yard).floorpic = support::TILE_GRASS;
    (void)room;
    b.joinall();
    return b.build();
}

// The sample tiles with a sky of columns in two colour ramps, so that the
// sky's texture columns show.
std::vector<support::ArtTile> planetiles() {
    std::vector<support::ArtTile> t = support::sampletiles();
    support::ArtTile& sky = t[support::TILE_SKY];
    for (int32_t x = 0; x < sky.width; x++)
        for (int32_t y = 0; y < sky.height; y++)
            sky.pixels[size_t(x * sky.height + y)] = uint8_t(((x / 16) & 1 ? 144 : 96) + 2 + y / 12);
    return t;
}

class Planes : public ::testing::Test {
protected:
    void SetUp() override {
        static const std::vector<support::ArtTile> tiles = planetiles();
        ASSERT_TRUE(harness.start(&tiles));
        mode(640, 480);
        skymode = 2;
        skytilebits = 0;
        skyyoffset = 0;
        skyyscale = 65536;
    }
    void mode(int32_t w, int32_t h) { ASSERT_TRUE(harness.setmode(w, h)); }
    static bool load(MapData map) { return support::loadscene(std::move(map)); }
    std::vector<uint8_t> frameof(const view& v, uint8_t fill = 0) {
        harness.fill(fill);
        renderworld(v.x, v.y, v.z, v.angle, v.horizon, v.sector);
        return harness.frame();
    }

    support::RenderHarness harness;
};

struct GoldenCase {
    const char* scene;
    MapData (*map)();
    view camera;
    int32_t width, height;
    uint8_t mode;
    uint32_t crc;
};

const GoldenCase kGolden[] = {
    {"slope", sloperoom, {600, 1000, -6144, 300, 100, 0}, 320, 200, 2, 0x2e5a0631},
    {"slope", sloperoom, {600, 1000, -6144, 300, 100, 0}, 640, 480, 2, 0xf9152f27},
    {"slope", sloperoom, {600, 1000, -6144, 300, 100, 0}, 1920, 1080, 2, 0x67824895},
    {"slope", sloperoom, {3500, 500, -9000, 700, 60, 0}, 640, 480, 2, 0x41bb3b83},
    {"sky", skyyard, {500, 2048, -6144, 0, 130, 0}, 320, 200, 2, 0xded833ce},
    {"sky", skyyard, {500, 2048, -6144, 0, 130, 0}, 640, 480, 2, 0x8b89adfe},
    {"sky", skyyard, {500, 2048, -6144, 0, 130, 0}, 1920, 1080, 2, 0x84f604cc},
    {"sky", skyyard, {4000, 1500, -6144, 700, 260, 1}, 640, 480, 2, 0xf90dd2d2},
    {"sky", skyyard, {4000, 1500, -6144, 700, 260, 1}, 640, 480, 1, 0xbcc9d87a},
    {"sky", skyyard, {4000, 1500, -6144, 700, 260, 1}, 640, 480, 0, 0xfe6d1f20},
};

TEST_F(Planes, GoldenScenesMatchTheirChecksums) {
    for (const GoldenCase& c : kGolden) {
        ASSERT_TRUE(load(c.map()));
        mode(c.width, c.height);
        skymode = c.mode;
        frameof(c.camera);
        char name[64];
        std::snprintf(name, sizeof(name), "planes-%s-%d-%d-%dx%d", c.scene, c.camera.angle, c.mode, c.width,
                      c.height);
        EXPECT_TRUE(goldenframe(harness, name, c.crc))
            << c.scene << " at " << c.width << "x" << c.height << " mode " << int(c.mode);
    }
}

// The distance in pixels (0, 1, 2, or 3 for more) to the nearest pixel of
// the same colour in another frame.
int32_t matchdistance(const std::vector<uint8_t>& other, int32_t w, int32_t h, int32_t x, int32_t y, uint8_t p) {
    for (int32_t r = 0; r <= 2; r++)
        for (int32_t dy = -r; dy <= r; dy++)
            for (int32_t dx = -r; dx <= r; dx++)
                if (y + dy >= 0 && y + dy < h && x + dx >= 0 && x + dx < w && other[size_t((y + dy) * w + x + dx)] == p)
                    return r;
    return 3;
}

TEST_F(Planes, FlatSlopeDrawsLikeAFlatPlaneWithinOneRow) {
    // The sloped drawer on a slope of 0 against the flat one: every pixel
    // matches one at most a row and a column away, but for a few where the
    // fast reciprocal's rounding moves a far edge further. Distance shading is
    // off (the two drawers shade by different terms), and rows near the
    // horizon, where a texel is smaller than a pixel, are left out.
    distanceshade = 0;
    const view kViews[] = {{600, 1000, -6144, 300, 100, 0}, {3000, 3000, -2000, 1300, 100, 0},
                           {2048, 2048, -12000, 700, 30, 0}, {500, 3500, -9000, 1800, 180, 0}};
    for (auto [w, h] : {std::pair{320, 200}, std::pair{640, 480}}) {
        mode(w, h);
        for (const view& v : kViews) {
            MapBuilder flat = builder();
            flat.addsector(MapBuilder::box(0, 0, 4096, 4096), -16384, 0);
            ASSERT_TRUE(load(flat.build()));
            std::vector<uint8_t> a = frameof(v);
            MapBuilder sloped = flat;
            sloped.sector(0).floorflags = PLANE_SLOPED;
            sloped.sector(0).ceilingflags = PLANE_SLOPED;
            ASSERT_TRUE(load(sloped.build()));
            std::vector<uint8_t> b = frameof(v);
            size_t compared = 0, beyondone = 0;
            for (int32_t y = 0; y < h; y++) {
                if (std::abs(y - viewhoriz) < h / 8) continue;
                for (int32_t x = 0; x < w; x++, compared++) {
                    int32_t d = matchdistance(a, w, h, x, y, b[size_t(y * w + x)]);
                    beyondone += d > 1;
                }
            }
            EXPECT_LE(beyondone, compared / 5000) << w << "x" << h << " view " << v.x << "," << v.y;
        }
    }
}

TEST_F(Planes, SlopedPlaneDrawsOnlyFromItsVisibleSideAtTheCamera) {
    // The ceiling passes z = -8000 at x = 2048 and comes down towards the
    // east; a camera at -5000 is below it at x = 1000 and above it at 3500.
    MapBuilder b = builder();
    b.addsector({{0, 4096}, {0, 0}, {4096, 0}, {4096, 4096}}, -8000, 0);
    b.sector(0).ceilingflags = PLANE_SLOPED;
    b.sector(0).ceilingslope = 300;
    b.walldefaults.picnum = support::TILE_BRICK;
    MapData m = b.build();
    ASSERT_TRUE(load(m));
    int32_t here = ceilingheightat(0, 2048, 2048);
    ASSERT_NEAR(here, -8000 + 300 * 2048 / 256, 2) << "the first wall runs along x = 0";
    for (int32_t x : {1000, 3500}) {
        view v{x, 2048, -5000, 1024, 100, 0};
        int32_t ceiling = ceilingheightat(0, x, 2048);
        std::vector<uint8_t> a = frameof(v, 0), c = frameof(v, 255);
        // Above the horizon: the ceiling's rows are written only from below it.
        bool drawn = true;
        for (int32_t y = 0; y < 100; y++)
            drawn &= a[size_t(y * 640 + 320)] == c[size_t(y * 640 + 320)];
        EXPECT_EQ(drawn, v.z > ceiling) << "camera at x " << x << ", ceiling there " << ceiling;
    }
}

TEST_F(Planes, SkySplitByAPortalDrawsTheSame) {
    // One yard, and the same yard as two sky sectors: the bunch of the
    // first part's walls into the second draws no sky, and the other's
    // sky continues it column for column.
    MapBuilder whole = builder();
    whole.addsector({{0, 0}, {4096, 0}, {8192, 0}, {8192, 4096}, {4096, 4096}, {0, 4096}}, -32768, 0);
    whole.sector(0).ceilingflags = PLANE_PARALLAX;
    whole.sector(0).ceilingpic = support::TILE_SKY;
    MapBuilder split = builder();
    for (int32_t x : {0, 4096}) {
        int32_t s = split.addsector(MapBuilder::box(x, 0, x + 4096, 4096), -32768, 0);
        split.sector(s).ceilingflags = PLANE_PARALLAX;
        split.sector(s).ceilingpic = support::TILE_SKY;
    }
    ASSERT_EQ(split.joinall(), 1);
    const view kViews[] = {{1000, 2048, -6144, 0, 200, 0}, {700, 300, -3000, 200, 260, 0}, {7000, 2000, -6144, 1024, 230, 1}};
    for (uint8_t m : {uint8_t(0), uint8_t(1), uint8_t(2)}) {
        skymode = m;
        for (const view& v : kViews) {
            ASSERT_TRUE(load(whole.build()));
            view one = v;
            one.sector = 0;
            std::vector<uint8_t> a = frameof(one);
            ASSERT_TRUE(load(split.build()));
            std::vector<uint8_t> b = frameof(v);
            size_t differ = 0;
            for (size_t p = 0; p < a.size(); p++) differ += a[p] != b[p];
            EXPECT_EQ(differ, 0u) << "mode " << int(m) << " view " << v.x << "," << v.y;
        }
    }
}

TEST_F(Planes, SkyColumnsAreLinearInModeZeroAndFollowTheArctangentOtherwise) {
    ASSERT_TRUE(load(skyyard()));
    // 2^3 pieces of 256 columns per turn: one sky column per angle unit.
    skytilebits = 3;
    const view v{4000, 1500, -6144, 700, 260, 1};
    int32_t spread[3];
    for (uint8_t m : {uint8_t(0), uint8_t(1)}) {
        skymode = m;
        frameof(v);
        int32_t lo = 1 << 30, hi = -(1 << 30);
        for (int32_t x = 1; x < 640; x++) {
            int32_t step = ((skycolumnu[x] - skycolumnu[x - 1]) + 1024) % 2048 - 1024;
            lo = std::min(lo, step);
            hi = std::max(hi, step);
        }
        spread[m] = hi - lo;
        EXPECT_GE(lo, 0);
    }
    EXPECT_LE(spread[0], 1);
    EXPECT_GE(spread[1], 2);
}

TEST_F(Planes, SteepSlopesStayInsideTheShadeRows) {
    // Slopes near the limit, seen from close by and at grazing angles.
    for (int16_t slope : {int16_t(32767), int16_t(-32768), int16_t(20000)}) {
        MapBuilder b = builder();
        b.addsector(MapBuilder::box(0, 0, 4096, 4096), -16384000 / 100, 16384000 / 100);
        b.sector(0).floorflags = PLANE_SLOPED;
        b.sector(0).floorslope = slope;
        b.sector(0).ceilingflags = PLANE_SLOPED;
        b.sector(0).ceilingslope = int16_t(-slope);
        ASSERT_TRUE(load(b.build()));
        for (int32_t angle : {0, 256, 512, 1000, 1536})
            for (int32_t horizon : {-100, 100, 300}) frameof({2048, 2048, floorheightat(0, 2048, 2048) - 64, angle, horizon, 0});
    }
    SUCCEED();
}

}  // namespace
