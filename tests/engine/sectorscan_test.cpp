#include "engine/sectorscan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/drawers.h"
#include "engine/geometry.h"
#include "engine/internal.h"
#include "engine/rendertarget.h"
#include "engine/sprites.h"
#include "engine/palette.h"
#include "engine/tiles.h"
#include "engine/walls.h"
#include "platform/cache.h"
#include "platform/crc.h"
#include "platform/video.h"
#include "tests/engine/goldenframe.h"
#include "tests/support/mapwriter.h"
#include "tests/support/renderharness.h"
#include "tools/sampledata.h"

namespace {

using support::MapBuilder;
using support::MapData;
using support::MapPoint;

using view = support::camera;

bool loadmap(MapData map) { return support::loadscene(std::move(map)); }

MapBuilder samplebuilder() {
    MapBuilder b;
    b.sectordefaults.ceilingpic = support::TILE_CEILING;
    b.sectordefaults.floorpic = support::TILE_FLOOR;
    b.walldefaults.picnum = support::TILE_BRICK;
    return b;
}

// The golden scenes.
MapData boxroom() {
    MapBuilder b = samplebuilder();
    b.addsector(MapBuilder::box(0, 0, 4096, 4096), -16384, 0);
    return b.build();
}

MapData steproom() {
    MapBuilder b = samplebuilder();
    b.addsector({{0, 0}, {4096, 0}, {4096, 1024}, {4096, 3072}, {4096, 4096}, {0, 4096}}, -16384, 0);
    b.walldefaults.picnum = support::TILE_STONE;
    b.addsector(MapBuilder::box(4096, 1024, 8192, 3072), -14336, -2048);
    b.joinall();
    MapData m = b.build();
    for (wallrecord& w : m.walls)
        if (w.othersector >= 0) w.picnum = support::TILE_RISER;
    return m;
}

MapData pillarroom() {
    MapBuilder b = samplebuilder();
    b.addsector(MapBuilder::box(0, 0, 6144, 6144), -16384, 0);
    b.walldefaults.picnum = support::TILE_METAL;
    b.addloop(0, MapBuilder::box(2560, 2560, 3584, 3584));
    b.setstart(800, 900, -7000, 256, 0);
    return b.build();
}

class Renderer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(harness.start(tiles())); }
    virtual const std::vector<support::ArtTile>* tiles() { return nullptr; }

    void mode(int32_t w, int32_t h) { ASSERT_TRUE(harness.setmode(w, h)); }
    void render(const view& v) { renderworld(v.x, v.y, v.z, v.angle, v.horizon, v.sector); }
    std::vector<uint8_t> frameof(const view& v, uint8_t fill = 0) {
        harness.fill(fill);
        render(v);
        return harness.frame();
    }

    support::RenderHarness harness;
};

const GoldenScene kGolden[] = {
    {"box", boxroom, {1024, 1500, -6144, 200, 100, 0}, 320, 200, 0x3c569d8f},
    {"box", boxroom, {1024, 1500, -6144, 200, 100, 0}, 640, 480, 0x74149905},
    {"box", boxroom, {1024, 1500, -6144, 200, 100, 0}, 1920, 1080, 0x71dee752},
    {"step", steproom, {1024, 2300, -6144, 1950, 90, 0}, 320, 200, 0x6fa4c9b9},
    {"step", steproom, {1024, 2300, -6144, 1950, 90, 0}, 640, 480, 0xa256be00},
    {"step", steproom, {1024, 2300, -6144, 1950, 90, 0}, 1920, 1080, 0xab9a09ad},
    {"pillar", pillarroom, {800, 900, -7000, 256, 110, 0}, 320, 200, 0x14c13b46},
    {"pillar", pillarroom, {800, 900, -7000, 256, 110, 0}, 640, 480, 0xbbddb94c},
    {"pillar", pillarroom, {800, 900, -7000, 256, 110, 0}, 1920, 1080, 0x2c551146},
};

