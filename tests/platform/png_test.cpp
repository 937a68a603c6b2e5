/*
 * Checks the PNG decoder against libpng. A pngspec describes a picture, writepng encodes it with
 * libpng, and the bytes then go both to readpng, whose pixels are the reference, and to a canvas
 * that runs the decoder under test. Pixels are compared as 0xAARRGGBB. Headers and streams that
 * libpng would not write are put together chunk by chunk with handmade. Further tests cut the data
 * short, clip it to a smaller destination, or write seed files for fuzzing.
 */
#include "platform/png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <random>
#include <vector>

#include "platform/crc.h"
#include "tests/platform/canvas.h"
#include "tests/support/pictures.h"
#include "tests/support/support.h"

namespace {

// The defaults describe a 1 x 1 RGB picture, but rows starts empty and must be filled to height x
// rowbytesof before writepng, which points libpng straight into it.
struct pngspec {
    int32_t width = 1, height = 1;
    int32_t colourtype = PNG_COLOR_TYPE_RGB;
    int32_t depth = 8;
    bool interlaced = false;
    int32_t filters = PNG_ALL_FILTERS;
    size_t idatsize = 8192;            // compression buffer, so the chunk size of IDAT
    std::vector<uint8_t> rows;         // packed rows, height x rowbytes
    std::vector<uint32_t> palette;     // 0xRRGGBB
    // May be shorter than palette; entries without an alpha are opaque.
    std::vector<uint8_t> transparency; // palette alphas
    // Chooses the other form of transparency, for grey and RGB: pixels equal to the colour in
    // transparent become see-through.
    bool transparentcolour = false;
    png_color_16 transparent{};
};

// Grey and palette pictures share the default of one sample per pixel.
int32_t channelsof(int32_t colourtype) {
    switch (colourtype) {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

// Rounds up to whole bytes, since each row starts on a byte of its own. 13 pixels of depth 1 give
// (13 + 7) / 8 = 2 bytes. The filter byte that PNG puts before each row is not counted.
size_t rowbytesof(const pngspec& s) { return (size_t(s.width) * channelsof(s.colourtype) * s.depth + 7) / 8; }

// libpng writes the picture into memory.
std::vector<uint8_t> writepng(const pngspec& s) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here. The caller then gets an empty vector, which
    // expectsameaslibpng treats as a failure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // The output vector travels as libpng's io pointer, because a lambda passed as a plain
    // function pointer cannot capture it.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t n) {
            auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, s.width, s.height, s.depth, s.colourtype,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, 0, s.filters);
    png_set_compression_buffer_size(png, s.idatsize);
    std::vector<png_color> palette;
    // The casts keep the low 8 bits, so 0x112233 becomes 0x11, 0x22, 0x33.
    for (uint32_t c : s.palette) palette.push_back({png_byte(c >> 16), png_byte(c >> 8), png_byte(c)});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!s.transparency.empty())
        png_set_tRNS(png, info, s.transparency.data(), int(s.transparency.size()), nullptr);
    // The same libpng call serves both kinds of transparency: above it takes a list of palette
    // alphas, here a single colour and no list.
    if (s.transparentcolour) png_set_tRNS(png, info, nullptr, 0, const_cast<png_color_16*>(&s.transparent));
    // Palette and transparency have to be set before this call, as their chunks stand ahead of the
    // image data.
    png_write_info(png, info);
    std::vector<png_bytep> rows(s.height);
    // The pointers lead to full, uninterlaced rows. png_write_image makes the Adam7 passes from
    // them itself, which is why it needs the whole picture at once.
    for (int32_t y = 0; y < s.height; y++) rows[y] = const_cast<png_bytep>(s.rows.data() + y * rowbytesof(s));
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// libpng reads it back as 0xAARRGGBB.
std::vector<uint32_t> readpng(const std::vector<uint8_t>& data, int32_t* width, int32_t* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // On failure here or in the second step the result is empty and width and height keep the
    // caller's values. A caller that set them to 0 sees the failure as a wrong width.
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return {};
    image.format = PNG_FORMAT_BGRA;  // bytes B, G, R, A: one little-endian 0xAARRGGBB
    std::vector<uint32_t> pixels(size_t(image.width) * image.height);
    // No background is given, so alpha is kept, and a row stride of 0 means rows packed without
    // gaps.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    *width = int32_t(image.width);
    *height = int32_t(image.height);
    return pixels;
}

// The same arguments give the same picture, because the generator is seeded and its sequence is
// fixed by the C++ standard. A failing case can therefore be repeated.
pngspec randompicture(int32_t width, int32_t height, int32_t colourtype, int32_t depth, uint32_t seed) {
    std::mt19937 random(seed);
    pngspec s;
    s.width = width, s.height = height, s.colourtype = colourtype, s.depth = depth;
    s.rows.resize(rowbytesof(s) * height);
    for (uint8_t& b : s.rows) b = uint8_t(random());
    if (colourtype == PNG_COLOR_TYPE_PALETTE) {
        // One colour for every value a sample can take, so no random index falls outside the
        // palette. Depth 4 gives 16 colours, and the loop below gives alphas to the first 8 of
        // them.
        for (int32_t i = 0; i < (1 << depth); i++) s.palette.push_back(random() & 0xFFFFFF);
        for (int32_t i = 0; i < (1 << depth) / 2; i++) s.transparency.push_back(uint8_t(random()));
    }
    // Smooth runs too, so every filter has something to do.
    for (size_t i = 0; i < s.rows.size() / 2; i++) s.rows[i] = uint8_t(i / 7);
    return s;
}

// A failed ASSERT leaves only this helper, so the caller's loop goes on with its next picture. The
// text in what tells the cases apart in the output.
void expectsameaslibpng(const pngspec& s, const char* what) {
    std::vector<uint8_t> data = writepng(s);
    ASSERT_FALSE(data.empty()) << what;
    int32_t w = 0, h = 0;
    std::vector<uint32_t> oracle = readpng(data, &w, &h);
    ASSERT_EQ(w, s.width) << what;
    canvas c(s.width, s.height);
    ASSERT_EQ(c.decode(data), 0) << what;
    for (int32_t y = 0; y < s.height; y++)
        for (int32_t x = 0; x < s.width; x++)
            ASSERT_EQ(c.at(x, y), oracle[size_t(y) * s.width + x]) << what << " at " << x << "," << y;
    // The pixel loop sees only the picture; this also catches writes around it.
    EXPECT_TRUE(c.borderclean()) << what;
}

TEST(Png, SameAsLibpngForEveryColourTypeDepthAndInterlace) {
    struct Case {
        int32_t colourtype, depth;
    } cases[] = {
        {PNG_COLOR_TYPE_GRAY, 1}, {PNG_COLOR_TYPE_GRAY, 2},    {PNG_COLOR_TYPE_GRAY, 4},
        {PNG_COLOR_TYPE_GRAY, 8}, {PNG_COLOR_TYPE_RGB, 8},     {PNG_COLOR_TYPE_PALETTE, 1},
        {PNG_COLOR_TYPE_PALETTE, 2}, {PNG_COLOR_TYPE_PALETTE, 4}, {PNG_COLOR_TYPE_PALETTE, 8},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 8}, {PNG_COLOR_TYPE_RGB_ALPHA, 8},
    };
    // Odd widths make rows of low depth end inside a byte: 13 pixels of depth 1 use 13 of 16 bits.
    // Small pictures leave Adam7 passes without pixels; at 1 x 1 only the first pass has one.
    struct Size {
        int32_t width, height;
    } sizes[] = {{1, 1}, {13, 11}, {37, 5}, {3, 29}};
    uint32_t seed = 1;
    for (const Case& k : cases)
        for (const Size& size : sizes)
            for (bool interlaced : {false, true}) {
                // The seed grows with each picture, so the 11 formats, 4 sizes and 2 interlace
                // modes give 88 pictures with seeds 1 to 88.
                pngspec s = randompicture(size.width, size.height, k.colourtype, k.depth, seed++);
                s.interlaced = interlaced;
                std::string what = "type " + std::to_string(k.colourtype) + " depth " + std::to_string(k.depth) +
                                   " " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                                   (interlaced ? " Adam7" : "");
                expectsameaslibpng(s, what.c_str());
            }
}

