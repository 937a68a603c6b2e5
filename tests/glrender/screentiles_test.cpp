/*
 * Drives the code that draws tiles, HUD models, text, tile previews and precached textures
 * straight to the screen, and checks what it sends to GL. The fixture installs a 320 x 200 screen,
 * one test tile and an identity palette map in the engine's globals, and puts the replaced screen,
 * palette and tile values back afterwards. A typical test clears the call log, draws once, then
 * reads the logged calls back as screen positions, colours or state changes. Since the log
 * accumulates, a count is meaningful only for the draws made since the last clear. The remaining
 * tests read texture uploads and the precache counters instead.
 */
#include "glrender/screentiles.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/screen.h"
#include "engine/tiles.h"
#include "engine/world.h"
#include "glrender/glapi.h"
#include "glrender/glstate.h"
#include "glrender/hightile.h"
#include "glrender/models.h"
#include "glrender/polydraw.h"
#include "glrender/polyrender.h"
#include "glrender/precache.h"
#include "glrender/textures.h"
#include "glrender/voxels.h"
#include "platform/font8x8.h"
#include "platform/glcaps.h"
#include "platform/video.h"
#include "tests/glrender/fakeglcard.h"
#include "tests/glrender/fans.h"
#include "tests/support/enginetables.h"
#include "tests/support/fakegl.h"
#include "tests/support/modelwriter.h"

