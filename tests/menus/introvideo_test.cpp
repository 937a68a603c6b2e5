// The intro video's IVF reader and VP8 decoding over files encoded here,
// its ends on damaged files, and the YUV to RGB conversion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menus/introvideo.h"
#include "tests/support/ivfwriter.h"
#include "tests/support/pictures.h"
#include "tests/support/support.h"

namespace {

// The channels are held as int, and the defaulted comparison lets one EXPECT_EQ cover all three at
// once.
struct rgb {
    int r, g, b;
    bool operator==(const rgb&) const = default;
};

// Treats one luma sample and one chroma pair as a 1 x 1 picture with every stride 1, so yuvtorgb
// writes exactly the three bytes of out.
rgb convert(uint8_t y, uint8_t u, uint8_t v) {
    uint8_t out[3];
    yuvtorgb(&y, 1, &u, 1, &v, 1, 1, 1, out);
    return {out[0], out[1], out[2]};
}

TEST(YuvToRgb, KnownValuesAndClamping) {
    struct Case {
        uint8_t y, u, v;
        rgb expected;
    };
    // Chroma 128 is the zero point, so a row with U and V both at 128 keeps Y in every channel.
    // The last row pins the rounding: dr is 351 * -1 / 256, which truncates to -1 and gives 199,
    // while an arithmetic right shift would give -2 and 198.
    const Case cases[] = {
        {128, 128, 128, {128, 128, 128}},  // grey stays grey
        {255, 128, 255, {255, 167, 255}},  // red clamped at 255
        {0, 128, 0, {0, 89, 0}},           // red clamped at 0: dr = -175
        {100, 0, 128, {100, 143, 0}},      // dg = 43, db = -222
        {16, 255, 128, {16, 0, 236}},      // dg = (86 * -127) / 256 = -42, truncated toward zero
        {200, 129, 127, {199, 200, 201}},  // one step each way: dr = -1, dg = 0 + 0, db = 1
    };
    // The cast to int makes a failure print numbers, since a stream writes uint8_t as a character.
    for (const Case& c : cases) EXPECT_EQ(convert(c.y, c.u, c.v), c.expected) << int(c.y) << " " << int(c.u) << " " << int(c.v);
}

TEST(YuvToRgb, EveryTexelOfAnOddSizedPictureIsWritten) {
    // 3 x 3 luma with 2 x 2 chroma, strides wider than the rows.
    const uint8_t y[3 * 4] = {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0};
    const uint8_t u[2 * 3] = {128, 128, 0, 128, 128, 0};
    const uint8_t v[2 * 3] = {128, 200, 0, 60, 128, 0};
    // 27 is 3 x 3 texels of three bytes. None of the expected channel values comes near 0xEE
    // (238), so a byte that still holds it at the end was not written.
    std::vector<uint8_t> out(27, 0xEE);
    yuvtorgb(y, 4, u, 3, v, 3, 3, 3, out.data());
    auto red = [&](int x, int row) { return int(out[size_t(row * 3 + x) * 3]); };
    EXPECT_EQ(red(0, 0), 10);
    EXPECT_EQ(red(2, 0), 30 + (351 * 72) / 256);  // the last column takes the chroma of its block
    EXPECT_EQ(red(0, 2), 0);                      // 70 + (351 * -68) / 256 = -23, clamped
    // The bottom right texel takes chroma sample (1, 1), which is 128 and shifts nothing. Either
    // neighbouring V sample, 200 or 60, would move red away from 90.
    EXPECT_EQ(red(2, 2), 90);
    for (uint8_t b : out) EXPECT_NE(b, 0xEE);
}

uint8_t grey(int32_t, int32_t) { return 128; }
// The values stay between 16 and 215, so the cast to uint8_t never wraps, and the encoder gets a
// picture that is not flat.
uint8_t ramp(int32_t x, int32_t y) { return uint8_t(16 + (x * 3 + y * 2) % 200); }
uint8_t bright(int32_t, int32_t) { return 235; }
uint8_t bluish(int32_t, int32_t) { return 200; }

class IvfReading : public testing::Test {
protected:
    // Plays the file through the player without GL: the frames read, and what was printed.
    struct played {
        // Counts each successful ReadFrame, including one that yields no image, so it can exceed
        // the number of widths recorded.
        int32_t frames = 0;
        int32_t openresult = 0;
        std::string out;
    };
    played Play(const std::vector<uint8_t>& file, const char* name = "video.ivf") {
        EXPECT_TRUE(support::writefile(dir.file(name), file));
        return PlayPath(dir.file(name));
    }
    // Output capture starts before the player exists and is fetched after the inner block has
    // destroyed it, so text printed by the constructor or destructor is part of p.out too.
    played PlayPath(const std::string& path) {
        played p;
        testing::internal::CaptureStdout();
        {
            IvfPlayer player;
            // A failed Open does not stop the run: ReadFrame is still called and has to return
            // false by itself, which the cases expecting -1 and 0 frames depend on.
            p.openresult = player.Open(path.c_str());
            while (player.ReadFrame()) {
                p.frames++;
                if (!player.HasImage()) continue;
                player.ConvertFrame();
                // Play never clears widths or lastpicture, so a test that plays several files
                // finds the widths of all of them here and the picture of the last one.
                widths.push_back(player.PictureWidth());
                EXPECT_EQ(player.Picture().size(), size_t(player.PictureWidth()) * size_t(player.PictureHeight()) * 3);
                lastpicture = player.Picture();
            }
            EXPECT_EQ(player.GetFrameTexture(), 0u);  // ended: no texture
        }
        p.out = testing::internal::GetCapturedStdout();
        return p;
    }
    static std::vector<std::vector<uint8_t>> clip(int32_t count, int32_t width = 64, int32_t height = 48) {
        std::vector<support::yuvpicture> pictures(size_t(count), {width, height, ramp, grey, grey});
        return support::encodevp8(pictures);
    }
    support::TempDir dir;
    std::vector<int32_t> widths;
    std::vector<uint8_t> lastpicture;
};

TEST_F(IvfReading, DecodesEveryFrameOfAnEncodedClip) {
    const auto frames = clip(5);
    ASSERT_EQ(frames.size(), 5u);
    const played p = Play(support::makeivf(64, 48, frames));
    EXPECT_EQ(p.openresult, 0);
    EXPECT_EQ(p.frames, 5);
    // Five entries of 64, not the pair 5 and 64. It shows that every frame read also had an image.
    EXPECT_EQ(widths, std::vector<int32_t>(5, 64));
    EXPECT_NE(p.out.find("Using WebM Project VP8 Decoder"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("Processed 5 frames.\n"), std::string::npos) << p.out;
}

TEST_F(IvfReading, AFlatPictureComesOutInItsColour) {
    std::vector<support::yuvpicture> pictures = {{33, 17, bright, grey, bluish}};  // odd sides
    const auto frames = support::encodevp8(pictures);
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(Play(support::makeivf(33, 17, frames)).frames, 1);
    // 33 * 17 * 3 is 1683 bytes. The second offset below is (16 * 33 + 32) * 3 = 1680, the last
    // texel, so the odd right and bottom edges are covered.
    ASSERT_EQ(lastpicture.size(), size_t(33 * 17 * 3));
    // Y 235, U 128, V 200: red 235 + 98 clamped, green 235 - 50, blue 235.
    for (size_t at : {size_t(0), size_t((16 * 33 + 32) * 3)}) {
        // VP8 is lossy, hence the tolerances. Red has the tightest one because 235 + 98 = 333 lies
        // far above the clamp, so small coding errors cannot show in it.
        EXPECT_NEAR(lastpicture[at], 255, 2) << at;
        EXPECT_NEAR(lastpicture[at + 1], 185, 4) << at;
        EXPECT_NEAR(lastpicture[at + 2], 235, 4) << at;
    }
}

TEST_F(IvfReading, TheRgbBufferFollowsALargerLaterFrame) {
    std::vector<support::yuvpicture> pictures = {{32, 16, ramp, grey, grey}, {96, 64, ramp, grey, grey}};
    const auto frames = support::encodevp8(pictures, true);
    ASSERT_EQ(frames.size(), 2u);
    // The file header says 32 x 16 for both frames, so the second size can only come from the
    // decoded frame. PlayPath compares the buffer size with width * height * 3 after each
    // conversion.
    EXPECT_EQ(Play(support::makeivf(32, 16, frames)).frames, 2);
    EXPECT_EQ(widths, (std::vector<int32_t>{32, 96}));
}

TEST_F(IvfReading, DamagedFilesEndThePlaybackWithAMessage) {
    const auto frames = clip(3);
    ASSERT_EQ(frames.size(), 3u);
    const std::vector<uint8_t> good = support::makeivf(64, 48, frames);
    std::vector<uint8_t> signature = good;
    signature[3] = 'X';
    // Cut in the middle of the second frame's data.
    std::vector<uint8_t> shortframe(good.begin(), good.begin() + 32 + 12 + long(frames[0].size()) + 12 + 3);
    // The second frame claims 262145 bytes.
    std::vector<uint8_t> toobig = good;
    const size_t second = 32 + 12 + frames[0].size();
    // The size is little endian: 01 00 04 00 is 0x00040001, or 262145, one more than 256 * 1024.
    // The message expected below prints this size, not the frame's position.
    toobig[second] = 0x01, toobig[second + 1] = 0x00, toobig[second + 2] = 0x04, toobig[second + 3] = 0x00;
    std::vector<uint8_t> garbage = good;
    // Only the first frame's data is overwritten and its header stays valid, so reading succeeds
    // and decoding fails. The expected count of 0 means the intact frames after it are not played.
    for (size_t i = 32 + 12; i < 32 + 12 + frames[0].size(); i++) garbage[i] = uint8_t(i * 37);
    std::vector<uint8_t> headeronly(good.begin(), good.begin() + 32);
    std::vector<uint8_t> shortheader(good.begin(), good.begin() + 31);
    std::vector<uint8_t> partialframeheader(good.begin(), good.begin() + 32 + 5);

    // Has to match the default name in Play, because the expected messages quote the path.
    const std::string path = dir.file("video.ivf");
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int32_t openresult, frames;
        std::string message;
    };
    const Case cases[] = {
        {"bad signature", signature, -1, 0, "this is not an IVF file: '" + path + "'\n"},
        {"short file header", shortheader, -1, 0, "this is not an IVF file: '" + path + "'\n"},
        {"short frame", shortframe, 0, 1, "Frame 2 failed to read complete frame\n"},
        {"frame too big", toobig, 0, 1, "Frame 262145 data too big for example code buffer\n"},
        {"undecodable frame", garbage, 0, 0, "Failed to decode frame: "},
        {"no frames", headeronly, 0, 0, "Processed 0 frames.\n"},
        {"cut frame header", partialframeheader, 0, 0, "Processed 0 frames.\n"},
    };
    for (const Case& c : cases) {
        const played p = Play(c.file);
        EXPECT_EQ(p.openresult, c.openresult) << c.what;
        EXPECT_EQ(p.frames, c.frames) << c.what;
        EXPECT_NE(p.out.find(c.message), std::string::npos) << c.what << ": " << p.out;
    }
    // Here the whole output is compared, not a fragment, so nothing else may be printed when the
    // file cannot be opened.
    const played missing = PlayPath(dir.file("missing.ivf"));
    EXPECT_EQ(missing.openresult, -1);
    EXPECT_EQ(missing.out, "unable to open file: '" + dir.file("missing.ivf") + "'\n");
}

// Writes the seeds of the IVF reader's fuzz target; tests/fuzz/make_seeds.py
// runs it (test_menus --gtest_also_run_disabled_tests --gtest_filter='*WritesFuzzSeeds').
TEST_F(IvfReading, DISABLED_WritesFuzzSeeds) {
    const std::string root = KOVO_SOURCE_DIR;
    std::vector<support::yuvpicture> grow = {{16, 16, ramp, grey, grey}, {40, 24, bright, grey, bluish}};
    struct Seed {
        const char* name;
        std::vector<uint8_t> data;
    };
    // Each seed is a valid file: a plain clip, one with odd sides, and one whose second frame is
    // larger than the size in the file header.
    const Seed seeds[] = {
        {"three-frames.ivf", support::makeivf(24, 16, clip(3, 24, 16))},
        {"odd-size.ivf", support::makeivf(17, 9, clip(2, 17, 9))},
        {"size-change.ivf", support::makeivf(16, 16, support::encodevp8(grow, true))},
    };
    for (const Seed& s : seeds) ASSERT_TRUE(support::writefuzzseed(root, "ivf", s.name, s.data)) << s.name;
}

}  // namespace