TEST(Png, EachFilterAndManySmallIdatChunks) {
    const int32_t filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH};
    for (int32_t filter : filters)
        for (int32_t type : {PNG_COLOR_TYPE_RGB_ALPHA, PNG_COLOR_TYPE_GRAY}) {
            // The two formats differ in how far back a filter looks for the pixel to the left: 4
            // bytes for RGBA, and 1 byte for grey of depth 4, where two pixels share a byte.
            pngspec s = randompicture(41, 23, type, type == PNG_COLOR_TYPE_GRAY ? 4 : 8, uint32_t(filter + type));
            s.filters = filter;
            // The compressed stream is cut every 37 bytes without regard to rows, so the decoder
            // has to carry its state from one chunk to the next.
            s.idatsize = 37;
            expectsameaslibpng(s, ("filter " + std::to_string(filter)).c_str());
        }
}

TEST(Png, TransparencyChunks) {
    pngspec grey = randompicture(16, 16, PNG_COLOR_TYPE_GRAY, 8, 5);
    grey.transparentcolour = true;
    // Taking the key from the picture makes sure that it matches something. Byte 3 lies in the
    // first smooth run, so the key is 0 and at least the first seven pixels have it.
    grey.transparent.gray = grey.rows[3];
    expectsameaslibpng(grey, "grey");

    pngspec rgb = randompicture(8, 8, PNG_COLOR_TYPE_RGB, 8, 6);
    // Gives every pixel the key colour, so the whole picture is transparent.
    for (size_t i = 0; i < rgb.rows.size(); i += 3) rgb.rows[i] = rgb.rows[i + 1] = rgb.rows[i + 2] = 0x40;
    rgb.transparentcolour = true;
    rgb.transparent.red = rgb.transparent.green = rgb.transparent.blue = 0x40;
    expectsameaslibpng(rgb, "rgb");
}

