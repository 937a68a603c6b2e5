// Views of the sample map drawn by the polygon renderer on a real OpenGL
// (Mesa's software renderer under Xvfb), read back with glReadPixels and
// compared with small goldens (a 32 x 24 grid of colours, ±4 per channel)
// and with pixel probes. KOVO_WRITE_GOLDEN=1 writes the goldens again as
// PNG pictures beside this file (look at them before committing).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/sectorscan.h"
#include "glrender/coverage.h"
#include "glrender/fog.h"
#include "glrender/glapi.h"
#include "glrender/glstate.h"
#include "glrender/hightile.h"
#include "glrender/polydraw.h"
#include "glrender/polyrender.h"
#include "glrender/textures.h"
#include "platform/osd.h"
#include "platform/picture.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "tests/support/display.h"
#include "tests/support/mapwriter.h"
#include "tests/support/pngwriter.h"
#include "tests/support/renderharness.h"
#include "tests/support/support.h"
#include "tools/sampleart.h"
#include "tools/sampledata.h"

namespace {

constexpr int32_t kWidth = 320, kHeight = 240;
constexpr int32_t kGridW = 32, kGridH = 24;

struct rgb {
    int r, g, b;
};

rgb readpixel(int32_t x, int32_t y) {
    GLubyte px[4] = {};
    glapi.glReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return {px[0], px[1], px[2]};
}

class WorldDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(harness.start(nullptr, false));
        ASSERT_EQ(OSD_OpenLogFile("kovo3d.log"), 0);
        ASSERT_TRUE(support::startdisplay());
        polyrenderer_t row{};
        row.drawview = polydrawview;
        row.fogmode = [] { return polyfogmode; };
        row.initgl = polyinitgl;
        row.resetgl = polyresetgl;
        installpolyrenderer(&row);
        polyresetsettings();
        polydrawreset();
        hightileinit();
        ASSERT_EQ(setgraphicsmode(0, kWidth, kHeight, 32, 1), 0);
        ASSERT_EQ(rendermode, 3);
        ASSERT_EQ(support::loadmapbytes(support::encodemap(support::samplemap(), 7)), 0);
        // The sample sky's pieces.
        skytilebits = 2;
        std::memset(skytileoffsets, 0, sizeof skytileoffsets);
    }
    void TearDown() override {
        pthfreeall();
        installpolyrenderer(nullptr);
        polyresetsettings();
        polydrawreset();
        hightileinit();
        hightileinited = 0;
        rendermode = 0;
        support::pinsharedlibraries();
        resetengine();
    }

    void view(const support::camera& c) {
        glapi.glClearColor(1, 0, 1, 1);  // magenta: never drawn by the world
        glapi.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        renderworld(c.x, c.y, c.z, c.angle, c.horizon, c.sector);
        if (const char* dir = std::getenv("KOVO_SAVE_FRAMES")) savefull(std::string(dir) + "/" + std::to_string(c.x) + "_" + std::to_string(c.y) + ".png");
    }
    // The whole frame in a 6 x 6 x 6 colour cube, for a look at a view.
    static void savefull(const std::string& path) {
        std::vector<uint8_t> px(size_t(kWidth) * kHeight * 4), idx(size_t(kWidth) * kHeight);
        glapi.glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        uint8_t palette[768] = {};
        for (int i = 0; i < 216; i++) {
            palette[i * 3] = uint8_t(i / 36 * 51);
            palette[i * 3 + 1] = uint8_t(i / 6 % 6 * 51);
            palette[i * 3 + 2] = uint8_t(i % 6 * 51);
        }
        for (int32_t y = 0; y < kHeight; y++)
            for (int32_t x = 0; x < kWidth; x++) {
                const uint8_t* p = &px[(size_t(kHeight - 1 - y) * kWidth + x) * 4];
                idx[size_t(y) * kWidth + x] = uint8_t((p[0] + 25) / 51 * 36 + (p[1] + 25) / 51 * 6 + (p[2] + 25) / 51);
            }
        support::writepng(path, idx.data(), kWidth, kHeight, kWidth, palette);
    }
    static rgb pixel(int32_t x, int32_t y) { return readpixel(x, y); }
    static bool magenta(const rgb& c) { return c.r > 240 && c.g < 16 && c.b > 240; }
    // The frame as a small grid of cell-centre colours, row 0 at the top.
    static std::vector<uint8_t> grid() {
        std::vector<uint8_t> out;
        for (int32_t y = 0; y < kGridH; y++)
            for (int32_t x = 0; x < kGridW; x++) {
                rgb c = pixel(x * kWidth / kGridW + kWidth / kGridW / 2, y * kHeight / kGridH + kHeight / kGridH / 2);
                out.push_back(uint8_t(c.r));
                out.push_back(uint8_t(c.g));
                out.push_back(uint8_t(c.b));
            }
        return out;
    }
    // Empty when the grid matches the golden picture within ±4 per channel.
    // The picture is paletted: colours are merged to multiples of 4 when
    // the grid has more than 256 of them.
    static std::string comparegolden(const std::string& name) {
        std::vector<uint8_t> g = grid();
        std::string path = std::string(KOVO_SOURCE_DIR) + "/tests/glrender/display/golden/" + name + ".png";
        if (std::getenv("KOVO_WRITE_GOLDEN")) {
            for (int32_t step : {1, 4, 8, 16}) {
                std::vector<uint32_t> colours;
                std::vector<uint8_t> indices;
                for (size_t i = 0; i < g.size(); i += 3) {
                    auto q = [&](uint8_t v) { return uint32_t(std::min(255, (v + step / 2) / step * step)); };
                    uint32_t c = (q(g[i]) << 16) | (q(g[i + 1]) << 8) | q(g[i + 2]);
                    size_t k = 0;
                    while (k < colours.size() && colours[k] != c) k++;
                    if (k == colours.size()) colours.push_back(c);
                    indices.push_back(uint8_t(k));
                }
                if (colours.size() > 256) continue;
                uint8_t palette[768] = {};
                for (size_t k = 0; k < colours.size(); k++) {
                    palette[k * 3] = uint8_t(colours[k] >> 16);
                    palette[k * 3 + 1] = uint8_t(colours[k] >> 8);
                    palette[k * 3 + 2] = uint8_t(colours[k]);
                }
                support::writepng(path, indices.data(), kGridW, kGridH, kGridW, palette);
                break;
            }
            return "";
        }
        std::vector<uint8_t> file = support::readfile(path);
        if (file.empty()) return "no golden " + path;
        std::vector<uint32_t> pic(size_t(kGridW * kGridH));
        if (picdecode(file.data(), int32_t(file.size()), pic.data(), kGridW * 4, kGridW, kGridH) != 0)
            return "unreadable golden " + path;
        int32_t worst = 0, bad = 0;
        for (int32_t i = 0; i < kGridW * kGridH; i++) {
            const int32_t want[3] = {int32_t((pic[size_t(i)] >> 16) & 255), int32_t((pic[size_t(i)] >> 8) & 255),
                                     int32_t(pic[size_t(i)] & 255)};
            for (int32_t c = 0; c < 3; c++) {
                int32_t d = std::abs(int32_t(g[size_t(i) * 3 + size_t(c)]) - want[c]);
                worst = std::max(worst, d);
                if (d > 4) bad++;
            }
        }
        return bad == 0 ? "" : std::to_string(bad) + " channels differ, worst by " + std::to_string(worst);
    }

    support::RenderHarness harness;
};

