/*
 * Checks how sprites get their list, size, flags and links, both when scanlevel walks a loaded map
 * and when spawnobject creates them during play. Tables of rows cover the tiles; a second fixture
 * covers effectors, which also write to their sectors, to the moving-sector points and to the
 * interpolation list. Each test loads rooms first, then adjusts globals such as actor headers,
 * sector fields and game settings, and only then scans or spawns, since the set-up reads them. The
 * last two tests run many world functions together, one against golden values and one with
 * out-of-range input.
 */
#include "world/tilesetup.h"

#include "tests/world/worldtest.h"
#include "world/debris.h"
#include "engine/clipmove.h"
#include "world/motion.h"

namespace {

using namespace worldtest;

class TileSetupTest : public WorldTest {
protected:
    // The base set-up runs first and the values here go on top of it. The 25 of impactdamage comes
    // back in the scan test, as usertag 25 for tile 578 and as 4 x 25 = 100 for tile 916.
    void SetUp() override {
        WorldTest::SetUp();
        definetilesize(3000, 16, 16, 0);
        impactdamage = 25;
    }
};

// One map sprite per row of the set-up table, in single player at skill 2,
// through the level scan: the list each ends in, and its size.
TEST_F(TileSetupTest, EveryRowThroughTheLevelScan) {
    struct Row {
        int16_t tile;
        int16_t status;
        int16_t scale;  // scalex afterwards; -1 not checked
    };
    // Every sprite starts at size 32, so another number in the third column is a size the set-up
    // itself chose. A size of 0, as for 13 or 1405, hides the sprite.
    const Row rows[] = {
        {2, 8, 32},    {4, 8, 32},     {3, 6, 32},     {5, 11, 32},    {9, 11, 32},    {6, 7, 32},
        {8, 6, 32},    {634, 6, 32},   {4525, 6, 32},  {13, 5, 0},     {21, 2, 32},    {40, 2, 16},
        {1348, 2, 32}, {60, 2, 32},    {26, 2, 9},     {142, 5, 32},   {160, 6, 32},   {255, 0, 32},
        {1174, 0, 32}, {342, 0, 32},   {4943, 0, 32},  {974, 0, 32},   {499, 6, 32},   {546, 6, 32},
        {916, 6, 32},  {550, 5, 32},   {673, 5, 32},   {551, 5, 32},   {554, 0, 32},   {622, 1, 32},
        {563, 6, 32},  {568, 0, 32},   {569, 0, 32},   {578, 2, 32},   {1088, 2, 32},  {603, 2, 32},
        {4866, 2, 32}, {901, 2, 32},   {1324, 2, 32},  {660, 6, 24},   {661, 5, 4},    {662, 6, 32},
        {675, 2, 32},  {762, 1, 32},   {904, 2, 32},   {1390, 2, 32},  {1062, 2, 32},  {4582, 2, 32},
        {908, 6, 32},  {990, 6, 32},   {921, 6, 32},   {940, 2, 24},   {952, 5, 3},    {977, 0, 32},
        {1020, 0, 32}, {1069, 6, 32},  {1079, 6, 32},  {1247, 6, 32},  {1222, 6, 32},  {1226, 5, 32},
        {4389, 5, 32}, {2200, 5, 32},  {1233, 5, 8},   {4410, 5, 8},   {1250, 6, 32},  {1255, 6, 32},
        {1261, 0, 32}, {1630, 0, 32},  {1272, 6, 24},  {1346, 1, 32},  {2491, 1, 32},  {1518, 1, 32},
        {1353, 2, 32}, {1360, 5, 32},  {1890, 5, 48},  {2329, 5, 24},  {2310, 5, 4},   {1656, 5, 32},
        {1380, 5, -1}, {1405, 5, 0},   {1420, 13, 32}, {1620, 5, 16},  {1647, 4, 32},  {1960, 2, 32},
        {2296, 5, -1}, {2300, 1, 9},   {2309, 1, 9},   {2333, 6, 32},  {2380, 6, 24},  {2533, 0, 32},
        {2566, 2, 4},  {2567, 5, 32},  {2590, 2, 32},  {3190, 1, 24},  {3400, 1, 32},  {3999, 5, 0},
        {4095, 5, 0},  {4359, 1, 32},  {4502, 1, 32},  {4890, 0, 32},  {4893, 1, 32},  {4900, 0, 32},
        {1520, 5, 32}, {2286, 5, 32},  {1680, 2, 40},  {1550, 2, 60},  {2630, 2, 80},  {4741, 2, 80},
        {1267, 2, 48}, {2120, 2, 40},  {3001, 0, 32},  {3002, 1, 32},  {3003, 2, 32},
    };
    loadrooms([&](support::MapBuilder& b) {
        for (const Row& r : rows) {
            // Tiles 2300 and 2309 take their size from the floor probe, which
            // would meet the blocking sprites of the stack: they stand apart.
            int32_t x = r.tile == 4 ? 3000 : r.tile == 2300 ? 300 : r.tile == 2309 ? 600 : 1024;
            int32_t y = r.tile == 2300 || r.tile == 2309 ? 1800 : 1024;
            // Tile 4 locks the sector it stands in, so it gets room 1 to itself and the lock can
            // be read there.
            int32_t s = b.addsprite(r.tile == 4 ? 1 : 0, x, y, 0, r.tile);
            b.sprite(s).scalex = b.sprite(s).scaley = 32;
        }
    });
    // The three tiles at the end of the table differ only in what is registered here. Tile 3001
    // has no header and ends in list 0, 3002 has a header and ends in list 1, and 3003 with an
    // actor kind as well ends in list 2.
    setactorheader(3002, 0, 10, 0, 0, 0);
    setactorheader(3003, 1, 10, 0, 0, 0);
    actorkinds[3003] = 1;
    scanlevel();
    // Sprites were added in row order, so row k is sprite k.
    for (size_t k = 0; k < std::size(rows); k++) {
        SCOPED_TRACE(rows[k].tile);
        EXPECT_EQ(sprites[k].status, rows[k].status);
        if (rows[k].scale >= 0) { EXPECT_EQ(sprites[k].scalex, rows[k].scale); }
    }
    // A few effects of the rows beyond their list.
    auto at = [&](int16_t tile) {
        // Looks the tile up in the table, not among the sprites, because the set-up changes some
        // pictures: a search for 622 would miss the sprite that now shows 621. A tile that is not
        // in the table gives -1, which must not be used as an index, so ask only for listed tiles.
        for (size_t k = 0; k < std::size(rows); k++)
            if (rows[k].tile == tile) return int32_t(k);
        return -1;
    };
    EXPECT_EQ(sectors[1].lotag & 0x4000, 0x4000);     // tile 4 locks its sector
    EXPECT_EQ(sprites[at(622)].picnum, 621);           // 621-625 become 621
    EXPECT_EQ(sprites[at(1222)].picnum, 1224);         // the crane
    EXPECT_EQ(sprites[at(9)].usertag, 53);
    EXPECT_EQ(sprites[at(916)].usertag, 100);          // 4 x the start-up strength
    EXPECT_EQ(sprites[at(578)].usertag, 25);
    EXPECT_EQ(sprites[at(1960)].usertag, 130);
    // The room is 16384 high, and 16384 >> 9 = 32, which happens to equal the size the sprite
    // started with.
    EXPECT_EQ(sprites[at(2300)].scaley, 32);           // (floor - ceiling) >> 9
    EXPECT_EQ(sprites[at(1680)].pal, 22);
    EXPECT_EQ(sprites[at(2630)].clipdist, 164);
    EXPECT_EQ(sprites[at(255)].cstat, 1);
    EXPECT_EQ(sprites[at(342)].cstat, 0x101);
    EXPECT_EQ(sprites[at(3003)].clipdist, 80);
    EXPECT_EQ(sprites[at(3002)].parent, at(3002));
    EXPECT_EQ(totalenemies, 7);  // 675, 1960, 1680, 1550, 2630, 4741, 2120; 1267 is not counted
}

// Each row sets up one map sprite under its own player count and game type. A refused item ends in
// list 5 and a refused switch in list 0, both with size 0 and the switch with its cstat cleared
// too.
TEST_F(TileSetupTest, PalSkillAndSwitchRules) {
    struct Case {
        const char* what;
        int16_t tile;
        uint16_t cstat;
        uint8_t pal;
        int16_t lotag, hitag, shade;
        int32_t players, gametype;
        int16_t status;
        uint8_t scalex;
        uint16_t cstatafter;
        uint8_t palafter;
    };
    // An accepted switch gains 0x101, so 0x10 becomes 0x111, and pal 2 is reset to 0 in co-op,
    // which is game type 1 here. Tiles 130 and 170 are exempt from the pal rule and keep theirs.
    // For the aligned tile 3000 a hitag leads to list 12, unless shade 127 leaves the sprite
    // untouched.
    const Case cases[] = {
        {"item for multiplayer, alone", 21, 0, 1, 0, 0, 0, 1, 0, 5, 0, 0, 1},
        {"item for multiplayer, in multiplayer", 21, 0, 1, 0, 0, 0, 2, 0, 2, 32, 0, 0},
        {"item above the skill", 21, 0, 0, 3, 0, 0, 1, 0, 5, 0, 0, 0},
        {"switch pal 2 in deathmatch", 132, 0x10, 2, 5, 5, 0, 2, 0, 0, 0, 0, 2},
        {"switch pal 2 in co-op", 132, 0x10, 2, 5, 5, 0, 2, 1, 0, 32, 0x111, 0},
        {"switch pal 1 in co-op", 132, 0x10, 1, 5, 5, 0, 2, 1, 0, 0, 0, 1},
        {"switch pal 1 alone", 132, 0x10, 1, 5, 5, 0, 1, 0, 0, 0, 0, 1},
        {"tile 130 keeps its pal", 130, 0x10, 2, 5, 5, 0, 2, 0, 0, 32, 0x111, 2},
        {"tile 170 alone", 170, 0x10, 1, 5, 5, 0, 1, 0, 0, 32, 0x111, 1},
        {"aligned sprite with a hitag falls", 3000, 0x20, 0, 0, 7, 0, 1, 0, 12, 32, 0x121, 0},
        {"aligned sprite of shade 127", 3000, 0x10, 0, 0, 7, 127, 1, 0, 0, 32, 0x10, 0},
        {"aligned breakable", 547, 0x10, 0, 0, 7, 0, 1, 0, 6, 32, 0x11, 0},
        {"aligned player-only prop", 977, 0x10, 1, 0, 0, 0, 1, 0, 5, 0, 0x10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loadrooms([&](support::MapBuilder& b) {
            int32_t s = b.addsprite(0, 1024, 1024, 0, c.tile);
            spriterecord& r = b.sprite(s);
            r.scalex = r.scaley = 32;
            r.cstat = c.cstat, r.pal = c.pal, r.lotag = c.lotag, r.hitag = c.hitag, r.shade = int8_t(c.shade);
        });
        gamesettings.playercount = c.players;
        gamesettings.gametype = c.gametype;
        // With -1 as spawner the second argument is the index of an existing map sprite, not a
        // tile, and the same index comes back.
        EXPECT_EQ(spawnobject(-1, 0), 0);
        EXPECT_EQ(sprites[0].status, c.status);
        EXPECT_EQ(sprites[0].scalex, c.scalex);
        EXPECT_EQ(sprites[0].cstat, c.cstatafter);
        EXPECT_EQ(sprites[0].pal, c.palafter);
    }
    EXPECT_EQ(sprites[0].usertag, 0);
}

// The spawned forms of the rows, from an actor that is neither a player nor an enemy.
TEST_F(TileSetupTest, SpawnedRowsEndInTheirLists) {
    struct Row {
        int16_t tile;
        int16_t status;
        int16_t scale;  // -1 not checked
    };
    // Several tiles end differently from the map scan above: 21, 40 and 1680 go to list 1 instead
    // of 2, and the scripted 3002 and 3003 start at size 1.
    const Row rows[] = {
        {21, 1, 32},   {40, 1, 16},   {60, 1, 32},   {26, 2, 9},    {550, 5, 32},  {660, 6, 24},
        {661, 5, 4},   {904, 2, 32},  {1226, 5, 1},  {1250, 6, 1},  {1261, 5, 31}, {1630, 5, 0},
        {1380, 5, -1}, {1420, 13, 20}, {1518, 1, 0}, {1647, 4, 0},  {1890, 5, 48}, {2200, 5, 1},
        {2296, 5, -1}, {2300, 1, -1}, {2533, 5, 4},  {2567, 5, 32}, {2590, 5, 1},  {3190, 1, 24},
        {4095, 5, 20}, {1680, 1, 40}, {3002, 1, 1},  {3003, 1, 1},
    };
    loadrooms([](support::MapBuilder& b) {
        int32_t s = b.addsprite(0, 1024, 1024, -2000, 3000, STAT_ACTOR);
        // The spawner's size is neither 32 nor 1, so an inherited size can be told apart; 20 is
        // what tiles 1420 and 4095 are expected to have.
        b.sprite(s).scalex = b.sprite(s).scaley = 20;
    });
    // The level is not scanned here, so the spawner's floor and ceiling are filled in by hand
    // before anything is spawned from it.
    spritestates[0].floorz = 0;
    spritestates[0].ceilingz = -16384;
    setactorheader(3002, 0, 10, 0, 0, 0);
    setactorheader(3003, 1, 10, 0, 0, 0);
    actorkinds[3003] = 1;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.tile);
        int32_t i = spawnobject(0, r.tile);
        ASSERT_GE(i, 0);
        EXPECT_EQ(sprites[i].status, r.status);
        if (r.scale >= 0) { EXPECT_EQ(sprites[i].scalex, r.scale); }
        // Whatever is spawned remembers the picture of its spawner.
        EXPECT_EQ(spritestates[i].hittile, 3000);
    }
    auto last = [&](int16_t tile) {
        // Searches from the top down for a sprite still in use, since freed slots can keep an old
        // picture. It stops before index 0, the spawner.
        for (int32_t i = MAXSPRITES - 1; i > 0; i--)
            if (sprites[i].status < MAXSTATUS && sprites[i].picnum == tile) return i;
        return -1;
    };
    EXPECT_EQ(sprites[last(660)].pal, 2);
    EXPECT_EQ(sprites[last(660)].z, -2000 - 4608);
    EXPECT_EQ(sprites[last(1226)].pal, 2);
    EXPECT_EQ(sprites[last(1261)].z, -10240);
    EXPECT_EQ(spritestates[last(4095)].temp[1], 3000);
    // Negative is upwards: a dropped item starts by rising.
    EXPECT_EQ(sprites[last(21)].velz, -1024);
    EXPECT_EQ(sprites[last(1680)].lotag, 0);
}