TEST(Png, TwoByTwoGreyOfDepthOne) {
    pngspec s;
    s.width = s.height = 2, s.colourtype = PNG_COLOR_TYPE_GRAY, s.depth = 1;
    // The leftmost pixel is the highest bit: 0x40 is binary 01 followed by six unused bits. A
    // sample of 1 at depth 1 widens to full white, not to 1.
    s.rows = {0x40, 0x80};  // 0 1 / 1 0
    canvas c(2, 2);
    ASSERT_EQ(c.decode(writepng(s)), 0);
    EXPECT_EQ(c.at(0, 0), 0xFF000000u);
    EXPECT_EQ(c.at(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(c.at(0, 1), 0xFFFFFFFFu);
    EXPECT_EQ(c.at(1, 1), 0xFF000000u);
}

TEST(Png, PaletteWithOneTransparencyByte) {
    pngspec s;
    s.width = 3, s.height = 1, s.colourtype = PNG_COLOR_TYPE_PALETTE, s.depth = 8;
    s.palette = {0x112233, 0x445566, 0x778899};
    // Covers index 0 only. That pixel keeps its colour under an alpha of 0, and indices 1 and 2
    // come out opaque.
    s.transparency = {0};
    s.rows = {0, 1, 2};
    canvas c(3, 1);
    ASSERT_EQ(c.decode(writepng(s)), 0);
    EXPECT_EQ(c.at(0, 0), 0x00112233u);
    EXPECT_EQ(c.at(1, 0), 0xFF445566u);
    EXPECT_EQ(c.at(2, 0), 0xFF778899u);
}

// A small chunk writer for pictures libpng will not make.
void putchunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
    // PNG stores its numbers with the highest byte first.
    auto be32 = [&](uint32_t v) {
        for (int32_t s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
    };
    // The length counts the body alone, while the checksum below covers the type and the body.
    // That is why the two are joined in typed first.
    be32(uint32_t(body.size()));
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    // The table must exist before crc32buffer runs; making it here spares the callers that step.
    crc32maketable();
    be32(crc32buffer(typed.data(), typed.size()));
}

// Nothing is checked here, so a wrong header or stream reaches the decoder with correct chunk
// lengths and checksums around it.
std::vector<uint8_t> handmade(std::vector<uint8_t> header, const std::vector<uint8_t>& idat) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    putchunk(out, "IHDR", header);
    putchunk(out, "IDAT", idat);
    putchunk(out, "IEND", {});
    return out;
}

TEST(Png, RefusedHeaders) {
    // 1 x 1, depth, colour type, compression, filter, interlace.
    auto header = [](uint8_t depth, uint8_t type, uint8_t interlace) {
        return std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 1, depth, type, 0, 0, interlace};
    };
    // Every header below gets this same data. The last check decodes it to one black pixel under a
    // good header, so a refusal comes from the header alone.
    const std::vector<uint8_t> stored = {0x78, 0x01, 0x01, 0x02, 0x00, 0xFD, 0xFF, 0x00, 0x00};
    // Headers that change the size or the compression method are spelled out in full, as the
    // lambda fixes both. In the wide case the width is 65536, and four bytes per pixel make a row
    // of 262144 bytes.
    struct Case {
        std::vector<uint8_t> header;
        const char* what;
    } cases[] = {
        {header(16, 0, 0), "16-bit"},
        {header(8, 0, 2), "interlace method 2"},
        {header(4, 2, 0), "depth 4 RGB"},
        {header(8, 5, 0), "colour type 5"},
        {{0, 0, 0, 0, 0, 0, 0, 1, 8, 0, 0, 0, 0}, "width 0"},
        {{0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 1, 0, 0}, "compression 1"},
        {{0, 0x01, 0, 0, 0, 0, 0, 1, 8, 6, 0, 0, 0}, "row wider than 65535 bytes"},
        {{0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 8, 0, 0, 0, 0}, "width 2^31 - 1"},
    };
    for (const Case& k : cases) {
        canvas c(1, 1);
        EXPECT_EQ(c.decode(handmade(k.header, stored)), -1) << k.what;
        // A refused picture must also leave the destination untouched.
        EXPECT_EQ(c.at(0, 0), SENTINEL) << k.what;
    }
    canvas c(1, 1);
    ASSERT_EQ(c.decode(handmade(header(8, 0, 0), stored)), 0);  // the same stream is fine
    EXPECT_EQ(c.at(0, 0), 0xFF000000u);
}

