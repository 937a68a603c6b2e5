// Level set-up: the map scan's tile rules, the limits of a level, the
// player starts, the enemy count and "lookup.dat".
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/levelsetup.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "game/tics.h"
#include "platform/groupfile.h"
#include "tests/support/mapwriter.h"
#include "tests/support/support.h"
#include "tools/sampledata.h"
#include "world/interpolation.h"
#include "world/spawn.h"
#include "world/worldtables.h"

namespace {

using support::MapBuilder;

// Builds small maps in memory, loads them into the world's global arrays and checks what the level
// scan and the player placement make of them. A test shapes walls, sectors and sprites through a
// MapBuilder, calls load, then scanlevel or placeplayers, and reads the globals. These outlive a
// test, so SetUp resets settings, players and player list, and table-driven tests call it again
// per row. Limits and bad files that end the game are checked in child processes. A second fixture
// gives the loader of "lookup.dat" a directory of its own.
class LevelSetup : public ::testing::Test {
protected:
    void SetUp() override {
        resetplayerlist();
        gamesettings = settingsrecord{};
        gamesettings.playercount = 1;
        gamesettings.skill = 2;
        std::memset(gameplayers, 0, sizeof gameplayers);
    }
    void TearDown() override { resetplayerlist(); }
    // A box sector of 1024 units at column k.
    static int32_t box(MapBuilder& m, int32_t k) {
        // Columns are 2048 apart and a box is 1024 wide, so neighbours (0 to 1024, 2048 to 3072)
        // share no edge. On a fresh builder the sector numbers run 0, 1, 2 in call order.
        return m.addsector(MapBuilder::box(k * 2048, 0, k * 2048 + 1024, 1024), -8192, 0);
    }
};

// Finds the first entry of a wall. The flag is separate because 0 and -1 both occur as real
// states; without an entry the returned 0 means nothing.
int32_t animatedstate(int32_t wall, bool* found) {
    for (int32_t k = 0; k < animatedwallcount; k++)
        if (animatedwalls[k].wall == wall) {
            *found = true;
            return animatedwalls[k].state;
        }
    *found = false;
    return 0;
}

// One wall per rule, each in a box of its own.
TEST_F(LevelSetup, TheScanAppliesTheWallRules) {
    // The first five fields are the input, the rest is what the scan has to leave. In the first
    // row over-tile 407 turns cstat 0x0200 into 0x0241, so 0x0041 is added and the old bit stays;
    // the usertag becomes -1 and an animation entry with state 0 appears.
    struct Rule {
        int16_t picnum, over;
        uint16_t cstat;
        int8_t shade;
        uint8_t lock;
        uint16_t cstatafter;
        int16_t picafter, usertag;
        bool animated;
        int32_t state;
    } rules[] = {
        {0, 407, 0x0200, 0, 0, 0x0241, 0, -1, true, 0},
        // Force fields keep the map's usertag and take no tile rule.
        {0, 663, 0x0000, 0, 0, 0x0155, 0, 1, true, 0},
        {0, 664, 0x0004, 40, 0, 0x0000, 0, 1, true, 0},
        {0, 230, 0x0000, 0, 0, 0x0000, 0, 1, true, 0},
        {263, 665, 0x0000, 0, 0, 0x0155, 263, 1, true, 0},
        {1280, 230, 0x0000, 0, 1, 0x0000, 1280, 1, true, 0},
        {263, 412, 0x0000, 0, 0, 0x0041, 263, -1, true, 0},  // then also its tile's rule
        {263, 0, 0x0000, 0, 0, 0x0000, 263, -1, true, 263},
        {268, 0, 0x0000, 0, 0, 0x0000, 268, -1, true, -1},
        {297, 0, 0x0000, 0, 0, 0x0000, 297, -1, true, 0},
        // The parental lock leaves the world's pictures alone (the drawing swaps them).
        {1280, 0, 0x0000, 0, 1, 0x0000, 1280, 1280, true, 1280},
        {1289, 0, 0x0000, 0, 0, 0x0000, 1289, 1289, true, 1289},
        {1298, 0, 0x0000, 0, 1, 0x0000, 1298, 1298, true, 1298},
        {5, 0, 0x0000, 0, 0, 0x0000, 5, -1, false, 0},
    };
    for (const Rule& r : rules) {
        // gtest calls SetUp once per test, so without this call a row would start on the players
        // and settings of the row before.
        SetUp();
        MapBuilder m;
        int32_t s = box(m, 0);
        m.wall(s, 0).picnum = r.picnum;
        m.wall(s, 0).maskpicnum = r.over;
        m.wall(s, 0).cstat = r.cstat;
        m.wall(s, 0).shade = r.shade;
        // A 1 on the way in tells the outcomes apart: kept (1), overwritten with -1, or replaced
        // by the tile number, such as 1280.
        m.wall(s, 0).usertag = 1;
        ASSERT_EQ(m.load(), 0);
        gamesettings.Out = r.lock;
        ASSERT_EQ(scanlevel(0), 0);
        const wallrecord& w = walls[0];
        EXPECT_EQ(w.cstat, r.cstatafter) << r.picnum << "/" << r.over;
        EXPECT_EQ(w.picnum, r.picafter) << r.picnum << "/" << r.over;
        EXPECT_EQ(w.usertag, r.usertag) << r.picnum << "/" << r.over;
        bool found;
        int32_t state = animatedstate(0, &found);
        EXPECT_EQ(found, r.animated) << r.picnum << "/" << r.over;
        if (found) {
            EXPECT_EQ(state, r.state) << r.picnum << "/" << r.over;
        }
        int32_t entries = 0;
        for (int32_t k = 0; k < animatedwallcount; k++) entries += animatedwalls[k].wall == 0;
        // Tile 263 under over-tile 412 is entered twice, once by each rule. animatedstate returns
        // the first entry, so that row expects state 0 where 263 alone expects 263.
        EXPECT_EQ(entries, r.picnum == 263 && r.over == 412 ? 2 : r.animated ? 1 : 0) << r.picnum << "/" << r.over;
    }
    // A lotag on an over-tile 663 wall goes on to the next wall.
    SetUp();
    MapBuilder m;
    box(m, 0);
    m.wall(0, 0).maskpicnum = 663;
    m.wall(0, 0).lotag = 44;
    ASSERT_EQ(m.load(), 0);
    scanlevel(0);
    EXPECT_EQ(walls[walls[0].nextpoint].lotag, 44);
}

// The scan's sector and sprite rules and the state after it.
TEST_F(LevelSetup, TheScanHandlesMarkersSecretsMirrorsAndSkies) {
    MapBuilder m;
    int32_t a = box(m, 0), b = box(m, 1), secret = box(m, 2), exit = box(m, 3);
    // m1 and m2 meet at x 9216, which gives join its one pair of walls. The sky box goes to column
    // 6 because column 5 would begin at 10240, right on m2's east edge.
    int32_t m1 = m.addsector(MapBuilder::box(8192, 0, 9216, 1024), -8192, 0);
    int32_t m2 = m.addsector(MapBuilder::box(9216, 0, 10240, 1024), -8192, 0);
    ASSERT_EQ(m.join(m1, m2), 1);
    int32_t sky = box(m, 6);
    m.sector(secret).lotag = 32767;
    m.sector(exit).lotag = -1;
    m.sector(a).floorshade = 20;
    m.sector(sky).ceilingflags = 1;
    m.sector(sky).ceilingpic = 79;
    m.sector(b).lotag = 22;
    m.sector(b).ceilingheight = -8192;
    m.sector(b).floorheight = 0;
    // The wall of m1 facing m2 is its second (east) wall.
    m.wall(m1, 1).maskpicnum = 560;
    m.wall(m1, 1).cstat = 0x20;
    int32_t cycling = m.addsprite(a, 512, 512, 0, 7);
    // The marker's fields become the cycling entry: lotag 5 the phase, shade -3 the low shade,
    // hitag 9 the activator tag. The high shade, 20, is the floor shade of its sector.
    m.sprite(cycling).lotag = 5, m.sprite(cycling).shade = -3, m.sprite(cycling).hitag = 9;
    m.sprite(cycling).ang = 1536;
    int32_t tag = m.addsprite(b, 2048 + 512, 512, 0, 10);
    m.sprite(tag).lotag = 77;
    int32_t plain = m.addsprite(a, 600, 600, 0, 300);
    (void)plain;
    ASSERT_EQ(m.load(), 0);
    ASSERT_EQ(scanlevel(0), 0);

    ASSERT_EQ(cyclingsectorcount, 1);
    EXPECT_EQ(cyclingsectors[0].sector, a);
    EXPECT_EQ(cyclingsectors[0].phase, 5);
    EXPECT_EQ(cyclingsectors[0].lowshade, -3);
    EXPECT_EQ(cyclingsectors[0].highshade, 20);
    EXPECT_EQ(cyclingsectors[0].activatortag, 9);
    EXPECT_EQ(cyclingsectors[0].enabled, 1);
    EXPECT_EQ(sectors[b].usertag, 77);
    EXPECT_EQ(sectors[a].usertag, 256);
    // The scan sets the top bit of lotag 22: 22 | 0x8000 is 32790, which the signed field holds as
    // -32746.
    EXPECT_EQ(sectors[b].lotag, int16_t(22 | 0x8000));
    // The marker sprites are gone, the others stay.
    int32_t inuse = 0;
    for (int32_t i = 0; i < MAXSPRITES; i++) inuse += sprites[i].status != MAXSTATUS;
    EXPECT_EQ(inuse, 1);
    EXPECT_EQ(gameplayers[0].maxsecrets, 1);
    EXPECT_EQ(statsecretsectors[0], secret);
    EXPECT_EQ(exitpointx, walls[sectors[exit].firstwall].x);
    ASSERT_EQ(mirrorlistcount, 1);
    // The list names m2, the sector behind the mirror, not m1, whose wall carries tile 560. m2
    // takes that tile for its ceiling and its third wall.
    EXPECT_EQ(mirrorlistsectors[0], m2);
    EXPECT_EQ(sectors[m2].ceilingpic, 560);
    EXPECT_EQ(walls[sectors[m2].firstwall + 2].picnum, 560);
    EXPECT_EQ(pansectorcount, 1);
    EXPECT_EQ(firstskysector, sky);
}

// One sprite per sprite rule, each on a fresh map: what the scan leaves.
TEST_F(LevelSetup, TheScanAppliesTheSpriteRules) {
    enum Rule { Cycling, SectorTag, ExitMarker, Plain };
    struct Case {
        const char* what;
        int16_t tile, lotag, hitag;
        uint16_t cstat;
        Rule rule;
    } cases[] = {
        {"cycling-sector marker", 7, 3, 8, 0, Cycling},
        {"sector tag marker", 10, 91, 0, 0, SectorTag},
        {"exit marker", 300, -1, 0, 0x10, ExitMarker},
        {"lotag -1 without the flag", 300, -1, 0, 0, Plain},
        {"plain sprite", 300, 5, 0, 0, Plain},
    };
    for (const Case& c : cases) {
        SetUp();
        MapBuilder m;
        int32_t s = box(m, 0);
        int32_t i = m.addsprite(s, 300, 400, 0, c.tile);
        m.sprite(i).lotag = c.lotag;
        m.sprite(i).hitag = c.hitag;
        m.sprite(i).cstat = c.cstat;
        ASSERT_EQ(m.load(), 0);
        ASSERT_EQ(scanlevel(0), 0) << c.what;
        bool gone = sprites[0].status == MAXSTATUS;
        EXPECT_EQ(gone, c.rule == Cycling || c.rule == SectorTag) << c.what;
        EXPECT_EQ(cyclingsectorcount, c.rule == Cycling ? 1 : 0) << c.what;
        EXPECT_EQ(sectors[0].usertag, c.rule == SectorTag ? 91 : 256) << c.what;
        // The exit point is the sprite's own position. The next case has the same lotag without
        // cstat bit 0x10 and expects 0, so a point left over from this one would fail it.
        EXPECT_EQ(exitpointx, c.rule == ExitMarker ? 300 : 0) << c.what;
        EXPECT_EQ(exitpointy, c.rule == ExitMarker ? 400 : 0) << c.what;
    }
}

TEST_F(LevelSetup, MoreThanSixteenSecretSectorsAreCountedButNotListed) {
    MapBuilder m;
    for (int32_t k = 0; k < 18; k++) m.sector(box(m, k)).lotag = 32767;
    ASSERT_EQ(m.load(), 0);
    ASSERT_EQ(scanlevel(0), 0);
    EXPECT_EQ(gameplayers[0].maxsecrets, 18);
    // The list stops at 16 places while the counter goes on: sectors 0 to 15 are listed, 16 and 17
    // only raise maxsecrets to 18.
    EXPECT_EQ(secretsectorcount, 16);
    EXPECT_EQ(statsecretsectors[15], 15);
}

TEST_F(LevelSetup, TheEnemyCountFollowsSkillAndTriggers) {
    // The tile decides how lotag is read. For 1550 it is a skill, so 2 counts at skill 2 and 3
    // does not; 675 counts even with 9. For 1232 it names the enemy, 1680. A tile-9 respawner
    // names the enemy in its hitag, and its lotag, 5, has to match that of a trigger.
    struct Case {
        const char* what;
        int16_t tile, lotag, hitag;
        bool trigger;  // a tile-3 sprite with the respawner's lotag
        int32_t count;
    } cases[] = {
        {"enemy at the skill", 1550, 2, 0, false, 1},
        {"enemy above the skill", 1550, 3, 0, false, 0},
        {"tile 675 at any skill", 675, 9, 0, false, 1},
        {"enemy named by lotag", 1232, 1680, 0, false, 1},
        {"respawner that is set off", 9, 5, 1680, true, 1},
        {"respawner that nothing sets off", 9, 5, 1680, false, 0},
        {"no enemy", 300, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        MapBuilder m;
        int32_t s = box(m, 0);
        int32_t i = m.addsprite(s, 500, 500, 0, c.tile);
        m.sprite(i).lotag = c.lotag;
        m.sprite(i).hitag = c.hitag;
        if (c.trigger) m.sprite(m.addsprite(s, 700, 700, 0, 3)).lotag = c.lotag;
        ASSERT_EQ(m.load(), 0);
        ASSERT_EQ(scanlevel(0), 0);
        EXPECT_EQ(gamesettings.levelkilltotal, c.count) << c.what;
    }
}

TEST_F(LevelSetup, PlayersTakeTheStartsInOrder) {
    MapBuilder m;
    int32_t s = box(m, 0);
    for (int32_t k = 0; k < 3; k++) {
        int32_t i = m.addsprite(s, 200 + 300 * k, 500, 0, 1405, 10);
        m.sprite(i).ang = int16_t(100 * k);
    }
    // Sprite 1 is the middle one of three, so it is the third start, after the first player's own,
    // whichever way the status list runs. The end of the test relies on this.
    m.sprite(1).pal = 3;
    m.setstart(100, 100, 0, 0, 0);
    support::MapData start;
    ASSERT_EQ(m.load(&start), 0);
    gameplayers[0].x = start.x, gameplayers[0].y = start.y, gameplayers[0].sector = start.sector;
    gamesettings.playercount = 2;
    // Raising playercount is not enough: the player list is linked, so player 1 also has to follow
    // player 0.
    nextplayer[0] = 1;
    ASSERT_EQ(placeplayers(0), 0);
    // The first player's own sprite at the stored position heads the list.
    EXPECT_EQ(playerstartcount, 4);
    EXPECT_EQ(playerstarts[0].x, 100);
    // Players take the starts in the order of the start list.
    for (int32_t p = 0; p < 2; p++) {
        EXPECT_EQ(gameplayers[p].x, playerstarts[p].x);
        EXPECT_EQ(gameplayers[p].ang, playerstarts[p].ang);
        int32_t sprite = gameplayers[p].playersprite;
        EXPECT_EQ(sprites[sprite].picnum, 1405);
        EXPECT_EQ(sprites[sprite].vely, p);
        EXPECT_EQ(sprites[sprite].scalex, 42);
        EXPECT_EQ(sprites[sprite].usertag, maxplayerhealth);
        // The start's own colour, else the rotating colours from 9.
        EXPECT_EQ(gameplayers[p].playerpal, 9 + p);
    }
    int32_t starts = 0;
    for (int32_t i = firstinstatus[10]; i >= 0; i = nextinstatus[i]) starts++;
    EXPECT_EQ(starts, 2);  // the starts left without a player went
    // Alone the player takes its own start.
    gamesettings.playercount = 1;
    EXPECT_EQ(pickspawnpoint(1), 1);
    EXPECT_EQ(gameplayers[1].x, playerstarts[1].x);
    // The start's own colour is kept.
    gamesettings.playercount = 3;
    nextplayer[1] = 2;
    // The first placement deleted the unused starts, so the map is loaded again to have all three.
    // Player 2 then gets the middle one and its pal 3.
    ASSERT_EQ(m.load(&start), 0);
    ASSERT_EQ(placeplayers(0), 0);
    EXPECT_EQ(gameplayers[2].playerpal, 3);
}

TEST_F(LevelSetup, AMapWithoutStartsHasTheFirstPlayersOwnAlone) {
    MapBuilder m;
    box(m, 0);
    ASSERT_EQ(m.load(), 0);
    gameplayers[0].x = 300, gameplayers[0].sector = 0;
    ASSERT_EQ(placeplayers(0), 0);
    EXPECT_EQ(playerstartcount, 1);
    ASSERT_GE(gameplayers[0].playersprite, 0);
    EXPECT_EQ(sprites[gameplayers[0].playersprite].picnum, 1405);
    EXPECT_EQ(sprites[gameplayers[0].playersprite].usertag, maxplayerhealth);
    // Every player respawns there.
    gamesettings.playercount = 4;
    gameplayers[2].x = 1234;
    EXPECT_EQ(pickspawnpoint(2), 0);
    EXPECT_EQ(gameplayers[2].x, 300);
}

TEST(LevelSetupDeath, LimitsOfALevelEndTheGame) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Seventeen starts exceed the 16 named in the message. Exit code 3 would mean that
    // placeplayers returned, so the expected code 1 shows that the game ended itself.
    auto starts = [] {
        MapBuilder m;
        int32_t s = m.addsector(MapBuilder::box(0, 0, 4096, 4096), -8192, 0);
        for (int32_t k = 0; k < 17; k++) m.addsprite(s, 100 + 200 * k, 500, 0, 1405, 10);
        m.load();
        placeplayers(0);
        std::exit(3);
    };
    EXPECT_EXIT(starts(), ::testing::ExitedWithCode(1), "Too many player sprites \\(max 16.\\)");
    auto cycling = [] {
        MapBuilder m;
        int32_t s = m.addsector(MapBuilder::box(0, 0, 4096, 4096), -8192, 0);
        for (int32_t k = 0; k < 257; k++) m.addsprite(s, 100 + k * 10, 500, 0, 7);
        m.load();
        scanlevel(0);
        std::exit(3);
    };
    EXPECT_EXIT(cycling(), ::testing::ExitedWithCode(1), "Too many cycling sectors.");
}

// Runs each test in a temporary directory, so that the loader, which is given no path, meets the
// file the test wrote or none.
class LookupFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(getcwd(cwd, sizeof cwd), cwd);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
    }
    // Leaves the directory before dir is destroyed, which happens after TearDown.
    void TearDown() override { ASSERT_EQ(chdir(cwd), 0); }
    support::TempDir dir;
    char cwd[4096];
};