TEST_F(Renderer, GoldenScenesMatchTheirChecksums) {
    for (const GoldenScene& c : kGolden) {
        ASSERT_TRUE(loadmap(c.map()));
        mode(c.width, c.height);
        harness.fill(0);
        render(c.camera);
        char name[64];
        std::snprintf(name, sizeof(name), "renderer-%s-%dx%d", c.scene, c.width, c.height);
        EXPECT_TRUE(goldenframe(harness, name, c.crc)) << c.scene << " at " << c.width << "x" << c.height;
    }
}


const view kRoomViews[] = {
    {1024, 1500, -6144, 200, 100, 0}, {3000, 3000, -2000, 1300, 100, 0}, {2048, 2048, -8192, 700, 0, 0},
    {500, 3500, -14000, 1800, 200, 0}, {3900, 200, -6144, 1023, 100, 0},
};

TEST_F(Renderer, ClosedRoomsWriteEveryPixel) {
    for (MapData (*scene)() : {boxroom, steproom, pillarroom}) {
        ASSERT_TRUE(loadmap(scene()));
        for (auto [w, h] : {std::pair{320, 200}, std::pair{640, 480}}) {
            mode(w, h);
            for (const view& v : kRoomViews) {
                // A pixel left unwritten keeps the colour the frame was filled with.
                EXPECT_EQ(frameof(v, 0), frameof(v, 255)) << w << "x" << h << " view at " << v.x << "," << v.y;
            }
        }
    }
}

TEST_F(Renderer, SameViewTwiceGivesTheSameFrame) {
    ASSERT_TRUE(loadmap(support::samplemap()));
    mode(640, 480);
    const view a{1024, 2048, -6144, 0, 100, 0}, b{8700, -1500, -10000, 300, 100, 2};
    std::vector<uint8_t> first = frameof(a);
    frameof(b);
    EXPECT_EQ(frameof(a), first);
    EXPECT_EQ(frameof(a, 77), first);
}

// Scenes in plain colours without distance shading: only where each
// surface lands shows.
class FlatColours : public Renderer {
protected:
    const std::vector<support::ArtTile>* tiles() override {
        static const std::vector<support::ArtTile> t = [] {
            std::vector<support::ArtTile> v;
            for (int i = 0; i < 12; i++) v.push_back(support::blanktile(64, 64, uint8_t(16 * (i + 1) + 8)));
            return v;
        }();
        return &t;
    }
    void SetUp() override {
        Renderer::SetUp();
        distanceshade = 0;
    }
    static MapBuilder builder() {
        MapBuilder b;
        b.sectordefaults.ceilingpic = 1;
        b.sectordefaults.floorpic = 2;
        b.walldefaults.picnum = 0;
        return b;
    }
};

TEST_F(FlatColours, UniformSectorSplitByAPortalDrawsTheSame) {
    MapBuilder whole = builder();
    whole.addsector({{0, 0}, {4096, 0}, {8192, 0}, {8192, 4096}, {4096, 4096}, {0, 4096}}, -16384, 0);
    MapBuilder split = builder();
    split.addsector(MapBuilder::box(0, 0, 4096, 4096), -16384, 0);
    split.addsector(MapBuilder::box(4096, 0, 8192, 4096), -16384, 0);
    ASSERT_EQ(split.joinall(), 1);
    const view views[] = {{1000, 2048, -6144, 0, 100, 0},   {700, 300, -3000, 200, 100, 0},
                          {2000, 3800, -12000, 1900, 60, 0}, {7000, 2000, -6144, 1024, 100, 4096 + 1}};
    for (auto [w, h] : {std::pair{320, 200}, std::pair{1920, 1080}}) {
        mode(w, h);
        for (const view& v : views) {
            ASSERT_TRUE(loadmap(whole.build()));
            view one = v;
            if (one.sector >= 4096) one.sector = 4096;
            std::vector<uint8_t> a = frameof(one);
            ASSERT_TRUE(loadmap(split.build()));
            std::vector<uint8_t> b = frameof(v);
            size_t differ = 0;
            for (size_t i = 0; i < a.size(); i++) differ += a[i] != b[i];
            EXPECT_EQ(differ, 0u) << w << "x" << h << " view at " << v.x << "," << v.y;
        }
    }
}


