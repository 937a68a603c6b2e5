/*
 * Checks how sprites move against walls, floors and sector borders, how they take blast, weapon
 * and crushing damage, and some helpers for distances, space planes and spent sprites. Each test
 * loads a small map whose sprites are numbered from 0 in the order they are added, sets the global
 * tables (sprites, spritestates, gameplayers, gamesettings) directly, calls the world functions
 * and reads the tables back. Where the world draws random numbers, a copy of randomstate is
 * stepped alongside to predict them. Heights grow downwards, so a ceiling above a floor at 0 is
 * negative.
 */
#include "world/motion.h"

#include "engine/clipmove.h"
#include "tests/world/worldtest.h"

namespace {

using namespace worldtest;

// The engine generator's next 16-bit value, stepped as the world steps it.
int32_t nextrandom(uint32_t& state) {
    // The unsigned state wraps on overflow by design, and just its upper half is returned, so
    // results run from 0 to 65535. The argument advances in place: pass a copy of randomstate to
    // look ahead without disturbing the world.
    state = state * 27584621u + 1u;
    return int32_t(state >> 16);
}

class MotionTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // Sizes for the tile numbers that the scenes below give to their plain, enemy and player
        // sprites.
        definetilesize(3000, 16, 16, 0);
        definetilesize(1680, 16, 16, 0);
        definetilesize(1405, 16, 16, 0);
    }
};

TEST_F(MotionTest, WallDistanceOfProjectilesIsEightWhateverTheirClipDistance) {
    struct Case {
        int16_t status;
        int32_t nearest, farthest;  // where the move towards the wall at x 0 ends
    };
    // The ranges bracket the resting distance: 0 to 16 surrounds 8 for the projectile, while 390
    // to 410 surrounds 400, four times the clipdist of 100 set below. All three sprites share that
    // clipdist, so the status alone makes the difference.
    for (const Case& c : {Case{STAT_PROJECTILE, 0, 16}, Case{STAT_DEFAULT, 390, 410}, Case{STAT_STATIC, 390, 410}}) {
        SCOPED_TRACE(c.status);
        loadrooms([&](support::MapBuilder& b) {
            int32_t s = b.addsprite(0, 1000, 1000, -100, 3000, c.status);
            b.sprite(s).clipdist = 100;
            b.sprite(s).scalex = b.sprite(s).scaley = 8;
        });
        // The move is also checked against the heights in the sprite's state. With z at -100
        // between -16384 and 0, the wall is the one thing left to hit.
        spritestates[0].floorz = 0;
        spritestates[0].ceilingz = -16384;
        // The engine moves by half of (dx, dy) per call.
        int32_t code = movespriteclipped(0, -4000, 0, 0, CLIPMASK_MOVE);
        // The top two bits of the code tell the kind of hit: 0x8000 is a wall here, 0x4000 (16384)
        // a sector in the tests below. Half of -4000 would carry the sprite from 1000 to -1000,
        // well past the wall at 0.
        EXPECT_EQ(code & 0xC000, 0x8000);
        EXPECT_GE(sprites[0].x, c.nearest);
        EXPECT_LE(sprites[0].x, c.farthest);
        EXPECT_EQ(sprites[0].z, -100);
    }
}

TEST_F(MotionTest, EnemyToldToStayPutIsRefusedTheNextSector) {
    loadrooms([](support::MapBuilder& b) {
        int32_t s = b.addsprite(0, 1900, 1000, -100, 1680, STAT_ACTOR);
        b.sprite(s).scalex = b.sprite(s).scaley = 40;
        b.sprite(s).clipdist = 20;
    });
    spritestates[0].floorz = 0;
    spritestates[0].ceilingz = -16384;
    // Ties the enemy to sector 0. The move asks for 1900 + 400 / 2 = 2100, beyond the border at
    // 2048, so it would end in sector 1.
    spritestates[0].stayputsector = 0;
    uint64_t hash = support::worldhash();
    uint32_t before = randomstate;
    // A refusal is reported like a sector hit: 16384 plus the number of the sector that was
    // denied.
    EXPECT_EQ(movespriteclipped(0, 400, 0, 0, CLIPMASK_MOVE), 16384 + 1);
    EXPECT_EQ(support::worldhash(), hash);  // refused: nothing of the world changed
    EXPECT_EQ(sprites[0].x, 1900);
    EXPECT_EQ(sprites[0].sector, 0);
    // With temp[0] at 0 the refusal draws no random number, which keeps the generator in step for
    // the rest of the world.
    EXPECT_EQ(randomstate, before);
    // A walking actor (temp0 & 3 == 1) turns to a random angle when refused.
    spritestates[0].temp[0] = 1;
    // Taken before the call, because the refused move advances randomstate itself. The mask 2047
    // then brings the draw into the 2048 units of a full turn.
    uint32_t state = randomstate;
    int32_t r = nextrandom(state);
    EXPECT_EQ(movespriteclipped(0, 400, 0, 0, CLIPMASK_MOVE), 16384 + 1);
    EXPECT_EQ(sprites[0].ang, r & 2047);
    // Free to leave, it crosses.
    spritestates[0].stayputsector = -1;
    EXPECT_EQ(movespriteclipped(0, 400, 0, 0, CLIPMASK_MOVE), 0);
    EXPECT_EQ(sprites[0].sector, 1);
    EXPECT_EQ(sprites[0].x, 2100);
}

