#include "engine/voxeldraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/sectorscan.h"
#include "engine/sprites.h"
#include "engine/tiles.h"
#include "platform/glcaps.h"
#include "tests/engine/goldenframe.h"
#include "tests/support/palettewriter.h"
#include "tests/support/renderharness.h"
#include "tools/sampledata.h"

namespace {

using support::MapBuilder;
using support::MapData;

using view = support::camera;

constexpr uint8_t kColourA = 200, kColourB = 40, kColourC = 72;

// Loads a KVX file into a voxel slot.
bool loadvoxels(int32_t slot, const std::vector<uint8_t>& file) {
    std::string name = "model" + std::to_string(slot) + ".kvx";
    if (!support::writefile(name, file)) return false;
    bool ok = support::loadkvxinto(slot, name.c_str()) == 0;
    voxelscale[slot] = 65536;
    return ok;
}

// One-voxel-tall plates stacked with gaps, all of one colour.
support::VoxelModel platesmodel(int32_t size, int32_t plates, uint8_t colour) {
    support::VoxelModel m{size, size, 2 * plates, std::vector<uint8_t>(size_t(size * size * 2 * plates), 255)};
    for (int32_t x = 0; x < size; x++)
        for (int32_t y = 0; y < size; y++)
            for (int32_t z = 0; z < 2 * plates; z += 2) m.voxels[size_t((x * size + y) * 2 * plates + z)] = colour;
    return m;
}

class Voxels : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(harness.start());
        ASSERT_TRUE(harness.setmode(640, 480));
        const std::array<uint8_t, 768> palette = support::makepalette().colours;
        // Slot 1: two levels of different colours; slot 2: level 0 only;
        // slot 3: one-voxel plates.
        ASSERT_TRUE(loadvoxels(1, support::kvxfile({support::kvxlevel(support::boxmodel(16, 16, 16, kColourA)),
                                                    support::kvxlevel(support::boxmodel(8, 8, 8, kColourB))},
                                                   palette)));
        ASSERT_TRUE(loadvoxels(2, support::kvxfile({support::kvxlevel(support::boxmodel(16, 16, 16, kColourA))}, palette)));
        ASSERT_TRUE(loadvoxels(3, support::kvxfile({support::kvxlevel(platesmodel(12, 6, kColourC))}, palette)));
        MapBuilder b;
        b.sectordefaults.ceilingpic = support::TILE_CEILING;
        b.sectordefaults.floorpic = support::TILE_FLOOR;
        b.walldefaults.picnum = support::TILE_BRICK;
        b.spritedefaults.scalex = b.spritedefaults.scaley = 64;
        b.addsector(MapBuilder::box(0, 0, 8192, 4096), -16384, 0);
        int32_t barrel = b.addsprite(0, 2500, 2000, 0, support::TILE_BARREL);
        b.sprite(barrel).ang = 300;
        room = b.build();
        support::fitwalltextures(room);
        ASSERT_EQ(support::loadmapbytes(support::encodemap(room, 7)), 0);
    }
    template <typename Edit>
    std::vector<uint8_t> frameof(const view& v, Edit edit) {
        harness.fill(0);
        renderworld(v.x, v.y, v.z, v.angle, v.horizon, v.sector);
        edit();
        rendermasked();
        return harness.frame();
    }
    std::vector<uint8_t> frameof(const view& v) {
        return frameof(v, [] {});
    }
    // Places sprite 0 and gives its copy a model of its own (kind 0x30).
    std::vector<uint8_t> modelframe(const view& v, int32_t x, int32_t model) {
        sprites[0].x = x;
        return frameof(v, [&] {
            ASSERT_EQ(visiblespritecount, 1);
            visiblesprites[0].cstat = 0x30;
            visiblesprites[0].picnum = int16_t(model);
        });
    }

    support::RenderHarness harness;
    MapData room;
};

