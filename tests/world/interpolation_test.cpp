#include "world/interpolation.h"

#include "tests/world/worldtest.h"

namespace {

using namespace worldtest;

class InterpolationTest : public WorldTest {};

TEST_F(InterpolationTest, FractionsDrawBetweenTheTicsAndRestoreTheTruth) {
    int32_t values[3] = {100, -100, 1 << 30};
    for (int32_t& v : values) addinterpolation(&v);
    values[0] = 300;
    values[1] = -300;
    values[2] = -(1 << 30);  // a change whose product needs 64 bits
    struct Case {
        int32_t fraction;
        int32_t expected[3];
    };
    for (const Case& c : {Case{0, {100, -100, 1 << 30}}, Case{65536, {300, -300, -(1 << 30)}},
                          Case{32768, {200, -200, 0}}, Case{16384, {150, -150, 1 << 29}}}) {
        SCOPED_TRACE(c.fraction);
        applyinterpolations(c.fraction);
        for (int32_t k = 0; k < 3; k++) EXPECT_EQ(values[k], c.expected[k]);
        restoreinterpolatedvalues();
        EXPECT_EQ(values[0], 300);
        EXPECT_EQ(values[2], -(1 << 30));
    }
    snapshotinterpolations();
    applyinterpolations(0);
    EXPECT_EQ(values[0], 300);
    restoreinterpolatedvalues();
}

TEST_F(InterpolationTest, ListHoldsEachValueOnceAndAtMost2048) {
    static int32_t values[MAXINTERPOLATIONS + 1];
    addinterpolation(&values[0]);
    addinterpolation(&values[0]);
    EXPECT_EQ(interpolationcount, 1);
    for (int32_t& v : values) addinterpolation(&v);
    EXPECT_EQ(interpolationcount, MAXINTERPOLATIONS);
    EXPECT_EQ(interpolationtargets[MAXINTERPOLATIONS - 1], &values[MAXINTERPOLATIONS - 1]);
    // Removing moves the last entry into the hole; a value not listed changes nothing.
    uint64_t hash = support::worldhash();
    removeinterpolation(&values[MAXINTERPOLATIONS]);
    EXPECT_EQ(interpolationcount, MAXINTERPOLATIONS);
    EXPECT_EQ(support::worldhash(), hash);
    values[MAXINTERPOLATIONS - 1] = 77;
    interpolationprevious[MAXINTERPOLATIONS - 1] = 5;
    removeinterpolation(&values[3]);
    EXPECT_EQ(interpolationcount, MAXINTERPOLATIONS - 1);
    EXPECT_EQ(interpolationtargets[3], &values[MAXINTERPOLATIONS - 1]);
    EXPECT_EQ(interpolationprevious[3], 5);
    // Duplicates (left by a full table's user) are all removed.
    interpolationtargets[10] = &values[20];
    removeinterpolation(&values[20]);
    EXPECT_EQ(interpolationcount, MAXINTERPOLATIONS - 3);
    for (int32_t i = 0; i < interpolationcount; i++) EXPECT_NE(interpolationtargets[i], &values[20]);
}

TEST_F(InterpolationTest, SectorInterpolationListsItsWallsAndTheWallsAcross) {
    loadrooms([](support::MapBuilder& b) { b.addsprite(0, 1000, 1000, 0, 1, STAT_EFFECTOR); });
    uint64_t empty = support::worldhash();
    addsectorinterpolation(0);
    EXPECT_NE(support::worldhash(), empty);
    // Four walls of sector 0 (x and y each), and for the portal the wall across and its next point.
    EXPECT_EQ(interpolationcount, 4 * 2 + 4);
    int32_t portal = -1;
    for (int32_t w = 0; w < 4; w++)
        if (walls[w].otherwall >= 0) portal = w;
    ASSERT_GE(portal, 0);
    int32_t across = walls[portal].otherwall;
    EXPECT_EQ(interpolationtargets[2 * (portal + 1)], &walls[across].x);
    EXPECT_EQ(interpolationtargets[2 * (portal + 1) + 2], &walls[walls[across].nextpoint].x);
    removesectorinterpolation(0);
    // The next point of the wall across stays listed.
    EXPECT_EQ(interpolationcount, 2);
}

TEST_F(InterpolationTest, CyclingSectorsPulseClampAndKeepTheirPhaseMoving) {
    loadrooms();
    for (int32_t w = 0; w < wallcount; w++) walls[w].shade = 3;
    sectors[0].usertag = 256;
    sectors[1].usertag = 0;
    walls[sectors[0].firstwall].hitag = 1;
    int32_t portal = -1;
    for (int32_t w = sectors[0].firstwall; w < sectors[0].firstwall + 4; w++)
        if (walls[w].otherwall >= 0) portal = w;
    walls[portal].cstat = 2;
    cyclingsectorcount = 3;
    cyclingsectors[0] = {0, 512, -40, 10, 5, 1};   // sine at its top: 16 above, held at the high shade
    cyclingsectors[1] = {1, 1536, -8, 20, 5, 0};   // disabled, with a negative low shade
    cyclingsectors[2] = {1, 1536, 2, 20, 5, 1};    // usertag 0: the phase stands
    updatecyclingsectors();
    // Entries run from the last: entry 2 shades sector 1 at 20 - 16 = 4.
    EXPECT_EQ(sectors[1].floorshade, 4);
    EXPECT_EQ(cyclingsectors[2].phase, 1536);
    // The disabled entry still advances (by its sector's usertag, 0 here).
    EXPECT_EQ(cyclingsectors[1].phase, 1536);
    // Entry 0: a negative low shade always wins and holds the sector there.
    EXPECT_EQ(sectors[0].floorshade, -40);
    EXPECT_EQ(sectors[0].ceilingshade, -40);
    EXPECT_EQ(cyclingsectors[0].phase, 768);
    EXPECT_EQ(walls[sectors[0].firstwall].shade, 3);  // hitag 1 keeps its shade
    EXPECT_EQ(walls[sectors[0].firstwall + 1].shade, -40);
    EXPECT_EQ(walls[walls[portal].otherwall].shade, -40);

    // A disabled entry in a sector with a speed moves on without shading.
    cyclingsectors[0].enabled = 0;
    cyclingsectors[0].lowshade = 0;
    sectors[0].floorshade = 9;
    updatecyclingsectors();
    EXPECT_EQ(cyclingsectors[0].phase, 1024);
    EXPECT_EQ(sectors[0].floorshade, 9);
    cyclingsectors[0].enabled = 1;
    updatecyclingsectors();
    EXPECT_EQ(sectors[0].floorshade, 10);  // sine 0 at phase 1024
    EXPECT_EQ(cyclingsectors[0].phase, 1280);
}

TEST_F(InterpolationTest, BloodSprayDrawsThreeValuesPerPiece) {
    loadrooms([](support::MapBuilder& b) {
        int32_t s = b.addsprite(0, 1000, 1000, -500, 1920, STAT_ACTOR);
        b.sprite(s).scalex = 10;
        b.addsprite(0, 500, 500, 0, 1405, STAT_PLAYER);
    });
    gameplayers[2].playersprite = 1;
    uint32_t state = randomstate;
    sprayblood(0, 0, 2);
    EXPECT_EQ(randomstate, state);
    sprayblood(0, 2, 2);
    std::vector<int32_t> made;
    for (int32_t i = firstinstatus[STAT_EFFECT]; i >= 0; i = nextinstatus[i]) made.insert(made.begin(), i);
    ASSERT_EQ(made.size(), 2u);
    for (int32_t i : made) {
        state = state * 27584621u + 1u;
        int32_t r1 = int32_t(state >> 16);
        state = state * 27584621u + 1u;
        int32_t r2 = int32_t(state >> 16);
        state = state * 27584621u + 1u;
        int32_t r3 = int32_t(state >> 16);
        EXPECT_EQ(sprites[i].picnum, 2286);
        EXPECT_EQ(sprites[i].ang, r1 & 2047);
        EXPECT_EQ(sprites[i].velz, -512 - (r2 & 2047));
        EXPECT_EQ(sprites[i].velx, 256 + (r3 & 127));
        EXPECT_EQ(sprites[i].z, -2548 - 6144);  // tile 1920 starts lower
        EXPECT_EQ(sprites[i].scalex, 8);
        EXPECT_EQ(sprites[i].shade, -32);
        EXPECT_EQ(sprites[i].parent, 1);
    }
    EXPECT_EQ(randomstate, state);
}

}  // namespace
