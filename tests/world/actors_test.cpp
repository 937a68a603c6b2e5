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

// A 940 or 1650 bomb goes off when the nearest player comes closer than 844.
TEST_F(ActorsTest, ProximityBombStartsBelow844) {
    struct Case {
        int16_t tile;
        int32_t distance;
        int32_t started;
    };
    for (const Case& c : {Case{940, 843, 1}, Case{940, 844, 0}, Case{1650, 843, 1}, Case{1650, 844, 0}}) {
        SCOPED_TRACE(testing::Message() << c.tile << " at " << c.distance);
        loadroom(4096, [&](support::MapBuilder& b) {
            int32_t s = b.addsprite(0, 1000, 1000, 0, c.tile, STAT_ACTOR);
            b.sprite(s).usertag = 40;
            b.sprite(s).scalex = b.sprite(s).scaley = 9;
        });
        sprites[0].parent = 0;
        spritestates[0].pendingdamage = -1;
        spritestates[0].floorz = 0;
        spritestates[0].ceilingz = -16384;
        gameplayers[0].safex = 1000 + c.distance;
        gameplayers[0].safey = 1000;
        gameplayers[0].prevz = sprites[0].z - 7168;  // no height in the distance
        gameplayers[0].sector = 0;
        updateactors();
        EXPECT_EQ(spritestates[0].temp[3], c.started);
    }
}

// The flying boss halves its speed nearer than 1524 to its locator (2D) and
// takes the next one within 1524 (3D); the distances are the engine's
// approximations, found by moving the locator along x.
TEST_F(ActorsTest, FlyingBossSlowsAndTurnsAt1524FromItsLocator) {
    struct Case {
        const char* what;
        bool threed;
        int32_t distance;
        int16_t velx, hitag;
    } cases[] = {
        {"slows at 1523", false, 1523, 100, 4},
        {"keeps its speed at 1524", false, 1524, 200, 4},
        {"next locator at 1523", true, 1523, 200, 4},
        {"flies on at 1524", true, 1524, 232, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loadroom(8192, [&](support::MapBuilder& b) {
            b.sector(0).ceilingheight = -40000;
            int32_t s = b.addsprite(0, 1000, 1000, -20000, 1960, STAT_ACTOR);
            b.sprite(s).hitag = 3;
            b.sprite(s).usertag = 100;
            b.sprite(s).scalex = b.sprite(s).scaley = 32;
            int32_t l = b.addsprite(0, 3000, 1000, -20000, 6, STAT_LOCATOR);
            b.sprite(l).lotag = 3;
        });
        int32_t x = 1000;
        while ((c.threed ? spritedistance3d(0, 1) : spritedistance2d(0, 1)) != c.distance && x < 4000)
            sprites[1].x = ++x;
        ASSERT_LT(x, 4000);
        spritestates[0].pendingdamage = -1;
        spritestates[0].temp[0] = 1;
        spritestates[0].temp[5] = 3;
        sprites[0].parent = 1;
        sprites[0].velx = 200;
        gameplayers[0].safex = 30000;
        gameplayers[0].prevz = -20000;
        updateactors();
        EXPECT_EQ(sprites[0].velx, c.velx);
        EXPECT_EQ(sprites[0].hitag, c.hitag);
    }
}

// Hanging from a ceiling too high to leap from again, the clinging creature
// drifts down under gravity and lets go once it hangs more than 6144 below.
TEST_F(ActorsTest, ClingerDriftsDownFromTheCeilingAndDrops) {
    loadroom(2048, [](support::MapBuilder& b) {
        b.sector(0).ceilingheight = -65536;
        int32_t s = b.addsprite(0, 1000, 1000, -65536 + 4096, 2370, STAT_ACTOR);
        b.sprite(s).scalex = b.sprite(s).scaley = 32;
    });
    spritestates[0].pendingdamage = -1;
    spritestates[0].temp[0] = 2;
    // Near enough to be passable, too far to be grabbed.
    gameplayers[0].safex = 1000 + 1200, gameplayers[0].safey = 1000;
    gameplayers[0].prevz = sprites[0].z - 7168;
    gameplayers[0].faceclinger = -1;
    int32_t dropped = 0, before = 0;
    for (int32_t tic = 1; tic <= 40 && !dropped; tic++) {
        before = sprites[0].z;
        updateactors();
        if (spritestates[0].temp[0] == 3) dropped = tic;
        if (!dropped) {
            EXPECT_GT(sprites[0].z, before) << tic;
        }
    }
    ASSERT_GT(dropped, 1);
    EXPECT_GT(before, spritestates[0].ceilingz + 6144);
    EXPECT_LE(before - gravity, spritestates[0].ceilingz + 6144);
}

// The creature leaps on the face of a player nearer than 768.
TEST_F(ActorsTest, ClingerGrabsAPlayerNearerThan768) {
    for (int32_t distance : {767, 768}) {
        SCOPED_TRACE(distance);
        loadroom(4096, [](support::MapBuilder& b) {
            int32_t s = b.addsprite(0, 1000, 1000, 0, 2370, STAT_ACTOR);
            b.sprite(s).scalex = b.sprite(s).scaley = 32;
        });
        spritestates[0].pendingdamage = -1;
        gameplayer& p = gameplayers[0];
        p.safex = 1000 + distance, p.safey = 1000, p.prevz = -7168;
        p.faceclinger = -1;
        updateactors();
        EXPECT_EQ(p.faceclinger, distance < 768 ? 0 : -1);
        EXPECT_EQ(spritestates[0].temp[0] == -4, distance < 768);
    }
}

// Every zap of a reactor plays its sound 21, even while the last one plays.
TEST_F(ActorsTest, ReactorSoundsEveryZap) {
    loadroom(4096, [&](support::MapBuilder& b) {
        int32_t s = b.addsprite(0, 1000, 1000, 0, 578, STAT_ACTOR);
        b.sprite(s).scalex = b.sprite(s).scaley = 32;
        addbody(b, 0, 2000, 1000, 0);
    });
    placeplayer(0, 1, 0);
    spritestates[0].pendingdamage = -1;
    for (int32_t tic = 0; tic < 300; tic++) updateactors();
    int32_t zaps = 100 - sprites[1].usertag, sounded = 0;
    for (const std::string& call : soundcalls) sounded += call == "sprite 21 0";
    EXPECT_GE(zaps, 2);
    EXPECT_EQ(sounded, zaps);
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