bool isshadeof(uint8_t pixel, uint8_t colour) {
    for (int32_t shade = 0; shade < shadecount; shade++)
        if (pixel == palettemaps[0][shade * 256 + colour]) return true;
    return false;
}

// Counts pixels that differ from the frame without the model, and those of them in a colour's shades.
struct counted {
    size_t changed = 0, incolour = 0;
};
counted count(const std::vector<uint8_t>& f, const std::vector<uint8_t>& empty, uint8_t colour) {
    counted c;
    for (size_t p = 0; p < f.size(); p++) {
        if (f[p] == empty[p]) continue;
        c.changed++;
        c.incolour += isshadeof(f[p], colour);
    }
    return c;
}

struct GoldenCase {
    view camera;
    int32_t width, height;
    uint32_t crc;
};

const GoldenCase kGolden[] = {
    {{800, 1500, -6144, 100, 100, 0}, 320, 200, 0xb42d117c},
    {{800, 1500, -6144, 100, 100, 0}, 640, 480, 0xf62f6af9},
    {{800, 1500, -6144, 100, 100, 0}, 1920, 1080, 0xa937be48},
    // Close and from above, then from the other side.
    {{2000, 1700, -9000, 200, 10, 0}, 640, 480, 0x38065947},
    {{3600, 2600, -3000, 1250, 120, 0}, 640, 480, 0xb13e385d},
};

TEST_F(Voxels, GoldenScenesMatchTheirChecksums) {
    for (const GoldenCase& c : kGolden) {
        ASSERT_TRUE(harness.setmode(c.width, c.height));
        frameof(c.camera);
        char name[64];
        std::snprintf(name, sizeof(name), "voxels-%d-%d-%dx%d", c.camera.x, c.camera.y, c.width, c.height);
        EXPECT_TRUE(goldenframe(harness, name, c.crc))
            << "view " << c.camera.x << "," << c.camera.y << " at " << c.width << "x" << c.height;
    }
}

TEST_F(Voxels, MipLevelsFollowDistanceUnlessTurnedOff) {
    // 6700 units away the two-level model shows its second level; with
    // novoxmips its first; a model without a second level falls back to its first.
    const view v{500, 2000, -6144, 0, 100, 0};
    std::vector<uint8_t> empty = frameof(v, [] { visiblespritecount = 0; });
    struct Case {
        int32_t x, model, nomips;
        uint8_t colour;
    };
    const Case kCases[] = {
        {7200, 1, 0, kColourB}, {7200, 1, 1, kColourA}, {7200, 2, 0, kColourA},
        {1500, 1, 0, kColourA},
    };
    for (const Case& c : kCases) {
        novoxmips = c.nomips;
        counted n = count(modelframe(v, c.x, c.model), empty, c.colour);
        EXPECT_GT(n.changed, 0u) << c.x << " model " << c.model;
        EXPECT_EQ(n.incolour, n.changed) << c.x << " model " << c.model << " novoxmips " << c.nomips;
    }
    novoxmips = 0;
}

TEST_F(Voxels, OneVoxelSlabsShowTheirOneColour) {
    // Stacked plates one voxel tall: every drawn row is the plate's colour,
    // never bytes of the slab headers beside it, from above, level and below.
    for (int32_t z : {-12000, -6144, -1500}) {
        const view v{1200, 2000, z, 0, 100, 0};
        std::vector<uint8_t> empty = frameof(v, [] { visiblespritecount = 0; });
        counted n = count(modelframe(v, 2500, 3), empty, kColourC);
        EXPECT_GT(n.changed, 0u) << z;
        EXPECT_EQ(n.incolour, n.changed) << z;
    }
}

TEST_F(Voxels, ModelsThatDoNotExistDrawNothing) {
    const view v{800, 1500, -6144, 100, 100, 0};
    std::vector<uint8_t> empty = frameof(v, [] { visiblespritecount = 0; });
    for (int32_t model : {-1, 7, 4095, 4096, 30000}) EXPECT_EQ(modelframe(v, 2500, model), empty) << model;
    // A tile whose model slot is empty is not drawn either.
    tilevoxel[support::TILE_BARREL] = 9;
    EXPECT_EQ(frameof(v), empty);
}

