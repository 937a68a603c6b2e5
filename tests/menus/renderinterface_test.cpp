// The menus' render interface over a recording GL: TGA and tile textures,
// scissoring, texture keeping across a mode change and the GL guard; and
// that nothing is drawn where the video mode has no OpenGL.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "menus/introvideo.h"
#include "menus/renderinterface.h"
#include "menus/shellinterfaces.h"
#include "tests/menus/recordinggl.h"
#include "tests/rocket/fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/support.h"

namespace {

using Rocket::Core::String;
using Rocket::Core::TextureHandle;
using Rocket::Core::Vector2i;

// The string serves as a byte container here; zero bytes inside the picture are kept because the
// length comes from the iterators.
std::string bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A TGA with texel values in storage order (0xAARRGGBB, written B, G, R, A).
std::vector<uint8_t> tga(int32_t type, int32_t width, int32_t height, int32_t bits, int32_t descriptor,
                         std::vector<uint32_t> values) {
    support::tgapicture p;
    p.type = type, p.width = width, p.height = height, p.bits = bits, p.descriptor = descriptor;
    p.values = std::move(values);
    return support::maketga(p);
}

// Puts the R, G, B, A bytes back into the 0xAARRGGBB form that tga() takes, so both sides of a
// comparison read alike: bytes 22 33 44 11 give 0x11223344. The coordinates are not checked and
// must lie within the picture.
uint32_t texel(const menuimage& image, int32_t x, int32_t y) {
    const uint8_t* p = image.rgba.data() + (size_t(y) * size_t(image.width) + size_t(x)) * 4;
    return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

TEST(MenuTga, DecodesTrueColourAndRefusesTheRest) {
    // 2 x 2, stored bottom row first unless descriptor bit 5 is set.
    const std::vector<uint32_t> values = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00};
    {
        // At 24 bits the top byte of each value is not stored, so 0x11223344 has to come back as
        // 0xFF223344.
        const std::vector<uint8_t> file = tga(2, 2, 2, 24, 0, values);
        menuimage image;
        ASSERT_EQ(menudecodetga(file.data(), file.size(), &image), kTgaOk);
        ASSERT_EQ(image.width, 2);
        ASSERT_EQ(image.height, 2);
        // Bottom-up: the file's first row is the picture's last; every texel opaque.
        EXPECT_EQ(texel(image, 0, 1), 0xFF223344u);
        EXPECT_EQ(texel(image, 1, 1), 0xFF667788u);
        EXPECT_EQ(texel(image, 0, 0), 0xFFAABBCCu);
        EXPECT_EQ(texel(image, 1, 0), 0xFFEEFF00u);
    }
    {
        // In the descriptor 0x28, 0x20 is the top-left origin bit and the low bits give 8 bits of
        // alpha.
        const std::vector<uint8_t> file = tga(2, 2, 2, 32, 0x28, values);
        menuimage image;
        ASSERT_EQ(menudecodetga(file.data(), file.size(), &image), kTgaOk);
        // Top-left origin keeps the file's row order and the alpha.
        EXPECT_EQ(texel(image, 0, 0), 0x11223344u);
        EXPECT_EQ(texel(image, 1, 0), 0x55667788u);
        EXPECT_EQ(texel(image, 0, 1), 0x99AABBCCu);
        EXPECT_EQ(texel(image, 1, 1), 0xDDEEFF00u);
    }
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int32_t result;
    };
    std::vector<uint8_t> shortfile = tga(2, 2, 2, 24, 0, values);
    // 2 x 2 texels of 3 bytes need 12 bytes and 11 are left, so the size check has to be exact to
    // the byte.
    shortfile.pop_back();
    std::vector<uint8_t> huge = tga(2, 2, 2, 32, 0, values);
    // The texels would take 17179344900 bytes. In signed 32-bit arithmetic that wraps to -524284,
    // which would pass as smaller than the file, so the size needs wider arithmetic.
    huge[12] = huge[13] = huge[14] = huge[15] = 0xFF;  // 65535 x 65535 over 16 bytes of texels
    std::vector<uint8_t> bigid = tga(2, 2, 2, 24, 0, values);
    // Byte 0 is the length of the ID that follows the 18-byte header. Skipping 255 bytes leads far
    // beyond the 12 bytes of texels.
    bigid[0] = 0xFF;  // an image ID running past the end
    std::vector<uint8_t> bigmap = tga(2, 2, 2, 24, 0, values);
    // Byte 1 announces a colour map, bytes 5 and 6 give 65535 entries and byte 7 gives 32 bits for
    // each. That makes 262140 bytes to skip, even though a true-colour picture has no use for the
    // map.
    bigmap[1] = 1, bigmap[5] = bigmap[6] = 0xFF, bigmap[7] = 32;  // a colour map past the end
    // The result codes keep three refusals apart: a wrong picture type, too few bits and damage.
    // The last case has 17 bytes, one less than a TGA header.
    const Case cases[] = {
        {"run-length encoded", tga(10, 2, 2, 24, 0, values), kTgaNotTrueColour},
        {"colour-mapped", tga(1, 2, 2, 8, 0, {0, 1, 2, 3}), kTgaNotTrueColour},
        {"16 bits", tga(2, 2, 2, 16, 0, {1, 2, 3, 4}), kTgaTooFewBits},
        {"one byte short", shortfile, kTgaDamaged},
        {"no width", tga(2, 0, 2, 24, 0, {}), kTgaDamaged},
        {"size beyond the data", huge, kTgaDamaged},
        {"image ID past the end", bigid, kTgaDamaged},
        {"colour map past the end", bigmap, kTgaDamaged},
        {"header cut short", std::vector<uint8_t>(shortfile.begin(), shortfile.begin() + 17), kTgaDamaged},
    };
    for (const Case& c : cases) {
        menuimage image;
        EXPECT_EQ(menudecodetga(c.file.data(), c.file.size(), &image), c.result) << c.what;
        // After a refusal the image must hold no texels, so that a caller cannot upload half a
        // picture.
        EXPECT_TRUE(image.rgba.empty()) << c.what;
    }
    EXPECT_STREQ(menutgaerrortext(kTgaNotTrueColour), "Only 24/32bit uncompressed TGAs are supported.");
    EXPECT_STREQ(menutgaerrortext(kTgaTooFewBits), "Only 24 and 32bit textures are supported");
}