// The step room with a pillar, each surface in its own colour, mirrored in
// x when asked.
MapData colouredscene(bool mirrored) {
    int32_t sign = mirrored ? -1 : 1;
    auto flip = [&](std::vector<MapPoint> loop) {
        for (MapPoint& p : loop) p.x *= sign;
        return loop;
    };
    MapBuilder b;
    b.sectordefaults.ceilingpic = 1;
    b.sectordefaults.floorpic = 2;
    b.walldefaults.picnum = 0;
    int32_t room = b.addsector(flip({{0, 0}, {4096, 0}, {4096, 1024}, {4096, 3072}, {4096, 4096}, {0, 4096}}),
                               -16384, 0);
    b.walldefaults.picnum = 3;
    b.addloop(room, flip(MapBuilder::box(1200, 2600, 1800, 3000)));
    b.sectordefaults.ceilingpic = 4;
    b.sectordefaults.floorpic = 5;
    b.walldefaults.picnum = 6;
    b.addsector(flip(MapBuilder::box(4096, 1024, 8192, 3072)), -14336, -2048);
    b.joinall();
    b.setstart(sign * 1000, 1000, -6144, 0, 0);
    MapData m = b.build();
    for (wallrecord& w : m.walls)
        if (w.othersector >= 0) w.picnum = 7;
    return m;
}

// Column ends round towards the left and edge rows are stepped from the left
// end of each wall, so a mirrored edge may land a column and a row off (and
// the end of a one-row strip two columns): every pixel must be found that
// close to its mirrored place.
TEST_F(FlatColours, MirroredSceneGivesAMirroredImage) {
    const view views[] = {{1000, 1000, -6144, 100, 100, 0}, {300, 3700, -9000, 1900, 120, 0},
                          {3000, 2500, -4000, 1800, 80, 0}, {6000, 2000, -8000, 900, 100, 1}};
    for (auto [w, h] : {std::pair{320, 200}, std::pair{640, 480}}) {
        mode(w, h);
        for (const view& v : views) {
            ASSERT_TRUE(loadmap(colouredscene(false)));
            std::vector<uint8_t> a = frameof(v);
            ASSERT_TRUE(loadmap(colouredscene(true)));
            std::vector<uint8_t> b = frameof({-v.x, v.y, v.z, (1024 - v.angle) & 2047, v.horizon, v.sector});
            int32_t misses = 0;
            for (int32_t y = 0; y < h; y++)
                for (int32_t x = 0; x < w; x++) {
                    uint8_t p = a[size_t(y * w + x)];
                    bool found = false;
                    for (int32_t dy = -1; dy <= 1 && !found; dy++)
                        for (int32_t dx = -2; dx <= 2 && !found; dx++) {
                            int32_t mx = w - 1 - x + dx, my = y + dy;
                            found = mx >= 0 && mx < w && my >= 0 && my < h && b[size_t(my * w + mx)] == p;
                        }
                    misses += !found;
                }
            EXPECT_EQ(misses, 0) << w << "x" << h << " view at " << v.x << "," << v.y;
        }
    }
}


TEST_F(Renderer, TexturedSectorSplitByAPortalDrawsAlmostTheSame) {
    auto builder = [] {
        MapBuilder b = samplebuilder();
        b.walldefaults.picnum = support::TILE_GRASS;
        return b;
    };
    MapBuilder whole = builder();
    whole.addsector({{0, 0}, {4096, 0}, {8192, 0}, {8192, 4096}, {4096, 4096}, {0, 4096}}, -16384, 0);
    MapBuilder split = builder();
    split.addsector(MapBuilder::box(0, 0, 4096, 4096), -16384, 0);
    split.addsector(MapBuilder::box(4096, 0, 8192, 4096), -16384, 0);
    split.joinall();
    mode(640, 480);
    for (const view& v : {view{1000, 2048, -6144, 0, 100, 0}, view{700, 300, -3000, 200, 100, 0}}) {
        ASSERT_TRUE(loadmap(whole.build()));
        std::vector<uint8_t> a = frameof(v);
        ASSERT_TRUE(loadmap(split.build()));
        std::vector<uint8_t> b = frameof(v);
        size_t differ = 0;
        for (size_t i = 0; i < a.size(); i++) differ += a[i] != b[i];
        // Texture coordinates are stepped from each span's end: a few texels round the other way.
        EXPECT_LT(differ, a.size() / 2000) << "view at " << v.x << "," << v.y;
    }
}

