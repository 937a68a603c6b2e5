#include "glrender/softpoly.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/tiles.h"
#include "platform/video.h"

namespace {

constexpr int32_t kTile = 200;
constexpr int32_t kW = 16, kH = 8;
constexpr uint8_t kBack = 50;

// A 16 x 8 memory frame as the whole screen and view window; remap rows
// that add the shade; a translucency table whose entries tell their order.
class SoftPoly : public ::testing::Test {
protected:
    void SetUp() override {
        saved = {framebuffer, framepitch, screenheight, viewframestart, viewwidth, viewheight, rendermode,
                 drawtile, drawpal, drawshade, shadecount, palettemaps[0], blendtable,
                 tilepixels[kTile], tilewidths[kTile], tileheights[kTile]};
        std::memcpy(savedrows, rowoffsets, sizeof savedrows);
        frame.assign(kW * kH, kBack);
        framebuffer = frame.data();
        framepitch = kW;
        screenheight = kH;
        viewframestart = framebuffer;
        viewwidth = kW;
        viewheight = kH;
        for (int32_t r = 0; r <= kH; r++) rowoffsets[r] = r * kW;
        rendermode = 2;
        shadecount = 2;
        remap.resize(2 * 256);
        for (int32_t s = 0; s < 2; s++)
            for (int32_t i = 0; i < 256; i++) remap[s * 256 + i] = uint8_t(i + s);
        palettemaps[0] = remap.data();
        blend.resize(65536);
        for (int32_t a = 0; a < 256; a++)
            for (int32_t b = 0; b < 256; b++) blend[a * 256 + b] = uint8_t(a == kBack ? 100 + b % 50 : 200 + a % 50);
        blendtable = blend.data();
        drawtile = kTile;
        drawpal = 0;
        drawshade = 0;
        polysoftreset();
    }
    void TearDown() override {
        polysoftreset();
        framebuffer = saved.fb, framepitch = saved.pitch, screenheight = saved.sh, viewframestart = saved.vfs;
        viewwidth = saved.vw, viewheight = saved.vh, rendermode = saved.mode, drawtile = saved.tile;
        drawpal = saved.pal, drawshade = saved.shade, shadecount = saved.shades, palettemaps[0] = saved.map;
        blendtable = saved.blend, tilepixels[kTile] = saved.pixels, tilewidths[kTile] = saved.w;
        tileheights[kTile] = saved.h;
        std::memcpy(rowoffsets, savedrows, sizeof savedrows);
    }

    // A tile of w x h texels stored column by column, texel (c, r) = f(c, r),
    // in a buffer of exactly that size (reads outside it fail the sanitizer).
    template <typename F>
    void settile(int32_t w, int32_t h, F f) {
        texels.assign(size_t(w * h), 0);
        for (int32_t c = 0; c < w; c++)
            for (int32_t r = 0; r < h; r++) texels[size_t(c * h + r)] = uint8_t(f(c, r));
        tilepixels[kTile] = texels.data();
        tilewidths[kTile] = int16_t(w);
        tileheights[kTile] = int16_t(h);
    }

    // A rectangle from (x0, y0) to (x1, y1), clockwise on screen, mapped one
    // texel per pixel from the screen's origin (u = x + u0, v = y) at the
    // divisor d.
    void rect(double x0, double y0, double x1, double y1, int32_t method, double d = 1.0, double u0 = 0.0,
              int32_t mirror = 0) {
        double x[4] = {x0, x1, x1, x0}, y[4] = {y0, y0, y1, y1};
        polyplanes p{0, 0, d, d, 0, u0 * d, 0, d, 0};
        polysoftdrawpoly(4, x, y, nullptr, nullptr, nullptr, 0, p, mirror, method);
    }

    std::string row(int32_t r) const {
        std::string out;
        for (int32_t c = 0; c < kW; c++) out += std::to_string(frame[size_t(r * kW + c)]) + (c + 1 < kW ? " " : "");
        return out;
    }
    uint8_t at(int32_t c, int32_t r) const { return frame[size_t(r * kW + c)]; }

