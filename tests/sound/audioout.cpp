// The shared audio output: sources are summed and saturated into the format.
#include "sound/audioout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Adds instead of assigning, because the sources share one mix buffer. There are two interleaved
// channels, hence frames * 2 values.
void constantsource(int32_t* mix, int32_t frames, void* user)
{
    int32_t v = *static_cast<int32_t*>(user);
    for (int32_t i = 0; i < frames * 2; i++)
        mix[i] += v;
}

struct ManualOutput : ::testing::Test {
    void TearDown() override
    {
        // Releases whatever a test still holds, also after a failed ASSERT, so that the next test
        // starts with no users.
        while (audiooutusers() > 0)
            audiooutrelease();
        audiooutsetmanual(false);
    }
};

TEST_F(ManualOutput, SourcesAreSummedAndSaturated)
{
    // The manual format wins over the one asked for in the acquire: 44100 is requested and 22050
    // reported.
    audiooutsetmanual(true, 22050, 2, 16);
    ASSERT_EQ(audiooutacquire(44100, 2, 16), 0);
    audiooutformat_t f{};
    ASSERT_TRUE(audiooutgetformat(&f));
    EXPECT_EQ(f.rate, 22050);

    // 20000 + 20000 = 40000 is above the 16-bit limit and is held at 32767. The source reads
    // through its pointer, so changing b later changes the next render.
    int32_t a = 20000, b = 20000;
    int ha = audiooutaddsource(constantsource, &a);
    int hb = audiooutaddsource(constantsource, &b);
    ASSERT_GE(ha, 0);
    ASSERT_GE(hb, 0);
    std::vector<int16_t> out(8);
    audiooutrender(reinterpret_cast<uint8_t*>(out.data()), 16);
    for (int16_t s : out)
        EXPECT_EQ(s, 32767);

    b = -30000;
    audiooutrender(reinterpret_cast<uint8_t*>(out.data()), 16);
    EXPECT_EQ(out[0], -10000);

    audiooutremovesource(ha);
    audiooutrender(reinterpret_cast<uint8_t*>(out.data()), 16);
    EXPECT_EQ(out[0], -30000);
    // Three renders of 16 bytes, at 4 bytes a frame, make 12 frames.
    EXPECT_EQ(audiooutframes(), 12);
    audiooutremovesource(hb);
}

TEST_F(ManualOutput, EightBitOutputIsOffsetAndPartialFramesZeroed)
{
    audiooutsetmanual(true, 11025, 2, 8);
    ASSERT_EQ(audiooutacquire(0, 0, 0), 0);
    // The mix is on a 16-bit scale: 2560 / 256 = 10, plus the offset 128, gives 138. Five bytes
    // hold two stereo frames, and the odd byte becomes 128, the 8-bit silence.
    int32_t v = 256 * 10;
    int h = audiooutaddsource(constantsource, &v);
    uint8_t out[5];
    memset(out, 0xAA, sizeof out);
    audiooutrender(out, 5);
    EXPECT_EQ(out[0], 138);
    EXPECT_EQ(out[3], 138);
    EXPECT_EQ(out[4], 128);
    audiooutremovesource(h);
}

TEST_F(ManualOutput, LastReleaseClosesAndSilenceWithoutDevice)
{
    audiooutsetmanual(true);
    ASSERT_EQ(audiooutacquire(44100, 2, 16), 0);
    ASSERT_EQ(audiooutacquire(44100, 2, 16), 0);
    EXPECT_EQ(audiooutusers(), 2);
    audiooutrelease();
    EXPECT_TRUE(audiooutgetformat(nullptr));
    audiooutrelease();
    EXPECT_FALSE(audiooutgetformat(nullptr));
    // Starts non-zero to show that a render with the output closed overwrites the buffer with
    // silence.
    int16_t out[4] = {1, 2, 3, 4};
    audiooutrender(reinterpret_cast<uint8_t*>(out), 8);
    for (int16_t s : out)
        EXPECT_EQ(s, 0);
}

TEST(DeviceOutput, DummyDriverOpensAndCloses)
{
    // SDL's dummy audio driver (set for every plain test) stands in for a card.
    ASSERT_EQ(audiooutacquire(44100, 2, 16), 0) << audiooutlasterror();
    audiooutformat_t f{};
    ASSERT_TRUE(audiooutgetformat(&f));
    EXPECT_GT(f.rate, 0);
    audiooutrelease();
    EXPECT_EQ(audiooutusers(), 0);
}

TEST(DeviceOutput, BadFormatIsRefused)
{
    EXPECT_EQ(audiooutacquire(0, 2, 16), -1);
    EXPECT_EQ(audiooutacquire(44100, 3, 16), -1);
    EXPECT_EQ(audiooutusers(), 0);
}

}  // namespace