// Every view of the map covers the whole view window: the world never
// leaves a hole, and drawn at the wrong scale the near plane would drop it.
TEST_F(WorldDisplay, ViewsFillTheWholeWindow) {
    const support::camera views[] = {
        {1024, 2048, -6144, 0, 100, 0},     {600, 3500, -6144, 1800, 100, 0}, {4600, 2048, -8192, 0, 100, 1},
        {8700, -1500, -10000, 300, 100, 2}, {2048, 7600, -6144, 1536, 180, 3},
    };
    for (const auto& v : views) {
        view(v);
        int32_t holes = 0;
        for (int32_t y = 0; y < kHeight; y += 8)
            for (int32_t x = 0; x < kWidth; x += 8) holes += magenta(pixel(x, y)) ? 1 : 0;
        EXPECT_EQ(holes, 0) << "view at " << v.x << "," << v.y;
    }
}

TEST_F(WorldDisplay, GoldenViews) {
    struct golden {
        const char* name;
        support::camera cam;
    };
    const golden views[] = {
        {"start_east", {1024, 2048, -6144, 0, 100, 0}},
        {"corridor_slope", {4600, 2048, -8192, 0, 100, 1}},
        {"hall_pillar", {8700, -1500, -10000, 300, 100, 2}},
        {"yard_sky", {2048, 7600, -6144, 1536, 180, 3}},
    };
    for (const auto& g : views) {
        view(g.cam);
        EXPECT_EQ(comparegolden(g.name), "") << g.name;
    }
}

