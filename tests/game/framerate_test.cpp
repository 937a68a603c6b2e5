// The frame-rate counter at the view window's top left corner, drawn whole
// in the 8-bit modes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "engine/screen.h"
#include "game/levelsetup.h"
#include "game/overlay.h"
#include "platform/clock.h"
#include "tests/support/renderharness.h"

namespace {

TEST(FrameRate, TheCounterIsDrawnWholeAtTheViewsCorner) {
    support::RenderHarness harness;
    ASSERT_TRUE(harness.start());
    ASSERT_TRUE(harness.setmode(320, 200));
    const int32_t savedclock = gameclock;
    setviewwindow(0, 0, 319, 199);
    harness.fill(0);
    // 16 frames in 8 ticks: 1920 / 8 = 240 frames a second.
    gameclock = 1000;
    for (int32_t f = 0; f < 16; f++) drawfpscounter();
    harness.fill(0);
    gameclock = 1008;
    drawfpscounter();
    const std::vector<uint8_t> frame = harness.frame();
    int32_t ink = 0, expected = 0;
    for (const char ch : {'2', '4', '0'})
        for (int32_t r = 0; r < 8; r++)
            for (int32_t c = 0; c < 4; c++) expected += (smallfont[uint8_t(ch)][size_t(r)] & (0x40 >> c)) != 0;
    for (int32_t y = 0; y < 8; y++)
        for (int32_t x = 0; x < 320; x++) ink += frame[size_t(y * 320 + x)] == 31;
    EXPECT_GT(expected, 0);
    EXPECT_EQ(ink, expected);
    gameclock = savedclock;
}

}  // namespace
