/*
 * Exercises the registry of replacement textures, skyboxes and tints, which lives in global
 * tables. Definitions go in by tile and palette, and lookups hand back pointers to the live nodes
 * of a tile's list, so the tests compare pointers to tell an update from a new entry. The fixture
 * runs hightileinit before and after each test because the tables outlive it. Tests that change
 * tile sizes use tile 7, which the teardown clears.
 */
#include "glrender/hightile.h"

#include <gtest/gtest.h>

#include "engine/tiles.h"

namespace {

class Registry : public ::testing::Test {
protected:
    void SetUp() override { hightileinit(); }
    void TearDown() override {
        // The flag is cleared after hightileinit, so the next test starts with the registry off
        // and depends on its own SetUp.
        hightileinit();
        hightileinited = 0;
        definetilesize(7, 0, 0, 0);
    }
    static constexpr const char* kFaces[6] = {"ft.png", "rt.png", "bk.png", "lf.png", "up.png", "dn.png"};
};

TEST_F(Registry, LookupFallsBackToPaletteZeroAndNeedsTheRegistry) {
    ASSERT_EQ(repldefinetexture(10, 0, -1.0f, "p0.png", 0, -1, -1), 0);
    ASSERT_EQ(repldefinetexture(10, 3, -1.0f, "p3.png", 0, -1, -1), 0);
    EXPECT_STREQ(replfind(10, 3, 0)->filename, "p3.png");
    // Palette 5 has no entry here, so palette 0 answers; tile 11 has no entries, which leaves
    // nothing to fall back to.
    EXPECT_STREQ(replfind(10, 5, 0)->filename, "p0.png");
    EXPECT_EQ(replfind(11, 5, 0), nullptr);
    EXPECT_EQ(replfind(9500, 0, 0), nullptr);
    EXPECT_EQ(replfind(-1, 0, 0), nullptr);
    // A skybox lookup passes over definitions without a skybox.
    EXPECT_EQ(replfind(10, 3, 1), nullptr);
    hightileinited = 0;
    EXPECT_EQ(replfind(10, 3, 0), nullptr);
    hightileinited = 1;
}

TEST_F(Registry, SkyboxesShareTheDefinitionOfTheirTileAndPalette) {
    ASSERT_EQ(repldefineskybox(20, 0, kFaces), 0);
    repldef* d = replfind(20, 0, 1);
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < 6; i++) EXPECT_STREQ(d->skybox->face[i], kFaces[i]);
    // The skybox alone is answered by a plain lookup too: it has no file name.
    EXPECT_EQ(replfind(20, 0, 0), d);
    EXPECT_EQ(d->filename, nullptr);
    ASSERT_EQ(repldefinetexture(20, 0, 0.25f, "plain.png", 0, -1, -1), 0);
    EXPECT_EQ(replfind(20, 0, 0), d);
    EXPECT_STREQ(d->filename, "plain.png");
    EXPECT_NE(d->skybox, nullptr);
    EXPECT_EQ(replfind(20, 6, 1), d);

    // One null face refuses the whole skybox, and no partial entry is left behind.
    const char* missing[6] = {"a", "b", "c", nullptr, "e", "f"};
    EXPECT_EQ(repldefineskybox(21, 0, missing), -1);
    EXPECT_EQ(replfind(21, 0, 1), nullptr);
}

TEST_F(Registry, RedefiningReplacesInPlace) {
    ASSERT_EQ(repldefinetexture(30, 2, 0.5f, "one.png", 1, -1, -1), 0);
    repldef* first = replfind(30, 2, 0);
    ASSERT_EQ(repldefinetexture(30, 2, 1.5f, "two.png", 0, -1, -1), 0);
    repldef* second = replfind(30, 2, 0);
    // The same address with no successor means the node was overwritten, so pointers from earlier
    // lookups stay usable.
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->next, nullptr);
    EXPECT_STREQ(second->filename, "two.png");
    // The cut is clamped: 1.5 is stored as 1.
    EXPECT_FLOAT_EQ(second->alphacut, 1.0f);
    EXPECT_EQ(second->flags, 0);
    // New palettes go to the head of the tile's list.
    ASSERT_EQ(repldefinetexture(30, 4, 0.0f, "four.png", 0, -1, -1), 0);
    EXPECT_EQ(hightilereplacements[30]->palnum, 4);
    EXPECT_EQ(hightilereplacements[30]->next, first);
}

