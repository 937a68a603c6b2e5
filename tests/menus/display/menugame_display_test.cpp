// The program on the sample game, driven through its menus in a child
// process with keys, as a player takes them: the menus opened over the
// title, a new game on the first episode, slot 1 saved from the in-game
// menu's save page, slot 1 loaded back in the game through the load page
// and its question, the game stopped back to the title, and slot 1 loaded
// from the main menu. The world is hashed as the save writes it and as each
// load leaves it, before any tic runs; the lines "world the same" or "world
// different" record the comparison.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/gamemain.h"
#include "game/gamerecords.h"
#include "game/layers.h"
#include "game/tics.h"
#include "menus/menugame.h"
#include "menus/menushell.h"
#include "platform/hooks.h"
#include "platform/platform.h"
#include "tests/support/display.h"
#include "tests/support/keyevents.h"
#include "tests/support/support.h"
#include "tests/support/worldhash.h"
#include "tools/samplegame.h"
#include "world/interpolation.h"

namespace {

using Rocket::Core::Element;

int step = 0;
int32_t waitfrom = 0;  // the pass of the last key
int32_t passes = 0;    // passes of the event pump
int32_t playedto = 0;  // the tic count to play to
uint64_t saved = 0;
std::string shown;  // the last state logged

// The world's hash without the mode byte: the menus are open while a game is
// saved, and a load leaves the game running with them closed.
uint64_t worldhash() {
    uint8_t& mode = gameplayers[localplayer].modeflags;
    const uint8_t kept = mode;
    mode = 0;
    snapshotinterpolations();
    const uint64_t h = support::worldhash();
    mode = kept;
    return h;
}

Rocket::Core::ElementDocument* current() {
    return menushell ? menushell->plugin->GetCurrentDocument(menushell->context) : nullptr;
}
std::string page() {
    Rocket::Core::ElementDocument* d = menushell && menushell->visible ? current() : nullptr;
    return d ? d->GetId().CString() : "";
}
std::string highlighted() {
    Rocket::Core::ElementDocument* d = current();
    Element* e = d ? menushell->plugin->GetHighlightedItem(d) : nullptr;
    return e ? e->GetId().CString() : "";
}

// Which of the player's ways the script takes: 0 saves and loads, 1 saves
// where the file can't be written, 2 starts a damaged user map.
int scenario = 0;

// The game's own save and load, with the world hashed around them.
int32_t savegame(int32_t slot) {
    saved = worldhash();
    const int32_t r = kGameMenuOps.savegame(slot);
    std::fprintf(stderr, "saved slot %d: %s\n", int(slot), r == 0 && access("game1_0.sav", F_OK) == 0 ? "yes" : "no");
    std::fflush(stderr);
    return r;
}
int32_t loadgame(int32_t slot) {
    const int32_t r = kGameMenuOps.loadgame(slot);
    const bool ingame = scenario != 0 || step < 7;
    std::fprintf(stderr, "%s loaded slot %d: %s, world %s\n", ingame ? "in the game" : "at the title", int(slot),
                 r == 0 ? "yes" : "no", worldhash() == saved ? "the same" : "different");
    std::fflush(stderr);
    if (!ingame) {
        // The menus' quit: the program ends here, wherever the load left its loops.
        quittotitle = 0;
        exitwithmessage(" ");
    }
    return r;
}

// Moves the highlight down to the item, one key a pass; true once there.
bool highlight(const char* id) {
    if (highlighted() == id) return true;
    support::presskey(SDLK_DOWN);
    return false;
}

void next() { step++; }


// The text of the notice page, when it is the current page.
std::string notice() {
    Element* q = page() == "ok" ? current()->GetElementById("question") : nullptr;
    return q ? q->GetInnerRML().CString() : "";
}

// The log's lines that report a failed save.
void reportsavelog() {
    FILE* f = std::fopen("kovo3d.log", "r");
    char line[512];
    while (f && std::fgets(line, sizeof line, f))
        if (std::strstr(line, "could not be written")) std::fprintf(stderr, "log: %s", line);
    if (f) std::fclose(f);
}

// The user maps page, the damaged map, a skill: the notice says why the
// game did not start.
void damagedmap(const std::string& p) {
    if (step == 1) {
        if (p == "menu-main" && highlight("user-maps")) support::presskey(SDLK_RETURN);
        else if (p == "menu-usermaps" && highlight("bad.map")) support::presskey(SDLK_RETURN);
        else if (p == "menu-skill") support::presskey(SDLK_RETURN), next();
        return;
    }
    if (p != "ok") return;
    std::fprintf(stderr, "notice: %s\n", notice().c_str());
    std::fflush(stderr);
    quittotitle = 0;
    exitwithmessage(" ");
}

// Saving fails first for a file-size limit (as a full disk refuses the
// bytes), then for a directory where the save's temporary file goes (as a
// read-only folder refuses the file); the slot's first save stays intact.
// Then the save, cut short at its end, is loaded from the load page.
std::vector<uint8_t> firstsave;
void failedsave(const std::string& p) {
    const uint8_t f = gameplayers[localplayer].modeflags;
    switch (step) {
    case 3:  // the first save, into a free slot
        if (inputfifoend[localplayer] < playedto) return;
        if (p.empty()) support::presskey(SDLK_ESCAPE);
        else if (p == "menu-ingame" && highlight("save-game")) support::presskey(SDLK_RETURN);
        else if (p == "menu-save" && highlight("slot1")) support::presskey(SDLK_RETURN), next();
        return;
    case 4:
        if (!((f & MODE_GAME) && p.empty())) return;
        firstsave = support::readfile("game1_0.sav");
        {
            struct stat st {};
            stat("kovo3d.log", &st);
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{rlim_t(st.st_size + 4096), RLIM_INFINITY};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        next();
        return;
    case 5:  // over the first save, twice
    case 7:
        if (p.empty()) support::presskey(SDLK_ESCAPE);
        else if (p == "menu-ingame" && highlight("save-game")) support::presskey(SDLK_RETURN);
        else if (p == "menu-save" && highlight("slot1")) support::presskey(SDLK_RETURN);
        else if (p == "yesno" && highlight("yes")) support::presskey(SDLK_RETURN), next();
        return;
    case 6:
    case 8:
        if (p != "ok") return;
        std::fprintf(stderr, "notice: %s; slot 1 %s\n", notice().c_str(),
                     support::readfile("game1_0.sav") == firstsave ? "intact" : "changed");
        if (step == 6) {
            rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
            setrlimit(RLIMIT_FSIZE, &limit);
            mkdir("game1_0.sav.new", 0755);
            support::writefile("game1_0.sav.new/keep", std::string("x"));
            support::presskey(SDLK_RETURN);
            next();
            return;
        }
        reportsavelog();
        firstsave.resize(firstsave.size() - 8);
        support::writefile("game1_0.sav", firstsave);
        support::presskey(SDLK_RETURN);
        next();
        return;
    case 9:  // the load page, slot 1 and its question
        if (p == "menu-save") support::presskey(SDLK_ESCAPE);
        else if (p == "menu-ingame" && highlight("load-game")) support::presskey(SDLK_RETURN);
        else if (p == "menu-load" && highlight("slot1")) support::presskey(SDLK_RETURN);
        else if (p == "yesno" && highlight("yes")) support::presskey(SDLK_RETURN), next();
        return;
    case 10:
        if (p != "ok") return;
        std::fprintf(stderr, "notice: %s\n", notice().c_str());
        std::fflush(stderr);
        quittotitle = 0;
        exitwithmessage(" ");
        return;
    default:
        return;
    }
}

// The player's steps, taken once per pass of the event pump, where the
// menus take their input.
void (*gamerefillmusic)();
void script() {
    gamerefillmusic();
    passes++;
    // A minute and a half is far more than the steps need: then the program is stuck.
    if (SDL_GetTicks() > 90000) {
        std::fprintf(stderr, "stuck at step %d\n", step);
        std::fflush(stderr);
        std::_Exit(3);
    }
    if (!menushell) return;
    const uint8_t f = gameplayers[localplayer].modeflags;
    const std::string p = page(), h = highlighted();
    const std::string state = p + "/" + h + (f & MODE_GAME ? " game" : "") + (f & MODE_DEMO ? " demo" : "");
    if (state != shown) {
        std::fprintf(stderr, "step %d: %s\n", step, state.c_str());
        shown = state;
    }
    // One key a few passes apart, so each is taken on a frame of its own.
    if (passes - waitfrom < 4) return;
    waitfrom = passes;
    if (scenario == 1 && step >= 3) return failedsave(p);
    if (scenario == 2 && step >= 1) return damagedmap(p);
    switch (step) {
    case 0:  // the title: open the menus and go on to the main menu
        if (f & MODE_GAME) return;
        if (p.empty()) support::presskey(SDLK_ESCAPE);
        else if (p == "menu-start") support::presskey(SDLK_RETURN);
        else if (p == "menu-main") next();
        return;
    case 1:  // new game, the first episode, the skill offered
        if (p == "menu-main" && highlight("new-game")) support::presskey(SDLK_RETURN);
        else if (p == "menu-episodes" && highlight("episode-0")) support::presskey(SDLK_RETURN);
        else if (p == "menu-skill") support::presskey(SDLK_RETURN), next();
        return;
    case 2:  // the game runs with the menus closed
        if ((f & MODE_GAME) && p.empty()) playedto = inputfifoend[localplayer] + 30, next();
        return;
    case 3:  // played a while: the in-game menu, its save page, slot 1
        if (inputfifoend[localplayer] < playedto) return;
        if (p.empty()) support::presskey(SDLK_ESCAPE);
        else if (p == "menu-ingame" && highlight("save-game")) support::presskey(SDLK_RETURN);
        else if (p == "menu-save" && highlight("slot1")) support::presskey(SDLK_RETURN), next();
        return;
    case 4:  // the save closed the menus; play on
        if ((f & MODE_GAME) && p.empty()) playedto = inputfifoend[localplayer] + 30, next();
        return;
    case 5:  // load slot 1 in the game: the load page, the slot, its question
        if (inputfifoend[localplayer] < playedto) return;
        if (p.empty()) {
            support::presskey(SDLK_ESCAPE);
        } else if (p == "menu-ingame" && highlight("load-game")) {
            support::presskey(SDLK_RETURN);
        } else if (p == "menu-load" && highlight("slot1")) {
            Element* slot = highlighted() == "slot1" ? current()->GetElementById("slot1") : nullptr;
            std::fprintf(stderr, "slot 1 shows: %s\n", slot ? slot->GetInnerRML().CString() : "nothing");
            support::presskey(SDLK_RETURN);
        } else if (p == "yesno" && highlight("yes")) {
            support::presskey(SDLK_RETURN), next();
        }
        return;
    case 6:  // stop the game, back to the title
        if (!(f & MODE_GAME)) return;
        if (p.empty()) support::presskey(SDLK_ESCAPE);
        else if (p == "menu-ingame" && highlight("stop")) support::presskey(SDLK_RETURN);
        else if (p == "yesno" && highlight("yes")) support::presskey(SDLK_RETURN), next();
        return;
    case 7:  // at the title: the main menu's load page, slot 1
        if (f & MODE_GAME) return;
        if (p.empty()) support::presskey(SDLK_ESCAPE);
        else if (p == "menu-start") support::presskey(SDLK_RETURN);
        else if (p == "menu-main" && highlight("load")) support::presskey(SDLK_RETURN);
        else if (p == "menu-load" && highlight("slot1")) support::presskey(SDLK_RETURN);
        return;
    default:
        return;
    }
}

void runprogram(const std::string& folder, int way = 0) {
    scenario = way;
    if (chdir(folder.c_str()) != 0) std::exit(10);
    static std::string name = "kovo3d", noanim = "-noanim";
    std::vector<char*> argv{name.data(), noanim.data(), nullptr};
    installlayers();
    gamerefillmusic = platformhooks.refillmusic;
    platformhooks_t row{};
    row.refillmusic = script;
    installplatformhooks(&row);
    menugame.savegame = savegame;
    menugame.loadgame = loadgame;
    platformmain(2, argv.data());
    std::fprintf(stderr, "the program returned at step %d\n", step);
    std::fflush(stderr);
    std::_Exit(11);
}

class MenuGame : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_TRUE(support::writesamplegame(dir.path()));
        ASSERT_TRUE(support::writefile(dir.file("kovo3d-local.cfg"),
                                       std::string("[Screen Setup]\nScreenMode = 0\nScreenWidth = 640\n"
                                                   "ScreenHeight = 480\nScreenBPP = 32\n")));
    }
    void TearDown() override { support::pinsharedlibraries(); }
    support::TempDir dir;
};

