// The view entry: the camera sector, the roll, the red-blue eyes and
// clears, and the filled 2D polygon's blending and colour.
#include <gtest/gtest.h>

#include <cmath>

#include "glrender/fill.h"
#include "tests/glrender/worldfixture.h"
#include "tests/support/mapwriter.h"

namespace {

using worldtest::drawnpolys;

class View : public worldtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        support::MapBuilder b;
        b.addsector(support::MapBuilder::box(0, 0, 4096, 4096), -8192, 0);
        b.addsector(support::MapBuilder::box(8192, 0, 12288, 4096), -8192, 0);  // not joined
        ASSERT_EQ(b.load(), 0);
    }
    bool visited(int32_t s) const { return sectorsdrawn[s >> 3] & (1 << (s & 7)); }
};

TEST_F(View, CameraSector) {
    // Sector 4096 + s is taken as it is, even with the camera in another.
    renderworld(1024, 2048, -4096, 0, 100, 4096 + 1);
    EXPECT_EQ(viewsector, 1);
    EXPECT_TRUE(visited(1));
    EXPECT_FALSE(visited(0));
    // Searched: the camera's own sector.
    renderworld(9000, 2048, -4096, 0, 100, 0);
    EXPECT_EQ(viewsector, 1);
    // Outside every sector the guess stands.
    renderworld(6000, 2048, -4096, 0, 100, 0);
    EXPECT_EQ(viewsector, 0);
    EXPECT_TRUE(visited(0));
}

TEST_F(View, RollBelowAThousandthIsExactlyNone) {
    struct rollcase {
        float angle;
        double sine, cosine;
    };
    const rollcase cases[] = {
        {0.0005f, 0.0, 1.0},
        {float(M_PI) - 0.0005f, 0.0, -1.0},
        {0.25f, std::sin(0.25), std::cos(0.25)},
    };
    for (const rollcase& c : cases) {
        viewrollangle = c.angle;
        renderworld(1024, 2048, -4096, 0, 100, 0);
        EXPECT_EQ(polyrollsin == 0.0, c.sine == 0.0) << c.angle;
        EXPECT_NEAR(polyrollsin, c.sine, 1e-6) << c.angle;
        EXPECT_NEAR(polyrollcos, c.cosine, 1e-6) << c.angle;
        if (c.sine == 0.0) { EXPECT_EQ(polyrollcos, c.cosine); }
    }
    // Rolled, the region still fills the window: nothing is left open.
    viewrollangle = 0.25f;
    support::clearfakeglcalllog();
    renderworld(2048, 2048, -4096, 0, 100, 0);
    EXPECT_GT(worldtest::totalarea(drawnpolys()), 320.0 * 200.0);
}

// The eyes alternate frame by frame, each 16 units to its side and the left
// one's viewport 16 pixels wider to the left; the first framebuffercount
// frames clear the whole colour buffer.
TEST_F(View, RedBlueEyesAndClears) {
    framebuffercount = 2;
    glredbluemode = 1;
    struct frame {
        bool cleared;
        double viewportx, width;
        double red, green;
        int32_t eyey;  // camera y the view was drawn from (looking east)
    };
    const frame frames[] = {
        {true, -16, 336, 1, 0, 2048 - 16},
        {true, 0, 336, 0, 1, 2048 + 16},
        {false, -16, 336, 1, 0, 2048 - 16},
    };
    for (const frame& f : frames) {
        support::clearfakeglcalllog();
        renderworld(1024, 2048, -4096, 0, 100, 0);
        bool cleared = false;
        for (const auto& c : support::fakeglcallsof("glClear")) cleared |= c.args[0] == GL_COLOR_BUFFER_BIT;
        EXPECT_EQ(cleared, f.cleared);
        std::vector<support::fakeglcall> viewports = support::fakeglcallsof("glViewport");
        ASSERT_FALSE(viewports.empty());
        EXPECT_EQ(viewports.back().args[0], f.viewportx);
        EXPECT_EQ(viewports.back().args[2], f.width);
        std::vector<support::fakeglcall> masks = support::fakeglcallsof("glColorMask");
        ASSERT_FALSE(masks.empty());
        EXPECT_EQ(masks.back().args[0], f.red);
        EXPECT_EQ(masks.back().args[1], f.green);
        EXPECT_EQ(viewposy, f.eyey);
        EXPECT_EQ(viewposx, 1024);
    }
    glredbluemode = 0;
}

TEST_F(View, FilledPolygonBlendAndColour) {
    struct blendcase {
        int32_t bits;
        bool blend;
        double alpha;
    };
    const blendcase cases[] = {{0, false, 1.0}, {1, false, 1.0}, {2, true, 0.66}, {3, true, 0.33}};
    for (const blendcase& c : cases) {
        for (int32_t i = 0; i < 3; i++) polypointnext[i] = (i + 1) % 3;
        polypointx[0] = 10 << 12, polypointy[0] = 10 << 12;
        polypointx[1] = 100 << 12, polypointy[1] = 10 << 12;
        polypointx[2] = 50 << 12, polypointy[2] = 80 << 12;
        drawtile = worldtest::TILE64;
        drawpal = 0;
        drawshade = 0;
        drawflags = c.bits << 7;
        support::clearfakeglcalllog();
        polyfillpolygon(3);
        std::vector<worldtest::drawnpoly> polys = drawnpolys();
        ASSERT_EQ(polys.size(), 1u);
        EXPECT_EQ(polys[0].blend, c.blend) << c.bits;
        EXPECT_FLOAT_EQ(float(polys[0].a), float(c.alpha)) << c.bits;
        EXPECT_NEAR(worldtest::area(polys[0]), 90.0 * 70 / 2, 1e-3);
    }
}

// With shades baked into the textures, a tile with neither replacement nor
// model is drawn at full colour whatever its shade.
TEST_F(View, ShadedTexturesDrawAtFactorOne) {
    drawtile = worldtest::TILE64;
    drawpal = 0;
    drawshade = 20;
    polyshadedtextures = 1;
    EXPECT_EQ(polyshadefactor(), 1.0f);
    polyshadedtextures = 0;
    EXPECT_FLOAT_EQ(polyshadefactor(), float(shadecount - 20) / float(shadecount));
    drawshade = -5;
    EXPECT_EQ(polyshadefactor(), 1.0f);
    rendermode = 1;
    polyshadedtextures = 1;
    drawshade = 20;
    EXPECT_FLOAT_EQ(polyshadefactor(), float(shadecount - 20) / float(shadecount));
}

}  // namespace
