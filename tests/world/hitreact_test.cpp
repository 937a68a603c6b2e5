/*
 * Checks how sprites, walls and ceilings react to hits: each test builds a two-room map, makes one
 * or more hits and compares the changed world with literal numbers. loadhit puts the target in
 * slot 0 and the hitter in slot 1, then resets the per-sprite states; sprites added through its
 * callback follow from slot 2, which is why later checks use indices 2 and up. Random draws are
 * part of the expected result: drawsbetween counts the generator steps a reaction took, and one
 * scene is held to an exact final random state and world hash. The table tests reload the map for
 * each row, since a hit may change or delete its target.
 */
#include "world/hitreact.h"

#include "tests/world/worldtest.h"

namespace {

using namespace worldtest;

// The number of engine draws that lead from one random state to another.
int32_t drawsbetween(uint32_t from, uint32_t to) {
    // The states are compared before the step, so equal states give 0 draws. The unsigned
    // multiplication wraps at 32 bits, just as the generator's state does. The limit ends the
    // search for a state that lies too far ahead, and the resulting -1 matches no count that the
    // tests expect.
    for (int32_t n = 0; n < 100000; n++) {
        if (from == to) return n;
        from = from * 27584621u + 1u;
    }
    return -1;
}

class HitReactTest : public WorldTest {
protected:
    // Sprite 0 is the target, sprite 1 the hitter (damage 60) in room 0.
    template <class F>
    void loadhit(int16_t target, int16_t hitter, F&& adjust) {
        // adjust runs last inside the builder, so it can override the values set here and add
        // sprites of its own. It cannot prepare spritestates, because those are cleared after the
        // map is loaded.
        loadrooms([&](support::MapBuilder& b) {
            int32_t t = b.addsprite(0, 1000, 1000, -1000, target, STAT_DEFAULT);
            b.sprite(t).scalex = b.sprite(t).scaley = 32;
            int32_t h = b.addsprite(0, 900, 1000, -1000, hitter, STAT_PROJECTILE);
            b.sprite(h).usertag = 60;
            b.sprite(h).parent = -1;
            adjust(b);
        });
        std::memset(spritestates, 0, sizeof(spritestates));
        // Zeroed states are not enough: -1 is the value that means no hit is recorded, so a 0 left
        // here would differ from what the tests expect of an ignored hit.
        for (int32_t i = 0; i < MAXSPRITES; i++) spritestates[i].pendingdamage = -1;
    }
    void loadhit(int16_t target, int16_t hitter) {
        loadhit(target, hitter, [](support::MapBuilder&) {});
    }
};

TEST_F(HitReactTest, BreakableSpritesByTileWithTheirDrawCounts) {
    struct Case {
        int16_t tile, hitter;
        int16_t after;   // -1: deleted
        int32_t draws;   // engine draws of the whole reaction
        int32_t pieces;  // new sprites in the effect list
        const char* sound;
    };
    // A value of -2 leaves draws or pieces unchecked, and an empty sound leaves the sounds
    // unchecked rather than demanding silence. Burst rows multiply out, for example 64 pieces of 5
    // draws are 320. The 1157 row depends on the random state after loading: its 5 money pieces
    // need r & 3 to be 1, and with 8 of glass they make 13.
    const Case cases[] = {
        {342, 26, 341, 0, 0, "sprite 18 0"},
        {4099, 26, 4100, 0, 0, "sprite 18 0"},
        {407, 26, 411, 112, 16, "sprite 20 0"},     // burst 1: 16 pieces of 7 draws
        {669, 26, -1, 112, 16, "sprite 20 0"},
        {979, 26, -1, 24, 6, ""},                   // burst 2: 6 pieces of 4 draws
        {911, 26, 939, 320, 64, ""},                // burst 4: 64 pieces of 5 draws
        {911, 27, 911, 0, 0, ""},                   // only heavy shots break it
        {556, 26, 559, 0, 0, ""},
        {969, 26, 1003, 30, 10, "sprite 19 0"},     // glass: 10 pieces of 3 draws
        {1025, 26, -1, 30, 10, "sprite 19 0"},
        {1358, 26, 1359, 30, 10, "sprite 19 0"},
        {971, 26, -1, -2, -2, ""},
        {1157, 26, -1, 41, 13, "at 19 0"},          // 5 money (4 + (r & 3)), angle, 8 glass
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tile) + " by " + std::to_string(c.hitter));
        loadhit(c.tile, c.hitter);
        // Starting from an empty list makes soundcalls[0] the first sound of this reaction. The
        // random state and the list length are likewise taken after loading, so building the map
        // adds nothing to the differences.
        soundcalls.clear();
        uint32_t before = randomstate;
        int32_t effects = listlength(STAT_EFFECT);
        reacttospritehit(0, 1);
        if (c.after < 0)
            EXPECT_FALSE(spriteinuse(0));
        else
            EXPECT_EQ(sprites[0].picnum, c.after);
        if (c.draws != -2) { EXPECT_EQ(drawsbetween(before, randomstate), c.draws); }
        if (c.pieces != -2) { EXPECT_EQ(listlength(STAT_EFFECT) - effects, c.pieces); }
        if (*c.sound) {
            ASSERT_FALSE(soundcalls.empty());
            EXPECT_EQ(soundcalls[0], c.sound);
        }
        // Breakables record no damage.
        EXPECT_EQ(spritestates[0].pendingdamage, -1);
    }
}