TEST_F(MotionTest, EffectsMoveFreelyAndHeightsOutsideTheStateStayPut) {
    loadrooms([](support::MapBuilder& b) {
        b.addsprite(0, 1000, 1000, -100, 3000, STAT_EFFECT);
        int32_t s = b.addsprite(0, 1000, 1000, -100, 3000, STAT_DEFAULT);
        b.sprite(s).scalex = b.sprite(s).scaley = 8;
        b.sprite(s).ang = 512;
        b.sprite(s).velx = 100;
        b.sprite(s).velz = 40;
    });
    // An effect sprite takes the whole step, not half, and nothing clips it: x goes from 1000 to
    // -4000 and z from -100 to -93. It keeps sector 0 even though it now lies outside that room.
    EXPECT_EQ(movespriteclipped(0, -5000, 0, 7, CLIPMASK_MOVE), 0);
    EXPECT_EQ(sprites[0].x, -4000);
    EXPECT_EQ(sprites[0].z, -93);
    EXPECT_EQ(sprites[0].sector, 0);

    spritestates[1].floorz = 0;
    spritestates[1].ceilingz = -16384;
    // Angle 512 points along +y, so x stays. The 1 reports a move without a hit, the opposite
    // sense to movespriteclipped, where 0 means free.
    EXPECT_EQ(movespriteforward(1, CLIPMASK_MOVE), 1);
    EXPECT_EQ(sprites[1].x, 1000);
    EXPECT_EQ(sprites[1].y, 1050);  // half of the speed along the angle
    EXPECT_EQ(sprites[1].z, -80);   // z grows by dz * 4 >> 3
    // Below the floor of its state: z stays and the floor is the hit.
    spritestates[1].floorz = -90;
    // The sprite at -80 is already below the floor at -90, and going further down cannot bring it
    // back. The code names its own sector, 0.
    EXPECT_EQ(movespriteclipped(1, 0, 0, 100, CLIPMASK_MOVE), 16384 + 0);
    EXPECT_EQ(sprites[1].z, -80);
}

TEST_F(MotionTest, RadiusDamageBandsRaiseEqualBoundsForTheRestOfTheCall) {
    loadrooms([](support::MapBuilder& b) {
        int32_t source = b.addsprite(0, 1000, 1000, -1000, 3000, STAT_EFFECT);
        b.sprite(source).usertag = 10;
        b.sprite(source).parent = 0;
        for (int32_t x : {1500, 2500, 3900}) {  // inner band, middle band, out of reach
            // The targets stand 500, 1500 and 2900 from the source, against a radius of 2600. The
            // sector must match the side of the border at 2048 on which the target lies.
            int32_t s = b.addsprite(x < 2048 ? 0 : 1, x, 1000, -1000, 1680, STAT_ACTOR);
            b.sprite(s).usertag = 50;
            b.sprite(s).velx = -5;
        }
    });
    // -1 means that no damage is pending, which is how the target out of reach is told from the
    // two that were hit.
    for (int32_t t = 0; t < 4; t++) spritestates[t].pendingdamage = -1;
    uint32_t state = randomstate;
    radiusdamage(0, 2600, 10, 10, 10, 10);
    // Three draws: the sight offset, then one per damaged target.
    for (int32_t k = 0; k < 3; k++) nextrandom(state);
    EXPECT_EQ(randomstate, state);
    // List 1 runs from its head, the sprite linked last: the middle target
    // first raises the middle band's bound (10 + r % 1); the inner target
    // then takes 11 + r % (10 - 11).
    EXPECT_EQ(spritestates[2].pendingdamage, 10);
    // The remainder by -1 is 0 whatever was drawn, so the result is exactly 11. Were the inner
    // target visited first, the bounds would still be equal at 10.
    EXPECT_EQ(spritestates[1].pendingdamage, 11);
    EXPECT_EQ(spritestates[3].pendingdamage, -1);
    for (int32_t t : {1, 2}) {
        // The push replaces the old backward speed: 40 added to -5 would have left 35.
        EXPECT_EQ(sprites[t].velx, 40);
        EXPECT_EQ(spritestates[t].hittile, 1670);
        EXPECT_EQ(spritestates[t].hitowner, 0);
        // Both targets lie straight along +x from the source, which is angle 0.
        EXPECT_EQ(spritestates[t].hitangle, 0);
    }
    EXPECT_EQ(sprites[3].velx, -5);
}