TEST(MenuTileSource, ReadsTileAndRangeSourcesWithinTheTiles) {
    struct Case {
        const char* source;
        bool ok;
        int32_t first, count;
    };
    // A range counts downward from its first number, which explains the limits: "2,3" means 2, 1,
    // 0 and passes, "1,3" would reach -1, and "-9498,3" would reach -9500 while -9499 is the last
    // one. Counts run from 1 to 64. Text after a question mark is ignored, as "tile:1234?5" shows.
    const Case cases[] = {
        {"tile:1234?5", true, 1234, 1},
        {"tile:-3281", true, -3281, 1},
        {"tile:9499", true, 9499, 1},
        {"tile:0", true, 0, 1},
        {"tile:9500", false, 0, 0},
        {"tile:-9500", false, 0, 0},
        {"tile:99999999999", false, 0, 0},
        {"tile:", false, 0, 0},
        {"tile:x", false, 0, 0},
        {"tile:--1", false, 0, 0},
        {"tileRange:2010,3", true, 2010, 3},
        {"tileRange:-2010,3", true, -2010, 3},
        {"tileRange:2,3", true, 2, 3},
        {"tileRange:1,3", false, 0, 0},     // would run to tile -1
        {"tileRange:-9498,3", false, 0, 0},  // past the last tile
        {"tileRange:100,0", false, 0, 0},
        {"tileRange:100,-2", false, 0, 0},
        {"tileRange:100,64", true, 100, 64},
        {"tileRange:100,65", false, 0, 0},
        {"tileRange:100", false, 0, 0},
        {"tileRange:100,", false, 0, 0},
        {"images/strip.tga", false, 0, 0},
        {"Tile:5", false, 0, 0},
    };
    for (const Case& c : cases) {
        tilesource s;
        // Stops at the first wrong verdict, because the fields of s mean nothing after an
        // unexpected refusal.
        ASSERT_EQ(parsetilesource(c.source, &s), c.ok) << c.source;
        if (!c.ok) continue;
        EXPECT_EQ(s.first, c.first) << c.source;
        EXPECT_EQ(s.count, c.count) << c.source;
    }
}

