// The engine's entries in the platform's tables: the console drawn by the
// screen, the render-mode and screenshot-format commands answered by the
// engine, the OpenGL fade and the frame pitch.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/drawers.h"
#include "engine/engine.h"
#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/screen.h"
#include "platform/font8x8.h"
#include "platform/glapi.h"
#include "platform/glcaps.h"
#include "platform/hooks.h"
#include "platform/osd.h"
#include "platform/video.h"
#include "tests/support/fakegl.h"
#include "tests/support/fakeglconsole.h"
#include "tests/support/support.h"

namespace {

// Sets the frame size directly, with no window opened, then refits the console. The refit comes
// last so that it sees the new size.
void screensize(int32_t width, int32_t height) {
    xdim = width;
    ydim = height;
    OSD_FitToScreen();
}

TEST(PaletteFade, ModeChangeShowsTheFadeAgainAtItsLevel) {
    installenginehooks();
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    // Keeps the mode changes' messages out of the test output; the captured text is thrown away.
    testing::internal::CaptureStdout();
    for (int32_t level : {64, 63, 20, 0}) {
        // A red of 63 stands for 252 in fadedpalette. Level 20 gives 252 * 20 = 5040, and >> 6
        // makes that 78; level 64 gives the full 252 and level 0 leaves black.
        fadepalette(63, 0, 0, level);
        ASSERT_EQ(setdisplaymode(640, 480, 8, 0, 1), 0);
        // Every colour of the (black) palette is level/64 of the way to red.
        EXPECT_EQ(fadedpalette[7][0], (252 * level) >> 6) << level;
        EXPECT_EQ(fadedpalette[200][0], (252 * level) >> 6) << level;
    }
    testing::internal::GetCapturedStdout();
    SDL_Quit();
    resetvideo();
}

// The console over an 8-bit window of SDL's dummy video, the palette's
// brightest entry being 7.
TEST(ConsoleScreen, DefaultDrawingWritesTheFontIntoTheFrame) {
    installenginehooks();
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    testing::internal::CaptureStdout();
    ASSERT_EQ(setdisplaymode(320, 200, 8, 0, 0), 0);
    testing::internal::GetCapturedStdout();
    for (auto& entry : fadedpalette) entry[0] = entry[1] = entry[2] = 0;
    fadedpalette[7][0] = fadedpalette[7][1] = fadedpalette[7][2] = 252;
    // Entry 9 has as much red as entry 7 but no green or blue, so a choice made on red alone could
    // not tell the two apart.
    fadedpalette[9][0] = 252;
    OSD_FitToScreen();
    OSD_ExecuteLine("osdrows 2");
    OSD_Print("A");
    OSD_SetVisible(1);
    // framebuffer is used between lockframe and unlockframe. Rows are stepped by framepitch, which
    // may be wider than xdim.
    lockframe();
    for (int32_t y = 0; y < ydim; y++) std::memset(framebuffer + y * framepitch, 0, size_t(xdim));
    unlockframe();
    OSD_Render();
    // Any lock taken while drawing has been given back by now.
    EXPECT_EQ(framelockcount, 0);
    lockframe();
    ASSERT_NE(framebuffer, nullptr);
    // Line 0 ("A") sits on row 1 at pixel (4, 12); the prompt ">" on row 2.
    auto cellmatches = [&](int32_t px, int32_t py, uint8_t ch) {
        for (int r = 0; r < 8; r++)
            for (int c = 0; c < 8; c++) {
                // The top bit of a font row is its leftmost pixel. Unlit pixels must still be 0,
                // so a filled background would fail as well.
                bool lit = font8x8[ch][r] & (0x80 >> c);
                if (framebuffer[(py + r) * framepitch + px + c] != (lit ? 7 : 0)) return false;
            }
        return true;
    };
    EXPECT_TRUE(cellmatches(4, 12, 'A'));
    // Cells are 8 pixels wide and high behind a margin of 4, so column 2 of row 2 starts at (20,
    // 20).
    EXPECT_TRUE(cellmatches(8 * 2 + 4, 8 * 2 + 4, '>'));
    // The cursor "_" in insert mode at column 3, two pixels lower.
    EXPECT_EQ(framebuffer[(8 * 2 + 6 + 7) * framepitch + 8 * 3 + 4 + 1], 7);
    unlockframe();
    SDL_Quit();
}

TEST(ConsoleScreen, OpenGlModeDrawsTheFontAsPoints) {
    installenginehooks();
    // The fake has to be in place before glapiload looks up its entry points, and it is removed
    // after the unload.
    support::installfakegl();
    ASSERT_EQ(glapiload(nullptr), 0);
    bpp = 32;
    rendermode = 3;
    screensize(640, 480);
    OSD_Startup();
    OSD_SetVisible(1);
    OSD_Render();
    // The prompt ">" and the cursor "_": one point per lit pixel.
    int32_t lit = 0;
    for (uint8_t ch : {'>', '_'})
        for (uint8_t row : font8x8[ch])
            for (int c = 0; c < 8; c++) lit += (row >> c) & 1;
    EXPECT_EQ(support::fakeglcalls("glVertex2f"), lit);
    EXPECT_EQ(support::fakeglcalls("glPushMatrix"), support::fakeglcalls("glPopMatrix"));
    glapiunload();
    support::removefakegl();
    rendermode = 0;
    bpp = 0;
}

// Runs command lines against a fake GL console with the engine's hooks installed. rendermode is a
// global that the commands change, so it is put back to 0 for the tests that follow.
class BaseCommands : public support::FakeGLConsoleTest {
protected:
    void beforecommands() override { installenginehooks(); }
    void TearDown() override {
        FakeGLConsoleTest::TearDown();
        rendermode = 0;
    }
};

constexpr const char* kRenderModeHelp =
    "setrendermode <number>: sets the engine's rendering mode.\n"
    "Mode numbers are:\n"
    "   0 - Classic Brelk software\n"
    "   1 - Polygonal flat-shaded software\n"
    "   2 - Polygonal textured software\n"
    "   3 - Polygonal OpenGL\n\n";

TEST_F(BaseCommands, SetRenderModeRefusesBadArguments) {
    bpp = 8;
    rendermode = 0;
    // In turn: no argument, one past the last mode, one argument too many, a number with a
    // trailing letter, and a negative. Each gets the help text and leaves the mode alone.
    for (const char* line : {"setrendermode", "setrendermode 4", "setrendermode 1 2", "setrendermode 1x",
                             "setrendermode -1"}) {
        EXPECT_EQ(run(line), kRenderModeHelp) << line;
        EXPECT_EQ(rendermode, 0);
    }
}

TEST_F(BaseCommands, SetRenderModeReportsTheModeInForce) {
    bpp = 8;
    EXPECT_EQ(run("setrendermode 2"), "Rendering method changed to polygonal textured software\n");
    EXPECT_EQ(rendermode, 2);
    // At 32 bits the request for mode 1 ends in mode 3, and the reply names the mode that took
    // effect, not the one asked for.
    bpp = 32;
    EXPECT_EQ(run("setrendermode 1"), "Rendering method changed to polygonal OpenGL\n");
    EXPECT_EQ(rendermode, 3);
}

TEST_F(BaseCommands, ScreenCaptureFormat) {
    // 0 is TGA and 1 is PCX. The command takes a name or a number, and reports the format when
    // given neither.
    captureformat = 0;
    EXPECT_EQ(run("screencaptureformat"), "captureformat is TGA\n");
    EXPECT_EQ(run("screencaptureformat pcx"), "");
    EXPECT_EQ(captureformat, 1);
    EXPECT_EQ(run("screencaptureformat bmp"),
              "screencaptureformat: sets the output format for screenshots (TGA or PCX)\n");
    EXPECT_EQ(captureformat, 1);
    run("screencaptureformat 0");
    EXPECT_EQ(captureformat, 0);
    run("screencaptureformat 1");
    EXPECT_EQ(run("screencaptureformat"), "captureformat is PCX\n");
}

TEST(EngineRows, OpenGLFadeCoversTheFrameOnlyWhileFading) {
    ASSERT_TRUE(support::loadfakegl());
    installenginehooks();
    fadeamount = 0;
    platformhooks.drawfade();
    EXPECT_EQ(support::fakeglcalls("glBegin"), 0);
    fadeamount = 128;
    platformhooks.drawfade();
    // The fake's counts add up over both calls. The first drew nothing, so this one primitive and
    // its four corners belong to the second.
    EXPECT_EQ(support::fakeglcalls("glBegin"), 1);
    EXPECT_EQ(support::fakeglcalls("glVertex2i"), 4);
    EXPECT_EQ(support::fakeglcalls("glPushMatrix"), 2);
    EXPECT_EQ(support::fakeglcalls("glPopMatrix"), 2);
    fadeamount = 0;
    glapiunload();
    support::removefakegl();
}

TEST(EngineRows, RowOffsetsFollowTheFramePitch) {
    installenginehooks();
    // The hook overwrites the drawers' global pitch and row table, so both are saved here and
    // restored at the end.
    const int32_t pitch = drawerpitch;
    const std::vector<int32_t> offsets(std::begin(rowoffsets), std::end(rowoffsets));
    platformhooks.framepitch(672, 480);
    EXPECT_EQ(drawerpitch, 672);
    EXPECT_EQ(rowoffsets[1], 672);
    // Entry y holds y * pitch, and the table also has the entry just past the last row: 480 for
    // rows 0 to 479.
    EXPECT_EQ(rowoffsets[480], 480 * 672);
    // Rows beyond the table are left out.
    platformhooks.framepitch(4, MAXYDIM + 100);
    EXPECT_EQ(rowoffsets[MAXYDIM], MAXYDIM * 4);
    drawerpitch = pitch;
    std::copy(offsets.begin(), offsets.end(), rowoffsets);
}

}  // namespace