// Uses three spawners: sprite 0 an actor, sprite 1 the player's sprite and sprite 2 a respawner
// with pal 3. Their angles and pals differ, so each expectation shows whose value was taken.
TEST_F(TileSetupTest, SpawnedObjectsTakeTheirSpawnersState) {
    loadrooms([](support::MapBuilder& b) {
        int32_t s = b.addsprite(0, 1000, 1000, -2000, 3000, STAT_ACTOR);
        b.sprite(s).ang = 300;
        b.sprite(s).pal = 1;
        s = b.addsprite(0, 1200, 1000, 0, 1405, STAT_PLAYER);
        b.sprite(s).ang = 100;
        b.sprite(s).vely = 0;
        s = b.addsprite(0, 1500, 1000, 0, 9, STAT_AMBIENT);
        b.sprite(s).pal = 3;
    });
    gameplayers[0].playersprite = 1;
    // A casing from a non-player starts at (cos 0 >> 7, 0) from the spawner, its own angle still 0.
    int32_t casing = spawnobject(0, 2533);
    // The cosine table gives 16384 for angle 0, and 16384 >> 7 = 128. The spawner's angle 300
    // plays no part, nor does the casing's final 1536, which is set only after the position has
    // been worked out.
    EXPECT_EQ(sprites[casing].x, 1000 + 128);
    EXPECT_EQ(sprites[casing].y, 1000);
    EXPECT_EQ(sprites[casing].z, -2000 - 8960);
    EXPECT_EQ(sprites[casing].ang, 1536);
    EXPECT_EQ(sprites[casing].status, STAT_EFFECT);

    // Spawned enemies wake with their sound; from a respawner a big one takes its pal.
    soundcalls.clear();
    setactorheader(2630, 0, 40, 0, 0, 0);
    int32_t boss = spawnobject(2, 2630);
    EXPECT_EQ(sprites[boss].status, STAT_ACTOR);
    EXPECT_EQ(sprites[boss].pal, 3);
    // The same tile came out at 80 from the map scan; spawned from this respawner it is expected
    // at 40.
    EXPECT_EQ(sprites[boss].scalex, 40);
    EXPECT_EQ(soundcalls, std::vector<std::string>{"global 97"});
    // A scripted enemy from a respawner keeps the pal in savedpal.
    setactorheader(3003, 1, 10, 0, 0, 0);
    actorkinds[3003] = 2;
    int32_t scripted = spawnobject(2, 3003);
    EXPECT_EQ(sprites[scripted].status, STAT_ACTOR);
    EXPECT_EQ(sprites[scripted].pal, 3);
    EXPECT_EQ(spritestates[scripted].savedpal, 3);
    // The scripted enemy is tied to room 0, the sector in which its respawner stands.
    EXPECT_EQ(spritestates[scripted].stayputsector, 0);
    EXPECT_EQ(sprites[scripted].ang, 0);  // the respawner's
    EXPECT_EQ(sprites[scripted].scalex, 1);

    // Footprints of a player with an odd count are mirrored and turned with the player.
    gameplayers[0].footprints = 3;
    int32_t foot = spawnobject(1, 550);
    // 36 is 32 for lying flat on the floor plus 4 for the mirroring that the odd count asks for.
    EXPECT_EQ(sprites[foot].cstat, 36);
    EXPECT_EQ(sprites[foot].ang, 100);
    EXPECT_EQ(sprites[foot].scalex, 32);
    EXPECT_EQ(spentspritering[0], foot);
    // A step under one corner: size 0, left in its list.
    sprites[1].x = 2048 - 50;
    // Room 1 begins at x 2048, so a print at 1998 reaches over its edge. With that floor at -500
    // the ground under the print is no longer level. The floor is put back afterwards, as the
    // spark below is spawned from the same place.
    sectors[1].floorheight = -500;
    int32_t edge = spawnobject(1, 550);
    EXPECT_EQ(sprites[edge].status, 0);
    EXPECT_EQ(sprites[edge].scalex, 0);
    sectors[1].floorheight = 0;

    // A shot's spark draws its vertical speed before its speed.
    uint32_t state = randomstate;
    int32_t spark = spawnobject(1, 1647);
    state = state * 27584621u + 1u;
    int32_t velz = 256 - (int32_t(state >> 16) & 511);
    state = state * 27584621u + 1u;
    int32_t velx = 64 - (int32_t(state >> 16) & 127);
    EXPECT_EQ(sprites[spark].velz, velz);
    EXPECT_EQ(sprites[spark].velx, velx);
    EXPECT_EQ(sprites[spark].status, STAT_PROJECTILE);
    EXPECT_EQ(sprites[spark].z, -9728);
}