// Tiles of a test: a picture of one colour per tile, numbered by absolute value.
struct fakestile {
    int32_t tile, width, height;
};
// Both lists are globals because the reader is installed as a plain function and has no object to
// look in. The fixture clears them before each test.
std::vector<fakestile> faketiles;
// Gets an entry per call of the reader, which includes calls that just ask for the size and calls
// for tiles without a picture.
std::vector<int32_t> tilesread;

// The low byte of the number becomes red, so 2010, which is 0x7DA, gives 0xFFDA0080. Alpha is
// full, which keeps each tile apart from the value 0 of an empty texel. Numbers 256 apart share a
// colour.
uint32_t tilecolour(int32_t tile) { return 0xFF000000u | uint32_t(tile & 0xFF) << 16 | 0x80u; }

// Can be called with a null dest to learn the size alone, before there is a buffer. Returns 1 for
// a tile in the list; otherwise 0, with width and height left as they were.
int32_t readfaketile(int32_t tile, int32_t* width, int32_t* height, uint8_t* dest) {
    tilesread.push_back(tile);
    for (const fakestile& t : faketiles) {
        if (t.tile != tile) continue;
        *width = t.width, *height = t.height;
        if (dest)
            for (int32_t i = 0; i < t.width * t.height; i++) {
                const uint32_t c = tilecolour(tile);
                // Stores the bytes in the order R, G, B, A, the order texel() reads them in.
                dest[i * 4] = uint8_t(c >> 16), dest[i * 4 + 1] = uint8_t(c >> 8), dest[i * 4 + 2] = uint8_t(c);
                dest[i * 4 + 3] = uint8_t(c >> 24);
            }
        return 1;
    }
    return 0;
}

// A test makes its ShellRenderInterface as a local variable. It therefore comes after the
// recording GL and the Rocket interfaces are in place and is gone before TearDown takes them away.
class MenuRender : public testing::Test {
protected:
    void SetUp() override {
        recordinggl::install();
        menusettilereader(readfaketile);
        // The lists outlive a test because they are globals, so they are emptied here rather than
        // trusted to be empty.
        faketiles.clear();
        tilesread.clear();
        Rocket::Core::SetSystemInterface(&system);
        Rocket::Core::SetFileInterface(&files);
    }
    void TearDown() override {
        Rocket::Core::SetFileInterface(nullptr);
        Rocket::Core::SetSystemInterface(nullptr);
        menusettilereader(nullptr);
        recordinggl::remove();
    }
    // The RGBA bytes last uploaded into a texture name.
    static const recordinggl::texture& uploaded(TextureHandle handle) {
        // The texture handle is the GL name itself. For a name that was never uploaded this
        // creates an empty entry, so a test sees no bytes instead of crashing.
        return recordinggl::current().textures[GLuint(handle)];
    }
    rockettest::TestSystem system;
    rockettest::MemoryFiles files;
};

TEST_F(MenuRender, TileRangeLaysTheTilesSideBySideCentredInTheirCells) {
    // The widest tile, 48, sets the cell width and the tallest, 40, the height, so three cells
    // make 144 x 40. The first tile has (48 - 32) / 2 = 8 empty columns on each side. The third
    // starts at 96 + 4 = 100 and, being 24 high, at row (40 - 24) / 2 = 8.
    faketiles = {{2010, 32, 40}, {2009, 48, 40}, {2008, 40, 24}};
    menuimage strip;
    ASSERT_TRUE(maketilepicture({2010, 3}, &strip));
    ASSERT_EQ(strip.width, 144);
    ASSERT_EQ(strip.height, 40);
    struct Probe {
        int32_t x, y;
        uint32_t colour;
    };
    // The probes sit on both sides of the edges: column 7 is empty and 8 is tile 2010, 39 is still
    // tile and 40 is empty. In the third cell rows 7 and 32 are empty while 8 and 31 are tile.
    const Probe probes[] = {
        {7, 20, 0}, {8, 0, tilecolour(2010)}, {39, 39, tilecolour(2010)}, {40, 20, 0},
        {48, 0, tilecolour(2009)}, {95, 39, tilecolour(2009)},
        {99, 8, 0}, {100, 7, 0}, {100, 8, tilecolour(2008)}, {139, 31, tilecolour(2008)}, {139, 32, 0}, {140, 8, 0},
    };
    for (const Probe& p : probes) EXPECT_EQ(texel(strip, p.x, p.y), p.colour) << p.x << "," << p.y;

    // One tile without a picture spoils the strip.
    faketiles.pop_back();
    // The strip still holds the picture made above, so this also shows that a failure clears the
    // old contents.
    EXPECT_FALSE(maketilepicture({2010, 3}, &strip));
    EXPECT_TRUE(strip.rgba.empty());
}

