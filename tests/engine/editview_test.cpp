/*
 * Draws the editor's map view into frames in memory and into real video modes, then reads the
 * pixels back. The first test compares a whole picture with a stored PNG; the others probe single
 * pixels or count colours in a band of rows. In each mode the bottom 144 rows are the status area,
 * and map, lines and circles must stay above it. The selected wall and the clock are globals that
 * outlive a test, so a test that depends on them sets them before it draws.
 */
#include "engine/editview.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/world.h"
#include "platform/clock.h"
#include "platform/png.h"
#include "platform/video.h"
#include "tests/support/mapwriter.h"
#include "tests/support/pngwriter.h"
#include "tests/support/renderharness.h"
#include "tools/sampledata.h"
#include "tests/support/support.h"

namespace {

// A frame in memory, filled with a colour the view never draws.
struct MemoryFrame {
    // Each row has three spare bytes after the visible columns, which catch writes past the right
    // edge. The pixels are declared before the frame because the frame takes their address; a copy
    // would still point at the original's buffer.
    MemoryFrame(int32_t w, int32_t h) : pixels(size_t(w + 3) * size_t(h), 0xEE), frame{pixels.data(), w + 3, w, h} {}
    uint8_t at(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(frame.pitch) + size_t(x)]; }
    std::vector<uint8_t> pixels;
    editframe_t frame;
};

// Counts rows y0 up to but not including y1, without the spare columns.
int32_t countcolour(const MemoryFrame& m, uint8_t colour, int32_t y0, int32_t y1) {
    int32_t n = 0;
    for (int32_t y = y0; y < y1; y++)
        for (int32_t x = 0; x < m.frame.width; x++) n += m.at(x, y) == colour;
    return n;
}

// Nothing outside the frame's own columns is written.
bool paddingintact(const MemoryFrame& m) {
    for (int32_t y = 0; y < m.frame.height; y++)
        for (int32_t x = m.frame.width; x < m.frame.pitch; x++)
            if (m.at(x, y) != 0xEE) return false;
    return true;
}

TEST(EditView, SampleMapFromAboveMatchesItsGoldenPicture) {
    ASSERT_EQ(support::loadscene(support::samplemap()), true);
    MemoryFrame m(640, 480);
    // Clears only the visible columns, so the spare bytes keep 0xEE for the padding check.
    for (int32_t y = 0; y < 480; y++)
        for (int32_t x = 0; x < 640; x++) m.pixels[size_t(y) * size_t(m.frame.pitch) + size_t(x)] = 0;
    editselectedwall = 2;  // where the room opens to the corridor
    gameclock = 8;  // the selection shows
    editfillstatus(&m.frame);
    editdrawmap(&m.frame, 6144, 3072, 480, 10);
    editcircle(&m.frame, 190, 100, 12, 14);
    edittext(&m.frame, 8, 344, 15, 1, "Sector 0 of 5: walls 8", 0);
    edittext(&m.frame, 8, 360, 11, -1, "small font, x 1024 y 2048", 1);

    const std::string path = std::string(KOVO_SOURCE_DIR) + "/tests/engine/golden/editview.png";
    // Only the 16 editor colours are filled in, the rest stay black. Components are scaled by 4,
    // so 63 becomes 252.
    uint8_t rgb[768] = {};
    for (int32_t i = 0; i < 16; i++)
        for (int32_t c = 0; c < 3; c++) rgb[3 * i + c] = uint8_t(editpalette[i][c] * 4);
    // With the variable set, the stored picture is replaced before it is read, so that run only
    // checks that the PNG survives writing and reading.
    if (std::getenv("KOVO_WRITE_GOLDEN")) { ASSERT_TRUE(support::writepng(path, m.pixels.data(), 640, 480, m.frame.pitch, rgb)); }
    std::vector<uint8_t> png = support::readfile(path);
    ASSERT_FALSE(png.empty()) << path;
    std::vector<uint32_t> stored(640 * 480);
    ASSERT_EQ(pngdecode(png.data(), int32_t(png.size()), makepicdest(stored.data(), 640 * 4, 640, 480)), 0);
    int32_t differences = 0;
    for (int32_t y = 0; y < 480; y++)
        for (int32_t x = 0; x < 640; x++) {
            // Turns the palette index into red, green and blue in the low 24 bits, the form the
            // decoded picture is compared in.
            const uint8_t* c = rgb + 3 * m.at(x, y);
            uint32_t want = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[2]);
            differences += (stored[size_t(y) * 640 + size_t(x)] & 0xFFFFFF) != want;
        }
    EXPECT_EQ(differences, 0);
    EXPECT_TRUE(paddingintact(m));

    // Half a second of the clock later the selection blinks off.
    gameclock = 0;
    MemoryFrame off(640, 480);
    editdrawmap(&off.frame, 6144, 3072, 480, 10);
    // Row 336 is 480 - 144, the start of the status area. The text in colour 15 at row 344 lies
    // below it, so only the selection can be counted.
    EXPECT_EQ(countcolour(off, 15, 0, 336), 0);
    EXPECT_GT(countcolour(m, 15, 0, 336), 0);
}