// Colour classes of the sample's textures.
bool brick(const rgb& c) { return c.r > c.g + 40 && c.r > c.b + 40; }
bool bluish(const rgb& c) { return c.b > c.r + 30 && c.b > c.g; }
bool greyish(const rgb& c) { return std::abs(c.r - c.g) < 24 && std::abs(c.g - c.b) < 24 && c.r > 30; }
bool greenish(const rgb& c) { return c.g > c.r + 20 && c.g > c.b + 20; }
std::string text(const rgb& c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }

// The first row from the top (or from the bottom) at column x where the
// colour is no longer of the class.
template <typename F>
int32_t edgerow(int32_t x, bool fromtop, F inclass) {
    for (int32_t i = 0; i < kHeight; i++) {
        int32_t y = fromtop ? i : kHeight - 1 - i;
        if (!inclass(readpixel(x, y))) return y;
    }
    return -1;
}

TEST_F(WorldDisplay, Probes) {
    // The start room looking east: its own wall close by on the left, the
    // corridor's stone wall through the portal, the hall's pillar far away.
    view({1024, 2048, -6144, 0, 100, 0});
    EXPECT_TRUE(brick(pixel(10, 110))) << text(pixel(10, 110));
    EXPECT_TRUE(greyish(pixel(118, 108))) << text(pixel(118, 108));
    EXPECT_TRUE(bluish(pixel(160, 112))) << text(pixel(160, 112));

    // The corridor's ceiling comes down towards its south wall (the right).
    view({4600, 2048, -8192, 0, 100, 1});
    int32_t left = edgerow(4, true, bluish), right = edgerow(315, true, bluish);
    EXPECT_GT(right, left + 10) << left << " " << right;

    // A sloped grass floor rising towards the north wall (the left).
    support::MapData map = support::samplemap();
    map.sectors[1].floorflags |= PLANE_SLOPED;
    map.sectors[1].floorslope = -512;
    map.sectors[1].floorpic = support::TILE_GRASS;
    ASSERT_EQ(support::loadmapbytes(support::encodemap(map, 7)), 0);
    view({4600, 2048, -8192, 0, 100, 1});
    left = edgerow(4, false, greenish);
    right = edgerow(315, false, greenish);
    EXPECT_GT(right, 0);
    EXPECT_NE(left, right);
    EXPECT_TRUE(greenish(pixel(160, 230))) << text(pixel(160, 230));
}