// Sector 0 as a moving sector with effectors; sector 1 beside it.
class EffectorTest : public TileSetupTest {
protected:
    // Adds a sprite of tile 1 without naming a list; moving it into the right one is the work of
    // the scan under test. The returned index is also the order of adding, starting at 0 because
    // these maps hold no player sprite.
    int32_t effector(support::MapBuilder& b, int32_t sector, int32_t x, int32_t y, int32_t z, int16_t lotag,
                     int16_t hitag, int16_t ang = 0) {
        int32_t s = b.addsprite(sector, x, y, z, 1);
        b.sprite(s).lotag = lotag;
        b.sprite(s).hitag = hitag;
        b.sprite(s).ang = ang;
        return s;
    }
};

// Sprite 0 is the pivot, with lotag 1, and sprite 1 the rotating effector; the shared hitag 4
// joins them.
TEST_F(EffectorTest, RotatingSectorFindsItsPivotAndStoresItsWallPoints) {
    loadrooms([&](support::MapBuilder& b) {
        effector(b, 0, 1000, 1000, 0, 1, 4);
        effector(b, 0, 500, 500, 0, 0, 4, 512);
    });
    sectors[0].usertag = 9;
    // Starting at 10 instead of 0 shows that the effector appends to the table and keeps its own
    // start in temp1. The room's four walls take it to 14, each point stored relative to the pivot
    // at 1000, 1000.
    movingsectorpointcount = 10;
    scanlevel();
    EXPECT_EQ(sprites[1].parent, 0);
    EXPECT_EQ(sprites[1].x, 1000);  // angle 512 moves onto the pivot
    EXPECT_EQ(sprites[1].vely, 9);
    EXPECT_EQ(sprites[1].scalex, 0);
    EXPECT_EQ(spritestates[1].temp[1], 10);
    EXPECT_EQ(movingsectorpointcount, 14);
    EXPECT_EQ(movingsectorpointx[10], walls[sectors[0].firstwall].x - 1000);
    EXPECT_EQ(movingsectorpointy[10], walls[sectors[0].firstwall].y - 1000);
    EXPECT_EQ(sprites[1].status, STAT_EFFECTOR);
    EXPECT_EQ(sprites[0].parent, -1);
    EXPECT_EQ(spritestates[0].temp[0], 1);
    // Both add the walls of sector 0: listed once.
    EXPECT_EQ(interpolationcount, 12);
    // Changing a single stored point must change the hash, so the moving-sector table is part of
    // what the golden values compare.
    uint64_t hash = support::worldhash();
    movingsectorpointx[10]++;
    EXPECT_NE(support::worldhash(), hash);
}

