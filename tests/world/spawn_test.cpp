/*
 * Checks how sprites come into the world and what they announce. createsprite fills a new slot
 * from its arguments, its parent and the tile's script header; spawnobject either does this for a
 * spawner and a tile or, with -1 as spawner, sets up a sprite the map already holds. The tests
 * build small rooms, make one such call and read back sprites, spritestates, the status lists and
 * the enemy counters. Player quotes, wake sounds and the tile and locator lookups are tested the
 * same way through the shared globals.
 */
#include "world/spawn.h"

#include "tests/world/worldtest.h"

namespace {

using namespace worldtest;

class SpawnTest : public WorldTest {};

TEST_F(SpawnTest, CreatedSpriteTakesParentHeightsTileAndScriptHeader) {
    int32_t parent = -1;
    loadrooms([&](support::MapBuilder& b) { parent = b.addsprite(0, 500, 500, -1000, 1405, 10); });
    spritestates[parent].floorz = -2000;
    spritestates[parent].ceilingz = -9000;
    setactorheader(2000, 0, 55, 101, 202, 7);
    // Bit 0 marks sector 0 as seen. The flags set next belong to slot 1, the one the new sprite
    // will take, and must not leak into it.
    seensectors[0] = 1;
    spriteextras[1].flags = 3;

    int32_t i = createsprite(0, 600, 700, -800, 2000, -5, 30, 31, 256, 40, -50, int16_t(parent), 4);
    ASSERT_EQ(i, 1);
    const spriterecord& s = sprites[i];
    const spritestate& st = spritestates[i];
    EXPECT_EQ(s.status, 4);
    EXPECT_EQ(s.sector, 0);
    EXPECT_EQ(s.picnum, 2000);
    EXPECT_EQ(s.parent, parent);
    EXPECT_EQ(s.usertag, 55);
    EXPECT_EQ(s.hitag, 7);
    EXPECT_EQ(st.temp[4], 101);
    EXPECT_EQ(st.temp[1], 202);
    // The heights are the parent's -2000 and -9000, not those of the sector, so a new sprite has
    // usable limits before its first own scan.
    EXPECT_EQ(st.floorz, -2000);
    EXPECT_EQ(st.ceilingz, -9000);
    EXPECT_EQ(st.hittile, 1405);
    EXPECT_EQ(st.hitowner, parent);
    EXPECT_EQ(st.pendingdamage, -1);
    EXPECT_EQ(st.stayputsector, -1);
    // The previous position equals the starting one, otherwise the first drawn frame would slide
    // in from wherever the slot's last user stood.
    EXPECT_EQ(st.prevx, 600);
    EXPECT_EQ(st.prevz, -800);
    EXPECT_EQ(spriteextras[i].flags, 0);
    // One bit per sprite, eight to a byte: sprite 1 is byte 0, bit value 2.
    EXPECT_TRUE(seensprites[0] & 2);

    // Without a script the tags are 0; an unseen sector clears the seen bit.
    seensectors[0] = 0;
    int32_t j = createsprite(1, 3000, 700, -800, 21, 0, 0, 0, 0, 0, 0, int16_t(parent), 5);
    ASSERT_GE(j, 0);
    EXPECT_EQ(sprites[j].usertag, 0);
    EXPECT_EQ(sprites[j].hitag, 0);
    EXPECT_EQ(spritestates[j].temp[4], 0);
    EXPECT_FALSE(seensprites[j >> 3] & (1 << (j & 7)));
}

TEST_F(SpawnTest, FailedCreationReturnsMinusOneAndKeepsTheFreeLists) {
    loadrooms();
    // A bad sector: the sprite linked into the status list goes back.
    int16_t freehead = firstinstatus[MAXSTATUS];
    uint64_t hash = support::worldhash();
    // Three refusals: a sector below the range, one just past it, and a bad status. The equal hash
    // and free head show that the slot went back to the front of the free list, so the next
    // creation gets the same number.
    EXPECT_EQ(createsprite(-1, 0, 0, 0, 21, 0, 0, 0, 0, 0, 0, -1, 0), -1);
    EXPECT_EQ(createsprite(int16_t(MAXSECTORS), 0, 0, 0, 21, 0, 0, 0, 0, 0, 0, -1, 0), -1);
    EXPECT_EQ(createsprite(0, 0, 0, 0, 21, 0, 0, 0, 0, 0, 0, -1, -2), -1);
    EXPECT_EQ(support::worldhash(), hash);
    EXPECT_EQ(firstinstatus[MAXSTATUS], freehead);
    EXPECT_EQ(firstinstatus[0], -1);
    // Every sprite taken: the 16385th gives -1.
    for (int32_t n = 0; n < MAXSPRITES; n++) ASSERT_EQ(createsprite(0, 100, 100, 0, 21, 0, 0, 0, 0, 0, 0, -1, 5), n);
    hash = support::worldhash();
    EXPECT_EQ(createsprite(0, 100, 100, 0, 21, 0, 0, 0, 0, 0, 0, -1, 5), -1);
    // spawnobject has to pass the failure on, and must not write spawner data through index -1.
    EXPECT_EQ(spawnobject(0, 1233), -1);
    EXPECT_EQ(support::worldhash(), hash);
    EXPECT_EQ(listlength(5), MAXSPRITES);
}

TEST_F(SpawnTest, SpawnedObjectBelongsToSpawnerAndMapSpriteToItself) {
    int32_t map = -1;
    loadrooms([&](support::MapBuilder& b) { map = b.addsprite(1, 3000, 500, -512, 4893); });
    spritestates[map].floorz = 123;  // stale until the scan
    // With -1 as spawner the second argument is a sprite index, not a tile. The heights are then
    // scanned afresh, which replaces the 123 with the sector's floor at 0.
    EXPECT_EQ(spawnobject(-1, map), map);
    EXPECT_EQ(sprites[map].parent, map);
    EXPECT_EQ(spritestates[map].hitowner, map);
    EXPECT_EQ(spritestates[map].hittile, 4893);
    EXPECT_EQ(spritestates[map].floorz, 0);
    EXPECT_EQ(spritestates[map].ceilingz, -16384);
    EXPECT_EQ(sprites[map].status, STAT_ACTOR);

    // These differ from the sector's real heights, so the next spawn shows that it copies the
    // spawner's values instead of scanning.
    spritestates[map].floorz = -700;
    spritestates[map].ceilingz = -7000;
    int32_t i = spawnobject(map, 2286);
    ASSERT_GE(i, 0);
    EXPECT_EQ(sprites[i].parent, map);
    EXPECT_EQ(spritestates[i].hitowner, map);
    EXPECT_EQ(spritestates[i].hittile, 4893);
    EXPECT_EQ(spritestates[i].floorz, -700);
    EXPECT_EQ(spritestates[i].ceilingz, -7000);
    EXPECT_EQ(sprites[i].x, 3000);
    EXPECT_EQ(sprites[i].sector, 1);
    EXPECT_EQ(sprites[i].status, STAT_EFFECT);
    // A spawner that is not in use spawns nothing.
    EXPECT_EQ(spawnobject(9000, 2286), -1);
    // Here 9000 is read as a map sprite's index, and that slot is free.
    EXPECT_EQ(spawnobject(-1, 9000), -1);
}

TEST_F(SpawnTest, EnemyCountRules) {
    struct Case {
        const char* what;
        int16_t tile;
        int16_t lotag;
        int16_t spawnertile;  // 0: a map sprite
        int32_t monstersoff;
        int32_t total, maxkills;
        int16_t status;
    };
    // The two counters part ways for a respawner: enemy 1680 from tile 9 raises maxkills but not
    // totalenemies. A map enemy above the skill counts in neither, while one removed by
    // monstersoff is still counted in both.
    const Case cases[] = {
        {"map enemy within the skill", 1680, 2, 0, 0, 1, 1, STAT_DORMANT},
        {"map enemy above the skill", 1680, 3, 0, 0, 0, 0, STAT_EFFECT},
        {"tile 675 above the skill", 675, 3, 0, 0, 1, 1, STAT_DORMANT},
        {"enemy switched off by monsters off", 1680, 0, 0, 1, 1, 1, STAT_EFFECT},
        {"enemy from a respawner", 1680, 0, 9, 0, 0, 1, STAT_ACTOR},
        {"675 from a respawner", 675, 0, 9, 0, 0, 0, STAT_DORMANT},
        {"1960 from a respawner", 1960, 0, 9, 0, 0, 0, STAT_DORMANT},
        {"enemy from 4943", 2000, 0, 4943, 0, 0, 1, STAT_ACTOR},
        {"enemy from another sprite", 1680, 0, 4893, 0, 1, 1, STAT_ACTOR},
        {"item", 21, 0, 0, 0, 0, 0, STAT_DORMANT},
        {"uncounted enemy tile", 1267, 0, 0, 0, 0, 0, STAT_DORMANT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loadrooms([&](support::MapBuilder& b) {
            // Sprite 0 is the spawner when the case names one, otherwise the enemy itself. Its
            // lotag is the skill only for a map sprite, so a spawner gets 0.
            int32_t s = b.addsprite(0, 1000, 1000, 0, c.spawnertile ? c.spawnertile : c.tile);
            b.sprite(s).lotag = c.spawnertile ? 0 : c.lotag;
        });
        // Both counters only grow, so each case starts them from zero to compare plain numbers.
        totalenemies = 0;
        gameplayers[0].maxkills = 0;
        gamesettings.monstersoff = c.monstersoff;
        int32_t i = c.spawnertile ? spawnobject(0, c.tile) : spawnobject(-1, 0);
        ASSERT_GE(i, 0);
        EXPECT_EQ(totalenemies, c.total);
        EXPECT_EQ(gameplayers[0].maxkills, c.maxkills);
        EXPECT_EQ(sprites[i].status, c.status);
    }
}

TEST_F(SpawnTest, QuotesKeepFragMessagesAndReprintOnlyQuote26) {
    std::strcpy(quotes[5], "Five");
    std::strcpy(quotes[26], "Twenty-six");
    std::strcpy(quotes[115], "Frag one");
    std::strcpy(quotes[116], "Frag two");
    gameplayer& p = gameplayers[0];

    showplayerquote(5, &p);
    EXPECT_EQ(p.quotenum, 5);
    EXPECT_EQ(p.quotetimer, 100);
    EXPECT_EQ(redrawborder, 1);
    EXPECT_EQ(consolecount("Five"), 1);
    // The same quote again only restarts the timer.
    p.quotetimer = 40;
    redrawborder = 0;
    showplayerquote(5, &p);
    EXPECT_EQ(p.quotetimer, 100);
    EXPECT_EQ(consolecount("Five"), 1);
    EXPECT_EQ(redrawborder, 0);
    // Quote 26 repeated is printed again.
    showplayerquote(26, &p);
    showplayerquote(26, &p);
    EXPECT_EQ(consolecount("Twenty-six"), 2);
    // A showing frag message keeps its place against other quotes, not against frags.
    showplayerquote(115, &p);
    // Quote 5 is dropped, not queued, because the timer of 115 is still running. Frag quote 116
    // may replace it at once.
    showplayerquote(5, &p);
    EXPECT_EQ(p.quotenum, 115);
    showplayerquote(116, &p);
    EXPECT_EQ(p.quotenum, 116);
    // Once it has run out any quote shows.
    p.quotetimer = 0;
    showplayerquote(5, &p);
    EXPECT_EQ(p.quotenum, 5);

    // Another player's quote is not printed; with messages off nothing happens.
    showplayerquote(26, &gameplayers[1]);
    EXPECT_EQ(gameplayers[1].quotenum, 26);
    EXPECT_EQ(consolecount("Twenty-six"), 2);
    gamesettings.Messages = 0;
    uint64_t hash = support::worldhash();
    // Quote 116 would otherwise take the place of 26, so the equal hash is due to Messages being
    // 0.
    showplayerquote(116, &gameplayers[1]);
    EXPECT_EQ(support::worldhash(), hash);
    EXPECT_EQ(gameplayers[1].quotenum, 26);
    showplayerquote(200, &p);
    EXPECT_EQ(p.quotenum, 5);
}

TEST_F(SpawnTest, WakeSoundsByTileAndPal) {
    struct Case {
        int16_t tile;
        uint8_t pal;
        int16_t health;
        std::vector<std::string> calls;
    };
    // The first word of a call tells how the sound is played: from the sprite, at its place, or
    // everywhere. Tile 2710 chooses by pal, 102 for 1 and 294 for 0, and 4741 with pal 1 plays two
    // sounds in this order. A sprite with usertag 0 stays silent.
    const Case cases[] = {
        {1681, 0, 10, {"sprite 111 0"}},
        {2000, 0, 10, {"at 121 0"}},
        {2630, 0, 10, {"global 97"}},
        {2710, 1, 10, {"global 102"}},
        {2710, 0, 10, {"global 294"}},
        {2760, 1, 10, {"global 151"}},
        {4741, 1, 10, {"global 342", "global 371"}},
        {4740, 0, 10, {"global 371"}},
        {2370, 0, 10, {"sprite 26 0"}},
        {1680, 0, 0, {}},
        {1550, 0, 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tile);
        loadrooms([&](support::MapBuilder& b) {
            int32_t s = b.addsprite(0, 1000, 1000, 0, c.tile);
            b.sprite(s).pal = c.pal;
            b.sprite(s).usertag = c.health;
        });
        // Drops what earlier cases logged, so an empty list really means that this sprite made no
        // sound.
        soundcalls.clear();
        playwakesound(0);
        EXPECT_EQ(soundcalls, c.calls);
    }
}

TEST_F(SpawnTest, TilePredicatesAndLocators) {
    loadrooms([](support::MapBuilder& b) {
        for (int16_t tile : {int16_t(130), int16_t(131), int16_t(1156), int16_t(2377), int16_t(2378), int16_t(3000)})
            b.addsprite(0, 100, 100, 0, tile);
        int32_t l = b.addsprite(1, 3000, 100, 0, 6, STAT_LOCATOR);
        b.sprite(l).lotag = 4;
        l = b.addsprite(0, 100, 100, 0, 6, STAT_LOCATOR);
        b.sprite(l).lotag = 4;
    });
    // The argument is a sprite index, not a tile: sprites 0 and 2 carry tiles 130 and 1156, which
    // are switches, and 131 between them is not.
    EXPECT_TRUE(isswitchtile(0));
    EXPECT_FALSE(isswitchtile(1));
    EXPECT_TRUE(isswitchtile(2));
    EXPECT_TRUE(isenemysprite(3));
    EXPECT_FALSE(isenemysprite(4));
    EXPECT_FALSE(isenemysprite(5));
    // Some tiles are enemies by themselves; 3000 becomes one only through its entry in actorkinds,
    // so the same sprite now gives the other answer.
    actorkinds[3000] = 1;
    EXPECT_TRUE(isenemysprite(5));
    EXPECT_FALSE(isenemysprite(-1));
    // The list's head is the sprite linked last.
    EXPECT_EQ(findlocator(4, -1), 7);
    // A sector of -1 accepts a locator anywhere, so the head, sprite 7, wins. Asking for sector 1
    // has to pass over it and reach sprite 6.
    EXPECT_EQ(findlocator(4, 1), 6);
    EXPECT_EQ(findlocator(5, -1), -1);
}

}  // namespace