bool drawn(int32_t sector) { return sectorsdrawn[sector >> 3] & (1 << (sector & 7)); }

TEST_F(Renderer, CameraAtAPortalLineTakesInTheSectorBehindIt) {
    ASSERT_TRUE(loadmap(steproom()));
    mode(320, 200);
    // Facing away from the portal, 3 units in front of it: the sector behind is still taken in.
    render({4093, 2048, -6144, 1024, 100, 0});
    EXPECT_TRUE(drawn(1));
    render({4056, 2048, -6144, 1024, 100, 0});
    EXPECT_FALSE(drawn(1));
}

TEST_F(Renderer, ScanEntriesOfAConvexRoomCoverTheViewOnce) {
    ASSERT_TRUE(loadmap(boxroom()));
    mode(320, 200);
    render({1024, 2048, -6144, 0, 100, 0});
    ASSERT_GE(scancount, 3);
    std::vector<int32_t> order(static_cast<size_t>(scancount));
    for (int32_t i = 0; i < scancount; i++) order[size_t(i)] = i;
    std::sort(order.begin(), order.end(), [](int32_t a, int32_t b) { return scanx1[a] < scanx1[b]; });
    EXPECT_EQ(scanx1[order.front()], 0);
    EXPECT_EQ(scanx2[order.back()], viewwidth - 1);
    for (size_t i = 1; i < order.size(); i++) EXPECT_EQ(scanx1[order[i]], scanx2[order[i - 1]] + 1);
    // The north wall crosses the left edge; its depth there is that of the
    // point where the edge ray meets it, 2048 units to the side and as far
    // ahead as the edge's slope puts it.
    int32_t left = order.front();
    EXPECT_EQ(walls[scanwalls[left]].y, 0);
    int32_t expected = (2048 * viewcos) >> 6;
    EXPECT_NEAR(scandepth1[left], expected, expected / 100);
}

TEST_F(Renderer, WallSeenEdgeOnGivesNoScanEntry) {
    ASSERT_TRUE(loadmap(pillarroom()));
    mode(320, 200);
    // The camera stands on the line of the pillar's west face, looking along it.
    render({2560, 900, -7000, 512, 100, 0});
    int32_t face = -1;
    for (int32_t w = 0; w < wallcount; w++)
        if (walls[w].x == 2560 && walls[walls[w].nextpoint].x == 2560) face = w;
    ASSERT_GE(face, 0);
    bool east = false;
    for (int32_t i = 0; i < scancount; i++) {
        EXPECT_NE(scanwalls[i], face);
        east |= walls[scanwalls[i]].x == 3584 && walls[walls[scanwalls[i]].nextpoint].x == 3584;
    }
    EXPECT_FALSE(east);  // the far face turns its back
}

// Two wall segments as walls 0 -> 1 and 2 -> 3 of the world, scan entries 0 and 1.
void twowalls(MapPoint a1, MapPoint a2, MapPoint b1, MapPoint b2) {
    walls[0] = {};
    walls[1] = {};
    walls[2] = {};
    walls[3] = {};
    walls[0].x = a1.x, walls[0].y = a1.y, walls[0].nextpoint = 1;
    walls[1].x = a2.x, walls[1].y = a2.y, walls[1].nextpoint = 0;
    walls[2].x = b1.x, walls[2].y = b1.y, walls[2].nextpoint = 3;
    walls[3].x = b2.x, walls[3].y = b2.y, walls[3].nextpoint = 2;
    scanwalls[0] = 0;
    scanwalls[1] = 2;
}