TEST_F(MenuRender, LoadTextureFallsBackToTilesAndUploadsThePicture) {
    // No file is put into the fixture's files here, so the name can be satisfied by the tile
    // reader alone.
    faketiles = {{1234, 3, 2}};
    ShellRenderInterface render;
    TextureHandle handle = 0;
    Vector2i size;
    ASSERT_TRUE(render.LoadTexture(handle, size, "tile:1234?5"));
    EXPECT_EQ(size, Vector2i(3, 2));
    EXPECT_NE(handle, 0u);
    EXPECT_TRUE(render.OwnsTexture(handle));
    // 3 x 2 texels of 4 bytes make 24. The first byte is the red of tile 1234, which is 0x4D2, so
    // 0xD2.
    ASSERT_EQ(uploaded(handle).bytes.size(), 24u);
    EXPECT_EQ(uploaded(handle).bytes[0], uint8_t(1234 & 0xFF));
    EXPECT_EQ(tilesread.back(), 1234);
    // Filters and wrapping of every menu texture.
    auto params = recordinggl::callsof("glTexParameteri");
    // Each logged call holds target, parameter and value, so args[2] is the value that was set.
    // The first call is a filter and the last a wrapping mode.
    ASSERT_EQ(params.size(), 4u);
    EXPECT_EQ(params[0].args[2], double(GL_LINEAR));
    EXPECT_EQ(params[3].args[2], double(GL_CLAMP_TO_EDGE));

    EXPECT_FALSE(render.LoadTexture(handle, size, "tile:4321"));  // no picture
    EXPECT_FALSE(render.LoadTexture(handle, size, "images/missing.tga"));
    // The two failed loads must not be counted, and the handle they were given is used again below
    // to release the first texture.
    EXPECT_EQ(render.OwnedTextureCount(), 1u);
    render.ReleaseTexture(handle);
    EXPECT_FALSE(render.OwnsTexture(handle));
    EXPECT_EQ(recordinggl::callsof("glDeleteTextures").back().args, std::vector<double>{double(handle)});
}

TEST_F(MenuRender, LoadTextureReadsTgaFilesAndLogsWhatItRefuses) {
    // The picture is 1 x 2 with the blue row stored first. Descriptor 0 means bottom-up, so the
    // upload starts with red.
    files.files["images/up.tga"] = bytes(tga(2, 1, 2, 24, 0, {0x000000FF, 0x00FF0000}));
    files.files["images/rle.tga"] = bytes(tga(10, 1, 2, 24, 0, {1, 2}));
    files.files["images/grey.tga"] = bytes(tga(3, 1, 2, 8, 0, {1, 2}));
    files.files["images/low.tga"] = bytes(tga(2, 1, 2, 16, 0, {1, 2}));
    // 4 x 4 texels at 32 bits need 64 bytes, but just two texels are supplied.
    files.files["images/cut.tga"] = bytes(tga(2, 4, 4, 32, 0, {1, 2}));
    files.files["images/empty.tga"] = "";
    ShellRenderInterface render;
    TextureHandle handle = 0;
    Vector2i size;
    ASSERT_TRUE(render.LoadTexture(handle, size, "images/up.tga"));
    EXPECT_EQ(size, Vector2i(1, 2));
    // The file's bottom row (blue) ends up last.
    EXPECT_EQ(uploaded(handle).bytes, (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));
    EXPECT_TRUE(system.messages.empty());

    struct Case {
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"images/rle.tga", "Only 24/32bit uncompressed TGAs are supported."},
        {"images/grey.tga", "Only 24/32bit uncompressed TGAs are supported."},
        {"images/low.tga", "Only 24 and 32bit textures are supported"},
        {"images/cut.tga", "The TGA file is truncated or has no size."},
        {"images/empty.tga", "The TGA file is truncated or has no size."},
    };
    for (const Case& c : cases) {
        // Cleared in each round, so the count of one below belongs to this file. That count is an
        // ASSERT because the next line reads messages[0].
        system.messages.clear();
        EXPECT_FALSE(render.LoadTexture(handle, size, c.file)) << c.file;
        ASSERT_EQ(system.messages.size(), 1u) << c.file;
        EXPECT_EQ(system.messages[0], c.message);
    }
    EXPECT_EQ(render.OwnedTextureCount(), 1u);
}