namespace {

// The same index is used for the pixel, size, animation, model and HUD placement tables, so a test
// changes the drawn tile through any of them.
constexpr int32_t kTile = 300;

// A 320 x 200 OpenGL screen through the recording stand-in; tile kTile is
// 16 x 32 texels.
class ScreenTiles : public ::testing::Test {
protected:
    // The old values are captured before any of them is overwritten. Models, textures and the font
    // live in globals that outlast one test, so they are put in a known state here as well.
    void SetUp() override {
        ASSERT_TRUE(support::loadenginetables());
        ASSERT_TRUE(card.load());
        mdfreeall();
        modelsinited = 1;
        polydrawreset();
        // A positional list: its order must follow the members of the anonymous struct below, or
        // TearDown would put values back in the wrong globals.
        saved = {rendermode, graphicsmodestate, screenwidth, screenheight, xdim, ydim, xyratio, yxratio, framecount,
                 palettemaps[0], shadecount, hardwaregamma, tilepixels[kTile], tilewidths[kTile],
                 tileheights[kTile], tileanims[kTile]};
        // Mode 3 together with a non-zero graphics state is what the GL paths ask for; the text
        // test shows that either one missing makes the call fail.
        rendermode = 3;
        graphicsmodestate = 200;
        screenwidth = xdim = 320;
        screenheight = ydim = 200;
        xyratio = 65536;
        // An identity map: palette index i stays i, so a tile's texels reach the texture code
        // unchanged. One shade means this single 256-entry row is the whole table.
        remap.assign(256, 0);
        for (int32_t i = 0; i < 256; i++) remap[size_t(i)] = uint8_t(i);
        palettemaps[0] = remap.data();
        shadecount = 1;
        hardwaregamma = 1;
        // Large enough for the biggest tile set here, the 128 x 64 preview case. A larger tile
        // would read past the end of the vector.
        texels.assign(128 * 64, 7);
        settile(16, 32);
        std::memset(tilehudplace, 0, sizeof tilehudplace);
        std::memset(spriteextras, 0, sizeof spriteextras);
        // No frame is numbered -1, so the first HUD model of a test finds its depth buffer not yet
        // cleared for the current frame.
        polyhuddepthframe = -1;
        // Zero stands for a font not built yet; without this a texture name from an earlier test
        // would keep the font from being uploaded again.
        polyfonttexture = 0;
        support::clearfakeglcalllog();
    }
    // Runs before the fixture's vectors are destroyed, which matters because palettemaps and
    // tilepixels still point into them. The card is unloaded last, so the frees above it still
    // find it loaded.
    void TearDown() override {
        mdfreeall();
        modelsinited = 0;
        pthfreeall();
        std::memset(tilehudplace, 0, sizeof tilehudplace);
        std::memset(spriteextras, 0, sizeof spriteextras);
        rendermode = saved.mode, graphicsmodestate = saved.state, screenwidth = saved.sw, screenheight = saved.sh;
        xdim = saved.xd, ydim = saved.yd, xyratio = saved.xy, yxratio = saved.yx, framecount = saved.frames;
        palettemaps[0] = saved.map, shadecount = saved.shades, hardwaregamma = saved.gamma;
        tilepixels[kTile] = saved.pixels, tilewidths[kTile] = saved.w, tileheights[kTile] = saved.h;
        tileanims[kTile] = saved.anims;
        polyfonttexture = 0;
        polydrawreset();
        card.unload();
    }
    // Changes only the table entries; a texture already made from the tile keeps its old size and
    // texels. Tests that resize the tile after drawing it call pthfreeall before drawing again.
    void settile(int32_t w, int32_t h) {
        tilepixels[kTile] = texels.data();
        tilewidths[kTile] = int16_t(w);
        tileheights[kTile] = int16_t(h);
        tileanims[kTile] = 0;
    }
    // Takes whole pixels and shifts them to 16.16 fixed point; 65536 is a scale of 1, one pixel
    // per texel. The log is cleared first, so later counts cover this draw alone. The default clip
    // rectangle is the whole screen, with inclusive corners.
    void draw(int32_t x, int32_t y, int32_t flags, int32_t x1 = 0, int32_t y1 = 0, int32_t x2 = 319, int32_t y2 = 199,
              int32_t hudid = 0) {
        support::clearfakeglcalllog();
        polydrawscreentile(x << 16, y << 16, 65536, 0, kTile, 0, 0, flags, x1, y1, x2, y2, hudid);
    }
    // The triangle fans sent, in screen pixels of the full-screen vertex form.
    static std::vector<polygon> fans() {
        // Half the 320-pixel width times 1024, inverted: the factor that undoes the depth scaling
        // of the vertices. It fits only the fixture's default screen, so the 640 x 400 test does
        // its own conversion.
        const double rhalfx = 1.0 / (160.0 * 1024.0);
        return loggedfans(160.0, 100.0, rhalfx, rhalfx);
    }
    // Counts calls by their first argument alone, such as the capability given to glEnable or the
    // primitive given to glBegin.
    static int32_t calls(const char* name, double first) {
        int32_t n = 0;
        for (const support::fakeglcall& c : support::fakeglcallsof(name)) n += c.args[0] == first;
        return n;
    }
    // A cube voxel model bound to kTile with a HUD placement in table 0.
    void bindhudmodel(int16_t placementflags) {
        // The model is appended before the map entry is written, because the entry holds its
        // index, the last one in modellist. TearDown's mdfreeall releases the models.
        std::vector<uint8_t> bytes = support::makevox(support::solidgrid(2, 2, 2, 3));
        modellist.push_back(voxloadmemory(".vox", bytes.data(), bytes.size()));
        tilemodelmap[kTile] = {int32_t(modellist.size()) - 1, 0, 0};
        tilehudplace[0][kTile] = {0.0f, 0.0f, 1.0f, int16_t(0x800), placementflags};
    }

