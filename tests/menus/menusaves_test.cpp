// The save and load pages over savegame headers written by the test: the
// slots and the highlighted slot's details with its thumbnail, saving to a
// free and to a filled slot, loading with and without a running game, and
// deleting a slot of the active add-on.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/tiles.h"
#include "game/commandline.h"
#include "game/savegame.h"
#include "game/scriptwords.h"
#include "platform/blockstream.h"
#include "platform/cache.h"
#include "platform/groupfile.h"
#include "tests/menus/pagesfixture.h"

namespace {

using Rocket::Core::String;

// The header blocks of a savegame as the game writes them; the rest of the
// file is not read for the slot list.
void writeheader(int32_t slot, int32_t addon, const char* name, int32_t episode, int32_t level, int32_t skill,
                 int32_t version, uint8_t shade) {
    // The slot comes first and the add-on second, so slot 3 of add-on 2 is game3_2.sav. The path
    // is relative to the working directory.
    char file[32];
    std::snprintf(file, sizeof file, "game%d_%d.sav", int(slot), int(addon));
    FILE* f = std::fopen(file, "wb");
    // A failed ASSERT returns from this helper alone, and it needs the function to return void.
    ASSERT_NE(f, nullptr);
    // Each number becomes a compressed block of its own, so the order of the calls below is the
    // file format and must not change.
    auto word = [&](int32_t v) { writecompressed(&v, 4, 1, f); };
    word(version);
    word(1);
    // The title block is always 19 bytes, which leaves 18 characters and the terminator; a longer
    // name is cut.
    char title[19] = {};
    std::snprintf(title, sizeof title, "%s", name);
    writecompressed(title, 19, 1, f);
    word(episode);
    word(level);
    word(skill);
    // The user map name is blank but still written at full width, which keeps the thumbnail block
    // in its expected place.
    std::vector<char> usermap(MAXPATHNAME, 0);
    writecompressed(usermap.data(), MAXPATHNAME, 1, f);
    // All 64000 pixels share one shade, so a test can recognise its own picture by looking at
    // single bytes.
    std::vector<uint8_t> thumb(320 * 200, shade);
    writecompressed(thumb.data(), 320, 200, f);
    std::fclose(f);
}

class Saves : public pages::PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        cachememory.assign(1 << 20, 0);
        // The cache works in the fixture's own buffer of 1048576 bytes, which has to be sized
        // before its address is passed on and not resized later.
        initcache(cachememory.data(), int32_t(cachememory.size()));
        resetblockstream();
        // These are the names behind episode 1 and level 3 as stored in a header; both indices
        // count from zero.
        std::snprintf(episodenames[1], TITLELENGTH, "The Second");
        std::snprintf(levelnames[1][3], TITLELENGTH, "Fourth Hall");
    }
    void TearDown() override {
        // The picture is dropped first, so that a later test cannot find a thumbnail it did not
        // load.
        tilepixels[LOADEDTHUMBTILE] = nullptr;
        resetblockstream();
        closeallgroups();
        // Writing a terminator into the first character makes both names empty again.
        episodenames[1][0] = levelnames[1][3][0] = 0;
        PagesTest::TearDown();
    }
    std::vector<uint8_t> cachememory;
};

TEST_F(Saves, SlotsShowTheirNamesAndTheHighlightedSlotItsDetails) {
    writeheader(1, 0, "Before the gate", 1, 3, 2, savegameversion(), 77);
    // A version one above the current one makes a well-formed file that the slot list must not
    // offer.
    writeheader(2, 0, "Old version", 0, 0, 0, savegameversion() + 1, 0);
    build();
    show("menu-main");
    shell->plugin->HighlightItem(page("menu-load"), "slot0");
    show("menu-load");
    EXPECT_EQ(element("menu-load", "slot1")->GetInnerRML(), "Before the gate");
    EXPECT_FALSE(element("menu-load", "slot1")->IsClassSet("empty"));
    // Slots 0 and 9 have no file and slot 2 has the wrong version, yet all three look the same on
    // the page.
    for (const char* id : {"slot0", "slot2", "slot9"}) {
        SCOPED_TRACE(id);
        Rocket::Core::Element* slot = element("menu-load", id);
        EXPECT_EQ(slot->GetInnerRML(), "EMPTY");
        EXPECT_TRUE(slot->IsClassSet("empty"));
        EXPECT_TRUE(slot->HasAttribute("noanim"));
    }
    // Slot 0 is highlighted anew, so its (empty) details show.
    EXPECT_EQ(highlighted("menu-load"), "slot0");
    EXPECT_EQ(element("menu-load", "thumbnail")->GetInnerRML(), "<img src=\"tile:-3281\"/>");

    shell->plugin->HighlightItem(page("menu-load"), "slot1");
    String thumb = element("menu-load", "thumbnail")->GetInnerRML();
    // The tile number is fixed, but whatever follows the question mark is left unchecked.
    EXPECT_EQ(thumb.find("<img src=\"tile:9497?"), 0u) << thumb;
    // Inner RML is markup, so the ampersand in the skill's name has to appear as an entity.
    EXPECT_EQ(element("menu-load", "skill")->GetInnerRML(), "Hard &amp; fast");
    EXPECT_EQ(element("menu-load", "episode")->GetInnerRML(), "The Second");
    EXPECT_EQ(element("menu-load", "level")->GetInnerRML(), "Fourth Hall");
    // The thumbnail is the saved picture, in the tile the image reads.
    ASSERT_NE(tilepixels[LOADEDTHUMBTILE], nullptr);
    EXPECT_EQ(tilepixels[LOADEDTHUMBTILE][0], 77);
    // The last pixel is checked along with the first to show that the whole picture arrived.
    EXPECT_EQ(tilepixels[LOADEDTHUMBTILE][320 * 200 - 1], 77);
}

