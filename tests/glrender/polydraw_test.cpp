// The polygon drawer: what it sends to GL for one polygon (vertices,
// orientation, pitch, blending and alpha cut, tint, padded-wall pieces).
#include "glrender/polydraw.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/glrender/worldfixture.h"
#include "tests/support/pngwriter.h"

namespace {

using worldtest::drawnpolys;

class PolyDraw : public worldtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        polyhalfx = 160;
        polyhalfy = 100;
        polyrhalfx = polyrhalfxsigned = 1.0 / (160 * 1024.0);
        polydstepx = polydstepy = 0;
        polyd0 = 2;
        polyustepx = 2, polyustepy = 0, polyu0 = 0;  // s = x
        polyvstepx = 0, polyvstepy = 2, polyv0 = 0;  // t = y
        drawtile = worldtest::TILE64;
        drawpal = drawshade = 0;
        polyshadedtextures = 0;
    }
    void square(int32_t method, double x0 = 10, double y0 = 20, double size = 50) {
        const double x[4] = {x0, x0 + size, x0 + size, x0}, y[4] = {y0, y0, y0 + size, y0 + size};
        polydrawpoly(4, x, y, method);
    }
};

TEST_F(PolyDraw, VerticesUnchangedWithoutPitchOrRoll) {
    square(0);
    std::vector<worldtest::drawnpoly> polys = drawnpolys();
    ASSERT_EQ(polys.size(), 1u);
    const double want[4][2] = {{10, 20}, {60, 20}, {60, 70}, {10, 70}};
    ASSERT_EQ(polys[0].x.size(), 4u);
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(polys[0].x[size_t(i)], want[i][0], 1e-9);
        EXPECT_NEAR(polys[0].y[size_t(i)], want[i][1], 1e-9);
        // Texture coordinates: texels over the texture's size.
        EXPECT_NEAR(polys[0].s[size_t(i)], want[i][0] / 64, 1e-9);
        EXPECT_NEAR(polys[0].t[size_t(i)], want[i][1] / 64, 1e-9);
    }
}

TEST_F(PolyDraw, NothingForMethodMinusOneOrTheWrongWinding) {
    square(-1);
    const double x[4] = {10, 10, 60, 60}, y[4] = {20, 70, 70, 20};
    polydrawpoly(4, x, y, 0);
    const double tx[3] = {0, 0, 50}, ty[3] = {0, 50, 0};
    polydrawpoly(3, tx, ty, 0);
    const double same[4] = {5, 5, 5, 5};
    polydrawpoly(4, same, same, 0);
    EXPECT_TRUE(drawnpolys().empty());
    EXPECT_EQ(support::fakeglcalls("glBegin"), 0);
}

TEST_F(PolyDraw, PitchTiltsTheVertices) {
    polypitchsin = 0.2;
    polypitchcos = std::sqrt(1 - 0.04);
    square(0);
    std::vector<worldtest::drawnpoly> polys = drawnpolys();
    ASSERT_EQ(polys.size(), 1u);
    const double x = 60, y = 70;
    double yp = y - 100, e = yp * polypitchsin + 160 * polypitchcos, z = yp * polypitchcos - 160 * polypitchsin;
    double k = 160 / e;
    EXPECT_NEAR(polys[0].x[2], k * (x - 160) + 160, 1e-9);
    EXPECT_NEAR(polys[0].y[2], k * z + 100, 1e-9);
    // The texture stays where the level polygon put it.
    EXPECT_NEAR(polys[0].s[2], x / 64, 1e-9);
}

struct blendcase {
    int32_t method;
    bool blend, alphatest;
    double alpha, cut;
    int32_t goodalpha;
};