    // Member order is part of the contract with the list assigned in SetUp.
    struct {
        int32_t mode, state, sw, sh, xd, yd, xy, yx, frames;
        uint8_t* map;
        int16_t shades;
        int32_t gamma;
        uint8_t* pixels;
        int16_t w, h;
        uint32_t anims;
    } saved{};
    FakeGLCard card;
    // Storage the engine's tables point into. Reassigning either vector during a test can move its
    // data and leave those pointers stale.
    std::vector<uint8_t> remap, texels;
};

TEST_F(ScreenTiles, PositionClipAndOrigin) {
    struct Case {
        const char* name;
        int32_t flags, x1, y1, x2, y2;
        size_t fans;
        std::array<double, 4> bounds;
    };
    // The bounds are left, top, right, bottom. Centred, a 16 x 32 tile at 160, 100 spans 160 - 8
    // to 160 + 8 and 100 - 16 to 100 + 16. Flag 16 moves the corner to the position instead. With
    // inclusive limits 159 and 90, the edges fall at 160 and 91. A clip starting at x = 200 lies
    // wholly right of 168, so no fan is sent.
    const Case cases[] = {
        {"centred on its position", 0, 0, 0, 319, 199, 1, {152, 84, 168, 116}},
        {"top-left corner on its position", 16, 0, 0, 319, 199, 1, {160, 100, 176, 132}},
        {"the clip rectangle is inclusive", 0, 0, 0, 159, 90, 1, {152, 84, 160, 91}},
        {"clipped to nothing", 0, 200, 0, 300, 199, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        draw(160, 100, c.flags, c.x1, c.y1, c.x2, c.y2);
        std::vector<polygon> f = fans();
        ASSERT_EQ(f.size(), c.fans);
        if (!c.fans) continue;
        std::array<double, 4> b = bounds(f[0]);
        for (size_t i = 0; i < 4; i++) EXPECT_NEAR(b[i], c.bounds[i], 0.01) << i;
    }
}

TEST_F(ScreenTiles, OpacityFlags) {
    struct Case {
        const char* name;
        int32_t flags;
        double alpha;
        bool blended;
    };
    // Flag 1 selects translucency and 32 on top of it (33) the fainter level. Flag 64 switches off
    // blending and the alpha test together, which is why one expected value serves both checks.
    const Case cases[] = {
        {"masked", 0, 1.0, true},
        {"opaque: no alpha test", 64, 1.0, false},
        {"translucent", 1, 0.66, true},
        {"more transparent", 33, 0.33, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        draw(160, 100, c.flags);
        ASSERT_EQ(fans().size(), 1u);
        // The last colour set is the one in force for the tile, whatever was set before it.
        EXPECT_NEAR(support::fakeglcallsof("glColor4f").back().args[3], c.alpha, 1e-6);
        EXPECT_EQ(calls("glEnable", GL_BLEND) > 0, c.blended);
        EXPECT_EQ(calls("glEnable", GL_ALPHA_TEST) > 0, c.blended);
        EXPECT_EQ(calls("glDisable", GL_DEPTH_TEST), 1);
    }
}

TEST_F(ScreenTiles, VerticalMirrorRunsTheTextureUpwards) {
    // Flag 16 keeps the corner at the position in both runs, so the only difference is bit 4, the
    // mirror.
    for (int32_t flags : {16, 16 | 4}) {
        SCOPED_TRACE(flags);
        draw(160, 100, flags);
        std::vector<support::fakeglcall> coords = support::fakeglcallsof("glTexCoord2d");
        ASSERT_FALSE(coords.empty());
        // The first vertex is the top-left corner: row 0 or the last row.
        EXPECT_NEAR(coords[0].args[1] * 32, flags & 4 ? 32 - 0.0001 : 0.0, 0.001);
    }
}

TEST_F(ScreenTiles, VirtualScreenScalesToTheWholeScreen) {
    // Flags 2 and 8 on a 4:3-or-narrower screen: 320 x 200 becomes the screen.
    screenwidth = xdim = 640;
    // The clip rectangle passed below grows with the screen, to 639 and 399; the fixture's 319 x
    // 199 would cut the doubled tile.
    screenheight = ydim = 400;
    yxratio = 65536;
    support::clearfakeglcalllog();
    polydrawscreentile(160 << 16, 100 << 16, 65536, 0, kTile, 0, 0, 2 | 8 | 16, 0, 0, 639, 399, 0);
    // In the 640 x 400 vertex form: centre 320, 200.
    std::vector<polygon> out;
    // Half the width is now 320, so this replaces the factor in fans().
    const double rhalfx = 1.0 / (320.0 * 1024.0);
    for (const support::fakeglcall& c : support::fakeglcallsof("glVertex3d")) {
        double w = c.args[2] * 1024.0;
        // Each vertex becomes a polygon of one point, so out[i][0] is simply vertex i. Vertices 0
        // and 2 are opposite corners, enough to fix both position and size.
        out.push_back({{c.args[0] / (w * rhalfx) + 320.0, 200.0 - c.args[1] / (w * rhalfx)}});
    }
    ASSERT_EQ(out.size(), 4u);
    // Top-left at the virtual screen's centre, 16 x 32 texels doubled.
    EXPECT_NEAR(out[0][0].x, 320.5, 0.01);
    EXPECT_NEAR(out[0][0].y, 200.5, 0.01);
    EXPECT_NEAR(out[2][0].x, 320.5 + 32, 0.01);
    EXPECT_NEAR(out[2][0].y, 200.5 + 64, 0.01);
}

TEST_F(ScreenTiles, HudModelPlacementAndDepth) {
    bindhudmodel(0);
    draw(160, 100, 0);
    EXPECT_EQ(calls("glBegin", GL_QUADS), 1);  // the model
    EXPECT_TRUE(fans().empty());
    EXPECT_EQ(calls("glClear", GL_DEPTH_BUFFER_BIT), 1);
    draw(160, 100, 0);  // same frame: no second clear
    EXPECT_EQ(calls("glClear", GL_DEPTH_BUFFER_BIT), 0);
    // A new frame number is all that makes the next HUD model clear the depth buffer again.
    framecount++;
    draw(160, 100, 0);
    EXPECT_EQ(calls("glClear", GL_DEPTH_BUFFER_BIT), 1);

    // Placement only in table 0: a mirrored call draws the flat picture.
    draw(160, 100, 4);
    // Bit 4 looks in the other placement table, whose entry SetUp zeroed. An empty placement falls
    // back to the flat tile, while the hide flag further down suppresses that too.
    EXPECT_EQ(calls("glBegin", GL_QUADS), 0);
    EXPECT_EQ(fans().size(), 1u);

    tilehudplace[0][kTile].flags = 8;  // nodepth
    // Advancing the frame makes a depth clear due, so the zero count below comes from the flag and
    // not from a clear already done this frame.
    framecount++;
    draw(160, 100, 0);
    EXPECT_EQ(calls("glDisable", GL_DEPTH_TEST), 1);
    EXPECT_EQ(calls("glClear", GL_DEPTH_BUFFER_BIT), 0);

    tilehudplace[0][kTile].flags = 1;  // hide: nothing at all
    draw(160, 100, 0);
    EXPECT_EQ(calls("glBegin", GL_QUADS), 0);
    EXPECT_TRUE(fans().empty());
}

TEST_F(ScreenTiles, HudModelStateOnlyInTheHudEntries) {
    // An identifier outside 0..255 would name a sprite's own extra record
    // (16384 - 5) or none at all; it gets no animation state, like a fresh
    // HUD entry.
    bindhudmodel(0);
    // Returns the last matrix loaded for the model, or an empty list if none was. Any animation
    // state that is picked up shows as a different matrix.
    auto modelview = [&](int32_t hudid) {
        draw(160, 100, 0, 0, 0, 319, 199, hudid);
        std::vector<support::fakeglcall> m = support::fakeglcallsof("glLoadMatrixf");
        return m.empty() ? std::vector<double>{} : m.back().args;
    };
    std::vector<double> fresh = modelview(0);
    // Both records get the same offset: the one that -5 would reach by plain addition to
    // MAXSPRITES, and the genuine HUD entry 7.
    spriteextras[MAXSPRITES - 5].angleoffset = 512;
    spriteextras[MAXSPRITES + 7].angleoffset = 512;
    EXPECT_EQ(modelview(-5), fresh);
    EXPECT_EQ(modelview(1000), fresh);
    // The control: entry 7 does change the matrix. Without it the two equalities above would also
    // hold if no model were drawn or the offset were ignored.
    EXPECT_NE(modelview(7), fresh);
}

TEST_F(ScreenTiles, TextNeedsTheGLModeAndBuildsItsFontOnce) {
    rendermode = 2;
    EXPECT_EQ(polyprinttext(0, 0, 1, -1, "A", 0), -1);
    rendermode = 3;
    graphicsmodestate = 0;
    EXPECT_EQ(polyprinttext(0, 0, 1, -1, "A", 0), -1);
    graphicsmodestate = 200;
    // Two successful calls, one per font and with and without a background, must still leave a
    // single texture level uploaded.
    EXPECT_EQ(polyprinttext(10, 20, 1, 4, "Ab", 1), 0);
    EXPECT_EQ(polyprinttext(10, 20, 1, -1, "Ab", 0), 0);
    const std::vector<support::fakegltexlevel>& levels = support::fakegltexlevels();
    ASSERT_EQ(levels.size(), 1u);
    const support::fakegltexlevel& font = levels[0];
    EXPECT_EQ(font.width, 256);
    EXPECT_EQ(font.height, 128);
    EXPECT_EQ(font.format, GL_ALPHA);
    // Every glyph cell of both fonts, texel by texel: the 8x8 glyph whole,
    // the small one from its rows 1-6 and bits 5-2.
    ASSERT_EQ(font.bytes.size(), 256u * 128u);
    for (int32_t g = 0; g < 256; g++) {
        // The grid is 32 cells across and 8 down, so each font fills 256 x 64 texels and the small
        // one starts at row 64. Glyph 65 has its cell at 8, 16, and at 8, 80 in the small half.
        int32_t cx = (g % 32) * 8, cy = (g / 32) * 8;
        for (int32_t r = 0; r < 8; r++)
            for (int32_t c = 0; c < 8; c++) {
                bool big = font8x8[size_t(g)][size_t(r)] & (0x80 >> c);
                bool small = r < 6 && c < 4 && (smallfont[size_t(g)][size_t(r + 1)] & (0x20 >> c));
                ASSERT_EQ(font.bytes[size_t((cy + r) * 256 + cx + c)], big ? 255 : 0) << g;
                ASSERT_EQ(font.bytes[size_t((64 + cy + r) * 256 + cx + c)], small ? 255 : 0) << g;
            }
    }
}

TEST_F(ScreenTiles, TextQuadsAdvanceByTheCharacterWidth) {
    support::clearfakeglcalllog();
    ASSERT_EQ(polyprinttext(10, 20, 1, 4, "Ab", 1), 0);
    std::vector<support::fakeglcall> v = support::fakeglcallsof("glVertex2i");
    // The background, then two small characters 4 x 6.
    ASSERT_EQ(v.size(), 12u);
    // The background spans both characters: 10 + 2 x 4 = 18 across and 20 + 6 = 26 down. Vertices
    // 4 to 7 are 'A' and 8 to 11 are 'b', which starts 4 pixels further on.
    EXPECT_EQ(v[1].args, (std::vector<double>{18, 20}));
    EXPECT_EQ(v[2].args, (std::vector<double>{18, 26}));
    EXPECT_EQ(v[4].args, (std::vector<double>{10, 20}));
    EXPECT_EQ(v[8].args, (std::vector<double>{14, 20}));
    EXPECT_EQ(v[10].args, (std::vector<double>{18, 26}));
    std::vector<support::fakeglcall> t = support::fakeglcallsof("glTexCoord2f");
    // Two characters of four corners; the background quad sends no texture coordinates.
    ASSERT_EQ(t.size(), 8u);
    // 'A' is glyph 65: column 1, row 2 of the grid, in the small font's half.
    EXPECT_NEAR(t[0].args[0], 1.0 / 32, 1e-6);
    // Row 2 of the lower half begins at texel 64 + 16 = 80, and 80 / 128 = 10 / 16. The opposite
    // corner adds 4 / 256 and 6 / 128, the small glyph's size.
    EXPECT_NEAR(t[0].args[1], 10.0 / 16, 1e-6);
    EXPECT_NEAR(t[2].args[0], 1.0 / 32 + 1.0 / 64, 1e-6);
    EXPECT_NEAR(t[2].args[1], 10.0 / 16 + 3.0 / 64, 1e-6);
}

TEST_F(ScreenTiles, PrecacheCountsEachTileOnce) {
    // The precache counters are global, so they must start from zero for the totals below to hold.
    pthprecachereset();
    rendermode = 2;
    EXPECT_EQ(polyprecachetile(kTile, 0), 0);
    rendermode = 3;
    // A palette without a map is refused even in GL mode, and the refusals leave nothing counted:
    // the total is 1 after the first accepted tile.
    palettemaps[0] = nullptr;
    EXPECT_EQ(polyprecachetile(kTile, 0), 0);
    palettemaps[0] = remap.data();
    usehightile = 0;
    EXPECT_EQ(polyprecachetile(kTile, 0), 1);
    // The return value is how often this texture has been asked for, while the total counts
    // distinct textures and stays at 1.
    EXPECT_EQ(polyprecachetile(kTile, 0), 2);
    EXPECT_EQ(pthprecachetotal, 1);
    pth* plain = pthfind(kTile, 0, 0, 0, 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->precachecount, 2);
    // Kind bit 0 asks for the clamped texture, a header of its own.
    EXPECT_EQ(polyprecachetile(kTile, 1), 1);
    EXPECT_EQ(pthprecachetotal, 2);
    ASSERT_NE(pthfind(kTile, 0, 0, 1, 0), nullptr);
    int32_t done = 0, total = 0;
    // Steps until no work is left. Three accepted requests gave two textures, so both counters end
    // at 2.
    while (polyprecachestep(&done, &total)) {}
    EXPECT_EQ(done, 2);
    EXPECT_EQ(total, 2);
    polyprecachereset();
    EXPECT_EQ(pthprecachetotal, 0);
}

TEST_F(ScreenTiles, TilePreviewFitsTheSquare) {
    struct Case {
        int32_t w, h;
        double right, bottom;
    };
    rendermode = 1;
    EXPECT_EQ(polydrawtilepreview(0, 0, kTile, 32), -1);
    rendermode = 3;
    // The longer side is shrunk to 32 and the shape kept: 128 x 64 becomes 32 x 16, ending at 42,
    // 36, and 20 x 64 becomes 10 x 32, ending at 20, 52. A 16 x 16 tile already fits and is not
    // enlarged.
    for (const Case& c : {Case{128, 64, 42, 36}, Case{16, 16, 26, 36}, Case{20, 64, 20, 52}}) {
        SCOPED_TRACE(c.w);
        settile(c.w, c.h);
        // Drops the texture made for the previous case, which has another size.
        pthfreeall();
        support::clearfakeglcalllog();
        ASSERT_EQ(polydrawtilepreview(10, 20, kTile, 32), 0);
        std::vector<support::fakeglcall> v = support::fakeglcallsof("glVertex2f");
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(v[0].args, (std::vector<double>{10, 20}));
        EXPECT_NEAR(v[2].args[0], c.right, 1e-6);
        EXPECT_NEAR(v[2].args[1], c.bottom, 1e-6);
    }
    // See-through texels: first a square of palette colour 255.
    currentpalette[255][0] = 9, currentpalette[255][1] = 8, currentpalette[255][2] = 7;
    // One texel of index 255 is enough to make the tile see-through. The tile is still 20 x 64
    // from the last case, and its texture must be freed to take in the change.
    texels[0] = 255;
    pthfreeall();
    support::clearfakeglcalllog();
    ASSERT_EQ(polydrawtilepreview(10, 20, kTile, 32), 0);
    // Two quads of four corners: the backing square, then the tile over it.
    EXPECT_EQ(support::fakeglcallsof("glVertex2f").size(), 8u);
    std::vector<support::fakeglcall> colour = support::fakeglcallsof("glColor4ub");
    ASSERT_EQ(colour.size(), 1u);
    EXPECT_EQ(colour[0].args, (std::vector<double>{9, 8, 7, 255}));
}

}  // namespace
