#include "glrender/sprites.h"

#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "engine/geometry.h"
#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/sprites.h"
#include "engine/tiles.h"
#include "engine/world.h"
#include "glrender/glapi.h"
#include "glrender/glstate.h"
#include "glrender/hightile.h"
#include "glrender/models.h"
#include "glrender/polydraw.h"
#include "glrender/textures.h"
#include "glrender/voxels.h"
#include "platform/glcaps.h"
#include "tests/glrender/fakeglcard.h"
#include "tests/glrender/fans.h"
#include "tests/support/enginetables.h"
#include "tests/support/fakegl.h"
#include "tests/support/modelwriter.h"

namespace {

constexpr int32_t kTile = 300;

// A 320 x 200 view from the origin along +x (viewrange 1, no pitch or roll):
// a point dx ahead lies at depth dx / 16; a height z projects to row
// z / 2 / depth + 100. Tile kTile is 16 x 32 texels of colour 7.
class Sprites : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(support::loadenginetables());
        ASSERT_TRUE(card.load());
        mdfreeall();
        modelsinited = 1;

        saved = {rendermode, viewwidth, viewheight, viewposx, viewposy, viewposz, viewrange, yxratio, xyratio,
                 palettemaps[0], shadecount, usevoxels, sectorcount, wallcount, visiblespriteordercount,
                 maskedwallcount};
        savedtiles.assign(3, {});
        for (int32_t i = 0; i < 3; i++) {
            int32_t t = i == 0 ? 0 : i == 1 ? kTile : 100;
            savedtiles[size_t(i)] = {tilepixels[t], tilewidths[t], tileheights[t], tileanims[t], tilevoxel[t],
                                     tilesizelog2[t]};
        }
        rendermode = 3;
        viewwidth = 320, viewheight = 200;
        viewposx = viewposy = viewposz = 0;
        viewrange = 65536, yxratio = xyratio = 65536;
        polydrawreset();
        polyhalfx = 160, polyhalfy = 100;
        polyrhalfx = polyrhalfxsigned = 1.0 / (160.0 * 1024.0);
        polyxscale = 0.5, polywidthrange = 0.625, polyaspect = 1.25;
        polycos = polycosrange = 0.0625f;
        polysin = polysinrange = 0.0f;
        remap.assign(256, 0);
        for (int32_t i = 0; i < 256; i++) remap[size_t(i)] = uint8_t(i);
        palettemaps[0] = remap.data();
        shadecount = 1;
        usevoxels = 1;
        usemodels = 1;
        texels.assign(16 * 32, 7);
        settile(kTile, 16, 32);
        tilewidths[0] = tileheights[0] = 0;
        tilepixels[0] = nullptr;
        tilevoxel[kTile] = tilevoxel[100] = -1;
        std::memset(spriteextras, 0, sizeof spriteextras);
        for (voxmodel*& v : voxelmodels) v = nullptr;
        support::clearfakeglcalllog();
    }
    void TearDown() override {
        for (voxmodel*& v : voxelmodels) {
            voxfree(v);
            v = nullptr;
        }
        mdfreeall();
        modelsinited = 0;
        pthfreeall();
        std::memset(spriteextras, 0, sizeof spriteextras);
        rendermode = saved.mode, viewwidth = saved.vw, viewheight = saved.vh, viewposx = saved.x;
        viewposy = saved.y, viewposz = saved.z, viewrange = saved.range, yxratio = saved.yx, xyratio = saved.xy;
        palettemaps[0] = saved.map, shadecount = saved.shades, usevoxels = saved.voxels;
        sectorcount = saved.sectors, wallcount = saved.walls;
        visiblespriteordercount = saved.order, maskedwallcount = saved.masked;
        for (int32_t i = 0; i < 3; i++) {
            int32_t t = i == 0 ? 0 : i == 1 ? kTile : 100;
            const tilestate& s = savedtiles[size_t(i)];
            tilepixels[t] = s.pixels, tilewidths[t] = s.w, tileheights[t] = s.h, tileanims[t] = s.anims;
            tilevoxel[t] = s.voxel, tilesizelog2[t] = s.log2;
        }
        polydrawreset();
        card.unload();
    }

    void settile(int32_t tile, int32_t w, int32_t h) {
        tilepixels[tile] = texels.data();
        tilewidths[tile] = int16_t(w);
        tileheights[tile] = int16_t(h);
        tileanims[tile] = 0;
        int32_t lw = 0, lh = 0;
        while ((1 << lw) < w) lw++;
        while ((1 << lh) < h) lh++;
        tilesizelog2[tile] = uint8_t(lw | (lh << 4));
    }

    // One sprite in the masked pass's list.
    void drawsprite(const spriterecord& s) {
        visiblesprites[0] = s;
        visiblespriteorder[0] = &visiblesprites[0];
        visiblespriteordercount = 1;
        support::clearfakeglcalllog();
        polydrawsprite(0);
    }
    spriterecord sprite(int32_t x, int32_t y, int32_t z, uint16_t cstat = 0) {
        spriterecord s{};
        s.x = x, s.y = y, s.z = z, s.cstat = cstat;
        s.picnum = int16_t(kTile);
        s.scalex = s.scaley = 64;
        s.sector = -1;
        s.parent = 0;
        return s;
    }

    // The triangle fans sent since the log was cleared, in screen pixels.
    std::vector<polygon> fans() const { return loggedfans(polyhalfx, polyhalfy, polyrhalfxsigned, polyrhalfx); }
    int32_t quadbatches() const {
        int32_t n = 0;
        for (const support::fakeglcall& c : support::fakeglcallsof("glBegin")) n += c.args[0] == GL_QUADS;
        return n;
    }
    static void expectbounds(const polygon& p, std::array<double, 4> want) {
        const std::array<double, 4> got = bounds(p);
        for (size_t i = 0; i < 4; i++) EXPECT_NEAR(got[i], want[i], 0.01) << "bound " << i;
    }
    // A voxel model of one cube.
    static voxmodel* cube() {
        std::vector<uint8_t> bytes = support::makevox(support::solidgrid(2, 2, 2, 3));
        return voxloadmemory(".vox", bytes.data(), bytes.size());
    }

    struct {
        int32_t mode, vw, vh, x, y, z, range, yx, xy;
        uint8_t* map;
        int16_t shades;
        int32_t voxels;
        int16_t sectors, walls;
        int32_t order, masked;
    } saved{};
    struct tilestate {
        uint8_t* pixels;
        int16_t w, h;
        uint32_t anims;
        int32_t voxel;
        uint8_t log2;
    };
    std::vector<tilestate> savedtiles;
    FakeGLCard card;
    std::vector<uint8_t> remap, texels;
};

