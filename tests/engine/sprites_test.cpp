#include "engine/sprites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/geometry.h"
#include "engine/internal.h"
#include "engine/palette.h"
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

// Extra tiles after the sample set: solid blocks and a two-coloured one.
enum : int16_t {
    TILE_SOLIDA = support::SAMPLE_TILE_COUNT,  // colour 200
    TILE_SOLIDB,                               // colour 40
    TILE_HALVES,                               // left half colour 200, right half 40
    TILE_ROW,                                  // 4 x 1: colours 150..153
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
    support::ArtTile row = support::blanktile(4, 1, 150);
    for (int32_t x = 0; x < 4; x++) row.pixels[size_t(x)] = uint8_t(150 + x);
    t.push_back(row);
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
    static bool load(MapData map) { return support::loadscene(std::move(map)); }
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
    // The copy of sprite i in this frame's list, or null.
    static spriterecord* copyof(int32_t i) {
        for (int32_t k = 0; k < visiblespritecount; k++)
            if (visiblesprites[k].parent == i) return &visiblesprites[k];
        return nullptr;
    }

    support::RenderHarness harness;
};

const GoldenScene kGolden[] = {
    {"sprites", spriteroom, {600, 2000, -6144, 0, 100, 0}, 320, 200, 0x884b6dae},
    {"sprites", spriteroom, {600, 2000, -6144, 0, 100, 0}, 640, 480, 0xca85a06b},
    {"sprites", spriteroom, {600, 2000, -6144, 0, 100, 0}, 1920, 1080, 0xbcfb82f5},
    {"grate", grateroom, {1200, 1700, -6144, 100, 100, 0}, 320, 200, 0xd2e1fbe5},
    {"grate", grateroom, {1200, 1700, -6144, 100, 100, 0}, 640, 480, 0x2dfff16c},
    {"grate", grateroom, {1200, 1700, -6144, 100, 100, 0}, 1920, 1080, 0xa3289671},
};

TEST_F(Sprites, GoldenScenesMatchTheirChecksums) {
    for (const GoldenScene& c : kGolden) {
        ASSERT_TRUE(load(c.map()));
        mode(c.width, c.height);
        frameof(c.camera);
        char name[64];
        std::snprintf(name, sizeof(name), "sprites-%s-%dx%d", c.scene, c.width, c.height);
        EXPECT_TRUE(goldenframe(harness, name, c.crc)) << c.scene << " at " << c.width << "x" << c.height;
    }
}

// A plain room for the sprite rules: walls, floor and ceiling in
// colours no sprite tile uses.
MapData plainroom() {
    MapBuilder b = builder();
    b.addsector(MapBuilder::box(0, 0, 4096, 4096), -16384, 0);
    return b.build();
}

const view kPlain{500, 2048, -6144, 0, 100, 0};

// Adds a sprite to the plain room and loads it; its index.
int32_t addto(MapBuilder& b, int32_t x, int32_t y, int32_t z, int16_t tile, uint16_t cstat = 0) {
    int32_t i = b.addsprite(0, x, y, z, tile);
    b.sprite(i).cstat = cstat;
    return i;
}

MapBuilder plainbuilder() {
    MapBuilder b = builder();
    b.addsector(MapBuilder::box(0, 0, 4096, 4096), -16384, 0);
    return b;
}

TEST_F(Sprites, TranslucentSpriteChangesOnlyItsOwnPixels) {
    ASSERT_TRUE(load(plainroom()));
    std::vector<uint8_t> empty = frameof(kPlain);
    for (int32_t scale : {24, 48, 90}) {
        MapBuilder b = plainbuilder();
        int32_t i = addto(b, 2400, 1900, 0, TILE_SOLIDA);
        b.sprite(i).scalex = b.sprite(i).scaley = uint8_t(scale);
        ASSERT_TRUE(load(b.build()));
        std::vector<uint8_t> solid = frameof(kPlain);
        sprites[i].cstat = 0x02;
        std::vector<uint8_t> glass = frameof(kPlain);
        sprites[i].cstat = 0x02 | 0x200;
        std::vector<uint8_t> reversed = frameof(kPlain);
        size_t changed = 0;
        for (size_t p = 0; p < empty.size(); p++) {
            // The sprite's footprint is where the solid copy differs.
            bool inside = solid[p] != empty[p];
            if (!inside) {
                ASSERT_EQ(glass[p], empty[p]) << "scale " << scale << " pixel " << p;
                ASSERT_EQ(reversed[p], empty[p]) << "scale " << scale << " pixel " << p;
            } else {
                changed += glass[p] != empty[p];
                EXPECT_EQ(glass[p], blendtable[empty[p] * 256 + solid[p]]);
                EXPECT_EQ(reversed[p], blendtable[solid[p] * 256 + empty[p]]);
            }
        }
        EXPECT_GT(changed, 0u) << "scale " << scale;
    }
}