TEST(WallInFront, DecidesByTheSidesOfEachWallsLine) {
    struct Case {
        MapPoint a1, a2, b1, b2;
        int32_t expected;
    } cases[] = {
        {{0, 100}, {100, 100}, {0, 200}, {100, 200}, 0},      // a between the camera and b
        {{0, 200}, {100, 200}, {0, 100}, {100, 100}, 1},      // b between the camera and a
        {{0, 100}, {100, 100}, {200, 100}, {300, 100}, -1},   // b on a's line
        {{0, 100}, {100, 100}, {50, 50}, {50, 150}, -2},      // each crosses the other's line
        {{0, 100}, {100, 100}, {50, 100}, {50, 200}, 0},      // b starts on a's line, behind it
        {{0, 200}, {100, 200}, {150, 150}, {300, 250}, 1},    // b crosses a's line; a lies behind b's
    };
    viewposx = 50;
    viewposy = 0;
    for (const Case& c : cases) {
        twowalls(c.a1, c.a2, c.b1, c.b2);
        EXPECT_EQ(wallinfront(0, 1), c.expected) << c.b1.x << "," << c.b1.y;
    }
}

TEST(CompareBunches, TouchingColumnRangesAreUnordered) {
    twowalls({0, 100}, {100, 100}, {0, 200}, {100, 200});
    viewposx = 50;
    viewposy = 0;
    bunchheads[0] = bunchtails[0] = 0;
    bunchheads[1] = bunchtails[1] = 1;
    scannext[0] = scannext[1] = -1;
    scanx1[0] = 0, scanx2[0] = 99;
    scanx1[1] = 100, scanx2[1] = 199;
    EXPECT_EQ(comparebunches(0, 1), -1);
    EXPECT_EQ(comparebunches(1, 0), -1);
    scanx1[1] = 99;  // one shared column: the walls decide
    EXPECT_EQ(comparebunches(0, 1), 0);
    EXPECT_EQ(comparebunches(1, 0), 1);
}

TEST_F(FlatColours, OneWayWallIsDrawnSolidAndNotEntered) {
    MapBuilder b = builder();
    b.addsector({{0, 0}, {4096, 0}, {4096, 1024}, {4096, 3072}, {4096, 4096}, {0, 4096}}, -16384, 0);
    b.sectordefaults.floorpic = 5;
    b.addsector(MapBuilder::box(4096, 1024, 8192, 3072), -14336, -2048);
    b.joinall();
    MapData m = b.build();
    for (wallrecord& w : m.walls)
        if (w.othersector == 1) {
            w.cstat |= WALL_ONEWAY;
            w.maskpicnum = 9;
            w.picnum = 7;
        }
    ASSERT_TRUE(loadmap(m));
    mode(320, 200);
    std::vector<uint8_t> f = frameof({1024, 2048, -6144, 0, 100, 0});
    EXPECT_FALSE(drawn(1));
    auto has = [&](uint8_t colour) { return std::find(f.begin(), f.end(), colour) != f.end(); };
    EXPECT_TRUE(has(16 * 10 + 8));   // the middle in the one-way tile
    EXPECT_TRUE(has(16 * 8 + 8));    // the upper and lower parts in the wall's own tile
    EXPECT_FALSE(has(16 * 6 + 8));   // nothing of the floor behind
}

TEST_F(Renderer, SpritesAreCollectedByTheirVisibility) {
    MapBuilder b = samplebuilder();
    b.addsector(MapBuilder::box(0, 0, 4096, 4096), -16384, 0);
    b.setstart(1000, 2048, -6144, 0, 0);
    int32_t ahead = b.addsprite(0, 2000, 2048, 0);
    b.addsprite(0, 500, 2048, 0);  // behind the camera
    int32_t hidden = b.addsprite(0, 2500, 2048, 0);
    b.sprite(hidden).cstat = SPRITE_INVISIBLE;
    int32_t flat = b.addsprite(0, 3000, 2048, 0);
    b.sprite(flat).scalex = 0;
    int32_t wallsprite = b.addsprite(0, 600, 2048, 0);  // behind, but not a face sprite
    b.sprite(wallsprite).cstat = 0x10;
    ASSERT_TRUE(loadmap(b.build()));
    mode(320, 200);
    std::vector<int32_t> parents;
    auto collect = [&] {
        render({1000, 2048, -6144, 0, 100, 0});
        parents.clear();
        for (int32_t i = 0; i < visiblespritecount; i++) parents.push_back(visiblesprites[i].parent);
        std::sort(parents.begin(), parents.end());
    };
    collect();
    EXPECT_EQ(parents, (std::vector<int32_t>{ahead, wallsprite}));
    showhidden = 1;
    collect();
    EXPECT_EQ(parents, (std::vector<int32_t>{ahead, hidden, wallsprite}));
}