TEST_F(MotionTest, PendingDamageOfPlayersHonoursGodModeAndFriendlyFire) {
    struct Case {
        const char* what;
        int32_t gametype, friendlyfire, godmode;
        int16_t owner, hittile;
        int32_t result;
        int16_t health, pending;
    };
    const Case cases[] = {
        {"deathmatch", 0, 0, 0, 1, 1670, 1670, 70, -1},
        {"co-op, friendly fire off", 1, 0, 0, 1, 1670, -1, 100, -1},
        {"co-op, friendly fire on", 1, 1, 0, 1, 1670, 1670, 70, -1},
        {"co-op, an enemy", 1, 0, 0, 2, 1670, 1670, 70, -1},
        {"god mode", 0, 0, 1, 2, 1670, -1, 100, 30},
        {"god mode against tile 1646", 0, 0, 1, 2, 1646, 1646, 70, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loadrooms([](support::MapBuilder& b) {
            for (int32_t p = 0; p < 2; p++) {
                int32_t s = b.addsprite(0, 500 + 500 * p, 1000, 0, 1405, STAT_PLAYER);
                // A player sprite keeps its player's number in vely, which links it back to its
                // gameplayers entry.
                b.sprite(s).vely = int16_t(p);
                b.sprite(s).usertag = 100;
            }
            b.addsprite(0, 1500, 1500, 0, 1680, STAT_ACTOR);
        });
        gamesettings.playercount = 2;
        gameplayers[0].playersprite = 0;
        gameplayers[1].playersprite = 1;
        // The push is added to the player's speed, so what the previous case left must go first.
        gameplayers[0].velx = 0;
        gamesettings.gametype = c.gametype;
        gamesettings.friendlyfire = c.friendlyfire;
        gamesettings.godmode = uint8_t(c.godmode);
        spritestates[0].pendingdamage = 30;
        spritestates[0].hittile = c.hittile;
        spritestates[0].hitowner = c.owner;
        spritestates[0].hitangle = 0;
        // The tile of the hit comes back when damage is taken, -1 when it is not. The two refusals
        // differ: friendly fire discards the hit and pending becomes -1, while god mode leaves the
        // 30 waiting.
        EXPECT_EQ(takependingdamage(0), c.result);
        EXPECT_EQ(sprites[0].usertag, c.health);
        EXPECT_EQ(spritestates[0].pendingdamage, c.pending);
        // At angle 0 the whole push goes along x. For 30 damage it is 16384 * 30 * 4 = 1966080
        // with tile 1670, and half of that with tile 1646.
        if (c.result >= 0) { EXPECT_EQ(gameplayers[0].velx, 16384 * 30 * (c.hittile == 1670 ? 4 : 2)); }
    }
    // The damage a god keeps is applied once god mode ends.
    gamesettings.godmode = 0;
    // Goes on from the last case of the table, which left the health at 70. One more hit of 30
    // gives the 40 expected at the end.
    spritestates[0].hittile = 1670;
    spritestates[0].pendingdamage = 30;
    gamesettings.godmode = 1;
    EXPECT_EQ(takependingdamage(0), -1);
    gamesettings.godmode = 0;
    EXPECT_EQ(takependingdamage(0), 1670);
    EXPECT_EQ(sprites[0].usertag, 40);
}

TEST_F(MotionTest, KillingDamageNamesTheKillerAndOtherSpritesTakeTheOwnerAsParent) {
    loadrooms([](support::MapBuilder& b) {
        for (int32_t p = 0; p < 2; p++) {
            int32_t s = b.addsprite(0, 500 + 500 * p, 1000, 0, 1405, STAT_PLAYER);
            b.sprite(s).vely = int16_t(p);
            b.sprite(s).usertag = 100;
        }
        int32_t e = b.addsprite(0, 1500, 1500, 0, 1680, STAT_ACTOR);
        b.sprite(e).usertag = 20;
        // Starts as its own parent, so the change to 1, the owner of the hit, can be seen.
        b.sprite(e).parent = 2;
        e = b.addsprite(0, 1500, 1500, 0, 3000, STAT_DEFAULT);
        b.sprite(e).scalex = 10;
    });
    gamesettings.playercount = 2;
    spritestates[0].pendingdamage = 150;
    spritestates[0].hittile = 1670;
    spritestates[0].hitowner = 1;
    EXPECT_EQ(takependingdamage(0), 1670);
    // Health stops at 0 instead of going to 100 - 150 = -50.
    EXPECT_EQ(sprites[0].usertag, 0);
    EXPECT_EQ(gameplayers[0].killersprite, 1);
    EXPECT_EQ(gameplayers[0].lastattacker, 1);
    EXPECT_EQ(spritestates[0].hitowner, 0);

    spritestates[2].pendingdamage = 5;
    spritestates[2].hitowner = 1;
    spritestates[2].hittile = 2605;
    EXPECT_EQ(takependingdamage(2), 2605);
    EXPECT_EQ(sprites[2].usertag, 15);
    EXPECT_EQ(sprites[2].parent, 1);
    // A zero shrink hit on a small sprite waits; nothing pending gives -1.
    spritestates[3].pendingdamage = 0;
    spritestates[3].hittile = 1646;
    EXPECT_EQ(takependingdamage(3), -1);
    // Still 0 and not -1: a hit of no damage counts as pending until it is taken.
    EXPECT_EQ(spritestates[3].pendingdamage, 0);
    spritestates[1].pendingdamage = -1;
    EXPECT_EQ(takependingdamage(1), -1);
}

TEST_F(MotionTest, CrushingByGapPalAndSectorKind) {
    struct Case {
        const char* what;
        int32_t gap;
        uint8_t pal;
        int16_t lotag;
        int32_t result;
        int16_t pending;
    };
    const Case cases[] = {
        {"narrow gap", 3000, 0, 0, 1, -1},
        {"wide enough", 3072, 0, 0, 0, -1},
        {"pal 1 under 8192", 8000, 1, 0, 0, 1},
        {"pal 1, open sector", 8000, 1, int16_t(0x8000), 0, -1},
        {"lotag 23", 1000, 0, 23, 0, -1},
    };
    std::strcpy(quotes[10], "Squished");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loadrooms([&](support::MapBuilder& b) {
            int32_t s = b.addsprite(1, 3000, 1000, 0, 1680, STAT_ACTOR);
            b.sprite(s).pal = c.pal;
            b.sprite(s).velx = 30;
        });
        // The floor is at 0, so the negated gap as ceiling height leaves exactly that much room.
        // 3000 crushes and 3072 does not.
        sectors[1].ceilingheight = -c.gap;
        sectors[1].lotag = c.lotag;
        gameplayers[0].quotenum = 0;
        gameplayers[0].quotetimer = 0;
        // testcrushed takes no arguments; it works on the sprite and player that these two globals
        // select.
        scriptsprite = 0;
        scriptplayer = 0;
        spritestates[0].pendingdamage = -1;
        EXPECT_EQ(testcrushed(), c.result);
        EXPECT_EQ(spritestates[0].pendingdamage, c.pending);
        // There are two ways to be crushed: a return of 1, or for pal 1 a return of 0 with 1
        // damage left pending. Both show quote 10 and stop the sprite.
        bool crushed = c.result == 1 || c.pending == 1;
        EXPECT_EQ(gameplayers[0].quotenum, crushed ? 10 : 0);
        EXPECT_EQ(sprites[0].velx, crushed ? 0 : 30);
    }
}