// Where sprites overlap, the frame shows the nearest one: each pixel is
// the nearest footprint's pixel from a frame with that sprite alone.
void expectlayered(const std::vector<uint8_t>& empty, const std::vector<std::vector<uint8_t>>& nearfirst,
                   const std::vector<uint8_t>& all, const char* what) {
    size_t wrong = 0;
    for (size_t p = 0; p < empty.size(); p++) {
        uint8_t want = empty[p];
        for (const std::vector<uint8_t>& alone : nearfirst)
            if (alone[p] != empty[p]) {
                want = alone[p];
                break;
            }
        wrong += all[p] != want;
    }
    EXPECT_EQ(wrong, 0u) << what;
}

TEST_F(Sprites, SpritesAreDrawnBackToFront) {
    struct placed {
        int32_t x, y;
        int16_t tile;
        uint16_t cstat;
    };
    // Nearest first: two face sprites, a wall sprite and a floor sprite
    // (seen from above) overlapping on the screen.
    const placed kSprites[] = {
        {1800, 2048, TILE_SOLIDA, 0},
        {2600, 2100, TILE_HALVES, 0x10},
        {3300, 1990, TILE_SOLIDB, 0},
    };
    ASSERT_TRUE(load(plainroom()));
    std::vector<uint8_t> empty = frameof(kPlain);
    std::vector<std::vector<uint8_t>> alone;
    for (const placed& p : kSprites) {
        MapBuilder b = plainbuilder();
        int32_t i = addto(b, p.x, p.y, 0, p.tile, p.cstat);
        b.sprite(i).ang = 1024;
        ASSERT_TRUE(load(b.build()));
        alone.push_back(frameof(kPlain));
        ASSERT_NE(alone.back(), empty) << "sprite at " << p.x;
    }
    // Every order of collection gives the same layering.
    const int32_t kOrders[][3] = {{0, 1, 2}, {2, 1, 0}, {1, 2, 0}, {0, 2, 1}};
    for (const auto& order : kOrders) {
        MapBuilder b = plainbuilder();
        for (int32_t k : order) {
            int32_t i = addto(b, kSprites[k].x, kSprites[k].y, 0, kSprites[k].tile, kSprites[k].cstat);
            b.sprite(i).ang = 1024;
        }
        ASSERT_TRUE(load(b.build()));
        expectlayered(empty, alone, frameof(kPlain), "collection order");
    }
}