TEST_F(Renderer, AtMost4096SpritesAreCollected) {
    MapBuilder b = samplebuilder();
    b.addsector(MapBuilder::box(0, 0, 4096, 4096), -16384, 0);
    b.setstart(100, 2048, -6144, 0, 0);
    for (int32_t i = 0; i < 4100; i++) b.addsprite(0, 1000 + i % 64 * 40, 100 + i / 64 * 60, 0);
    ASSERT_TRUE(loadmap(b.build()));
    mode(320, 200);
    render({100, 2048, -6144, 0, 100, 0});
    EXPECT_EQ(visiblespritecount, MAXVISIBLESPRITES);
}

TEST_F(Renderer, MirrorFrameDrawsOnlyTheMirrorPortalsColumns) {
    ASSERT_TRUE(loadmap(steproom()));
    mode(320, 200);
    harness.fill(255);
    mirrorpending = 1;
    render({1024, 2048, -6144, 0, 100, 0});
    EXPECT_EQ(mirrorpending, 0);
    ASSERT_GT(mirrorminx, 0);
    ASSERT_LT(mirrormaxx, viewwidth - 1);
    std::vector<uint8_t> f = harness.frame();
    for (int32_t y = 0; y < viewheight; y++) {
        EXPECT_EQ(f[size_t(y * 320 + mirrorminx - 1)], 255);
        EXPECT_EQ(f[size_t(y * 320 + mirrormaxx + 1)], 255);
    }
    EXPECT_NE(f[size_t(100 * 320 + (mirrorminx + mirrormaxx) / 2)], 255);
    EXPECT_LE(mirrortop, mirrorbottom);
}

TEST_F(Renderer, CameraOutsideEverySectorDrawsNothing) {
    ASSERT_TRUE(loadmap(boxroom()));
    mode(320, 200);
    harness.fill(9);
    render({-5000, -5000, -6144, 0, 100, -1});
    std::vector<uint8_t> f = harness.frame();
    EXPECT_TRUE(std::all_of(f.begin(), f.end(), [](uint8_t p) { return p == 9; }));
    // A camera outside with a sector guess keeps the guess.
    render({-5000, 2048, -6144, 0, 100, 0});
    EXPECT_EQ(viewsector, 0);
}

TEST_F(Renderer, DrawingIntoATileMatchesTheScreen) {
    ASSERT_TRUE(loadmap(support::samplemap()));
    mode(320, 200);
    setviewaspect(65536, 65536);
    const view v{1024, 2048, -6144, 100, 100, 0};
    std::vector<uint8_t> screen = frameof(v);
    // The tile is 200 columns of 320: view row r lands in tile column r.
    uint8_t* pixels = makescratchtile(200, 320);
    ASSERT_NE(pixels, nullptr);
    rendertotile(SCRATCHTILE, 200, 320);
    render(v);
    rendertoscreen();
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 200 * 320), screen);
    EXPECT_EQ(harness.frame(), screen);  // the screen was left alone
}

// The frame's tables stay within their sizes however much the scene holds.
TEST_F(Renderer, ScanTableFillsWithoutOverflow) {
    // A wedge of small pillars ahead of the camera, more faces than the table holds.
    MapBuilder b = samplebuilder();
    b.addsector(MapBuilder::box(-1024, -32768, 32768, 32768), -16384, 0);
    b.walldefaults.picnum = support::TILE_METAL;
    for (int32_t r = 1; r <= 60; r++)
        for (int32_t k = -r; k <= r; k++) b.addloop(0, MapBuilder::box(r * 512 - 128, k * 512 - 128, r * 512 + 128, k * 512 + 128));
    b.setstart(0, 0, -6144, 0, 0);
    ASSERT_TRUE(loadmap(b.build()));
    mode(1920, 1080);
    render({0, 0, -6144, 0, 100, 0});
    EXPECT_EQ(scancount, MAXSCANS);
    EXPECT_LE(bunchcount, MAXSCANS);
}

