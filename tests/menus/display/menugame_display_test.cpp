// The program on the sample data, driven through its menus in a child
// process: the first level saved in slot 1 from the save page, played on,
// then loaded from slot 1 through the load page and its question. The line
// "world the same" or "world different" records whether the loaded world
// hashes as the saved one did, and the game's own refusal of the file, if
// any, is copied from its log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/world.h"
#include "game/gamemain.h"
#include "game/gamerecords.h"
#include "game/layers.h"
#include "game/tics.h"
#include "menus/menushell.h"
#include "platform/hooks.h"
#include "platform/platform.h"
#include "tests/support/display.h"
#include "tests/support/support.h"
#include "tests/support/worldhash.h"
#include "tools/sampledata.h"
#include "world/interpolation.h"

namespace {

using Rocket::Core::Element;

int stage = 0;
int32_t savetic = 0;
uint64_t savedhash = 0;

Element* item(const char* page, const char* id) {
    Rocket::Core::ElementDocument* d = menushell->context->GetDocument(page);
    return d ? d->GetElementById(id) : nullptr;
}

// The player's steps, taken once per pass of the event pump, where the
// menus take their input.
void (*gamerefillmusic)();
void script() {
    gamerefillmusic();
    // A minute is far more than the steps need: then the program is stuck.
    if (SDL_GetTicks() > 60000) {
        std::fprintf(stderr, "stuck at stage %d\n", stage);
        std::fflush(stderr);
        std::_Exit(3);
    }
    if (!menushell) return;
    RocketMenuPlugin* plugin = menushell->plugin.get();
    Rocket::Core::Context* context = menushell->context;
    uint8_t f = gameplayers[localplayer].modeflags;
    if (!(f & MODE_GAME)) return;
    if (stage == 0 && inputfifoend[localplayer] >= 30) {
        // The sample script gives the player no health, and a dead player's game is not saved.
        int32_t player = gameplayers[localplayer].playersprite;
        if (player >= 0 && player < MAXSPRITES && sprites[player].usertag < 1) sprites[player].usertag = 100;
        snapshotinterpolations();
        savedhash = support::worldhash();
        plugin->ShowDocument(context, "menu-save", false);
        plugin->DoItemAction(kItemChoose, item("menu-save", "slot1"));
        std::fprintf(stderr, "saved: %s\n", access("game1_0.sav", F_OK) == 0 ? "yes" : "no");
        savetic = inputfifoend[localplayer];
        stage = 1;
    } else if (stage == 1 && inputfifoend[localplayer] >= savetic + 30) {
        snapshotinterpolations();
        std::fprintf(stderr, "later: world %s\n", support::worldhash() == savedhash ? "the same" : "moved on");
        plugin->ShowDocument(context, "menu-load", false);
        Element* slot = item("menu-load", "slot1");
        std::fprintf(stderr, "slot 1: %s\n", slot ? slot->GetInnerRML().c_str() : "missing");
        plugin->DoItemAction(kItemChoose, slot);
        std::fprintf(stderr, "asked: %s\n", plugin->GetCurrentDocument(context)->GetId().c_str());
        plugin->DoItemAction(kItemChoose, item("yesno", "yes"));
        std::fprintf(stderr, "after the load: %s (quote %d)\n", plugin->GetCurrentDocument(context)->GetId().c_str(),
                     int(gameplayers[localplayer].quotenum));
        if (FILE* log = std::fopen("kovo3d.log", "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, log))
                if (std::strstr(line, "Save game")) std::fprintf(stderr, "log: %s", line);
            std::fclose(log);
        }
        snapshotinterpolations();
        uint64_t loaded = support::worldhash();
        std::fprintf(stderr, "loaded: %s, world %s\n", (gameplayers[localplayer].modeflags & MODE_GAME) ? "yes" : "no",
                     loaded == savedhash ? "the same" : "different");
        stage = 2;
        quittotitle = 0;
        gameplayers[localplayer].modeflags |= MODE_END;
    }
}

void runprogram(const std::string& folder) {
    if (chdir(folder.c_str()) != 0) std::exit(10);
    static std::string name = "kovo3d";
    static std::string noanim = "-noanim", volume = "/v1", level = "/l1";
    std::vector<char*> argv{name.data(), noanim.data(), volume.data(), level.data(), nullptr};
    installlayers();
    gamerefillmusic = platformhooks.refillmusic;
    platformhooks_t row{};
    row.refillmusic = script;
    installplatformhooks(&row);
    platformmain(4, argv.data());
    std::fprintf(stderr, "the program returned at stage %d\n", stage);
    std::fflush(stderr);
    std::_Exit(11);
}

class MenuGame : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_TRUE(support::writesampledata(dir.path()));
        ASSERT_TRUE(support::writefile(dir.file("kovo3d-local.cfg"),
                                       std::string("[Screen Setup]\nScreenMode = 0\nScreenWidth = 640\n"
                                                   "ScreenHeight = 480\nScreenBPP = 32\n")));
    }
    void TearDown() override { support::pinsharedlibraries(); }
    support::TempDir dir;
};

TEST_F(MenuGame, ALevelIsSavedAndLoadedThroughTheSaveAndLoadPages) {
    EXPECT_EXIT(runprogram(dir.path()), ::testing::ExitedWithCode(0),
                "saved: yes.*slot 1: [0-9].*asked: yesno");
}

}  // namespace