TEST_F(Sprites, EqualDepthsDrawTheSmallerStatusAndTheNearerHeightLast) {
    ASSERT_TRUE(load(plainroom()));
    std::vector<uint8_t> empty = frameof(kPlain);
    // A tall sprite spans the camera's height (its height key is the
    // camera's); a short one stands on the floor, its key well below.
    struct Case {
        bool talla, tallb;
        int16_t statusa, statusb;
        bool afirst;  // collection order
        bool aontop;
    };
    const Case kCases[] = {
        {true, true, 5, 9, true, true},     {true, true, 5, 9, false, true},
        {true, true, 9, 5, true, false},    {true, true, 9, 5, false, false},
        {true, false, 3, 3, true, true},    {true, false, 3, 3, false, true},
        {false, true, 3, 3, true, false},   {false, true, 3, 3, false, false},
    };
    auto isshade = [](uint8_t p, uint8_t colour) {
        for (int32_t shade = 0; shade < shadecount; shade++)
            if (p == palettemaps[0][shade * 256 + colour]) return true;
        return false;
    };
    for (const Case& c : kCases) {
        MapBuilder b = plainbuilder();
        auto place = [&](bool tall, int16_t tile, int16_t status) {
            int32_t i = addto(b, 2400, 2000, tall ? 0 : -1000, tile);
            b.sprite(i).status = status;
            if (!tall) b.sprite(i).scaley = 8;
        };
        if (c.afirst) place(c.talla, TILE_SOLIDA, c.statusa);
        place(c.tallb, TILE_SOLIDB, c.statusb);
        if (!c.afirst) place(c.talla, TILE_SOLIDA, c.statusa);
        ASSERT_TRUE(load(b.build()));
        std::vector<uint8_t> f = frameof(kPlain);
        // Where both cover the middle column, the one on top shows.
        int32_t seena = 0, seenb = 0;
        for (int32_t y = 0; y < 480; y++) {
            uint8_t p = f[size_t(y * 640 + 320)];
            if (p == empty[size_t(y * 640 + 320)]) continue;
            seena += isshade(p, kColourA);
            seenb += isshade(p, kColourB);
        }
        bool bothtall = c.talla && c.tallb;
        int32_t top = c.aontop ? seena : seenb, under = c.aontop ? seenb : seena;
        EXPECT_GT(top, 0) << c.statusa << " " << c.statusb << " " << c.talla << c.tallb << c.afirst;
        // Sprites of one size hide each other fully; a tall one on top hides the short one.
        EXPECT_EQ(under, 0) << c.statusa << " " << c.statusb << " " << c.talla << c.tallb << c.afirst << bothtall;
    }
}

// Pixels that differ between two frames.
size_t differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t n = 0;
    for (size_t p = 0; p < a.size(); p++) n += a[p] != b[p];
    return n;
}

TEST_F(Sprites, NearLimitDropsFaceSpritesButKeepsWallAndFloorSprites) {
    ASSERT_TRUE(load(plainroom()));
    std::vector<uint8_t> empty = frameof(kPlain);
    struct Case {
        int32_t dx;  // ahead of the camera
        uint16_t cstat;
        bool drawn;
    };
    // 1024 depth units are 4 world units straight ahead.
    const Case kCases[] = {
        {3, 0x00, false}, {4, 0x00, false}, {40, 0x00, true},
        {3, 0x10, true},  {3, 0x20, true},
    };
    for (const Case& c : kCases) {
        MapBuilder b = plainbuilder();
        int32_t i = addto(b, kPlain.x + c.dx, kPlain.y, c.cstat == 0x20 ? -5000 : -2000, TILE_SOLIDA, c.cstat);
        b.sprite(i).ang = c.cstat == 0x10 ? 300 : 0;
        b.sprite(i).scalex = b.sprite(i).scaley = 64;
        ASSERT_TRUE(load(b.build()));
        EXPECT_EQ(differing(frameof(kPlain), empty) > 0, c.drawn) << c.dx << " cstat " << c.cstat;
    }
}

TEST_F(Sprites, WallSpriteSeenFromBehind) {
    ASSERT_TRUE(load(plainroom()));
    std::vector<uint8_t> empty = frameof(kPlain);
    // Facing the camera at angle 1024 the tile's left half shows on the
    // left; from behind (angle 0) a two-sided sprite shows its right half there.
    for (int32_t ang : {1024, 0}) {
        for (uint16_t onesided : {uint16_t(0), uint16_t(0x40)}) {
            MapBuilder b = plainbuilder();
            int32_t i = addto(b, 2500, 2048, 0, TILE_HALVES, uint16_t(0x10 | onesided));
            b.sprite(i).ang = int16_t(ang);
            ASSERT_TRUE(load(b.build()));
            std::vector<uint8_t> f = frameof(kPlain);
            bool back = ang == 0;
            if (back && onesided) {
                EXPECT_EQ(f, empty) << "one-sided from behind";
                continue;
            }
            // The leftmost drawn pixel of the middle row.
            int32_t row = 260, leftx = -1;
            uint8_t left = 0;
            for (int32_t x = 0; x < 640 && leftx < 0; x++)
                if (f[size_t(row * 640 + x)] != empty[size_t(row * 640 + x)]) {
                    left = f[size_t(row * 640 + x)];
                    leftx = x;
                }
            ASSERT_GE(leftx, 0) << "angle " << ang << " one-sided " << onesided;
            uint8_t want = back ? kColourB : kColourA;
            bool found = false;
            for (int32_t shade = 0; shade < shadecount; shade++) found |= left == palettemaps[0][shade * 256 + want];
            EXPECT_TRUE(found) << "angle " << ang << " one-sided " << onesided << " colour " << int(left);
        }
    }
}

