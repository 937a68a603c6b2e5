// What the world-drawing tests share: the engine set up headless with the
// recording GL stand-in in the OpenGL render mode, and the polygons drawn,
// read back from the recorded calls into level screen space.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/screen.h"
#include "engine/sectorscan.h"
#include "engine/tiles.h"
#include "glrender/coverage.h"
#include "glrender/fog.h"
#include "glrender/glapi.h"
#include "glrender/glstate.h"
#include "glrender/hightile.h"
#include "glrender/polydraw.h"
#include "glrender/polyrender.h"
#include "glrender/textures.h"
#include "platform/glcaps.h"
#include "platform/video.h"
#include "tests/support/fakegl.h"
#include "tests/support/renderharness.h"

namespace worldtest {

// One drawn fan: its points (level screen space for the 3D vertex form,
// pixels for the 2D one), texture coordinates, colour and the blend state.
struct drawnpoly {
    std::vector<double> x, y, s, t;
    double r = 1, g = 1, b = 1, a = 1;
    bool blend = false, alphatest = false;
    double alphacut = -1;
    double texture = 0;
};

// Shoelace area of a polygon (positive when clockwise on screen).
inline double area(const std::vector<double>& x, const std::vector<double>& y) {
    double sum = 0;
    for (size_t i = 0; i < x.size(); i++) {
        size_t j = (i + 1) % x.size();
        sum += x[i] * y[j] - x[j] * y[i];
    }
    return sum / 2;
}
inline double area(const drawnpoly& p) { return area(p.x, p.y); }
inline double totalarea(const std::vector<drawnpoly>& polys) {
    double sum = 0;
    for (const drawnpoly& p : polys) sum += area(p);
    return sum;
}

// The fans recorded since the log was cleared.
inline std::vector<drawnpoly> drawnpolys() {
    std::vector<drawnpoly> out;
    drawnpoly state;
    bool inside = false;
    double s = 0, t = 0;
    for (const support::fakeglcall& c : support::fakeglcalllog()) {
        if (c.name == "glColor4f") state.r = c.args[0], state.g = c.args[1], state.b = c.args[2], state.a = c.args[3];
        if (c.name == "glBindTexture") state.texture = c.args[1];
        if (c.name == "glEnable" && c.args[0] == GL_BLEND) state.blend = true;
        if (c.name == "glDisable" && c.args[0] == GL_BLEND) state.blend = false;
        if (c.name == "glEnable" && c.args[0] == GL_ALPHA_TEST) state.alphatest = true;
        if (c.name == "glDisable" && c.args[0] == GL_ALPHA_TEST) state.alphatest = false;
        if (c.name == "glAlphaFunc") state.alphacut = c.args[1];
        if (c.name == "glBegin") {
            inside = true;
            out.push_back(state);
            out.back().x.clear(), out.back().y.clear(), out.back().s.clear(), out.back().t.clear();
        }
        if (c.name == "glEnd") inside = false;
        if (c.name == "glTexCoord2d" || c.name == "glTexCoord2f") s = c.args[0], t = c.args[1];
        if (!inside) continue;
        if (c.name == "glVertex3d") {
            double w = c.args[2] * 1024.0;
            out.back().x.push_back(c.args[0] / (w * polyrhalfxsigned) + polyhalfx);
            out.back().y.push_back(polyhalfy - c.args[1] / (w * polyrhalfx));
            out.back().s.push_back(s);
            out.back().t.push_back(t);
        }
        if (c.name == "glVertex2f") {
            out.back().x.push_back(c.args[0]);
            out.back().y.push_back(c.args[1]);
            out.back().s.push_back(s);
            out.back().t.push_back(t);
        }
    }
    return out;
}

// Tiles of the fixture: TILE64 64 x 64, TILE100 100 x 64 and TILE32
// 32 x 32, every texel colour 1; no tile has see-through texels.
constexpr int32_t TILE64 = 0, TILE100 = 1, TILE32 = 2;

// The GL texture name of a tile's converted texture (0 when it has none).
inline double texturename(int32_t tile, int32_t flags = 0) {
    pth* h = pthfind(tile, 0, 0, flags, 0);
    while (h && h->fallback) h = h->fallback;
    return h && h->pic[0] ? h->pic[0]->glpic : 0;
}

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<support::ArtTile> tiles(3);
        tiles[0] = {64, 64, 0, std::vector<uint8_t>(64 * 64, 1)};
        tiles[1] = {100, 64, 0, std::vector<uint8_t>(100 * 64, 1)};
        tiles[2] = {32, 32, 0, std::vector<uint8_t>(32 * 32, 1)};
        ASSERT_TRUE(harness.start(&tiles));
        ASSERT_TRUE(harness.setmode(320, 200));
        ASSERT_TRUE(support::loadfakegl());
        support::setfakeglinteger(GL_MAX_TEXTURE_SIZE, 4096);
        polyrenderer_t row{};
        row.drawview = polydrawview;
        row.fogmode = [] { return polyfogmode; };
        installpolyrenderer(&row);
        polyresetsettings();
        polydrawreset();
        hightileinit();
        savedfogmode = polyfogmode;
        savedshaded = polyshadedtextures;
        savednofog = glnofog;
        savedframes = framebuffercount;
        rendermode = 3;
        for (int32_t t : {TILE64, TILE100, TILE32}) fetchtile(t);
        support::clearfakeglcalllog();
    }
    void TearDown() override {
        pthfreeall();
        rendermode = 0;
        polyfogmode = savedfogmode;
        polyshadedtextures = savedshaded;
        glnofog = savednofog;
        framebuffercount = savedframes;
        viewrollangle = 0;
        mirrorpending = 0;
        polyresetsettings();
        polydrawreset();
        hightileinit();
        hightileinited = 0;
        installpolyrenderer(nullptr);
        glapiunload();
        support::removefakegl();
        // The tiles, palette and tables loaded for the fixture go again.
        for (int32_t t : {TILE64, TILE100, TILE32}) tilewidths[t] = tileheights[t] = 0;
        resetengine();
    }
    // Sets the view constants of a level view from (x, y) at angle 0 (east)
    // without drawing, as the view entry does.
    static void setview(int32_t x, int32_t y, int32_t z, int32_t angle) {
        viewposx = x;
        viewposy = y;
        viewposz = z;
        viewcos = sinetable[(angle + 512) & 2047];
        viewsin = sinetable[angle & 2047];
        viewcosrange = int32_t((int64_t(viewcos) * viewrange) >> 16);
        viewsinrange = int32_t((int64_t(viewsin) * viewrange) >> 16);
        polycos = float(viewcos) / 262144.0f;
        polysin = float(viewsin) / 262144.0f;
        polycosrange = float(double(viewrange) * polycos / 65536.0);
        polysinrange = float(double(viewrange) * polysin / 65536.0);
        polyhalfx = halfviewwidth;
        polyhalfy = viewheight >> 1;
        polyrhalfx = polyrhalfxsigned = 1.0 / (polyhalfx * 1024.0);
        polyxscale = viewscale / 131072.0;
        polyaspect = double(xyratio) * double(viewrange) * 1.25 / 4294967296.0;
    }

    support::RenderHarness harness;
    int32_t savedfogmode = 0, savedshaded = 0, savedframes = 0;
    uint8_t savednofog = 0;
};

}  // namespace worldtest