TEST_F(MotionTest, NearestPlayerSkipsTheDeadAndFallsBackToPlayerZero) {
    loadrooms([](support::MapBuilder& b) {
        b.addsprite(0, 1000, 1000, 0, 3000);
        for (int32_t p = 0; p < 3; p++) {
            int32_t s = b.addsprite(0, 0, 0, 0, 1405, STAT_PLAYER);
            b.sprite(s).usertag = 100;
            b.sprite(s).vely = int16_t(p);
        }
    });
    const int32_t x[3] = {3000, 1100, 1500};
    for (int32_t p = 0; p < 3; p++) {
        gameplayers[p].playersprite = int16_t(1 + p);
        // Distance is measured to these positions, not to the player sprites, which all stand at
        // 0. From x 1000 they give 2000, 100 and 500, and with prevz at -7168 height adds nothing.
        gameplayers[p].safex = x[p];
        gameplayers[p].safey = 1000;
        gameplayers[p].prevz = -7168;
    }
    int32_t d = 0;
    EXPECT_EQ(nearestplayer(0, &d), 0);  // alone: the local player
    EXPECT_EQ(d, 2000);
    gamesettings.playercount = 3;
    EXPECT_EQ(nearestplayer(0, &d), 1);
    EXPECT_EQ(d, 100);
    sprites[2].usertag = 0;
    EXPECT_EQ(nearestplayer(0, &d), 2);
    EXPECT_EQ(d, 500);
    sprites[1].usertag = sprites[3].usertag = 0;
    EXPECT_EQ(nearestplayer(0, &d), 0);
    // With everyone dead the result is still player 0, and just this largest distance tells a
    // caller that nobody was found.
    EXPECT_EQ(d, 2147483647);
    // In a session only its present players count.
    sprites[1].usertag = sprites[3].usertag = 100;
    ktPlayerCount = 3;
    // An id of 0 marks an absent player. Player 1 is nearest at 100 but is passed over, leaving
    // player 2 at 500.
    ktPlayerIDs[0] = 10, ktPlayerIDs[1] = 0, ktPlayerIDs[2] = 12;
    EXPECT_EQ(nearestplayer(0, &d), 2);
    ktPlayerCount = 0;
    ktPlayerIDs[0] = ktPlayerIDs[2] = 0;
}