TEST_F(MenuRender, GenerateTextureReportsAGLThatGivesNoName) {
    // Has to follow the fixture's SetUp, since installing the recording GL resets this flag.
    recordinggl::current().gengivesnothing = true;
    ShellRenderInterface render;
    const uint8_t pixel[4] = {1, 2, 3, 4};
    // 77 is an arbitrary mark: finding it unchanged afterwards shows that a failed call does not
    // write to the handle.
    TextureHandle handle = 77;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(render.GenerateTexture(handle, pixel, Vector2i(1, 1)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to generate textures\n");
    EXPECT_EQ(handle, 77u);
    EXPECT_EQ(render.OwnedTextureCount(), 0u);
}

// In the second case x is (10 + 10) * 1.5 = 30. OpenGL counts from the bottom, so the lower edge
// is (20 + 50) * 1.5 = 105 below the top, and the vertical offset lifts it by 4 * 1.5 = 6: 720 -
// 105 + 6 = 621. In the third case the cut to whole pixels comes before the subtraction from 600,
// as cutting 596.5 afterwards would give 596 and not 597.
TEST_F(MenuRender, ScissorRegionTurnsLayoutUnitsIntoBottomUpWindowPixels) {
    struct Case {
        float scale, xoffset, yoffset;
        int32_t screenheight;
        int x, y, w, h;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {1.0f, 0, 0, 1080, 10, 20, 100, 50, {10, 1010, 100, 50}},
        {1.5f, 10, 4, 720, 10, 20, 100, 50, {30, 621, 150, 75}},
        {0.5f, 0, 0, 600, 3, 3, 5, 4, {1, 597, 2, 2}},  // truncated toward zero
    };
    for (const Case& c : cases) {
        // Empties the log so that exactly one glScissor call is expected per case.
        recordinggl::current().calls.clear();
        ShellRenderInterface render;
        render.SetViewTransform(c.scale, c.xoffset, c.yoffset, c.screenheight);
        render.SetScissorRegion(c.x, c.y, c.w, c.h);
        auto scissors = recordinggl::callsof("glScissor");
        ASSERT_EQ(scissors.size(), 1u);
        EXPECT_EQ(scissors[0].args, c.expected) << c.scale;
    }
    ShellRenderInterface render;
    render.EnableScissorRegion(true);
    render.EnableScissorRegion(false);
    EXPECT_EQ(recordinggl::callsof("glEnable").back().args[0], double(GL_SCISSOR_TEST));
    EXPECT_EQ(recordinggl::callsof("glDisable").back().args[0], double(GL_SCISSOR_TEST));
}

TEST_F(MenuRender, GeometryIsDrawnFromClientArraysWithOrWithoutATexture) {
    ShellRenderInterface render;
    Rocket::Core::Vertex vertices[3] = {};
    int indices[3] = {0, 1, 2};
    // Handle 5 was never made by this interface; it is bound all the same, as drawing does not ask
    // who owns a texture.
    render.RenderGeometry(vertices, 3, indices, 3, 5, Rocket::Core::Vector2f(7, 9));
    std::vector<std::string> names;
    for (const auto& c : recordinggl::current().calls) names.push_back(c.name);
    const std::vector<std::string> textured = {"glPushMatrix",        "glTranslatef",  "glVertexPointer",
                                               "glEnableClientState", "glColorPointer", "glEnable",
                                               "glBindTexture",       "glEnableClientState", "glTexCoordPointer",
                                               "glDrawElements",      "glPopMatrix"};
    // Compares the whole sequence, so an added, dropped or moved GL call fails the test. The
    // matrix push and pop must enclose the translation, or it would add up from one piece of
    // geometry to the next.
    EXPECT_EQ(names, textured);
    EXPECT_EQ(recordinggl::callsof("glTranslatef")[0].args, (std::vector<double>{7, 9, 0}));
    // Two floats for the position with a stride of 20 bytes: position 8, colour 4 and texture
    // coordinate 8. The final 0 is the pointer, which the recorder logs as 0.
    EXPECT_EQ(recordinggl::callsof("glVertexPointer")[0].args, (std::vector<double>{2, GL_FLOAT, 20, 0}));
    EXPECT_EQ(recordinggl::callsof("glDrawElements")[0].args, (std::vector<double>{GL_TRIANGLES, 3, GL_UNSIGNED_INT, 0}));

    recordinggl::current().calls.clear();
    // Handle 0 stands for no texture. Texturing and the coordinate array must then be switched
    // off, or state left by an earlier draw would still apply.
    render.RenderGeometry(vertices, 3, indices, 3, 0, Rocket::Core::Vector2f());
    EXPECT_EQ(recordinggl::callsof("glDisable")[0].args[0], double(GL_TEXTURE_2D));
    EXPECT_EQ(recordinggl::callsof("glDisableClientState")[0].args[0], double(GL_TEXTURE_COORD_ARRAY));
    EXPECT_TRUE(recordinggl::callsof("glBindTexture").empty());
}

TEST_F(MenuRender, TexturesSurviveAModeChangeUnderTheirNames) {
    faketiles = {{10, 2, 2}, {11, 3, 1}};
    ShellRenderInterface render;
    TextureHandle a = 0, b = 0, c = 0;
    Vector2i size;
    ASSERT_TRUE(render.LoadTexture(a, size, "tile:10"));
    ASSERT_TRUE(render.LoadTexture(b, size, "tile:11"));
    // Copies are taken because the recorder's own textures are wiped below, before the comparison.
    const std::vector<uint8_t> pixelsa = uploaded(a).bytes, pixelsb = uploaded(b).bytes;
    render.SaveTextures();
    // Read back in ascending name order.
    auto reads = recordinggl::callsof("glGetTexImage");
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_LT(reads[0].args[0], reads[1].args[0]);
    // The new context knows none of the old textures.
    recordinggl::current().textures.clear();
    recordinggl::current().calls.clear();
    render.RestoreTextures();
    // No new names may be made: Rocket holds on to the handles it was given, so the pixels have to
    // come back under the old names.
    EXPECT_EQ(recordinggl::callsof("glGenTextures").size(), 0u);
    EXPECT_EQ(uploaded(a).bytes, pixelsa);
    EXPECT_EQ(uploaded(b).bytes, pixelsb);
    EXPECT_TRUE(render.OwnsTexture(a) && render.OwnsTexture(b));
    // The copies are gone: a second restore uploads nothing, and a texture
    // made after the save is left alone.
    ASSERT_TRUE(render.LoadTexture(c, size, "tile:10"));
    // Drops the upload of c from the log, so an upload found below could come from the restore
    // alone.
    recordinggl::current().calls.clear();
    render.RestoreTextures();
    EXPECT_TRUE(recordinggl::callsof("glTexImage2D").empty());
}

TEST_F(MenuRender, GLGuardKeepsTheMenusTexturesAndDeletesTheGames) {
    // Joins the names from all delete calls in order, so the test does not depend on whether they
    // go out one by one or together.
    auto deleted = [] {
        std::vector<double> names;
        for (const auto& c : recordinggl::callsof("glDeleteTextures")) names.insert(names.end(), c.args.begin(), c.args.end());
        return names;
    };
    const uint32_t games[2] = {900, 901};
    {
        ShellRenderInterface render;
        EXPECT_EQ(glguardinterface, &render);
        faketiles = {{10, 1, 1}};
        TextureHandle mine = 0;
        Vector2i size;
        ASSERT_TRUE(render.LoadTexture(mine, size, "tile:10"));
        // The menu's own name stands between two of the game's, so the guard has to pick it out of
        // the middle and still delete the one after it.
        const uint32_t names[3] = {900, uint32_t(mine), 901};
        testing::internal::CaptureStdout();
        GLGUARD_DeleteTextures(3, names);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "[ERR ] GL Guard: attempt to delete texture belonging to ShellRenderInterface\n");
        EXPECT_EQ(deleted(), (std::vector<double>{900, 901}));
        EXPECT_TRUE(render.OwnsTexture(mine));
        // The recorder erases a deleted texture, so the 4 bytes of this 1 x 1 picture show that it
        // was spared.
        EXPECT_EQ(uploaded(mine).bytes.size(), 4u);
    }
    EXPECT_EQ(glguardinterface, nullptr);
    // Clears the deletions logged so far, including any made as the interface went away, before
    // the case without a guard is checked.
    recordinggl::current().calls.clear();
    testing::internal::CaptureStdout();
    GLGUARD_DeleteTextures(2, games);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[WARN] GL Guard is not initialized yet, but the game wants to delete textures\n");
    EXPECT_EQ(deleted(), (std::vector<double>{900, 901}));
}

// Without a GL table installed, an 8-bit mode gives the menus no GL at all.
TEST(MenuNoGL, EightBitModesDrawNothingAndMakeNoTextures) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    ASSERT_NE(SDL_SetVideoMode(320, 200, 8, 0), nullptr);
    EXPECT_EQ(menugl(), nullptr);
    ShellRenderInterface render;
    const uint8_t pixel[4] = {1, 2, 3, 4};
    TextureHandle handle = 0;
    // The texture waits in memory under a name of its own.
    EXPECT_TRUE(render.GenerateTexture(handle, pixel, Vector2i(1, 1)));
    EXPECT_TRUE(render.OwnsTexture(handle));
    // With no GL table there is nothing to record. These calls have to return without touching GL,
    // and reaching the end of the test is the proof.
    Rocket::Core::Vertex vertices[3] = {};
    int indices[3] = {0, 1, 2};
    render.RenderGeometry(vertices, 3, indices, 3, 0, Rocket::Core::Vector2f());
    render.SetScissorRegion(0, 0, 1, 1);
    render.SaveTextures();
    render.RestoreTextures();
    // Static, because the callback captures nothing and could not reach an ordinary local
    // variable.
    static int32_t frames = 0;
    testing::internal::CaptureStdout();
    PlayIntroVideo("video/tarsk.ivf", [](int32_t) { frames++; });
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Intro video video/tarsk.ivf not shown: the video mode has no OpenGL.\n");
    EXPECT_EQ(frames, 0);
    // Closes the video mode again; the next test starts from having none.
    SDL_Quit();
}