TEST_F(Sprites, FloorSpriteInTheCameraPlaneIsNotDrawn) {
    ASSERT_TRUE(load(plainroom()));
    std::vector<uint8_t> empty = frameof(kPlain);
    for (int32_t z : {-6144, -6000, -4000}) {
        MapBuilder b = plainbuilder();
        int32_t i = addto(b, 1800, 2048, z, TILE_SOLIDA, 0x20);
        b.sprite(i).scalex = b.sprite(i).scaley = 64;
        ASSERT_TRUE(load(b.build()));
        EXPECT_EQ(differing(frameof(kPlain), empty) > 0, z != -6144) << z;
    }
    // A one-sided floor sprite shows only from the side it faces.
    for (uint16_t yflip : {uint16_t(0), uint16_t(0x08)}) {
        MapBuilder b = plainbuilder();
        int32_t i = addto(b, 1800, 2048, -2000, TILE_SOLIDA, uint16_t(0x20 | 0x40 | yflip));
        b.sprite(i).scalex = b.sprite(i).scaley = 64;
        ASSERT_TRUE(load(b.build()));
        // The camera is above the sprite: only the one facing up is drawn.
        EXPECT_EQ(differing(frameof(kPlain), empty) > 0, yflip == 0) << yflip;
    }
}

TEST_F(Sprites, SpriteBehindAMaskedWallIsDrawnBeforeIt) {
    // A sprite beyond the grate, and one on this side of it that is
    // farther in depth (drawn first in sort order).
    const view camera{1200, 1700, -6144, 100, 100, 0};
    MapData base = grateroom();
    base.sprites.clear();
    ASSERT_TRUE(load(base));
    std::vector<uint8_t> empty = frameof(camera);

    MapData behind = base;
    spriterecord s{};
    s.x = 4200, s.y = 1000, s.z = -1024, s.picnum = TILE_SOLIDA, s.scalex = 64, s.scaley = 64, s.sector = 1;
    behind.sprites.push_back(s);
    ASSERT_TRUE(load(behind));
    std::vector<uint8_t> alone = frameof(camera);
    ASSERT_GT(differing(alone, empty), 0u);

    MapData both = behind;
    spriterecord t = s;
    t.x = 3700, t.y = 3100, t.z = 0, t.picnum = TILE_SOLIDB, t.sector = 0;
    both.sprites.push_back(t);
    ASSERT_TRUE(load(both));
    // The grate's bars still cross the sprite behind it, and not the one
    // in front: each shows as it did alone (where they don't overlap).
    std::vector<uint8_t> f = frameof(camera);
    // The near sprite's own pixels, from the scene without the grate.
    MapData open = base;
    for (wallrecord& w : open.walls) w.cstat &= ~0x10;
    ASSERT_TRUE(load(open));
    std::vector<uint8_t> openempty = frameof(camera);
    open.sprites.push_back(t);
    ASSERT_TRUE(load(open));
    std::vector<uint8_t> nearalone = frameof(camera);
    for (size_t p = 0; p < f.size(); p++)
        if (nearalone[p] == openempty[p]) nearalone[p] = empty[p];
    size_t checked = 0, checkednear = 0;
    for (size_t p = 0; p < f.size(); p++) {
        if (nearalone[p] != empty[p]) {
            ASSERT_EQ(f[p], nearalone[p]) << "pixel " << p;
            checkednear++;
            continue;
        }
        ASSERT_EQ(f[p], alone[p]) << "pixel " << p;
        checked += alone[p] != empty[p];
    }
    EXPECT_GT(checked, 0u);
    EXPECT_GT(checkednear, 0u);
}

