/*
 * Checks the picture decoder by building small files in memory with the support writers, decoding
 * them and comparing the pixels with the colours that went in. Most tests decode into a canvas,
 * whose sentinel pixels reveal stores outside the destination or pixels that should have been left
 * alone. The samples function supplies one picture per format for the checks shared by all of
 * them, and the sections after it cover the special cases of GIF, BMP, TGA, PCX and DDS. The last
 * tests go through picloadfile, with files on disk and in an archive. Colours are 32-bit values
 * with alpha in the top byte, then red, green and blue.
 */
#include "platform/picture.h"
#include "platform/zipdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <unistd.h>
#include <random>
#include <string>
#include <vector>

#include "tests/support/groupwriter.h"
#include "tests/support/pictures.h"
#include "tests/support/support.h"

namespace {

using support::put16;
using support::put32;

// The alpha byte is 0x12, so no opaque colour can equal it by chance.
constexpr uint32_t SENTINEL = 0x12345678u;

// A destination with a border of sentinel pixels around it, so stores
// outside the destination show.
struct canvas {
    int32_t width, height;
    // Must be declared before pixels, because members are initialised in the order of declaration
    // and the size of pixels depends on it.
    int32_t stride;  // pixels per row, more than the width
    std::vector<uint32_t> pixels;

