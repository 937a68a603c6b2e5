/*
 * Draws the overhead map through a render harness and checks the frames, by golden checksum for
 * whole scenes and by single pixels for the rules about what is drawn. The fixture starts the
 * harness with two extra solid tiles, and its load() and mapframe() bring a map into the world and
 * return the picture. Frames are usually filled with a known colour first, so an untouched pixel
 * can be told from a drawn one. The polygon clipper is also tested directly, through the global
 * point arrays it works on.
 */
#include "engine/overheadmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/drawers.h"
#include "engine/engine.h"
#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/sectorscan.h"
#include "engine/tiles.h"
#include "engine/world.h"
#include "platform/video.h"
#include "tests/engine/goldenframe.h"
#include "tests/support/renderharness.h"
#include "tools/sampledata.h"

namespace {

using support::MapBuilder;
using support::MapData;

// Extra tiles: solid blocks for floor sprites.
enum : int16_t {
    // These follow the sample tiles, so maptiles() must append the two blocks in this same order.
    TILE_SOLIDA = support::SAMPLE_TILE_COUNT,  // colour 200
    TILE_SOLIDB,                               // colour 40
};
constexpr uint8_t kColourA = 200, kColourB = 40;

std::vector<support::ArtTile> maptiles() {
    std::vector<support::ArtTile> t = support::sampletiles();
    t.push_back(support::blanktile(32, 32, kColourA));
    t.push_back(support::blanktile(32, 32, kColourB));
    return t;
}

// Sets the defaults that sectors, walls and sprites added later start from. Sprites get cstat
// 0x20, which lays them flat on the floor as the map needs.
MapBuilder builder() {
    MapBuilder b;
    b.sectordefaults.ceilingpic = support::TILE_CEILING;
    b.sectordefaults.floorpic = support::TILE_FLOOR;
    b.walldefaults.picnum = support::TILE_BRICK;
    b.spritedefaults.scalex = b.spritedefaults.scaley = 64;
    b.spritedefaults.cstat = 0x20;
    return b;
}

bool isshadeof(uint8_t pixel, uint8_t colour) {
    // Drawing may darken a colour, so the pixel is looked up in each shade row of 256 entries of
    // the first palette map. Another colour can share a shade, which is why the tests use two
    // colours far apart.
    for (int32_t shade = 0; shade < shadecount; shade++)
        if (pixel == palettemaps[0][shade * 256 + colour]) return true;
    return false;
}

// The map leaves out sectors not marked here, one bit a sector.
void seeall() { std::memset(seensectors, 0xFF, sizeof(seensectors)); }

class OverheadMap : public ::testing::Test {
protected:
    void SetUp() override {
        // Built once and shared by the tests of the fixture; being static, it outlives each
        // harness that is given its address.
        static const std::vector<support::ArtTile> tiles = maptiles();
        ASSERT_TRUE(harness.start(&tiles));
        mode(640, 480);
    }
    // A failed assertion leaves only this helper, so the calling test would go on with the old
    // mode.
    void mode(int32_t w, int32_t h) { ASSERT_TRUE(harness.setmode(w, h)); }
    static bool load(MapData map) {
        if (!support::loadscene(std::move(map))) return false;
        // Comes after the load, so that the marks hold for the map just loaded.
        seeall();
        return true;
    }
    std::vector<uint8_t> mapframe(int32_t cx, int32_t cy, int32_t zoom, int32_t angle, uint8_t fill = 0) {
        // The fill comes first, because the map is drawn over whatever the frame holds.
        harness.fill(fill);
        renderoverheadmap(cx, cy, zoom, angle);
        return harness.frame();
    }
    // Valid only for a frame taken in the current mode, since the row length is read from xdim.
    uint8_t at(const std::vector<uint8_t>& f, int32_t x, int32_t y) const { return f[size_t(y * xdim + x)]; }