TEST(Png, DamagedCompressedDataIsAnError) {
    // A 2 x 2 grey picture of depth 8. Unpacked, each row is a filter byte and two samples, so a
    // full stream holds 6 bytes.
    const std::vector<uint8_t> header = {0, 0, 0, 2, 0, 0, 0, 2, 8, 0, 0, 0, 0};
    struct Case {
        std::vector<uint8_t> idat;
        const char* what;
    } cases[] = {
        {{0x78, 0x01, 0x01, 0x06, 0x00, 0x00, 0x00, 1, 2, 3, 4, 5, 6}, "stored block with bad NLEN"},
        {{0x78, 0x01, 0x07, 0x00}, "reserved block type"},
        {{0x78, 0x01, 0x01, 0x06, 0x00, 0xF9, 0xFF, 5, 0, 0, 0, 0, 0}, "unknown filter type"},
    };
    for (const Case& k : cases) {
        canvas c(2, 2);
        EXPECT_EQ(c.decode(handmade(header, k.idat)), -1) << k.what;
    }
}

TEST(Png, TruncatedDataKeepsTheRowsBeforeTheCut) {
    pngspec s = randompicture(30, 20, PNG_COLOR_TYPE_RGB, 8, 77);
    s.filters = PNG_FILTER_NONE;
    std::vector<uint8_t> data = writepng(s);
    int32_t w, h;
    std::vector<uint32_t> oracle = readpng(data, &w, &h);
    // Tries every length from no data at all to one byte short, so cuts fall inside the signature,
    // chunk headers, data and checksums alike.
    for (size_t n = 0; n < data.size(); n++) {
        std::vector<uint8_t> cut(data.begin(), data.begin() + n);
        canvas c(30, 20);
        int32_t result = c.decode(cut);
        // Either result is allowed at each cut. What must hold is that the border stays clean and
        // that no row is left half written.
        ASSERT_TRUE(result == 0 || result == -1) << n;
        ASSERT_TRUE(c.borderclean()) << n;
        // Rows are whole or untouched.
        for (int32_t y = 0; y < 20; y++) {
            // The first pixel decides for its row: if it changed, all 30 pixels must match libpng,
            // and if not, all 30 must still be SENTINEL.
            bool written = c.at(0, y) != SENTINEL;
            for (int32_t x = 0; x < 30; x++)
                ASSERT_EQ(c.at(x, y), written ? oracle[y * 30 + x] : SENTINEL) << n << " row " << y;
        }
    }
}

