// Screen tiles and text drawn by a real OpenGL (Mesa's software renderer
// under Xvfb) and by the software polygon mode, against the classic 8-bit
// drawing of the same calls: each lands at the same place and size within a
// pixel. The OpenGL frame of all of them
// is kept as a golden checksum with its picture beside this file; run with
// KOVO_WRITE_GOLDEN=1 to write the picture again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/palette.h"
#include "engine/screen.h"
#include "engine/tiles.h"
#include "glrender/glapi.h"
#include "glrender/glstate.h"
#include "glrender/hightile.h"
#include "glrender/polydraw.h"
#include "glrender/screentiles.h"
#include "glrender/textures.h"
#include "platform/crc.h"
#include "platform/osd.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "tests/support/artwriter.h"
#include "tests/support/display.h"
#include "tests/support/palettewriter.h"
#include "tests/support/pngwriter.h"
#include "tests/support/screens.h"
#include "tests/support/support.h"

namespace {

// Plays a table of drawing calls through three renderers and compares the frames as palette
// indices. The fixture installs the polygon renderer's table, a palette and a test tile, and puts
// the globals back afterwards. The test first keeps an 8-bit frame of each call from the classic
// mode, then one from render mode 2, and then switches to 32 bits, where each call is drawn and
// read back through glframe. compare holds every frame against the classic one, by bounds and by
// colour. A last frame with the calls drawn together is reduced to a checksum.
constexpr int32_t kTile = 200;
constexpr int32_t kW = 320, kH = 200;

// Returns 1 once and then 0 until polyviewtop gets another value: -1 marks the 2D projection as
// taken, so a run of screen tiles sets it up a single time.
int32_t take2d() {
    if (polyviewtop == -1.0f) return 0;
    polyviewtop = -1.0f;
    return 1;
}

// Members without an initialiser here are null. The table has static storage, so the pointer given
// to installpolyrenderer stays valid for the whole run.
constexpr polyrenderer_t kRow = {
    .drawscreentile = polydrawscreentile,
    .printtext = polyprinttext,
    .take2dprojection = take2d,
    .initgl = polyinitgl,
    .resetgl = polyresetgl,
    .invalidatetextures = pthinvalidateall,
};

// One screen-tile call, or text when text is set.
struct call {
    const char* name;
    // x and y are whole pixels, zoom is 16.16 fixed point, and x1 to y2 is an inclusive clip
    // rectangle. A text entry uses x and y alone of these.
    int32_t x, y, zoom, angle, flags, x1, y1, x2, y2;
    const char* text;
    int32_t small;
};

// Each entry tries one feature by itself, so a failure points at it. In the clipped one the zoom
// is 1.5, which makes the 12 x 20 tile 18 x 30: around (60, 130) it spans about x 51 to 69 and y
// 115 to 145, and the rectangle cuts its top, bottom and right side.
const call kCalls[] = {
    {"centred", 60, 50, 65536, 0, 0, 0, 0, kW - 1, kH - 1, nullptr, 0},
    {"corner, zoomed twice", 100, 10, 131072, 0, 16, 0, 0, kW - 1, kH - 1, nullptr, 0},
    {"turned a quarter", 200, 60, 65536, 512, 0, 0, 0, kW - 1, kH - 1, nullptr, 0},
    {"mirrored vertically", 260, 60, 65536, 0, 4, 0, 0, kW - 1, kH - 1, nullptr, 0},
    {"clipped", 60, 130, 98304, 0, 0, 50, 120, 65, 140, nullptr, 0},
    {"virtual screen", 240, 150, 65536, 0, 2, 0, 0, kW - 1, kH - 1, nullptr, 0},
    {"text", 120, 120, 0, 0, 0, 0, 0, 0, 0, "Kovo 3D", 0},
    {"small text", 120, 140, 0, 0, 0, 0, 0, 0, 0, "tarsk 42", 1},
};

class ScreenTilesDisplay : public ::testing::Test {
protected:
    // The render mode is saved before anything can change it. A failed ASSERT ends SetUp and skips
    // the test body, but TearDown still runs.
    void SetUp() override {
        savedmode = rendermode;
        // getcwd allocates the buffer itself when given null, so TearDown has to free it.
        previousdir = getcwd(nullptr, 0);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        ASSERT_EQ(OSD_OpenLogFile(dir.file("kovo3d.log").c_str()), 0);
        ASSERT_TRUE(support::startdisplay());
        installpolyrenderer(&kRow);
        polyresetsettings();
        hightileinit();
        gltexturemodeindex = 0;  // nearest texels, as the 8-bit drawing
        usehightile = 0;
        savedgamma = hardwaregamma;
        hardwaregamma = 1;
        palette = support::makepalette();
        support::installpalette(palette);
        // Rows of distinct colours, a column of each a different shade: the
        // orientation shows.
        support::ArtTile t;
        t.width = 12, t.height = 20;
        // Pixels are stored column by column, 20 to a column. Column 11 at y 19 gets 16 + 4 * 16 +
        // 11 = 91, so the indices run from 16 to 91 and stay clear of 0, which the comparisons
        // take for background.
        for (int32_t c = 0; c < t.width; c++)
            for (int32_t y = 0; y < t.height; y++) t.pixels.push_back(uint8_t(16 + (y / 4) * 16 + c));
        support::installtile(kTile, t);
    }
    void TearDown() override {
        pthfreeall();
        installpolyrenderer(nullptr);
        rendermode = savedmode;
        // An empty tile replaces the test picture, so later tests in the same process don't find
        // it under this number.
        support::installtile(kTile, support::ArtTile{});
        hardwaregamma = savedgamma;
        polyresetsettings();
        hightileinit();
        hightileinited = 0;
        support::pinsharedlibraries();
        // The working directory goes back before dir is destroyed, which happens with the fixture
        // after TearDown.
        EXPECT_EQ(chdir(previousdir), 0);
        std::free(previousdir);
    }

