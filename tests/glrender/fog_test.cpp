// The fog parameters of a surface: the linear and exponential rules, the
// halving of baked shades and the sky's thinner fog.
#include "glrender/fog.h"

#include <gtest/gtest.h>

#include "tests/glrender/worldfixture.h"

namespace {

// Fixes the globals that the fog rules read, so the numbers worked out in the tests hold. The base
// SetUp runs first, and a test that needs another value changes it afterwards.
class Fog : public worldtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        polyshadedtextures = 0;
        glnofog = 0;
        viewshading = 10;
        polyfogdensity = 0.5;
        usemodels = 0;
    }
};

// One row of polysetfog input with its expected result; in exponential mode start is the expected
// density, which the code keeps in polyfogstart.
struct fogcase {
    const char* name;
    int32_t mode, shade, visibility;
    float start, end;  // end unused in exponential mode
};

TEST_F(Fog, ParameterTable) {
    const int32_t n = shadecount;
    // The visibility has 16 added and wraps at 256: 100 gives 116, so g is 116 * 10 = 1160 and
    // shade 4 starts the linear fog at -2400 / 1160, about -2.07. For 240 the sum wraps to 0, and
    // those rows expect huge limits instead of a division by it; 250 wraps to 10.
    const float g = float((100 + 16) & 255) * 10.0f;
    const fogcase cases[] = {
        {"linear", 2, 4, 100, float(4 * -600) / g, float((n - 4 - 1) * 600) / g},
        {"linear, v 240, shade 0", 2, 0, 240, 2.9e30f, 3.0e30f},
        {"linear, v 240, shade 6", 2, 6, 240, -2.9e30f, float(n - 6 - 1) * 2.9e30f / 6.0f},
        {"exponential", 0, 10, 100, (116 + 6.6f) * 0.5f, 0},
        {"exponential, v 250", 0, 10, 250, (10 + 6.6f) / 6 * 0.5f, 0},
        {"exponential, negative shade", 0, -4, 100, (116 - 14.0f) * 0.5f, 0},
        {"exponential, clamped high", 0, 200, 100, 100.0f, 0},
        {"exponential, clamped low", 0, -100, 100, 0.001f, 0},
    };
    for (const fogcase& c : cases) {
        polyfogmode = c.mode;
        // Emptied for each row, so the call counts below belong to one polysetfog.
        support::clearfakeglcalllog();
        polysetfog(worldtest::TILE64, c.shade, c.visibility, 3);
        EXPECT_FLOAT_EQ(polyfogstart, c.start) << c.name;
        std::vector<support::fakeglcall> mode = support::fakeglcallsof("glFogi");
        ASSERT_EQ(mode.size(), 1u) << c.name;
        EXPECT_EQ(mode[0].args[1], c.mode == 2 ? GL_LINEAR : GL_EXP) << c.name;
        if (c.mode == 2) {
            EXPECT_FLOAT_EQ(polyfogend, c.end) << c.name;
            EXPECT_EQ(support::fakeglcallsof("glFogf").size(), 2u) << c.name;
        } else {
            std::vector<support::fakeglcall> f = support::fakeglcallsof("glFogf");
            ASSERT_EQ(f.size(), 1u) << c.name;
            EXPECT_EQ(f[0].args[0], GL_FOG_DENSITY) << c.name;
            EXPECT_FLOAT_EQ(float(f[0].args[1]), c.start) << c.name;
        }
        EXPECT_EQ(polyfogcolor[3], 0.0f);
    }
}

// With baked shades a converted tile is fogged at half its shade.
TEST_F(Fog, BakedShadesAreHalved) {
    polyfogmode = 0;
    polyshadedtextures = 1;
    polycomputefog(worldtest::TILE64, 10, 100, 0);
    // Kept aside because the next polycomputefog overwrites it.
    float halved = polyfogstart;
    polyshadedtextures = 0;
    polycomputefog(worldtest::TILE64, 5, 100, 0);
    EXPECT_FLOAT_EQ(halved, polyfogstart);
    // Shade 10 without baking must differ, or the equality above would also hold for a rule that
    // ignores the shade.
    polycomputefog(worldtest::TILE64, 10, 100, 0);
    EXPECT_NE(halved, polyfogstart);
}

TEST_F(Fog, SkyFogIsThinner) {
    polyfogmode = 0;
    polysetfog(worldtest::TILE64, 10, 100, 0);
    float surface = polyfogstart;
    support::clearfakeglcalllog();
    polysetskyfog(worldtest::TILE64, 10, 100, 0, 0.005f);
    std::vector<support::fakeglcall> f = support::fakeglcallsof("glFogf");
    ASSERT_EQ(f.size(), 1u);
    // With these inputs the surface density is (116 + 6.6) * 0.5 = 61.3, so the sky gets about
    // 0.31.
    EXPECT_FLOAT_EQ(float(f[0].args[1]), surface * 0.005f);

    polyfogmode = 2;
    support::clearfakeglcalllog();
    polysetskyfog(worldtest::TILE64, 10, 100, 0, 0.005f);
    f = support::fakeglcallsof("glFogf");
    ASSERT_EQ(f.size(), 2u);
    // Both limits lie so far out that linear fog leaves the sky unfogged.
    EXPECT_FLOAT_EQ(float(f[0].args[1]), 2.9e30f);
    EXPECT_FLOAT_EQ(float(f[1].args[1]), 3.0e30f);
}

TEST_F(Fog, NoFogCardSetsNothing) {
    glnofog = 1;
    polysetfog(worldtest::TILE64, 10, 100, 0);
    polysetskyfog(worldtest::TILE64, 10, 100, 0, 0.005f);
    EXPECT_EQ(support::fakeglcalls("glFogf") + support::fakeglcalls("glFogfv"), 0);
}

}  // namespace
