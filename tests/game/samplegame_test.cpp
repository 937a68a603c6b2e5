// The generated sample game: the same bytes on every run, its group's CRC
// is the known row's, its script compiles cleanly with every sound the game
// plays defined, and every level loads with pictures for all its sprites.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "game/grpscan.h"
#include "game/statusbar.h"
#include "game/scriptcompiler.h"
#include "game/scriptwords.h"
#include "platform/control.h"
#include "platform/crc.h"
#include "platform/groupfile.h"
#include "tests/support/support.h"
#include "tools/sampleart.h"
#include "tools/sampledata.h"
#include "tools/samplegame.h"
#include "tools/samplescript.h"

namespace {

// Shared by the compiler hooks below and the fixture; it is emptied before each compile so that
// one test does not see the text of another.
std::vector<std::string> messages;
void keepmessage(const char* text) { messages.push_back(text); }
int answerno(const char*, const char*) { return 0; }
// Returns to the caller instead of ending the program, and marks the text with "EXIT: " so that a
// test can search for it.
void keepexit(const char* message) { messages.push_back(std::string("EXIT: ") + message); }

TEST(SampleGameData, TheGroupIsTheSameEachRunAndItsCrcIsTheKnownRow) {
    // Built twice in one process and compared byte for byte, which catches content that depends on
    // state left by the first build.
    std::vector<uint8_t> a = support::samplegamegroup(), b = support::samplegamegroup();
    ASSERT_EQ(a, b);
    // The table has to be made before crc32buffer is used.
    crc32maketable();
    // The same number is held in three places: SAMPLEGROUPCRC, the generator's SAMPLEGAMECRC and
    // the first row of knowngroups. A change to the sample content changes the CRC, and all three
    // then have to follow.
    EXPECT_EQ(crc32buffer(a.data(), a.size()), SAMPLEGROUPCRC);
    EXPECT_EQ(support::SAMPLEGAMECRC, SAMPLEGROUPCRC);
    EXPECT_EQ(knowngroups[0].crc, SAMPLEGROUPCRC);
    // Every name fits the group's twelve characters and none is there twice.
    std::set<std::string> names;
    for (const support::GroupEntry& e : support::samplegamefiles()) {
        EXPECT_LE(e.name.size(), 12u) << e.name;
        EXPECT_TRUE(names.insert(e.name).second) << e.name;
    }
}

// The whole compile happens in SetUp, so the tests only look at the tables and counters it leaves
// behind.
class SampleScript : public ::testing::Test {
protected:
    // The order matters: old file and script state goes first, then the folder is entered and the
    // group written, since the group is opened by bare name. The hooks have to be in place before
    // the compile, or its messages would not reach the list.
    void SetUp() override {
        resetfilesystem();
        resetscriptcompiler();
        ASSERT_TRUE(getcwd(saved, sizeof saved));
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        ASSERT_TRUE(support::writesamplegame(dir.path()));
        maingroupdescriptor = opengroupfile(support::SAMPLEGROUPNAME);
        // Zero fails here as well, while the grpopen handles further down are accepted from 0 up.
        ASSERT_GT(maingroupdescriptor, 0);
        messages.clear();
        scriptcompilerservices = {keepmessage, answerno, keepexit};
        compilegamescripts();
    }
    // The default hooks go back first, so that later compiles no longer report into this file's
    // list.
    void TearDown() override {
        scriptcompilerservices = defaultscriptcompilerhooks;
        resetscriptcompiler();
        resetfilesystem();
        EXPECT_EQ(chdir(saved), 0);
    }
    // Joins the messages into one string, used both for searching and as the text shown when a
    // check fails.
    std::string everything() const {
        std::string all;
        for (const std::string& m : messages) all += m;
        return all;
    }
    support::TempDir dir;
    char saved[4096];
};

TEST_F(SampleScript, CompilesWithoutWarningsOrErrors) {
    EXPECT_EQ(scriptwarningcount, 0) << everything();
    EXPECT_EQ(scripterrorcount, 0) << everything();
    // A zero error count alone would not show that the compiler asked to quit, so the marker
    // written by keepexit is looked for too.
    EXPECT_EQ(everything().find("EXIT"), std::string::npos) << everything();
    EXPECT_EQ(scriptversion, 14);
    EXPECT_EQ(maxplayerhealth, 100);
    EXPECT_EQ(gravity, 176);
    EXPECT_EQ(maxammo[1], 200);
    EXPECT_EQ(maxammo[11], 50);
}

TEST_F(SampleScript, DefinesTheEpisodeTheActorsAndEverySoundInTheGroup) {
    EXPECT_STREQ(episodenames[0], "THE SAMPLE EPISODE");
    for (int32_t l = 0; l < support::SAMPLELEVELCOUNT; l++) {
        EXPECT_EQ(levelfilenames[0][l], support::samplelevelname(l));
        EXPECT_NE(levelnames[0][l][0], 0);
        EXPECT_GT(levelpartimes[l], 0);
    }
    EXPECT_STREQ(levelmusicnames[0], "lev1.mid");
    EXPECT_STREQ(specialsongs[0], "title.mid");
    // The plain numbers are cast because a braced list in a range-for needs a single element type,
    // and the tile constants are int16_t.
    for (int32_t tile : {support::GAMETILE_PLAYER, support::GAMETILE_TROOPER, support::GAMETILE_BRUTE,
                         support::GAMETILE_CRAWLER, int16_t(53), int16_t(60), int16_t(2595)})
        EXPECT_NE(actorscripts[tile], 0) << tile;
    EXPECT_STREQ(quotes[102], "LEVEL COMPLETE");
    // Every number up to the last the game plays names a sound file of the group.
    for (int32_t n = 0; n <= support::SAMPLELASTSOUND; n++) {
        // An empty name ends the test here, as there would be no file to open for that number.
        ASSERT_NE(soundfilenames[n][0], 0) << n;
        int32_t h = grpopen(soundfilenames[n], 0);
        EXPECT_GE(h, 0) << soundfilenames[n];
        if (h >= 0) grpclose(h);
    }
}

TEST(SampleGameData, TheTilesTheGameDrawsByNumberHavePictures) {
    std::map<int32_t, support::ArtTile> tiles = support::samplegametiles();
    struct Range {
        const char* what;
        // Both ends are included. The fonts add a character code to a base tile, so 33 to 126
        // covers the 94 visible ASCII characters. For the small digits '/' + 11 is 47 + 11 = 58,
        // one past '9', which makes eleven tiles.
        int32_t first, last;
    } ranges[] = {
        {"game font", GAMEFONTTILE + 33, GAMEFONTTILE + 126}, {"mini font", MINIFONTTILE + 33, MINIFONTTILE + 126},
        {"big digits", BIGDIGITTILE + '0', BIGDIGITTILE + '9'}, {"small digits", SMALLDIGITTILE + '0', SMALLDIGITTILE + '/' + 11},
        {"menu letters", 2940, 2965}, {"menu digits", 2930, 2939}, {"status bar", STATUSBARTILE, STATUSBARTILE},
        {"inventory icons", 2460, 2461}, {"more icons", 2467, 2471}, {"border", 1141, 1141}, {"border edges", 3250, 3251},
        {"backdrop", 3281, 3281}, {"crosshair", 2523, 2523}, {"bonus screen", 3245, 3249}, {"ending", 3260, 3268},
        {"end screens", 3292, 3293}, {"hands", 1640, 1640}, {"kick", 2521, 2522}, {"pistol", 2524, 2532},
        {"shotgun", 2613, 2613}, {"shotgun frames", 2615, 2619}, {"chaingun", 2536, 2543}, {"player", 1405, 1417}, {"sky", 89, 93},
        {"items", 21, 33}, {"ammunition", 40, 49}, {"pickups", 51, 57}, {"shots", 2595, 2595},
    };
    for (const Range& r : ranges)
        for (int32_t t = r.first; t <= r.last; t++) {
            // Looked up with find, because indexing the map would insert an empty tile for a
            // missing number.
            auto it = tiles.find(t);
            EXPECT_TRUE(it != tiles.end() && it->second.width > 0 && it->second.height > 0) << r.what << " " << t;
        }
    // Pictures are drawn, not blank: every tile has at least two colours.
    for (const auto& [n, t] : tiles) {
        // A tile without pixels gives an empty set and fails as well.
        std::set<uint8_t> colours(t.pixels.begin(), t.pixels.end());
        EXPECT_GE(colours.size(), 2u) << n;
    }
}

TEST(SampleGameData, EveryLevelLoadsAndEverySpriteHasAPicture) {
    std::map<int32_t, support::ArtTile> tiles = support::samplegametiles();
    for (int32_t l = 0; l < support::SAMPLELEVELCOUNT; l++) {
        support::MapData map = support::samplelevel(l);
        support::MapData start;
        // The level is encoded in the version its own content calls for and read back by the
        // loader; a start sector of 0 or more means the player begins inside the map.
        EXPECT_EQ(support::loadmapbytes(support::encodemap(map, support::mapversionfor(map)), &start), 0) << l;
        EXPECT_GE(start.sector, 0);
        for (const spriterecord& s : map.sprites) {
            auto t = tiles.find(s.picnum);
            // Has to be an ASSERT, since the next line reads through the iterator.
            ASSERT_NE(t, tiles.end()) << "level " << l << " tile " << s.picnum;
            EXPECT_GT(int32_t(t->second.width) * t->second.height, 0) << s.picnum;
        }
        // Walls, floors and ceilings only need their tile to exist; the size is checked for
        // sprites alone.
        for (const wallrecord& w : map.walls) EXPECT_TRUE(tiles.count(w.picnum)) << w.picnum;
        for (const sectorrecord& s : map.sectors) EXPECT_TRUE(tiles.count(s.floorpic) && tiles.count(s.ceilingpic));
    }
}


// The help page names every key as the default bindings have it.
TEST(SampleGameData, TheHelpPageListsTheDefaultKeys) {
    support::TempDir dir;
    ASSERT_TRUE(support::copymenudocuments(dir.file("data")));
    const std::vector<uint8_t> bytes = support::readfile(dir.file("data/help.rml"));
    const std::string help(bytes.begin(), bytes.end());
    ASSERT_FALSE(help.empty());
    CONTROL_InitKeyNames();
    CONTROL_DefaultKeys();
    struct Row {
        // Each row ties a binding to the page's own wording: "LCtrl" appears there as LEFT
        // CONTROL. Functions that share a line repeat its text, and the weapon keys are checked
        // only at both ends, 1 and 10. A changed default key needs both the row and the page
        // changed.
        int32_t function;
        const char *key1, *key2;  // as the bindings name them, "" none
        const char* text;         // as the page says it
    } rows[] = {
        {gamefunc_Move_Forward, "W", "Up", "W OR UP: FORWARD"},
        {gamefunc_Move_Backward, "S", "Down", "S OR DOWN: BACK"},
        {gamefunc_Turn_Left, "", "Left", "LEFT, RIGHT: TURN"},
        {gamefunc_Turn_Right, "", "Right", "LEFT, RIGHT: TURN"},
        {gamefunc_Strafe_Left, "A", "", "A, D: STEP ASIDE"},
        {gamefunc_Strafe_Right, "D", "", "A, D: STEP ASIDE"},
        {gamefunc_Fire, "Mouse 1", "", "LEFT MOUSE BUTTON: FIRE"},
        {gamefunc_Open, "E", "Mouse 3", "E OR RIGHT MOUSE BUTTON: OPEN"},
        {gamefunc_Jump, "Space", "", "SPACE: JUMP"},
        {gamefunc_Crouch, "LCtrl", "", "LEFT CONTROL: CROUCH"},
        {gamefunc_Run, "LShift", "RShift", "SHIFT: RUN"},
        {gamefunc_AutoRun, "CapsLock", "", "CAPS LOCK: RUN ALWAYS"},
        {gamefunc_Weapon_1, "1", "", "1 TO 0: CHOOSE A WEAPON"},
        {gamefunc_Weapon_10, "0", "", "1 TO 0: CHOOSE A WEAPON"},
        {gamefunc_Inventory, "Enter", "KP Enter", "ENTER: USE THE CHOSEN ITEM"},
        {gamefunc_Inventory_Left, "[", "", "[ AND ]: CHOOSE AN ITEM"},
        {gamefunc_Inventory_Right, "]", "", "[ AND ]: CHOOSE AN ITEM"},
        {gamefunc_Mouse_Aiming, "U", "", "U: MOUSE AIMING ON OR OFF"},
        {gamefunc_Aim_Up, "Home", "KPad 7", "HOME, END: AIM UP, DOWN"},
        {gamefunc_Aim_Down, "End", "KPad 1", "HOME, END: AIM UP, DOWN"},
        {gamefunc_Map, "Tab", "", "TAB: MAP"},
        {gamefunc_Save_Menu, "F2", "", "F2: SAVE"},
        {gamefunc_Load_Menu, "F3", "", "F3: LOAD"},
        {gamefunc_Quick_Save, "F6", "", "F6: QUICK SAVE"},
        {gamefunc_Quick_Load, "F9", "", "F9: QUICK LOAD"},
    };
    // Slot 0 is the first key and slot 1 the second. Key 0 means nothing is bound, and gives the
    // empty string used in the rows.
    auto name = [](int32_t function, int32_t slot) {
        const int32_t key = CONTROL_FunctionKey(function, slot);
        return std::string(key ? CONTROL_KeyName(key) : "");
    };
    for (const Row& r : rows) {
        EXPECT_EQ(name(r.function, 0), r.key1) << r.text;
        EXPECT_EQ(name(r.function, 1), r.key2) << r.text;
        EXPECT_NE(help.find(r.text), std::string::npos) << r.text;
    }
    // The console key has no row, so only its text is checked, not a binding.
    EXPECT_NE(help.find("NUMLOCK: CONSOLE"), std::string::npos);
    // The bindings are global and would otherwise carry over into later tests.
    CONTROL_ClearKeyBindings();
}

}  // namespace