TEST_F(MotionTest, SpentSpriteRingHidesTheOldest) {
    loadrooms([](support::MapBuilder& b) {
        for (int32_t k = 0; k < 3; k++) {
            int32_t s = b.addsprite(0, 100, 100, 0, 952, STAT_EFFECT);
            b.sprite(s).scalex = b.sprite(s).scaley = 3;
        }
    });
    spentspritelimit = 2;
    resetworldtables();
    for (int32_t s = 0; s < 3; s++) limitspentsprites(s);
    // With two slots, sprites 0 and 1 fill the ring and sprite 2 wraps to slot 0, pushing out
    // sprite 0. It is hidden by a zero scale, not deleted, and the position ends at 3 modulo 2 =
    // 1.
    EXPECT_EQ(sprites[0].scalex, 0);
    EXPECT_EQ(sprites[1].scalex, 3);
    EXPECT_EQ(spentspritering[0], 2);
    EXPECT_EQ(spentspritering[1], 1);
    EXPECT_EQ(spentspritepos, 1);
    // With the limit 0 every spent sprite is hidden at once.
    spentspritelimit = 0;
    limitspentsprites(2);
    EXPECT_EQ(sprites[2].scalex, 0);
    EXPECT_EQ(sprites[2].scaley, 0);
}

TEST_F(MotionTest, SpacePlanesAndCheapDistances) {
    loadrooms([](support::MapBuilder& b) {
        b.addsprite(0, 0, 0, 0, 3000);
        b.addsprite(0, 3000, 4000, -16000, 3000);
    });
    sectors[0].floorflags = PLANE_PARALLAX;
    sectors[0].floorpic = 84;
    sectors[0].ceilingpic = 80;
    EXPECT_TRUE(floorisspace(0));
    EXPECT_FALSE(ceilingisspace(0));
    sectors[0].floorpal = 1;
    EXPECT_FALSE(floorisspace(0));
    // Sector -1, no sector at all, is accepted and is not space.
    EXPECT_FALSE(floorisspace(-1));
    // True lengths 5000 (flat) and about 5025 (with dz >> 4 = 1000): within 5%.
    EXPECT_NEAR(spritedistance2d(0, 1), 5000, 250);
    // Height counts for a sixteenth: 16000 >> 4 = 1000, and the root of 3000² + 4000² + 1000² is
    // about 5099.
    EXPECT_NEAR(spritedistance3d(0, 1), 5099, 255);
    EXPECT_EQ(spritedistance2d(0, 1), spritedistance2d(1, 0));
}

}  // namespace
