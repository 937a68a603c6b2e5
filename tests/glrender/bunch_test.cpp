// Walls, floors and ceilings of a bunch, through whole views drawn with the
// recording GL stand-in: which surfaces are drawn with which texture and
// colour, and what the coverage closes without drawing.
#include "glrender/bunch.h"

#include <gtest/gtest.h>

#include "tests/glrender/worldfixture.h"
#include "tests/support/mapwriter.h"

namespace {

using worldtest::drawnpolys;
using worldtest::texturename;
using worldtest::totalarea;
using worldtest::TILE100;
using worldtest::TILE32;
using worldtest::TILE64;

// The coverage starts from the view window widened by a pixel or three on
// each side: 323 x 203 for a 320 x 200 window.
constexpr double kRegionArea = 323.0 * 203.0;

class Bunch : public worldtest::WorldTest {
protected:
    // Two rooms joined at x = 4096, the camera in the first looking east
    // through the portal; walls and floors TILE64, the portal TILE100.
    support::MapData tworooms(int32_t ceiling2, int32_t floor2) {
        support::MapBuilder b;
        b.sectordefaults.floorpic = b.sectordefaults.ceilingpic = TILE64;
        b.walldefaults.picnum = TILE64;
        b.walldefaults.scalex = b.walldefaults.scaley = 8;
        b.addsector({{0, 0}, {4096, 0}, {4096, 1024}, {4096, 3072}, {4096, 4096}, {0, 4096}}, -8192, 0);
        b.addsector(support::MapBuilder::box(4096, 1024, 8192, 3072), ceiling2, floor2);
        b.joinall();
        support::MapData map = b.build();
        for (wallrecord& w : map.walls)
            if (w.othersector >= 0) w.picnum = TILE100;
        return map;
    }
    static bool load(const support::MapData& map) { return support::loadmapbytes(support::encodemap(map, 7)) == 0; }
    std::vector<worldtest::drawnpoly> draw(int32_t z = -4096) {
        support::clearfakeglcalllog();
        renderworld(1024, 2048, z, 0, 100, 0);
        return drawnpolys();
    }
    static int32_t withtexture(const std::vector<worldtest::drawnpoly>& polys, double name) {
        int32_t n = 0;
        for (const auto& p : polys) n += p.texture == name ? 1 : 0;
        return n;
    }
    bool visited(int32_t s) const { return sectorsdrawn[s >> 3] & (1 << (s & 7)); }
};

// The world covers the visible region exactly once; seen from below, the
// floor is closed without being drawn.
TEST_F(Bunch, DrawnAreaCoversTheRegionAndAFloorSeenFromBelowIsNotDrawn) {
    ASSERT_TRUE(load(tworooms(-8192, -1024)));
    EXPECT_NEAR(totalarea(draw()), kRegionArea, 30);
    double below = totalarea(draw(512));  // under the floor at z = 0
    EXPECT_LT(below, kRegionArea - 10000);
    EXPECT_GT(below, 1000);
}

TEST_F(Bunch, UpperPartBetweenTwoParallaxCeilingsIsNotDrawn) {
    for (bool bothsky : {false, true}) {
        support::MapData map = tworooms(-6144, 0);
        map.sectors[0].ceilingflags = PLANE_PARALLAX;
        map.sectors[0].ceilingpic = TILE32;
        if (bothsky) {
            map.sectors[1].ceilingflags = PLANE_PARALLAX;
            map.sectors[1].ceilingpic = TILE32;
        }
        ASSERT_TRUE(load(map));
        std::vector<worldtest::drawnpoly> polys = draw();
        EXPECT_EQ(withtexture(polys, texturename(TILE100)) > 0, !bothsky) << bothsky;
        EXPECT_NEAR(totalarea(polys), kRegionArea, 30);
    }
}

// cstat 2: the lower part takes the tile and shade of the wall behind.
TEST_F(Bunch, LowerPartFromTheWallBehind) {
    support::MapData map = tworooms(-8192, -2048);
    int32_t behind = -1;
    for (size_t i = 0; i < map.walls.size(); i++) {
        wallrecord& w = map.walls[i];
        if (w.othersector == 1) {
            w.cstat |= WALL_BOTTOMSWAP;
            w.picnum = TILE64;
            behind = w.otherwall;
        }
    }
    ASSERT_GE(behind, 0);
    map.walls[size_t(behind)].picnum = TILE32;
    map.walls[size_t(behind)].shade = 16;
    ASSERT_TRUE(load(map));
    polyshadedtextures = 0;
    std::vector<worldtest::drawnpoly> polys = draw();
    ASSERT_GT(withtexture(polys, texturename(TILE32)), 0);
    for (const auto& p : polys)
        if (p.texture == texturename(TILE32)) { EXPECT_NEAR(p.r, double(shadecount - 16) / shadecount, 1e-6); }
}

// cstat 32: the middle is drawn with maskpicnum and closes the portal, so
// the sector behind is never visited.
TEST_F(Bunch, OneWayWallClosesItsPortal) {
    support::MapData map = tworooms(-8192, 0);
    for (wallrecord& w : map.walls)
        if (w.othersector == 1) {
            w.cstat |= WALL_ONEWAY;
            w.maskpicnum = TILE32;
        }
    ASSERT_TRUE(load(map));
    std::vector<worldtest::drawnpoly> polys = draw();
    EXPECT_FALSE(visited(1));
    EXPECT_GT(withtexture(polys, texturename(TILE32)), 0);
    EXPECT_NEAR(totalarea(polys), kRegionArea, 30);

    for (wallrecord& w : map.walls) w.cstat &= uint16_t(~WALL_ONEWAY);
    ASSERT_TRUE(load(map));
    draw();
    EXPECT_TRUE(visited(1));
}

// A masked portal wall is queued for the masked pass.
TEST_F(Bunch, MaskedPortalIsQueued) {
    support::MapData map = tworooms(-8192, 0);
    for (wallrecord& w : map.walls)
        if (w.othersector == 1) w.cstat |= WALL_MASKED;
    ASSERT_TRUE(load(map));
    draw();
    ASSERT_EQ(maskedwallcount, 1);
    EXPECT_EQ(walls[scanwalls[maskedwalls[0]]].othersector, 1);
}

// Tile numbers past the tile table draw tile 0.
TEST_F(Bunch, TileNumbersPastTheTableDrawTileZero) {
    support::MapData map = tworooms(-8192, 0);
    for (wallrecord& w : map.walls) w.picnum = 9700;
    for (sectorrecord& s : map.sectors) s.floorpic = s.ceilingpic = 12000;
    ASSERT_TRUE(load(map));
    std::vector<worldtest::drawnpoly> polys = draw();
    EXPECT_EQ(withtexture(polys, texturename(TILE64)), int32_t(polys.size()));
}

// A wall whose start lies behind the camera is cut at depth 1, and its
// texture runs on as if it were not: at every drawn point s = 8 scalex k
// (k along the wall from its start).
TEST_F(Bunch, CutWallKeepsItsTexture) {
    support::MapBuilder b;
    b.sectordefaults.floorpic = b.sectordefaults.ceilingpic = TILE64;
    b.walldefaults.picnum = TILE32;
    b.walldefaults.scalex = b.walldefaults.scaley = 8;
    b.addsector(support::MapBuilder::box(0, 0, 4096, 4096), -8192, 0);
    ASSERT_TRUE(load(b.build()));
    support::clearfakeglcalllog();
    renderworld(1000, 2048, -4096, 0, 100, 0);
    // The north wall runs from behind the camera to the corner at (4096, 0).
    double cornerx = polyhalfx * (-2048.0 * polycos) / (3096.0 * polycosrange) + polyhalfx;
    int32_t checked = 0;
    for (const auto& p : drawnpolys()) {
        if (p.texture != texturename(TILE32)) continue;
        for (size_t i = 0; i < p.x.size(); i++) {
            if (p.x[i] > cornerx - 0.5) continue;
            double ratio = (p.x[i] - polyhalfx) / polyhalfx;  // lateral / depth
            if (ratio >= 0) continue;
            double depth = -2048.0 * polycos / ratio;
            double x = 1000 + depth / polycosrange;
            EXPECT_NEAR(p.s[i], 8 * 8 * (x / 4096) / 32, 1e-3) << p.x[i];
            checked++;
        }
    }
    EXPECT_GE(checked, 2);
}

// Flag 4 alone maps s to -Y / 16 and t to X / 16; flag 64 runs s along
// the sector's first wall.
TEST_F(Bunch, FloorTextureAxes) {
    setview(100, 200, -4096, 300);
    struct axes {
        int32_t flags;
        double sx, sy, tx, ty;
    };
    const axes cases[] = {
        {0, 1 / 16.0, 0, 0, -1 / 16.0},
        {PLANE_SWAPXY, 0, -1 / 16.0, 1 / 16.0, 0},
        {PLANE_DOUBLE, 1 / 8.0, 0, 0, -1 / 8.0},
    };
    for (const axes& c : cases) {
        // The numerators over d at the screen points of two world points.
        polyplane d{0, polyaspect / 4096.0, -polyaspect / 4096.0 * polyhalfy};
        polysetworldtexture(d, c.sx, c.sy, 0, c.tx, c.ty, 0);
        // A screen point on that plane and the world point under it.
        double x = 200, y = 150;
        double dd = x * polydstepx + y * polydstepy + polyd0;
        double s = (x * polyustepx + y * polyustepy + polyu0) / dd;
        double t = (x * polyvstepx + y * polyvstepy + polyv0) / dd;
        double depth = polyaspect * polyxscale / dd, lateral = (x - polyhalfx) * depth / polyhalfx;
        double det = polycosrange * polycos + polysinrange * polysin;
        double wx = viewposx + (polycos * depth - polysinrange * lateral) / det;
        double wy = viewposy + (polysin * depth + polycosrange * lateral) / det;
        EXPECT_NEAR(s, c.sx * wx + c.sy * wy, 1e-4) << c.flags;
        EXPECT_NEAR(t, c.tx * wx + c.ty * wy, 1e-4) << c.flags;
    }
}

}  // namespace
