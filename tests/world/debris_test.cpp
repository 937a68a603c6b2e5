/*
 * Checks the debris spawners by prediction: a test copies the random state just before a call,
 * replays the draws with its own generator, and compares the resulting values with the pieces that
 * were made. The pieces are read back from the effect status list in creation order, so the replay
 * must follow the spawner's draw order exactly. Where the draws are not replayed, tests compare
 * counts, tiles, positions and heights instead. Several tests also compare the final random state,
 * which catches an extra or missing draw even when each piece looks right.
 */
#include "world/debris.h"

#include "tests/world/worldtest.h"

namespace {

using namespace worldtest;

// Advances the caller's state, which wraps as unsigned 32-bit, and returns its upper half,
// 0..65535. From state 1 the next state is 27584622 and the result 420.
int32_t nextrandom(uint32_t& state) {
    state = state * 27584621u + 1u;
    return int32_t(state >> 16);
}

class DebrisTest : public WorldTest {};

// The pieces in list 5 in creation order (the list's head is the newest).
std::vector<int32_t> pieces() {
    std::vector<int32_t> out;
    for (int32_t i = firstinstatus[STAT_EFFECT]; i >= 0; i = nextinstatus[i]) out.insert(out.begin(), i);
    return out;
}

TEST_F(DebrisTest, GlassDrawsItsValuesInOrder) {
    loadrooms([](support::MapBuilder& b) {
        int32_t s = b.addsprite(0, 1000, 1200, -3000, 3000, STAT_ACTOR);
        b.sprite(s).pal = 4;
    });
    scriptsprite = 0;
    // Must be copied after the map is set up and before the scatter call, or the replay starts at
    // a different point in the sequence.
    uint32_t state = randomstate;
    scatterglass(3);
    std::vector<int32_t> made = pieces();
    ASSERT_EQ(made.size(), 3u);
    // n runs down while k runs up through the pieces, so the tiles come out as 1031, 1033, 1032
    // for n = 3, 2, 1.
    for (int32_t n = 3, k = 0; n > 0; n--, k++) {
        SCOPED_TRACE(n);
        int32_t ang = nextrandom(state) & 2047;
        // The masked bit is 0 or 16, so the shift gives either no offset or 4096: z is -3000 or
        // -7096.
        int32_t z = -3000 - ((nextrandom(state) & 16) << 8);
        int32_t velz = -512 - (nextrandom(state) & 2047);
        int32_t velx = 32 + (nextrandom(state) & 63);
        int32_t shade = nextrandom(state) & 15;
        const spriterecord& p = sprites[made[size_t(k)]];
        EXPECT_EQ(p.picnum, 1031 + n % 3);
        EXPECT_EQ(p.ang, ang);
        EXPECT_EQ(p.z, z);
        EXPECT_EQ(p.velz, velz);
        EXPECT_EQ(p.velx, velx);
        EXPECT_EQ(p.shade, shade);
        EXPECT_EQ(p.pal, 4);
        EXPECT_EQ(p.scalex, 36);
        EXPECT_EQ(p.parent, 0);
    }
    // Three pieces at five draws each: the states agree only if exactly 15 values were taken.
    EXPECT_EQ(randomstate, state);
}

TEST_F(DebrisTest, GibsDrawSixValuesEachAndStopAtTheFirstFailedPiece) {
    loadrooms([](support::MapBuilder& b) {
        int32_t s = b.addsprite(0, 1000, 1000, -500, 1680, STAT_ACTOR);
        b.sprite(s).scalex = 10;
        b.sprite(s).pal = 6;
        b.addsprite(0, 500, 500, 0, 1405, STAT_PLAYER);
    });
    gameplayers[0].playersprite = 1;
    uint32_t state = randomstate;
    spawngibs(0, 2250, 1, 0);
    int32_t ang = nextrandom(state) & 2047;
    int32_t velz = -512 - (nextrandom(state) & 2047);
    int32_t velx = 48 + (nextrandom(state) & 31);
    int32_t z = -2548 - (nextrandom(state) & 8191);  // z - 2048 is above the floor's -2048
    // The offset runs from -128 to 127. y is drawn before x, and swapping the two lines would
    // exchange their values.
    int32_t y = 1000 + (nextrandom(state) & 255) - 128;
    int32_t x = 1000 + (nextrandom(state) & 255) - 128;
    ASSERT_EQ(pieces().size(), 1u);
    const spriterecord& p = sprites[pieces()[0]];
    EXPECT_EQ(p.ang, ang);
    EXPECT_EQ(p.velz, velz);
    EXPECT_EQ(p.velx, velx);
    EXPECT_EQ(p.z, z);
    EXPECT_EQ(p.y, y);
    EXPECT_EQ(p.x, x);
    EXPECT_EQ(p.scalex, 2);  // 8 for a small enemy, quartered for tile 2250
    EXPECT_EQ(p.pal, 6);
    // The expected parent is the player's sprite, 1, not sprite 0 from which the gibs come.
    EXPECT_EQ(p.parent, 1);
    EXPECT_EQ(randomstate, state);

    // With one sprite left the second piece fails and the shower stops there.
    while (createsprite(0, 0, 0, 0, 3000, 0, 0, 0, 0, 0, 0, -1, 0) >= 0 && firstinstatus[MAXSTATUS] >= 0 &&
           nextinstatus[firstinstatus[MAXSTATUS]] >= 0) {
    }
    int32_t before = listlength(STAT_EFFECT);
    spawngibs(0, 2250, 5, 0);
    // Twelve draws are two pieces of six: the failed piece has taken its values before its
    // creation fails, and the remaining three of the five take none.
    for (int32_t k = 0; k < 12; k++) nextrandom(state);
    EXPECT_EQ(randomstate, state);
    EXPECT_EQ(listlength(STAT_EFFECT), before + 1);
}

TEST_F(DebrisTest, PiecesWithoutACreatorTakeTheirSectorHeights) {
    loadrooms([](support::MapBuilder& b) {
        b.addsprite(1, 3000, 1000, -4000, 3000, STAT_ACTOR);
        b.addsprite(1, 3000, 1000, -4000, 3000, STAT_ACTOR);
    });
    sectors[1].floorheight = 512;
    // A marker left in the slot about to be freed: a height taken from there would show as 77
    // instead of the sector's 512.
    spritestates[0].floorz = 77;
    freesprite(0);  // sprite 0, the creator of paper and money, is free
    scriptsprite = 1;
    scatterpaper(2);
    scattermail(1);
    scattermoney(1, 1);
    std::vector<int32_t> made = pieces();
    ASSERT_EQ(made.size(), 4u);
    const int16_t tiles[] = {4460, 4460, 4410, 1233};
    for (size_t k = 0; k < made.size(); k++) {
        EXPECT_EQ(sprites[made[k]].picnum, tiles[k]);
        EXPECT_EQ(spritestates[made[k]].floorz, 512);
        EXPECT_EQ(spritestates[made[k]].ceilingz, -16384);
        // The first piece fills the free slot 0 and is the creator of the rest.
        EXPECT_EQ(spritestates[made[k]].hittile, 4460);
        EXPECT_EQ(sprites[made[k]].scalex, 8);
    }
}

TEST_F(DebrisTest, ShatteredGlassStepsDownFromTheCeilingBehindTheWall) {
    int32_t portal = -1;
    loadrooms();
    for (int32_t w = 0; w < wallcount; w++)
        if (walls[w].othersector == 1) portal = w;
    ASSERT_GE(portal, 0);
    uint32_t state = randomstate;
    uint64_t hash = support::worldhash();
    // No count, or steps of 0 height: nothing, and no draws.
    shatterglassatsprite(3000, 1000, 0, portal, 0);
    // The room behind is 16384 high, so 16384 / 20000 truncates to a step of 0.
    shatterglassatsprite(3000, 1000, 0, portal, 20000);
    EXPECT_EQ(randomstate, state);
    EXPECT_EQ(support::worldhash(), hash);
    EXPECT_TRUE(pieces().empty());
    // A wall without a sector behind it: nothing.
    int32_t solid = sectors[0].firstwall;
    while (walls[solid].othersector >= 0) solid++;
    shatterglassatsprite(3000, 1000, 0, solid, 4);
    EXPECT_TRUE(pieces().empty());

    shatterglassatsprite(3000, 1000, 100, portal, 4);
    std::vector<int32_t> made = pieces();
    ASSERT_EQ(made.size(), 4u);
    for (int32_t k = 0; k < 4; k++) {
        // Four pieces divide 16384 into steps of 4096, giving -16384, -12288, -8192 and -4096.
        int32_t step = -16384 + 4096 * k;
        int32_t velx = 16 + (nextrandom(state) & 31);
        // The spread is -127..128 around 100. The sum is not wrapped, so the expected angle can be
        // negative, down to -27.
        int32_t ang = 100 - (nextrandom(state) & 255) + 128;
        // These steps are multiples of 4096 and share no bits with 0..2, so the tile is 1031 for
        // all four pieces. The draw still has to be replayed to keep the following z in line.
        int32_t tile = 1031 + ((nextrandom(state) % 3) & step);
        int32_t z = step - (nextrandom(state) & 8191);
        const spriterecord& p = sprites[made[size_t(k)]];
        EXPECT_EQ(p.velx, velx);
        EXPECT_EQ(p.ang, ang);
        EXPECT_EQ(p.picnum, tile);
        EXPECT_EQ(p.z, z);
        EXPECT_EQ(p.sector, 1);
        EXPECT_EQ(p.parent, -1);
        EXPECT_EQ(spritestates[made[size_t(k)]].floorz, 0);
    }
}

TEST_F(DebrisTest, WallGlassSpreadsAlongTheWallAndCountZeroMakesNothing) {
    loadrooms([](support::MapBuilder& b) {
        int32_t s = b.addsprite(0, 1000, 1000, -4000, 3000, STAT_ACTOR);
        b.sprite(s).ang = 1024;
    });
    int32_t north = -1;  // the wall of sector 0 along y = 0
    for (int32_t w = sectors[0].firstwall; w < sectors[0].firstwall + sectors[0].wallsinsector; w++)
        if (walls[w].y == 0 && walls[walls[w].nextpoint].y == 0) north = w;
    ASSERT_GE(north, 0);
    scatterwallglass(0, north, 0);
    scattercolouredglass(0, north, 0);
    EXPECT_TRUE(pieces().empty());
    scatterwallglass(0, north, 4);
    std::vector<int32_t> made = pieces();
    ASSERT_EQ(made.size(), 4u);
    // Coloured glass takes its points on the wall's line itself: no sector
    // holds them there, and they are skipped.
    scattercolouredglass(0, north, 2);
    EXPECT_EQ(pieces().size(), 4u + 0u);
    // With -1 for the wall, both kinds make their full count, hence the four additional pieces.
    scatterwallglass(0, -1, 2);
    scattercolouredglass(0, -1, 2);
    EXPECT_EQ(pieces().size(), 4u + 4u);
    dropglassfromceiling(0, 0);
    made = pieces();
    ASSERT_EQ(made.size(), 8u + 30u);  // ten pieces along each wall but the last
    for (int32_t k = 0; k < 4; k++) {
        const spriterecord& p = sprites[made[size_t(k)]];
        // The pieces stand at one, two, three and four quarters of the wall, so the last is at its
        // far end, not inside it.
        EXPECT_EQ(p.x, walls[north].x + (k + 1) * (walls[walls[north].nextpoint].x - walls[north].x) / 4);
        EXPECT_EQ(p.y, 1);  // one unit off the wall
        // Half a turn from the sprite's own angle of 1024.
        EXPECT_EQ(p.ang, 0);
        EXPECT_EQ(p.picnum, 1031 + (4 - k) % 3);
    }
    // The first eight pieces come from the earlier calls; only those from the ceiling are checked
    // here.
    for (size_t k = 8; k < made.size(); k++) {
        EXPECT_EQ(sprites[made[k]].velz, 0);
        EXPECT_GE(sprites[made[k]].z, -16384);
        // z grows downwards, so the pieces start less than 4096 below the ceiling.
        EXPECT_LT(sprites[made[k]].z, -16384 + 16 * 256);
    }
}

}  // namespace
