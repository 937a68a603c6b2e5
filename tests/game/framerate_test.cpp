// The frame-rate counter at the view window's top left corner, drawn whole
// in the 8-bit modes.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "engine/engine.h"
#include "engine/screen.h"
#include "game/overlay.h"
#include "platform/clock.h"
#include "platform/video.h"

namespace {

TEST(FrameRate, TheCounterIsDrawnWholeAtTheViewsCorner) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    resetvideo();
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    ASSERT_EQ(setgraphicsmode(0, 320, 200, 8, 0), 0);
    // The mode set leaves the view window the whole screen.
    ASSERT_EQ(viewleft, 0);
    ASSERT_EQ(viewtop, 0);
    const int32_t savedclock = gameclock;
    // 16 frames in 8 ticks: 1920 / 8 = 240 frames a second.
    gameclock = 1000;
    for (int32_t f = 0; f < 16; f++) drawfpscounter();
    lockframe();
    ASSERT_NE(framebuffer, nullptr);
    for (int32_t y = 0; y < 8; y++) std::memset(framebuffer + rowoffsets[y], 0, 320);
    unlockframe();
    gameclock = 1008;
    drawfpscounter();
    int32_t ink = 0, expected = 0;
    for (const char ch : {'2', '4', '0'})
        for (int32_t r = 0; r < 8; r++)
            for (int32_t c = 0; c < 4; c++) expected += (smallfont[uint8_t(ch)][size_t(r)] & (0x40 >> c)) != 0;
    lockframe();
    for (int32_t y = 0; y < 8; y++)
        for (int32_t x = 0; x < 320; x++) ink += framebuffer[rowoffsets[y] + x] == 31;
    unlockframe();
    EXPECT_GT(expected, 0);
    EXPECT_EQ(ink, expected);
    gameclock = savedclock;
    resetvideo();
    SDL_Quit();
}

}  // namespace
