#include "world/effects.h"

#include "tests/world/movers.h"

namespace {

using namespace worldtest;

using EffectsTest = MoverTest;

// The level scan switches a multiplayer-only sprite off (size 0, list 5);
// the first tic removes it and leaves everything else alone.
TEST_F(EffectsTest, SwitchedOffSpriteIsGoneOnTheFirstTic) {
    loadroom(2048, [](support::MapBuilder& b) {
        int32_t s = b.addsprite(0, 1000, 1000, 0, 1405, STAT_DEFAULT);
        b.sprite(s).scalex = b.sprite(s).scaley = 32;
        int32_t k = b.addsprite(0, 500, 500, 0, 4411, STAT_EFFECT);
        b.sprite(k).scalex = b.sprite(k).scaley = 8;
    });
    scanlevel();
    ASSERT_EQ(sprites[0].status, STAT_EFFECT);
    ASSERT_EQ(sprites[0].scalex, 0);
    updateeffectsprites();
    EXPECT_EQ(sprites[0].status, MAXSTATUS);
    EXPECT_EQ(sprites[1].status, STAT_EFFECT);
    EXPECT_WORLD(0x3e206d05edbc11f7ull);
}

// A glass shard on the floor bounces three times, each time lower and
// smaller, and goes when it comes to rest the fourth time.
TEST_F(EffectsTest, GlassBouncesThreeTimesAndVanishes) {
    loadroom(2048, [](support::MapBuilder& b) {
        int32_t s = b.addsprite(0, 1000, 1000, -256, 1032, STAT_EFFECT);
        b.sprite(s).scalex = b.sprite(s).scaley = 36;
    });
    std::vector<int32_t> sizes;
    int32_t tics = 0;
    while (sprites[0].status == STAT_EFFECT && tics < 400) {
        int32_t bounces = spritestates[0].temp[0];
        updateeffectsprites();
        tics++;
        if (sprites[0].status == STAT_EFFECT && spritestates[0].temp[0] != bounces) {
            EXPECT_LT(sprites[0].velz, 0);
            sizes.push_back(sprites[0].scalex);
        }
    }
    EXPECT_EQ(sizes, (std::vector<int32_t>{18, 9, 4}));
    EXPECT_EQ(sprites[0].status, MAXSTATUS);
    EXPECT_WORLD(0xa5a01888239a1aa2ull);
}

// Hanging sprites of list 12 with hitag 5 (and one of hitag 6): a rocket
// that breaks one drops its whole group after lotag / 3 tics; a bullet
// leaves it whole.
TEST_F(EffectsTest, HitagGroupFallsFromRocketButNotFromBullet) {
    struct Case {
        int16_t hittile;
        bool falls;
        uint64_t hash;
    };
    for (const Case& c : {Case{2605, true, 0x3219835f66c82155ull}, Case{1530, false, 0x76ae77241e71245ull}}) {
        SCOPED_TRACE(c.hittile);
        loadroom(2048, [](support::MapBuilder& b) {
            int32_t y = 300;
            for (int16_t hitag : {5, 5, 6}) {
                int32_t s = b.addsprite(0, 100, y, -12000, 3000, STAT_FALLING);
                y += 600;
                b.sprite(s).hitag = hitag;
                b.sprite(s).lotag = 9;
                b.sprite(s).usertag = 10;
                b.sprite(s).cstat = 0x151;
                b.sprite(s).scalex = b.sprite(s).scaley = 32;
            }
        });
        for (int32_t i = 0; i < 3; i++) spritestates[i].pendingdamage = -1;
        spritestates[0].pendingdamage = 20;
        spritestates[0].hittile = c.hittile;
        updatefallingsprites();
        for (int32_t i = 0; i < 3; i++) EXPECT_EQ(spritestates[i].temp[0], c.falls && i < 2 ? 1 : 0) << i;
        if (!c.falls) {
            EXPECT_EQ(sprites[0].usertag, 10);
            EXPECT_EQ(spritestates[0].pendingdamage, 0);
        } else {
            EXPECT_EQ(sprites[1].cstat, 0x111);
        }
        // The delay: lotag 9 drops by 3 per tic; then the pieces fly.
        updatefallingsprites();
        updatefallingsprites();
        EXPECT_EQ(sprites[1].velx, 0);
        updatefallingsprites();
        EXPECT_EQ(sprites[1].velx != 0, c.falls);
        EXPECT_WORLD(c.hash);
    }
}

TEST_F(EffectsTest, FlickeringLightWithLotagMinusOneDoesNotDivideByZero) {
    loadroom(2048, [](support::MapBuilder& b) {
        int32_t s = b.addsprite(0, 1000, 1000, 0, 925, STAT_EFFECT);
        b.sprite(s).lotag = -1;
        b.sprite(s).scalex = 8;
    });
    ticrandom = 10;  // (10 / 1) & 31 = 10 > 4: dark
    updateeffectsprites();
    EXPECT_EQ(sprites[0].shade, -127);
    ticrandom = 4;
    updateeffectsprites();
    EXPECT_EQ(sprites[0].shade, 127);
    ticrandom = 0;
}

TEST_F(EffectsTest, ShrapnelSpawnsOnlyTilesInRange) {
    struct Case {
        int16_t vely;
        int32_t made;
    };
    for (const Case& c : {Case{3000, 1}, Case{9500, 0}, Case{-2, 0}}) {
        SCOPED_TRACE(c.vely);
        loadroom(2048, [&](support::MapBuilder& b) {
            int32_t s = b.addsprite(0, 1000, 1000, 0, 2400, STAT_EFFECT);
            b.sprite(s).vely = c.vely;
            b.sprite(s).scalex = 8;
        });
        updateeffectsprites();
        EXPECT_EQ(sprites[0].status, MAXSTATUS);
        int32_t n = 0;
        for (int32_t i = 0; i < MAXSPRITES; i++) n += spriteinuse(i);
        EXPECT_EQ(n, c.made);
    }
}

}  // namespace