// Guards the order of the draws as well as their number. Reordering two draws keeps the count but
// hands different values to the fields, which the piece checks and the final hash would show.
TEST_F(HitReactTest, GoldenOrderOfRandomDrawsOfOneScene) {
    loadhit(407, 26, [](support::MapBuilder& b) {
        // These four become sprites 2 to 5, in this order, and are hit in the same order further
        // down.
        for (int16_t t : {int16_t(911), int16_t(979), int16_t(1680), int16_t(569)}) b.addsprite(1, 3000, 1000, -2000, t);
    });
    randomstate = 777;
    // Linking a sprite and unlinking it at once reveals which slot the next spawn will take,
    // without leaving a sprite behind. This relies on the freed slot being the next one handed
    // out.
    int32_t first = linkspritestatus(0);  // the next free sprite, where the first piece will go
    unlinkspritestatus(first);
    reacttospritehit(0, 1);
    // Each piece of a burst draws tile, x, y, z, angle, speed and vertical speed in turn.
    uint32_t r = 777;
    // Repeats the engine's generator and returns the upper 16 bits of the new state. Starting from
    // 777, the first state is 4253381334, which gives 64901; 64901 & 15 is 5, so the first piece
    // must be tile 2395.
    auto draw = [&r] {
        r = r * 27584621u + 1u;
        return int32_t(r >> 16);
    };
    const spriterecord& piece = sprites[first];
    // Each check that calls draw uses up one value, so these lines must stay in the order in which
    // the reaction draws. The masks set the ranges: x, for example, lies between 872 and 1127.
    EXPECT_EQ(piece.picnum, 2390 + (draw() & 15));
    EXPECT_EQ(piece.x, 1000 - 128 + (draw() & 255));
    EXPECT_EQ(piece.y, 1000 - 128 + (draw() & 255));
    EXPECT_EQ(piece.z, -1000 - 2048 - (draw() & 8191));
    EXPECT_EQ(piece.ang, draw() & 2047);
    EXPECT_EQ(piece.velx, 64 + (draw() & 63));
    EXPECT_EQ(piece.velz, -512 - (draw() & 2047));
    EXPECT_EQ(piece.status, STAT_EFFECT);
    EXPECT_EQ(piece.shade, -8);
    EXPECT_EQ(piece.parent, 0);
    // The final state and hash cover the first hit and these four together, so a changed draw in
    // any of the five reactions alters them.
    for (int32_t target : {2, 3, 4, 5}) reacttospritehit(target, 1);
    EXPECT_EQ(randomstate, 4110673431u);
    EXPECT_EQ(support::worldhash(), 8774696861766864722ull);
}

