// The span coverage, checked by the area of what it draws through the
// polygon drawer (recorded GL calls) against the open area it closes.
#include "glrender/coverage.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/glrender/worldfixture.h"

namespace {

using worldtest::drawnpolys;
using worldtest::totalarea;

class Coverage : public worldtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        polyhalfx = 160;
        polyhalfy = 100;
        polyrhalfx = polyrhalfxsigned = 1.0 / (160 * 1024.0);
        polydstepx = polydstepy = 0;
        polyd0 = 1;
        polyustepx = polyustepy = polyu0 = polyvstepx = polyvstepy = polyv0 = 0;
        drawtile = worldtest::TILE64;
        drawpal = drawshade = 0;
        coverdrawmethod = 0;
    }
    static void rectangle(double x1, double y1, double x2, double y2) {
        const double x[4] = {x1, x2, x2, x1}, y[4] = {y1, y1, y2, y2};
        coverinit(x, y, 4);
    }
    // The open spans: count and area between their boundaries.
    static int32_t openspans() {
        int32_t n = 0;
        for (int32_t i = coverspans[0].next; coverspans[i].next != 0; i = coverspans[i].next) n += coverspans[i].toptag >= 1;
        return n;
    }
    static double openarea() {
        double sum = 0;
        for (int32_t i = coverspans[0].next; coverspans[i].next != 0; i = coverspans[i].next) {
            const coverspan& s = coverspans[i];
            if (s.toptag < 1) continue;
            double w = coverspans[s.next].x - s.x;
            sum += std::max(0.0, (s.bottom0 - s.top0 + s.bottom1 - s.top1) / 2 * w);
        }
        return sum;
    }
};

// Area of the part of a polygon where every one of the linear functions is
// at least 0.
double clippedarea(std::vector<double> x, std::vector<double> y,
                   const std::vector<std::function<double(double, double)>>& keeps) {
    for (const auto& keep : keeps) {
        std::vector<double> ox, oy;
        for (size_t i = 0; i < x.size(); i++) {
            size_t j = (i + 1) % x.size();
            double a = keep(x[i], y[i]), b = keep(x[j], y[j]);
            if (a >= 0) ox.push_back(x[i]), oy.push_back(y[i]);
            if ((a >= 0) != (b >= 0)) {
                double t = a / (a - b);
                ox.push_back(x[i] + (x[j] - x[i]) * t);
                oy.push_back(y[i] + (y[j] - y[i]) * t);
            }
        }
        x = ox;
        y = oy;
    }
    return x.size() < 3 ? 0 : worldtest::area(x, y);
}

TEST_F(Coverage, FullWindowIsOneSpanClosedByFloorCeilingAndWall) {
    rectangle(0, 0, 320, 200);
    EXPECT_EQ(openspans(), 1);
    coverclip(0, 150, 320, 150);  // floor, left to right
    EXPECT_NEAR(totalarea(drawnpolys()), 320 * 50, 4);
    EXPECT_EQ(openspans(), 1);
    support::clearfakeglcalllog();
    coverclip(320, 50, 0, 50);  // ceiling, right to left
    EXPECT_NEAR(totalarea(drawnpolys()), 320 * 50, 4);
    support::clearfakeglcalllog();
    coverclip(0, -10000, 320, -10000);  // a wall's upper edge far above
    EXPECT_NEAR(totalarea(drawnpolys()), 320 * 100, 4);
    EXPECT_EQ(openspans(), 0);
    EXPECT_EQ(coveropen(0, 320), 0);
}

