// The concave fill: fans whose union is the even-odd interior, checked by
// area, with every point inside the polygon's x range and textured from
// the planes.
#include "glrender/fill.h"

#include <gtest/gtest.h>

#include "tests/glrender/worldfixture.h"

namespace {

using worldtest::drawnpolys;

class Fill : public worldtest::WorldTest {
protected:
    // Loads loops of points into the fill's input, each loop closed on itself.
    static int32_t setloops(const std::vector<std::vector<std::pair<float, float>>>& loops) {
        int32_t n = 0;
        for (const auto& loop : loops) {
            int32_t first = n;
            for (size_t i = 0; i < loop.size(); i++, n++) {
                polyfillx[n] = loop[i].first;
                polyfilly[n] = loop[i].second;
                polyfillnext[n] = i + 1 < loop.size() ? n + 1 : first;
            }
        }
        return n;
    }
    void SetUp() override {
        WorldTest::SetUp();
        polyustepx = 0.5, polyustepy = 0, polyu0 = 1;
        polyvstepx = 0, polyvstepy = 0.25, polyv0 = 2;
    }
};

struct fillcase {
    const char* name;
    std::vector<std::vector<std::pair<float, float>>> loops;
    double area;
};

TEST_F(Fill, AreaIsTheEvenOddInterior) {
    const fillcase cases[] = {
        {"square", {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}}, 10000},
        {"L shape", {{{0, 0}, {40, 0}, {40, 60}, {100, 60}, {100, 100}, {0, 100}}}, 40 * 60 + 100 * 40},
        {"square with a hole", {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{30, 30}, {30, 70}, {70, 70}, {70, 30}}},
         10000 - 1600},
        {"arrow", {{{0, 0}, {50, 40}, {100, 0}, {50, 100}}}, 100.0 * 100 / 2 - 100.0 * 40 / 2},
        {"collinear", {{{0, 0}, {50, 0}, {100, 0}}}, 0},
    };
    for (const fillcase& c : cases) {
        int32_t n = setloops(c.loops);
        support::clearfakeglcalllog();
        polyfillconcave(n);
        std::vector<worldtest::drawnpoly> polys = drawnpolys();
        EXPECT_NEAR(worldtest::totalarea(polys), c.area, 1e-2) << c.name;
        for (const auto& p : polys)
            for (size_t i = 0; i < p.x.size(); i++) {
                EXPECT_GE(p.x[i], polyfillminx) << c.name;
                EXPECT_LE(p.x[i], polyfillmaxx) << c.name;
                EXPECT_FLOAT_EQ(float(p.s[i]), float(p.x[i] * 0.5 + 1)) << c.name;
                EXPECT_FLOAT_EQ(float(p.t[i]), float(p.y[i] * 0.25 + 2)) << c.name;
            }
    }
}

// A convex quadrilateral with an extra point on an edge is one fan of four.
TEST_F(Fill, ConvexWithCollinearPointIsOneFan) {
    int32_t n = setloops({{{0, 0}, {50, 0}, {100, 0}, {100, 100}, {0, 100}}});
    polyfillconcave(n);
    std::vector<worldtest::drawnpoly> polys = drawnpolys();
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_EQ(polys[0].x.size(), 4u);
    EXPECT_NEAR(worldtest::area(polys[0]), 10000, 1e-3);
}

// The hole of a square with a hole is left unfilled: its centre is in no fan.
TEST_F(Fill, HoleStaysOpen) {
    int32_t n = setloops({{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{30, 30}, {30, 70}, {70, 70}, {70, 30}}});
    polyfillconcave(n);
    for (const auto& p : drawnpolys()) {
        double minx = *std::min_element(p.x.begin(), p.x.end()), maxx = *std::max_element(p.x.begin(), p.x.end());
        double miny = *std::min_element(p.y.begin(), p.y.end()), maxy = *std::max_element(p.y.begin(), p.y.end());
        EXPECT_FALSE(minx < 50 && maxx > 50 && miny < 50 && maxy > 50);
    }
}

}  // namespace