TEST_F(PolyDraw, BlendAlphaAndCut) {
    const blendcase cases[] = {
        {0, false, false, 1.0, -1, 0}, {1, true, true, 1.0, 0.32, 0}, {2, true, true, 0.66, 0.32, 0},
        {3, true, true, 0.33, 0.32, 0}, {2 | 8, true, true, 0.66, 0.32, 0}, {2, true, true, 0.66, 0.0, 1},
    };
    for (const blendcase& c : cases) {
        usegoodalpha = c.goodalpha;
        support::clearfakeglcalllog();
        square(c.method);
        std::vector<worldtest::drawnpoly> polys = drawnpolys();
        ASSERT_EQ(polys.size(), 1u) << c.method;
        EXPECT_EQ(polys[0].blend, c.blend) << c.method;
        EXPECT_EQ(polys[0].alphatest, c.alphatest) << c.method;
        EXPECT_FLOAT_EQ(float(polys[0].a), float(c.alpha)) << c.method;
        if (c.cut >= 0) { EXPECT_FLOAT_EQ(float(polys[0].alphacut), float(c.cut)) << c.method; }
    }
    usegoodalpha = 0;
}

// A replacement defined for palette 0 drawn with palette 5 takes palette
// 5's tint; one defined for palette 5 itself does not. Its alpha cut
// replaces the default.
TEST_F(PolyDraw, ReplacementTint) {
    std::vector<uint8_t> pixels(8 * 8, 1);
    uint8_t palette[768] = {};
    for (int i = 0; i < 768; i++) palette[i] = 200;
    ASSERT_TRUE(support::writepng("repl.png", pixels.data(), 8, 8, 8, palette));
    uint8_t* saved = palettemaps[5];
    palettemaps[5] = palettemaps[0];
    repldefinetint(5, 51, 102, 255, 0);
    ASSERT_EQ(repldefinetexture(worldtest::TILE64, 0, 0.5f, "repl.png", 0, -1, -1), 0);
    drawpal = 5;
    square(1);
    std::vector<worldtest::drawnpoly> polys = drawnpolys();
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_FLOAT_EQ(float(polys[0].r), 0.2f);
    EXPECT_FLOAT_EQ(float(polys[0].g), 0.4f);
    EXPECT_FLOAT_EQ(float(polys[0].b), 1.0f);
    EXPECT_FLOAT_EQ(float(polys[0].alphacut), 0.5f);

    ASSERT_EQ(repldefinetexture(worldtest::TILE64, 5, 0.5f, "repl.png", 0, -1, -1), 0);
    pthfreeall();
    support::clearfakeglcalllog();
    drawpal = 5;
    square(1);
    polys = drawnpolys();
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_FLOAT_EQ(float(polys[0].r), 1.0f);
    EXPECT_FLOAT_EQ(float(polys[0].g), 1.0f);
    palettemaps[5] = saved;
}

// A 100-texel tile in a 128-texel texture repeating three times across a
// wall is drawn in pieces, each sampling one stretch of the picture.
TEST_F(PolyDraw, PaddedWallTextureIsCutAtEveryRepeat) {
    drawtile = worldtest::TILE100;
    polywholetile = 1;
    const double x[4] = {0, 300, 300, 0}, y[4] = {0, 0, 50, 50};
    polydrawpoly(4, x, y, 0);
    std::vector<worldtest::drawnpoly> polys = drawnpolys();
    ASSERT_GE(polys.size(), 3u);
    ASSERT_LE(polys.size(), 4u);
    double width = 0;
    for (const auto& p : polys) {
        for (double s : p.s) {
            EXPECT_GE(s, 14.0 / 128 - 1e-9);
            EXPECT_LE(s, 114.0 / 128 + 1e-9);
        }
        width += worldtest::area(p) / 50;
    }
    EXPECT_NEAR(width, 300, 1e-6);
    polywholetile = 0;
}

// A tile whose pixels cannot be had is drawn masked, without an alpha cut.
TEST_F(PolyDraw, MissingTileIsDrawnMasked) {
    drawtile = 300;  // no such tile
    square(0);
    std::vector<worldtest::drawnpoly> polys = drawnpolys();
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_TRUE(polys[0].alphatest);
    EXPECT_FLOAT_EQ(float(polys[0].alphacut), 0.0f);
    // Outside the OpenGL mode nothing is drawn.
    rendermode = 2;
    support::clearfakeglcalllog();
    square(0);
    EXPECT_TRUE(support::fakeglcallsof("glBegin").empty());
}

}  // namespace