// EXPECT_EXIT runs each block in a child process, so the exit ends only the child and the parent's
// world stays as it was. The expected messages are regular expressions, hence the escaped
// brackets. The first block has an effector of lotag 0 with no pivot of the same hitag.
TEST_F(EffectorTest, FatalSetUpsStopTheGameWithTheirMessages) {
    EXPECT_EXIT(
        {
            loadrooms([&](support::MapBuilder& b) { effector(b, 0, 1000, 1200, 0, 0, 4); });
            scanlevel();
        },
        ::testing::ExitedWithCode(1), "Found lonely Sector Effector \\(lotag 0\\) at \\(1000,1200\\)");
    // Room 1 gets a nonzero hitag, so the subway has no plain neighbour left to take.
    EXPECT_EXIT(
        {
            loadrooms([&](support::MapBuilder& b) { effector(b, 0, 1000, 1200, 0, 6, 4); });
            sectors[1].hitag = 3;
            scanlevel();
        },
        ::testing::ExitedWithCode(1), "Subway found no zero'd sectors with locators\nat \\(1000,1200\\)");
    // Room 0 needs four points and only two are left. The message gives a position different from
    // the effector's own.
    EXPECT_EXIT(
        {
            loadrooms([&](support::MapBuilder& b) { effector(b, 0, 1000, 1200, 0, 15, 4); });
            movingsectorpointcount = MAXMOVINGSECTORPOINTS - 2;
            scanlevel();
        },
        ::testing::ExitedWithCode(1), "Too many moving sectors at \\(2048,2048\\)");
    // A crane needs three entries of the same table and again only two are left. Here the message
    // does give the sprite's position.
    EXPECT_EXIT(
        {
            loadrooms([&](support::MapBuilder& b) { b.addsprite(0, 1000, 1000, 0, 1222); });
            movingsectorpointcount = MAXMOVINGSECTORPOINTS - 2;
            scanlevel();
        },
        ::testing::ExitedWithCode(1), "Too many moving sectors at \\(1000,1000\\)");
}