TEST(Png, ClippedToTheDestination) {
    for (bool interlaced : {false, true}) {
        pngspec s = randompicture(100, 100, PNG_COLOR_TYPE_RGB_ALPHA, 8, 9);
        s.interlaced = interlaced;
        std::vector<uint8_t> data = writepng(s);
        int32_t w, h;
        std::vector<uint32_t> oracle = readpng(data, &w, &h);
        canvas c(50, 50);
        // A picture larger than the destination is no error; the part that fits is drawn.
        ASSERT_EQ(c.decode(data), 0);
        for (int32_t y = 0; y < 50; y++)
            for (int32_t x = 0; x < 50; x++) ASSERT_EQ(c.at(x, y), oracle[y * 100 + x]);
        EXPECT_TRUE(c.borderclean());
        int32_t gw = 0, gh = 0;
        // Reports the size stored in the picture, whatever the destination can hold.
        picgetsize(data.data(), int32_t(data.size()), &gw, &gh);
        EXPECT_EQ(gw, 100);
        EXPECT_EQ(gh, 100);
    }
}

// Writes the seeds of the PNG fuzz target (run by hand, see the picture tests).
TEST(Png, DISABLED_WritesFuzzSeeds) {
    const std::string root = KOVO_SOURCE_DIR;
    struct Seed {
        const char* name;
        int32_t colourtype, depth, width, height;
        bool interlaced;
    } seeds[] = {
        {"grey1", PNG_COLOR_TYPE_GRAY, 1, 9, 5, false},
        {"palette4", PNG_COLOR_TYPE_PALETTE, 4, 7, 6, false},
        {"rgbadam7", PNG_COLOR_TYPE_RGB_ALPHA, 8, 9, 9, true},
        {"greyalpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 5, 4, false},
        {"rgb", PNG_COLOR_TYPE_RGB, 8, 6, 5, true},
    };
    // Fixed seeds from 50 upward, so a new run makes the same pictures.
    uint32_t seed = 50;
    for (const Seed& k : seeds) {
        pngspec s = randompicture(k.width, k.height, k.colourtype, k.depth, seed++);
        s.interlaced = k.interlaced;
        s.idatsize = 40;
        if (k.colourtype == PNG_COLOR_TYPE_RGB) {
            s.transparentcolour = true;
            // The key is the first pixel's colour, so the transparent path is taken. Its bytes lie
            // in the first smooth run, which makes the key black and the first two pixels
            // transparent.
            s.transparent.red = s.rows[0], s.transparent.green = s.rows[1], s.transparent.blue = s.rows[2];
        }
        support::writefuzzseed(root, "png", k.name, writepng(s));
    }
}

}  // namespace
