// Textures made by the texture manager, drawn by a real OpenGL (Mesa's
// software renderer under Xvfb) and read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/palette.h"
#include "engine/tiles.h"
#include "glrender/glapi.h"
#include "glrender/glstate.h"
#include "glrender/hightile.h"
#include "glrender/texcache.h"
#include "glrender/textures.h"
#include "platform/glcaps.h"
#include "tests/glrender/display/glwindow.h"
#include "platform/osd.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "tests/support/display.h"
#include "tests/support/pictures.h"
#include "tests/support/support.h"

namespace {

// Draws textures from the texture manager on a square of known size and reads single pixels back
// to check their colours. The fixture replaces the palette and the palette map with ones whose
// results can be worked out by hand, and clears the texture cache's state around each test. Each
// test defines a tile or a replacement picture, gets its header with pthgettexture, draws it with
// drawsquare and samples it with cell. cell reads the current frame, so drawsquare has to come
// first.
constexpr int32_t kTile = 200;
constexpr int32_t kQuad = 64;  // pixels of the drawn square

struct rgb {
    int r, g, b;
};

class TexturesDisplay : public GLWindowTest {
protected:
    void SetUp() override {
        // A fatal failure in the base SetUp returns from that function alone; the wrapper makes
        // this one stop too.
        ASSERT_NO_FATAL_FAILURE(GLWindowTest::SetUp());
        texcacheunloadindex();
        texcachedisabled = texcachereplace = 0;
        savedhardwaregamma = hardwaregamma;
        hardwaregamma = 1;
        std::memcpy(savedpalette, currentpalette, sizeof savedpalette);
        // Each channel follows from the index by its own rule: entry 10 is 10, 245, 70. Red equals
        // the index, so a wrong red shows directly which entry was drawn.
        for (int i = 0; i < 256; i++) {
            currentpalette[i][0] = uint8_t(i);
            currentpalette[i][1] = uint8_t(255 - i);
            currentpalette[i][2] = uint8_t((i * 7) & 255);
        }
        savedmap = palettemaps[0];
        savedshades = shadecount;
        identity.resize(256);
        for (int i = 0; i < 256; i++) identity[i] = uint8_t(i);
        // The map now points into the fixture's own vector, so TearDown must put the old pointer
        // back before the fixture is destroyed. One shade needs 256 entries, which is why
        // shadecount becomes 1.
        palettemaps[0] = identity.data();
        shadecount = 1;
    }
    void TearDown() override {
        pthfreeall();
        texcacheunloadindex();
        texcachedisabled = texcachereplace = 0;
        tilewidths[kTile] = tileheights[kTile] = 0;
        // The pointer refers to a vector local to the test body, which is gone by the time
        // TearDown runs.
        tilepixels[kTile] = nullptr;
        palettemaps[0] = savedmap;
        shadecount = savedshades;
        std::memcpy(currentpalette, savedpalette, sizeof savedpalette);
        hardwaregamma = savedhardwaregamma;
        // The base comes last: it resets the renderer's settings and leaves the test's folder.
        GLWindowTest::TearDown();
    }

    // Draws the header's texture over a square at the bottom-left of the
    // screen, its picture filling the square.
    void drawsquare(const pth* h) {
        const pthpic* pic = h->pic[0];
        // A texture can be larger than the picture in it, so the coordinates stop where the
        // picture ends: 5 pixels in a texture 8 wide give u = 0.625.
        const float u = float(pic->tsizx) / float(pic->sizx), v = float(pic->tsizy) / float(pic->sizy);
        glapi.glViewport(0, 0, xdim, ydim);
        glapi.glMatrixMode(GL_PROJECTION);
        glapi.glLoadIdentity();
        // One unit is one pixel, with the origin at the bottom left, so the square covers exactly
        // the pixels that cell reads.
        glapi.glOrtho(0, xdim, 0, ydim, -1, 1);
        glapi.glMatrixMode(GL_MODELVIEW);
        glapi.glLoadIdentity();
        glapi.glDisable(GL_DEPTH_TEST);
        glapi.glDisable(GL_BLEND);
        glapi.glDisable(GL_ALPHA_TEST);
        glapi.glDisable(GL_FOG);
        glapi.glClearColor(0, 0, 0, 1);
        glapi.glClear(GL_COLOR_BUFFER_BIT);
        glapi.glEnable(GL_TEXTURE_2D);
        glapi.glBindTexture(GL_TEXTURE_2D, pic->glpic);
        // White leaves the texels unchanged where the texture is multiplied by the current colour.
        glapi.glColor4f(1, 1, 1, 1);
        // Top of the picture at the top of the square.
        glapi.glBegin(GL_QUADS);
        // The picture's first row is at texture coordinate 0, so the lower corners take v and the
        // upper ones 0.
        glapi.glTexCoord2f(0, v);
        glapi.glVertex2f(0, 0);
        glapi.glTexCoord2f(u, v);
        glapi.glVertex2f(kQuad, 0);
        glapi.glTexCoord2f(u, 0);
        glapi.glVertex2f(kQuad, kQuad);
        glapi.glTexCoord2f(0, 0);
        glapi.glVertex2f(0, kQuad);
        glapi.glEnd();
        glapi.glDisable(GL_TEXTURE_2D);
    }
    // The colour drawn at the centre of cell (x, y) of an n x n grid over the
    // square, row 0 at the top.
    static rgb cell(int32_t x, int32_t y, int32_t n) {
        GLubyte px[4] = {};
        const int32_t size = kQuad / n;
        // Turns the row over, as OpenGL counts from the bottom. With n = 4 a cell is 16 pixels
        // wide, and cell (1, 0) is read at x = 24, y = 63 - 8 = 55.
        glapi.glReadPixels(x * size + size / 2, kQuad - 1 - (y * size + size / 2), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                           px);
        return {px[0], px[1], px[2]};
    }
    std::string logged() {
        std::vector<uint8_t> b = support::readfile(dir.file("kovo3d.log"));
        return std::string(b.begin(), b.end());
    }