    struct {
        uint8_t* fb;
        int32_t pitch, sh;
        uint8_t* vfs;
        int32_t vw, vh, mode;
        int16_t tile;
        int32_t pal, shade;
        int16_t shades;
        uint8_t* map;
        uint8_t* blend;
        uint8_t* pixels;
        int16_t w, h;
    } saved{};
    int32_t savedrows[MAXYDIM + 1];
    std::vector<uint8_t> frame, remap, blend, texels;
};

TEST_F(SoftPoly, TexelOf255IsSeeThroughForEveryMethodButOpaque) {
    // Column 0 holds texel 255, the others texel 7.
    settile(4, 4, [](int32_t c, int32_t) { return c == 0 ? 255 : 7; });
    struct Case {
        int32_t method;
        uint8_t column0, column1;
    };
    const Case cases[] = {
        {0, 255, 7},
        {1, kBack, 7},
        {2, kBack, uint8_t(100 + 7)},  // old pixel first
        {3, kBack, uint8_t(200 + 7)},  // new colour first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        std::fill(frame.begin(), frame.end(), kBack);
        polysoftreset();
        rect(0, 0, 4, 4, c.method);
        EXPECT_EQ(at(0, 1), c.column0);
        EXPECT_EQ(at(1, 1), c.column1);
        EXPECT_EQ(at(4, 1), kBack);  // right edge is exclusive
        EXPECT_EQ(at(1, 4), kBack);  // bottom edge too
    }
}

TEST_F(SoftPoly, ShadeRowAndMissingTranslucencyTable) {
    settile(4, 4, [](int32_t, int32_t) { return 7; });
    drawshade = 5;  // clamped to the last shade row
    rect(0, 0, 2, 2, 0);
    EXPECT_EQ(at(0, 0), 8);
    drawshade = 0;
    blendtable = nullptr;
    rect(4, 0, 6, 2, 2);  // a translucent surface drawn masked
    rect(8, 0, 10, 2, 3);
    EXPECT_EQ(at(4, 0), 7);
    EXPECT_EQ(at(8, 0), 7);
}

TEST_F(SoftPoly, DepthTestKeepsTheNearerPixel) {
    settile(4, 4, [](int32_t, int32_t) { return 7; });
    rect(0, 0, 8, 8, 0, 2.0);  // depth 65536 / 2
    settile(4, 4, [](int32_t, int32_t) { return 9; });
    rect(0, 0, 4, 8, 1, 1.0);  // farther: rejected
    rect(4, 0, 8, 8, 1, 4.0);  // nearer: drawn
    EXPECT_EQ(at(1, 3), 7);
    EXPECT_EQ(at(5, 3), 9);
    int32_t entries = 0;
    int32_t* depth = polysoftdepthbuffer(&entries);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth[3 * kW + 1], 32768);
    EXPECT_EQ(depth[3 * kW + 5], 16384);
}

TEST_F(SoftPoly, DepthBufferFollowsTheFrameSize) {
    settile(4, 4, [](int32_t, int32_t) { return 7; });
    rect(0, 0, 2, 2, 0);
    int32_t entries = 0;
    polysoftdepthbuffer(&entries);
    EXPECT_EQ(entries, kW * kH);
    // A wider pitch (the view window inside a larger frame) makes it again.
    std::vector<uint8_t> wide(32 * kH, kBack);
    framebuffer = wide.data();
    framepitch = 32;
    for (int32_t r = 0; r <= kH; r++) rowoffsets[r] = r * 32;
    viewframestart = framebuffer + 32 * 2 + 10;  // view at column 10, row 2
    viewwidth = 20;
    viewheight = 6;
    rect(0, 0, 20, 6, 0, 4.0);
    int32_t* depth = polysoftdepthbuffer(&entries);
    EXPECT_EQ(entries, 32 * kH);
    EXPECT_EQ(depth[32 * 7 + 29], 16384);  // the view's last pixel, at the frame's offset
    EXPECT_EQ(wide[32 * 7 + 29], 7);
    EXPECT_EQ(wide[32 * 1 + 29], kBack);
    framebuffer = frame.data();
}