    // Adds three columns on the right and one row above and below. A 6 x 5 canvas has a stride of
    // 9 and 63 pixels, with its origin at index 9. A store left of a row lands in the border at
    // the end of the row before, so the left side needs no columns of its own.
    canvas(int32_t w, int32_t h) : width(w), height(h), stride(w + 3), pixels(size_t(stride) * (h + 2), SENTINEL) {}
    uint32_t* origin() { return pixels.data() + stride; }
    uint32_t at(int32_t x, int32_t y) const { return pixels[size_t(stride) * (y + 1) + x]; }
    int32_t decode(const std::vector<uint8_t>& data) {
        // The pitch is passed in bytes, four for each pixel of the stride, while width and height
        // are in pixels.
        return picdecode(data.data(), int32_t(data.size()), origin(), stride * 4, width, height);
    }
    // True when nothing outside the destination changed.
    bool borderclean() const {
        for (size_t i = 0; i < pixels.size(); i++) {
            // Turns the index back into picture coordinates, with the top border as row -1. With a
            // stride of 9, index 15 is row 0, column 6, which is outside a canvas 6 wide.
            int64_t y = int64_t(i / stride) - 1, x = int64_t(i % stride);
            bool inside = y >= 0 && y < height && x < width;
            if (!inside && pixels[i] != SENTINEL) return false;
        }
        return true;
    }
};

// The sequence of mt19937 is fixed for a given seed, so a failing test fails with the same colours
// on the next run. Unless alpha is asked for, the top byte is forced to 0xFF, because many of the
// formats store no alpha and decode as opaque.
std::vector<uint32_t> randomcolours(size_t n, uint32_t seed, bool alpha = false) {
    std::mt19937 random(seed);
    std::vector<uint32_t> out(n);
    for (uint32_t& c : out) c = alpha ? random() : (random() | 0xFF000000u);
    return out;
}

// The limit is the number of palette entries. It may be at most 256, since each index is stored in
// a byte.
std::vector<uint8_t> randomindices(size_t n, uint32_t limit, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> out(n);
    for (uint8_t& i : out) i = uint8_t(random() % limit);
    return out;
}

// Expected colour of a value through the 5-bit channel rule.
uint32_t from555(uint32_t v) { return 0xFF000000u | (v >> 10 & 31) << 19 | (v >> 5 & 31) << 11 | (v & 31) << 3; }

// ------------------------------------------------------------ fixtures per format

// A 6 x 5 picture of each format with the colours it should decode to.
struct sample {
    const char* name;
    std::vector<uint8_t> data;
    std::vector<uint32_t> expected;  // 6 x 5
};

// Both sizes avoid multiples of four, so row padding and partly used 4 x 4 blocks come into play.
constexpr int32_t SW = 6, SH = 5;

std::vector<sample> samples() {
    std::vector<sample> out;
    // One palette and one set of indices serve the gif, pcx and cel samples, so the same paletted
    // colours are expected of the first two.
    const std::vector<uint32_t> palette = randomcolours(16, 7);
    const std::vector<uint8_t> indices = randomindices(SW * SH, 16, 8);
    std::vector<uint32_t> paletted(SW * SH);
    for (int32_t i = 0; i < SW * SH; i++) paletted[i] = palette[indices[i]];
    std::vector<uint32_t> truecolour = randomcolours(SW * SH, 9);

    support::gifpicture gif;
    gif.screenwidth = SW, gif.screenheight = SH, gif.width = SW, gif.height = SH;
    gif.globalpalette = palette;
    gif.indices = indices;
    // Four bits per index suit the 16 palette entries.
    gif.mincodesize = 4;
    out.push_back({"gif", support::makegif(gif), paletted});

    support::bmppicture bmp;
    bmp.width = SW, bmp.height = SH, bmp.bits = 24;
    bmp.values = truecolour;
    out.push_back({"bmp", support::makebmp(bmp), truecolour});

    support::tgapicture tga;
    // Descriptor 0x20 stores the top row first, so the values can be given in screen order.
    tga.type = 2, tga.width = SW, tga.height = SH, tga.bits = 32, tga.descriptor = 0x20;
    std::vector<uint32_t> withalpha = randomcolours(SW * SH, 10, true);
    tga.values = withalpha;
    out.push_back({"tga", support::maketga(tga), withalpha});

    support::pcxpicture pcx;
    pcx.width = SW, pcx.height = SH, pcx.palette = palette;
    pcx.values.assign(indices.begin(), indices.end());
    out.push_back({"pcx", support::makepcx(pcx), paletted});

    std::vector<uint32_t> celpalette(16), celexpected(SW * SH);
    // Clears the low two bits of each channel, so 0x37 becomes 0x34. The cleared palette goes to
    // the writer and into the expected colours alike, so a channel reduced to its upper six bits
    // still compares equal.
    for (int32_t i = 0; i < 16; i++) celpalette[i] = palette[i] & 0xFFFCFCFCu;
    for (int32_t i = 0; i < SW * SH; i++) celexpected[i] = celpalette[indices[i]];
    out.push_back({"cel", support::makecel(SW, SH, celpalette, indices), celexpected});

    std::vector<uint8_t> raw;
    // Stores the tga colours again as raw 32-bit pixels. With a null format code the dds is
    // uncompressed and keeps its alpha.
    for (uint32_t c : withalpha) put32(raw, c);
    out.push_back({"dds", support::makedds(SW, SH, nullptr, raw), withalpha});
    return out;
}

TEST(Pictures, EachFormatDecodesToItsColours) {
    for (const sample& s : samples()) {
        canvas c(SW, SH);
        ASSERT_EQ(c.decode(s.data), 0) << s.name;
        for (int32_t y = 0; y < SH; y++)
            for (int32_t x = 0; x < SW; x++)
                ASSERT_EQ(c.at(x, y), s.expected[y * SW + x]) << s.name << " at " << x << "," << y;
        EXPECT_TRUE(c.borderclean()) << s.name;
        // Starting from -1 shows whether picgetsize really wrote both values.
        int32_t w = -1, h = -1;
        picgetsize(s.data.data(), int32_t(s.data.size()), &w, &h);
        EXPECT_EQ(w, SW) << s.name;
        EXPECT_EQ(h, SH) << s.name;
    }
}

TEST(Pictures, SmallerDestinationGetsOnlyItsCorner) {
    for (const sample& s : samples()) {
        canvas c(4, 3);
        ASSERT_EQ(c.decode(s.data), 0) << s.name;
        // The picture is cropped, not scaled: rows of the expected colours are still SW apart
        // although the canvas is 4 wide. The missing columns and rows do not turn the result into
        // a failure.
        for (int32_t y = 0; y < 3; y++)
            for (int32_t x = 0; x < 4; x++) ASSERT_EQ(c.at(x, y), s.expected[y * SW + x]) << s.name;
        EXPECT_TRUE(c.borderclean()) << s.name;
    }
}

TEST(Pictures, LargerDestinationKeepsTheRest) {
    for (const sample& s : samples()) {
        canvas c(9, 8);
        ASSERT_EQ(c.decode(s.data), 0) << s.name;
        for (int32_t y = 0; y < 8; y++)
            for (int32_t x = 0; x < 9; x++) {
                // Only the area beyond the picture is of interest here. The decoder must not clear
                // it, so a caller that wants a background has to fill the destination first.
                if (x < SW && y < SH) continue;
                ASSERT_EQ(c.at(x, y), SENTINEL) << s.name << " at " << x << "," << y;
            }
        EXPECT_TRUE(c.borderclean()) << s.name;
    }
}

TEST(Pictures, HundredSquareIntoFiftySquareWritesTopLeftQuarter) {
    support::bmppicture bmp;
    bmp.width = 100, bmp.height = 100, bmp.bits = 32;
    bmp.values = randomcolours(100 * 100, 3);
    std::vector<uint8_t> data = support::makebmp(bmp);
    canvas c(50, 50);
    ASSERT_EQ(c.decode(data), 0);
    // The source index steps by 100 per row, so the last pixel compared, at 49,49, is value 4949
    // and not 2499 as it would be in a packed 50 x 50 picture.
    for (int32_t y = 0; y < 50; y++)
        for (int32_t x = 0; x < 50; x++) ASSERT_EQ(c.at(x, y), bmp.values[y * 100 + x] | 0xFF000000u);
    EXPECT_TRUE(c.borderclean());
}

TEST(Pictures, EveryTruncationIsHandled) {
    for (const sample& s : samples()) {
        for (size_t n = 0; n < s.data.size(); n++) {
            // The cut data gets a vector of its own, so the bytes after n are not lying behind it
            // and a memory checker can notice a read past the end.
            std::vector<uint8_t> cut(s.data.begin(), s.data.begin() + n);
            canvas c(SW, SH);
            int32_t result = c.decode(cut);
            // A cut in the pixel data may still give part of a picture, so both results are
            // accepted. What has to hold at each length is that there is no other result and no
            // store outside the canvas.
            EXPECT_TRUE(result == 0 || result == -1) << s.name << " cut at " << n;
            EXPECT_TRUE(c.borderclean()) << s.name << " cut at " << n;
        }
    }
}

TEST(Pictures, ShortOrUnknownDataHasNoSize) {
    const std::vector<std::vector<uint8_t>> cases = {
        {},
        {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0},  // shorter than 16 bytes
        std::vector<uint8_t>(40, 0xAB),
    };
    for (const auto& data : cases) {
        int32_t w = -1, h = -1;
        // Unrecognised data sets both sizes to 0 rather than leaving the caller's values alone.
        picgetsize(data.data(), int32_t(data.size()), &w, &h);
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
        canvas c(4, 4);
        EXPECT_EQ(c.decode(data), -1);
    }
}

// With no destination the decoder still reports success, even though a size of 10 x 10 is passed
// along with a pitch of 0.
TEST(Pictures, NullDestinationWritesNothing) {
    for (const sample& s : samples())
        EXPECT_EQ(picdecode(s.data.data(), int32_t(s.data.size()), nullptr, 0, 10, 10), 0) << s.name;
}

// Pictures whose width x height x 4 passes the cap are refused before any
// work, whatever the destination.
TEST(Pictures, OversizedPicturesAreRefused) {
    support::bmppicture bmp;
    bmp.width = 1, bmp.height = 1, bmp.bits = 24, bmp.values = {0};
    std::vector<uint8_t> b = support::makebmp(bmp);
    // The fields are little-endian, so a 1 in the third byte means 65536. 65536 x 65536 x 4 is 2
    // to the power 34, which would wrap to 0 in 32-bit arithmetic and slip under a cap checked
    // that way.
    b[18] = 0x00, b[19] = 0x00, b[20] = 0x01;  // width 65536
    b[22] = 0x00, b[23] = 0x00, b[24] = 0x01;  // height 65536
    std::vector<uint8_t> t = support::maketga({2, 1, 1, 24, 0, 0, 24, {}, {0}});
    t[12] = t[13] = t[14] = t[15] = 0xFF;  // 65535 x 65535
    std::vector<uint8_t> d = support::makedds(1, 1, "DXT1", std::vector<uint8_t>(8));
    // The width stays 1, so one huge dimension is enough: 2^30 x 4 is 2^32, again 0 when cut to 32
    // bits.
    d[12] = 0x00, d[13] = 0x00, d[14] = 0x00, d[15] = 0x40;  // height 2^30
    for (const auto& data : {b, t, d}) {
        canvas c(4, 4);
        EXPECT_EQ(c.decode(data), -1);
        EXPECT_TRUE(c.borderclean());
    }
}

// ------------------------------------------------------------ GIF

TEST(Gif, ImageInsideScreenGetsBackgroundAround) {
    support::gifpicture gif;
    gif.screenwidth = 20, gif.screenheight = 20;
    gif.globalpalette = randomcolours(4, 1);
    gif.background = 2;
    gif.left = 5, gif.top = 5, gif.width = 10, gif.height = 10;
    gif.indices = randomindices(100, 4, 2);
    gif.mincodesize = 2;
    canvas c(20, 20);
    ASSERT_EQ(c.decode(support::makegif(gif)), 0);
    for (int32_t y = 0; y < 20; y++)
        for (int32_t x = 0; x < 20; x++) {
            // The image covers 5 to 14 in both directions. Inside it the index is relative to the
            // image corner, so 5,5 is index 0 and 14,14 is index 99; outside, entry 2 of the
            // global palette is expected.
            bool image = x >= 5 && x < 15 && y >= 5 && y < 15;
            uint32_t want = image ? gif.globalpalette[gif.indices[(y - 5) * 10 + x - 5]] : gif.globalpalette[2];
            ASSERT_EQ(c.at(x, y), want) << x << "," << y;
        }
}

TEST(Gif, BackgroundWithoutGlobalTableIsTransparentBlack) {
    support::gifpicture gif;
    gif.screenwidth = 6, gif.screenheight = 6;
    gif.left = 2, gif.top = 2, gif.width = 2, gif.height = 2;
    // Only the image has a palette. The background index has nothing to refer to, so the pixels
    // around the image become 0, with alpha 0 too, while the image itself uses the local table.
    gif.localpalette = randomcolours(4, 3);
    gif.indices = {0, 1, 2, 3};
    gif.mincodesize = 2;
    canvas c(6, 6);
    ASSERT_EQ(c.decode(support::makegif(gif)), 0);
    EXPECT_EQ(c.at(0, 0), 0u);
    EXPECT_EQ(c.at(5, 5), 0u);
    EXPECT_EQ(c.at(2, 2), gif.localpalette[0]);
    EXPECT_EQ(c.at(3, 3), gif.localpalette[3]);
}

TEST(Gif, TransparentIndexKeepsItsColourWithAlphaZero) {
    support::gifpicture gif;
    gif.screenwidth = gif.width = 4, gif.screenheight = gif.height = 1;
    gif.globalpalette = {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u};
    // Index 1 loses its alpha but not its red, green and blue, so 0xFF405060 turns into 0x00405060
    // rather than 0.
    gif.transparent = 1;
    gif.indices = {0, 1, 2, 1};
    gif.mincodesize = 2;
    canvas c(4, 1);
    ASSERT_EQ(c.decode(support::makegif(gif)), 0);
    EXPECT_EQ(c.at(0, 0), 0xFF102030u);
    EXPECT_EQ(c.at(1, 0), 0x00405060u);
    EXPECT_EQ(c.at(3, 0), 0x00405060u);
}

// Large enough for the codes to grow to 12 bits and for the dictionary to
// fill and be cleared; interlaced and plain give the same pixels.
TEST(Gif, LongStreamsAndInterlaceDecodeExactly) {
    for (bool interlaced : {false, true}) {
        support::gifpicture gif;
        // The height is 8 x 15 + 1, so the four interlace passes have 16, 15, 30 and 60 rows,
        // which add up to 121.
        gif.screenwidth = gif.width = 173, gif.screenheight = gif.height = 121;
        gif.globalpalette = randomcolours(256, 4);
        gif.interlaced = interlaced;
        gif.indices = randomindices(173 * 121, 256, 5);
        // The first third repeats a pattern of seven and builds long strings in the dictionary;
        // the random rest adds entries quickly until it is full.
        for (size_t i = 0; i < gif.indices.size() / 3; i++) gif.indices[i] = uint8_t(i % 7);  // repeats too
        canvas c(173, 121);
        ASSERT_EQ(c.decode(support::makegif(gif)), 0);
        for (int32_t y = 0; y < 121; y++)
            for (int32_t x = 0; x < 173; x++)
                ASSERT_EQ(c.at(x, y), gif.globalpalette[gif.indices[y * 173 + x]]) << interlaced << " " << x << "," << y;
    }
}

TEST(Gif, AspectRatioByteRefusesThePicture) {
    support::gifpicture gif;
    gif.screenwidth = gif.width = 2, gif.screenheight = gif.height = 2;
    gif.globalpalette = randomcolours(4, 1);
    gif.indices = {0, 1, 2, 3};
    gif.mincodesize = 2;
    gif.aspect = 49;
    std::vector<uint8_t> data = support::makegif(gif);
    int32_t w = -1, h = -1;
    // The size query refuses the picture as well, so a caller that asks for the size first gets
    // the same answer as from the decoder.
    picgetsize(data.data(), int32_t(data.size()), &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    canvas c(2, 2);
    EXPECT_EQ(c.decode(data), -1);
    EXPECT_EQ(c.at(0, 0), SENTINEL);
}

TEST(Gif, CodeThatNamesNoEntryStopsTheImage) {
    // Clear, literal 1, then code 7 while the next free entry is 6.
    std::vector<uint8_t> data = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 1, 0, 0x81, 0, 0};
    for (uint32_t c : {0xFF000000u, 0xFFFFFFFFu, 0xFF0000FFu, 0xFFFF0000u}) {
        data.push_back(uint8_t(c >> 16)), data.push_back(uint8_t(c >> 8)), data.push_back(uint8_t(c));
    }
    // With a minimum code size of 2, clear is 4, end is 5 and codes start at three bits, lowest
    // bits first. 0xCC gives 4 and then 1; its top two bits and the low bit of 0x01 make 7.
    const uint8_t image[] = {0x2C, 0, 0, 0, 0, 4, 0, 1, 0, 0, 2, 2, 0xCC, 0x01, 0, 0x3B};
    data.insert(data.end(), image, image + sizeof image);
    canvas c(4, 1);
    // A broken stream is not an error: the literal before it stays, as entry 1 of the palette, and
    // the remaining pixels are not touched.
    EXPECT_EQ(c.decode(data), 0);
    EXPECT_EQ(c.at(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(c.at(1, 0), SENTINEL);
}

// ------------------------------------------------------------ BMP

TEST(Bmp, BottomUpAndTopDownGiveTheSamePixels) {
    support::bmppicture bmp;
    bmp.width = 7, bmp.height = 4, bmp.bits = 24;
    bmp.values = randomcolours(28, 11);
    // Two canvases of equal size can be compared whole, border included. Seven pixels of three
    // bytes make 21, so each row is padded to 24 bytes.
    canvas a(7, 4), b(7, 4);
    ASSERT_EQ(a.decode(support::makebmp(bmp)), 0);
    bmp.topdown = true;
    std::vector<uint8_t> topdown = support::makebmp(bmp);
    ASSERT_EQ(b.decode(topdown), 0);
    EXPECT_EQ(a.pixels, b.pixels);
    // Comparing a with b would not notice both being upside down, so the last value, 3 x 7 + 6 =
    // 27, is checked against the input.
    EXPECT_EQ(b.at(6, 3), bmp.values[27]);
    int32_t w, h;
    picgetsize(topdown.data(), int32_t(topdown.size()), &w, &h);
    EXPECT_EQ(w, 7);
    // A top-down BMP stores its height as a negative number; the size reported must be positive.
    EXPECT_EQ(h, 4);
}

TEST(Bmp, PalettedDepthsIndexTheirPalette) {
    for (int32_t bits : {1, 4, 8}) {
        // The core header is the older, shorter one, whose palette entries have three bytes
        // instead of four, so a wrong entry size shifts the colours.
        for (bool core : {false, true}) {
            support::bmppicture bmp;
            // Thirteen pixels end in the middle of a byte at 1 and 4 bits: two bytes with three
            // bits unused, or seven bytes with one half unused.
            bmp.width = 13, bmp.height = 3, bmp.bits = bits, bmp.core = core;
            bmp.palette = randomcolours(size_t(1) << bits, 12);
            std::vector<uint8_t> indices = randomindices(39, 1u << bits, 13);
            bmp.values.assign(indices.begin(), indices.end());
            canvas c(13, 3);
            ASSERT_EQ(c.decode(support::makebmp(bmp)), 0);
            for (int32_t i = 0; i < 39; i++)
                ASSERT_EQ(c.at(i % 13, i / 13), bmp.palette[indices[i]]) << bits << " core " << core;
        }
    }
}

// Without masks 16-bit pixels have five bits per channel and the top bit is ignored, as is the top
// byte of 32-bit pixels. With masks a channel is moved to eight bits and its missing low bits stay
// 0: in 0x8410 red is 16, green 32 and blue 16, all of which become 128. Ten-bit channels lose
// their low two bits, so 1023 becomes 255.
TEST(Bmp, SixteenAndThirtyTwoBitsWithAndWithoutBitFields) {
    struct Case {
        int32_t bits;
        std::vector<uint32_t> masks;
        uint32_t value;
        uint32_t expected;
    } cases[] = {
        {16, {}, 0x7FFF, 0xFFF8F8F8u},
        {16, {}, 0x8000 | 21 << 10 | 7 << 5 | 30, from555(21 << 10 | 7 << 5 | 30)},
        {16, {0xF800, 0x07E0, 0x001F}, 0xFFFF, 0xFFF8FCF8u},
        {16, {0xF800, 0x07E0, 0x001F}, 0x8410, 0xFF808080u},
        {32, {}, 0xAA123456u, 0xFF123456u},
        {32, {0xFF000000u, 0x00FF0000u, 0x0000FF00u}, 0x12345678u, 0xFF123456u},
        {32, {0x3FF00000u, 0x000FFC00u, 0x000003FFu}, 0x3FFFFC00u, 0xFFFFFF00u},
    };
    for (const Case& k : cases) {
        support::bmppicture bmp;
        bmp.width = 1, bmp.height = 1, bmp.bits = k.bits, bmp.masks = k.masks, bmp.values = {k.value};
        canvas c(1, 1);
        ASSERT_EQ(c.decode(support::makebmp(bmp)), 0);
        EXPECT_EQ(c.at(0, 0), k.expected) << std::hex << k.value;
    }
}

TEST(Bmp, HeaderFieldsOutsideTheFormatAreRefused) {
    support::bmppicture bmp;
    bmp.width = 2, bmp.height = 2, bmp.bits = 24, bmp.values = randomcolours(4, 1);
    const std::vector<uint8_t> good = support::makebmp(bmp);
    struct Case {
        size_t offset;
        uint8_t value;
    } cases[] = {
        {26, 2},   // planes
        {28, 12},  // bits
        {30, 1},   // RLE compression
        {18, 0},   // width 0
        {14, 20},  // unknown header size
    };
    for (const Case& k : cases) {
        std::vector<uint8_t> bad = good;
        // One byte changes per case and the rest stays valid, so a refusal can be traced to that
        // field. The width is 2, so clearing its low byte makes it 0.
        bad[k.offset] = k.value;
        canvas c(2, 2);
        EXPECT_EQ(c.decode(bad), -1) << k.offset;
    }
    std::vector<uint8_t> zeroheight = good;
    zeroheight[22] = 0;
    canvas c(2, 2);
    EXPECT_EQ(c.decode(zeroheight), -1);
}

// ------------------------------------------------------------ TGA

TEST(Tga, RunPacketAcrossRowEndContinuesOnNextRow) {
    support::tgapicture tga;
    tga.type = 10, tga.width = 4, tga.height = 2, tga.bits = 24, tga.descriptor = 0x20;
    tga.values = {0x111111, 0x222222, 0x333333, 0x777777, 0x777777, 0x777777, 0x444444, 0x555555};
    std::vector<uint8_t> data = support::maketga(tga);
    // The writer packs raw 3, run 3 (crossing the row end), raw 2.
    ASSERT_EQ(data[18 + 3 + 3 * 3 + 1], 0x82);
    canvas c(4, 2);
    ASSERT_EQ(c.decode(data), 0);
    // The run covers values 3 to 5: the last pixel of the first row and the first two of the
    // second.
    for (int32_t i = 0; i < 8; i++) EXPECT_EQ(c.at(i % 4, i / 4), tga.values[i] | 0xFF000000u) << i;
}

// Bit 0x20 means the top row is stored first and bit 0x10 that rows run from right to left. With
// neither, the stored row 1 2 3 ends up at the bottom; with 0x10 alone both directions are
// reversed, which gives 6 to 1.
TEST(Tga, OrientationBitsPlaceRowsAndColumns) {
    const std::vector<uint32_t> stored = {1, 2, 3, 4, 5, 6};  // 3 x 2 in storage order
    struct Case {
        int32_t descriptor;
        std::vector<uint32_t> expected;  // grey levels on screen, rows top down
    } cases[] = {
        {0x00, {4, 5, 6, 1, 2, 3}},
        {0x20, {1, 2, 3, 4, 5, 6}},
        {0x10, {6, 5, 4, 3, 2, 1}},
        {0x30, {3, 2, 1, 6, 5, 4}},
    };
    for (const Case& k : cases) {
        // Type 3 is plain grey and 11 the same with run packets, and both must place the pixels
        // alike.
        for (int32_t type : {3, 11}) {
            support::tgapicture tga;
            tga.type = type, tga.width = 3, tga.height = 2, tga.bits = 8, tga.descriptor = k.descriptor;
            tga.values = stored;
            canvas c(3, 2);
            ASSERT_EQ(c.decode(support::maketga(tga)), 0);
            for (int32_t i = 0; i < 6; i++)
                EXPECT_EQ(c.at(i % 3, i / 3), 0xFF000000u | k.expected[i] * 0x010101u) << k.descriptor << " " << type;
        }
    }
}

// The two kinds of screenshot: 8-bit colour-mapped with a 24-bit map, and
// 24-bit true colour, both bottom-up.
TEST(Tga, ScreenshotLayoutsDecode) {
    const std::vector<uint32_t> palette = randomcolours(256, 21);
    const std::vector<uint8_t> indices = randomindices(16 * 9, 256, 22);
    support::tgapicture mapped;
    mapped.type = 1, mapped.width = 16, mapped.height = 9, mapped.bits = 8;
    for (uint32_t p : palette) mapped.map.push_back(p & 0xFFFFFF);
    // Rows are pushed from the bottom up, because the descriptor is left alone and the first
    // stored row is then the lowest. Row r of the file is row 8 - r on the screen.
    for (int32_t r = 0; r < 9; r++)
        for (int32_t x = 0; x < 16; x++) mapped.values.push_back(indices[(8 - r) * 16 + x]);
    canvas a(16, 9);
    ASSERT_EQ(a.decode(support::maketga(mapped)), 0);

    const std::vector<uint32_t> colours = randomcolours(16 * 9, 23);
    support::tgapicture truecolour;
    truecolour.type = 2, truecolour.width = 16, truecolour.height = 9, truecolour.bits = 24;
    for (int32_t r = 0; r < 9; r++)
        for (int32_t x = 0; x < 16; x++) truecolour.values.push_back(colours[(8 - r) * 16 + x] & 0xFFFFFF);
    canvas b(16, 9);
    ASSERT_EQ(b.decode(support::maketga(truecolour)), 0);
    for (int32_t y = 0; y < 9; y++)
        for (int32_t x = 0; x < 16; x++) {
            // Both files store three bytes per colour, so the opaque alpha of the expected values
            // has to come from the decoder.
            ASSERT_EQ(a.at(x, y), palette[indices[y * 16 + x]]);
            ASSERT_EQ(b.at(x, y), colours[y * 16 + x]);
        }
}

// In the 16-bit cases 0x7C1F has red and blue at 31, which become 0xF8, and the entry 0x03E0 has
// green alone. 32-bit pixels and 32-bit map entries keep their alpha. mapfirst is the index of the
// first stored entry: with 256, index 256 picks entry 0, and with 4, index 3 lies before the map
// and gives opaque black instead of a failure.
TEST(Tga, MapEntriesAndPixelSizesConvert) {
    struct Case {
        int32_t type, bits, mapbits, mapfirst;
        std::vector<uint32_t> map;
        uint32_t value;
        uint32_t expected;
    } cases[] = {
        {2, 16, 0, 0, {}, 0x7C1F, 0xFFF800F8u},
        {2, 32, 0, 0, {}, 0x80102030u, 0x80102030u},
        {3, 8, 0, 0, {}, 0x9A, 0xFF9A9A9Au},
        {1, 8, 16, 0, {0x0000, 0x03E0}, 1, 0xFF00F800u},
        {1, 8, 32, 0, {0x11223344, 0x55667788}, 1, 0x55667788u},
        {9, 16, 24, 256, {0xABCDEF}, 256, 0xFFABCDEFu},
        {1, 8, 24, 4, {0xABCDEF}, 3, 0xFF000000u},  // index below the first entry
    };
    for (const Case& k : cases) {
        support::tgapicture tga;
        tga.type = k.type, tga.width = 1, tga.height = 1, tga.bits = k.bits;
        tga.mapbits = k.mapbits, tga.mapfirst = k.mapfirst, tga.map = k.map, tga.values = {k.value};
        canvas c(1, 1);
        ASSERT_EQ(c.decode(support::maketga(tga)), 0) << k.type;
        EXPECT_EQ(c.at(0, 0), k.expected) << k.type << " " << std::hex << k.value;
    }
}

TEST(Tga, ColourMappedPictureWithoutMapIsRefused) {
    support::tgapicture tga;
    tga.type = 1, tga.width = 1, tga.height = 1, tga.bits = 8, tga.values = {0};
    canvas c(1, 1);
    // With no map there is nothing to look the indices up in, so the whole picture fails, unlike a
    // single index outside a map that exists.
    EXPECT_EQ(c.decode(support::maketga(tga)), -1);
}

// ------------------------------------------------------------ PCX

// An odd width is stored with bytes per line rounded up to even and a pad
// byte per row; only the width in pixels is shown.
TEST(Pcx, OddWidthUsesBytesPerLine) {
    for (bool crossrows : {false, true}) {
        support::pcxpicture pcx;
        pcx.width = 5, pcx.height = 4, pcx.palette = randomcolours(256, 31);
        std::vector<uint8_t> indices = randomindices(20, 256, 32);
        pcx.values.assign(indices.begin(), indices.end());
        // Both top bits of 0xC7 are set, which marks a run count in PCX. The value can therefore
        // not be stored as a plain byte, since it would be read as a run of seven.
        pcx.values[3] = pcx.values[4] = 0xC7;  // a run that ends at the pad byte
        pcx.crossrows = crossrows;
        std::vector<uint8_t> data = support::makepcx(pcx);
        // Offset 66 holds the low byte of the bytes per line: 5 is rounded up to 6. A decoder that
        // took the width instead would drift by one byte with each row.
        ASSERT_EQ(data[66], 6);
        canvas c(5, 4);
        ASSERT_EQ(c.decode(data), 0);
        for (int32_t i = 0; i < 20; i++)
            ASSERT_EQ(c.at(i % 5, i / 5), pcx.palette[pcx.values[i]]) << crossrows << " " << i;
    }
}

TEST(Pcx, ThreePlanesAndRunsAcrossRows) {
    support::pcxpicture pcx;
    pcx.width = 3, pcx.height = 3, pcx.planes = 3, pcx.linebytes = 3, pcx.crossrows = true;
    // Eight equal pixels make runs that go on from one row to the next, as crossrows asks for.
    // Each row is stored as a red, a green and a blue line of linebytes bytes.
    pcx.values = std::vector<uint32_t>(9, 0xFF204060u);
    // The middle pixel interrupts the runs. Its red 0xFF and green 0xC0 have both top bits set, so
    // even a single one needs a run of its own.
    pcx.values[4] = 0xFFFFC000u;
    canvas c(3, 3);
    ASSERT_EQ(c.decode(support::makepcx(pcx)), 0);
    for (int32_t i = 0; i < 9; i++) EXPECT_EQ(c.at(i % 3, i / 3), pcx.values[i]) << i;
}

TEST(Pcx, SmallBytesPerLineIsTakenAsTheWidth) {
    support::pcxpicture pcx;
    pcx.width = 4, pcx.height = 2, pcx.linebytes = 4, pcx.palette = randomcolours(256, 3);
    pcx.values = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> data = support::makepcx(pcx);
    // The data still holds four bytes per row, while the header now claims one. Taking the larger
    // width keeps the second row in place, so its last pixel is value 8.
    data[66] = 1;
    canvas c(4, 2);
    ASSERT_EQ(c.decode(data), 0);
    EXPECT_EQ(c.at(3, 1), pcx.palette[8]);
}

TEST(Pcx, OtherPlaneCountsDecodeToNothing) {
    support::pcxpicture pcx;
    pcx.width = 2, pcx.height = 1, pcx.values = {1, 2}, pcx.palette = randomcolours(4, 3);
    std::vector<uint8_t> data = support::makepcx(pcx);
    data[65] = 4;
    canvas c(2, 1);
    // An unsupported plane count is not reported as an error; the canvas simply stays as it was. A
    // caller cannot tell this from a decoded picture by the result.
    EXPECT_EQ(c.decode(data), 0);
    EXPECT_EQ(c.at(0, 0), SENTINEL);
    data[65] = 1;
    // Offset 4 is the left edge and 8 the right one. With 1 and 0 the width, right - left + 1,
    // comes to 0, and this is refused.
    data[8] = 0, data[9] = 0, data[4] = 1;  // xmax below xmin
    EXPECT_EQ(c.decode(data), -1);
}

// ------------------------------------------------------------ DDS

std::vector<uint8_t> colourblock(uint16_t c0, uint16_t c1, uint32_t indices) {
    std::vector<uint8_t> b;
    put16(b, c0);
    put16(b, c1);
    put32(b, indices);
    return b;
}

TEST(Dds, DxtOneModes) {
    // Equal endpoints (three-colour mode): index 3 is transparent black,
    // index 2 the average.
    std::vector<uint8_t> data = support::makedds(4, 4, "DXT1", colourblock(0xF800, 0xF800, 0xE4E4E4E4u));
    canvas c(4, 4);
    ASSERT_EQ(c.decode(data), 0);
    EXPECT_EQ(c.at(0, 0), 0xFFF80000u);
    EXPECT_EQ(c.at(2, 0), 0xFFF80000u);
    EXPECT_EQ(c.at(3, 0), 0x00000000u);
    // First endpoint greater: the two thirds.
    data = support::makedds(4, 4, "DXT1", colourblock(0xFFFF, 0x0000, 0x000000E4u));
    ASSERT_EQ(c.decode(data), 0);
    EXPECT_EQ(c.at(0, 0), 0xFFF8FCF8u);
    EXPECT_EQ(c.at(1, 0), 0xFF000000u);
    EXPECT_EQ(c.at(2, 0), 0xFFA5A8A5u);  // (2 x 248 + 0 + 1) / 3 = 165
    EXPECT_EQ(c.at(3, 0), 0xFF525452u);
}

TEST(Dds, AlphaBlocks) {
    // DXT3: explicit 4-bit alpha, times 17.
    std::vector<uint8_t> dxt3 = {0x0F, 0xF0, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> colour = colourblock(0x001F, 0x001F, 0);
    dxt3.insert(dxt3.end(), colour.begin(), colour.end());
    canvas c(4, 4);
    ASSERT_EQ(c.decode(support::makedds(4, 4, "DXT3", dxt3)), 0);
    EXPECT_EQ(c.at(0, 0), 0xFF0000F8u);
    EXPECT_EQ(c.at(1, 0), 0x000000F8u);
    EXPECT_EQ(c.at(3, 0), 0xFF0000F8u);

    // DXT5 with a0 > a1: eight values; with a0 <= a1: six plus 0 and 255.
    struct Case {
        uint8_t a0, a1;
        uint32_t expected[8];
    } cases[] = {
        {200, 60, {200, 60, 180, 160, 140, 120, 100, 80}},
        {60, 200, {60, 200, 88, 116, 144, 172, 0, 255}},
    };
    for (const Case& k : cases) {
        std::vector<uint8_t> dxt5 = {k.a0, k.a1};
        uint64_t indices = 0;
        // Gives pixel i index i, three bits each. The first eight pixels fill 24 bits, and the
        // other eight keep index 0. The loop below writes the 48 bits lowest byte first.
        for (uint64_t i = 0; i < 8; i++) indices |= i << (3 * i);
        for (int32_t i = 0; i < 6; i++) dxt5.push_back(uint8_t(indices >> (8 * i)));
        dxt5.insert(dxt5.end(), colour.begin(), colour.end());
        ASSERT_EQ(c.decode(support::makedds(4, 4, "DXT5", dxt5)), 0);
        for (int32_t i = 0; i < 8; i++) EXPECT_EQ(c.at(i % 4, i / 4) >> 24, k.expected[i]) << int(k.a0) << " " << i;
    }
}

TEST(Dds, PremultipliedColoursAreDivided) {
    std::vector<uint8_t> dxt2(8, 0x88);  // alpha 8 x 17 = 136 everywhere
    std::vector<uint8_t> colour = colourblock(0x8410, 0x8410, 0);  // 128, 128, 128
    dxt2.insert(dxt2.end(), colour.begin(), colour.end());
    canvas c(4, 4);
    ASSERT_EQ(c.decode(support::makedds(4, 4, "DXT2", dxt2)), 0);
    // Dividing by the alpha undoes the premultiplication in 16.16 fixed point: 0xFF0000 / 136 is
    // 122880, and 128 x 122880 >> 16 gives 240. The cap of 255 matters for colours brighter than
    // their alpha.
    uint32_t channel = std::min<uint32_t>(255, (128 * (0xFF0000u / 136)) >> 16);
    EXPECT_EQ(c.at(0, 0), 0x88000000u | channel << 16 | (0x80 * (0xFF0000u / 136) >> 16) << 8 | channel);
}

TEST(Dds, EdgeBlocksAreClippedToThePicture) {
    // 6 x 5 needs 2 x 2 blocks; every block has a different colour.
    std::vector<uint8_t> blocks;
    const uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    for (uint16_t c : colours) {
        // With a second endpoint of 0 and all indices 0, the whole block has the first colour.
        std::vector<uint8_t> b = colourblock(c, 0, 0);
        blocks.insert(blocks.end(), b.begin(), b.end());
    }
    // The canvas is larger than the picture, so the unused part of the edge blocks would show
    // inside it. The second block spans columns 4 to 7, but only 4 and 5 belong to the picture.
    canvas c(8, 8);
    ASSERT_EQ(c.decode(support::makedds(6, 5, "DXT1", blocks)), 0);
    EXPECT_EQ(c.at(0, 0), 0xFFF80000u);
    EXPECT_EQ(c.at(5, 0), 0xFF00FC00u);
    EXPECT_EQ(c.at(0, 4), 0xFF0000F8u);
    EXPECT_EQ(c.at(5, 4), 0xFFF8FCF8u);
    EXPECT_EQ(c.at(6, 0), SENTINEL);
    EXPECT_EQ(c.at(0, 5), SENTINEL);
}

TEST(Dds, OtherFormatsAreRefused) {
    canvas c(4, 4);
    EXPECT_EQ(c.decode(support::makedds(4, 4, "DXT6", std::vector<uint8_t>(8))), -1);
    // Each payload is as long as a 4 x 4 picture would need at 8 or 16 bytes per block, so the
    // refusal does not come from missing data.
    EXPECT_EQ(c.decode(support::makedds(4, 4, "ATI2", std::vector<uint8_t>(16))), -1);
    EXPECT_EQ(c.decode(support::makedds(1, 1, nullptr, std::vector<uint8_t>(4), 24)), -1);
    EXPECT_EQ(c.decode(support::makedds(1, 1, nullptr, std::vector<uint8_t>(4), 32, 0xFF)), -1);
    // One check is enough for all four files, since they share the canvas and a stray store by an
    // earlier one would still be there.
    EXPECT_TRUE(c.borderclean());
}

// ------------------------------------------------------------ loading files

TEST(PictureFile, LoadsFromDiskAndFromArchives) {
    support::TempDir dir;
    // The names given to picloadfile are relative, so the working directory has to be the
    // temporary one. The change applies to the whole process and is not undone here.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    support::pcxpicture pcx;
    pcx.width = 7, pcx.height = 3, pcx.palette = randomcolours(256, 41);
    std::vector<uint8_t> indices = randomindices(21, 256, 42);
    pcx.values.assign(indices.begin(), indices.end());
    ASSERT_TRUE(support::writefile(dir.file("shot0001.pcx"), support::makepcx(pcx)));

    uint32_t* pixels = nullptr;
    int32_t pitch = 0, width = 0, height = 0;
    picloadfile("shot0001.pcx", &pixels, &pitch, &width, &height);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 3);
    // Rows of the returned buffer are packed: 7 pixels of 4 bytes, with no padding.
    EXPECT_EQ(pitch, 28);
    for (int32_t i = 0; i < 21; i++) EXPECT_EQ(pixels[i], pcx.palette[indices[i]]) << i;
    // The buffer belongs to the caller and has to be released with free.
    std::free(pixels);

    // "|" names only the archives; the entry name folds case and separators.
    support::tgapicture tga;
    tga.type = 2, tga.width = 2, tga.height = 2, tga.bits = 32, tga.descriptor = 0x20;
    tga.values = {0x80102030u, 0xFF405060u, 0x00708090u, 0xFFA0B0C0u};
    ASSERT_TRUE(support::writefile(dir.file("pics.zip"),
                                   support::makezipfile({{"pics/sky.tga", support::maketga(tga), 0, {}, false}})));
    ASSERT_EQ(zipdiraddarchive(dir.file("pics.zip").c_str()), 0);
    // The entry is stored as pics/sky.tga, so capital letters and a backslash must both be matched
    // to it.
    picloadfile("|PICS\\SKY.TGA", &pixels, &pitch, &width, &height);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + 4), tga.values);
    std::free(pixels);
    // The file exists on disk but not in the archive. pixels still holds the old address at this
    // point, so the null afterwards must come from picloadfile.
    picloadfile("|shot0001.pcx", &pixels, &pitch, &width, &height);
    EXPECT_EQ(pixels, nullptr);
}

TEST(PictureFile, FailuresGiveNoBuffer) {
    support::TempDir dir;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    support::tgapicture mapped;
    // The map is left empty, so this file has a valid header but cannot be decoded.
    mapped.type = 1, mapped.width = 2, mapped.height = 2, mapped.bits = 8, mapped.values = {0, 0, 0, 0};
    ASSERT_TRUE(support::writefile(dir.file("nomap.tga"), support::maketga(mapped)));
    ASSERT_TRUE(support::writefile(dir.file("text.tga"), std::string(64, 'x')));
    ASSERT_TRUE(support::writefile(dir.file("empty.bmp"), std::string()));
    for (const char* name : {"missing.png", "nomap.tga", "text.tga", "empty.bmp", "../x.tga", "/etc/passwd"}) {
        // Nonzero starting values show that a failure overwrites the outputs. A caller can rely on
        // the null pointer and needs no separate result.
        uint32_t* pixels = reinterpret_cast<uint32_t*>(1);
        int32_t pitch = 1, width = 1, height = 1;
        picloadfile(name, &pixels, &pitch, &width, &height);
        EXPECT_EQ(pixels, nullptr) << name;
        EXPECT_EQ(width, 0) << name;
    }
}

// Writes the seeds of the picture fuzz targets; tests/fuzz/make_seeds.py
// runs it (test_platform --gtest_also_run_disabled_tests
// --gtest_filter='*WritesFuzzSeeds').
TEST(Pictures, DISABLED_WritesFuzzSeeds) {
    const std::string root = KOVO_SOURCE_DIR;
    // The arguments after the root are the format and then a label for the seed; here the format
    // name serves as both.
    for (const sample& s : samples()) support::writefuzzseed(root, s.name, s.name, s.data);

    support::gifpicture gif;
    gif.screenwidth = 12, gif.screenheight = 10, gif.left = 2, gif.top = 1, gif.width = 8, gif.height = 9;
    // The two palettes differ in size: background entry 3 comes from the global one with eight
    // colours, while the image uses the local one with four, so the indices stay below 4.
    gif.globalpalette = randomcolours(8, 1);
    gif.localpalette = randomcolours(4, 2);
    gif.background = 3, gif.transparent = 2, gif.interlaced = true, gif.mincodesize = 2;
    gif.indices = randomindices(72, 4, 3);
    support::writefuzzseed(root, "gif", "interlaced", support::makegif(gif));

    support::bmppicture bmp;
    bmp.width = 9, bmp.height = 4, bmp.bits = 4, bmp.topdown = true, bmp.palette = randomcolours(16, 4);
    std::vector<uint8_t> indices = randomindices(36, 16, 5);
    bmp.values.assign(indices.begin(), indices.end());
    support::writefuzzseed(root, "bmp", "paletted", support::makebmp(bmp));
    // The same picture is reused, so width, height and the top-down order carry over. Its values
    // are still the indices below 16.
    bmp.bits = 16, bmp.palette.clear(), bmp.masks = {0xF800, 0x07E0, 0x001F};
    support::writefuzzseed(root, "bmp", "bitfields", support::makebmp(bmp));
    // Masks and row order are reset for the core header. Sixteen palette entries are enough at 8
    // bits because no index exceeds 15.
    bmp.bits = 8, bmp.core = true, bmp.masks.clear(), bmp.palette = randomcolours(16, 6), bmp.topdown = false;
    support::writefuzzseed(root, "bmp", "core", support::makebmp(bmp));

    support::tgapicture tga;
    tga.type = 9, tga.width = 9, tga.height = 4, tga.bits = 8, tga.mapfirst = 2;
    for (uint32_t c : randomcolours(14, 7)) tga.map.push_back(c & 0xFFFFFF);
    // Each index repeats five times in rows of nine, so runs cross row ends. The values go from 2
    // to 9; starting at 2 matches mapfirst, which keeps every index inside the map.
    for (int32_t i = 0; i < 36; i++) tga.values.push_back(2 + uint32_t(i / 5 % 14));
    support::writefuzzseed(root, "tga", "mappedrle", support::maketga(tga));
    tga.type = 10, tga.bits = 24, tga.map.clear(), tga.descriptor = 0x10;
    support::writefuzzseed(root, "tga", "truecolourrle", support::maketga(tga));

    support::pcxpicture pcx;
    pcx.width = 5, pcx.height = 4, pcx.planes = 3, pcx.crossrows = true;
    pcx.values = randomcolours(20, 8);
    // Eight equal pixels in rows of five make runs that continue into the second row.
    for (int32_t i = 0; i < 8; i++) pcx.values[i] = 0xFF102030u;
    support::writefuzzseed(root, "pcx", "threeplanes", support::makepcx(pcx));

    std::vector<uint8_t> blocks;
    // Twelve values are 48 bytes, six blocks of 8. A 7 x 6 picture needs 2 x 2 blocks, so there is
    // data to spare.
    for (uint32_t v : randomcolours(12, 9, true)) put32(blocks, v);
    support::writefuzzseed(root, "dds", "dxt1", support::makedds(7, 6, "DXT1", blocks));
    // Appends to the same vector, because DXT3 and DXT5 take 16 bytes per block: four blocks need
    // 64 bytes, and 96 are now available.
    for (uint32_t v : randomcolours(12, 10, true)) put32(blocks, v);
    support::writefuzzseed(root, "dds", "dxt3", support::makedds(5, 6, "DXT3", blocks));
    support::writefuzzseed(root, "dds", "dxt5", support::makedds(6, 5, "DXT5", blocks));
}

}  // namespace