TEST_F(Sprites, PolygonModesHandSpritesOverWithReplacementTexturesOff) {
    ASSERT_TRUE(load(spriteroom()));
    const view v{600, 2000, -6144, 0, 100, 0};
    renderworld(v.x, v.y, v.z, v.angle, v.horizon, v.sector);
    ASSERT_GT(visiblespritecount, 0);
    std::vector<uint8_t> before = harness.frame();
    // The polygon renderer gets each sprite with replacement textures off,
    // and they are on again afterwards.
    static int32_t hightile, handedoff, handedon;
    hightile = 1;
    handedoff = handedon = 0;
    polyrenderer_t row{};
    row.sethightile = [](int32_t on) { hightile = on; };
    row.drawsprite = [](int32_t) { (hightile ? handedon : handedoff)++; };
    installpolyrenderer(&row);
    rendermode = 1;
    rendermasked();
    rendermode = 0;
    installpolyrenderer(nullptr);
    EXPECT_EQ(hightile, 1);
    EXPECT_GT(handedoff, 0);
    EXPECT_EQ(handedon, 0);
    EXPECT_EQ(harness.frame(), before);
    EXPECT_EQ(visiblespritecount, 0);
    EXPECT_EQ(maskedwallcount, 0);
}

TEST_F(Sprites, OutOfRangeTileNumbersDrawTileZero) {
    const int16_t kTiles[] = {-7, -32768, 9500, 32767};
    for (uint16_t cstat : {uint16_t(0), uint16_t(0x10), uint16_t(0x20)}) {
        MapBuilder b = plainbuilder();
        int32_t i = addto(b, 2400, 2048, cstat == 0x20 ? -1 : 0, 0, cstat);
        b.sprite(i).ang = 1024;
        ASSERT_TRUE(load(b.build()));
        std::vector<uint8_t> zero = frameof(kPlain);
        for (int16_t tile : kTiles) {
            std::vector<uint8_t> f = frameof(kPlain, [&] { copyof(i)->picnum = tile; });
            EXPECT_TRUE(f == zero) << "tile " << tile << " cstat " << cstat;
        }
    }
}

TEST_F(Sprites, TileOneTexelHighShowsOnlyItsOwnTexels) {
    distanceshade = 0;
    for (uint16_t cstat : {uint16_t(0), uint16_t(0x10)}) {
        ASSERT_TRUE(load(plainroom()));
        std::vector<uint8_t> empty = frameof(kPlain);
        MapBuilder b = plainbuilder();
        int32_t i = addto(b, 2400, 2048, 0, TILE_ROW, cstat);
        b.sprite(i).scalex = b.sprite(i).scaley = 255;
        b.sprite(i).ang = 1024;
        ASSERT_TRUE(load(b.build()));
        std::vector<uint8_t> f = frameof(kPlain);
        bool seen[4] = {};
        for (size_t p = 0; p < f.size(); p++) {
            if (f[p] == empty[p]) continue;
            int32_t texel = -1;
            for (int32_t k = 0; k < 4; k++)
                if (f[p] == palettemaps[0][150 + k]) texel = k;
            ASSERT_GE(texel, 0) << "cstat " << cstat << " pixel " << p;
            seen[texel] = true;
        }
        for (bool s : seen) EXPECT_TRUE(s) << "cstat " << cstat;
    }
}

