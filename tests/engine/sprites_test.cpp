#include "engine/sprites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/palette.h"
#include "engine/sectorscan.h"
#include "engine/tiles.h"
#include "engine/walls.h"
#include "glrender/polyrender.h"
#include "tests/support/renderharness.h"
#include "tests/support/sampledata.h"

namespace {

using support::MapBuilder;
using support::MapData;

struct view {
    int32_t x, y, z, angle, horizon, sector;
};

// Extra tiles after the sample set: solid blocks and a two-coloured one.
enum : int16_t {
    TILE_SOLIDA = support::SAMPLE_TILE_COUNT,  // colour 200
    TILE_SOLIDB,                               // colour 40
    TILE_HALVES,                               // left half colour 200, right half 40
    TILE_COUNT,
};
constexpr uint8_t kColourA = 200, kColourB = 40;

std::vector<support::ArtTile> testtiles() {
    std::vector<support::ArtTile> t = support::sampletiles();
    t.push_back(support::blanktile(32, 64, kColourA));
    t.push_back(support::blanktile(32, 64, kColourB));
    support::ArtTile halves = support::blanktile(64, 64, kColourA);
    for (int32_t x = 32; x < 64; x++)
        for (int32_t y = 0; y < 64; y++) halves.pixels[size_t(x * 64 + y)] = kColourB;
    t.push_back(halves);
    return t;
}

MapBuilder builder() {
    MapBuilder b;
    b.sectordefaults.ceilingpic = support::TILE_CEILING;
    b.sectordefaults.floorpic = support::TILE_FLOOR;
    b.walldefaults.picnum = support::TILE_BRICK;
    b.spritedefaults.scalex = 32;
    b.spritedefaults.scaley = 32;
    return b;
}

// A room with a lamp, a translucent lamp, a poster and a rug.
MapData spriteroom() {
    MapBuilder b = builder();
    int32_t room = b.addsector(MapBuilder::box(0, 0, 4096, 4096), -16384, 0);
    b.addsprite(room, 2600, 1500, 0, support::TILE_LAMP);
    int32_t glass = b.addsprite(room, 3000, 2600, 0, support::TILE_LAMP);
    b.sprite(glass).cstat = 0x02;
    b.sprite(glass).scalex = b.sprite(glass).scaley = 48;
    int32_t poster = b.addsprite(room, 4080, 2300, -9000, support::TILE_POSTER);
    b.sprite(poster).cstat = 0x10;
    b.sprite(poster).ang = 1024;
    int32_t rug = b.addsprite(room, 2200, 2300, -1, support::TILE_RUG);
    b.sprite(rug).cstat = 0x20;
    b.sprite(rug).scalex = b.sprite(rug).scaley = 64;
    b.sprite(rug).ang = 200;
    return b.build();
}

// Two rooms joined through a grate, a lamp on each side of it.
MapData grateroom() {
    MapBuilder b = builder();
    int32_t a = b.addsector(MapBuilder::box(0, 0, 4096, 4096), -16384, 0);
    int32_t c = b.addsector(MapBuilder::box(4096, 0, 8192, 4096), -14336, -1024);
    b.joinall();
    b.addsprite(a, 3000, 2300, 0, support::TILE_LAMP);
    b.addsprite(c, 5200, 1900, -1024, support::TILE_LAMP);
    MapData m = b.build();
    for (wallrecord& w : m.walls)
        if (w.othersector >= 0) {
            w.cstat |= 0x10;
            w.maskpicnum = support::TILE_GRATE;
            w.picnum = support::TILE_RISER;
        }
    return m;
}

class Sprites : public ::testing::Test {
protected:
    void SetUp() override {
        static const std::vector<support::ArtTile> tiles = testtiles();
        ASSERT_TRUE(harness.start(&tiles));
        std::fill(std::begin(tilevoxel), std::end(tilevoxel), -1);
        std::fill(std::begin(voxelscale), std::end(voxelscale), 65536);
        mode(640, 480);
    }
    void mode(int32_t w, int32_t h) { ASSERT_TRUE(harness.setmode(w, h)); }
    static bool load(MapData map) {
        support::fitwalltextures(map);
        return support::loadmapbytes(support::encodemap(map, support::mapversionfor(map))) == 0;
    }
    // The world view and its masked pass, after edit() has changed the copies.
    template <typename Edit>
    std::vector<uint8_t> frameof(const view& v, Edit edit, uint8_t fill = 0) {
        harness.fill(fill);
        renderworld(v.x, v.y, v.z, v.angle, v.horizon, v.sector);
        edit();
        rendermasked();
        return harness.frame();
    }
    std::vector<uint8_t> frameof(const view& v, uint8_t fill = 0) {
        return frameof(v, [] {}, fill);
    }
    std::string save(const std::string& name) {
        std::string path = harness.startdirectory() + "/" + name + ".png";
        harness.savepng(path);
        return path;
    }
    // The copy of sprite i in this frame's list, or null.
    static spriterecord* copyof(int32_t i) {
        for (int32_t k = 0; k < visiblespritecount; k++)
            if (visiblesprites[k].parent == i) return &visiblesprites[k];
        return nullptr;
    }

    support::RenderHarness harness;
};

struct GoldenCase {
    const char* scene;
    MapData (*map)();
    view camera;
    int32_t width, height;
    uint32_t crc;
};

const GoldenCase kGolden[] = {
    {"sprites", spriteroom, {600, 2000, -6144, 0, 100, 0}, 320, 200, 0x884b6dae},
    {"sprites", spriteroom, {600, 2000, -6144, 0, 100, 0}, 640, 480, 0xca85a06b},
    {"sprites", spriteroom, {600, 2000, -6144, 0, 100, 0}, 1920, 1080, 0xbcfb82f5},
    {"grate", grateroom, {1200, 1700, -6144, 100, 100, 0}, 320, 200, 0xd2e1fbe5},
    {"grate", grateroom, {1200, 1700, -6144, 100, 100, 0}, 640, 480, 0x2dfff16c},
    {"grate", grateroom, {1200, 1700, -6144, 100, 100, 0}, 1920, 1080, 0xa3289671},
};

TEST_F(Sprites, GoldenScenesMatchTheirChecksums) {
    for (const GoldenCase& c : kGolden) {
        ASSERT_TRUE(load(c.map()));
        mode(c.width, c.height);
        frameof(c.camera);
        uint32_t crc = harness.crc();
        if (crc != c.crc) {
            char name[64];
            std::snprintf(name, sizeof(name), "sprites-%s-%dx%d", c.scene, c.width, c.height);
            std::string path = save(name);
            ADD_FAILURE() << c.scene << " at " << c.width << "x" << c.height << ": CRC 0x" << std::hex << crc
                          << ", expected 0x" << c.crc << "; frame written to " << path;
        }
    }
}

}  // namespace