TEST_F(Sprites, FaceSpriteSizeAndPlacement) {
    // At depth 100 a texel is 1.28 pixels: 16 x 32 texels are 20.48 x 40.96.
    struct Case {
        const char* name;
        int32_t width;
        uint16_t cstat;
        double top, bottom;
    };
    const Case cases[] = {
        {"standing on its position", 16, 0, 59.04, 100},
        {"centred on its position", 16, 0x80, 79.52, 120.48},
        {"odd width moves half a texel right", 15, 0, 59.04, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settile(kTile, c.width, 32);
        drawsprite(sprite(1600, 0, 0, c.cstat));
        std::vector<polygon> f = fans();
        ASSERT_EQ(f.size(), 1u);
        const std::array<double, 4> b = bounds(f[0]);
        EXPECT_NEAR(b[2] - b[0], c.width * 1.28, 0.01);
        EXPECT_NEAR((b[0] + b[2]) / 2, c.width & 1 ? 160.64 : 160.0, 0.01);
        EXPECT_NEAR(b[1], c.top, 0.01);
        EXPECT_NEAR(b[3], c.bottom, 0.01);
    }
}

TEST_F(Sprites, NothingForASkippedEntryOrAFaceSpriteAtDepthOne) {
    spriterecord s = sprite(1600, 0, 0);
    s.parent = -1;
    drawsprite(s);
    EXPECT_TRUE(fans().empty());
    s = sprite(1600, 0, 0);
    s.picnum = -5;
    drawsprite(s);
    EXPECT_TRUE(fans().empty());
    drawsprite(sprite(16, 0, 0));  // depth exactly 1
    EXPECT_TRUE(fans().empty());
    drawsprite(sprite(17, 0, 0));
    EXPECT_EQ(fans().size(), 1u);
}

TEST_F(Sprites, TranslucencyLevelsAndAlphaTest) {
    struct Case {
        uint16_t cstat;
        double alpha;
    };
    for (const Case& c : {Case{0, 1.0}, Case{2, 0.66}, Case{0x202, 0.33}}) {
        SCOPED_TRACE(c.cstat);
        drawsprite(sprite(1600, 0, 0, c.cstat));
        std::vector<support::fakeglcall> colours = support::fakeglcallsof("glColor4f");
        ASSERT_FALSE(colours.empty());
        EXPECT_NEAR(colours.back().args[3], c.alpha, 1e-6);
        std::vector<support::fakeglcall> cuts = support::fakeglcallsof("glAlphaFunc");
        ASSERT_FALSE(cuts.empty());
        EXPECT_NEAR(cuts.back().args[1], 0.32, 1e-6);
    }
}

TEST_F(Sprites, ModelAndVoxelChoice) {
    // A bound model drawn as a model, unless the sprite's extra record or
    // the setting keeps it flat; a floor sprite's voxel draw fails and the
    // sprite is drawn flat.
    modellist.push_back(cube());
    tilemodelmap[kTile] = {0, 0, 0};
    struct Case {
        const char* name;
        uint16_t cstat;
        int32_t models;
        uint8_t extraflags;
        int32_t quads, fans;
    };
    const Case cases[] = {
        {"model", 0, 1, 0, 1, 0},
        {"models off", 0, 0, 0, 0, 1},
        {"sprite kept flat", 0, 1, SPRITEEXTRA_NOMODEL, 0, 1},
        {"failed model draw falls back to flat", 0x20, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        usemodels = c.models;
        spriteextras[0].flags = c.extraflags;
        drawsprite(sprite(1600, 0, 2048, c.cstat));
        EXPECT_EQ(quadbatches(), c.quads);
        EXPECT_EQ(int32_t(fans().size()), c.fans);
    }
    usemodels = 1;
    spriteextras[0].flags = 0;
    tilemodelmap[kTile] = {-1, 0, -1};

    // A tile's voxel slot, and a voxel sprite whose tile is its slot.
    voxelmodels[5] = cube();
    tilevoxel[kTile] = 5;
    drawsprite(sprite(1600, 0, 0));
    EXPECT_EQ(quadbatches(), 1);
    EXPECT_TRUE(fans().empty());
    tilevoxel[kTile] = -1;
    drawsprite(sprite(1600, 0, 0, 0x30));
    EXPECT_EQ(quadbatches(), 0);  // no voxel in slot kTile: nothing at all
    EXPECT_TRUE(fans().empty());
    voxelmodels[kTile] = cube();
    drawsprite(sprite(1600, 0, 0, 0x30));
    EXPECT_EQ(quadbatches(), 1);
}

TEST_F(Sprites, TilesPastTheTableAreTileZeroForEveryLookup) {
    // Tile 9600 would read tile 100's model through a wrapped index, and a
    // voxel sprite of tile 5000 the voxel slots' table past its end.
    modellist.push_back(cube());
    tilemodelmap[100] = {0, 0, 0};
    spriterecord s = sprite(1600, 0, 0);
    s.picnum = 9600;
    drawsprite(s);
    EXPECT_EQ(quadbatches(), 0);
    EXPECT_EQ(drawtile, 0);
    s = sprite(1600, 0, 0, 0x30);
    s.picnum = 5000;
    drawsprite(s);
    EXPECT_EQ(quadbatches(), 0);
    EXPECT_TRUE(fans().empty());
    tilemodelmap[100] = {-1, 0, -1};
}

TEST_F(Sprites, OneSidedWallAndFloorSprites) {
    // A wall sprite across the view at depth 100; its angle picks the side
    // it shows.
    struct Case {
        const char* name;
        uint16_t cstat;
        int16_t ang;
        int32_t z;
        size_t drawn;
    };
    const Case cases[] = {
        {"wall sprite from the front", 0x50, 1024, 0, 1},
        {"one-sided wall sprite from behind", 0x50, 0, 0, 0},
        {"two-sided wall sprite from behind", 0x10, 0, 0, 1},
        {"floor sprite below the camera", 0x60, 0, 2048, 1},
        {"floor sprite below, seen only from below", 0x68, 0, 2048, 0},
        {"floor sprite above, seen only from below", 0x68, 0, -2048, 1},
        {"floor sprite above, seen only from above", 0x60, 0, -2048, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spriterecord s = sprite(1600, 0, c.z, c.cstat);
        s.ang = c.ang;
        drawsprite(s);
        EXPECT_EQ(fans().size(), c.drawn);
    }
}

TEST_F(Sprites, WallSpriteSpansItsWidthAtBothEnds) {
    // Angle 1024 runs the sprite along +y, 16 world units per texel at scale
    // 64: its ends lie 128 units to each side (8 camera units, 12.8 pixels
    // at depth 100), its top 4 x 32 x 64 above its position.
    spriterecord s = sprite(1600, 0, 0, 0x10);
    s.ang = 1024;
    drawsprite(s);
    std::vector<polygon> f = fans();
    ASSERT_EQ(f.size(), 1u);
    expectbounds(f[0], {147.2, 59.04, 172.8, 100});
}

TEST_F(Sprites, FloorSpriteTextureRunsAlongTheSprite) {
    // A floor sprite below the camera: each drawn point's texture position
    // matches the world point it shows.
    spriterecord s = sprite(3200, 0, 4096, 0x20);
    drawsprite(s);
    std::vector<polygon> f = fans();
    ASSERT_EQ(f.size(), 1u);
    std::vector<support::fakeglcall> coords = support::fakeglcallsof("glTexCoord2d");
    ASSERT_EQ(coords.size(), f[0].size());
    for (size_t i = 0; i < f[0].size(); i++) {
        // Back from screen to the plane: depth, lateral, then the world point.
        double depth = 4096 * polyxscale / (f[0][i].y - polyhalfy);
        double lateral = (f[0][i].x - polyhalfx) * depth / polyhalfx;
        double wx = depth / 0.0625, wy = lateral / 0.0625;
        // Texel (0, 0) at corner K1 = p + R r + U f, r = (0, -1), f = (1, 0).
        double u = (wy + 8 * 16) / 16.0, v = -(wx - (3200 + 16 * 16)) / 16.0;
        // The stand-in's pictures are the tile's size: coordinates / size.
        EXPECT_NEAR(coords[i].args[0] * 16, u, 0.01) << i;
        EXPECT_NEAR(coords[i].args[1] * 32, v, 0.01) << i;
    }
}

// Two sectors: the camera's from x -1024 to 1024, the other beyond it to
// 3072, both 2048 wide; the wall between them at x = 1024 holds the mask.
class MaskedWalls : public Sprites {
protected:
    void SetUp() override {
        Sprites::SetUp();
        std::memcpy(savedsectors, sectors, sizeof savedsectors);
        std::memcpy(savedwalls, walls, sizeof savedwalls);
        savedscan = {scanwalls[0], scansectors[0], maskedwalls[0]};
        auto square = [](int32_t sector, int32_t first, int32_t x0, int32_t x1) {
            const int32_t xs[4] = {x0, x1, x1, x0}, ys[4] = {-1024, -1024, 1024, 1024};
            for (int32_t i = 0; i < 4; i++) {
                wallrecord& w = walls[first + i];
                w = {};
                w.x = xs[i], w.y = ys[i];
                w.nextpoint = int16_t(first + (i + 1) % 4);
                w.otherwall = w.othersector = -1;
                w.scalex = w.scaley = 8;
            }
            sectorrecord& s = sectors[sector];
            s = {};
            s.firstwall = int16_t(first);
            s.wallsinsector = 4;
        };
        square(0, 0, -1024, 1024);
        square(1, 4, 1024, 3072);
        walls[1].othersector = 1, walls[1].otherwall = 7;
        walls[7].othersector = 0, walls[7].otherwall = 1;
        walls[1].maskpicnum = int16_t(kTile);
        sectors[0].ceilingheight = -16384, sectors[0].floorheight = 16384;
        sectors[1].ceilingheight = -8192, sectors[1].floorheight = 8192;
        sectorcount = 2;
        wallcount = 8;
        scanwalls[0] = 1;
        scansectors[0] = 0;
        maskedwalls[0] = 0;
        maskedwallcount = 1;
    }
    void TearDown() override {
        std::memcpy(sectors, savedsectors, sizeof savedsectors);
        std::memcpy(walls, savedwalls, sizeof savedwalls);
        scanwalls[0] = savedscan[0], scansectors[0] = savedscan[1], maskedwalls[0] = savedscan[2];
        Sprites::TearDown();
    }
    std::vector<polygon> drawwall() {
        support::clearfakeglcalllog();
        polydrawmaskwall(0);
        return fans();
    }
    sectorrecord savedsectors[2];
    wallrecord savedwalls[8];
    std::array<int16_t, 3> savedscan{};
};

TEST_F(MaskedWalls, FillsTheOpeningOfTheOtherSector) {
    // Depth 64 at x = 1024: the opening from -8192 to 8192 is rows 36 to 164,
    // across the whole view.
    std::vector<polygon> f = drawwall();
    ASSERT_EQ(f.size(), 1u);
    expectbounds(f[0], {0, 36, 320, 164});
    // The near sector's own planes cut the opening when they close in.
    sectors[0].ceilingheight = -4096;
    sectors[0].floorheight = 6144;
    f = drawwall();
    ASSERT_EQ(f.size(), 1u);
    expectbounds(f[0], {0, 68, 320, 148});
}

TEST_F(MaskedWalls, SlopedPlanesClipAlongTheSlope) {
    sectors[1].floorflags = PLANE_SLOPED;
    sectors[1].floorslope = 1024;
    std::vector<polygon> f = drawwall();
    ASSERT_EQ(f.size(), 1u);
    // The bottom edge runs from the far floor's height at one end to its
    // height at the other.
    int32_t c = 0, f1 = 0, f2 = 0;
    planeheightsat(1, 1024, -1024, &c, &f1);
    planeheightsat(1, 1024, 1024, &c, &f2);
    ASSERT_NE(f1, f2);
    double row1 = f1 * 0.5 / 64 + 100, row2 = f2 * 0.5 / 64 + 100;
    bool left = false, right = false;
    for (const point& p : f[0]) {
        if (std::fabs(p.x) < 0.01 && std::fabs(p.y - row1) < 0.01) left = true;
        if (std::fabs(p.x - 320) < 0.01 && std::fabs(p.y - row2) < 0.01) right = true;
    }
    EXPECT_TRUE(left && right);
}

TEST_F(MaskedWalls, TilesMethodsAndWallsNotDrawn) {
    walls[1].maskpicnum = 664;
    EXPECT_TRUE(drawwall().empty());
    walls[1].maskpicnum = 9600;
    settile(0, 16, 32);
    EXPECT_EQ(drawwall().size(), 1u);
    EXPECT_EQ(drawtile, 0);
    walls[1].maskpicnum = int16_t(kTile);

    struct Case {
        uint16_t cstat;
        double alpha;
    };
    for (const Case& c : {Case{0, 1.0}, Case{0x80, 0.66}, Case{0x280, 0.33}}) {
        SCOPED_TRACE(c.cstat);
        walls[1].cstat = c.cstat;
        ASSERT_EQ(drawwall().size(), 1u);
        EXPECT_NEAR(support::fakeglcallsof("glColor4f").back().args[3], c.alpha, 1e-6);
    }
    walls[1].cstat = 0;
    viewposx = 4000;  // the wall behind the camera
    EXPECT_TRUE(drawwall().empty());
    viewposx = 2000;  // seen from behind, looking back along -x
    polycos = polycosrange = -0.0625f;
    EXPECT_TRUE(drawwall().empty());
}

}  // namespace