TEST_F(Sprites, WallSpriteOverTheLastScanEntryOfAFullTable) {
    // Pillars with more faces than the scan table holds: the table's last
    // entry, which a wall sprite borrows while it is drawn, is a real wall
    // with an occlusion record over columns about 550 of the 1920.
    std::vector<uint8_t> frames[2];
    for (int32_t with = 0; with < 2; with++) {
        MapBuilder b = builder();
        b.addsector(MapBuilder::box(-1024, -32768, 32768, 32768), -16384, 0);
        for (int32_t r = 1; r <= 60; r++)
            for (int32_t k = -r; k <= r; k++)
                b.addloop(0, MapBuilder::box(r * 512 - 128, k * 512 - 128, r * 512 + 128, k * 512 + 128));
        b.setstart(0, 0, -6144, 0, 0);
        if (with) {
            int32_t i = addto(b, 250, -140, 0, TILE_SOLIDA, 0x10);
            b.sprite(i).ang = 300;
            b.sprite(i).scalex = 8;
        }
        ASSERT_TRUE(load(b.build()));
        mode(1920, 1080);
        frames[with] = frameof({0, 0, -6144, 0, 100, 0});
        ASSERT_EQ(scancount, MAXSCANS);
        ASSERT_TRUE(std::count(occluderscans, occluderscans + occludercount, SPRITESCANENTRY) > 0);
        ASSERT_LE(scanx1[SPRITESCANENTRY], 550);
        ASSERT_GE(scanx2[SPRITESCANENTRY], 553);
    }
    // The far wall's record does not reach the sprite standing before it.
    size_t drawn = 0;
    for (int32_t y = 0; y < 1080; y++)
        for (int32_t x = 550; x <= 553; x++) drawn += frames[0][size_t(y * 1920 + x)] != frames[1][size_t(y * 1920 + x)];
    EXPECT_GT(drawn, 4u * 600);
}

TEST_F(Sprites, CopiesTheGameAddsAreDrawnAndHiddenOnesAreNot) {
    ASSERT_TRUE(load(plainroom()));
    std::vector<uint8_t> empty = frameof(kPlain);
    // A copy added after the world view, standing for sprite 0.
    auto add = [](int16_t parent) {
        spriterecord& s = visiblesprites[visiblespritecount++];
        s = spriterecord{};
        s.x = 2400, s.y = 2048, s.picnum = TILE_SOLIDA, s.scalex = 32, s.scaley = 32, s.sector = 0;
        s.parent = parent;
    };
    EXPECT_GT(differing(frameof(kPlain, [&] { add(0); }), empty), 0u);
    // A negative parent marks a copy the game wants skipped.
    EXPECT_EQ(frameof(kPlain, [&] { add(-1); }), empty);
    // A copy moved out of every sector is drawn without its sector's planes and shading.
    for (uint16_t cstat : {uint16_t(0), uint16_t(0x10), uint16_t(0x20)})
        EXPECT_GT(differing(frameof(kPlain,
                                    [&] {
                                        add(0);
                                        visiblesprites[0].sector = 9999;
                                        visiblesprites[0].cstat = cstat;
                                        visiblesprites[0].ang = 1024;
                                        if (cstat == 0x20) visiblesprites[0].z = -1000;
                                    }),
                            empty),
                  0u)
            << cstat;
}

}  // namespace

namespace {

// Pixels where two frames differ.
std::vector<bool> changedmask(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::vector<bool> out(a.size());
    for (size_t i = 0; i < a.size(); i++) out[i] = a[i] != b[i];
    return out;
}
size_t count(const std::vector<bool>& m) { return size_t(std::count(m.begin(), m.end(), true)); }
size_t overlap(const std::vector<bool>& a, const std::vector<bool>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size(); i++) n += a[i] && b[i];
    return n;
}

// A room with an opening east into a smaller room: the opening's upper and
// lower parts (its wall above and below) are drawn with the given tile.
MapData openingroom(int16_t partstile, int32_t ceilingz, int32_t floorz, int32_t sprite, uint16_t cstat) {
    MapBuilder b = builder();
    int32_t a = b.addsector({{0, 0}, {4096, 0}, {4096, 1024}, {4096, 3072}, {4096, 4096}, {0, 4096}}, -16384, 0);
    int32_t c = b.addsector(MapBuilder::box(4096, 1024, 8192, 3072), ceilingz, floorz);
    b.joinall();
    if (sprite >= 0) {
        int32_t i = b.addsprite(c, 6000, 2048, 0, int16_t(sprite));
        b.sprite(i).cstat = cstat;
        b.sprite(i).ang = 1024;
        b.sprite(i).scalex = 64;
        b.sprite(i).scaley = 200;  // from below the lower part to above the upper one
    }
    (void)a;
    MapData m = b.build();
    for (wallrecord& w : m.walls)
        if (w.othersector >= 0) w.picnum = partstile;
    return m;
}

}  // namespace