TEST(MenuNoGL, TexturesMadeWithoutGLAreUploadedInTheNextOpenGLMode) {
    ASSERT_EQ(menugl(), nullptr);  // no video mode at all
    ShellRenderInterface render;
    const uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    TextureHandle handle = 0, other = 0;
    ASSERT_TRUE(render.GenerateTexture(handle, pixels, Vector2i(2, 1)));
    // Same pixels but one texel, so this texture must keep 4 bytes and not 8. The two names also
    // have to differ although no GL handed them out.
    ASSERT_TRUE(render.GenerateTexture(other, pixels, Vector2i(1, 1)));
    EXPECT_NE(handle, other);
    render.SaveTextures();  // still no GL: the copies stay
    recordinggl::install();
    render.RestoreTextures();
    // The names given out without GL become the GL names, so handles already in use stay valid.
    EXPECT_TRUE(recordinggl::callsof("glGenTextures").empty());
    EXPECT_EQ(recordinggl::current().textures[GLuint(handle)].bytes, std::vector<uint8_t>(pixels, pixels + 8));
    EXPECT_EQ(recordinggl::current().textures[GLuint(other)].bytes, std::vector<uint8_t>(pixels, pixels + 4));
    // A GL texture kept across a mode into 8 bits and back.
    recordinggl::current().calls.clear();
    // Reads both textures back while there still is a GL. The restore without GL that follows must
    // not drop these copies, since the one after it needs them.
    render.SaveTextures();
    menusetgl(nullptr);
    render.RestoreTextures();
    // Installing again starts with an empty log and no textures, so the two uploads and the pixels
    // checked below come from the last restore.
    recordinggl::install();
    render.RestoreTextures();
    EXPECT_EQ(recordinggl::callsof("glTexImage2D").size(), 2u);
    EXPECT_EQ(recordinggl::current().textures[GLuint(handle)].bytes, std::vector<uint8_t>(pixels, pixels + 8));
    recordinggl::remove();
}