TEST_F(EffectorTest, SubwayTakesItsFirstPlainNeighbour) {
    loadrooms([&](support::MapBuilder& b) { effector(b, 0, 1000, 1200, 0, 6, 4); });
    // The effector writes its own index here, which is 0. Starting from -1 makes that write
    // visible.
    sectors[0].hitag = -1;
    scanlevel();
    EXPECT_EQ(spritestates[0].temp[0], 1);
    EXPECT_EQ(sectors[0].hitag, 0);  // the effector's index
    EXPECT_EQ(sprites[0].usertag, 0);
    EXPECT_EQ(spritestates[0].temp[3], 4);
    EXPECT_EQ(spritestates[0].lastseenx, 75);  // no sector sound
    EXPECT_EQ(sprites[0].parent, -1);
}

// The search takes the first match by index other than the sprite itself, so links need not be
// mutual: sprite 0 finds 2, but sprite 3 finds 0.
TEST_F(EffectorTest, TransportersFindTheirPartnerByHitag) {
    loadrooms([&](support::MapBuilder& b) {
        effector(b, 0, 1000, 1000, 0, 7, 2);
        effector(b, 1, 3000, 1000, -500, 7, 3);
        effector(b, 1, 3000, 1000, 0, 23, 2);
        effector(b, 1, 3100, 1000, 0, 7, 2);
    });
    scanlevel();
    EXPECT_EQ(sprites[0].parent, 2);  // the first other of lotag 7 or 23 with hitag 2
    EXPECT_EQ(sprites[1].parent, 1);  // alone: its own partner
    EXPECT_EQ(sprites[2].parent, 2);  // lotag 23: always itself
    EXPECT_EQ(sprites[3].parent, 0);
    // The flag is 1 for the transporter at z 0, the floor, and 0 for the one 500 above it.
    EXPECT_EQ(spritestates[0].temp[4], 1);
    EXPECT_EQ(spritestates[1].temp[4], 0);
    for (int32_t s = 0; s < 4; s++) {
        EXPECT_EQ(sprites[s].status, STAT_TRANSPORTER);
        EXPECT_EQ(sprites[s].cstat, 0);
    }
}