TEST_F(HitReactTest, HitsOfActorsAreRecordedWithTheirOwnRules) {
    struct Case {
        const char* name;
        int16_t hitter;
        bool ownparent;       // the hitter's parent is the target
        uint8_t startup25;    // explosiveownerflag
        uint8_t targetpal;
        int16_t targettile;
        int16_t recorded;     // pendingdamage after, -1 none
    };
    // A shot does not hurt its own parent, except tile 1641 while explosiveownerflag is on; the
    // flag does not help tile 26. The last two rows differ only in the target's pal: a player with
    // pal 1 ignores tile 1641, one with pal 0 takes the 60.
    const Case cases[] = {
        {"plain hit", 26, false, 0, 0, 3000, 60},
        {"own shot", 26, true, 1, 0, 3000, -1},
        {"own 1641, flag off", 1641, true, 0, 0, 3000, -1},
        {"own 1641, flag on", 1641, true, 1, 0, 3000, 60},
        {"1641 on a pal-1 player", 1641, false, 1, 1, 1405, -1},
        {"1641 on a pal-0 player", 1641, false, 1, 0, 1405, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadhit(c.targettile, c.hitter);
        sprites[0].pal = c.targetpal;
        if (c.targettile == 1405) {
            // The sprite is already linked into a status list after loading, so its status is
            // changed through movespritestatus rather than by assignment. The sprite and
            // gameplayers[0] are then made to refer to each other, and viewsprite -1 means that no
            // camera view has to be ended.
            movespritestatus(0, STAT_PLAYER);
            sprites[0].vely = 0;
            gameplayers[0].playersprite = 0;
            gameplayers[0].viewsprite = -1;
        }
        sprites[1].parent = int16_t(c.ownparent ? 0 : -1);
        explosiveownerflag = c.startup25;
        // The target number carries the 0x8000 bit here, yet the hit must still land on sprite 0.
        reacttospritehit(0x8000 | 0, 1);
        EXPECT_EQ(spritestates[0].pendingdamage, c.recorded);
        if (c.recorded >= 0) {
            EXPECT_EQ(spritestates[0].hittile, c.hitter);
            // The recorded owner is the hitter's parent, -1 or 0 here, and not the hitter's own
            // slot.
            EXPECT_EQ(spritestates[0].hitowner, sprites[1].parent);
        }
    }
    // The flag is global and the last row leaves it on, so it is cleared for the tests that
    // follow.
    explosiveownerflag = 0;
}

TEST_F(HitReactTest, DormantEnemyIsWokenBleedsAndIsKnockedBack) {
    loadhit(1680, 26, [](support::MapBuilder& b) { b.sprite(0).status = STAT_DORMANT; });
    sprites[1].ang = 0;
    reacttospritehit(0, 1);
    EXPECT_EQ(sprites[0].status, STAT_ACTOR);
    EXPECT_EQ(spritestates[0].sleeptimer, 1536);
    EXPECT_EQ(spritestates[0].pendingdamage, 60);
    // Speed runs along the sprite's angle. The target is turned to 1024, half of the 2048-step
    // circle and opposite to the shot's angle 0, so a speed of -240 moves it away from the
    // shooter.
    EXPECT_EQ(sprites[0].velx, -240);
    EXPECT_EQ(sprites[0].ang, 1024);
    int32_t blood = 0;
    for (int32_t i = 0; i < MAXSPRITES; i++) blood += spriteinuse(i) && sprites[i].picnum == 2286;
    EXPECT_EQ(blood, 1);
}

TEST_F(HitReactTest, SmallEnemyIgnoresTile1646ButStillBleedsAndIsPushed) {
    loadhit(1680, 1646, [](support::MapBuilder& b) {
        // The scale of 20 replaces the 32 from loadhit and makes this enemy small. Recording
        // damage and pushing are separate steps: pendingdamage stays -1 while the speed still
        // becomes -240.
        b.sprite(0).scalex = 20;
        b.sprite(0).status = STAT_ACTOR;
    });
    reacttospritehit(0, 1);
    EXPECT_EQ(spritestates[0].pendingdamage, -1);
    EXPECT_EQ(sprites[0].velx, -240);
}

TEST_F(HitReactTest, PlayerLookingThroughACameraIsPulledBack) {
    loadhit(1405, 26, [](support::MapBuilder& b) {
        b.sprite(0).status = STAT_PLAYER;
        b.addsprite(1, 3000, 1000, 0, 621, STAT_ACTOR);
    });
    sprites[2].vely = 9;
    gameplayer& p = gameplayers[0];
    p.playersprite = 0;
    // The player views sprite 7 while the camera tile is sprite 2, and still sprite 2 must have
    // its vely cleared. The camera is therefore not looked up through viewsprite.
    p.viewsprite = 7;
    // Each stored value differs from the current one set below, so a field that is not restored
    // fails its check. The sector has no stored value: 1 has to follow from the restored position,
    // which lies in room 1.
    p.safex = 3000, p.safey = 1500, p.prevz = -4000, p.prevang = 300;
    p.x = 10, p.y = 10, p.z = 0, p.ang = 5, p.sector = 0;
    // With skill 3 the shot's damage grows by half, from 60 to 90.
    gamesettings.skill = 3;
    reacttospritehit(0, 1);
    EXPECT_EQ(p.viewsprite, -1);
    EXPECT_EQ(p.x, 3000);
    EXPECT_EQ(p.y, 1500);
    EXPECT_EQ(p.z, -4000);
    EXPECT_EQ(p.ang, 300);
    EXPECT_EQ(p.sector, 1);
    EXPECT_EQ(sprites[2].vely, 0);
    // The record came first; the hard skill makes the same shot hurt more next time.
    EXPECT_EQ(spritestates[0].pendingdamage, 60);
    EXPECT_EQ(sprites[1].usertag, 90);
}

TEST_F(HitReactTest, Object1353SurvivesOneHitOfSixtyAndBreaksOnTheNext) {
    loadhit(1353, 26);
    // usertag holds the target's remaining strength: 100 - 60 leaves 40, and the second 60 exceeds
    // that.
    sprites[0].usertag = 100;
    reacttospritehit(0, 1);
    EXPECT_TRUE(spriteinuse(0));
    EXPECT_EQ(sprites[0].usertag, 40);
    EXPECT_TRUE(soundcalls.empty());
    // Taken between the two hits, so only the breaking hit is counted: 8 + 16 + 102 = 126 draws.
    uint32_t before = randomstate;
    reacttospritehit(0, 1);
    EXPECT_FALSE(spriteinuse(0));
    EXPECT_EQ(soundcalls.back(), "global 69");
    // Eight angles, eight blood shots of two draws each that reach no wall,
    // then 17 gibs of six draws each.
    EXPECT_EQ(drawsbetween(before, randomstate), 8 + 8 * 2 + 17 * 6);
}

TEST_F(HitReactTest, SpawnersSpawnOnlyATileNumberAndHitsPassOnlyToAParentInUse) {
    // hitag is the number of the tile to spawn. 921 gives one new sprite; 9500 and -1 are not
    // accepted as tile numbers and must add none.
    for (int16_t hitag : {int16_t(921), int16_t(9500), int16_t(-1)}) {
        SCOPED_TRACE(hitag);
        loadhit(1352, 26);
        sprites[0].hitag = hitag;
        sprites[0].usertag = 100;
        auto inuse = [] {
            int32_t n = 0;
            for (int32_t i = 0; i < MAXSPRITES; i++) n += spriteinuse(i);
            return n;
        };
        int32_t before = inuse();
        reacttospritehit(0, 1);
        EXPECT_EQ(inuse() - before, hitag == 921 ? 1 : 0);
    }
    for (int16_t tile : {int16_t(1420), int16_t(2590)}) {
        SCOPED_TRACE(tile);
        loadhit(tile, 26, [](support::MapBuilder& b) { b.addsprite(1, 3000, 1000, 0, 1680, STAT_ACTOR); });
        // The hit without a parent comes first, on the untouched map, so for tile 1420 an equal
        // hash proves that nothing was passed on. The same sprite is then given parent 2: tile
        // 1420 hands over the damage of 60, while tile 2590 writes three temp values instead.
        sprites[0].parent = -1;
        uint64_t hash = support::worldhash();
        reacttospritehit(0, 1);
        if (tile == 1420) { EXPECT_EQ(support::worldhash(), hash); }
        sprites[0].parent = 2;
        reacttospritehit(0, 1);
        if (tile == 1420) { EXPECT_EQ(spritestates[2].pendingdamage, 60); }
        if (tile == 2590) {
            EXPECT_EQ(spritestates[2].temp[0], 32);
            EXPECT_EQ(spritestates[2].temp[1], 1);
            EXPECT_EQ(spritestates[2].temp[2], 1);
        }
    }
}

TEST_F(HitReactTest, WallReactions) {
    struct Case {
        const char* name;
        int16_t picnum, mask;
        uint16_t cstat;
        int16_t lotag;
        int16_t tile;  // hitting tile
        int16_t picafter, maskafter;
        int16_t lighttemp4;  // temp4 of the lotag-3 effector of hitag 4
    };
    // Tile 26 breaks the mirror and tile 27 does not, but 27 is enough for the lights, the money
    // and the masked glass. Replacements are not always the next tile: 297 becomes 362 and 1212
    // becomes 1214. Only the row with lotag 4 matches the effector's hitag 4, so only there does
    // temp[4] become 1.
    const Case cases[] = {
        {"mirror", 0, 560, 0x10, 0, 26, 0, 70, 0},
        {"mirror, soft shot", 0, 560, 0x10, 0, 27, 0, 560, 0},
        {"light without lotag", 120, 0, 0, 0, 27, 121, 0, 0},
        {"light with lotag", 701, 0, 0, 4, 27, 702, 0, 1},
        {"lamp", 297, 0, 0, 0, 27, 362, 0, 0},
        {"lamp + 1", 4136, 0, 0, 0, 27, 4137, 0, 0},
        {"lamp + 2", 1212, 0, 0, 0, 27, 1214, 0, 0},
        {"money", 867, 0, 0, 0, 27, 888, 0, 0},
        {"plain", 5, 0, 0, 0, 27, 5, 0, 0},
        {"masked glass", 5, 407, 0x10, 0, 27, 5, 411, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadhit(3000, c.tile, [&](support::MapBuilder& b) {
            int32_t e = b.addsprite(1, 3000, 1000, 0, 1, STAT_EFFECTOR);
            b.sprite(e).lotag = 3;
            b.sprite(e).hitag = 4;
        });
        // The portal between the rooms is wall 1 of room 0.
        int32_t w = -1;
        // The wall is found by the sector behind it instead of by a fixed index, so the test does
        // not depend on how the map numbers its walls.
        for (int32_t k = sectors[0].firstwall; k < sectors[0].firstwall + sectors[0].wallsinsector; k++)
            if (walls[k].othersector == 1) w = k;
        ASSERT_GE(w, 0);
        walls[w].picnum = c.picnum, walls[w].maskpicnum = c.mask, walls[w].cstat = c.cstat, walls[w].lotag = c.lotag;
        reacttowallhit(1, w, 2048, 1000, -1000, c.tile);
        EXPECT_EQ(walls[w].picnum, c.picafter);
        EXPECT_EQ(walls[w].maskpicnum, c.maskafter);
        EXPECT_EQ(spritestates[2].temp[4], c.lighttemp4);
    }
}

TEST_F(HitReactTest, ForceFieldHitLeavesASparkAndMarksTheWall) {
    loadhit(3000, 2536);
    int32_t w = -1;
    for (int32_t k = sectors[0].firstwall; k < sectors[0].firstwall + sectors[0].wallsinsector; k++)
        if (walls[k].othersector == 1) w = k;
    walls[w].maskpicnum = 663;
    walls[w].cstat = 0x10;
    sprites[1].scalex = 250;
    reacttowallhit(1, w, 2048, 1000, -1000, 2536);
    EXPECT_EQ(walls[w].usertag, 1);
    int32_t spark = -1;
    for (int32_t i = 0; i < MAXSPRITES; i++)
        if (spriteinuse(i) && sprites[i].picnum == 1671) spark = i;
    ASSERT_GE(spark, 0);
    // The spark takes the hitter's scale plus 16 in an 8-bit field, so 250 + 16 = 266 wraps to 10.
    EXPECT_EQ(sprites[spark].scalex, uint8_t(250 + 16));
    // All three bits 0x80, 0x10 and 0x02 must be set; other bits may have any value.
    EXPECT_EQ(sprites[spark].cstat & 0x92, 0x92);
    // A hit point outside every sector breaks nothing.
    walls[w].usertag = 0;
    uint64_t hash = support::worldhash();
    walls[w].maskpicnum = 503;
    // Taken after the wall has been changed, so the comparison covers the hit alone and not this
    // setup.
    hash = support::worldhash();
    reacttowallhit(1, w, 90000, 90000, -1000, 26);
    EXPECT_EQ(support::worldhash(), hash);
}

TEST_F(HitReactTest, CeilingLightBreaksAndSwitchesItsLightEffectors) {
    loadhit(3000, 26, [](support::MapBuilder& b) {
        b.sector(0).ceilingpic = 122;
        // These become sprites 2 and 3. Breaking the light must switch the one with hitag 0 and
        // leave the one with hitag 6 alone.
        for (int16_t hitag : {int16_t(0), int16_t(6)}) {
            int32_t e = b.addsprite(1, 3000, 1000, 0, 1, STAT_EFFECTOR);
            b.sprite(e).lotag = 3;
            b.sprite(e).hitag = hitag;
        }
    });
    gameplayers[0].playersprite = 1;
    // The result tells whether something broke: false for room 1, whose ceiling is not a light,
    // true for tile 122, and false again once the tile has become 123.
    EXPECT_FALSE(reacttoceilinghit(1, -1));
    EXPECT_TRUE(reacttoceilinghit(0, -1));
    EXPECT_EQ(sectors[0].ceilingpic, 123);
    EXPECT_EQ(spritestates[2].temp[4], 1);
    EXPECT_EQ(spritestates[3].temp[4], 0);
    EXPECT_FALSE(reacttoceilinghit(0, -1));
}

}  // namespace
