// A view of the sample map drawn by the classic renderer, the software
// polygon mode and a real OpenGL (Mesa's software renderer under Xvfb): the
// lamp sprite and the grate land at the same places in all three, measured
// by what changes when each is left out. The OpenGL frame is kept as a
// golden checksum with its picture beside this file (KOVO_WRITE_GOLDEN=1
// writes the picture again).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/screen.h"
#include "engine/sectorscan.h"
#include "engine/sprites.h"
#include "engine/world.h"
#include "glrender/fog.h"
#include "glrender/glapi.h"
#include "glrender/glstate.h"
#include "glrender/hightile.h"
#include "glrender/polydraw.h"
#include "glrender/polyrender.h"
#include "glrender/screentiles.h"
#include "glrender/softpoly.h"
#include "glrender/sprites.h"
#include "glrender/textures.h"
#include "platform/crc.h"
#include "platform/glcaps.h"
#include "platform/video.h"
#include "tests/support/display.h"
#include "tests/support/pngwriter.h"
#include "tests/support/renderharness.h"
#include "tools/sampledata.h"

namespace {

// Measures where a sprite and a masked wall land by drawing one view three times, complete,
// without the lamp and without the grate, and taking the box of pixels that differ. The fixture
// loads the sample map and finds the lamp and the grate's walls, which render then leaves out on
// request. The test takes the classic measurements first, since they are the reference for render
// modes 2 and 1 on the same 8-bit screen and for OpenGL after the switch to 32 bits. The complete
// OpenGL frame is finally mapped to palette indices and checked by checksum.
constexpr int32_t kW = 320, kH = 240;

// Returns 1 just when the 2D projection isn't in place yet, and marks it as in place by setting
// polyviewtop to -1.
int32_t take2d() {
    if (polyviewtop == -1.0f) return 0;
    polyviewtop = -1.0f;
    return 1;
}
int32_t fogmode() { return polyfogmode; }
void sethightile(int32_t on) { usehightile = on; }
// Turns the answer round: the texture counts as opaque when polytexturehasalpha returns 0.
int32_t opaque(int32_t tile, int32_t pal) { return polytexturehasalpha(tile, pal) ? 0 : 1; }

constexpr polyrenderer_t kRow = {
    .drawview = polydrawview,
    .drawmaskwall = polydrawmaskwall,
    .drawsprite = polydrawsprite,
    .sethightile = sethightile,
    .drawscreentile = polydrawscreentile,
    .printtext = polyprinttext,
    .fogmode = fogmode,
    .take2dprojection = take2d,
    .initgl = polyinitgl,
    .resetgl = polyresetgl,
    .invalidatetextures = pthinvalidateall,
    .opaquetexture = opaque,
};

// Looking east from the start room at the grate, the lamp on the left.
struct { int32_t x, y, z, angle, horizon, sector; } const kView{1024, 2048, -6144, 0, 100, 0};

using box = std::array<int32_t, 4>;  // left, top, right, bottom; right < 0 when empty

class SampleMapDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        savedmode = rendermode;
        // The last argument, 0, keeps a driver already set in the environment. SDL reads the
        // variable when its video starts, so it has to be set before the harness does.
        setenv("SDL_VIDEODRIVER", "x11", 0);
        ASSERT_TRUE(harness.start());
        // Keeps whatever loading prints out of the test's output. The result is checked after the
        // capture has ended, because a failing ASSERT in between would return with stdout still
        // captured.
        testing::internal::CaptureStdout();
        int r = glapiload(nullptr);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(r, 0);
        installpolyrenderer(&kRow);
        polyresetsettings();
        hightileinit();
        gltexturemodeindex = 0;
        glnofog = 1;
        usevoxels = 0;  // the barrel stays a sprite
        ASSERT_TRUE(support::loadscene(support::samplemap()));
        // The lamp is known by its tile and its x position. If several sprites matched, the
        // highest index would win; with none, lamp stays -1 and the check below stops SetUp.
        for (int32_t i = 0; i < MAXSPRITES; i++)
            if (sprites[i].picnum == support::TILE_LAMP && sprites[i].x == 2800) lamp = i;
        ASSERT_GE(lamp, 0);
        // The list has to be made while the map's flags are untouched, since render clears and
        // sets WALL_MASKED on just these walls.
        for (int32_t i = 0; i < wallcount; i++)
            if (walls[i].cstat & WALL_MASKED) grate.push_back(i);
        ASSERT_FALSE(grate.empty());
    }
    void TearDown() override {
        pthfreeall();
        polysoftreset();
        installpolyrenderer(nullptr);
        rendermode = savedmode;
        glnofog = 0;
        polyresetsettings();
        hightileinit();
        hightileinited = 0;
        support::pinsharedlibraries();
        // The harness quits SDL: the next test sets its mode anew.
        resetvideo();
        graphicsmodestate = 0;
    }

    // The frame of the view (RGB per pixel), leaving out the lamp or the grate.
    std::vector<uint32_t> render(bool withlamp, bool withgrate) {
        // The flag is set or cleared on each call, so a frame doesn't depend on what the call
        // before it left out.
        for (int32_t w : grate) walls[w].cstat = withgrate ? walls[w].cstat | WALL_MASKED : walls[w].cstat & ~WALL_MASKED;
        std::vector<uint32_t> out(size_t(kW) * kH);
        if (rendermode == 3) {
            glapi.glClearColor(0, 0, 0, 1);
            glapi.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        } else {
            harness.fill(0);
        }
        renderworld(kView.x, kView.y, kView.z, kView.angle, kView.horizon, kView.sector);
        // The lamp is taken out between the two passes: renderworld has filled visiblesprites by
        // now, and rendermasked below works from it. The sprite in the map itself isn't touched.
        if (!withlamp)
            for (int32_t k = 0; k < visiblespritecount; k++)
                if (visiblesprites[k].parent == lamp) visiblesprites[k].parent = -1;
        rendermasked();
        if (rendermode == 3) {
            std::vector<uint8_t> rgba(out.size() * 4);
            glapi.glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            for (int32_t y = 0; y < kH; y++)
                for (int32_t x = 0; x < kW; x++) {
                    // Rows come bottom first from OpenGL and are turned over. The three colour
                    // bytes are packed into one number, so 255, 128, 0 becomes 0xFF8000.
                    const uint8_t* p = &rgba[(size_t(kH - 1 - y) * kW + x) * 4];
                    out[size_t(y) * kW + x] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                }
        } else {
            // In the 8-bit modes each value is a palette index, not a packed colour, so two frames
            // can be compared only when they come from the same mode.
            std::vector<uint8_t> f = harness.frame();
            for (size_t i = 0; i < out.size(); i++) out[i] = f[i];
        }
        return out;
    }
    // Where two frames differ, and how many pixels do.
    static box changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int32_t* count = nullptr) {
        // Starts inside out, so equal frames give right = -1. The bounds are inclusive.
        box r{kW, kH, -1, -1};
        int32_t n = 0;
        for (int32_t y = 0; y < kH; y++)
            for (int32_t x = 0; x < kW; x++)
                if (a[size_t(y) * kW + x] != b[size_t(y) * kW + x]) {
                    n++;
                    r[0] = std::min(r[0], x), r[1] = std::min(r[1], y);
                    r[2] = std::max(r[2], x), r[3] = std::max(r[3], y);
                }
        if (count) *count = n;
        return r;
    }
    struct measure {
        box lamp, grate;
        // gratebars counts the pixels that the grate changes, and grateholes the rest of its box,
        // where the view behind shows through.
        int32_t grateholes = 0, gratebars = 0;
        std::vector<uint32_t> frame;
    };
    measure measureall() {
        measure m;
        m.frame = render(true, true);
        std::vector<uint32_t> nolamp = render(false, true);
        m.lamp = changed(m.frame, nolamp);
        m.grate = changed(m.frame, render(true, false), &m.gratebars);
        // An empty box must not reach the formula: {320, 240, -1, -1} would give -320 * -240 =
        // 76800 holes. For a box of 40 x 40 with 600 changed pixels the result is 1600 - 600 =
        // 1000.
        if (m.grate[2] >= 0)
            m.grateholes = (m.grate[2] - m.grate[0] + 1) * (m.grate[3] - m.grate[1] + 1) - m.gratebars;
        return m;
    }
    static void expectnear(const box& got, const box& want, int32_t slack, const char* what) {
        // Both boxes must hold something before their bounds are compared. A failing ASSERT leaves
        // this function, and the test goes on with its next check.
        ASSERT_GE(want[2], 0) << what << ": the reference drew nothing";
        ASSERT_GE(got[2], 0) << what << ": nothing drawn";
        for (size_t k = 0; k < 4; k++) EXPECT_NEAR(got[k], want[k], slack) << what << " bound " << k;
    }

    support::RenderHarness harness;
    int32_t savedmode = 0;
    int32_t lamp = -1;
    std::vector<int32_t> grate;
};

