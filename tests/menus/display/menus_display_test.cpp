// The menus' render interface and the intro video on a real OpenGL (Mesa's
// software renderer under Xvfb): images drawn upright, the scissor box,
// textures kept across a mode change, tiles read back from the texture
// manager, and videos played with their frame callback.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/palette.h"
#include "engine/tiles.h"
#include "game/menuentry.h"
#include "glrender/glapi.h"
#include "glrender/glstate.h"
#include "glrender/hightile.h"
#include "glrender/texcache.h"
#include "glrender/textures.h"
#include "menus/introvideo.h"
#include "menus/menugl.h"
#include "menus/renderinterface.h"
#include "platform/clock.h"
#include "platform/hooks.h"
#include "platform/osd.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "tests/rocket/fixture.h"
#include "tests/support/display.h"
#include "tests/support/ivfwriter.h"
#include "tests/support/pictures.h"
#include "tests/support/support.h"

namespace {

using Rocket::Core::TextureHandle;
using Rocket::Core::Vector2f;
using Rocket::Core::Vector2i;

// A clock whose sleeps pass at once, so the frame limiter never waits.
uint64_t fakenow = 1;
const clocksource_t kClock = {[] { return fakenow; }, [] { return uint64_t(1000); },
                              [](uint32_t ms) { fakenow += ms ? ms : 1; }};

struct rgba {
    int r, g, b, a;
    bool operator==(const rgba&) const = default;
};

ShellRenderInterface* modechangerender = nullptr;

class MenusDisplay : public testing::Test {
protected:
    void SetUp() override {
        previousdir = getcwd(nullptr, 0);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        ASSERT_EQ(OSD_OpenLogFile(dir.file("kovo3d.log").c_str()), 0);
        setclocksource(&kClock);
        ASSERT_TRUE(support::startdisplay(320, 240));
        ASSERT_NE(menugl(), nullptr);
        Rocket::Core::SetSystemInterface(&system);
        Rocket::Core::SetFileInterface(&files);
    }
    void TearDown() override {
        Rocket::Core::SetFileInterface(nullptr);
        Rocket::Core::SetSystemInterface(nullptr);
        resetplatformhooks();
        setclocksource(nullptr);
        support::pinsharedlibraries();
        EXPECT_EQ(chdir(previousdir), 0);
        std::free(previousdir);
    }
    // Layout units are window pixels, y downwards, as the menu shell sets them.
    void LayoutProjection() {
        glapi.glViewport(0, 0, xdim, ydim);
        glapi.glMatrixMode(GL_PROJECTION);
        glapi.glLoadIdentity();
        glapi.glOrtho(0, xdim, ydim, 0, -1, 1);
        glapi.glMatrixMode(GL_MODELVIEW);
        glapi.glLoadIdentity();
        glapi.glDisable(GL_DEPTH_TEST);
        glapi.glDisable(GL_BLEND);
        glapi.glDisable(GL_CULL_FACE);
        glapi.glClearColor(0, 0, 0, 1);
        glapi.glClear(GL_COLOR_BUFFER_BIT);
        menugl()->glEnableClientState(GL_VERTEX_ARRAY);
    }
    // Draws the texture over (x, y) .. (x + size, y + size).
    void DrawImage(ShellRenderInterface& render, TextureHandle texture, float x, float y, float size) {
        Rocket::Core::Vertex v[4];
        const Vector2f corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int n = 0; n < 4; n++) {
            v[n].position = Vector2f(size * corners[n].x, size * corners[n].y);
            v[n].colour = Rocket::Core::Colourb(255, 255, 255, 255);
            v[n].tex_coord = corners[n];
        }
        int indices[6] = {0, 1, 2, 0, 2, 3};
        render.RenderGeometry(v, 4, indices, 6, texture, Vector2f(x, y));
    }
    // The colour at (x, y) counted from the top of the window.
    static rgba At(int x, int y) {
        GLubyte px[4] = {};
        glapi.glReadPixels(x, ydim - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        return {px[0], px[1], px[2], px[3]};
    }
    // Checks the 2 x 2 picture of kQuadrants drawn over (0, 0) .. (64, 64).
    void ExpectQuadrants() {
        EXPECT_EQ(At(16, 16), (rgba{255, 0, 0, 255}));
        EXPECT_EQ(At(48, 16), (rgba{0, 255, 0, 255}));
        EXPECT_EQ(At(16, 48), (rgba{0, 0, 255, 255}));
        EXPECT_EQ(At(48, 48), (rgba{255, 255, 255, 255}));
    }
    // A 2 x 2 TGA stored bottom-up: red, green over blue, white.
    void WriteQuadrants(const char* name) {
        support::tgapicture tga;
        tga.type = 2, tga.width = 2, tga.height = 2, tga.bits = 24;
        tga.values = {0x0000FF, 0xFFFFFF, 0xFF0000, 0x00FF00};
        const std::vector<uint8_t> file = support::maketga(tga);
        files.files[name] = std::string(file.begin(), file.end());
    }

    // Loads the quadrants picture, runs the mode sets (width x height x depth)
    // with the menus' texture hooks installed, and checks the picture is still
    // the menus' own and draws the same in the last mode.
    void ExpectImageSurvives(const std::vector<std::array<int32_t, 3>>& modes) {
        WriteQuadrants("images/quads.tga");
        ShellRenderInterface render;
        modechangerender = &render;
        platformhooks_t hooks;
        hooks.menubeginmodechange = [] { modechangerender->SaveTextures(); };
        hooks.menuendmodechange = [](int32_t, int32_t height) {
            modechangerender->RestoreTextures();
            modechangerender->SetViewTransform(1.0f, 0, 0, height);
        };
        installplatformhooks(&hooks);
        TextureHandle handle = 0;
        Vector2i size;
        ASSERT_TRUE(render.LoadTexture(handle, size, "images/quads.tga"));
        int32_t w = 0, h = 0;
        std::vector<uint8_t> before, after;
        render.DownloadTexture(handle, &w, &h, &before);

        for (const auto& mode : modes) {
            testing::internal::CaptureStdout();
            const int r = setdisplaymode(mode[0], mode[1], mode[2], 0, 0);
            testing::internal::GetCapturedStdout();
            ASSERT_EQ(r, 0) << mode[0] << "x" << mode[1] << "x" << mode[2];
            ASSERT_EQ(xdim, mode[0]);
        }
        EXPECT_TRUE(render.OwnsTexture(handle));
        render.DownloadTexture(handle, &w, &h, &after);
        EXPECT_EQ(w, 2);
        EXPECT_EQ(after, before);
        LayoutProjection();
        glapi.glBindTexture(GL_TEXTURE_2D, GLuint(handle));
        glapi.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        DrawImage(render, handle, 0, 0, 64);
        ExpectQuadrants();
        modechangerender = nullptr;
    }

    support::TempDir dir;
    char* previousdir = nullptr;
    rockettest::TestSystem system;
    rockettest::MemoryFiles files;
};

TEST_F(MenusDisplay, ImagesAreDrawnUprightAndTheScissorBoxIsBottomUp) {
    WriteQuadrants("images/quads.tga");
    ShellRenderInterface render;
    TextureHandle handle = 0;
    Vector2i size;
    ASSERT_TRUE(render.LoadTexture(handle, size, "images/quads.tga"));
    EXPECT_EQ(size, Vector2i(2, 2));
    LayoutProjection();
    // Nearest texels, so each quadrant is one colour.
    glapi.glBindTexture(GL_TEXTURE_2D, GLuint(handle));
    glapi.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    DrawImage(render, handle, 0, 0, 64);
    ExpectQuadrants();

    // Untextured geometry takes its vertex colours.
    Rocket::Core::Vertex v[3];
    v[0].position = Vector2f(100, 100), v[1].position = Vector2f(140, 100), v[2].position = Vector2f(100, 140);
    for (auto& vertex : v) vertex.colour = Rocket::Core::Colourb(10, 200, 30, 255);
    int indices[3] = {0, 1, 2};
    render.RenderGeometry(v, 3, indices, 3, 0, Vector2f());
    EXPECT_EQ(At(105, 105), (rgba{10, 200, 30, 255}));

    render.SetViewTransform(1.0f, 0, 0, ydim);
    render.EnableScissorRegion(true);
    render.SetScissorRegion(10, 20, 100, 50);
    GLint box[4] = {};
    glapi.glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{10, ydim - 70, 100, 50}));
    EXPECT_EQ(glapi.glGetError(), GLenum(GL_NO_ERROR));
    render.EnableScissorRegion(false);
}