TEST_F(MenuGame, ANewGameFromTheTitleIsSavedAndLoadedBackInTheGameAndFromTheTitle) {
    EXPECT_EXIT(runprogram(dir.path()), ::testing::ExitedWithCode(0),
                "step 1: menu-skill.*saved slot 1: yes.*slot 1 shows: [0-9][0-9]:[0-9][0-9].*"
                "in the game loaded slot 1: yes, world the same.*ktQuitToTitle.*"
                "at the title loaded slot 1: yes, world the same");
}

TEST_F(MenuGame, ADamagedUserMapSaysWhyOnScreen) {
    // A map whose file ends within its sector table.
    ASSERT_EQ(mkdir(dir.file("maps").c_str(), 0755), 0);
    std::vector<uint8_t> map(22, 0);
    map[0] = 7, map[20] = 1;  // version 7, one sector, and one byte of it
    map.push_back(9);
    ASSERT_TRUE(support::writefile(dir.file("maps/bad.map"), map));
    EXPECT_EXIT(runprogram(dir.path(), 2), ::testing::ExitedWithCode(0),
                "step 1: menu-skill.*notice: Map maps/bad.map is damaged: [a-z]");
}

TEST_F(MenuGame, AFailedSaveOrLoadSaysWhyOverItsPageAndKeepsTheOldSlot) {
    EXPECT_EXIT(runprogram(dir.path(), 1), ::testing::ExitedWithCode(0),
                "saved slot 1: yes.*saved slot 1: no.*"
                "notice: The game could not be saved: File too large.; slot 1 intact.*saved slot 1: no.*"
                "notice: The game could not be saved: Is a directory.; slot 1 intact.*"
                "log: Save game file \"game1_0.sav\" could not be written: File too large.*"
                "log: Save game file \"game1_0.sav\" could not be written: Is a directory.*"
                "loaded slot 1: no.*notice: The saved game is damaged: file cut short.");
}

}  // namespace
