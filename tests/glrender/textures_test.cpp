/*
 * Tests how textures are built from tiles or replacement pictures, uploaded and kept for reuse.
 * Most tests define a tile or picture, ask pthgettexture for its header, and compare the levels
 * that reached the fake GL with the expected texels. In the flags passed in, 1 asks for clamping,
 * 2 for a replacement picture and 6 for a skybox; where no replacement can be used, the tile
 * itself is expected. Palette, gamma, shade and tile tables are globals, so the fixture fills them
 * with simple formulas and puts them back afterwards.
 */
#include "glrender/textures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/palette.h"
#include "engine/tiles.h"
#include "glrender/glapi.h"
#include "glrender/glstate.h"
#include "glrender/hightile.h"
#include "glrender/texcache.h"
#include "platform/glcaps.h"
#include "platform/video.h"
#include "tests/glrender/consolelog.h"
#include "tests/glrender/fakeglcard.h"
#include "tests/support/fakegl.h"
#include "tests/support/pictures.h"
#include "tests/support/support.h"

namespace {

// Some expected log messages spell this number out (pic 100, pic 102), so they have to change with
// it.
constexpr int32_t kTile = 100;

using texel = std::array<uint8_t, 4>;

// Palette colour i is (i, 255 - i, i / 2); remap rows of palette 1 shift an
// index by the shade (255 stays); a TGA picture writer.
class Textures : public ::testing::Test {
protected:
    void SetUp() override {
        // The fake card comes first, as the textures made later need its GL functions.
        ASSERT_TRUE(card.load());

        // These tables are shared by the whole test program, so they are copied here and restored
        // in TearDown.
        std::memcpy(savedpalette, currentpalette, sizeof savedpalette);
        std::memcpy(savedgamma, gammatables, sizeof savedgamma);
        savedmaps[0] = palettemaps[0], savedmaps[1] = palettemaps[1];
        savedshades = shadecount, savedbrightness = brightness, savedhardwaregamma = hardwaregamma;
        for (int i = 0; i < 256; i++) {
            currentpalette[i][0] = uint8_t(i), currentpalette[i][1] = uint8_t(255 - i);
            currentpalette[i][2] = uint8_t(i / 2), currentpalette[i][3] = 0;
        }
        // Four shades mean four rows of 256 entries in each remap table below.
        shadecount = 4;
        maps[0].resize(4 * 256);
        maps[1].resize(4 * 256);
        for (int s = 0; s < 4; s++)
            for (int i = 0; i < 256; i++) {
                maps[0][s * 256 + i] = uint8_t(i);
                // The modulus 255 keeps a remapped colour from turning into the see-through index:
                // 254 at shade 1 becomes 0, not 255.
                maps[1][s * 256 + i] = i == 255 ? 255 : uint8_t((i + s) % 255);
            }
        palettemaps[0] = maps[0].data();
        palettemaps[1] = maps[1].data();
        for (int i = 0; i < 256; i++) gammatables[0][i] = uint8_t(i);
        // With the display handling brightness, uploaded colours equal the palette colours; one
        // test turns this off.
        hardwaregamma = 1;
        brightness = 0;

        previousdir = getcwd(nullptr, 0);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        log.fresh();
        support::clearfakeglcalllog();
    }
    void TearDown() override {
        // Textures are freed while the fake GL is still loaded, so that any delete call has
        // somewhere to go.
        pthfreeall();
        pthprecachereset();
        for (int32_t t : tilesused) {
            tilewidths[t] = tileheights[t] = 0;
            // The pointers lead into vectors of this fixture and would dangle once it is
            // destroyed. The same holds for the palette maps restored below.
            tilepixels[t] = nullptr;
        }
        std::memcpy(currentpalette, savedpalette, sizeof savedpalette);
        std::memcpy(gammatables, savedgamma, sizeof savedgamma);
        palettemaps[0] = savedmaps[0], palettemaps[1] = savedmaps[1];
        shadecount = savedshades, brightness = savedbrightness, hardwaregamma = savedhardwaregamma;
        texcachedisabled = texcachereplace = 0;
        card.unload();
        EXPECT_EQ(chdir(previousdir), 0);
        std::free(previousdir);
    }