TEST_F(MenusDisplay, GeometryInLayoutUnitsLandsWhereItsScissorRegionIs) {
    ShellRenderInterface render;
    glapi.glClearColor(0, 0, 0, 1);
    glapi.glClear(GL_COLOR_BUFFER_BIT);
    // Layout units to window pixels: x 1.5 (x + 10), y 1.5 (y - 4).
    render.SetViewTransform(1.5f, 10, 4, ydim);
    render.BeginFrame(xdim);
    Rocket::Core::Vertex v[4];
    const Vector2f corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int n = 0; n < 4; n++) {
        v[n].position = Vector2f(100 * corners[n].x, 50 * corners[n].y);
        v[n].colour = Rocket::Core::Colourb(250, 20, 40, 255);
    }
    int indices[6] = {0, 1, 2, 0, 2, 3};
    render.RenderGeometry(v, 4, indices, 6, 0, Vector2f(10, 20));
    // The quad covers window x 30 .. 180, y 24 .. 99 from the top.
    EXPECT_EQ(At(31, 25), (rgba{250, 20, 40, 255}));
    EXPECT_EQ(At(178, 97), (rgba{250, 20, 40, 255}));
    EXPECT_EQ(At(28, 25), (rgba{0, 0, 0, 255}));
    EXPECT_EQ(At(31, 22), (rgba{0, 0, 0, 255}));
    EXPECT_EQ(At(182, 97), (rgba{0, 0, 0, 255}));
    EXPECT_EQ(At(178, 101), (rgba{0, 0, 0, 255}));
    // The same rectangle as a scissor region.
    render.SetScissorRegion(10, 20, 100, 50);
    GLint box[4] = {};
    glapi.glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{30, ydim - 99, 150, 75}));
    EXPECT_EQ(glapi.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(MenusDisplay, ImagesSurviveAModeChange) { ExpectImageSurvives({{400, 300, 32}}); }

// Leaving OpenGL for an 8-bit mode ends its context as any mode set does.
TEST_F(MenusDisplay, ImagesSurviveARoundTripThroughAnEightBitMode) {
    ExpectImageSurvives({{400, 300, 8}, {640, 480, 32}});
}

TEST_F(MenusDisplay, TilesAreReadBackFromTheTextureManager) {
    constexpr int32_t kTile = 300;
    // The tile's texels: palette index 10 + 3x + y, stored column by column (3 wide, 2 high).
    uint8_t savedpalette[256][4];
    std::memcpy(savedpalette, currentpalette, sizeof savedpalette);
    std::vector<uint8_t> identity(256);
    for (int i = 0; i < 256; i++) {
        identity[size_t(i)] = uint8_t(i);
        currentpalette[i][0] = uint8_t(i), currentpalette[i][1] = uint8_t(255 - i), currentpalette[i][2] = 7;
    }
    uint8_t* savedmap = palettemaps[0];
    const int16_t savedshades = shadecount;
    const int32_t savedgamma = hardwaregamma;
    palettemaps[0] = identity.data();
    shadecount = 1;
    hardwaregamma = 1;
    polyresetsettings();
    hightileinit();
    texcachedisabled = 1;
    std::vector<uint8_t> pixels(6);
    for (int x = 0; x < 3; x++)
        for (int y = 0; y < 2; y++) pixels[size_t(x * 2 + y)] = uint8_t(10 + 3 * x + y);
    tilewidths[kTile] = 3, tileheights[kTile] = 2, tilepixels[kTile] = pixels.data();

    int32_t w = 0, h = 0;
    ASSERT_EQ(readtiletexture(-kTile, &w, &h, nullptr), 1);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    std::vector<uint8_t> rows(size_t(w * h * 4));
    ASSERT_EQ(readtiletexture(-kTile, &w, &h, rows.data()), 1);
    // As stored: row y, column x.
    EXPECT_EQ(rows[size_t((1 * 3 + 2) * 4)], 10 + 3 * 2 + 1);
    EXPECT_EQ(rows[size_t((0 * 3 + 1) * 4)], 10 + 3 * 1 + 0);
    ASSERT_EQ(readtiletexture(kTile, &w, &h, rows.data()), 1);
    // Transposed: a column of the texture is a row.
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(rows[size_t((2 * 2 + 1) * 4)], 10 + 3 * 2 + 1);
    EXPECT_EQ(rows[size_t((1 * 2 + 0) * 4)], 10 + 3 * 1 + 0);
    EXPECT_EQ(readtiletexture(kTile + 1, &w, &h, nullptr), 0);  // no such tile
    EXPECT_EQ(readtiletexture(9500, &w, &h, nullptr), 0);

    // Through the render interface's tile source.
    ShellRenderInterface render;
    TextureHandle handle = 0;
    Vector2i size;
    ASSERT_TRUE(render.LoadTexture(handle, size, "tile:-300?2"));
    EXPECT_EQ(size, Vector2i(3, 2));

    pthfreeall();
    tilewidths[kTile] = tileheights[kTile] = 0;
    tilepixels[kTile] = nullptr;
    palettemaps[0] = savedmap;
    shadecount = savedshades;
    hardwaregamma = savedgamma;
    std::memcpy(currentpalette, savedpalette, sizeof savedpalette);
    texcachedisabled = 0;
    polyresetsettings();
    hightileinit();
    hightileinited = 0;
}

uint8_t ramp(int32_t x, int32_t y) { return uint8_t(16 + (x * 3 + y * 2) % 200); }
uint8_t grey(int32_t, int32_t) { return 128; }

std::vector<int32_t> framesseen;

TEST_F(MenusDisplay, IntroVideoCallsBackForEveryFrameShownAndStopsOnAKey) {
    std::vector<support::yuvpicture> pictures(5, {64, 36, ramp, grey, grey});
    const auto frames = support::encodevp8(pictures);
    ASSERT_EQ(frames.size(), 5u);
    ASSERT_TRUE(support::writefile(dir.file("tarsk.ivf"), support::makeivf(64, 36, frames)));
    auto callback = [](int32_t frame) { framesseen.push_back(frame); };

    framesseen.clear();
    testing::internal::CaptureStdout();
    PlayIntroVideo("tarsk.ivf", callback);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(framesseen, (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_NE(out.find("Processed 5 frames.\n"), std::string::npos) << out;
    // The 16:9 picture over the 4:3 window: its sides are cut off.
    GLfloat projection[16] = {};
    glapi.glGetFloatv(GL_PROJECTION_MATRIX, projection);
    EXPECT_NEAR(projection[0], 1.7777778f / (320.0f / 240.0f), 1e-5);
    EXPECT_EQ(glapi.glGetError(), GLenum(GL_NO_ERROR));

    // A key pressed while it plays: the frame already decoded is shown, then it stops.
    SDL_Event key = {};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&key);
    framesseen.clear();
    testing::internal::CaptureStdout();
    PlayIntroVideo("tarsk.ivf", callback);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(framesseen, std::vector<int32_t>{1});
    // Without a callback it plays to the end.
    testing::internal::CaptureStdout();
    PlayIntroVideo("tarsk.ivf", nullptr);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Processed 5 frames.\n"), std::string::npos) << out;
}

TEST_F(MenusDisplay, BadVideosEndAtOnce) {
    std::vector<support::yuvpicture> pictures(2, {32, 32, ramp, grey, grey});
    const auto frames = support::encodevp8(pictures);
    ASSERT_EQ(frames.size(), 2u);
    std::vector<uint8_t> toobig = support::makeivf(32, 32, frames);
    toobig[32] = 0x01, toobig[33] = 0x00, toobig[34] = 0x04, toobig[35] = 0x00;  // 262145 bytes
    ASSERT_TRUE(support::writefile(dir.file("big.ivf"), toobig));
    ASSERT_TRUE(support::writefile(dir.file("text.ivf"), std::string(100, 'x')));
    struct Case {
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"missing.ivf", "unable to open file: 'missing.ivf'\n"},
        {"text.ivf", "this is not an IVF file: 'text.ivf'\n"},
        {"big.ivf", "Frame 262145 data too big for example code buffer\n"},
    };
    for (const Case& c : cases) {
        framesseen.clear();
        testing::internal::CaptureStdout();
        PlayIntroVideo(c.file, [](int32_t frame) { framesseen.push_back(frame); });
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(framesseen.empty()) << c.file;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.file << ": " << out;
    }
}

}  // namespace