TEST_F(Voxels, TilesDrawFlatWithoutVoxelsOrForSpritesThatRefuseModels) {
    const view v{800, 1500, -6144, 100, 100, 0};
    std::vector<uint8_t> voxel = frameof(v);
    usevoxels = 0;
    std::vector<uint8_t> flat = frameof(v);
    usevoxels = 1;
    EXPECT_NE(flat, voxel);
    spriteextras[0].flags = SPRITEEXTRA_NOMODEL;
    EXPECT_EQ(frameof(v), flat);
    spriteextras[0].flags = 0;
}

TEST_F(Voxels, CopyWithoutAParentDrawsAsItsOwnSprite) {
    // The copy's own tile stands in for its parent's; nothing reads sprite -1.
    const view v{800, 1500, -6144, 100, 100, 0};
    std::vector<uint8_t> withparent = frameof(v);
    std::vector<uint8_t> orphan = frameof(v, [] { visiblesprites[0].parent = -1; });
    EXPECT_EQ(orphan, withparent);
    std::vector<uint8_t> kind = frameof(v, [] {
        visiblesprites[0].parent = -1;
        visiblesprites[0].cstat = 0x30;
        visiblesprites[0].picnum = support::SAMPLE_VOXEL;
        visiblesprites[0].yoffset = 0;
    });
    EXPECT_NE(kind, frameof(v, [] { visiblespritecount = 0; }));
    // Nor the sector of a copy moved out of every sector.
    EXPECT_NE(frameof(v, [] { visiblesprites[0].sector = -5; }), frameof(v, [] { visiblespritecount = 0; }));
}

TEST_F(Voxels, CameraInsideTheModelDrawsSafely) {
    // The camera stands in the model's own cell, which passes 4 to 7 draw.
    sprites[0].scalex = sprites[0].scaley = 255;
    for (int32_t z : {-20000, -3000, 500})
        for (int32_t angle : {0, 700, 1500}) frameof({2500, 2000, z, angle, 100, 0});
    SUCCEED();
}

}  // namespace