    // A tile of w x h pixels, stored column by column, from a function of x and y.
    template <typename F>
    void maketile(int32_t tile, int32_t w, int32_t h, F index) {
        tilepixelsof[tile].assign(size_t(w) * size_t(h), 0);
        // A column is contiguous: in a tile 30 high, pixel (2, 5) lies at 2 * 30 + 5 = 65.
        for (int32_t x = 0; x < w; x++)
            for (int32_t y = 0; y < h; y++) tilepixelsof[tile][size_t(x) * h + y] = uint8_t(index(x, y));
        tilewidths[tile] = int16_t(w);
        tileheights[tile] = int16_t(h);
        // Only a pointer is stored, so tilepixelsof must keep its vector unchanged in size while
        // the tile is in use.
        tilepixels[tile] = tilepixelsof[tile].data();
        // TearDown clears the tiles listed here; a test that sets a tile's size by hand has to add
        // it itself.
        tilesused.push_back(tile);
    }
    // A w x h 32-bit TGA, top row first, from a function giving 0xAARRGGBB.
    template <typename F>
    void makepicture(const char* name, int32_t w, int32_t h, F colour) {
        support::tgapicture tga;
        // An uncompressed true-colour picture; the descriptor combines the top-row-first bit 0x20
        // with 8 bits of alpha.
        tga.type = 2, tga.width = w, tga.height = h, tga.bits = 32, tga.descriptor = 0x28;
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++) tga.values.push_back(colour(x, y));
        ASSERT_TRUE(support::writefile(dir.file(name), support::maketga(tga)));
    }

