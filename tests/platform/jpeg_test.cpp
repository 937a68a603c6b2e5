/*
 * Encodes generated pictures with libjpeg and checks the decoder behind canvas against them. The
 * usual path turns a jpegspec into bytes with encode, decodes them once with the code under test
 * and once with libjpeg in oracle, then compares the pixels within a small tolerance. Where two
 * encodings carry the same quantised coefficients, such as sequential and progressive, the tests
 * ask for identical pixels instead. Others patch, damage or cut the bytes and look at the result
 * code, the canvas border and the pixels written. Random input comes from fixed seeds, so runs
 * repeat.
 */
#include "platform/jpeg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "tests/platform/canvas.h"
#include "tests/support/pictures.h"

namespace {

// A smooth picture with some edges, so every frequency has something.
std::vector<uint8_t> testimage(int32_t width, int32_t height, int32_t channels, uint32_t seed) {
    // The standard fixes the output of mt19937, so a seed gives the same noise on each platform.
    std::mt19937 random(seed);
    std::vector<uint8_t> out(size_t(width) * height * channels);
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++)
            for (int32_t c = 0; c < channels; c++) {
                // At x = 10, y = 0, c = 0 this is 60 from the ramp, 60 from the tile (10 / 9 = 1)
                // and 0 to 23 of noise. Larger sums pass 255 and wrap, which adds sharp edges.
                int32_t v = (x * (3 + c) + y * (5 - c)) * 2 + ((x / 9 + y / 7 + c) % 3) * 60 + int32_t(random() % 24);
                out[(size_t(y) * width + x) * channels + c] = uint8_t(v % 256);
            }
    return out;
}

struct jpegspec {
    int32_t width = 16, height = 16;
    int32_t channels = 3;
    int32_t quality = 90;
    // Sampling factors by component, relative to the largest: 2 x 2 for the first and 1 x 1 for
    // the others is 4:2:0.
    int32_t h[3] = {1, 1, 1}, v[3] = {1, 1, 1};
    bool progressive = false;
    bool arithmetic = false;
    int32_t restartmcus = 0;
    std::vector<jpeg_scan_info> scans;  // empty: the library's default
};

// libjpeg encodes the picture into memory.
std::vector<uint8_t> encode(const jpegspec& s, const std::vector<uint8_t>& pixels) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The standard handler ends the process on a fatal error, so there is no failure result for
    // callers to check.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // A null buffer makes libjpeg allocate and grow the memory itself. The pointer and size are
    // final only after jpeg_finish_compress, and the memory is then the caller's to free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = s.width;
    cinfo.image_height = s.height;
    cinfo.input_components = s.channels;
    cinfo.in_color_space = s.channels == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // Relies on in_color_space and resets the coding parameters, so the settings below have to
    // come after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, s.quality, TRUE);
    // The library's default for colour is 2 x 2 luma, so the factors are written even when they
    // are 1 x 1.
    for (int32_t c = 0; c < s.channels; c++) {
        cinfo.comp_info[c].h_samp_factor = s.h[c];
        cinfo.comp_info[c].v_samp_factor = s.v[c];
    }
    if (s.progressive) jpeg_simple_progression(&cinfo);
    // A given script replaces the one from jpeg_simple_progression, and libjpeg then picks
    // sequential or progressive mode from the script, not from s.progressive. It keeps the
    // pointer, so s.scans has to stay alive until compression ends.
    if (!s.scans.empty()) {
        cinfo.scan_info = s.scans.data();
        cinfo.num_scans = int(s.scans.size());
    }
    cinfo.arith_code = s.arithmetic;
    cinfo.restart_interval = s.restartmcus;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + size_t(cinfo.next_scanline) * s.width * s.channels);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