TEST(MenuFiles, PathsStayInsideTheGameFolders) {
    support::TempDir dir;
    ASSERT_TRUE(support::writefile(dir.file("menus.rml"), std::string("root")));
    MenuFileInterface files(dir.path() + "/");
    Rocket::Core::FileHandle file = files.Open("menus.rml");
    ASSERT_NE(file, 0u);
    // Filled with zeros and larger than the file, so the 4 bytes read are already followed by a
    // terminator when the string is built.
    char buffer[8] = {};
    EXPECT_EQ(files.Read(buffer, sizeof buffer, file), 4u);
    EXPECT_EQ(std::string(buffer), "root");
    EXPECT_TRUE(files.Seek(file, 1, SEEK_SET));
    EXPECT_EQ(files.Tell(file), 1u);
    files.Close(file);
    // A ".." component is refused wherever it stands, even in "x/..", which would lead no higher
    // than the root. Backslashes, drive letters, absolute paths and the empty path are refused as
    // well.
    for (const char* path : {"../menus.rml", "/etc/passwd", "a/../../menus.rml", "..\\x", "C:menus.rml", "", "x/.."})
        EXPECT_EQ(files.Open(path), 0u) << path;
    // Two dots count just when they are a whole component, so "..a/b" and "a.." pass. The path
    // check is called directly because most of these files do not exist and could not be opened.
    for (const char* path : {"menus.rml", "a/b.rcss", "..a/b", "a..", "./x"}) EXPECT_TRUE(menupathisinside(path)) << path;
}