TEST_F(Sprites, WallsStepsAndPortalPartsHideWhatLiesBehindThem) {
    distanceshade = 0;
    const view camera{500, 2048, -6144, 0, 100, 0};
    for (uint16_t cstat : {uint16_t(0), uint16_t(0x10)}) {  // face and wall sprites
        // The opening's parts: where they show, the frame depends on their tile.
        ASSERT_TRUE(load(openingroom(TILE_SOLIDA, -10240, -3072, -1, 0)));
        std::vector<uint8_t> partsa = frameof(camera);
        ASSERT_TRUE(load(openingroom(TILE_SOLIDB, -10240, -3072, -1, 0)));
        std::vector<uint8_t> partsb = frameof(camera);
        std::vector<bool> parts = changedmask(partsa, partsb);
        ASSERT_GT(count(parts), 1000u);
        // Through a full-height opening the sprite covers some of those pixels...
        ASSERT_TRUE(load(openingroom(TILE_SOLIDB, -16384, 0, -1, 0)));
        std::vector<uint8_t> open = frameof(camera);
        ASSERT_TRUE(load(openingroom(TILE_SOLIDB, -16384, 0, TILE_SOLIDA, cstat)));
        std::vector<bool> whole = changedmask(open, frameof(camera));
        ASSERT_GT(overlap(whole, parts), 200u) << cstat;
        // ... behind the window's upper part and the step's riser it shows
        // only between them.
        ASSERT_TRUE(load(openingroom(TILE_SOLIDB, -10240, -3072, TILE_SOLIDA, cstat)));
        std::vector<bool> seen = changedmask(partsb, frameof(camera));
        EXPECT_GT(count(seen), 200u) << cstat;
        EXPECT_EQ(overlap(seen, parts), 0u) << cstat;
    }

    // Behind a pillar a sprite leaves the frame as it is; without the
    // pillar it shows.
    for (bool pillar : {true, false}) {
        MapBuilder b = builder();
        b.addsector(MapBuilder::box(0, 0, 6144, 4096), -16384, 0);
        if (pillar) b.addloop(0, MapBuilder::box(2560, 1536, 3584, 2560));
        b.setstart(500, 2048, -6144, 0, 0);
        MapData empty = b.build();
        int32_t i = b.addsprite(0, 4200, 2048, 0, TILE_SOLIDA);
        b.sprite(i).scalex = b.sprite(i).scaley = 32;
        ASSERT_TRUE(load(empty));
        std::vector<uint8_t> without = frameof(camera);
        ASSERT_TRUE(load(b.build()));
        EXPECT_EQ(frameof(camera) == without, pillar) << pillar;
    }
}

TEST_F(Sprites, RandomViewsOfTheSampleMapWriteEveryPixel) {
    // Slopes, sky, the grate and every kind of sprite, seen from 2000
    // places inside the map (at least 64 units from any wall, as a player
    // stands) in all directions: no pixel keeps the colour the frame was
    // filled with.
    ASSERT_TRUE(load(support::samplemap()));
    mode(320, 200);
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    int32_t views = 0, failures = 0;
    for (int32_t tries = 0; views < 2000 && tries < 100000; tries++) {
        int32_t s = int32_t(next(uint32_t(sectorcount)));
        const sectorrecord& sec = sectors[s];
        int32_t x1 = INT32_MAX, y1 = INT32_MAX, x2 = INT32_MIN, y2 = INT32_MIN;
        for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallsinsector; w++) {
            x1 = std::min(x1, walls[w].x), x2 = std::max(x2, walls[w].x);
            y1 = std::min(y1, walls[w].y), y2 = std::max(y2, walls[w].y);
        }
        int32_t x = x1 + int32_t(next(uint32_t(x2 - x1))), y = y1 + int32_t(next(uint32_t(y2 - y1)));
        if (!pointinsector(x, y, s)) continue;
        bool nearwall = false;
        for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallsinsector; w++)
            nearwall = nearwall || boxtoucheswall(x, y, w, 64);
        if (nearwall) continue;
        int32_t ceil, floor;
        planeheightsat(s, x, y, &ceil, &floor);
        if (floor - ceil < 1024) continue;
        int32_t z = ceil + 256 + int32_t(next(uint32_t(floor - ceil - 512)));
        view v{x, y, z, int32_t(next(2048)), int32_t(next(240)) - 20, s};
        views++;
        if (frameof(v, [] {}, 0) != frameof(v, [] {}, 255) && ++failures <= 5)
            ADD_FAILURE() << "unwritten pixels at " << x << "," << y << "," << z << " angle " << v.angle << " horizon "
                          << v.horizon << " sector " << s;
    }
    EXPECT_EQ(views, 2000);
    EXPECT_EQ(failures, 0);
}