    support::RenderHarness harness;
};

// A room with a pillar, a sky-floored pit beside it and overlapping floor sprites.
MapData pillarmap() {
    MapBuilder b = builder();
    int32_t room = b.addsector(MapBuilder::box(0, 0, 6144, 6144), -16384, 0);
    b.walldefaults.picnum = support::TILE_METAL;
    b.addloop(room, MapBuilder::box(2560, 2560, 3584, 3584));
    int32_t rug = b.addsprite(room, 1500, 1500, -1, support::TILE_RUG);
    b.sprite(rug).ang = 300;
    // This block and the next overlap at different heights. A smaller z is higher, so the one at
    // -100 covers part of the one at 0.
    b.addsprite(room, 4500, 1500, -100, TILE_SOLIDA);
    int32_t under = b.addsprite(room, 4700, 1700, 0, TILE_SOLIDB);
    b.sprite(under).ang = 200;
    int32_t glass = b.addsprite(room, 1500, 4500, -50, TILE_SOLIDA);
    b.sprite(glass).cstat = 0x20 | 0x02;
    b.setstart(800, 800, -6144, 0, int16_t(room));
    return b.build();
}

struct GoldenCase {
    const char* scene;
    MapData (*map)();
    int32_t cx, cy, zoom, angle;
    int32_t width, height;
    uint32_t crc;
};

// In the first three cases of each scene the zoom grows with the width: 300 at 320, 600 at 640 and
// 1800 at 1920. They show the same stretch of map across the screen at three resolutions.
const GoldenCase kGolden[] = {
    {"sample", support::samplemap, 5000, 2048, 300, 0, 320, 200, 0xb9a75d5c},
    {"sample", support::samplemap, 5000, 2048, 600, 0, 640, 480, 0x4f6b1b4d},
    {"sample", support::samplemap, 5000, 2048, 1800, 0, 1920, 1080, 0x4942439f},
    {"sample", support::samplemap, 2048, 3000, 1200, 300, 640, 480, 0x98b11981},
    {"pillar", pillarmap, 3072, 3072, 400, 1536, 320, 200, 0x82ecbc20},
    {"pillar", pillarmap, 3072, 3072, 800, 1536, 640, 480, 0x4d414428},
    {"pillar", pillarmap, 3072, 3072, 2400, 1536, 1920, 1080, 0xfbcea318},
    {"pillar", pillarmap, 3000, 2000, 1500, 100, 640, 480, 0x96306e07},
};

TEST_F(OverheadMap, GoldenScenesMatchTheirChecksums) {
    for (const GoldenCase& c : kGolden) {
        ASSERT_TRUE(load(c.map()));
        mode(c.width, c.height);
        mapframe(c.cx, c.cy, c.zoom, c.angle);
        char name[64];
        // Gives names such as map-sample-600-0-640x480, under which goldenframe() looks for the
        // picture. The centre is not part of the name, so two cases that differ in nothing else
        // would share one picture.
        std::snprintf(name, sizeof(name), "map-%s-%d-%d-%dx%d", c.scene, c.zoom, c.angle, c.width, c.height);
        EXPECT_TRUE(goldenframe(harness, name, c.crc))
            << c.scene << " zoom " << c.zoom << " angle " << c.angle << " at " << c.width << "x" << c.height;
    }
}

// A polygon of loops given as point lists, in 20.12 screen coordinates.
int32_t setpolygon(const std::vector<std::vector<std::pair<int32_t, int32_t>>>& loops) {
    // Points of all loops lie one after another in the arrays, and polypointnext ties each loop
    // together. For two loops of four points the links of 3 and 7 go back to 0 and 4. A loop must
    // not be empty, as the closing link is written to the point before n.
    int32_t n = 0;
    for (const auto& loop : loops) {
        int32_t first = n;
        for (auto [x, y] : loop) {
            polypointx[n] = x << 12;
            polypointy[n] = y << 12;
            polypointnext[n] = n + 1;
            n++;
        }
        polypointnext[n - 1] = first;
    }
    return n;
}

// The loops of the polygon now in the point arrays, each as its points.
std::vector<std::vector<std::pair<int32_t, int32_t>>> loopsof(int32_t count) {
    std::vector<std::vector<std::pair<int32_t, int32_t>>> loops;
    // Each point not yet seen starts a new loop, which is followed until it meets a seen point.
    // This works whatever order the clipper left the points in, provided the links stay below
    // count.
    std::vector<bool> seen(size_t(count), false);
    for (int32_t start = 0; start < count; start++) {
        if (seen[size_t(start)]) continue;
        loops.emplace_back();
        for (int32_t p = start; !seen[size_t(p)]; p = polypointnext[p]) {
            seen[size_t(p)] = true;
            loops.back().push_back({polypointx[p], polypointy[p]});
        }
    }
    return loops;
}

TEST_F(OverheadMap, ClipPolygonKeepsWhatIsInsideTheWindow) {
    // A map call sets the window bounds of the clipper.
    ASSERT_TRUE(load(pillarmap()));
    mapframe(3072, 3072, 400, 0);
    // The bounds count as inside, so a clipped point may lie exactly at 640 or 480, in 20.12 form
    // 2621440 or 1966080.
    const int32_t right = 640 << 12, bottom = 480 << 12;
    struct Case {
        const char* what;
        std::vector<std::vector<std::pair<int32_t, int32_t>>> loops;
        // The sides to clip against, one bit each: 8 is the left, 5 the right and bottom together,
        // 15 all four. The triangle contains the screen corner (640, 480), so clipping leaves the
        // rectangle from (600, 400) to that corner.
        int32_t outcodes;
        // How many separate loops must remain. Clipping can split one loop into two, as it does
        // with the arms of the U.
        size_t loopcount;
    };
    const Case kCases[] = {
        {"inside", {{{100, 100}, {200, 100}, {200, 200}, {100, 200}}}, 0, 1},
        {"over the left edge", {{{-100, 100}, {200, 100}, {200, 200}, {-100, 200}}}, 8, 1},
        {"over every edge", {{{-100, -100}, {900, -100}, {900, 700}, {-100, 700}}}, 15, 1},
        {"a triangle past a corner", {{{600, 400}, {800, 400}, {600, 600}}}, 5, 1},
        // A U whose base lies past the left edge: its two arms part.
        {"arms of a U", {{{-200, 100}, {300, 100}, {300, 200}, {-100, 200}, {-100, 300}, {300, 300}, {300, 400}, {-200, 400}}}, 8, 2},
        // A U opening to the left stays one piece through its base.
        {"a U", {{{-200, 100}, {300, 100}, {300, 400}, {-200, 400}, {-200, 300}, {100, 300}, {100, 200}, {-200, 200}}}, 8, 1},
        // A square with a hole, the hole's loop the other way round.
        {"a hole", {{{50, 50}, {400, 50}, {400, 400}, {50, 400}}, {{150, 150}, {150, 250}, {250, 250}, {250, 150}}}, 0, 2},
    };
    for (const Case& c : kCases) {
        int32_t n = setpolygon(c.loops);
        // With no side to clip, the polygon is read back as it was set, which also checks the two
        // helpers against each other.
        int32_t m = c.outcodes ? clippolygon(n, c.outcodes) : n;
        ASSERT_GE(m, 3) << c.what;
        auto loops = loopsof(m);
        EXPECT_EQ(loops.size(), c.loopcount) << c.what;
        for (const auto& loop : loops) {
            EXPECT_GE(loop.size(), 3u) << c.what;
            for (auto [x, y] : loop) {
                EXPECT_GE(x, 0) << c.what;
                EXPECT_LE(x, right) << c.what;
                EXPECT_GE(y, 0) << c.what;
                EXPECT_LE(y, bottom) << c.what;
            }
        }
    }
    // Wholly outside one side: nothing is left.
    int32_t n = setpolygon({{{-300, 100}, {-100, 100}, {-100, 200}}});
    EXPECT_EQ(clippolygon(n, 8), 0);
}

TEST_F(OverheadMap, OnlySeenSectorsAreDrawn) {
    ASSERT_TRUE(load(support::samplemap()));
    std::vector<uint8_t> all = mapframe(5000, 2048, 600, 0);
    std::memset(seensectors, 0, sizeof(seensectors));
    std::vector<uint8_t> none = mapframe(5000, 2048, 600, 0);
    // With no sector marked as seen, the frame must keep its fill of 0 throughout.
    EXPECT_EQ(none, std::vector<uint8_t>(none.size(), 0));
    // The corridor alone: the middle of the screen is drawn, the room's is not.
    seensectors[0] = 1 << 1;
    std::vector<uint8_t> one = mapframe(5000, 2048, 600, 0);
    EXPECT_EQ(at(one, 320, 240), at(all, 320, 240));
    // Shows that this pixel is drawn when the room is seen, so the 0 in the next check really
    // means the room was left out.
    EXPECT_NE(at(all, 320, 400), 0);
    EXPECT_EQ(at(one, 320, 400), 0);
    // sectorsdrawn has one bit a sector, eight to a byte. After this call just the bit of sector 1
    // may be set.
    for (int32_t s = 0; s < sectorcount; s++) EXPECT_EQ((sectorsdrawn[s >> 3] >> (s & 7)) & 1, s == 1 ? 1 : 0) << s;
}

TEST_F(OverheadMap, SkyFloorsAreMarkedButNotDrawn) {
    MapData m = pillarmap();
    // Without the sprites, any pixel that isn't 9 could only come from the floor.
    m.sprites.clear();
    m.sectors[0].floorflags = PLANE_PARALLAX;
    ASSERT_TRUE(load(m));
    EXPECT_EQ(mapframe(3072, 3072, 800, 0, 9), std::vector<uint8_t>(size_t(640 * 480), 9));
    // The sector still counts as drawn although its floor put nothing on the screen.
    EXPECT_EQ(sectorsdrawn[0] & 1, 1);
}

// The window is centred on (3072, 3072), the middle of the pillar, which therefore falls on pixel
// (320, 240).
TEST_F(OverheadMap, PillarsLeaveHolesAndPointsOnStraightWallsChangeNothing) {
    ASSERT_TRUE(load(pillarmap()));
    std::vector<uint8_t> f = mapframe(3072, 3072, 800, 0, 9);
    // The pillar's middle keeps the fill; the floor around it is drawn.
    EXPECT_EQ(at(f, 320, 240), 9);
    EXPECT_NE(at(f, 320, 120), 9);
    // The same room with points on its straight walls draws the same.
    MapBuilder b = builder();
    // The added points (3000, 0), (6144, 2000) and (1000, 6144) lie on straight sides, so the
    // outline of the room is unchanged.
    int32_t room = b.addsector({{0, 0}, {3000, 0}, {6144, 0}, {6144, 2000}, {6144, 6144}, {1000, 6144}, {0, 6144}},
                               -16384, 0);
    b.addloop(room, {{2560, 2560}, {3000, 2560}, {3584, 2560}, {3584, 3584}, {2560, 3584}});
    b.setstart(800, 800, -6144, 0, int16_t(room));
    ASSERT_TRUE(load(b.build()));
    std::vector<uint8_t> extra = mapframe(3072, 3072, 800, 0, 9);
    MapData plain = pillarmap();
    // The map with the extra points has no sprites, so they are removed here too before the frames
    // are compared.
    plain.sprites.clear();
    ASSERT_TRUE(load(plain));
    EXPECT_TRUE(extra == mapframe(3072, 3072, 800, 0, 9));
}

TEST_F(OverheadMap, FloorSpritesAreDrawnLowestFirstAndDownFacingOnesNot) {
    MapBuilder b = builder();
    int32_t room = b.addsector(MapBuilder::box(0, 0, 6144, 6144), -16384, 0);
    // Both sprites stand at the same spot, and z grows downwards, so the one at -500 is the upper
    // and must cover the other.
    int32_t high = b.addsprite(room, 3072, 3072, -500, TILE_SOLIDA);
    int32_t low = b.addsprite(room, 3072, 3072, 0, TILE_SOLIDB);
    MapData m = b.build();
    ASSERT_TRUE(load(m));
    // Draws a new frame at each call, so changes made to the sprites in between take effect
    // without another load.
    auto middle = [&] { return at(mapframe(3072, 3072, 800, 0), 320, 240); };
    EXPECT_TRUE(isshadeof(middle(), kColourA));
    // The other order in the sprite list draws the same.
    std::swap(m.sprites[size_t(high)], m.sprites[size_t(low)]);
    ASSERT_TRUE(load(m));
    EXPECT_TRUE(isshadeof(middle(), kColourA));
    // One-sided and facing down: left off the map.
    sprites[0].cstat = sprites[1].cstat = 0x20 | 0x40 | 0x08;
    EXPECT_FALSE(isshadeof(middle(), kColourA));
    EXPECT_FALSE(isshadeof(middle(), kColourB));
    // Without 0x08 the same sprites appear again, so 0x40 alone does not hide them.
    sprites[0].cstat = sprites[1].cstat = 0x20 | 0x40;
    EXPECT_TRUE(isshadeof(middle(), kColourA));
}

TEST_F(OverheadMap, SpritesOfSectorsOffTheWindowAreNotDrawn) {
    // The sprite stands in a small sector far to the left, but reaches into the window.
    MapBuilder b = builder();
    int32_t small = b.addsector(MapBuilder::box(0, 0, 512, 512), -16384, 0);
    // A sky floor is not painted, so the sprite is the only thing here that can change the fill.
    b.sector(small).floorflags = PLANE_PARALLAX;
    int32_t big = b.addsprite(small, 256, 256, 0, TILE_SOLIDA);
    b.sprite(big).scalex = b.sprite(big).scaley = 255;
    ASSERT_TRUE(load(b.build()));
    // Centred where the sprite reaches but the sector does not.
    std::vector<uint8_t> away = mapframe(256 + 1400, 256, 8000, 1536, 9);
    // The whole frame must keep the fill: once its sector is off the window the sprite is dropped,
    // however far it reaches.
    EXPECT_TRUE(away == std::vector<uint8_t>(away.size(), 9));
    std::vector<uint8_t> near = mapframe(256, 256, 8000, 1536, 9);
    EXPECT_TRUE(isshadeof(at(near, 320, 240), kColourA));
    // A third of the way, the sprite shows at the edge it reaches.
    std::vector<uint8_t> between = mapframe(256 + 300, 256, 8000, 1536, 9);
    EXPECT_NE(between, std::vector<uint8_t>(between.size(), 9));
}

TEST_F(OverheadMap, ManyFloorSpritesAreCappedAtTheList) {
    MapBuilder b = builder();
    int32_t room = b.addsector(MapBuilder::box(0, 0, 8192, 8192), -16384, 0);
    for (int32_t i = 0; i < 5000; i++) {
        // Columns and rows are 100 units apart, so the 5000 sprites end at x 8000 and y 6300,
        // inside the room. Each has a height of its own, which gives the sort by height distinct
        // keys.
        int32_t s = b.addsprite(room, 100 + (i % 80) * 100, 100 + (i / 80) * 100, -i, TILE_SOLIDA);
        b.sprite(s).scalex = b.sprite(s).scaley = 8;
    }
    ASSERT_TRUE(load(b.build()));
    std::vector<uint8_t> f = mapframe(4096, 4096, 300, 0);
    size_t sprite = 0;
    // A match adds 1. Some sprites must still be on the map despite their number; which ones is
    // not checked.
    for (uint8_t p : f) sprite += isshadeof(p, kColourA);
    EXPECT_GT(sprite, 0u);
}

TEST_F(OverheadMap, ZoomZeroDrawsNothing) {
    ASSERT_TRUE(load(pillarmap()));
    // Filling with 9 and not 0 means a frame painted in colour 0 would fail as well.
    EXPECT_EQ(mapframe(3072, 3072, 0, 0, 9), std::vector<uint8_t>(size_t(640 * 480), 9));
}

}  // namespace
