#include "world/projectiles.h"

#include "tests/world/movers.h"

namespace {

using namespace worldtest;

using ProjectilesTest = MoverTest;

int32_t countintile(int32_t status, int32_t tile) {
    int32_t n = 0;
    for (int32_t i = firstinstatus[status]; i >= 0; i = nextinstatus[i]) n += sprites[i].picnum == tile;
    return n;
}

// A rocket homing on a sprite explodes within 256 of it without touching it.
TEST_F(ProjectilesTest, RocketExplodesWithin256OfItsTarget) {
    struct Case {
        int32_t gap;
        bool explodes;
        uint64_t hash;
    };
    for (const Case& c : {Case{255, true, 0x2508326d1fb5631eull}, Case{300, false, 0x8ab4c54d23702a30ull}}) {
        SCOPED_TRACE(c.gap);
        loadroom(2048, [&](support::MapBuilder& b) {
            int32_t r = b.addsprite(0, 500, 1000, -8000, 2605, STAT_PROJECTILE);
            b.sprite(r).scalex = b.sprite(r).scaley = 32;
            b.sprite(r).usertag = 40;
            b.sprite(r).vely = 1;
            b.addsprite(0, 500 + c.gap, 1000, -8000, 3000, STAT_DEFAULT);
        });
        spritestates[0].hittile = 2710;  // no smoke trail
        updateprojectiles();
        EXPECT_EQ(sprites[0].status == MAXSTATUS, c.explodes);
        EXPECT_EQ(heard("sprite 9 0"), c.explodes);
        EXPECT_EQ(countintile(STAT_EFFECT, 1890), c.explodes ? 1 : 0);
        EXPECT_WORLD(c.hash);
    }
}

// A freezing shot with 3 bounces, fired between two walls: three wall hits
// each take a bounce and halve its strength; the tic after the last it puffs.
TEST_F(ProjectilesTest, FreezingShotSurvivesThreeBouncesThenPuffs) {
    loadroom(2048, [](support::MapBuilder& b) {
        int32_t s = b.addsprite(0, 1000, 1000, -8000, 1641, STAT_PROJECTILE);
        b.sprite(s).velx = 800;
        b.sprite(s).vely = 3;
        b.sprite(s).usertag = 100;
        b.sprite(s).scalex = b.sprite(s).scaley = 16;
    });
    std::vector<int32_t> bounces;
    int32_t tics = 0;
    while (sprites[0].status == STAT_PROJECTILE && tics < 100) {
        int16_t before = sprites[0].vely;
        updateprojectiles();
        tics++;
        if (sprites[0].status == STAT_PROJECTILE && sprites[0].vely != before) bounces.push_back(sprites[0].usertag);
    }
    EXPECT_EQ(bounces, (std::vector<int32_t>{50, 25, 12}));
    EXPECT_EQ(sprites[0].status, MAXSTATUS);
    int32_t puff = -1;
    for (int32_t i = 0; i < MAXSPRITES; i++)
        if (spriteinuse(i) && sprites[i].picnum == 1630) puff = i;
    ASSERT_GE(puff, 0);
    EXPECT_EQ(sprites[puff].pal, 1);
    EXPECT_EQ(sprites[puff].scalex, 32);
    EXPECT_WORLD(0x7a17b46eab10d83bull);
}

// Into a sky ceiling (parallaxed, pal 0) a rocket vanishes without a sound
// or an explosion; into a plain ceiling it explodes.
TEST_F(ProjectilesTest, SkyCeilingRemovesProjectileSilently) {
    struct Case {
        uint16_t ceilingflags;
        bool explodes;
        uint64_t hash;
    };
    for (const Case& c : {Case{PLANE_PARALLAX, false, 0xdf7103fd6f97f774ull}, Case{0, true, 0x568ac3152413ff9cull}}) {
        SCOPED_TRACE(c.ceilingflags);
        loadroom(2048, [&](support::MapBuilder& b) {
            b.sector(0).ceilingflags = c.ceilingflags;
            int32_t r = b.addsprite(0, 1000, 1000, -15000, 2605, STAT_PROJECTILE);
            b.sprite(r).velz = -20000;
            b.sprite(r).usertag = 40;
            b.sprite(r).vely = -1;
            b.sprite(r).scalex = b.sprite(r).scaley = 32;
        });
        spritestates[0].hittile = 2710;
        updateprojectiles();
        EXPECT_EQ(sprites[0].status, MAXSTATUS);
        EXPECT_EQ(heard("sprite 9 0"), c.explodes);
        EXPECT_EQ(countintile(STAT_EFFECT, 1890), c.explodes ? 1 : 0);
        EXPECT_WORLD(c.hash);
    }
}

// Tile 1360 stops at a wall, stays, plays its one sound and fades over 40 tics.
TEST_F(ProjectilesTest, StoppedTile1360FadesOutOverFortyTics) {
    loadroom(2048, [](support::MapBuilder& b) {
        int32_t s = b.addsprite(0, 1900, 1000, -8000, 1360, STAT_PROJECTILE);
        b.sprite(s).velx = 800;
        b.sprite(s).scalex = b.sprite(s).scaley = 16;
    });
    for (int32_t tic = 1; tic < 40; tic++) updateprojectiles();
    ASSERT_EQ(sprites[0].status, STAT_PROJECTILE);
    EXPECT_EQ(sprites[0].velx, 0);
    EXPECT_EQ(sprites[0].shade, 39);
    int32_t plays = 0;
    for (const std::string& s : soundcalls) plays += s == "sprite 160 0";
    EXPECT_EQ(plays, 1);
    EXPECT_WORLD(0x874ef508379604full);
    updateprojectiles();
    EXPECT_EQ(sprites[0].status, MAXSTATUS);
}

// Straight down onto a flat floor a bouncing sprite comes straight back up;
// on a slope it leaves along the slope's fall line.
TEST_F(ProjectilesTest, BounceOffSlopeReflectsOffThePlane) {
    struct Case {
        int16_t slope;
        int16_t velz, velx;  // afterwards
        int16_t ang;
    };
    for (const Case& c : {Case{0, -1000, 0, 0}, Case{4096, 0, 62, 512}}) {
        SCOPED_TRACE(c.slope);
        loadroom(2048, [&](support::MapBuilder& b) {
            b.sector(0).floorslope = c.slope;
            if (c.slope) b.sector(0).floorflags = PLANE_SLOPED;
            b.addsprite(0, 1000, 1000, -100, 1641, STAT_PROJECTILE);
            b.sprite(0).velz = 1000;
        });
        spritestates[0].floorz = 0;
        spritestates[0].ceilingz = -16384;
        bounceoffslope(0);
        EXPECT_EQ(sprites[0].velz, c.velz);
        EXPECT_EQ(sprites[0].velx, c.velx);
        EXPECT_EQ(sprites[0].ang, c.ang);
    }
}

}  // namespace