TEST_F(Saves, ADamagedFileShowsItsSlotAsDamagedAndFree) {
    // Cut within the thumbnail, and a file holding no block at all.
    writeheader(1, 0, "Cut short", 0, 0, 0, savegameversion(), 5);
    std::vector<uint8_t> bytes = support::readfile("game1_0.sav");
    // The thumbnail is the last block, so dropping 40 bytes leaves the title and numbers readable
    // and still makes the slot damaged.
    bytes.resize(bytes.size() - 40);
    ASSERT_TRUE(support::writefile("game1_0.sav", bytes));
    ASSERT_TRUE(support::writefile("game2_0.sav", std::string("zz")));
    writeheader(3, 0, "Old version", 0, 0, 0, savegameversion() + 1, 0);
    build();
    show("menu-main");
    show("menu-load");
    struct Case {
        const char* slot;
        const char* text;
    };
    // A wrong version counts as empty, not as damaged; the damaged text is for files whose blocks
    // cannot be read.
    for (const Case& c : {Case{"slot1", "DAMAGED"}, Case{"slot2", "DAMAGED"}, Case{"slot3", "EMPTY"}}) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(element("menu-load", c.slot)->GetInnerRML(), c.text);
        EXPECT_TRUE(element("menu-load", c.slot)->IsClassSet("empty"));
    }
    // A damaged slot carries the "empty" class as well, and choosing it loads nothing.
    choose("menu-load", "slot1");
    EXPECT_TRUE(recorded.loaded.empty());
}

TEST_F(Saves, SavingAsksOnlyOverAFilledSlot) {
    writeheader(1, 0, "Taken", 0, 0, 0, savegameversion(), 0);
    writeheader(2, 0, "Old version", 0, 0, 0, savegameversion() + 1, 0);
    build();
    show("menu-main");
    show("menu-save");
    choose("menu-save", "slot0");
    choose("menu-save", "slot2");
    // Slot 0 has no file and slot 2 holds another version, so both are written without a question.
    EXPECT_EQ(recorded.saved, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(currentpage(), "menu-save");

    choose("menu-save", "slot1");
    EXPECT_EQ(currentpage(), "yesno");
    EXPECT_EQ(element("yesno", "question")->GetInnerRML(), "Save Game?");
    // The count is still two: the save waits for the answer.
    EXPECT_EQ(recorded.saved.size(), 2u);
    choose("yesno", "yes");
    EXPECT_EQ(recorded.saved, (std::vector<int32_t>{0, 2, 1}));
    EXPECT_EQ(currentpage(), "menu-save");
}

TEST_F(Saves, LoadingAsksOnlyDuringAGame) {
    writeheader(1, 0, "Taken", 0, 0, 0, savegameversion(), 0);
    build();
    show("menu-main");
    show("menu-load");
    choose("menu-load", "slot0");  // empty: nothing to load
    EXPECT_TRUE(recorded.loaded.empty());
    // A running demo is not a game in progress, so the load goes ahead without asking.
    gameplayers[0].modeflags = MODE_MENU | MODE_DEMO;
    choose("menu-load", "slot1");
    EXPECT_EQ(recorded.loaded, (std::vector<int32_t>{1}));
    EXPECT_EQ(currentpage(), "menu-ingame");

    show("menu-load");
    gameplayers[0].modeflags = MODE_MENU | MODE_GAME;
    // A nonzero result makes the recorded load report failure.
    recorded.loadresult = 1;
    choose("menu-load", "slot1");
    EXPECT_EQ(currentpage(), "yesno");
    EXPECT_EQ(element("yesno", "question")->GetInnerRML(), "Load Game?");
    choose("yesno", "yes");
    // A failed load leaves the menus where they are.
    EXPECT_EQ(recorded.loaded, (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(currentpage(), "menu-load");
}

TEST_F(Saves, DeletingEmptiesTheSlotAndRemovesTheAddonsFile) {
    const int32_t savedaddon = addonid;
    // The add-on is set before the pages are built, because it decides which files the slots are
    // read from.
    addonid = 2;
    writeheader(3, 2, "Add-on save", 0, 0, 0, savegameversion(), 0);
    // The second file uses the same slot number, so a deletion that ignored the add-on would hit
    // the wrong one.
    writeheader(3, 0, "Base game save", 0, 0, 0, savegameversion(), 0);
    build();
    show("menu-main");
    show("menu-load");
    Rocket::Core::Element* slot = element("menu-load", "slot3");
    ASSERT_EQ(slot->GetInnerRML(), "Add-on save");
    // Slot 4 is empty, so there is nothing to ask about and no action is left pending.
    shell->OnItemDelete(element("menu-load", "slot4"));
    EXPECT_EQ(shell->pendingAction, nullptr);
    EXPECT_EQ(currentpage(), "menu-load");

    shell->OnItemDelete(slot);
    EXPECT_EQ(currentpage(), "yesno");
    EXPECT_EQ(element("yesno", "question")->GetInnerRML(), "Remove saved game?");
    choose("yesno", "yes");
    EXPECT_EQ(slot->GetInnerRML(), "EMPTY");
    EXPECT_TRUE(slot->IsClassSet("empty"));
    // access returns 0 for a file that exists, so the add-on's file must be gone and the base
    // game's must remain.
    EXPECT_NE(access("game3_2.sav", F_OK), 0);
    EXPECT_EQ(access("game3_0.sav", F_OK), 0);
    addonid = savedaddon;
}

}  // namespace