    // The same call serves every mode; the selected render mode decides who draws it. Tile
    // positions are shifted to 16.16 here, while text takes whole pixels.
    static void drawcall(const call& c) {
        if (c.text)
            drawscreentext(c.x, c.y, 31, c.small ? -1 : 4, c.text, c.small);
        else
            drawscreentile(c.x << 16, c.y << 16, c.zoom, c.angle, kTile, 0, 0, c.flags, c.x1, c.y1, c.x2, c.y2);
    }
    // The OpenGL frame as palette indices, rows top first.
    std::vector<uint8_t> glframe() const {
        std::vector<uint8_t> rgb(size_t(kW) * kH * 4);
        glapi.glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, rgb.data());
        std::vector<uint8_t> out(size_t(kW) * kH);
        for (int32_t y = 0; y < kH; y++)
            for (int32_t x = 0; x < kW; x++) {
                // OpenGL returns the bottom row first, so the rows are turned over: output row 0
                // is read from row 199.
                const uint8_t* p = &rgb[(size_t(kH - 1 - y) * kW + x) * 4];
                out[size_t(y) * kW + x] = nearest(p[0], p[1], p[2]);
            }
        return out;
    }
    // Picks the entry with the smallest squared distance. The strict comparison keeps the lowest
    // index when entries tie, and the largest possible distance, 3 * 255 * 255 = 195075, fits
    // easily.
    uint8_t nearest(int32_t r, int32_t g, int32_t b) const {
        int32_t best = 0, bestd = INT32_MAX;
        for (int32_t i = 0; i < 256; i++) {
            int32_t dr = r - currentpalette[i][0], dg = g - currentpalette[i][1], db = b - currentpalette[i][2];
            int32_t d = dr * dr + dg * dg + db * db;
            if (d < bestd) bestd = d, best = i;
        }
        return uint8_t(best);
    }
    // Gives left, top, right and bottom, inclusive. The box starts inside out, so a frame with
    // nothing drawn returns {320, 200, -1, -1} and a caller can test for right below 0.
    static std::array<int32_t, 4> drawnbounds(const std::vector<uint8_t>& f) {
        std::array<int32_t, 4> b{kW, kH, -1, -1};
        for (int32_t y = 0; y < kH; y++)
            for (int32_t x = 0; x < kW; x++)
                if (f[size_t(y) * kW + x] != 0) {
                    b[0] = std::min(b[0], x), b[1] = std::min(b[1], y);
                    b[2] = std::max(b[2], x), b[3] = std::max(b[3], y);
                }
        return b;
    }
    // The frame drawn against the classic one: the same place and size, and
    // the same colours, within a pixel.
    static void compare(const std::vector<uint8_t>& gl, const std::vector<uint8_t>& classic) {
        std::array<int32_t, 4> want = drawnbounds(classic), got = drawnbounds(gl);
        // Without this an empty reference would make the comparison meaningless. The ASSERT leaves
        // this function, not the test that called it.
        ASSERT_GE(want[2], 0) << "the classic drawing drew nothing";
        for (size_t k = 0; k < 4; k++) EXPECT_NEAR(got[k], want[k], 1) << "bound " << k;
        // The same colours at the same places, within a pixel.
        int32_t drawn = 0, same = 0;
        for (int32_t y = 0; y < kH; y++)
            for (int32_t x = 0; x < kW; x++) {
                uint8_t g = gl[size_t(y) * kW + x];
                // Index 0 is the background in both frames, so the share below is taken of the
                // drawn pixels and isn't swamped by the empty screen.
                if (g == 0) continue;
                drawn++;
                bool near = false;
                for (int32_t dy = -1; dy <= 1 && !near; dy++)
                    for (int32_t dx = -1; dx <= 1 && !near; dx++) {
                        // Looks for the same index in the 3 x 3 block around the pixel, leaving
                        // out neighbours beyond the screen's edge.
                        int32_t u = x + dx, v = y + dy;
                        near = u >= 0 && u < kW && v >= 0 && v < kH && classic[size_t(v) * kW + u] == g;
                    }
                same += near;
            }
        // At least 95 percent must match: of 240 drawn pixels, 228 are enough. An empty frame also
        // passes this line, and it's the bounds check above that fails it.
        EXPECT_GE(same * 100, drawn * 95) << same << " of " << drawn;
    }
    // Clears to palette entry 0, so that nearest turns untouched pixels back into index 0, as in a
    // cleared 8-bit frame.
    void cleargl() const {
        glapi.glClearColor(currentpalette[0][0] / 255.0f, currentpalette[0][1] / 255.0f,
                           currentpalette[0][2] / 255.0f, 1.0f);
        glapi.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    support::TempDir dir;
    char* previousdir = nullptr;
    int32_t savedgamma = 0, savedmode = 0;
    support::PaletteData palette;
};

TEST_F(ScreenTilesDisplay, OpenGLAndSoftwareDrawWhereTheClassicDrawingDoes) {
    constexpr size_t kCases = sizeof kCalls / sizeof kCalls[0];
    std::vector<std::vector<uint8_t>> classic(kCases);
    ASSERT_EQ(setgraphicsmode(0, kW, kH, 8, 0), 0);
    ASSERT_EQ(rendermode, 0);
    for (size_t i = 0; i < kCases; i++) {
        // Each call gets a cleared screen, so the bounds measured later belong to that call alone.
        clearscreen();
        drawcall(kCalls[i]);
        classic[i] = support::framepixels();
        ASSERT_EQ(classic[i].size(), size_t(kW) * kH);
    }

    // The software polygon mode of the same 8-bit screen, then OpenGL.
    ASSERT_EQ(selectrendermode(2), 0);
    std::vector<std::vector<uint8_t>> soft(kCases);
    for (size_t i = 0; i < kCases; i++) {
        clearscreen();
        drawcall(kCalls[i]);
        soft[i] = support::framepixels();
    }
    // The classic mode is selected again before the video mode changes; the switch to 32 bits must
    // then arrive at render mode 3 by itself.
    selectrendermode(0);
    ASSERT_EQ(setgraphicsmode(0, kW, kH, 32, 0), 0);
    ASSERT_EQ(rendermode, 3);
    // Passes 0 to 7 draw with OpenGL and 8 to 15 take the software frames kept above, so pass 9 is
    // the software frame of entry 1.
    for (size_t i = 0; i < 2 * kCases; i++) {
        const bool software = i >= kCases;
        const size_t c = i % kCases;
        SCOPED_TRACE(std::string(kCalls[c].name) + (software ? " (software)" : " (OpenGL)"));
        std::vector<uint8_t> gl;
        if (software) {
            gl = soft[c];
        } else {
            cleargl();
            drawcall(kCalls[c]);
            gl = glframe();
        }
        compare(gl, classic[c]);
    }

    // All of them in one OpenGL frame: the golden.
    cleargl();
    for (const call& c : kCalls) drawcall(c);
    std::vector<uint8_t> all = glframe();
    // The checksum covers palette indices, not RGB, so a slight change of colour that keeps the
    // same nearest entry leaves it alone.
    uint32_t crc = crc32buffer(all.data(), all.size());
    const std::string golden = std::string(KOVO_SOURCE_DIR) + "/tests/glrender/display/screentiles.png";
    // Writing the picture doesn't change the expected value: the check below still runs, and the
    // printed checksum has to be entered there by hand.
    if (std::getenv("KOVO_WRITE_GOLDEN")) {
        uint8_t colours[768];
        for (int32_t i = 0; i < 256; i++)
            for (int32_t c = 0; c < 3; c++) colours[i * 3 + c] = currentpalette[i][c];
        EXPECT_TRUE(support::writepng(golden, all.data(), kW, kH, kW, colours));
        std::printf("screen tiles golden crc %08x\n", crc);
    }
    EXPECT_EQ(crc, 0x5ee542b6u);
}

}  // namespace
