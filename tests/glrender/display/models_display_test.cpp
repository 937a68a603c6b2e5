// A voxel model and an MD2 model drawn by a real OpenGL (Mesa's software
// renderer under Xvfb), read back as a 16 x 12 grid of colour classes and
// compared with small goldens. Run with KOVO_PRINT_GOLDENS=1 to print the
// grids drawn, which is how the goldens below were made (and checked by eye).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/world.h"
#include "glrender/defs.h"
#include "glrender/glapi.h"
#include "glrender/glstate.h"
#include "glrender/hightile.h"
#include "glrender/models.h"
#include "glrender/textures.h"
#include "glrender/voxels.h"
#include "tests/glrender/display/glwindow.h"
#include "platform/osd.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "tests/support/display.h"
#include "tests/support/modelwriter.h"
#include "tests/support/pictures.h"
#include "tests/support/support.h"

namespace {

constexpr int32_t kTile = 400;

class ModelsDisplay : public GLWindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GLWindowTest::SetUp());
        mdfreeall();
        modelsinited = 0;
        saved = {viewposx, viewposy, viewposz, viewangle, drawpal, drawshade, hardwaregamma, palettemaps[0]};
        viewposx = viewposy = viewposz = 0;
        viewangle = 0;
        drawpal = drawshade = 0;
        hardwaregamma = 1;
        std::memcpy(savedbase, basepalette, sizeof savedbase);
        auto p = support::voxelpalette();
        std::memcpy(basepalette, p.data(), sizeof basepalette);
        identity.resize(256);
        for (int i = 0; i < 256; i++) identity[size_t(i)] = uint8_t(i), gammatables[0][i] = uint8_t(i);
        palettemaps[0] = identity.data();
        std::memset(spriteextras, 0, sizeof spriteextras);
        sprite = {};
        sprite.picnum = kTile;
        sprite.scalex = sprite.scaley = 64;
        sprite.parent = -1;
        sprite.ang = 1024;  // facing the viewer

        glapi.glViewport(0, 0, xdim, ydim);
        glapi.glMatrixMode(GL_PROJECTION);
        glapi.glLoadIdentity();
        glapi.glFrustum(-0.04, 0.04, -0.03, 0.03, 0.1, 100.0);
        glapi.glEnable(GL_DEPTH_TEST);
        glapi.glDepthFunc(GL_LEQUAL);
        glapi.glDisable(GL_FOG);
        glapi.glDisable(GL_ALPHA_TEST);
        glapi.glClearColor(0, 0, 0, 1);
        glapi.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override {
        mdfreeall();
        modelsinited = 0;
        defcurrentmodel = -1;
        pthfreeall();
        viewposx = saved.x, viewposy = saved.y, viewposz = saved.z, viewangle = int16_t(saved.ang);
        drawpal = saved.pal, drawshade = saved.shade, hardwaregamma = saved.gamma, palettemaps[0] = saved.map;
        std::memcpy(basepalette, savedbase, sizeof savedbase);
        std::memset(spriteextras, 0, sizeof spriteextras);
        GLWindowTest::TearDown();
    }

    // The screen as 16 x 12 cells, each the class of its centre pixel: '.'
    // black, else 'r', 'g', 'b' or 'w' for the strongest channels.
    std::string grid() {
        std::string out;
        for (int y = 11; y >= 0; y--) {
            for (int x = 0; x < 16; x++) {
                GLubyte px[4] = {};
                glapi.glReadPixels(x * xdim / 16 + xdim / 32, y * ydim / 12 + ydim / 24, 1, 1, GL_RGBA,
                                   GL_UNSIGNED_BYTE, px);
                int r = px[0], g = px[1], b = px[2];
                char c = '.';
                if (r + g + b > 60) {
                    if (r > 96 && g > 96 && b > 96) c = 'w';
                    else if (r >= g && r >= b) c = 'r';
                    else if (g >= b) c = 'g';
                    else c = 'b';
                }
                out += c;
            }
            out += '\n';
        }
        if (std::getenv("KOVO_PRINT_GOLDENS")) std::printf("%s\n", out.c_str());
        return out;
    }

    struct {
        int32_t x, y, z, ang, pal, shade, gamma;
        uint8_t* map;
    } saved{};
    uint8_t savedbase[256][3];
    std::vector<uint8_t> identity;
    spriterecord sprite;
};

TEST_F(ModelsDisplay, VoxelCubeShowsItsFrontFace) {
    // A 4 x 4 x 4 cube, green on its upper half (small z) and red below.
    support::voxelgrid g = support::solidgrid(4, 4, 4, 255);
    for (int x = 0; x < 4; x++)
        for (int y = 0; y < 4; y++)
            for (int z = 0; z < 4; z++) g.at(x, y, z) = z < 2 ? 8 : 252;
    std::vector<uint8_t> bytes = support::makevox(g);
    voxmodel* m = voxloadmemory(".vox", bytes.data(), bytes.size());
    ASSERT_TRUE(m);
    sprite.x = 307;  // 0.3 eye units ahead
    sprite.z = 512;  // the cube's centre at eye level
    EXPECT_EQ(voxdraw(m, &sprite), 1);
    EXPECT_EQ(glapi.glGetError(), GLenum(GL_NO_ERROR));
    const char* golden =
        "................\n"
        "................\n"
        "................\n"
        "................\n"
        "......gggg......\n"
        "......gggg......\n"
        "......rrrr......\n"
        "......rrrr......\n"
        "................\n"
        "................\n"
        "................\n"
        "................\n";
    EXPECT_EQ(grid(), golden);
    voxfree(m);
}

TEST_F(ModelsDisplay, MD2SquareShowsItsSkin) {
    // A 20 x 20 square in the model's left-up plane, as one strip wound
    // clockwise seen from the model's front.
    support::md2file f;
    f.vertexcount = 4;
    f.positions = {{0, 0, 0}, {0, 20, 0}, {0, 0, 20}, {0, 20, 20}};
    auto word = [](float v) {
        int32_t w;
        std::memcpy(&w, &v, 4);
        return w;
    };
    f.glcmds = {4, word(0), word(1), 0, word(0), word(0), 2, word(1), word(1), 1, word(1), word(0), 3, 0};
    ASSERT_TRUE(support::writefile(dir.file("sq.md2"), support::makemd2(f)));
    support::tgapicture p;
    p.width = p.height = 2;
    p.values = {0xFF0000, 0x00FF00, 0xFF0000, 0x00FF00};  // red at s 0, green at s 1
    gltexturemodeindex = 0;                                 // nearest texels
    ASSERT_TRUE(support::writefile(dir.file("skin.tga"), support::maketga(p)));
    defcurrentmodel = mdloadfile("sq.md2");
    ASSERT_EQ(defcurrentmodel, 0);
    ASSERT_EQ(mdsetparams(0, 10.0f, 0.0f), 0);
    ASSERT_EQ(mdbindframe("frame0", kTile, 0), 0);
    sprite.x = 4096;
    EXPECT_EQ(modeldrawbykind(&sprite), 1);
    EXPECT_EQ(glapi.glGetError(), GLenum(GL_NO_ERROR));
    const char* golden =
        "........rrrrrggg\n"
        "........rrrrrggg\n"
        "........rrrrrggg\n"
        "........rrrrrggg\n"
        "........rrrrrggg\n"
        "........rrrrrggg\n"
        "................\n"
        "................\n"
        "................\n"
        "................\n"
        "................\n"
        "................\n";
    EXPECT_EQ(grid(), golden);
}

}  // namespace