TEST_F(Registry, BoundsAreRefusedWithoutAChange) {
    // A size of -1 declares none, so the first four rows fail on tile or palette alone.
    struct Case {
        int32_t tile, pal, width, height;
    } cases[] = {{-1, 0, -1, -1}, {9500, 0, -1, -1}, {5, 256, -1, -1}, {5, -1, -1, -1}, {7, 0, 40000, -1},
                 {7, 0, -1, 32768}};
    definetilesize(7, 16, 8, 0);
    for (const Case& c : cases) {
        EXPECT_EQ(repldefinetexture(c.tile, c.pal, 0.0f, "x.png", 0, c.width, c.height), -1) << c.tile;
        // Skyboxes take no size, so the two tile 7 rows succeed here.
        EXPECT_EQ(repldefineskybox(c.tile, c.pal, kFaces), c.width < 0 && c.height < 0 ? -1 : 0) << c.tile;
    }
    EXPECT_EQ(tilewidths[7], 16);
    EXPECT_EQ(tileheights[7], 8);
    EXPECT_EQ(replfind(7, 0, 0)->filename, nullptr);  // only the skybox was defined
    EXPECT_EQ(replundefine(9500, 0), -1);
    EXPECT_EQ(replundefine(5, 256), -1);
    // Removing an absent palette within bounds counts as success.
    EXPECT_EQ(replundefine(5, 3), 0);
}

TEST_F(Registry, DeclaredSizesBecomeTheTilesSize) {
    definetilesize(7, 16, 8, 0x1234);
    // Here -1 keeps the old height, giving 64 by 8; 0 is a real size, so the next call gives 64 by
    // 0.
    ASSERT_EQ(repldefinetexture(7, 0, 0.0f, "big.png", 0, 64, -1), 0);
    EXPECT_EQ(tilewidths[7], 64);
    EXPECT_EQ(tileheights[7], 8);
    ASSERT_EQ(repldefinetexture(7, 1, 0.0f, "big.png", 0, -1, 0), 0);
    EXPECT_EQ(tilewidths[7], 64);
    EXPECT_EQ(tileheights[7], 0);
    EXPECT_EQ(tileanims[7], 0x1234u);
}

TEST_F(Registry, UndefineRemovesOnePaletteOnly) {
    ASSERT_EQ(repldefinetexture(40, 0, 0.0f, "a.png", 0, -1, -1), 0);
    ASSERT_EQ(repldefinetexture(40, 1, 0.0f, "b.png", 0, -1, -1), 0);
    ASSERT_EQ(repldefineskybox(40, 2, kFaces), 0);
    EXPECT_EQ(replundefine(40, 1), 0);
    EXPECT_STREQ(replfind(40, 1, 0)->filename, "a.png");
    EXPECT_EQ(replundefine(40, 2), 0);
    // Palette 0 still answers plain lookups, but it has no skybox.
    EXPECT_EQ(replfind(40, 2, 1), nullptr);
    EXPECT_EQ(hightilereplacements[40]->next, nullptr);
}

TEST_F(Registry, TintsKeepTwoEffectBitsAndResetToWhite) {
    // The effects 0xFF are cut to 3, and palettes 256 and -1 are ignored.
    repldefinetint(9, 10, 20, 30, 0xFF);
    repldefinetint(256, 1, 2, 3, 1);
    repldefinetint(-1, 1, 2, 3, 1);
    EXPECT_EQ(hightiletints[9].r, 10);
    EXPECT_EQ(hightiletints[9].g, 20);
    EXPECT_EQ(hightiletints[9].b, 30);
    EXPECT_EQ(hightiletints[9].effects, 3);
    EXPECT_EQ(hightiletints[255].r, 255);
    hightileinit();
    EXPECT_EQ(hightiletints[9].r, 255);
    EXPECT_EQ(hightiletints[9].effects, 0);
}

}  // namespace