TEST_F(SoftPoly, ColumnsWrapByModuloOrMaskAndStayInsideTheTile) {
    struct Case {
        const char* name;
        int32_t width, height, method;
        double u0;
        std::string row0;
    };
    // Texel (c, r) = 10 c + r.
    const Case cases[] = {
        {"width 3 repeats every 3", 3, 4, 0, 0, "0 10 20 0 10 20 0 10 20 0 10 20 0 10 20 0"},
        {"width 4 is masked", 4, 4, 0, 0, "0 10 20 30 0 10 20 30 0 10 20 30 0 10 20 30"},
        {"negative columns fold", 3, 4, 0, -2, "10 20 0 10 20 0 10 20 0 10 20 0 10 20 0 10"},
        {"clamped width 3 masks to 4 in the tile", 3, 4, 4, 0, "0 10 20 0 0 10 20 0 0 10 20 0 0 10 20 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settile(c.width, c.height, [](int32_t col, int32_t r) { return 10 * col + r; });
        polysoftreset();
        rect(0, 0, 16, 1, c.method, 1.0, c.u0);
        EXPECT_EQ(row(0), c.row0);
    }
}

TEST_F(SoftPoly, RowsPastAHeightThatIsNotAPowerOfTwoStayInsideTheTile) {
    // Height 3 rows mask with 3 (the next power of two less one); row 3 folds
    // to row 0 instead of reading the next column.
    settile(2, 3, [](int32_t c, int32_t r) { return 10 * c + r + 1; });
    rect(0, 0, 1, 8, 0);
    std::string column;
    for (int32_t r = 0; r < kH; r++) column += std::to_string(at(0, r)) + " ";
    EXPECT_EQ(column, "1 2 3 1 1 2 3 1 ");
}

TEST_F(SoftPoly, MirrorViewFlipsTheWindow) {
    settile(4, 4, [](int32_t c, int32_t) { return c + 1; });
    rect(0, 0, 4, 1, 0, 1.0, 0.0, 1);
    EXPECT_EQ(row(0), "50 50 50 50 50 50 50 50 50 50 50 50 4 3 2 1");
}

TEST_F(SoftPoly, TiltedPlanesComeFromThePoints) {
    settile(4, 4, [](int32_t c, int32_t) { return c + 1; });
    // u = x / 2 given through the first three points' values.
    double x[4] = {0, 8, 8, 0}, y[4] = {0, 0, 1, 1};
    double d[4] = {1, 1, 1, 1}, S[4] = {0, 4, 4, 0}, T[4] = {0, 0, 1, 1};
    polysoftdrawpoly(4, x, y, d, S, T, 1, polyplanes{}, 0, 0);
    EXPECT_EQ(row(0), "1 1 2 2 3 3 4 4 50 50 50 50 50 50 50 50");
}

TEST_F(SoftPoly, FlatModeFillsAndOutlinesSeeThroughSurfaces) {
    rendermode = 1;
    settile(4, 4, [](int32_t c, int32_t r) { return c == 0 && r == 0 ? 12 : 99; });
    rect(1, 1, 7, 7, 0);  // opaque: filled only, in the first texel's colour
    EXPECT_EQ(at(1, 1), 12);
    EXPECT_EQ(at(6, 6), 12);
    EXPECT_EQ(at(7, 6), kBack);
    EXPECT_EQ(polysoftdepthbuffer(nullptr), nullptr);  // mode 1 keeps no depth

    std::fill(frame.begin(), frame.end(), kBack);
    rect(9, 1, 15, 7, 1);
    EXPECT_EQ(at(12, 1), 31);  // top edge
    EXPECT_EQ(at(9, 4), 31);   // left edge
    EXPECT_EQ(at(15, 4), 31);  // right edge, on the outline's own pixel
    EXPECT_EQ(at(12, 4), 12);  // inside: the fill
    EXPECT_EQ(at(12, 0), kBack);
}

TEST_F(SoftPoly, OutlineIsClippedToTheViewWindow) {
    struct Case {
        const char* name;
        double x0, y0, x1, y1;
        std::vector<int32_t> lit;  // pixels r * 16 + c of colour 31
    };
    const Case cases[] = {
        {"a point draws nothing", 3, 3, 3, 3, {}},
        {"outside to the left", -5, 1, -1, 6, {}},
        {"horizontal, clipped at both sides", -4, 2.2, 30, 2.2,
         {32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47}},
        {"steep", 1, 0, 3, 7.9, {1, 17, 34, 50, 66, 82, 99, 115, 115}},
        {"diagonal up", 4, 3, 0, 7, {52, 67, 82, 97, 112}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(frame.begin(), frame.end(), kBack);
        polydrawedge8(c.x0, c.y0, c.x1, c.y1);
        std::vector<int32_t> lit;
        for (int32_t i = 0; i < kW * kH; i++)
            if (frame[size_t(i)] == 31) lit.push_back(i);
        std::vector<int32_t> want = c.lit;
        want.erase(std::unique(want.begin(), want.end()), want.end());
        EXPECT_EQ(lit, want);
    }
}

}  // namespace