TEST(EditView, WallColoursFollowPortalsAndTheirBlockingBit) {
    support::MapBuilder b;
    int32_t a = b.addsector(support::MapBuilder::box(0, 0, 1024, 1024), -8192, 0);
    int32_t c = b.addsector(support::MapBuilder::box(1024, 0, 2048, 1024), -8192, 0);
    b.join(a, c);
    b.setstart(512, 512, -4096, 0, int16_t(a));
    ASSERT_EQ(b.load(), 0);
    // No wall is selected, so the highlight cannot hide the colours under test.
    editselectedwall = -1;
    for (uint16_t cstat : {uint16_t(0), uint16_t(1)}) {
        // Both sectors own a wall on the shared edge, so both sides get the same bit.
        for (int32_t w = 0; w < wallcount; w++)
            if (walls[w].othersector >= 0) walls[w].cstat = cstat;
        MemoryFrame m(640, 480);
        editdrawmap(&m.frame, 1024, 512, 4096, 0);
        // Row 168 is half of the 336 rows above the status area. At this zoom 1024 map units span
        // 256 pixels, which puts the west wall at column 64.
        const int32_t x = 320, y = 168;  // the shared wall at x = 1024 runs through the centre
        EXPECT_EQ(m.at(x, y), cstat ? 5 : 4);
        EXPECT_EQ(m.at(320 - 256, y), 7);  // the west wall at x = 0
        EXPECT_TRUE(paddingintact(m));
    }
}

TEST(EditView, LinesCirclesAndTextStayInsideTheFrame) {
    // Lines and circles are clipped to the drawing area, text to the frame;
    // far coordinates draw what crosses the area and nothing else.
    MemoryFrame m(640, 350);
    editfillstatus(&m.frame);
    const int32_t far = 2147483647;
    // The diagonal passes through the origin, so it must still hit (0, 0) and (205, 205), the last
    // row above the status area, although its ends span more than 32 bits can hold.
    editline(&m.frame, -far, -far, far, far, 3);
    editline(&m.frame, -far, 100, far, 100, 3);
    editline(&m.frame, 700, 0, 900, 200, 3);  // wholly off to the right
    editcircle(&m.frame, 320, 100, 400, 6);
    editcircle(&m.frame, 320, 100, far, 6);
    editcircle(&m.frame, -5000, 100, 10, 6);
    edittext(&m.frame, 630, 345, 15, 2, "clipped", 0);
    edittext(&m.frame, -20, 190, 15, 2, "clipped", 1);
    EXPECT_TRUE(paddingintact(m));
    // Text may cover the status area with its own two colours, but a line or circle pixel there
    // would make the sum fall short.
    EXPECT_EQ(countcolour(m, EDITSTATUSCOLOUR, 206, 350) + countcolour(m, 15, 206, 350) +
                  countcolour(m, 2, 206, 350),
              640 * 144);
    for (int32_t x = 0; x < 640; x++) EXPECT_EQ(m.at(x, 100), 3) << x;
    EXPECT_EQ(m.at(0, 0), 3);
    EXPECT_EQ(m.at(205, 205), 3);
    EXPECT_EQ(countcolour(m, 3, 206, 350), 0);

    // A frame no taller than the status area has nothing to draw on.
    MemoryFrame low(640, 144);
    editline(&low.frame, 0, 0, 639, 143, 3);
    editcircle(&low.frame, 10, 10, 5, 3);
    EXPECT_EQ(countcolour(low, 3, 0, 144), 0);
}

TEST(EditView, ModesHaveTheirSizeStatusAreaAndPalette) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    resetvideo();
    // Kinds 480 and 350 fix the size themselves, kind 0 takes the given size but no less than 640
    // x 480, and kind 200 is refused.
    struct Case {
        int32_t kind, width, height;
        int32_t result, wantwidth, wantheight, state;
    } cases[] = {
        {480, 0, 0, 0, 640, 480, 480},     {350, 0, 0, 0, 640, 350, 350}, {0, 800, 600, 0, 800, 600, 480},
        {0, 320, 200, 0, 640, 480, 480},   {200, 640, 480, -1, 0, 0, 0},
    };
    testing::internal::CaptureStdout();
    for (const Case& c : cases) {
        // Cleared for each case, so a state left by the previous mode cannot pass for this one's.
        graphicsmodestate = 0;
        EXPECT_EQ(seteditviewmode(c.kind, c.width, c.height), c.result) << c.kind;
        if (c.result != 0) {
            EXPECT_EQ(graphicsmodestate, 0);
            continue;
        }
        EXPECT_EQ(xdim, c.wantwidth);
        EXPECT_EQ(ydim, c.wantheight);
        EXPECT_EQ(graphicsmodestate, c.state);
        lockframe();
        ASSERT_NE(framebuffer, nullptr);
        // The last pixel and the first status row are filled, and the row just above is black:
        // rows 479, 336 and 335 at a height of 480.
        EXPECT_EQ(framebuffer[size_t(ydim - 1) * size_t(framepitch) + size_t(xdim - 1)], EDITSTATUSCOLOUR);
        EXPECT_EQ(framebuffer[size_t(ydim - 144) * size_t(framepitch)], EDITSTATUSCOLOUR);
        EXPECT_EQ(framebuffer[size_t(ydim - 145) * size_t(framepitch)], 0);
        unlockframe();
        const SDL_Color* colours = screensurface->format->palette->colors;
        EXPECT_EQ(colours[8].r, 84);
        EXPECT_EQ(colours[15].b, 252);
        EXPECT_EQ(colours[4].r, 168);
    }
    testing::internal::GetCapturedStdout();
    SDL_Quit();
    resetvideo();
}

}  // namespace
