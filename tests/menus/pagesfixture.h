// A menu shell over small page documents written for the test, in a fresh
// folder, with the game's entry points replaced by recorders and the
// message box's waiting frame under the test's control.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/gamerecords.h"
#include "game/levelsetup.h"
#include "game/settings.h"
#include "menus/menugame.h"
#include "menus/menushell.h"
#include "tests/support/support.h"

namespace pages {

// The pages the tests read, by file; each test may add or replace some.
inline std::map<std::string, std::string> basicdocuments() {
    // The id given here is the one the tests later pass to page() and element(). The attrs text
    // goes into the body tag as it is, so an empty string leaves just a space there.
    auto page = [](const std::string& id, const std::string& attrs, const std::string& body) {
        return "<rml><body id=\"" + id + "\" " + attrs + "><div id=\"menu\">" + body + "</div></body></rml>";
    };
    // The ten slots, slot0 to slot9, carry '@' where the command belongs, so one piece of markup
    // serves both the load and the save page.
    std::string slots;
    for (int n = 0; n < 10; n++) {
        std::string id = "slot" + std::to_string(n);
        slots += "<div id=\"" + id + "\" class=\"game-slot\" command=\"@\">" + id + "</div>";
    }
    auto slotpage = [&](const std::string& id, const std::string& command) {
        // Works on a copy, since slots is captured by reference and the next page needs its '@'
        // marks intact.
        std::string s = slots;
        // Each search starts again from the front and stops when no '@' is left. A command that
        // itself held an '@' would keep the loop running for good; "load-game" and "save-game"
        // hold none.
        for (size_t at; (at = s.find('@')) != std::string::npos;) s.replace(at, 1, command);
        return "<rml><body id=\"" + id + "\"><div id=\"menu\">" + s +
               "</div><div id=\"thumbnail\"></div><div id=\"skill\"></div><div id=\"episode\"></div>"
               "<div id=\"level\"></div></body></rml>";
    };
    // The two option ids are what chosen() gives back, so tests compare with "vsync-on" or
    // "vsync-off" rather than with the visible On and Off.
    auto onoff = [](const std::string& id, const std::string& on, const std::string& off) {
        return "<div id=\"" + id + "\" options=\"\"><options><option id=\"" + on + "\">On</option><option id=\"" +
               off + "\">Off</option></options></div>";
    };
    auto slider = [](const std::string& id, const std::string& range) {
        return "<div id=\"" + id + "\" range=\"\"><range " + range + "/></div>";
    };
    // Keys are paths relative to the current folder. They stay under data/ because that is the one
    // folder build() creates before it writes them.
    std::map<std::string, std::string> d;
    d["data/start.rml"] = page("menu-start", "", "<div id=\"start\" command=\"start\">Start</div>");
    d["data/mainmenu.rml"] = page("menu-main", "",
                                  "<div id=\"new\">New</div><div id=\"multiplayer\">Multiplayer</div>"
                                  "<div id=\"load\" submenu=\"menu-load\">Load</div>");
    d["data/ingamemenu.rml"] = page("menu-ingame", "", "<div id=\"resume\" command=\"resume-game\">Resume</div>");
    d["data/options.rml"] = page("menu-options", "", "<div id=\"video\" submenu=\"menu-video\">Video</div>");
    // The texts are markup, so an ampersand has to be written as an entity. Once parsed, the third
    // item reads "Hard & fast".
    d["data/skill.rml"] = page("menu-skill", "",
                               "<div id=\"skill-0\">Easy</div><div id=\"skill-1\">Normal</div>"
                               "<div id=\"skill-2\">Hard &amp; fast</div><div id=\"skill-3\">Brutal</div>"
                               "<div id=\"skill-4\">Relentless</div>");
    d["data/episodes.rml"] = page("menu-episodes", "",
                                  "<div id=\"episode-0\">One</div><div id=\"episode-1\">Two</div>"
                                  "<div id=\"episode-2\">Three</div>");
    // This page and ok.rml share the ids "question" and "yes", so a test can address both in the
    // same way; ok.rml merely has no "no" item.
    d["data/yesno.rml"] = "<rml><body id=\"yesno\"><p id=\"question\"></p><div id=\"menu\">"
                          "<div id=\"yes\" command=\"confirm-yes\">Yes</div>"
                          "<div id=\"no\" command=\"confirm-no\">No</div></div></body></rml>";
    d["data/ok.rml"] = "<rml><body id=\"ok\"><p id=\"question\"></p><div id=\"menu\">"
                       "<div id=\"yes\" command=\"confirm-yes\">OK</div></div></body></rml>";
    // The menu part is empty on disk, so items found in it during a test were put there by the
    // running code.
    d["data/messagebox.rml"] = "<rml><body id=\"messagebox\"><p id=\"messagebox-text\"></p>"
                               "<div id=\"messagebox-menu\" class=\"game-menu\"></div></body></rml>";
    d["data/loadgame.rml"] = slotpage("menu-load", "load-game");
    d["data/savegame.rml"] = slotpage("menu-save", "save-game");
    // The lists of video-mode and max-fps are empty here for the same reason: options that show up
    // in them come from the code under test, not from the page.
    d["data/video.rml"] = page("menu-video", "",
                               "<div id=\"video-mode\" options=\"\"><options></options></div>" +
                                   onoff("fullscreen-mode", "fullscreen-on", "fullscreen-off") +
                                   "<div id=\"apply\" command=\"apply-video-mode\">Apply</div>"
                                   "<div id=\"texture-filter\" options=\"\"><options><option id=\"retro\">Retro"
                                   "</option><option id=\"smooth\">Smooth</option></options></div>" +
                                   slider("gamma", "min=\"0\" max=\"63\" step=\"1\"") +
                                   onoff("vertical-sync", "vsync-on", "vsync-off") +
                                   "<div id=\"max-fps\" options=\"\"><options></options></div>" +
                                   onoff("accurate-lighting", "accurate-lighting-on", "accurate-lighting-off"));
    d["data/videoconfirm.rml"] = page("video-confirm", "",
                                      "<div id=\"yes\" command=\"save-video-mode\">Keep</div>"
                                      "<div id=\"no\" command=\"restore-video-mode\">Restore</div>");
    d["data/sound.rml"] = page("menu-sound", "",
                               onoff("sound", "sound-on", "sound-off") + onoff("music", "music-on", "music-off") +
                                   slider("sound-volume", "min=\"0\" max=\"255\" step=\"8\"") +
                                   slider("music-volume", "min=\"0\" max=\"255\" step=\"8\"") +
                                   onoff("kovo-talk", "talk-on", "talk-off"));
    d["data/mouse.rml"] = page("menu-mouse-setup", "",
                               slider("mouse-sens", "min=\"0\" max=\"1\" step=\"0.05\"") +
                                   onoff("invert-y-axis", "invert-y-on", "invert-y-off") +
                                   onoff("lock-y-axis", "lock-y-on", "lock-y-off") +
                                   slider("x-mouse-scale", "min=\"1\" max=\"20\" step=\"1\"") +
                                   slider("y-mouse-scale", "min=\"1\" max=\"20\" step=\"1\""));
    d["data/keys.rml"] = page("menu-keys-setup", "",
                              "<div id=\"Fire\" key-chooser=\"\">Fire</div><div id=\"Jump\" key-chooser=\"\">Jump</div>"
                              "<div id=\"Show_Console\" key-chooser=\"\">Console</div>"
                              "<div id=\"Not_A_Function\" key-chooser=\"\">Nothing</div>");
    d["data/keyprompt.rml"] = "<rml><body id=\"key-prompt\"><p>Press a key</p></body></rml>";
    d["data/mpinfo.rml"] = page("menu-mpinfo", "", "<div id=\"continue\" submenu=\"menu-multiplayer\">On</div>");
    d["data/multiplayer.rml"] = page("menu-multiplayer", "", "<div id=\"join\">Join</div>");
    d["data/creategame.rml"] = page("menu-multiplayer-create", "",
                                    "<div id=\"creategame-level\" options=\"\"><options><option id=\"a\">A</option>"
                                    "<option id=\"b\">B</option></options></div><div id=\"mp-level\"></div>");
    d["data/mpmaps.rml"] = page("menu-multiplayer-maps", "", "<div id=\"level-e1m1\">E1M1</div>");
    d["data/usermaps.rml"] = page("menu-usermaps", "", "<div id=\"stub\">Maps</div>");
    return d;
}

// What the replaced game entry points were asked.
struct GameCalls {
    // Holds copies of the records, so a test can look at them after the call that passed the
    // pointer has returned.
    std::vector<newgamerecord> started;
    // One entry per call in call order, which lets a test check how often a slot was asked for as
    // well as which one.
    std::vector<int32_t> loaded, saved;
    int32_t resumed = 0;
    // Handed back by the load recorder, so a test sets it before choosing a slot to decide how the
    // load ends. The start and save recorders answer 0 whatever happens.
    int32_t loadresult = 0;
};
// The recorders are lambdas without captures, so they reach the running test's record through this
// pointer. It is set in SetUp and null again after TearDown; a recorder called outside that span
// would dereference null.
inline GameCalls* calls = nullptr;

class PagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The old folder has to be noted before chdir, as TearDown returns to it.
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        // The globals are saved before anything below changes them. Of the players just number 0
        // is kept, which matches localplayer being set to 0.
        savedsettings = gamesettings;
        savedplayer = gameplayers[0];
        savedgame = menugame;
        savedframe = menuwaitframe;
        calls = &recorded;
        menugame.startgame = [](const newgamerecord* r) {
            calls->started.push_back(*r);
            return int32_t(0);
        };
        menugame.loadgame = [](int32_t slot) {
            calls->loaded.push_back(slot);
            return calls->loadresult;
        };
        menugame.savegame = [](int32_t slot) {
            calls->saved.push_back(slot);
            return int32_t(0);
        };
        menugame.resumegame = [] { calls->resumed++; };
        // Leaving the game is swallowed and not recorded, so a menu choice cannot end the test
        // run.
        menugame.exitgame = [](const char*) {};
        localplayer = 0;
        usermapname[0] = 0;
    }
    void TearDown() override {
        // The shell goes first, while the recorders and calls are still in place for whatever its
        // destructor may reach. If the test never called build(), this deletes null, which does
        // nothing.
        delete shell;
        shell = nullptr;
        // The global points to the object just deleted and would dangle into the next test.
        menushell = nullptr;
        menugame = savedgame;
        menuwaitframe = savedframe;
        gamesettings = savedsettings;
        gameplayers[0] = savedplayer;
        usermapname[0] = 0;
        calls = nullptr;
        // Leaves the test's folder before the dir member is destroyed, which happens after
        // TearDown.
        EXPECT_EQ(chdir(cwd), 0);
    }

    // Writes the documents and builds the shell over them.
    void build(const std::map<std::string, std::string>& changes = {}) {
        auto documents = basicdocuments();
        // A path already among the basic documents has its text replaced, and a new path adds a
        // page. For example {"data/ok.rml", text} swaps that one page and leaves the others.
        for (const auto& [file, text] : changes) documents[file] = text;
        mkdir("data", 0755);
        // ASSERT_TRUE returns from the function it stands in, which must therefore return void.
        // After a failed write build() ends here and shell stays null.
        for (const auto& [file, text] : documents) ASSERT_TRUE(support::writefile(file, text)) << file;
        // Comes after the writing, so that the pages are on disk, in the current folder, by the
        // time the shell exists.
        shell = new RocketMenuShell(1920, 1080);
        menushell = shell;
    }

    // Needs build() to have run, as shell is not checked. An unknown id gives null, which
    // element() passes on instead of dereferencing it.
    Rocket::Core::ElementDocument* page(const char* id) { return shell->context->GetDocument(id); }
    Rocket::Core::Element* element(const char* pageid, const char* id) {
        Rocket::Core::ElementDocument* p = page(pageid);
        return p ? p->GetElementById(id) : nullptr;
    }
    void show(const char* id, bool parent = true) { shell->plugin->ShowDocument(shell->context, id, parent); }
    // With no current page the answer is an empty string, so a comparison fails with a readable
    // message. highlighted() and chosen() answer in the same way when nothing is highlighted or
    // selected.
    std::string currentpage() {
        Rocket::Core::ElementDocument* p = shell->plugin->GetCurrentDocument(shell->context);
        return p ? p->GetId() : "";
    }
    std::string highlighted(const char* pageid) {
        Rocket::Core::Element* e = shell->plugin->GetHighlightedItem(page(pageid));
        return e ? e->GetId() : "";
    }
    // The id of the chosen option of an options item.
    std::string chosen(const char* pageid, const char* item) {
        Rocket::Core::Element* o = shell->plugin->GetSelectedOption(element(pageid, item));
        return o ? o->GetId() : "";
    }
    // Chooses an item as Enter would.
    void choose(const char* pageid, const char* item) {
        // Calls the plugin's action directly, without making a key event, so key handling is not
        // part of what such a test covers.
        shell->plugin->DoItemAction(kItemChoose, element(pageid, item));
    }

    support::TempDir dir;
    char cwd[4096] = {};
    RocketMenuShell* shell = nullptr;
    // The test framework builds a new fixture object for each test, so the lists start empty and
    // the counters at 0.
    GameCalls recorded;
    settingsrecord savedsettings{};
    gameplayer savedplayer{};
    menugameops_t savedgame{};
    // SetUp saves menuwaitframe but leaves it in force; a test that needs its own frame sets it
    // after that, and TearDown puts this one back.
    void (*savedframe)() = nullptr;
};

}  // namespace pages