TEST_F(Renderer, SectorStackFillsWithoutOverflow) {
    // 300 little sectors along one line, the camera 2 units from it.
    MapBuilder b = samplebuilder();
    std::vector<MapPoint> outer{{0, 0}, {4800, 0}, {4800, 1024}};
    for (int32_t k = 299; k >= 0; k--) outer.push_back({k * 16, 1024});
    b.addsector(outer, -16384, 0);
    for (int32_t k = 0; k < 300; k++) b.addsector(MapBuilder::box(k * 16, 1024, k * 16 + 16, 1040), -16384, 0);
    b.joinall();
    b.setstart(2400, 1022, -6144, 1536, 0);
    ASSERT_TRUE(loadmap(b.build()));
    mode(320, 200);
    render({2400, 1022, -6144, 1536, 100, 0});
    int32_t taken = 0;
    for (int32_t s = 1; s <= 300; s++) taken += drawn(s);
    EXPECT_GE(taken, MAXSECTORSTACK - 1);
    EXPECT_EQ(sectorstackcount, 0);
}

TEST_F(Renderer, WideFrameKeepsEveryOcclusionCopy) {
    // 200 rings around the camera, each floor lower than the last: every
    // ring's portal leaves a full-width copy of the bottom limits.
    MapBuilder b = samplebuilder();
    const int32_t rings = 200;
    b.addsector(MapBuilder::box(-512, -512, 512, 512), -32768, 0);
    for (int32_t i = 1; i <= rings; i++) {
        int32_t r = 512 + 64 * i;
        int32_t s = b.addsector(MapBuilder::box(-r, -r, r, r), -32768, 64 * i);
        b.addloop(s, MapBuilder::box(-(r - 64), -(r - 64), r - 64, r - 64));
    }
    b.joinall();
    b.setstart(0, 0, -8192, 0, 0);
    ASSERT_TRUE(loadmap(b.build()));
    mode(1920, 1080);
    render({0, 0, -8192, 0, 100, 0});
    int32_t lower = 0, copies = 0;
    for (int32_t z = 0; z < scancount; z++) {
        int32_t t = walls[scanwalls[z]].othersector;
        lower += t >= 0 && sectors[t].floorheight > sectors[scansectors[z]].floorheight;
    }
    for (int32_t i = 0; i < occludercount; i++) copies += occluderkinds[i] == 2;
    EXPECT_GT(occluderrowsused, 0x50000);
    EXPECT_EQ(copies, lower);
    EXPECT_GE(lower, rings);
}

// Views of the sample map with every kind of surface: flat and sloped
// planes, the sky, a masked grate, wall, face and floor sprites and the
// voxel barrel.
const view kSampleViews[] = {
    {1024, 2048, -6144, 0, 100, 0},    {600, 1200, -6144, 300, 100, 0}, {2048, 7600, -6144, 1536, 180, 3},
    {4600, 2048, -8192, 0, 100, 1},    {2400, 2400, -6144, 210, 100, 0}, {8700, -1500, -10000, 300, 100, 2},
    {2048, 2048, -9000, 300, 40, 0},
};

TEST_F(Renderer, FramesAreTheSameForEveryDrawingThreadCount) {
    struct restore {
        int32_t threads = renderthreads;
        ~restore() { renderthreads = threads; }
    } kept;
    ASSERT_EQ(support::loadmapbytes(support::encodemap(support::samplemap(), 7)), 0);
    // 1024 columns: rows a power of two apart; 333 rows: strips of uneven size.
    for (auto [w, h] : {std::pair{640, 480}, std::pair{1024, 768}, std::pair{800, 333}}) {
        mode(w, h);
        for (const view& v : kSampleViews) {
            renderthreads = 1;
            std::vector<uint8_t> single = frameof(v, 7);
            rendermasked();
            std::vector<uint8_t> singlemasked = harness.frame();
            for (int32_t threads : {2, 3, 8}) {
                renderthreads = threads;
                EXPECT_EQ(frameof(v, 7), single) << w << "x" << h << ", " << threads << " threads, view " << v.x
                                                 << "," << v.y;
                rendermasked();
                EXPECT_EQ(harness.frame(), singlemasked) << w << "x" << h << ", " << threads << " threads, view "
                                                         << v.x << "," << v.y << ", masked";
            }
        }
    }
}