// Every row of the case table: what is drawn is exactly the open area
// beyond the line, and it is what the coverage loses.
TEST_F(Coverage, DrawnAreaIsTheOpenAreaBeyondTheLine) {
    struct line {
        float x0, y0, x1, y1;
    };
    const line lines[] = {
        {0, 10, 100, 10},   {0, 90, 100, 90},    {0, 50, 100, 50},  {0, 10, 100, 90}, {0, 30, 100, -10},
        {0, 70, 100, 110},  {30, 50, 70, 60},    {-50, 50, 150, 50}, {20, 0, 60, 100}, {0, 80, 100, 20},
        {10, 25, 90, 75},   {40, 100, 60, 0},
    };
    const std::vector<double> px = {0, 100, 100, 0}, py = {20, 20, 80, 80};
    for (bool below : {true, false}) {
        for (const line& l : lines) {
            rectangle(0, 20, 100, 80);
            support::clearfakeglcalllog();
            if (below)
                coverclip(l.x0, l.y0, l.x1, l.y1);
            else
                coverclip(l.x1, l.y1, l.x0, l.y0);
            double slope = (l.y1 - l.y0) / (l.x1 - l.x0);
            auto liney = [&](double x) { return l.y0 + slope * (x - l.x0) - (below ? 0.01 : 0); };
            double expected = clippedarea(px, py,
                                          {[&](double x, double) { return x - l.x0; },
                                           [&](double x, double) { return l.x1 - x; },
                                           [&](double x, double y) { return below ? y - liney(x) : liney(x) - y; }});
            double drawn = totalarea(drawnpolys());
            EXPECT_NEAR(drawn, expected, 1.5) << (below ? "below " : "above ") << l.x0 << "," << l.y0 << " "
                                              << l.x1 << "," << l.y1;
            EXPECT_NEAR(drawn + openarea(), 6000, 1.5) << l.x0 << "," << l.y0 << " " << l.x1 << "," << l.y1;
        }
    }
}

TEST_F(Coverage, LineAboveTheOpenAreaInBelowModeClosesEverySpanItCrosses) {
    rectangle(0, 0, 320, 200);
    coverclip(100, 150, 200, 150);  // three spans now
    support::clearfakeglcalllog();
    coverclip(0, -50, 320, -50);
    EXPECT_NEAR(totalarea(drawnpolys()), 320 * 200 - 100 * 50, 4);
    EXPECT_EQ(openspans(), 0);
}

TEST_F(Coverage, OneLineOverNeighbouringSpansLeavesOneMergedSpan) {
    rectangle(0, 0, 320, 200);
    coverclip(0, 150, 100, 150);
    coverclip(200, 150, 320, 150);
    EXPECT_EQ(openspans(), 3);
    coverclip(320, 20, 0, 20);  // one tag on every upper boundary, lower ones still differ
    EXPECT_EQ(openspans(), 3);
    coverclip(0, 140, 320, 140);  // now both tags agree everywhere
    EXPECT_EQ(openspans(), 1);
}

TEST_F(Coverage, SplitAtUpperBoundaryCrossing) {
    rectangle(0, 20, 100, 80);
    // Below mode, the line rises through the upper boundary at x = 50.
    coverclip(0, 40, 100, 0);
    std::vector<worldtest::drawnpoly> polys = drawnpolys();
    ASSERT_EQ(polys.size(), 2u);
    EXPECT_EQ(polys[0].x.size(), 4u);  // under the line inside the span
    EXPECT_EQ(polys[1].x.size(), 4u);  // the whole span right of the crossing
    EXPECT_EQ(openspans(), 1);         // the right part is closed
}

TEST_F(Coverage, MethodMinusOneCoversWithoutDrawing) {
    rectangle(0, 0, 320, 200);
    coverdrawmethod = -1;
    coverclip(0, 100, 320, 100);
    EXPECT_TRUE(drawnpolys().empty());
    EXPECT_NEAR(openarea(), 320 * 100, 4);
}

TEST_F(Coverage, OpenTestSeesOnlyOpenSpans) {
    rectangle(0, 0, 320, 200);
    coverclip(0, -10, 160, -10);
    EXPECT_EQ(coveropen(10, 150), 0);
    EXPECT_EQ(coveropen(150, 170), 1);
    EXPECT_EQ(coveropen(-500, 0), 0);
}

// A frame that runs out of nodes stops covering instead of writing past
// the table.
TEST_F(Coverage, FullTableStopsTheFrame) {
    rectangle(0, 0, 320, 200);
    for (int32_t i = 0; i < 6000 && !coveroverflow; i++) {
        // Every line lies above the lower boundaries it meets, so each one
        // cuts its spans again.
        float x = float(i % 300) + 0.5f + float(i / 300) * 0.01f, y = 190.0f - float(i) * 0.02f;
        coverclip(x, y, x + 0.3f, y - 0.005f);
    }
    EXPECT_EQ(coveroverflow, 1);
    support::clearfakeglcalllog();
    coverclip(0, -10, 320, -10);
    EXPECT_TRUE(drawnpolys().empty());
    rectangle(0, 0, 320, 200);
    EXPECT_EQ(coveroverflow, 0);
}

}  // namespace