// The nearer plane is the one that moves. At -14000 the first effector is 2384 from the ceiling at
// -16384 and 14000 from the floor; at -2000 the second is 2000 from the floor and 14384 from the
// ceiling.
TEST_F(EffectorTest, PlaneEffectorsOfLotags13And17) {
    loadrooms([&](support::MapBuilder& b) {
        effector(b, 0, 1000, 1000, -14000, 13, 1, 512);
        effector(b, 1, 3000, 1000, -2000, 13, 1, 512);
    });
    sectors[0].ceilingflags = PLANE_PARALLAX;
    sectors[1].ceilingflags = PLANE_PARALLAX;
    sectors[0].ceilingpic = 77;
    sectors[0].floorshade = 5;
    scanlevel();
    // Nearer the ceiling: only the ceiling moves; parallax is cleared.
    EXPECT_EQ(sectors[0].ceilingheight, -14000);
    EXPECT_EQ(sectors[0].floorheight, 0);
    EXPECT_EQ(sprites[0].parent, 1);
    EXPECT_EQ(spritestates[0].temp[3], 1);
    EXPECT_EQ(sectors[0].ceilingflags & PLANE_PARALLAX, 0);
    // Its neighbour was parallaxed when it looked: it keeps its own tile.
    EXPECT_EQ(sectors[0].ceilingpic, 77);
    // The ceiling takes the shade 5 that was given to the room's floor.
    EXPECT_EQ(sectors[0].ceilingshade, 5);
    // Nearer the floor at angle 512: the floor moves and parallax stays.
    EXPECT_EQ(sectors[1].floorheight, -2000);
    EXPECT_EQ(sectors[1].ceilingheight, -16384);
    EXPECT_EQ(sectors[1].ceilingflags & PLANE_PARALLAX, PLANE_PARALLAX);
    EXPECT_EQ(spritestates[1].temp[3], 0);
    // temp0 and temp1 keep the heights from before the move, ceiling first, although the floor now
    // stands at -2000.
    EXPECT_EQ(spritestates[1].temp[0], -16384);
    EXPECT_EQ(spritestates[1].temp[1], 0);

    // Elevators: the neighbours' planes, or their own without a neighbour that qualifies.
    loadrooms([&](support::MapBuilder& b) { effector(b, 0, 1000, 1000, 0, 17, 1); });
    sectors[1].ceilingheight = -30000;
    sectors[1].floorheight = -20000;
    // The first half of this test has already listed planes. They are cleared so that the count of
    // 2 belongs to this scan alone.
    clearinterpolations();
    scanlevel();
    EXPECT_EQ(spritestates[0].temp[2], 0);
    EXPECT_EQ(spritestates[0].temp[3], -30000);
    EXPECT_EQ(spritestates[0].temp[4], 0);  // -20000 lies above the ceiling -16384
    EXPECT_EQ(interpolationcount, 2);
}