namespace {

TEST_F(Voxels, ModelsBehindAPillarOrAWindowsPartsAreHidden) {
    // The 16-voxel box of slot 2 seen past a pillar: hidden whole, shown
    // without the pillar; seen through a window, none of its pixels lands on
    // the window's upper part or the step's riser.
    const view v{500, 2000, -6144, 0, 100, 0};
    auto place = [](MapBuilder b) {
        MapData m = b.build();
        support::fitwalltextures(m);
        ASSERT_EQ(support::loadmapbytes(support::encodemap(m, 7)), 0);
        sprites[0].cstat = SPRITE_VOXEL;  // the map loader clears the model kind
    };
    auto builder = [] {
        MapBuilder b;
        b.sectordefaults.ceilingpic = support::TILE_CEILING;
        b.sectordefaults.floorpic = support::TILE_FLOOR;
        b.walldefaults.picnum = support::TILE_BRICK;
        b.spritedefaults.scalex = b.spritedefaults.scaley = 64;
        return b;
    };
    for (bool pillar : {true, false}) {
        MapBuilder b = builder();
        b.addsector(MapBuilder::box(0, 0, 8192, 4096), -16384, 0);
        if (pillar) b.addloop(0, MapBuilder::box(2000, 1200, 2800, 2800));
        b.setstart(v.x, v.y, v.z, 0, 0);
        int32_t i = b.addsprite(0, 4500, 2000, 0, 2);
        b.sprite(i).cstat = 0x30;
        place(b);
        std::vector<uint8_t> with = frameof(v);
        std::vector<uint8_t> without = frameof(v, [] { visiblespritecount = 0; });
        EXPECT_EQ(with == without, pillar) << pillar;
    }
    auto window = [&](int16_t partstile, bool model, int32_t ceilingz = -9216, int32_t floorz = -2048) {
        MapBuilder b = builder();
        b.addsector({{0, 0}, {4096, 0}, {4096, 1024}, {4096, 3072}, {4096, 4096}, {0, 4096}}, -16384, 0);
        b.addsector(MapBuilder::box(4096, 1024, 8192, 3072), ceilingz, floorz);
        b.joinall();
        b.setstart(v.x, v.y, v.z, 0, 0);
        int32_t i = b.addsprite(1, 4800, 2000, 0, 2);  // stands below the raised floor
        b.sprite(i).cstat = 0x30;
        b.sprite(i).scalex = b.sprite(i).scaley = 255;
        MapData m = b.build();
        for (wallrecord& w : m.walls)
            if (w.othersector >= 0) w.picnum = partstile;
        support::fitwalltextures(m);
        EXPECT_EQ(support::loadmapbytes(support::encodemap(m, 7)), 0);
        sprites[0].cstat = SPRITE_VOXEL;
        return model ? frameof(v) : frameof(v, [] { visiblespritecount = 0; });
    };
    std::vector<uint8_t> a = window(support::TILE_BRICK, false), b = window(support::TILE_STONE, false);
    std::vector<uint8_t> seen = window(support::TILE_STONE, true);
    // Through a full-height opening the model would cover some of the parts.
    std::vector<uint8_t> open = window(support::TILE_STONE, false, -16384, 0);
    std::vector<uint8_t> whole = window(support::TILE_STONE, true, -16384, 0);
    size_t parts = 0, shown = 0, onparts = 0, wouldcover = 0;
    for (size_t p = 0; p < a.size(); p++) {
        bool part = a[p] != b[p], drawn = seen[p] != b[p];
        parts += part;
        shown += drawn;
        onparts += part && drawn;
        wouldcover += part && whole[p] != open[p];
    }
    EXPECT_GT(parts, 1000u);
    EXPECT_GT(wouldcover, 100u);
    EXPECT_GT(shown, 100u);
    EXPECT_EQ(onparts, 0u);
}

TEST_F(Voxels, AWallsEdgeAcrossAModelCutsItsSlabsAtTheEdge) {
    // A pillar hides the left or right half of a large box: model pixels
    // show beside it, none on it, though its slabs are several columns wide.
    const view v{500, 2000, -6144, 0, 100, 0};
    for (bool left : {true, false}) {
        auto frame = [&](bool pillar, bool model) {
            MapBuilder b;
            b.sectordefaults.ceilingpic = support::TILE_CEILING;
            b.sectordefaults.floorpic = support::TILE_FLOOR;
            b.walldefaults.picnum = support::TILE_BRICK;
            b.addsector(MapBuilder::box(0, 0, 8192, 4096), -16384, 0);
            if (pillar) b.addloop(0, left ? MapBuilder::box(2000, 2030, 2400, 2600) : MapBuilder::box(2000, 1400, 2400, 1970));
            b.setstart(v.x, v.y, v.z, 0, 0);
            if (model) {
                int32_t i = b.addsprite(0, 4600, 2000, 0, 2);
                b.sprite(i).scalex = b.sprite(i).scaley = 255;
            }
            MapData m = b.build();
            support::fitwalltextures(m);
            EXPECT_EQ(support::loadmapbytes(support::encodemap(m, 7)), 0);
            if (model) sprites[0].cstat = SPRITE_VOXEL;
            return frameof(v);
        };
        std::vector<uint8_t> room = frame(false, false), pillar = frame(true, false), both = frame(true, true);
        size_t onpillar = 0, shown = 0;
        for (size_t p = 0; p < room.size(); p++) {
            onpillar += pillar[p] != room[p] && both[p] != pillar[p];
            shown += both[p] != pillar[p];
        }
        EXPECT_GT(shown, 1000u) << left;
        EXPECT_EQ(onpillar, 0u) << left;
    }
}

}  // namespace