    // The levels given to the GL for one texture.
    static std::vector<support::fakegltexlevel> levelsof(uint32_t texture) {
        // Collects uploads in call order since the log was last cleared. A texture made twice
        // under one name shows both chains, so clear the log before checking a second one.
        std::vector<support::fakegltexlevel> out;
        for (const support::fakegltexlevel& l : support::fakegltexlevels())
            if (l.texture == texture) out.push_back(l);
        return out;
    }
    // Works on levels of four bytes per texel and doesn't check x and y, so callers assert that
    // the level exists and, where it matters, its size.
    static texel at(const support::fakegltexlevel& l, int32_t x, int32_t y) {
        const uint8_t* p = l.bytes.data() + (size_t(y) * l.width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // The expected texel for a palette index: 7 gives (7, 248, 3) and the alpha passed in.
    static texel colourof(int32_t index, uint8_t alpha) {
        return {uint8_t(index), uint8_t(255 - index), uint8_t(index / 2), alpha};
    }

    support::TempDir dir;
    glrendertest::ConsoleLog log;
    char* previousdir = nullptr;
    FakeGLCard card;
    uint8_t savedpalette[256][4];
    uint8_t savedgamma[16][256];
    uint8_t* savedmaps[2];
    int16_t savedshades = 0;
    int32_t savedbrightness = 0, savedhardwaregamma = 0;
    std::vector<uint8_t> maps[2];
    // One vector for each tile number, so that making another tile doesn't move the pixels of an
    // earlier one.
    std::vector<uint8_t> tilepixelsof[MAXTILES];
    std::vector<int32_t> tilesused;
};

TEST_F(Textures, TileOfOddSizeBecomesAPowerOfTwoClampedWithATransparentBorderElseRepeated) {
    // x + y is at most 99 + 29 = 128, so the indices run from 1 to 129 and no pixel is
    // see-through.
    maketile(kTile, 100, 30, [](int32_t x, int32_t y) { return 1 + (x + y) % 200; });
    for (int32_t clamped : {1, 0}) {
        SCOPED_TRACE(clamped);
        pth* h = pthgettexture(kTile, 0, 0, clamped, 0);
        ASSERT_NE(h, nullptr);
        ASSERT_NE(h->pic[0], nullptr);
        EXPECT_EQ(h->pic[0]->sizx, 128);
        EXPECT_EQ(h->pic[0]->sizy, 32);
        EXPECT_EQ(h->pic[0]->tsizx, 100);
        EXPECT_EQ(h->pic[0]->tsizy, 30);
        std::vector<support::fakegltexlevel> levels = levelsof(h->pic[0]->glpic);
        // The longer side decides the count: 128, 64, 32, 16, 8, 4, 2, 1. The shorter side stays
        // at 1 once it gets there.
        ASSERT_EQ(levels.size(), 8u);  // 128 x 32 down to 1 x 1
        EXPECT_EQ(levels[7].width, 1);
        EXPECT_EQ(levels[7].height, 1);
        const support::fakegltexlevel& l = levels[0];
        ASSERT_EQ(l.width, 128);
        ASSERT_EQ(l.height, 32);
        EXPECT_EQ(l.format, GL_RGBA);
        EXPECT_EQ(at(l, 99, 29), colourof(1 + (99 + 29) % 200, 255));
        EXPECT_EQ(l.internalformat, GL_RGB);  // only index 255 counts as see-through
        if (clamped) {
            // The column and row just beyond take their neighbour's colour, still see-through.
            EXPECT_EQ(at(l, 100, 10), (texel{colourof(1 + (99 + 10) % 200, 0)}));
            // Only the first column or row beyond the tile is filled; from column 101 and row 31
            // on, the texels stay zero.
            EXPECT_EQ(at(l, 101, 10), (texel{0, 0, 0, 0}));
            EXPECT_EQ(at(l, 127, 31), (texel{0, 0, 0, 0}));
            EXPECT_EQ(at(l, 20, 31), (texel{0, 0, 0, 0}));
        } else {
            // These points lie on both sides of the tile's edges: column 100 repeats column 0, and
            // row 31 repeats row 1.
            for (int32_t y : {0, 29, 30, 31})
                for (int32_t x : {0, 99, 100, 127}) EXPECT_EQ(at(l, x, y), at(l, x % 100, y % 30)) << x << "," << y;
            EXPECT_EQ(at(l, 127, 31), colourof(1 + (27 + 1) % 200, 255));
        }
        std::vector<support::fakeglcall> wraps;
        for (const support::fakeglcall& c : support::fakeglcallsof("glTexParameteri"))
            if (c.args[1] == GL_TEXTURE_WRAP_S) wraps.push_back(c);
        ASSERT_FALSE(wraps.empty());
        // The log isn't cleared between the two passes, so the last call is the one that belongs
        // to the current texture.
        EXPECT_EQ(wraps.back().args[2], clamped ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    }
}

TEST_F(Textures, IndexTwoFiftyFiveIsSeeThroughAndKeepsItsColourWhilePaletteAndShadeRemapTheRest) {
    maketile(kTile, 2, 1, [](int32_t x, int32_t) { return x == 0 ? 255 : 7; });
    pth* h = pthgettexture(kTile, 1, 3, 0, 0);  // shades are no key: shade 0 is used
    ASSERT_NE(h, nullptr);
    // Flag 8 marks a picture that has see-through texels.
    EXPECT_EQ(h->pic[0]->flags, 8);
    std::vector<support::fakegltexlevel> levels = levelsof(h->pic[0]->glpic);
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(at(levels[0], 1, 0), colourof(7, 255));
    EXPECT_EQ(at(levels[0], 0, 0)[3], 0);

    // From here on the shade is part of the key, and row 3 of palette 1 turns index 7 into 10.
    polyshadedtextures = 1;
    support::clearfakeglcalllog();
    h = pthgettexture(kTile, 1, 3, 0, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->shade, 3);
    levels = levelsof(h->pic[0]->glpic);
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(at(levels[0], 1, 0), colourof(10, 255));
    // The see-through texel takes its opaque neighbour's colour and keeps alpha 0.
    EXPECT_EQ(at(levels[0], 0, 0), colourof(10, 0));
    polyshadedtextures = 0;

    // Without the display's gamma ramp the brightness curve is applied.
    hardwaregamma = 0;
    // Selects gamma table 2, which is filled to halve each value: colour 7, (7, 248, 3), has to
    // arrive as (3, 124, 1).
    brightness = 2;
    for (int i = 0; i < 256; i++) gammatables[2][i] = uint8_t(i / 2);
    // The texture for this key already exists with the old colours and would be returned as it is
    // without this.
    pthinvalidateall();
    support::clearfakeglcalllog();
    h = pthgettexture(kTile, 1, 0, 0, 0);
    ASSERT_TRUE(h && pthload(h));
    levels = levelsof(h->pic[0]->glpic);
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(at(levels[0], 1, 0), (texel{7 / 2, (255 - 7) / 2, 3 / 2, 255}));
}

TEST_F(Textures, TileWithoutPixelsGivesOneSeeThroughTexel) {
    // Sizes are set by hand instead of through maketile, so the tile has dimensions but no pixel
    // pointer.
    tilewidths[kTile] = 40;
    tileheights[kTile] = 20;
    tilesused.push_back(kTile);
    pth* h = pthgettexture(kTile, 0, 0, 0, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->pic[0]->sizx, 1);
    EXPECT_EQ(h->pic[0]->sizy, 1);
    // The reported tile size is 1 as well, not 40: the placeholder doesn't keep the tile's
    // dimensions.
    EXPECT_EQ(h->pic[0]->tsizx, 1);
    EXPECT_EQ(h->pic[0]->flags, 8);
    std::vector<support::fakegltexlevel> levels = levelsof(h->pic[0]->glpic);
    ASSERT_EQ(levels.size(), 1u);
    // Alpha is 1 rather than 0, yet the picture still carries the see-through flag.
    EXPECT_EQ(at(levels[0], 0, 0), (texel{0, 0, 0, 1}));
}

TEST_F(Textures, LargestTextureSideComesFromTheCardWhenUnset) {
    struct Case {
        int32_t setting, card, stored, shift;
    };
    // Stored values are exponents. Zero and negative settings count as unset and take the card's
    // limit rounded down, so 3000 gives 11 (2048), while a card reporting 0 gives 6 (64). A
    // setting of 40 is kept, but its shift stops at 15.
    const Case cases[] = {
        {0, 2048, 11, 11}, {0, 0, 6, 6}, {-3, 4096, 12, 12}, {0, 3000, 11, 11}, {9, 2048, 9, 9}, {40, 64, 40, 15},
    };
    for (const Case& c : cases) {
        gltexturemaxsize = c.setting;
        support::setfakeglinteger(GL_MAX_TEXTURE_SIZE, c.card);
        pthdetectmaxsize();
        EXPECT_EQ(gltexturemaxsize, c.stored) << c.setting << " " << c.card;
        EXPECT_EQ(gltexturemaxsizeshift(gltexturemaxsize), c.shift) << c.setting << " " << c.card;
    }
    // A card reporting 0: no side exceeds 64 texels.
    gltexturemaxsize = 0;
    support::setfakeglinteger(GL_MAX_TEXTURE_SIZE, 0);
    // 256 x 100 grows to 256 x 128, and two halvings bring it to 64 x 32. No call to
    // pthdetectmaxsize is made here, so the limit has to be found while the texture is built.
    maketile(kTile, 256, 100, [](int32_t, int32_t) { return 3; });
    pth* h = pthgettexture(kTile, 0, 0, 0, 0);
    ASSERT_NE(h, nullptr);
    std::vector<support::fakegltexlevel> levels = levelsof(h->pic[0]->glpic);
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels[0].width, 64);
    EXPECT_EQ(levels[0].height, 32);
    EXPECT_EQ(h->pic[0]->sizx, 256);  // the texture's size before the drop
}

TEST_F(Textures, MipLevelSettingDropsLevelsOfPicturesButNotOfTiles) {
    gltexturemiplevel = 1;
    maketile(kTile, 64, 64, [](int32_t, int32_t) { return 5; });
    // The colour edge at x = 32 falls between two texels of the halved level, 15 and 16, so no
    // texel there mixes red and blue.
    makepicture("big.tga", 64, 64, [](int32_t x, int32_t) { return x < 32 ? 0xFFFF0000u : 0xFF0000FFu; });
    ASSERT_EQ(repldefinetexture(kTile + 1, 0, 0.5f, "big.tga", 0, -1, -1), 0);
    maketile(kTile + 1, 32, 32, [](int32_t, int32_t) { return 5; });

    pth* tile = pthgettexture(kTile, 0, 0, 0, 0);
    pth* picture = pthgettexture(kTile + 1, 0, 0, 2, 0);
    ASSERT_TRUE(tile && picture);
    EXPECT_EQ(picture->flags & 2, 2);
    // The picture is 64 wide over a tile of 32, which gives 64 / 32 = 2.
    EXPECT_FLOAT_EQ(picture->scalex, 2.0f);
    std::vector<support::fakegltexlevel> tilelevels = levelsof(tile->pic[0]->glpic);
    std::vector<support::fakegltexlevel> piclevels = levelsof(picture->pic[0]->glpic);
    // The tile keeps its full chain from 64 to 1, seven levels; the picture loses its largest and
    // starts at 32 with six.
    ASSERT_EQ(tilelevels.size(), 7u);
    EXPECT_EQ(tilelevels[0].width, 64);
    ASSERT_EQ(piclevels.size(), 6u);
    EXPECT_EQ(piclevels[0].width, 32);
    // The header reports the size before the dropped level, so scaling doesn't change with the
    // setting.
    EXPECT_EQ(picture->pic[0]->sizx, 64);
    // Decoded blue-green-red-alpha; the compression setting asks for RGBA order.
    EXPECT_EQ(piclevels[0].format, GL_RGBA);
    EXPECT_EQ(at(piclevels[0], 0, 0), (texel{255, 0, 0, 255}));
    EXPECT_EQ(at(piclevels[0], 31, 0), (texel{0, 0, 255, 255}));
    EXPECT_EQ(piclevels[0].internalformat, GL_RGB);
}

TEST_F(Textures, PictureLargerThanTheCardTakesIsCutToTheCardsLargestSide) {
    // A TGA header of w x h 32-bit texels whose pixels end early.
    auto write = [&](const char* name, uint32_t w, uint32_t h) {
        // The first 12 of the 18 header bytes; width, height, depth and descriptor follow.
        std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        support::put16(tga, w);
        support::put16(tga, h);
        tga.push_back(32);
        tga.push_back(0x28);
        // 64 bytes are just 16 texels, so a large picture can be declared without writing
        // megabytes. The load still succeeds.
        tga.insert(tga.end(), 64, 0xFF);
        ASSERT_TRUE(support::writefile(dir.file(name), tga));
    };
    write("big.tga", 4000, 3000);
    write("huge.tga", 40000, 30000);  // x 4 bytes is past 32 bits: the decoder refuses it
    support::setfakeglinteger(GL_MAX_TEXTURE_SIZE, 1024);
    pthpic pic{};
    ASSERT_EQ(pthloadpicture("big.tga", &pic, 0, 0), 0);
    // Each side is cut on its own: 4000 and 3000 both become 1024, so the proportions aren't kept.
    EXPECT_EQ(pic.tsizx, 1024);
    EXPECT_EQ(pic.tsizy, 1024);
    EXPECT_EQ(pic.sizx, 1024);
    ASSERT_FALSE(support::fakegltexlevels().empty());
    EXPECT_EQ(support::fakegltexlevels()[0].width, 1024);
    EXPECT_EQ(support::fakegltexlevels()[0].height, 1024);
    EXPECT_EQ(pthloadpicture("huge.tga", &pic, 0, 0), -5);
}

TEST_F(Textures, PaletteWithoutItsOwnReplacementSharesPaletteZerosTextureUnlessItsTintHasEffects) {
    maketile(kTile, 4, 4, [](int32_t, int32_t) { return 9; });
    makepicture("rep.tga", 4, 4, [](int32_t, int32_t) { return 0xFF204080u; });
    // Only palette 0 gets a replacement; the other palettes in this test have to fall back on it.
    ASSERT_EQ(repldefinetexture(kTile, 0, 0.5f, "rep.tga", 0, -1, -1), 0);

    pth* zero = pthgettexture(kTile, 0, 0, 2, 0);
    pth* three = pthgettexture(kTile, 3, 0, 2, 0);
    ASSERT_TRUE(zero && three);
    EXPECT_EQ(three, zero);
    // The chain 4, 2, 1 was uploaded once for both palettes.
    EXPECT_EQ(support::fakegltexlevels().size(), 3u);  // one 4 x 4 chain

    // A white tint would leave the colours alone, but the effects value 1 turns the picture grey,
    // so palette 5 needs texels of its own.
    repldefinetint(5, 255, 255, 255, 1);
    pth* grey = pthgettexture(kTile, 5, 0, 2, 0);
    ASSERT_NE(grey, nullptr);
    EXPECT_NE(grey, zero);
    // Both headers refer to the same replacement definition while holding different pictures.
    EXPECT_EQ(grey->repldef, zero->repldef);
    ASSERT_NE(grey->pic[0], zero->pic[0]);
    EXPECT_NE(grey->pic[0]->glpic, zero->pic[0]->glpic);
    std::vector<support::fakegltexlevel> levels = levelsof(grey->pic[0]->glpic);
    ASSERT_FALSE(levels.empty());
    // With red 0x20, green 0x40 and blue 0x80 the sum is 9.6 + 37.76 + 14.08 = 61.44, cut to 61.
    const uint8_t g = uint8_t(0.3f * 0x20 + 0.59f * 0x40 + 0.11f * 0x80);
    EXPECT_EQ(at(levels[0], 2, 2), (texel{g, g, g, 255}));

    // A second header of the same picture uploads nothing again.
    size_t uploads = support::fakegltexlevels().size();
    // Without flag 2 this key stands for the tile itself, not its replacement. The last argument 1
    // lets pthfind make the header, and pthload then fills it.
    pth* plain = pthfind(kTile, 0, 0, 0, 1);
    ASSERT_NE(plain, nullptr);
    ASSERT_TRUE(pthload(plain));
    pth* other = pthfind(kTile, 0, 0, 4, 1);
    ASSERT_TRUE(other && pthload(other));
    EXPECT_NE(other, plain);
    EXPECT_EQ(other->pic[0], plain->pic[0]);
    // Only the first load added a chain of three levels; the second header took over the picture
    // already there.
    EXPECT_EQ(support::fakegltexlevels().size(), uploads + 3);
}

TEST_F(Textures, MissingReplacementIsReportedOnceAndTheTileIsDrawn) {
    maketile(kTile, 4, 4, [](int32_t, int32_t) { return 9; });
    ASSERT_EQ(repldefinetexture(kTile, 0, 0.5f, "gone.png", 0, -1, -1), 0);
    // The request is repeated because a missing file must not be reported again each time the tile
    // is drawn.
    for (int i = 0; i < 3; i++) {
        pth* h = pthgettexture(kTile, 0, 0, 2, 0);
        ASSERT_NE(h, nullptr);
        // The returned header lacks flag 2 and has no definition, which shows that it is the
        // tile's own.
        EXPECT_EQ(h->flags & 2, 0);
        EXPECT_EQ(h->repldef, nullptr);
    }
    EXPECT_EQ(log.fresh(), "PolyrendTex: gone.png (pic 100 pal 0 shade 0) not found\n");
    // Verbosity 0 keeps it quiet.
    ASSERT_EQ(repldefinetexture(kTile, 1, 0.5f, "gone1.png", 0, -1, -1), 0);
    // A different file name and palette are used, since the first file has already been reported
    // and would be silent anyway.
    polyrendtexverbosity = 0;
    EXPECT_NE(pthgettexture(kTile, 1, 0, 2, 0), nullptr);
    EXPECT_EQ(log.fresh(), "");
}

TEST_F(Textures, LoadErrorsHaveTheirTexts) {
    pthpic pic{};
    ASSERT_TRUE(support::writefile(dir.file("junk.png"), std::string(40, 'x')));
    ASSERT_TRUE(support::writefile(dir.file("empty.tga"), std::string()));
    EXPECT_EQ(pthloadpicture("none.tga", &pic, 0, 0), -1);
    EXPECT_EQ(pthloadpicture("junk.png", &pic, 0, 0), -4);
    // An empty file counts as an unrecognised format, not as a truncated read.
    EXPECT_EQ(pthloadpicture("empty.tga", &pic, 0, 0), -4);
    // Ordered by the negated error code: -1 is "not found" and -4 "unrecognised format". Codes
    // outside the list, positive ones included, give the last text.
    const char* texts[] = {"no error",           "not found",    "out of memory", "truncated read",
                           "unrecognised format", "decode error", "unknown error"};
    for (int32_t i = 0; i < 7; i++) EXPECT_STREQ(pthloaderrortext(-i), texts[i]);
    EXPECT_STREQ(pthloaderrortext(3), "unknown error");
}

TEST_F(Textures, SkyboxLoadsSixFacesOrNone) {
    const char* faces[6] = {"f0.tga", "f1.tga", "f2.tga", "f3.tga", "f4.tga", "f5.tga"};
    for (const char* f : faces) makepicture(f, 128, 64, [](int32_t, int32_t) { return 0xFF808080u; });
    ASSERT_EQ(repldefineskybox(kTile, 0, faces), 0);
    // The size of 8 x 8 has no part in the skybox scale checked below.
    maketile(kTile, 8, 8, [](int32_t, int32_t) { return 1; });
    // Even when told to create a header, pthfind returns null if no skybox is defined for the
    // tile.
    EXPECT_EQ(pthfind(kTile + 1, 0, 0, 6, 1), nullptr);  // no skybox there

    pth* sky = pthgettexture(kTile, 0, 0, 6, 0);
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->flags & 6, 6);
    for (int32_t i = 0; i < 6; i++) {
        ASSERT_NE(sky->pic[i], nullptr);
        EXPECT_NE(sky->pic[i]->glpic, 0u);
        // Compares each face with the earlier ones, so two faces sharing a texture would be
        // noticed.
        for (int32_t j = 0; j < i; j++) EXPECT_NE(sky->pic[i]->glpic, sky->pic[j]->glpic);
    }
    // Scales are measured against 64 texels: 128 / 64 = 2 across and 64 / 64 = 1 down.
    EXPECT_FLOAT_EQ(sky->scalex, 2.0f);
    EXPECT_FLOAT_EQ(sky->scaley, 1.0f);

    // One missing face: the skybox is not used.
    const char* broken[6] = {"f0.tga", "f1.tga", "f2.tga", "nothere.tga", "f4.tga", "f5.tga"};
    ASSERT_EQ(repldefineskybox(kTile + 2, 0, broken), 0);
    maketile(kTile + 2, 8, 8, [](int32_t, int32_t) { return 1; });
    pth* partial = pthgettexture(kTile + 2, 0, 0, 6, 0);
    ASSERT_NE(partial, nullptr);
    // Three faces load before the missing fourth, yet the result is the plain tile and not a
    // partly filled skybox.
    EXPECT_EQ(partial->flags & 2, 0);
    EXPECT_NE(log.fresh().find("nothere.tga (pic 102 pal 0 shade 0) not found\n"), std::string::npos);
}

TEST_F(Textures, FiltersFollowTheModeAnisotropyAndClamping) {
    glcaps.anisotropylimit = 8.0f;
    // Out of range on purpose; each pass checks that the index ends up at 5 or below.
    gltexturemodeindex = 9;
    // Zero asks for the card's maximum, so after the first pass the setting is 8 and stays there.
    texanisotropy = 0;
    maketile(kTile, 4, 4, [](int32_t, int32_t) { return 9; });
    makepicture("rep.tga", 4, 4, [](int32_t, int32_t) { return 0xFF204080u; });
    ASSERT_EQ(repldefinetexture(kTile + 1, 0, 0.5f, "rep.tga", 0, -1, -1), 0);
    maketile(kTile + 1, 4, 4, [](int32_t, int32_t) { return 9; });
    // Without edge clamping on the card, clamped textures have to fall back on GL_CLAMP.
    glcaps.hasedgeclamp = 0;

    struct Case {
        int32_t tile, flags, mode;
        GLint min, mag, wrap;
        float anisotropy;
    };
    // The replacement picture in the last case gets linear filtering between levels even though
    // mode 0 is set, and an anisotropy of 1 although the setting is 8.
    const Case cases[] = {
        // The value taken before 0 becomes the card's maximum: 0, sent as 1.
        {kTile, 1, 9, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP, 1.0f},
        {kTile, 0, 2, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, GL_REPEAT, 8.0f},
        {kTile + 1, 2, 0, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        gltexturemodeindex = c.mode;
        support::clearfakeglcalllog();
        pth* h = pthgettexture(c.tile, 0, 0, c.flags, 0);
        ASSERT_TRUE(h);
        // A later call overwrites an earlier one, so the map ends with the values the GL would be
        // left with.
        std::map<double, double> params;
        // A value the test never expects, so a missing anisotropy call fails the comparison.
        double anisotropy = -1;
        for (const support::fakeglcall& call : support::fakeglcalllog()) {
            if (call.name == "glTexParameteri") params[call.args[1]] = call.args[2];
            if (call.name == "glTexParameterf" && call.args[1] == kTextureMaxAnisotropy) anisotropy = call.args[2];
        }
        EXPECT_EQ(params[GL_TEXTURE_MIN_FILTER], c.min);
        EXPECT_EQ(params[GL_TEXTURE_MAG_FILTER], c.mag);
        EXPECT_EQ(params[GL_TEXTURE_WRAP_S], c.wrap);
        EXPECT_EQ(params[GL_TEXTURE_WRAP_T], c.wrap);
        EXPECT_EQ(anisotropy, c.anisotropy);
        EXPECT_EQ(texanisotropy, 8);
        EXPECT_LE(gltexturemodeindex, 5);
    }
}

TEST_F(Textures, InvalidatedTextureIsMadeAgainIntoItsOwnName) {
    maketile(kTile, 2, 2, [](int32_t, int32_t) { return 4; });
    pth* h = pthgettexture(kTile, 0, 0, 0, 0);
    ASSERT_NE(h, nullptr);
    const uint32_t name = h->pic[0]->glpic;
    EXPECT_EQ(pthgettexture(kTile, 0, 0, 0, 0), h);
    // The two levels, 2 x 2 and 1 x 1, come from the first request; the second returned the same
    // header without uploading.
    EXPECT_EQ(support::fakegltexlevels().size(), 2u);  // loaded once

    // Changing a pixel in place goes unnoticed by the header, so the tile has to be invalidated
    // next.
    tilepixelsof[kTile][0] = 6;
    polyinvalidatetile(kTile, 0, 0);
    ASSERT_EQ(pthgettexture(kTile, 0, 0, 0, 0), h);
    ASSERT_EQ(support::fakegltexlevels().size(), 4u);
    // Entry 2 starts the second chain. Its unchanged name means the old GL texture was refilled
    // rather than replaced.
    EXPECT_EQ(support::fakegltexlevels()[2].texture, name);
    EXPECT_EQ(at(support::fakegltexlevels()[2], 0, 0), colourof(6, 255));
    EXPECT_EQ(h->pic[0]->flags & 0x80, 0);

    pthdeletetextures(h);
    // Deleting releases the GL texture and sets the name to 0 but keeps the header, which the next
    // request fills again.
    EXPECT_EQ(h->pic[0]->glpic, 0u);
    EXPECT_EQ(support::fakeglcallsof("glDeleteTextures").size(), 1u);
    ASSERT_EQ(pthgettexture(kTile, 0, 0, 0, 0), h);
    EXPECT_NE(h->pic[0]->glpic, 0u);
}

TEST_F(Textures, PrecacheLoadsRequestedTilesBucketByBucketAndDropsTheRest) {
    maketile(kTile, 2, 2, [](int32_t, int32_t) { return 4; });
    // The two requested tiles are 4096 apart, as many as the calls the precache loop makes, so
    // both can be met in one pass over the buckets.
    maketile(kTile + 4096, 2, 2, [](int32_t, int32_t) { return 5; });
    maketile(7, 2, 2, [](int32_t, int32_t) { return 6; });
    pth* unused = pthgettexture(7, 0, 0, 0, 0);
    ASSERT_NE(unused, nullptr);

    pthprecachereset();
    // The return value counts the requests for this key: 1, then 2. The total below counts
    // distinct keys, so the repeat doesn't raise it.
    EXPECT_EQ(pthprecacherequest(kTile, 0), 1);
    EXPECT_EQ(pthprecacherequest(kTile, 0), 2);
    EXPECT_EQ(pthprecacherequest(kTile + 4096, 1), 1);
    EXPECT_EQ(pthprecachetotal, 2);
    int32_t done = -1, total = -1, steps = 0;
    while (pthprecachestep(&done, &total)) {
        steps++;
        // By the time the first bucket is done, textures nobody requested are gone, which frees
        // their memory before the rest is loaded.
        if (pthprecachebucket == 1) {
            EXPECT_EQ(unused->pic[0]->glpic, 0u);
        }
    }
    // The loop body runs 4095 times because the 4096th call finishes the last bucket and already
    // returns 0.
    EXPECT_EQ(steps, 4095);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(total, 2);
    EXPECT_EQ(pthprecachestep(&done, &total), 0);
    EXPECT_NE(pthfind(kTile, 0, 0, 0, 0)->pic[0]->glpic, 0u);
    // Found under flag 1, the value passed with the request; the final 0 looks a header up without
    // creating one.
    EXPECT_NE(pthfind(kTile + 4096, 0, 0, 1, 0)->pic[0]->glpic, 0u);
}

TEST_F(Textures, IteratorWalksEveryHeaderOrThoseOfAFilter) {
    for (int32_t t : {3, 3 + 4096, 9}) maketile(t, 1, 1, [](int32_t, int32_t) { return 1; });
    // Headers are only created, not loaded, as the iterator needs no textures.
    pthfind(3, 0, 0, 0, 1);
    pthfind(3, 1, 0, 1, 1);
    pthfind(3 + 4096, 0, 0, 0, 1);
    pthfind(9, 1, 0, 0, 1);
    // The iterator is taken by value, so each walk advances its own copy.
    auto walk = [](pthiterator it) {
        std::vector<std::string> out;
        while (pth* h = pthiterget(&it)) out.push_back(std::to_string(h->picnum) + "/" + std::to_string(h->palnum));
        return out;
    };
    EXPECT_EQ(walk(pthiterbegin()).size(), 4u);
    // The first argument selects what is compared: 1 the tile, 2 the palette, 3 both, 8 the flags
    // under a mask. Tile 3 + 4096 is left out here, and the header made later comes first.
    EXPECT_EQ(walk(pthiterbeginfiltered(1, 3, 0, 0, 0)), (std::vector<std::string>{"3/1", "3/0"}));
    EXPECT_EQ(walk(pthiterbeginfiltered(2, 0, 1, 0, 0)), (std::vector<std::string>{"3/1", "9/1"}));
    EXPECT_EQ(walk(pthiterbeginfiltered(8, 0, 0, 1, 1)), (std::vector<std::string>{"3/1"}));
    // Tile 9 exists only with palette 1, so asking for palette 0 as well finds nothing.
    EXPECT_EQ(walk(pthiterbeginfiltered(3, 9, 0, 0, 0)), (std::vector<std::string>{}));
}

TEST_F(Textures, HalvingAveragesTheOpaqueTexelsOnly) {
    struct Case {
        std::vector<texel> source;  // 2 x 2, row by row
        texel expected;
    };
    // Texels with alpha 0 don't count. Two opaque ones average with rounding up, (10 + 11 + 1) / 2
    // = 11. With three, 5 / 3 becomes 2, but alpha comes out as 254 because the third is
    // approximated. Any alpha above 0 counts in full, and four see-through texels give all zeros.
    const Case cases[] = {
        {{{10, 20, 30, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, {10, 20, 30, 255}},
        {{{10, 20, 30, 255}, {11, 0, 0, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}}, {11, 10, 15, 255}},
        {{{1, 1, 1, 255}, {1, 1, 2, 255}, {1, 1, 2, 255}, {9, 9, 9, 0}}, {1, 1, 2, 254}},
        {{{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {2, 3, 4, 5}}, {1, 2, 3, 4}},
        {{{9, 9, 9, 0}, {9, 9, 9, 0}, {9, 9, 9, 0}, {9, 9, 9, 0}}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data;
        for (const texel& t : c.source) data.insert(data.end(), t.begin(), t.end());
        pthbuffer b{data.data(), 2, 2, 2, 2, GL_RGBA, 0};
        // The halving works in place, so the single resulting texel is read from the first four
        // bytes of data.
        pthhalvepicture(&b);
        EXPECT_EQ(b.texw, 1);
        EXPECT_EQ(b.texh, 1);
        EXPECT_EQ((texel{data[0], data[1], data[2], data[3]}), c.expected);
    }
    // A clamped picture smaller than its halved texture keeps its neighbours inside the texture.
    std::vector<uint8_t> wide(size_t(4) * 2 * 4, 0);
    for (int i = 0; i < 4; i++) wide[i * 4 + 3] = 255;
    // The picture size of 100 x 30 is larger than the 4 x 2 texels in the buffer, so the filling
    // has to take its bounds from the texture.
    pthbuffer b{wide.data(), 4, 2, 100, 30, GL_RGBA, 1};
    pthfilltransparent(&b, 1);
    // Byte 31, the last of the buffer: the alpha of the lower right texel stays 0, whatever colour
    // it is given.
    EXPECT_EQ(wide[(4 + 3) * 4 + 3], 0);
}

}  // namespace