TEST_F(SampleMapDisplay, SpriteAndGrateLandWhereTheClassicRendererPutsThem) {
    ASSERT_TRUE(harness.setmode(kW, kH));
    ASSERT_EQ(rendermode, 0);
    measure classic = measureall();
    // The other modes are measured against these two boxes, so the test stops here if either is
    // empty.
    ASSERT_GE(classic.lamp[2], 0);
    ASSERT_GE(classic.grate[2], 0);

    ASSERT_EQ(selectrendermode(2), 0);
    measure soft = measureall();
    expectnear(soft.lamp, classic.lamp, 2, "software lamp");
    expectnear(soft.grate, classic.grate, 2, "software grate");
    EXPECT_GT(soft.grateholes, 0);  // see-through texels leave the far room
    EXPECT_GT(soft.gratebars, 0);
    ASSERT_EQ(selectrendermode(1), 0);
    // Flat fill: the lamp's whole rectangle in one colour, outlined in colour 31.
    measure flat = measureall();
    ASSERT_GE(flat.lamp[2], 0);
    // A filled rectangle also covers the lamp's see-through margins, so its box has to contain the
    // classic one instead of matching it.
    EXPECT_LE(flat.lamp[0], classic.lamp[0]);
    EXPECT_LE(flat.lamp[1], classic.lamp[1]);
    EXPECT_GE(flat.lamp[2], classic.lamp[2]);
    EXPECT_GE(flat.lamp[3], classic.lamp[3]);
    int32_t outline = 0;
    // In this 8-bit mode the frame holds indices, so 31 can be compared directly.
    for (int32_t y = flat.lamp[1]; y <= flat.lamp[3]; y++)
        for (int32_t x = flat.lamp[0]; x <= flat.lamp[2]; x++) outline += flat.frame[size_t(y) * kW + x] == 31;
    // More than half of the outline must show. A box from (10, 40) to (29, 79) has 116 pixels on
    // its edge, and the limit is 19 + 39 = 58.
    EXPECT_GT(outline, (flat.lamp[2] - flat.lamp[0]) + (flat.lamp[3] - flat.lamp[1]));
    // Leaves the flat mode before the video mode is set, so that render mode 3 below comes from
    // the 32-bit screen.
    selectrendermode(0);

    ASSERT_EQ(setgraphicsmode(0, kW, kH, 32, 0), 0);
    ASSERT_EQ(rendermode, 3);
    measure gl = measureall();
    expectnear(gl.lamp, classic.lamp, 2, "OpenGL lamp");
    expectnear(gl.grate, classic.grate, 2, "OpenGL grate");
    EXPECT_GT(gl.grateholes, 0);
    EXPECT_GT(gl.gratebars, 0);

    // The OpenGL frame as the nearest palette colours: the golden.
    std::vector<uint8_t> indices(gl.frame.size());
    for (size_t i = 0; i < indices.size(); i++) {
        // Undoes the packing done in render. Of palette entries at equal distance the lowest index
        // is kept, which makes the checksum repeatable.
        int32_t r = int32_t(gl.frame[i] >> 16), g = int32_t(gl.frame[i] >> 8 & 255), b = int32_t(gl.frame[i] & 255);
        int32_t best = 0, bestd = INT32_MAX;
        for (int32_t c = 0; c < 256; c++) {
            int32_t dr = r - currentpalette[c][0], dg = g - currentpalette[c][1], db = b - currentpalette[c][2];
            int32_t d = dr * dr + dg * dg + db * db;
            if (d < bestd) bestd = d, best = c;
        }
        indices[i] = uint8_t(best);
    }
    uint32_t crc = crc32buffer(indices.data(), indices.size());
    if (std::getenv("KOVO_WRITE_GOLDEN")) {
        uint8_t colours[768];
        for (int32_t i = 0; i < 256; i++)
            for (int32_t c = 0; c < 3; c++) colours[i * 3 + c] = currentpalette[i][c];
        const std::string path = std::string(KOVO_SOURCE_DIR) + "/tests/glrender/display/samplemap.png";
        EXPECT_TRUE(support::writepng(path, indices.data(), kW, kH, kW, colours));
        std::printf("sample map golden crc %08x\n", crc);
    }
    // Checked even in a run that writes the picture; a new value has to be copied here from the
    // printed line.
    EXPECT_EQ(crc, 0x3ceacd3cu);
}

}  // namespace