TEST_F(LookupFile, ItsPalettesAreReadAndColour255IsBlack) {
    std::vector<uint8_t> bytes = support::samplelookupfile();
    // The file holds a count byte, 257 bytes for its one remap, then palettes of 768 bytes. The
    // water palette therefore begins at 258, and the red of its colour 255 is at 258 + 765 = 1023.
    bytes[1 + 257 + 765] = 63;  // the water palette's colour 255
    ASSERT_TRUE(support::writefile(dir.file("lookup.dat"), bytes));
    ASSERT_EQ(loadlookupfile(), 0);
    // Only the first 255 colours (765 bytes) match the file; the 63 put into colour 255 must come
    // back as 0.
    EXPECT_EQ(std::memcmp(waterpalette, bytes.data() + 1 + 257, 765), 0);
    EXPECT_EQ(waterpalette[765], 0);
    EXPECT_EQ(std::memcmp(endscreenpalette, bytes.data() + 1 + 257 + 4 * 768, 768), 0);
}

TEST_F(LookupFile, AMissingOrShortFileEndsTheGame) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // This check comes first, while the directory is still empty. The inner parentheses keep the
    // comma from splitting the macro's arguments.
    EXPECT_EXIT((loadlookupfile(), std::exit(3)), ::testing::ExitedWithCode(1), "LOOKUP.DAT' not found");
    std::vector<uint8_t> bytes = support::samplelookupfile();
    // Three remaps take 771 bytes where the file has 257, so the palettes would end 514 bytes past
    // its end.
    bytes[0] = 3;  // three remaps claimed, one held
    ASSERT_TRUE(support::writefile(dir.file("lookup.dat"), bytes));
    EXPECT_EXIT((loadlookupfile(), std::exit(3)), ::testing::ExitedWithCode(1), "LOOKUP.DAT");
    bytes = support::samplelookupfile();
    bytes.resize(bytes.size() - 1);
    ASSERT_TRUE(support::writefile(dir.file("lookup.dat"), bytes));
    EXPECT_EXIT((loadlookupfile(), std::exit(3)), ::testing::ExitedWithCode(1), "LOOKUP.DAT");
}

}  // namespace