// The vector forms of the plane rows and sloped batches draw the pixels the
// baseline loops draw, at once and with drawing threads.
TEST_F(Renderer, VectorDrawersDrawWhatTheBaselineLoopsDraw) {
    if (!vectordrawers) GTEST_SKIP() << "no vector drawers on this processor";
    struct restore {
        int32_t threads = renderthreads;
        ~restore() {
            renderthreads = threads;
            vectordrawers = true;
        }
    } kept;
    ASSERT_EQ(support::loadmapbytes(support::encodemap(support::samplemap(), 7)), 0);
    for (auto [w, h] : {std::pair{800, 333}, std::pair{1024, 768}}) {
        mode(w, h);
        for (int32_t threads : {1, 3}) {
            renderthreads = threads;
            for (const view& v : kSampleViews) {
                vectordrawers = false;
                const std::vector<uint8_t> world = frameof(v, 7);
                rendermasked();
                const std::vector<uint8_t> masked = harness.frame();
                vectordrawers = true;
                EXPECT_EQ(frameof(v, 7), world) << w << "x" << h << ", " << threads << " threads, view " << v.x
                                                << "," << v.y;
                rendermasked();
                EXPECT_EQ(harness.frame(), masked) << w << "x" << h << ", " << threads << " threads, view " << v.x
                                                   << "," << v.y << ", masked";
            }
        }
    }
}

// With several threads a world view's drawing waits for the masked pass;
// anything that reads the frame or changes the cache or the render target
// in between must find the world's pixels in place.
TEST_F(Renderer, DrawingHeldForTheMaskedPassIsDoneBeforeAnyReader) {
    struct restore {
        int32_t threads = renderthreads;
        ~restore() { renderthreads = threads; }
    } kept;
    ASSERT_EQ(support::loadmapbytes(support::encodemap(support::samplemap(), 7)), 0);
    mode(640, 480);
    ASSERT_NE(makescratchtile(64, 64), nullptr);
    // The surface's pixels as they are, without a lock that would draw them.
    auto pixels = [] {
        std::vector<uint8_t> out(size_t(xdim) * size_t(ydim));
        const uint8_t* p = static_cast<const uint8_t*>(screensurface->pixels);
        for (int32_t y = 0; y < ydim; y++)
            std::memcpy(&out[size_t(y) * size_t(xdim)], p + size_t(y) * size_t(screensurface->pitch), size_t(xdim));
        return out;
    };
    struct reader {
        const char* name;
        void (*read)();
    };
    const reader kReaders[] = {
        {"frame lock",
         [] {
             lockframe();
             unlockframe();
         }},
        {"present", [] { showframe(); }},
        {"cache block",
         [] {
             static void* blocks[16];
             static uint8_t lock = 1;
             static int32_t next = 0;
             ALLOCACHE(&blocks[next++ % 16], 4096, &lock);
         }},
        {"tile target",
         [] {
             rendertotile(SCRATCHTILE, 64, 64);
             rendertoscreen();
         }},
    };
    for (const view& v : kSampleViews) {
        renderthreads = 1;
        const std::vector<uint8_t> world = frameof(v, 7);
        rendermasked();
        const std::vector<uint8_t> masked = harness.frame();
        renderthreads = 8;
        // Both passes drawn together.
        harness.fill(7);
        render(v);
        rendermasked();
        EXPECT_EQ(harness.frame(), masked) << "view " << v.x << "," << v.y;
        for (const reader& r : kReaders) {
            harness.fill(7);
            render(v);
            r.read();
            EXPECT_EQ(pixels(), world) << r.name << ", view " << v.x << "," << v.y;
            rendermasked();
            EXPECT_EQ(harness.frame(), masked) << r.name << ", view " << v.x << "," << v.y << ", masked";
        }
    }
    // A mode set drops the surface the held drawing points into (the
    // sanitizer build sees a late write).
    render(kSampleViews[0]);
    mode(800, 600);
    rendermasked();
}

}  // namespace