// A skybox of six plain faces over the courtyard: the side faces around
// the horizon and the up face overhead, in their own colours.
TEST_F(WorldDisplay, SkyboxFaces) {
    const uint8_t colours[6][3] = {{250, 0, 0}, {0, 250, 0}, {0, 0, 250}, {250, 250, 0}, {0, 250, 250}, {128, 128, 128}};
    const char* names[6] = {"ft.png", "rt.png", "bk.png", "lf.png", "up.png", "dn.png"};
    for (int32_t f = 0; f < 6; f++) {
        std::vector<uint8_t> pixels(16 * 16, 0);
        uint8_t palette[768] = {};
        std::memcpy(palette, colours[f], 3);
        ASSERT_TRUE(support::writepng(names[f], pixels.data(), 16, 16, 16, palette));
    }
    ASSERT_EQ(repldefineskybox(support::TILE_SKY, 0, names), 0);
    usehightile = 1;
    // A low courtyard ceiling leaves most of the view to the sky.
    support::MapData map = support::samplemap();
    map.sectors[3].ceilingheight = -8192;
    ASSERT_EQ(support::loadmapbytes(support::encodemap(map, 7)), 0);
    polyfogmode = 2;  // the sky is not fogged in linear mode
    auto near = [](const rgb& c, const uint8_t* want) {
        return std::abs(c.r - want[0]) < 40 && std::abs(c.g - want[1]) < 40 && std::abs(c.b - want[2]) < 40;
    };
    struct look {
        int32_t angle, horizon, face, x, y;
    };
    const look looks[] = {
        {1536, 100, 0, 160, 30},  // north: the front face above the far wall
        {0, 100, 1, 160, 30},     // east: the right face over the yard's east wall
        {1024, 100, 3, 160, 30},  // west: the left face
        {1536, 290, 4, 160, 60},  // steeply up: the up face
    };
    for (const look& l : looks) {
        view({2048, 6500, -6144, l.angle, l.horizon, 3});
        if (std::getenv("KOVO_SAVE_FRAMES")) savefull(std::string(std::getenv("KOVO_SAVE_FRAMES")) + "/sky" + std::to_string(l.angle) + "_" + std::to_string(l.horizon) + ".png");
        rgb c = pixel(l.x, l.y);
        EXPECT_TRUE(near(c, colours[l.face])) << l.angle << "/" << l.horizon << ": " << text(c);
    }
}

}  // namespace

namespace {

// The game's own sky over the courtyard, as the levels set it up (pieces
// of more than one tile): the view above the picture's top takes the
// colour of the picture's first texel, which must be the night sky's top
// colour and not a star's.
TEST_F(WorldDisplay, GameSkyFillsTheViewAboveItsPicture) {
    const support::ArtTile sky = support::samplegametiles().at(support::GAMETILE_SKY);
    ASSERT_EQ(tilewidths[support::TILE_SKY], sky.width);
    ASSERT_EQ(tileheights[support::TILE_SKY], sky.height);
    if (!tilepixels[support::TILE_SKY]) fetchtile(support::TILE_SKY);
    ASSERT_NE(tilepixels[support::TILE_SKY], nullptr);
    tilelocks[support::TILE_SKY] = 255;
    std::memcpy(tilepixels[support::TILE_SKY], sky.pixels.data(), sky.pixels.size());
    // Eight pieces; one behind the camera is another tile, so the pieces
    // are drawn clamped as on the levels.
    skytilebits = 3;
    skytileoffsets[1] = 1;
    support::MapData map = support::samplemap();
    map.sectors[3].ceilingshade = 0;
    ASSERT_EQ(support::loadmapbytes(support::encodemap(map, 7)), 0);
    polyfogmode = 2;  // the sky is not fogged in linear mode
    const int32_t hightile = usehightile;
    usehightile = 0;  // the parallax sky, never a skybox
    // The colour most of the picture's top texel row has.
    int32_t counts[256] = {};
    for (int32_t x = 0; x < sky.width; x++) counts[sky.at(x, 0)]++;
    const int32_t top = int32_t(std::max_element(counts, counts + 256) - counts);
    const uint8_t* want = currentpalette[top];
    for (int32_t horizon : {130, 160}) {
        view({2048, 6500, -6144, 1536, horizon, 3});
        int32_t wrong = 0;
        rgb first{};
        for (int32_t y = 0; y < 8; y++)
            for (int32_t x = 120; x < 200; x += 2) {  // between the yard's walls
                rgb c = pixel(x, y);
                if (std::abs(c.r - want[0]) > 40 || std::abs(c.g - want[1]) > 40 || std::abs(c.b - want[2]) > 40) {
                    if (!wrong) first = c;
                    wrong++;
                }
            }
        EXPECT_EQ(wrong, 0) << "horizon " << horizon << ": " << text(first) << ", the sky's top is " << int(want[0])
                            << "," << int(want[1]) << "," << int(want[2]);
    }
    tilelocks[support::TILE_SKY] = 0;
    usehightile = hightile;
}

}  // namespace