// An effector of lotag 3 saves the floor's shade 4 in temp3 and puts its own 20 in the room. Lotag
// 40 does no such work and is only moved to the view list.
TEST_F(EffectorTest, LightsAndViewOnlyEffectors) {
    loadrooms([&](support::MapBuilder& b) {
        int32_t s = effector(b, 0, 1000, 1000, 0, 3, 1);
        b.sprite(s).shade = 20;
        effector(b, 1, 3000, 1000, 0, 40, 1);
    });
    sectors[0].floorpal = 2;
    sectors[0].ceilingpal = 1;
    sectors[0].floorshade = 4;
    walls[sectors[0].firstwall].hitag = 1;
    scanlevel();
    EXPECT_EQ(spritestates[0].temp[3], 4);
    EXPECT_EQ(sectors[0].floorshade, 20);
    // Both palettes are packed into one number, the ceiling's in the upper byte: 1 * 256 + 2 =
    // 258.
    EXPECT_EQ(sprites[0].parent, 258);
    // A wall with hitag 1 is left out of the lighting; the next wall, without it, takes the new
    // shade.
    EXPECT_EQ(walls[sectors[0].firstwall].shade, 0);
    EXPECT_EQ(walls[sectors[0].firstwall + 1].shade, 20);
    EXPECT_EQ(sprites[1].status, STAT_VIEWEFFECTOR);
}

// Each crane takes three entries of the moving-sector points: its own position, the position of
// its pole, and a third holding a height and the pole's sprite index. The pole is found by picture
// 1221 and an equal hitag.
TEST_F(EffectorTest, CraneWithAndWithoutItsPole) {
    loadrooms([](support::MapBuilder& b) {
        int32_t c = b.addsprite(0, 1000, 1000, 0, 1222);
        b.sprite(c).hitag = 6;
        b.sprite(c).shade = 7;
        int32_t p = b.addsprite(1, 3000, 1500, 0, 1221);
        b.sprite(p).hitag = 6;
        c = b.addsprite(1, 3500, 1000, 0, 1222);
        b.sprite(c).hitag = 9;
    });
    scanlevel();
    EXPECT_EQ(spritestates[0].temp[4], 0);
    EXPECT_EQ(movingsectorpointx[0], 1000);
    EXPECT_EQ(movingsectorpointx[2], -16384 + 12288);
    EXPECT_EQ(movingsectorpointy[2], 1);
    EXPECT_EQ(movingsectorpointx[1], 3000);
    EXPECT_EQ(movingsectorpointy[1], 1500);
    EXPECT_EQ(spritestates[0].temp[1], 1);
    // The pole is brought to the crane and takes over its sector and shade. Where it stood before,
    // 3000, 1500, survives only in the second entry.
    EXPECT_EQ(sprites[1].x, 1000);
    EXPECT_EQ(sprites[1].sector, 0);
    EXPECT_EQ(sprites[1].scaley, 128);
    EXPECT_EQ(sprites[1].shade, 7);
    // No pole: the pole slot names no sprite.
    EXPECT_EQ(spritestates[2].temp[4], 3);
    // The second crane owns entries 3 to 5. The missing pole must be -1, because 0 would name a
    // real sprite, the first crane.
    EXPECT_EQ(movingsectorpointy[5], -1);
    EXPECT_EQ(movingsectorpointcount, 6);
    EXPECT_EQ(sprites[2].usertag, 8);
    EXPECT_EQ(sprites[2].status, STAT_STATIC);
}

}  // namespace