// libjpeg decodes it back as 0xAARRGGBB, with the accurate transform and
// chroma enlarged by repetition.
std::vector<uint32_t> oracle(const std::vector<uint8_t>& data) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data.data(), data.size());
    jpeg_read_header(&cinfo, TRUE);
    // jpeg_read_header fills in defaults and jpeg_start_decompress acts on them, so these choices
    // have to be made between the two calls.
    cinfo.out_color_space = cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);
    const int32_t channels = cinfo.output_components;
    std::vector<uint8_t> row(size_t(cinfo.output_width) * channels);
    std::vector<uint32_t> out;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&cinfo, &r, 1);
        for (uint32_t x = 0; x < cinfo.output_width; x++) {
            const uint8_t* p = row.data() + x * channels;
            // Multiplying by 0x010101 copies grey into the three colour bytes: 0x80 becomes
            // 0x808080.
            out.push_back(channels == 1 ? 0xFF000000u | p[0] * 0x010101u
                                        : 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

// Largest channel difference, and the mean over all channels.
struct difference {
    int32_t largest = 0;
    double mean = 0;
};
// Needs a to hold at least one pixel and b to be no shorter than a. Alpha counts as a fourth
// channel, so an error of 1 in red, green and blue with equal alpha gives a mean of 0.75.
difference compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    difference d;
    int64_t total = 0;
    for (size_t i = 0; i < a.size(); i++)
        for (int32_t shift : {0, 8, 16, 24}) {
            int32_t e = std::abs(int32_t(a[i] >> shift & 255) - int32_t(b[i] >> shift & 255));
            d.largest = std::max(d.largest, e);
            total += e;
        }
    d.mean = double(total) / double(a.size() * 4);
    return d;
}

// The inverse transforms differ in their rounding, and colour conversion
// adds up to two more steps.
constexpr int32_t TOLERANCE = 4;
// Catches a small error spread over the whole picture, which TOLERANCE alone would let through.
// With equal alpha, 0.15 over four channels allows 0.2 over the three colours.
constexpr double MEANTOLERANCE = 0.15;

// A failed ASSERT returns from this helper only, so the calling test goes on to its next case;
// what tells the cases apart in the output.
void expectnearlibjpeg(const jpegspec& s, const char* what) {
    std::vector<uint8_t> data = encode(s, testimage(s.width, s.height, s.channels, 3));
    std::vector<uint32_t> want = oracle(data);
    canvas c(s.width, s.height);
    ASSERT_EQ(c.decode(data), 0) << what;
    difference d = compare(c.inside(), want);
    if (getenv("SHOWDIFF")) printf("%s: %d %.3f\n", what, d.largest, d.mean);
    EXPECT_LE(d.largest, TOLERANCE) << what;
    EXPECT_LE(d.mean, MEANTOLERANCE) << what;
    EXPECT_TRUE(c.borderclean()) << what;
}

// Only the first component's factors change. The others stay 1 x 1, so hy and vy are the ratios by
// which chroma is reduced.
jpegspec sampled(int32_t width, int32_t height, int32_t hy, int32_t vy) {
    jpegspec s;
    s.width = width, s.height = height;
    s.h[0] = hy, s.v[0] = vy;
    return s;
}

// The sizes cover different edges. At 4:2:0, 64 x 48 is exactly 4 x 3 MCUs, 37 x 29 leaves partial
// MCUs on the right and at the bottom, and 5 x 3 is smaller than one block. At 3:1 an MCU is 24
// pixels wide, so even 64 ends inside one.
TEST(Jpeg, SequentialMatchesLibjpegAcrossSubsampling) {
    struct Case {
        int32_t hy, vy;
        const char* what;
    } cases[] = {
        {1, 1, "4:4:4"}, {2, 1, "4:2:2"}, {2, 2, "4:2:0"}, {1, 2, "4:4:0"}, {4, 1, "4:1:1"}, {3, 1, "3:1"},
    };
    for (const Case& k : cases)
        for (auto [w, h] : {std::pair{64, 48}, std::pair{37, 29}, std::pair{5, 3}}) {
            std::string what = std::string(k.what) + " " + std::to_string(w) + "x" + std::to_string(h);
            expectnearlibjpeg(sampled(w, h, k.hy, k.vy), what.c_str());
        }
}

// 33 rows is one more than a multiple of both 8 and 16, so the last row of MCUs supplies a single
// line in grey and in 4:2:0. Quality 100 makes each quantiser step 1, while quality 10 leaves few
// coefficients that are not zero.
TEST(Jpeg, GreyAndQualities) {
    for (int32_t quality : {10, 50, 95, 100}) {
        jpegspec grey;
        grey.width = 45, grey.height = 33, grey.channels = 1, grey.quality = quality;
        expectnearlibjpeg(grey, ("grey " + std::to_string(quality)).c_str());
        jpegspec colour = sampled(45, 33, 2, 2);
        colour.quality = quality;
        expectnearlibjpeg(colour, ("colour " + std::to_string(quality)).c_str());
    }
}

// The colour rounding of 4:2:0: each 2 x 2 block of pixels shares one pair
// of chroma samples, so a picture of flat 16 x 16 squares with its luma on
// a 2 x 2 grid comes out in 2 x 2 blocks of equal value.
TEST(Jpeg, FourTwoZeroChromaRepeatsOverTwoByTwo) {
    std::vector<uint8_t> pixels(32 * 32 * 3);
    for (int32_t y = 0; y < 32; y++)
        for (int32_t x = 0; x < 32; x++) {
            uint8_t* p = &pixels[(y * 32 + x) * 3];
            // Red is 20 or 220 and green 40 or 190. The squares line up with the 16 x 16 MCUs, so
            // no block contains an edge.
            p[0] = uint8_t(x / 16 * 200 + 20), p[1] = uint8_t(y / 16 * 150 + 40), p[2] = 90;
        }
    jpegspec s = sampled(32, 32, 2, 2);
    s.width = s.height = 32, s.quality = 100;
    canvas c(32, 32);
    ASSERT_EQ(c.decode(encode(s, pixels)), 0);
    for (int32_t y = 0; y < 32; y += 2)
        for (int32_t x = 0; x < 32; x += 2) {
            EXPECT_EQ(c.at(x, y), c.at(x + 1, y)) << x << "," << y;
            EXPECT_EQ(c.at(x, y), c.at(x, y + 1)) << x << "," << y;
        }
}

// Both modes store the same quantised coefficients, only in a different order, so the pixels have
// to be equal and not merely close.
TEST(Jpeg, ProgressiveGivesTheSequentialPixels) {
    for (auto [hy, vy] : {std::pair{1, 1}, std::pair{2, 2}, std::pair{2, 1}}) {
        jpegspec s = sampled(77, 51, hy, vy);
        const std::vector<uint8_t> image = testimage(77, 51, 3, 8);
        canvas sequential(77, 51), progressive(77, 51);
        ASSERT_EQ(sequential.decode(encode(s, image)), 0);
        s.progressive = true;
        std::vector<uint8_t> data = encode(s, image);
        // The start marker takes bytes 0 and 1, so byte 2 has to open the next marker.
        ASSERT_EQ(data[2], 0xFF);
        ASSERT_EQ(progressive.decode(data), 0);
        EXPECT_EQ(progressive.pixels, sequential.pixels) << hy << "x" << vy;
        expectnearlibjpeg(s, "progressive");
    }
    jpegspec grey;
    grey.width = 40, grey.height = 24, grey.channels = 1, grey.progressive = true;
    expectnearlibjpeg(grey, "progressive grey");
}

// Spectral selection in several bands and successive approximation in
// several steps, so every refinement path with end-of-band runs is taken.
TEST(Jpeg, SpectralSelectionAndSuccessiveApproximation) {
    // Ss and Se bound the band of coefficients. Al is the number of low bits still held back, and
    // Ah is the previous Al, or 0 in a band's first scan.
    auto scan = [](std::initializer_list<int> components, int ss, int se, int ah, int al) {
        jpeg_scan_info info{};
        info.comps_in_scan = int(components.size());
        int i = 0;
        for (int c : components) info.component_index[i++] = c;
        info.Ss = ss, info.Se = se, info.Ah = ah, info.Al = al;
        return info;
    };
    jpegspec s = sampled(64, 40, 2, 2);
    s.progressive = true;
    s.quality = 97;
    // Each band is refined down to Al = 0, so no bits are missing at the end. A luma coefficient
    // of 13 first arrives as 13 >> 3 = 1, worth 8; the refinements add bits 1, 0 and 1, giving 12,
    // 12 and 13.
    s.scans = {
        scan({0, 1, 2}, 0, 0, 0, 2), scan({0}, 1, 5, 0, 3),  scan({2}, 1, 63, 0, 2), scan({1}, 1, 63, 0, 1),
        scan({0}, 6, 63, 0, 3),      scan({0}, 1, 63, 3, 2), scan({0, 1, 2}, 0, 0, 2, 1), scan({2}, 1, 63, 2, 1),
        scan({0}, 1, 63, 2, 1),      scan({0}, 1, 63, 1, 0), scan({1}, 1, 63, 1, 0),   scan({0, 1, 2}, 0, 0, 1, 0),
        scan({2}, 1, 63, 1, 0),
    };
    const std::vector<uint8_t> image = testimage(64, 40, 3, 12);
    canvas progressive(64, 40);
    ASSERT_EQ(progressive.decode(encode(s, image)), 0);
    // The script has to be cleared as well as the flag, since encode lets a script decide the
    // mode.
    jpegspec sequential = s;
    sequential.progressive = false;
    sequential.scans.clear();
    canvas plain(64, 40);
    ASSERT_EQ(plain.decode(encode(sequential, image)), 0);
    EXPECT_EQ(progressive.pixels, plain.pixels);
    expectnearlibjpeg(s, "successive approximation");
}

// A sequential picture with one scan per component keeps its colour.
TEST(Jpeg, OneScanPerComponentDecodesInColour) {
    jpeg_scan_info scans[3] = {};
    for (int c = 0; c < 3; c++) {
        scans[c].comps_in_scan = 1;
        // The order is 2, 1, 0, so luma arrives last and no pixel can be finished before the final
        // scan.
        scans[c].component_index[0] = 2 - c;  // in any order
        scans[c].Ss = 0, scans[c].Se = 63;
    }
    for (auto [hy, vy] : {std::pair{1, 1}, std::pair{2, 2}}) {
        jpegspec s = sampled(50, 34, hy, vy);
        const std::vector<uint8_t> image = testimage(50, 34, 3, 4);
        canvas interleaved(50, 34), separate(50, 34);
        ASSERT_EQ(interleaved.decode(encode(s, image)), 0);
        // A scan of one component counts only the blocks that component needs. At 2 x 2 luma has 7
        // x 5 = 35 blocks here, while the interleaved scan pads it to 4 x 3 MCUs of four blocks,
        // 48 in all.
        s.scans.assign(scans, scans + 3);
        ASSERT_EQ(separate.decode(encode(s, image)), 0);
        EXPECT_EQ(separate.pixels, interleaved.pixels);
        expectnearlibjpeg(s, "one scan per component");
    }
}

TEST(Jpeg, RestartIntervalsDecodeTheSame) {
    for (bool progressive : {false, true})
        for (auto [hy, vy] : {std::pair{1, 1}, std::pair{2, 2}}) {
            jpegspec s = sampled(61, 45, hy, vy);
            s.progressive = progressive;
            const std::vector<uint8_t> image = testimage(61, 45, 3, 5);
            canvas plain(61, 45);
            ASSERT_EQ(plain.decode(encode(s, image)), 0);
            // DC prediction and end-of-band runs start afresh at each restart. At 2 x 2 the
            // interleaved picture has 4 x 3 = 12 MCUs, so 3 and 7 put restarts in the middle of a
            // row, and 7 also leaves a short last interval of 5.
            for (int32_t interval : {1, 3, 7}) {
                s.restartmcus = interval;
                std::vector<uint8_t> data = encode(s, image);
                canvas restarted(61, 45);
                ASSERT_EQ(restarted.decode(data), 0);
                EXPECT_EQ(restarted.pixels, plain.pixels) << interval << " progressive " << progressive;
            }
        }
}

TEST(Jpeg, ClippedToTheDestination) {
    for (bool progressive : {false, true}) {
        jpegspec s = sampled(100, 60, 2, 2);
        s.progressive = progressive;
        std::vector<uint8_t> data = encode(s, testimage(100, 60, 3, 6));
        canvas full(100, 60);
        ASSERT_EQ(full.decode(data), 0);
        // 37 x 21 ends five pixels into a 16 x 16 MCU both ways, so the clip falls inside an MCU.
        // A smaller destination is no error: it gets the top left part.
        canvas part(37, 21);
        ASSERT_EQ(part.decode(data), 0);
        for (int32_t y = 0; y < 21; y++)
            for (int32_t x = 0; x < 37; x++) ASSERT_EQ(part.at(x, y), full.at(x, y));
        EXPECT_TRUE(part.borderclean());
        int32_t w = 0, h = 0;
        // The size reported is the picture's own, not that of a clipped destination.
        picgetsize(data.data(), int32_t(data.size()), &w, &h);
        EXPECT_EQ(w, 100);
        EXPECT_EQ(h, 60);
    }
}

// Finds a marker's offset, -1 when absent.
int64_t findmarker(const std::vector<uint8_t>& data, uint8_t marker) {
    // Starts past the two-byte start marker and returns the offset of the 0xFF, so the marker's
    // code is at the result + 1 and its length field at + 2.
    for (size_t i = 2; i + 1 < data.size(); i++)
        if (data[i] == 0xFF && data[i + 1] == marker) return int64_t(i);
    return -1;
}

TEST(Jpeg, ArithmeticCodedPictureIsRefused) {
    jpegspec s;
    s.arithmetic = true;
    std::vector<uint8_t> data = encode(s, testimage(16, 16, 3, 1));
    if (findmarker(data, 0xC9) < 0) {
        // A library built without arithmetic coding: mark the frame so.
        s.arithmetic = false;
        data = encode(s, testimage(16, 16, 3, 1));
        data[findmarker(data, 0xC0) + 1] = 0xC9;
    }
    canvas c(16, 16);
    EXPECT_EQ(c.decode(data), -1);
    // The refusal has to come before any pixel is written, so the canvas still holds its fill
    // value.
    EXPECT_EQ(c.at(0, 0), SENTINEL);
}

TEST(Jpeg, BadHeadersAndTablesAreRefused) {
    jpegspec s = sampled(24, 24, 2, 2);
    const std::vector<uint8_t> good = encode(s, testimage(24, 24, 3, 2));
    const int64_t sof = findmarker(good, 0xC0), dht = findmarker(good, 0xC4), sos = findmarker(good, 0xDA);
    ASSERT_TRUE(sof > 0 && dht > 0 && sos > 0);
    // The first table is the standard one for luminance DC: lengths 0 1 5 1 1 ...
    ASSERT_EQ(good[dht + 4], 0x00);
    // This is the count of 3-bit codes; the 1-bit count is at dht + 5. The over-full case below
    // depends on these values.
    ASSERT_EQ(good[dht + 7], 5);
    struct Case {
        // Offset and new value of each byte to patch. Changing the code counts from 0 1 5 to 1 1 4
        // keeps the total at 6, so the table's length still fits, but 1/2 + 1/4 + 4/8 = 1.25
        // exceeds the code space. Marker 0xE5 turns the frame header into application data.
        std::vector<std::pair<int64_t, uint8_t>> changes;
        const char* what;
    } cases[] = {
        {{{sof + 4, 12}}, "12-bit samples"},
        {{{sof + 9, 4}}, "four components"},
        {{{sof + 6, 0}}, "height 0 (a later DNL)"},
        {{{sof + 11, 0x52}}, "sampling factor 5"},
        {{{sof + 12, 7}}, "quantisation table 7"},
        {{{dht + 5, 1}, {dht + 7, 4}}, "over-full Huffman code lengths"},
        {{{sos + 5, 9}}, "scan component not in the frame"},
        {{{sos + 6, 0x33}}, "scan uses a table never defined"},
        {{{sos + 4, 0}}, "scan with no component"},
        {{{sof + 1, 0xE5}}, "scan before any frame header"},
    };
    for (const Case& k : cases) {
        std::vector<uint8_t> bad = good;
        for (auto [offset, value] : k.changes) bad[offset] = value;
        canvas c(24, 24);
        EXPECT_EQ(c.decode(bad), -1) << k.what;
        EXPECT_EQ(c.at(0, 0), SENTINEL) << k.what;
        EXPECT_TRUE(c.borderclean()) << k.what;
    }
}

TEST(Jpeg, TruncatedAndDamagedDataNeverReadOutside) {
    for (bool progressive : {false, true}) {
        jpegspec s = sampled(40, 24, 2, 2);
        s.progressive = progressive;
        s.restartmcus = progressive ? 0 : 2;
        const std::vector<uint8_t> data = encode(s, testimage(40, 24, 3, 7));
        canvas full(40, 24);
        ASSERT_EQ(full.decode(data), 0);
        // Tries each shorter length, from no bytes at all to one byte missing. Either result code
        // is accepted, since a cut may come after enough data to show something.
        for (size_t n = 0; n < data.size(); n++) {
            std::vector<uint8_t> cut(data.begin(), data.begin() + n);
            canvas c(40, 24);
            int32_t result = c.decode(cut);
            ASSERT_TRUE(result == 0 || result == -1) << n;
            ASSERT_TRUE(c.borderclean()) << n;
            // A sequential picture cut short writes whole MCU rows or nothing.
            if (!progressive)
                for (int32_t y = 0; y < 24; y++)
                    for (int32_t x = 0; x < 40; x++)
                        if (c.at(x, y) != SENTINEL) {
                            // Pixels that were written have to be the final ones. This does not
                            // hold for a progressive picture, where a cut can lose refinement
                            // scans and leave coarser values.
                            ASSERT_EQ(c.at(x, y), full.at(x, y)) << n;
                        }
        }
        std::mt19937 random(9);
        // With three components the scan header takes 14 bytes. Starting at 12 keeps the frame
        // header and component list intact, while the last two header bytes and what follows,
        // including later progressive scans, can be hit.
        const int64_t start = findmarker(data, 0xDA) + 12;
        for (int32_t trial = 0; trial < 300; trial++) {
            std::vector<uint8_t> bad = data;
            for (int32_t k = 0; k < 3; k++) bad[start + random() % (bad.size() - start)] = uint8_t(random());
            canvas c(40, 24);
            int32_t result = c.decode(bad);
            ASSERT_TRUE(result == 0 || result == -1);
            ASSERT_TRUE(c.borderclean());
        }
    }
}

// Writes the seeds of the JPEG fuzz target (run by hand, see the picture tests).
TEST(Jpeg, DISABLED_WritesFuzzSeeds) {
    const std::string root = KOVO_SOURCE_DIR;
    jpegspec s = sampled(19, 13, 2, 2);
    s.quality = 60;
    s.restartmcus = 2;
    support::writefuzzseed(root, "jpeg", "baseline420", encode(s, testimage(19, 13, 3, 1)));
    // The same spec is reused, so the restart interval has to be cleared for the progressive seed.
    s.restartmcus = 0;
    s.progressive = true;
    support::writefuzzseed(root, "jpeg", "progressive", encode(s, testimage(19, 13, 3, 2)));
    jpegspec grey;
    grey.width = 11, grey.height = 9, grey.channels = 1, grey.quality = 50;
    support::writefuzzseed(root, "jpeg", "grey", encode(grey, testimage(11, 9, 1, 3)));
    jpeg_scan_info scans[3] = {};
    for (int c = 0; c < 3; c++) {
        scans[c].comps_in_scan = 1;
        scans[c].component_index[0] = c;
        scans[c].Se = 63;
    }
    jpegspec separate = sampled(10, 10, 1, 1);
    separate.quality = 50;
    separate.scans.assign(scans, scans + 3);
    support::writefuzzseed(root, "jpeg", "scanpercomponent", encode(separate, testimage(10, 10, 3, 4)));
}

}  // namespace