namespace {

// Bounds {left, top, right, bottom} of the pixels where two frames differ.
std::array<int32_t, 4> changedbounds(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t w) {
    std::array<int32_t, 4> r = {INT32_MAX, INT32_MAX, -1, -1};
    for (size_t p = 0; p < a.size(); p++)
        if (a[p] != b[p]) {
            int32_t x = int32_t(p % size_t(w)), y = int32_t(p / size_t(w));
            r = {std::min(r[0], x), std::min(r[1], y), std::max(r[2], x), std::max(r[3], y)};
        }
    return r;
}

}  // namespace

TEST_F(Voxels, ABoxModelProjectsToTheSizeAndPlaceOfAPillarOfItsFootprint) {
    // The 16-voxel box at scale 64 stands 256 z units a voxel high (4096)
    // on the sprite's z. A solid pillar of 256 x 256 units in a room whose
    // floor and ceiling are the box's bottom and top shows where the walls
    // put that size: the model covers the same rows and is centred on the
    // same columns; across, its projection makes a voxel 4/5 of 16 units
    // (12.8), as face sprites are 4/5 the width of their footprint.
    distanceshade = 0;
    const view camera{500, 2048, -6144, 0, 100, 0};
    struct Case {
        int32_t depth, lateral, bottom;  // bottom: the box's floor z
    } cases[] = {{2048, 0, -4096}, {3000, 400, -3072}, {2500, -600, -6000}, {4000, 200, 0}};
    for (auto [w, h] : {std::pair{640, 480}, std::pair{320, 200}}) {
        ASSERT_TRUE(harness.setmode(w, h));
        for (const Case& c : cases) {
            const int32_t px = camera.x + c.depth, py = camera.y + c.lateral;
            auto room = [&](bool pillar, bool model) {
                MapBuilder b;
                b.sectordefaults.ceilingpic = support::TILE_CEILING;
                b.sectordefaults.floorpic = support::TILE_FLOOR;
                b.walldefaults.picnum = support::TILE_STONE;
                b.spritedefaults.scalex = b.spritedefaults.scaley = 64;
                b.addsector(MapBuilder::box(0, 0, 8192, 4096), c.bottom - 4096, c.bottom);
                if (pillar) b.addloop(0, MapBuilder::box(px - 128, py - 128, px + 128, py + 128));
                b.setstart(camera.x, camera.y, camera.z, 0, 0);
                if (model) b.addsprite(0, px, py, c.bottom, 2);
                MapData m = b.build();
                support::fitwalltextures(m);
                EXPECT_EQ(support::loadmapbytes(support::encodemap(m, 7)), 0);
                if (model) sprites[0].cstat = SPRITE_VOXEL;  // the map loader clears the model kind
                return frameof(camera);
            };
            const std::vector<uint8_t> empty = room(false, false);
            const std::array<int32_t, 4> pillar = changedbounds(empty, room(true, false), w);
            const std::array<int32_t, 4> model = changedbounds(empty, room(false, true), w);
            const std::string where = std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(c.depth) +
                                      "," + std::to_string(c.lateral) + "," + std::to_string(c.bottom);
            ASSERT_GE(pillar[2], 0) << where;
            ASSERT_GE(model[2], 0) << where;
            // The box's front lies 102 units before its centre, the pillar's
            // 128: rows and centre agree within a few pixels.
            EXPECT_NEAR(model[1], pillar[1], 4) << where;
            EXPECT_NEAR(model[3], pillar[3], 4) << where;
            EXPECT_NEAR(model[0] + model[2], pillar[0] + pillar[2], 3) << where;
            EXPECT_NEAR(model[2] - model[0] + 1, 0.8 * (pillar[2] - pillar[0] + 1), 2) << where;
        }
    }
}