TEST(MenuFiles, AFolderNamedAsAnImageLoadsNothing) {
    support::TempDir dir;
    // On POSIX systems a folder can be opened for reading like a file, and the failure shows up
    // later, when its size or contents are asked for. The loader has to cope with that.
    ASSERT_EQ(mkdir(dir.file("images").c_str(), 0755), 0);
    MenuFileInterface files(dir.path() + "/");
    rockettest::TestSystem system;
    Rocket::Core::SetSystemInterface(&system);
    Rocket::Core::SetFileInterface(&files);
    recordinggl::install();
    ShellRenderInterface render;
    TextureHandle handle = 0;
    Vector2i size;
    EXPECT_FALSE(render.LoadTexture(handle, size, "images"));
    EXPECT_EQ(render.OwnedTextureCount(), 0u);
    recordinggl::remove();
    Rocket::Core::SetFileInterface(nullptr);
    Rocket::Core::SetSystemInterface(nullptr);
}

}  // namespace

namespace {

// Writes the seeds of the menu image fuzz target; tests/fuzz/make_seeds.py
// runs it (test_menus --gtest_also_run_disabled_tests --gtest_filter='*WritesFuzzSeeds').
TEST(MenuTga, DISABLED_WritesFuzzSeeds) {
    const std::string root = KOVO_SOURCE_DIR;
    std::vector<uint32_t> values;
    // Twelve values fill both 4 x 3 and 3 x 4. The largest, 0x10203040 * 12 = 0xC1824300, still
    // fits 32 bits, so no two are equal.
    for (uint32_t i = 0; i < 12; i++) values.push_back(0x10203040u * (i + 1));
    ASSERT_TRUE(support::writefuzzseed(root, "menutga", "bottomup24.tga", tga(2, 4, 3, 24, 0, values)));
    ASSERT_TRUE(support::writefuzzseed(root, "menutga", "topdown32.tga", tga(2, 3, 4, 32, 0x28, values)));
    ASSERT_TRUE(support::writefuzzseed(root, "menutga", "rle.tga", tga(10, 4, 3, 24, 0, values)));
    const std::string tile = "tileRange:2010,3";
    // The text goes into the same seed folder as the pictures, as bare bytes without a terminating
    // zero.
    ASSERT_TRUE(support::writefuzzseed(root, "menutga", "tilerange", std::vector<uint8_t>(tile.begin(), tile.end())));
}

}  // namespace
