#include "world/actors.h"

#include "tests/world/movers.h"
#include "world/motion.h"

namespace {

using namespace worldtest;

using ActorsTest = MoverTest;

// A dormant sprite d units away counts one tic per sight check and looks
// when its count reaches d >> 8; at 30000 or more it never counts.
TEST_F(ActorsTest, DormantSpriteWakesAt29999ButNeverAt30000) {
    struct Case {
        int32_t distance;
        int32_t wakestic;  // 0: never within 300 tics
        uint64_t hash;
    };
    for (const Case& c : {Case{29999, 117, 0x1f43a01312a9f08ull}, Case{30000, 0, 0xcb1b129a5e755da6ull}}) {
        SCOPED_TRACE(c.distance);
        loadroom(32768, [](support::MapBuilder& b) { b.addsprite(0, 1000, 1000, 0, 3000, STAT_DORMANT); });
        gameplayers[0].safex = 1000 + c.distance;
        gameplayers[0].safey = 1000;
        gameplayers[0].prevz = -7168;
        gameplayers[0].sector = 0;
        int32_t woke = 0;
        for (int32_t tic = 1; tic <= 300 && !woke; tic++) {
            wakedormantactors();
            if (sprites[0].status == STAT_ACTOR) woke = tic;
        }
        EXPECT_EQ(woke, c.wakestic);
        EXPECT_EQ(spritestates[0].sleeptimer, 0);
        if (c.wakestic == 0) {
            EXPECT_EQ(sprites[0].status, STAT_DORMANT);
        }
        EXPECT_WORLD(c.hash);
    }
}

// Buttons of lotag 7 with hitags 1 and 0: only the first pressed arms the
// tag's master switch (tile 8 of list 6); the second pressed first spoils it.
TEST_F(ActorsTest, ButtonCombinationFiresOnlyOnItsPattern) {
    struct Case {
        const char* what;
        std::vector<int32_t> presses;  // buttons hit, one per tic
        int16_t armed;
        uint64_t hash;
    };
    const Case cases[] = {
        {"first only", {0}, 1, 0xfb068bec7b0307a6ull},
        {"second, then first", {1, 0}, 0, 0xb9d039c4fccf1897ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loadroom(2048, [](support::MapBuilder& b) {
            for (int16_t hitag : {1, 0}) {
                int32_t s = b.addsprite(0, 500 + 500 * hitag, 1000, 0, 4359, STAT_ACTOR);
                b.sprite(s).lotag = 7;
                b.sprite(s).hitag = hitag;
                b.sprite(s).cstat = 0x191;
                b.sprite(s).scalex = b.sprite(s).scaley = 32;
            }
            int32_t m = b.addsprite(0, 1500, 1500, 0, 8, STAT_STATIC);
            b.sprite(m).lotag = 7;
        });
        for (int32_t i = 0; i < 2; i++) spritestates[i].pendingdamage = -1;
        for (int32_t press : c.presses) {
            spritestates[press].pendingdamage = 5;
            spritestates[press].hittile = 1530;
            updateactors();
            EXPECT_EQ(sprites[press].cstat, 0xa0);
        }
        EXPECT_EQ(sprites[2].vely, c.armed);
        EXPECT_WORLD(c.hash);
    }
}

TEST_F(ActorsTest, PressedButtonComesBackUpAfterSixtyTics) {
    loadroom(2048, [](support::MapBuilder& b) {
        int32_t s = b.addsprite(0, 500, 1000, 0, 4361, STAT_ACTOR);
        b.sprite(s).cstat = 0xa0;
        b.sprite(s).scalex = b.sprite(s).scaley = 32;
    });
    for (int32_t tic = 1; tic < 60; tic++) updateactors();
    EXPECT_EQ(sprites[0].cstat, 0xa0);
    updateactors();
    EXPECT_EQ(sprites[0].cstat, 0x191);
    EXPECT_EQ(sprites[0].usertag, 1);
    EXPECT_WORLD(0x27974d615dba4dddull);
}

// A bomb nobody triggered, hit by a blast: the next tic is its explosion.
TEST_F(ActorsTest, BombHitByBlastDetonates) {
    loadroom(2048, [](support::MapBuilder& b) {
        int32_t s = b.addsprite(0, 1000, 1000, 0, 26, STAT_ACTOR);
        b.sprite(s).usertag = 40;
        b.sprite(s).scalex = b.sprite(s).scaley = 9;
    });
    spritestates[0].floorz = 0;
    spritestates[0].ceilingz = -16384;
    sprites[0].parent = 0;
    gameplayers[0].safex = 20000;  // far: the bomb blocks and nobody picks it up
    gameplayers[0].sector = 0;
    spritestates[0].pendingdamage = 10;
    spritestates[0].hittile = 1670;
    updateactors();
    EXPECT_EQ(spritestates[0].temp[3], 1);
    EXPECT_EQ(spritestates[0].temp[4], 1);
    EXPECT_FALSE(heard("sprite 14 0"));
    updateactors();
    EXPECT_TRUE(heard("sprite 14 0"));
    EXPECT_EQ(sprites[0].scaley, 0);
    int32_t explosions = 0, shrapnel = 0;
    for (int32_t i = firstinstatus[STAT_EFFECT]; i >= 0; i = nextinstatus[i]) {
        explosions += sprites[i].picnum == 1890;
        shrapnel += sprites[i].picnum >= 2390 && sprites[i].picnum < 2406 && sprites[i].parent == 0;
    }
    EXPECT_EQ(explosions, 1);
    EXPECT_EQ(shrapnel, 8);
    EXPECT_WORLD(0x59e19ea0ae7c97d0ull);
    // Done after twenty tics of detonation: a bomb of the map without item
    // respawn is gone.
    for (int32_t tic = 0; tic < 19; tic++) updateactors();
    EXPECT_EQ(sprites[0].status, MAXSTATUS);
}

TEST_F(ActorsTest, FlyingBossWithoutLocatorIsDeletedOnItsFirstChoice) {
    struct Case {
        bool locator;
        uint64_t hash;
    };
    for (const Case& c : {Case{false, 0xddfec1ab974b5e3aull}, Case{true, 0x4f093b41e0b5a41bull}}) {
        SCOPED_TRACE(c.locator);
        loadroom(8192, [&](support::MapBuilder& b) {
            int32_t s = b.addsprite(0, 1000, 1000, -10000, 1960, STAT_ACTOR);
            b.sprite(s).hitag = 3;
            b.sprite(s).usertag = 100;
            b.sprite(s).scalex = b.sprite(s).scaley = 32;
            if (c.locator) {
                int32_t l = b.addsprite(0, 7000, 1000, -10000, 6, STAT_LOCATOR);
                b.sprite(l).lotag = 3;
            }
        });
        spritestates[0].pendingdamage = -1;
        spritestates[0].temp[5] = 3;
        gameplayers[0].safex = 30000;
        updateactors();
        if (!c.locator) {
            EXPECT_EQ(sprites[0].status, MAXSTATUS);
        } else {
            EXPECT_EQ(sprites[0].status, STAT_ACTOR);
            EXPECT_EQ(spritestates[0].temp[0], 1);
            EXPECT_EQ(sprites[0].parent, 1);
            EXPECT_EQ(sprites[0].hitag, 4);
        }
        EXPECT_WORLD(c.hash);
    }
}

}  // namespace

namespace {

using namespace worldtest;

// An exploding reactor takes a random height of its sector each tic; in a
// closed sector (floor at the ceiling) that height is the floor.
TEST_F(ActorsTest, ReactorExplodingInAClosedSectorStaysPut) {
    loadroom(2048, [](support::MapBuilder& b) {
        b.sector(0).ceilingheight = 0;
        int32_t s = b.addsprite(0, 1000, 1000, 0, 578, STAT_ACTOR);
        b.sprite(s).scalex = b.sprite(s).scaley = 32;
    });
    gameplayers[0].safex = 30000;
    spritestates[0].pendingdamage = -1;
    spritestates[0].temp[1] = 1;
    for (int32_t tic = 0; tic < 19; tic++) updateactors();
    EXPECT_EQ(sprites[0].z, 0);
    EXPECT_EQ(spritestates[0].temp[1], 20);
    updateactors();  // wrecked: kept for the next tic
    EXPECT_EQ(spritestates[0].temp[4], 1);
    updateactors();
    EXPECT_EQ(sprites[0].picnum, 579);
    EXPECT_WORLD(0xd395161e8d6f5adfull);
}

}  // namespace
