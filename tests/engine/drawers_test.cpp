/*
 * Checks the pixel drawers, the quad clipper and the screen tile and polygon rasterisers by
 * drawing small known textures and comparing single pixels. The drawers take much of their input
 * from globals, so the direct drawing tests first build a DrawerState, which points those globals
 * at its own tables, and then override what they need. Those pointers outlive the test, so a new
 * drawing test must build its own state. The raster tests instead draw into a locked 320 x 200
 * software screen and read it back; the polygon tests add the plane globals on top of that.
 */
#include "engine/drawers.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/sectorscan.h"
#include "engine/slopesky.h"
#include "engine/walls.h"
#include "engine/screen.h"
#include "engine/tiles.h"
#include "platform/video.h"
#include "tests/support/artwriter.h"
#include "tests/support/palettewriter.h"
#include "tests/support/screens.h"

namespace {

// Marks bytes no drawer has touched. A drawer that wrote this very value would go uncounted, so
// the textures and tables used with a Strip have to avoid producing it.
constexpr uint8_t kUntouched = 0xEE;

// A line of memory with the drawer's destination in its middle.
struct Strip {
    // There are 128 bytes on either side of the start, because some drawers run towards lower
    // addresses and others towards higher ones.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(256, kUntouched);
    uint8_t* middle() { return bytes.data() + 128; }
    // Counts over the whole strip, so a pixel written on the wrong side of the start raises the
    // count too.
    int written() const {
        int n = 0;
        for (uint8_t b : bytes) n += b != kUntouched;
        return n;
    }
};

// Texture of colour 5 everywhere, shade row turning 5 into 9, and a blend
// table whose entry tells its operands apart.
struct DrawerState {
    std::vector<uint8_t> texture = std::vector<uint8_t>(4096, 5);
    // Holds 32 remap rows of 256 entries. Only entry 5 of row 0 becomes 9; everything else,
    // including entry 5 of the later rows, maps to itself.
    std::vector<uint8_t> shaderow = std::vector<uint8_t>(256 * 32);
    std::vector<uint8_t> blend = std::vector<uint8_t>(65536);
    const uint8_t* rows[64];
    DrawerState() {
        for (int i = 0; i < 256 * 32; i++) shaderow[size_t(i)] = uint8_t(i == 5 ? 9 : i & 255);
        // The result shows which operand came first: a first operand of 9, the remapped source,
        // gives 40 to 47, and any other gives 80 to 87.
        for (int a = 0; a < 256; a++)
            for (int b = 0; b < 256; b++) blend[size_t(a * 256 + b)] = uint8_t(a == 9 ? 40 + (b & 7) : 80 + (a & 7));
        // All 64 pointers name the same table, so a slope drawer started at rows + 32 finds a
        // valid one whichever way it steps.
        for (auto& r : rows) r = shaderow.data();
        // With a pitch of 1 a column lands in consecutive bytes, which keeps it inside the strip.
        drawerpitch = 1;
        drawershift = 3;  // the row drawers' 8 x 8 texture
        drawerushift = 3;
        drawertexture = texture.data();
        drawerpalette = shaderow.data();
        drawershaderow = shaderow.data();
        rowshaderow = shaderow.data();
        drawerblendtable = blend.data();
        drawerblendreverse = 0;
        drawerustep = drawervstep = 1 << 16;
        rowustep = rowvstep = 1 << 16;
        drawerslopepitch = -1;
    }
};

// Pins how each drawer reads its count, since they disagree. Columns and rowpixels write count + 1
// pixels, the masked and translucent rows take the count in the upper 16 bits and write exactly
// that many, slopes write count, and spans write count - 1. Callers must pass the matching form or
// they draw a pixel too many or too few.
TEST(Drawers, PixelCountsOfEveryDrawer) {
    DrawerState state;
    const uint8_t* tex = state.texture.data();
    const uint8_t* shade = state.shaderow.data();
    struct Case {
        const char* name;
        std::function<void(uint8_t*, int32_t)> draw;
        int32_t count;
        int expected;
    };
    // Each kind of drawer reads drawershift its own way: v shift, log2 height, stride.
    auto column = [&](auto drawer) {
        // The shift is set inside the returned function, at the time of the call, because the case
        // loop puts drawershift back to 3 before each draw.
        return [=](uint8_t* d, int32_t n) {
            drawershift = 26;
            drawer(d, n, tex, 0, 1 << 20, shade);
        };
    };
    auto span = [&](auto drawer) {
        return [=](uint8_t* d, int32_t n) {
            drawershift = 8;
            drawer(d, n, tex, 0, 0);
        };
    };
    // A column count of -1 is the empty case, since 0 already draws one pixel; for a span both 0
    // and 1 are empty. The slab needs rows of its own, so its case raises the pitch to 10, starts
    // 40 bytes early to stay inside the strip, and puts the pitch back to 1 for the cases after
    // it.
    const Case cases[] = {
        {"column -1", column(columnpixels), -1, 0},
        {"column 0", column(columnpixels), 0, 1},
        {"column 7", column(columnpixels), 7, 8},
        {"masked column 0", column(maskedcolumnpixels), 0, 1},
        {"translucent column 3", column(translucentcolumnpixels), 3, 4},
        {"row 0", [](uint8_t* d, int32_t n) { rowpixels(d, n, 0, 0, 0); }, 0, 1},
        {"row 9", [](uint8_t* d, int32_t n) { rowpixels(d, n, 0, 0, 0); }, 9, 10},
        {"masked row 6", [](uint8_t* d, int32_t n) { maskedrowpixels(d, n << 16, 0, 0); }, 6, 6},
        {"masked row 0", [](uint8_t* d, int32_t n) { maskedrowpixels(d, n << 16, 0, 0); }, 0, 0},
        {"translucent row 5", [](uint8_t* d, int32_t n) { translucentrowpixels(d, n << 16, 0, 0); }, 5, 5},
        {"slope 4",
         [&](uint8_t* d, int32_t n) { slopecolumnpixels(d, n, state.rows + 32, 1 << 20, 0, 0, 0, 0, 0); }, 4, 4},
        {"slope 0",
         [&](uint8_t* d, int32_t n) { slopecolumnpixels(d, n, state.rows + 32, 1 << 20, 0, 0, 0, 0, 0); }, 0, 0},
        {"span 1", span(spanpixels), 1, 0},
        {"span 2", span(spanpixels), 2, 1},
        {"span 0", span(spanpixels), 0, 0},
        {"span 9", span(spanpixels), 9, 8},
        {"masked span 2", span(maskedspanpixels), 2, 1},
        {"translucent span 5", span(translucentspanpixels), 5, 4},
        {"slab 3 x 4", [&](uint8_t* d, int32_t) { drawerpitch = 10; drawslab(d - 40, 3, 4, tex, 0, 1 << 16); drawerpitch = 1; }, 0, 12},
        {"reversed copy 3", [&](uint8_t* d, int32_t n) { reversecopypixels(d, tex, n, 20 << 16, 1 << 16); }, 3, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Strip strip;
        // The row drawers read this as the texture's log2 height, so a value left by a column or
        // span case would spoil their addressing.
        drawershift = 3;
        c.draw(strip.middle(), c.count);
        EXPECT_EQ(strip.written(), c.expected);
    }
}

// Columns go down by drawerpitch, rowpixels goes left, maskedrowpixels goes right, and slope
// columns move by drawerslopepitch, which is negative for upwards.
TEST(Drawers, DirectionsOfTheDrawers) {
    DrawerState state;
    Strip down, left, right, up;
    drawerpitch = 2;
    // A count of 2 at pitch 2 writes offsets 0, 2 and 4, so offset 1 must stay untouched.
    columnpixels(down.middle(), 2, state.texture.data(), 0, 0, state.shaderow.data());
    EXPECT_EQ(down.middle()[0], 9);
    EXPECT_EQ(down.middle()[4], 9);
    EXPECT_EQ(down.middle()[1], kUntouched);
    rowpixels(left.middle(), 1, 0, 0, 0);
    EXPECT_EQ(left.middle()[0], 9);
    EXPECT_EQ(left.middle()[-1], 9);
    EXPECT_EQ(left.middle()[1], kUntouched);
    maskedrowpixels(right.middle(), 2 << 16, 0, 0);
    EXPECT_EQ(right.middle()[1], 9);
    EXPECT_EQ(right.middle()[-1], kUntouched);
    // Two pixels at a pitch of -3 land at offsets 0 and -3; offset 3 would be hit if the sign were
    // lost.
    drawerslopepitch = -3;
    slopecolumnpixels(up.middle(), 2, state.rows + 32, 1 << 20, 0, 0, 0, 0, 0);
    EXPECT_EQ(up.middle()[-3], 9);
    EXPECT_EQ(up.middle()[3], kUntouched);
}

TEST(Drawers, TransparentTexelIsSkippedByTheMaskedDrawersOnly) {
    DrawerState state;
    // Colour 255 is the transparent texel. The remap table leaves it at 255, so an opaque drawer's
    // output still differs from the untouched marker.
    std::fill(state.texture.begin(), state.texture.end(), uint8_t(255));
    const uint8_t* tex = state.texture.data();
    const uint8_t* shade = state.shaderow.data();
    Strip a, b, c, d, e, f;
    maskedcolumnpixels(a.middle(), 3, tex, 0, 0, shade);
    translucentcolumnpixels(b.middle(), 3, tex, 0, 0, shade);
    maskedspanpixels(c.middle(), 4, tex, 0, 0);
    maskedrowpixels(d.middle(), 3 << 16, 0, 0);
    EXPECT_EQ(a.written() + b.written() + c.written() + d.written(), 0);
    // The opaque drawers show that the same texture does leave a mark: count 3 gives four column
    // pixels and count 4 gives three span pixels.
    columnpixels(e.middle(), 3, tex, 0, 0, shade);
    spanpixels(f.middle(), 4, tex, 0, 0);
    EXPECT_EQ(e.written(), 4);
    EXPECT_EQ(f.written(), 3);
    EXPECT_EQ(e.middle()[0], 255);  // remap of colour 255
}

TEST(Drawers, TranslucencyOperandOrder) {
    DrawerState state;
    Strip forward, reverse;
    // The drawer reads the destination, so it is preset to 3. Texel 5 is remapped to 9 before
    // blending: forward looks up entry 3 * 256 + 9, which is 83, and reverse looks up 9 * 256 + 3,
    // which is 43.
    forward.middle()[0] = 3;
    reverse.middle()[0] = 3;
    drawerblendreverse = 0;
    translucentspanpixels(forward.middle(), 2, state.texture.data(), 0, 0);
    EXPECT_EQ(forward.middle()[0], 80 + 3);  // table[dest * 256 + source]
    drawerblendreverse = 1;
    translucentspanpixels(reverse.middle(), 2, state.texture.data(), 0, 0);
    EXPECT_EQ(reverse.middle()[0], 40 + 3);  // table[source * 256 + dest]
}

TEST(Drawers, PowerOfTwoTexelAddressing) {
    DrawerState state;
    // A texture 4 wide (log2 2) and 8 high (log2 3), texel (c, r) = c * 8 + r.
    for (int i = 0; i < 32; i++) state.texture[size_t(i)] = uint8_t(i);
    // For the row drawers the two shifts are log2 sizes, and the top bits of u and v select the
    // texel: here two bits of u for the column and three bits of v for the row.
    drawerushift = 2;
    drawershift = 3;
    struct Case {
        uint32_t u, v;
        uint8_t texel;
    };
    // The last case has column 2 and row 5, so 2 * 8 + 5 = 21; the small amounts added to u and v
    // lie below the selecting bits and must not matter.
    const Case cases[] = {
        {0, 0, 0},
        {1u << 30, 0, 8},
        {3u << 30, 7u << 29, 31},
        {(2u << 30) + 12345, (5u << 29) + 999, 21},
    };
    for (const Case& c : cases) {
        Strip s;
        // A count of 0 writes exactly one pixel, which isolates the addressing from the stepping.
        rowpixels(s.middle(), 0, c.u, c.v, 0);
        EXPECT_EQ(s.middle()[0], c.texel == 5 ? 9 : c.texel) << c.u << " " << c.v;
    }
    // Steps wrap around the texture.
    Strip w;
    // One step is a whole column. v stays in row 1, so the texels are 1, 9, 17 and 25; then the
    // 32-bit u overflows to 0 and the fifth pixel shows 1 again.
    rowustep = int32_t(1u << 30);
    rowvstep = 0;
    maskedrowpixels(w.middle(), 5 << 16, 0, 1u << 29);
    const uint8_t expected[] = {1, 9, 17, 25, 1};
    for (int i = 0; i < 5; i++) EXPECT_EQ(w.middle()[i], expected[i]) << i;

    // A one-texel texture: both classes 0.
    drawerushift = drawershift = 0;
    // A log2 size of 0 asks for a shift by 32, which C++ leaves undefined for a 32-bit value. The
    // drawer must still choose texel 0, even with the top bits of u and v set.
    state.texture[0] = 7;
    Strip one;
    rowpixels(one.middle(), 3, 0xFFFFFFFF, 0x80000000, 0);
    EXPECT_EQ(one.middle()[0], 7);
    EXPECT_EQ(one.middle()[-3], 7);
}

TEST(Drawers, ColumnShiftOf32ReadsTheFirstTexel) {
    DrawerState state;
    state.texture[0] = 7;
    // The column drawer takes this value as the shift of v itself, so 32 stands for a texture one
    // texel high. The neighbouring texels are still 5 and would show as 9 if any v bit got
    // through.
    drawershift = 32;
    Strip s;
    columnpixels(s.middle(), 2, state.texture.data(), 0xFFFFFFFF, 0x12345678, state.shaderow.data());
    EXPECT_EQ(s.middle()[0], 7);
    EXPECT_EQ(s.middle()[2], 7);
}

TEST(Drawers, SlopeColumnUsesTheRemapRowOfEachScreenRow) {
    DrawerState state;
    std::vector<uint8_t> rowa(256, 1), rowb(256, 2);
    // Each table holds a single value, so the pixel shows which row was used whatever texel is
    // read.
    const uint8_t* rows[3] = {rowa.data(), rowb.data(), rowa.data()};
    drawerslopepitch = -1;
    Strip s;
    // Starts at the last pointer and steps back one per pixel: rows[2], rows[1], rows[0]. The
    // array has just these three entries, so the count must not exceed the rows available before
    // the start.
    slopecolumnpixels(s.middle(), 3, rows + 2, 1 << 20, 0, 0, 0, 0, 0);
    EXPECT_EQ(s.middle()[0], 1);
    EXPECT_EQ(s.middle()[-1], 2);
    EXPECT_EQ(s.middle()[-2], 1);
}

TEST(Drawers, SetupsStoreTheirState) {
    // Only its address matters here; the setups must store the pointer. It is a local, so these
    // globals are of no use to a later test until they are set again.
    uint8_t table[1] = {};
    setupspanpixels(11, table, 12, 13);
    EXPECT_EQ(drawervstep, 11);
    EXPECT_EQ(drawershaderow, table);
    EXPECT_EQ(drawerustep, 12);
    EXPECT_EQ(drawershift, 13);
    // Two shifts are packed into one argument: the low byte 5 goes to drawerushift and the high
    // byte 6 to drawershift.
    setupslopecolumnpixels(0x0605, table, -640);
    EXPECT_EQ(drawerushift, 5);
    EXPECT_EQ(drawershift, 6);
    EXPECT_EQ(drawerslopepitch, -640);
    // The row steps are kept apart from the steps the drawers use, and setuprowsteps copies them
    // over.
    rowustep = 3;
    rowvstep = 4;
    setuprowsteps();
    EXPECT_EQ(drawerustep, 3);
    EXPECT_EQ(drawervstep, 4);
    planetexture = table;
    setupplanetexture(2, 7);
    EXPECT_EQ(drawertexture, table);
    EXPECT_EQ(drawershift, 7);
    setupblendreverse();
    EXPECT_EQ(drawerblendreverse, 1);
    setupblendforward();
    EXPECT_EQ(drawerblendreverse, 0);
}

// clipquad works in place: it takes four corners from quadpointx and quadpointy, leaves the
// clipped polygon in the same arrays and returns its point count, 0 when nothing remains.
TEST(Drawers, ClipQuad) {
    struct Case {
        const char* name;
        int64_t x[4], y[4];
        int32_t count;
    };
    const int64_t lo = 0, hi = 100;
    // Each tip of the diamond lies beyond one edge and is replaced by two crossing points, so four
    // corners become eight and the arrays need room for that many. In the fourth case the two
    // corners at x 130 give way to two points at x 100, so the count stays 4.
    const Case cases[] = {
        {"inside", {10, 90, 90, 10}, {10, 10, 90, 90}, 4},
        {"covering", {-50, 150, 150, -50}, {-50, -50, 150, 150}, 4},
        {"diamond over every edge", {50, 120, 50, -20}, {-20, 50, 120, 50}, 8},
        {"one corner cut", {50, 130, 130, 50}, {50, 50, 90, 90}, 4},
        {"left of it", {-90, -10, -10, -90}, {10, 10, 90, 90}, 0},
        {"below it", {10, 90, 90, 10}, {110, 110, 190, 190}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The corners must be loaded afresh for each case, as the previous call has overwritten
        // them.
        for (int i = 0; i < 4; i++) {
            quadpointx[i] = c.x[i];
            quadpointy[i] = c.y[i];
        }
        int32_t n = clipquad(lo, lo, hi, hi);
        EXPECT_EQ(n, c.count);
        // The bounds are inclusive: a point lying exactly on 0 or 100 is inside.
        for (int32_t i = 0; i < n; i++) {
            EXPECT_GE(quadpointx[i], lo);
            EXPECT_LE(quadpointx[i], hi);
            EXPECT_GE(quadpointy[i], lo);
            EXPECT_LE(quadpointy[i], hi);
        }
    }
}

// Screen tiles and polygons on an 8-bit window of SDL's dummy driver.
class Raster : public ::testing::Test {
protected:
    void SetUp() override {
        // The palette goes in before the screen is opened, and the frame is locked last, once
        // there is a screen to lock.
        support::installpalette(support::makepalette());
        ASSERT_TRUE(support::opensoftwarescreen(320, 200));
        lockframe();  // the rasterisers draw into the locked frame
    }
    void TearDown() override {
        // The frame is released while its screen still exists.
        unlockframe();
        support::closesoftwarescreen();
    }
    uint8_t at(int32_t x, int32_t y) { return uint8_t(getscreenpixel(x, y)); }
    // Tile 20: 4 x 3 of distinct grey-ramp colours, texel (u, v) = 1 + u * 3 + v.
    void installramp() {
        support::ArtTile t{4, 3, 0, {}};
        // Tile pixels are stored column by column, so v runs in the inner loop. The values are 1
        // to 12, which keeps each texel distinct from the background 0.
        for (int u = 0; u < 4; u++)
            for (int v = 0; v < 3; v++) t.pixels.push_back(uint8_t(1 + u * 3 + v));
        support::installtile(20, t);
    }
    static uint8_t ramp(int u, int v) { return uint8_t(1 + u * 3 + v); }
};

TEST_F(Raster, UnrotatedTileIsCopiedTexelForTexel) {
    installramp();
    // Positions are 16.16 fixed point and a zoom of 65536 is one pixel per texel. Flag 0x10 puts
    // the origin at the tile's top left corner instead of its centre, and 8 lifts the limit of the
    // view window.
    rasterscreentile(10 << 16, 20 << 16, 65536, 0, 20, 0, 0, 0x10 | 8, 0, 0, 319, 199, 0);
    for (int u = 0; u < 4; u++)
        for (int v = 0; v < 3; v++) EXPECT_EQ(at(10 + u, 20 + v), palettemaps[0][ramp(u, v)]) << u << "," << v;
    // The tile covers x 10 to 13 and y 20 to 22, so these are its nearest neighbours to the right,
    // below and to the left.
    EXPECT_EQ(at(14, 20), 0);
    EXPECT_EQ(at(10, 23), 0);
    EXPECT_EQ(at(9, 20), 0);
}

TEST_F(Raster, CentredOriginUsesTheTileOffsets) {
    support::ArtTile t = support::blanktile(4, 4, 9);
    // The offsets are signed bytes, x in bits 8 to 15 and y in bits 16 to 23. The cast through
    // uint8_t stops the sign of -1 from spilling into the y byte.
    t.anim = uint32_t(uint8_t(int8_t(-1))) << 8 | uint32_t(2) << 16;  // x offset -1, y offset 2
    support::installtile(21, t);
    rasterscreentile(50 << 16, 50 << 16, 65536, 0, 21, 0, 0, 8, 0, 0, 319, 199, 0);
    // Origin (4/2 - 1, 4/2 + 2) = (1, 4): the tile's top left lands at (49, 46).
    EXPECT_EQ(at(49, 46), 9);
    EXPECT_EQ(at(52, 49), 9);
    EXPECT_EQ(at(48, 46), 0);
    EXPECT_EQ(at(49, 45), 0);
    EXPECT_EQ(at(53, 49), 0);
}

TEST_F(Raster, QuarterTurnsAndFlips) {
    // Angles count 2048 to a full turn, so 512 is a quarter and 1024 a half.
    installramp();
    // A quarter turn clockwise: texel (u, v) lands at (x - 1 - v, y + u).
    rasterscreentile(100 << 16, 10 << 16, 65536, 512, 20, 0, 0, 0x10 | 8, 0, 0, 319, 199, 0);
    // The turn is about the corner of pixel (100, 10), not its middle, so the three texel rows
    // fill x 97 to 99 and column 100 stays free.
    for (int u = 0; u < 4; u++)
        for (int v = 0; v < 3; v++) EXPECT_EQ(at(99 - v, 10 + u), palettemaps[0][ramp(u, v)]) << u << "," << v;
    // A half turn: (x - 1 - u, y - 1 - v).
    rasterscreentile(200 << 16, 50 << 16, 65536, 1024, 20, 0, 0, 0x10 | 8, 0, 0, 319, 199, 0);
    for (int u = 0; u < 4; u++)
        for (int v = 0; v < 3; v++) EXPECT_EQ(at(199 - u, 49 - v), palettemaps[0][ramp(u, v)]) << u << "," << v;
    // Flipped vertically, the origin moving to the bottom edge: (x + u, y - 1 - v).
    rasterscreentile(10 << 16, 100 << 16, 65536, 0, 20, 0, 0, 0x10 | 8 | 4, 0, 0, 319, 199, 0);
    for (int u = 0; u < 4; u++)
        for (int v = 0; v < 3; v++) EXPECT_EQ(at(10 + u, 99 - v), palettemaps[0][ramp(u, v)]) << u << "," << v;
}

TEST_F(Raster, ZoomScalesTexels) {
    installramp();
    // Each texel becomes a 2 x 2 block, so the 4 x 3 tile covers x 10 to 17 and y 10 to 15.
    rasterscreentile(10 << 16, 10 << 16, 2 * 65536, 0, 20, 0, 0, 0x10 | 8, 0, 0, 319, 199, 0);
    for (int x = 0; x < 8; x++)
        for (int y = 0; y < 6; y++) EXPECT_EQ(at(10 + x, 10 + y), palettemaps[0][ramp(x / 2, y / 2)]) << x << "," << y;
    EXPECT_EQ(at(18, 10), 0);
    EXPECT_EQ(at(10, 16), 0);
}

TEST_F(Raster, ShadeAndTransparency) {
    support::ArtTile t = support::blanktile(2, 2, 40);
    // Index 1 is column 0, row 1, because pixels run down the columns; it shows up at (10, 11).
    t.pixels[1] = 255;
    support::installtile(22, t);
    rasterscreentile(10 << 16, 10 << 16, 65536, 0, 22, 9, 0, 0x10 | 8, 0, 0, 319, 199, 0);
    // Shade picks a remap row of 256 entries, so shade 9 and colour 40 read entry 9 * 256 + 40.
    EXPECT_EQ(at(10, 10), palettemaps[0][9 * 256 + 40]);
    EXPECT_EQ(at(10, 11), 0);  // texel 255 left out
    rasterscreentile(20 << 16, 10 << 16, 65536, 0, 22, 500, 0, 0x10 | 8 | 0x40, 0, 0, 319, 199, 0);
    EXPECT_EQ(at(20, 10), palettemaps[0][(shadecount - 1) * 256 + 40]);  // shade clamped
    EXPECT_EQ(at(20, 11), palettemaps[0][(shadecount - 1) * 256 + 255]);  // opaque draws texel 255
}

TEST_F(Raster, TranslucentTileBlendsInEitherOrder) {
    support::installtile(22, support::blanktile(2, 2, 40));
    // The backdrop must be in place before the draw, since blending reads the screen. Its value
    // 100 differs from the source, so the two operand orders look up different entries.
    putscreenpixel(10, 10, 100);
    putscreenpixel(20, 10, 100);
    // Flag 1 asks for blending and 0x20 swaps the operands. The source is remapped through the
    // palette map before it enters the blend table.
    rasterscreentile(10 << 16, 10 << 16, 65536, 0, 22, 0, 0, 0x10 | 8 | 1, 0, 0, 319, 199, 0);
    rasterscreentile(20 << 16, 10 << 16, 65536, 0, 22, 0, 0, 0x10 | 8 | 1 | 0x20, 0, 0, 319, 199, 0);
    const uint8_t src = palettemaps[0][40];
    EXPECT_EQ(at(10, 10), blendtable[100 * 256 + src]);
    EXPECT_EQ(at(20, 10), blendtable[src * 256 + 100]);
    EXPECT_EQ(at(11, 10), blendtable[0 * 256 + src]);
}

TEST_F(Raster, ViewWindowLimitsTilesWithoutWholeScreenFlag) {
    support::installtile(23, support::blanktile(64, 64, 9));
    setviewwindow(100, 50, 149, 99);
    // At zoom 8 the 64 x 64 tile is 512 pixels wide and high, more than the screen, so the edges
    // seen are the window's own. Both corners of the window are inclusive.
    rasterscreentile(0, 0, 8 * 65536, 0, 23, 0, 0, 0x10, 0, 0, 319, 199, 0);
    EXPECT_EQ(at(99, 60), 0);
    EXPECT_EQ(at(100, 50), 9);
    EXPECT_EQ(at(149, 99), 9);
    EXPECT_EQ(at(150, 60), 0);
    EXPECT_EQ(at(120, 100), 0);
    // With the whole-screen flag only the clip rectangle limits it.
    rasterscreentile(0, 0, 8 * 65536, 0, 23, 0, 0, 0x10 | 8, 5, 6, 300, 190, 0);
    // The first draw stayed within the window, so the pixels just outside the clip rectangle are
    // still 0 and prove the second limit as well.
    EXPECT_EQ(at(5, 6), 9);
    EXPECT_EQ(at(300, 190), 9);
    EXPECT_EQ(at(4, 6), 0);
    EXPECT_EQ(at(5, 5), 0);
    EXPECT_EQ(at(301, 190), 0);
    EXPECT_EQ(at(300, 191), 0);
}

TEST_F(Raster, ScaledToTheViewIn320x200Units) {
    support::installtile(24, support::blanktile(32, 20, 9));
    setviewwindow(0, 0, 159, 99);  // half the screen: half the scale
    // Centre of 320 x 200 units is the centre of the clip rectangle.
    rasterscreentile(160 << 16, 100 << 16, 65536, 0, 24, 0, 0, 2, 0, 0, 159, 99, 0);
    // 32 x 20 texels at half scale: 16 x 10 pixels centred on (80, 50).
    EXPECT_EQ(at(72, 45), 9);
    EXPECT_EQ(at(87, 54), 9);
    EXPECT_EQ(at(71, 45), 0);
    EXPECT_EQ(at(88, 54), 0);
    EXPECT_EQ(at(72, 44), 0);
    EXPECT_EQ(at(72, 55), 0);
}

TEST_F(Raster, TilesNeverReadOrWriteOutsideTileOrTarget) {
    // Tile pixels live in a block of exactly their size, so the address
    // sanitizer sees any texel read outside the tile.
    support::installtile(25, support::noisetile(7, 5, 3));
    support::installtile(26, support::noisetile(1, 1, 4));
    // With a fixed seed the generator gives the same sequence on each run, so a failure can be
    // repeated.
    std::mt19937 random(11);
    std::vector<uint8_t> target(40 * 30 + 16, 0);
    for (int i = 0; i < 3000; i++) {
        // Positions reach 40 pixels beyond the screen on either side, zoom runs from 1/16 to a
        // little over 12, and flags take any mix of the low seven bits.
        int32_t x = int32_t(random() % (400 << 16)) - (40 << 16);
        int32_t y = int32_t(random() % (300 << 16)) - (40 << 16);
        int32_t zoom = int32_t(random() % (12 << 16)) + 4096;
        int32_t angle = int32_t(random() % 2048);
        int32_t flags = int32_t(random() % 128);
        int32_t tile = (i & 1) ? 25 : 26;
        // This clip rectangle is larger than the screen, so the rasteriser must cut it down to the
        // target itself.
        rasterscreentile(x, y, zoom, angle, tile, 0, 0, flags, -50, -50, 1000, 1000, 0);
    }
    // A tile target smaller than the screen: everything is clipped to it.
    framebuffer = target.data();
    drawingoffscreen = 1;
    targetwidth = 40;
    targetheight = 30;
    drawerpitch = 40;
    // Row offsets must match the new pitch, and the table includes the one past the last row.
    for (int32_t r = 0; r <= 30; r++) rowoffsets[r] = r * 40;
    for (int i = 0; i < 500; i++) {
        int32_t x = int32_t(random() % (400 << 16)) - (40 << 16);
        int32_t y = int32_t(random() % (300 << 16)) - (40 << 16);
        rasterscreentile(x, y, int32_t(random() % (12 << 16)) + 4096, int32_t(random() % 2048), 25, 0, 0,
                         int32_t(random() % 128) | 8, 0, 0, 319, 199, 0);
    }
    // The last 16 bytes lie behind the 40 x 30 target and act as a guard area.
    for (size_t i = 40 * 30; i < target.size(); i++) EXPECT_EQ(target[i], 0) << i;
    // target is freed when the test returns, so the globals must stop pointing at it before then.
    drawingoffscreen = 0;
    framebuffer = nullptr;
}

TEST_F(Raster, NothingWithoutPixelsOrRemapTable) {
    // The tile has a size but no pixel data, so a size check alone does not catch it.
    support::installtile(27, support::ArtTile{3, 3, 0, {}});
    rasterscreentile(10 << 16, 10 << 16, 65536, 0, 27, 0, 0, 0x10 | 8, 0, 0, 319, 199, 0);
    rasterscreentile(10 << 16, 10 << 16, 65536, 0, 9499 + 1, 0, 0, 0x10 | 8, 0, 0, 319, 199, 0);
    // Both calls aim at the same place, and (11, 11) lies inside the 3 x 3 area, so one check
    // serves for both.
    EXPECT_EQ(at(11, 11), 0);
}

// A polygon of 20.12 points, one loop in the order given.
void setpolygon(const std::vector<std::pair<int32_t, int32_t>>& points) {
    for (size_t i = 0; i < points.size(); i++) {
        polypointx[i] = points[i].first << 12;
        polypointy[i] = points[i].second << 12;
        // The links close the loop: for four points they are 1, 2, 3 and 0.
        polypointnext[i] = int32_t((i + 1) % points.size());
    }
}

class Fill : public Raster {
protected:
    void SetUp() override {
        // The base set-up comes first because the remap pointers below are taken from the palette
        // it installs.
        Raster::SetUp();
        texture.assign(64, 33);
        planetexture = texture.data();
        drawerushift = drawershift = 3;
        planeremap = palettemaps[0];
        rowshaderow = palettemaps[0];
        drawshade = 0;
        // With all steps at 0, the tests that don't set them are independent of texture position.
        rowustep = rowvstep = planeustep = planevstep = 0;
        viewposx = viewposy = 0;
    }
    std::vector<uint8_t> texture;
};

TEST_F(Fill, RectangleSpansOfEachFillMode) {
    const uint8_t colour = palettemaps[0][33];
    setpolygon({{10, 5}, {30, 5}, {30, 15}, {10, 15}});
    fillmode = 0;
    fillscreenpolygon(4);
    // The left and top edges belong to the polygon and the right and bottom ones don't: columns 10
    // to 29 and rows 5 to 14 are filled.
    EXPECT_EQ(at(10, 5), colour);
    EXPECT_EQ(at(29, 14), colour);
    EXPECT_EQ(at(30, 10), 0);
    EXPECT_EQ(at(9, 10), 0);
    EXPECT_EQ(at(20, 4), 0);
    EXPECT_EQ(at(20, 15), 0);

    // Uses fresh rows so that pixels from the first fill cannot stand in for the second. In mode 0
    // column 29 would have been filled.
    setpolygon({{10, 50}, {30, 50}, {30, 60}, {10, 60}});
    fillmode = 1;
    fillscreenpolygon(4);
    EXPECT_EQ(at(10, 50), colour);
    EXPECT_EQ(at(28, 59), colour);
    EXPECT_EQ(at(29, 55), 0);  // the right column is not written
}

TEST_F(Fill, RowsWithManyCrossingsAreFilled) {
    // A comb of 30 teeth: rows 10 to 49 cross 30 downward and 30 upward edges.
    std::vector<std::pair<int32_t, int32_t>> points;
    // Each tooth is 4 pixels wide with a gap of 4 after it. The outline goes along the top of a
    // tooth, down to row 50, across the gap and up again; the last tooth runs on to row 60, where
    // one edge back to x 0 closes the bar below.
    for (int k = 0; k < 30; k++) {
        points.push_back({8 * k, 10});
        points.push_back({8 * k + 4, 10});
        if (k < 29) {
            points.push_back({8 * k + 4, 50});
            points.push_back({8 * k + 8, 50});
        }
    }
    points.push_back({8 * 29 + 4, 60});
    points.push_back({0, 60});
    setpolygon(points);
    fillmode = 0;
    fillscreenpolygon(int32_t(points.size()));
    const uint8_t colour = palettemaps[0][33];
    for (int k = 0; k < 30; k++) {
        // Tooth k covers x 8k to 8k + 3. A fill that paired its crossings wrongly would colour the
        // gap from 8k + 4 to 8k + 7.
        EXPECT_EQ(at(8 * k, 10), colour) << k;
        EXPECT_EQ(at(8 * k + 3, 49), colour) << k;
        EXPECT_EQ(at(8 * k + 4, 30), 0) << k;
        EXPECT_EQ(at(8 * k + 7, 30), 0) << k;
    }
    EXPECT_EQ(at(0, 55), colour);
    EXPECT_EQ(at(235, 59), colour);
    EXPECT_EQ(at(236, 55), 0);
}

TEST_F(Fill, PolygonIsClippedToTheTarget) {
    setpolygon({{-500, -300}, {900, -300}, {900, 700}, {-500, 700}});
    fillmode = 0;
    fillscreenpolygon(4);
    EXPECT_EQ(at(0, 0), palettemaps[0][33]);
    EXPECT_EQ(at(319, 199), palettemaps[0][33]);
    // No pixels are checked for this mode or for the broken link after it; the calls only have to
    // come back without harm.
    fillmode = 2;
    fillscreenpolygon(4);
    // A next index outside the polygon is ignored.
    polypointnext[1] = 9999;
    fillscreenpolygon(4);
}

TEST_F(Fill, OriginsAdvanceRowByRow) {
    setpolygon({{10, 20}, {30, 20}, {30, 30}, {10, 30}});
    planeustep = 3;
    planevstep = -5;
    viewposx = 1000;
    viewposy = 2000;
    fillmode = 0;
    fillscreenpolygon(4);
    // First row 20: advanced by (20 - 100 + 1) steps, then once per row 20..30.
    EXPECT_EQ(viewposx, 1000 + 3 * (20 - 100 + 1) + 3 * 11);
    EXPECT_EQ(viewposy, 2000 - 5 * (20 - 100 + 1) - 5 * 11);
}

TEST_F(Fill, TextureFollowsTheRowSteps) {
    // Texture 8 x 8, texel (c, r) = c * 8 + r + 100; u selects the column.
    for (int i = 0; i < 64; i++) texture[size_t(i)] = uint8_t(100 + i);
    // The texture is 8 columns wide, so a column is an eighth of the 32-bit range of u.
    rowustep = 1 << 29;  // one column per pixel
    rowvstep = 0;
    // The polygon is one row high, and mode 1 leaves out its last column, so x 160 to 166 show
    // columns 1 to 7, colours 108 to 156 before the remap.
    setpolygon({{160, 40}, {168, 40}, {168, 41}, {160, 41}});
    fillmode = 1;
    fillscreenpolygon(4);
    // u at column x = rowustep * (x - 160 + 1) + 0, so x = 160 shows column 1.
    for (int x = 160; x < 167; x++) EXPECT_EQ(at(x, 40), palettemaps[0][100 + ((x - 159) & 7) * 8]) << x;
}

}  // namespace
