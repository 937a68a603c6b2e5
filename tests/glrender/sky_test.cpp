// Parallax skies and skyboxes through whole views with the recording GL
// stand-in: the pieces' textures, the band beyond the picture, and which
// skybox faces a view shows.
#include "glrender/sky.h"

#include <gtest/gtest.h>

#include "tests/glrender/worldfixture.h"
#include "tests/support/mapwriter.h"
#include "tests/support/pngwriter.h"

namespace {

using worldtest::drawnpolys;
using worldtest::TILE32;
using worldtest::TILE64;

class Sky : public worldtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        support::MapBuilder b;
        b.sectordefaults.floorpic = b.sectordefaults.ceilingpic = TILE64;
        b.walldefaults.picnum = TILE64;
        b.addsector(support::MapBuilder::box(0, 0, 4096, 4096), -8192, 0);
        b.sector(0).ceilingflags = PLANE_PARALLAX;
        b.sector(0).ceilingpic = TILE32;
        ASSERT_EQ(b.load(), 0);
        skytilebits = 2;
        std::memset(skytileoffsets, 0, sizeof skytileoffsets);
    }
    void TearDown() override {
        skytilebits = 0;
        std::memset(skytileoffsets, 0, sizeof skytileoffsets);
        WorldTest::TearDown();
    }
    static int32_t count(const std::vector<worldtest::drawnpoly>& polys, double texture) {
        int32_t n = 0;
        for (const auto& p : polys) n += p.texture == texture && texture != 0 ? 1 : 0;
        return n;
    }
};

// Pieces of one tile repeat; pieces of several tiles are clamped.
TEST_F(Sky, PiecesClampOnlyWhenTheirTilesDiffer) {
    renderworld(2048, 2048, -4096, 0, 100, 0);
    std::vector<worldtest::drawnpoly> polys = drawnpolys();
    EXPECT_GT(count(polys, worldtest::texturename(TILE32, 0)), 0);
    EXPECT_EQ(count(polys, worldtest::texturename(TILE32, 1)), 0);

    skytileoffsets[1] = skytileoffsets[3] = -1;  // TILE32 and the 100 x 64 tile before it
    support::clearfakeglcalllog();
    renderworld(2048, 2048, -4096, 0, 100, 0);
    polys = drawnpolys();
    EXPECT_GT(count(polys, worldtest::texturename(TILE32, 1)), 0);
    EXPECT_EQ(polyskypiece, 0);
}

// Above the picture the ceiling sky takes the picture's first texel.
TEST_F(Sky, BandBeyondThePictureIsOneTexel) {
    renderworld(2048, 2048, -7900, 0, 100, 0);  // near the ceiling: the picture shows
    bool band = false;
    for (const auto& p : drawnpolys()) {
        if (p.texture != worldtest::texturename(TILE32, 0)) continue;
        bool onetexel = true;
        for (size_t i = 0; i < p.s.size(); i++) onetexel &= std::fabs(p.s[i]) < 1e-9 && std::fabs(p.t[i]) < 1e-9;
        band |= onetexel;
    }
    EXPECT_TRUE(band);
    // Four pieces of a 32-texel tile: one piece, a quarter turn, is 512
    // angle units, which the view shows over 512 x 256 x halfwidth /
    // viewrange columns; u runs across the piece's 32 texels (one texture
    // width) meanwhile.
    const double columns = 512.0 * 256 * halfviewwidth / viewrange;
    int32_t pieces = 0;
    for (const auto& p : drawnpolys()) {
        if (p.texture != worldtest::texturename(TILE32, 0)) continue;
        for (size_t i = 1; i < p.x.size(); i++) {
            if (std::fabs(p.x[i] - p.x[0]) < 1 || (p.s[i] == 0 && p.s[0] == 0)) continue;
            EXPECT_NEAR((p.s[i] - p.s[0]) / (p.x[i] - p.x[0]), 1.0 / columns, 1e-6);
            pieces++;
        }
    }
    EXPECT_GT(pieces, 0);
}

TEST_F(Sky, SkyboxFacesAroundTheCamera) {
    std::vector<uint8_t> pixels(8 * 8, 1);
    uint8_t palette[768] = {};
    const char* names[6] = {"ft.png", "rt.png", "bk.png", "lf.png", "up.png", "dn.png"};
    for (const char* n : names) ASSERT_TRUE(support::writepng(n, pixels.data(), 8, 8, 8, palette));
    ASSERT_EQ(repldefineskybox(TILE32, 0, names), 0);
    usehightile = 1;
    // The fixture's video mode is 8-bit; skyboxes need a deeper one.
    int32_t savedbpp = bpp;
    bpp = 32;

    auto faces = [&](int32_t angle, int32_t horizon) {
        support::clearfakeglcalllog();
        renderworld(2048, 2048, -4096, angle, horizon, 0);
        std::vector<worldtest::drawnpoly> polys = drawnpolys();
        pth* h = pthfind(TILE32, 0, 0, 1 | 2 | 4, 0);
        std::vector<int32_t> seen(6, 0);
        if (!h) return seen;
        for (int32_t f = 0; f < 6; f++)
            if (h->pic[f]) seen[size_t(f)] = count(polys, h->pic[f]->glpic);
        return seen;
    };
    // Looking east (the box's second face) at the horizon: the side band.
    std::vector<int32_t> east = faces(0, 100);
    EXPECT_GT(east[1], 0);
    EXPECT_EQ(east[3], 0);
    // Looking north: the first face.
    std::vector<int32_t> north = faces(1536, 100);
    EXPECT_GT(north[0], 0);
    EXPECT_EQ(north[2], 0);
    // Steeply up: the up face.
    std::vector<int32_t> up = faces(0, 500);
    EXPECT_GT(up[4], 0);
    // Without replacement textures the classic sky is drawn.
    usehightile = 0;
    std::vector<int32_t> off = faces(0, 100);
    EXPECT_EQ(off, std::vector<int32_t>(6, 0));
    usehightile = 1;
    bpp = 8;
    EXPECT_EQ(faces(0, 100), std::vector<int32_t>(6, 0));
    bpp = savedbpp;
}

}  // namespace