    int32_t savedhardwaregamma = 0;
    uint8_t savedpalette[256][4];
    uint8_t* savedmap = nullptr;
    int16_t savedshades = 0;
    std::vector<uint8_t> identity;
};

TEST_F(TexturesDisplay, TileDrawnOnASquareShowsItsPaletteColours) {
    // 4 x 4, stored column by column; index 16x + 4y + 1.
    std::vector<uint8_t> pixels(16);
    // The indices run from 1 to 61 and are all different, so swapped axes or a mirrored picture
    // would show.
    for (int x = 0; x < 4; x++)
        for (int y = 0; y < 4; y++) pixels[x * 4 + y] = uint8_t(16 * x + 4 * y + 1);
    tilewidths[kTile] = 4;
    tileheights[kTile] = 4;
    tilepixels[kTile] = pixels.data();
    gltexturemodeindex = 0;  // nearest texels

    pth* h = pthgettexture(kTile, 0, 0, 0, 0);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->pic[0]->glpic, 0u);
    drawsquare(h);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            // The colour follows from the fixture's palette: the last cell has index 61 and must
            // read 61, 194 and 427 & 255 = 171. Sampling cell centres with nearest texels allows
            // an exact comparison.
            const int i = 16 * x + 4 * y + 1;
            rgb c = cell(x, y, 4);
            EXPECT_EQ(c.r, i) << x << "," << y;
            EXPECT_EQ(c.g, 255 - i) << x << "," << y;
            EXPECT_EQ(c.b, (i * 7) & 255) << x << "," << y;
        }
    EXPECT_EQ(glapi.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TexturesDisplay, ReplacementIsStoredCompressedAndDrawnFromTheCacheAfterARestart) {
    ASSERT_TRUE(glcaps.hascompression) << "the driver offers no texture compression";
    // 8 x 8 of four flat quadrants, so each compressed block is one colour.
    const uint32_t quadrant[4] = {0xFFE01020u, 0xFF20C040u, 0xFF3050F0u, 0xFFF0F0F0u};
    support::tgapicture tga;
    tga.type = 2, tga.width = 8, tga.height = 8, tga.bits = 32, tga.descriptor = 0x28;
    // Picks the quadrant by halves: pixel (5, 2) gives 0 * 2 + 1, the top right one.
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) tga.values.push_back(quadrant[(y / 4) * 2 + x / 4]);
    ASSERT_TRUE(support::writefile(dir.file("quads.tga"), support::maketga(tga)));
    tilewidths[kTile] = 8;
    tileheights[kTile] = 8;
    ASSERT_EQ(repldefinetexture(kTile, 0, 0.5f, "quads.tga", 0, -1, -1), 0);
    polyrendtexverbosity = 2;
    texcacheloadindex();

    // The first run reads the picture and writes it to the cache, and the second must find it
    // there. Both have to pass the same colour checks, so a damaged cache entry would show in the
    // second.
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        pth* h = pthgettexture(kTile, 0, 0, 2, 0);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(h->flags & 2, 2);
        drawsquare(h);
        for (int q = 0; q < 4; q++) {
            // Quadrants count left to right, then down, so q = 2 is cell (0, 1), the bottom left
            // one.
            rgb c = cell(q % 2, q / 2, 2);
            // Within what a 5-6-5 block colour can be off.
            EXPECT_NEAR(c.r, int((quadrant[q] >> 16) & 255), 8) << q;
            EXPECT_NEAR(c.g, int((quadrant[q] >> 8) & 255), 8) << q;
            EXPECT_NEAR(c.b, int(quadrant[q] & 255), 8) << q;
        }
        EXPECT_EQ(glapi.glGetError(), GLenum(GL_NO_ERROR));
        // A restart: textures gone, the index read again.
        pthfreeall();
        texcacheloadindex();
    }
    std::string log = logged();
    // The colours alone can't tell where a texture came from, so the log must show one write, an
    // index of one entry and one load.
    EXPECT_NE(log.find("PolyrendTex: writing quads.tga (effects 0, flags 0) to cache\n"), std::string::npos) << log;
    EXPECT_NE(log.find("PolyrendTexCache: cache index loaded (1 entries, 0 old entries skipped)\n"),
              std::string::npos);
    EXPECT_NE(log.find("PolyrendTex: loaded quads.tga (effects 0, flags 0) from cache\n"), std::string::npos);
    std::vector<uint8_t> index = support::readfile(dir.file("texture.cacheindex"));
    // 16 bytes and a single entry of 276: the second run must not add another.
    EXPECT_EQ(index.size(), 16u + 276);
    std::vector<uint8_t> cache = support::readfile(dir.file("texture.cache"));
    // Guards the fixed offsets read below.
    ASSERT_GT(cache.size(), 36u);
    // The mipmap sizes are 8, 4, 2 and 1, which makes four levels.
    EXPECT_EQ(cache[32], 4);  // 8 x 8 down to 1 x 1
    // The format is put together with its lowest byte first.
    const int32_t format = int32_t(cache[28] | cache[29] << 8 | cache[30] << 16 | cache[31] << 24);
    EXPECT_NE(format, GL_RGB);  // what the driver made of the generic compressed format
    EXPECT_NE(format, GL_RGBA);
    EXPECT_NE(format, 0);
}

}  // namespace