TEST_F(Sprites, FaceSpritesProjectToTheHeightAndPlaceOfAWallAndFourFifthsItsWidth) {
    // A 32 x 64 tile at scale 64 stands 512 units wide and 16384 z units
    // high. A thin pillar of that width, in a room whose floor and ceiling
    // are the sprite's bottom and top, shows where the walls put that size at
    // that depth. The face sprite covers the same rows and is centred on the
    // same column; its projection makes it 4/5 as wide (256 against 320
    // columns per unit of slope), at 320 x 200 as at 640 x 480.
    distanceshade = 0;
    struct Case {
        int32_t depth, lateral, height;  // height: of the sprite's bottom below the eye, in z units
    } cases[] = {{2048, 0, 8192}, {1500, 300, 8192}, {3000, -500, 4096}, {2600, 700, 12288}};
    const view camera{500, 2048, -8192, 0, 100, 0};
    for (auto [w, h] : {std::pair{640, 480}, std::pair{320, 200}}) {
        mode(w, h);
        auto bounds = [w = w, h = h](const std::vector<uint8_t>& f, uint8_t colour) {
            std::array<int32_t, 4> b = {w, h, -1, -1};
            for (int32_t y = 0; y < h; y++)
                for (int32_t x = 0; x < w; x++)
                    if (f[size_t(y) * size_t(w) + size_t(x)] == colour)
                        b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
            return b;
        };
        for (const Case& c : cases) {
            const int32_t floorz = camera.z + c.height, ceilingz = floorz - 16384;
            const int32_t px = camera.x + c.depth, py = camera.y + c.lateral;
            MapBuilder wall = builder();
            wall.addsector(MapBuilder::box(0, 0, 8192, 4096), ceilingz, floorz);
            wall.walldefaults.picnum = TILE_SOLIDB;
            wall.addloop(0, MapBuilder::box(px, py - 256, px + 4, py + 256));
            wall.setstart(camera.x, camera.y, camera.z, 0, 0);
            ASSERT_TRUE(load(wall.build()));
            std::array<int32_t, 4> pillar = bounds(frameof(camera), kColourB);

            MapBuilder face = builder();
            face.addsector(MapBuilder::box(0, 0, 8192, 4096), ceilingz, floorz);
            int32_t i = face.addsprite(0, px, py, floorz, TILE_SOLIDA);
            face.sprite(i).scalex = face.sprite(i).scaley = 64;
            face.setstart(camera.x, camera.y, camera.z, 0, 0);
            ASSERT_TRUE(load(face.build()));
            std::array<int32_t, 4> sprite = bounds(frameof(camera), kColourA);
            ASSERT_GE(pillar[2], 0) << c.depth;
            const std::string where = std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(c.depth) +
                                      "," + std::to_string(c.lateral);
            EXPECT_NEAR(sprite[1], pillar[1], 1) << where;
            EXPECT_NEAR(sprite[3], pillar[3], 1) << where;
            EXPECT_NEAR(sprite[0] + sprite[2], pillar[0] + pillar[2], 2) << where;
            EXPECT_NEAR(sprite[2] - sprite[0] + 1, 0.8 * (pillar[2] - pillar[0] + 1), 2.5) << where;
        }
    }
}