namespace {

using namespace worldtest;

// One scripted scene: a level scan, spawns, an explosion and debris. The
// order of every random draw shows in the final random state, and the whole
// world in its hash; both are kept as golden values.
TEST_F(TileSetupTest, GoldenSceneOfRandomDraws) {
    loadrooms([](support::MapBuilder& b) {
        const int16_t tiles[] = {675, 1233, 1272, 660, 904, 1680, 1380, 2566, 9, 1267};
        int32_t x = 300;
        for (int16_t t : tiles) {
            // Starting at 300 in steps of 350, the first five sprites stand in room 0. The sixth,
            // at 2050, is the first in room 1: sprite 5, the enemy 1680, which is the spawner used
            // throughout the scene.
            int32_t s = b.addsprite(x < 2048 ? 0 : 1, x, 900, 0, t);
            b.sprite(s).scalex = b.sprite(s).scaley = 32;
            b.sprite(s).usertag = 40;
            x += 350;
        }
        int32_t c = b.addsprite(1, 3000, 1500, 0, 7);
        b.sprite(c).lotag = 100;
    });
    spentspritelimit = 64;
    resetworldtables();
    cyclingsectorcount = 1;
    cyclingsectors[0] = {1, 100, 0, 10, 0, 1};
    sectors[1].usertag = 64;
    scanlevel();
    int32_t bomb = spawnobject(5, 1233);  // money from the enemy
    sprites[bomb].usertag = 20;
    spawnobject(5, 21);   // an item dropped: pushed, random flip
    spawnobject(5, 2296);
    spawnobject(5, 1647);
    radiusdamage(bomb, 2000, 5, 10, 15, 20);
    spawngibs(5, 2250, 3, 0);
    sprayblood(5, 2, 0);
    // The scatter functions that take only a count get their origin from scriptsprite, so it must
    // be set before scatterglass is called.
    scriptsprite = 5;
    scatterglass(2);
    scattermoney(5, 2);
    updatecyclingsectors();
    // Both numbers depend on the exact sequence of calls above, so adding, removing or moving one
    // changes them. Each draw steps the generator in the same way, so the state mainly pins how
    // many draws were made, while the hash also notices two draws that trade places.
    EXPECT_EQ(randomstate, 3069795741u);
    EXPECT_EQ(support::worldhash(), 8543330135935824183ull);
}

}  // namespace

namespace {

using namespace worldtest;

// Values from a map index nothing outside the tables, whatever they hold.
TEST_F(TileSetupTest, HostileMapValuesStayInsideTheTables) {
    loadrooms([](support::MapBuilder& b) {
        const int16_t tiles[] = {0, 9499, 0, 0, 1405, 1, 1, 1, 1, 1405, 2533, 550};
        for (int16_t t : tiles) {
            int32_t s = b.addsprite(0, 1000, 1000, 0, t);
            spriterecord& r = b.sprite(s);
            // For the effectors, sprites 5 to 8, this gives 9997, 19997, 29997 and -3, so the
            // lotags go far beyond the real kinds on one side and below zero on the other.
            r.lotag = t == 1 ? int16_t(-3 + 10000 * (s % 4)) : 0;
            r.hitag = int16_t(-30000);
            r.vely = int16_t(300 + s);
            r.usertag = 50;
            r.parent = int16_t(20000);
            r.clipdist = 255;
        }
    });
    // The map loader refuses tiles out of range; other writers may not.
    sprites[0].picnum = -5;
    sprites[2].picnum = 12000;
    sprites[3].picnum = 32767;
    cyclingsectorcount = 3;
    // The first value is the sector number. Two entries lie outside the sector table, one on each
    // side, and the third names a real sector but carries extreme shades.
    cyclingsectors[0] = {5000, 0, 0, 0, 0, 1};
    cyclingsectors[1] = {-2, 0, 0, 0, 0, 1};
    cyclingsectors[2] = {0, -32768, 127, -128, 0, 1};
    gameplayers[0].playersprite = 20000;
    gameplayers[1].playersprite = -7;
    gamesettings.playercount = 40;
    scanlevel();
    // The results are ignored on purpose: each call only has to return with these values in place.
    // Every sprite names the next one as the owner of its damage, and the last names index 12,
    // beyond the sprites of the map.
    for (int32_t i = 0; i < 12; i++) {
        spritestates[i].pendingdamage = 10;
        spritestates[i].hitowner = int16_t(i + 1);
        takependingdamage(i);
        radiusdamage(i, 3000, 1, 2, 3, 4);
        movespriteforward(i, CLIPMASK_MOVE);
        spawnobject(i, 2533);
        spawngibs(i, 2250, 2, 99);
        sprayblood(i, 2, -4);
        int32_t d;
        nearestplayer(i, &d);
    }
    // Neither index exists, yet the script functions below read them as their current sprite and
    // player. They must do nothing, and testcrushed must answer 0.
    scriptsprite = 30000;
    scriptplayer = 99;
    EXPECT_EQ(testcrushed(), 0);
    scatterglass(3);
    scatterpaper(2);
    updatecyclingsectors();
    // Without a spawner the second argument is a sprite index; -1 and MAXSPRITES are the nearest
    // values outside the table on either side, and both must be refused with -1.
    EXPECT_EQ(spawnobject(-1, -1), -1);
    EXPECT_EQ(spawnobject(-1, MAXSPRITES), -1);
    EXPECT_EQ(findlocator(0, -1), -1);
}

}  // namespace
