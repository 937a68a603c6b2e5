// A menu shell made headless over the real menu documents, in a folder of
// its own, with the game's state it reads set and put back afterwards.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/commandline.h"
#include "game/gamemain.h"
#include "game/gamerecords.h"
#include "game/levelsetup.h"
#include "game/settings.h"
#include "menus/menushell.h"
#include "platform/control.h"
#include "platform/platform.h"
#include "tests/support/support.h"
#include "tools/sampledata.h"

namespace menutest {

using Rocket::Core::Element;
using Rocket::Core::ElementDocument;
using Rocket::Core::String;

// The handler's calls, in order, as "operation:id" (the element's id).
class RecordingHandler : public RocketMenuHandler {
public:
    // Here the text after the colon is the command itself, not the element's id. The result comes
    // from commandresult, so a test can play a handler that turns the command down.
    bool OnCommand(Element* item, const String& command) override {
        calls.push_back("command:" + std::string(command.c_str()));
        (void)item;
        return commandresult;
    }
    void OnFillOptions(Element* options, Element*) override { calls.push_back("fill:" + id(options)); }
    void OnDocumentShow(ElementDocument* d) override { calls.push_back("show:" + id(d)); }
    void OnDocumentHide(ElementDocument* d) override { calls.push_back("hide:" + id(d)); }
    // The direction is recorded after the id, and allowchange is the answer, so a test can refuse
    // the change before it is made.
    bool OnOptionChanging(Element* item, int direction) override {
        calls.push_back("changing:" + id(item) + ":" + std::to_string(direction));
        return allowchange;
    }
    void OnOptionChanged(Element*, Element* option) override { calls.push_back("changed:" + id(option)); }
    // The value goes into its own list, where it can be compared as a number. The first entry
    // belongs to the first "range:" call, the second to the second, and so on.
    void OnRangeChanged(Element* slider, float value) override {
        calls.push_back("range:" + id(slider));
        rangevalues.push_back(value);
    }
    void OnKeyChanged(Element* chooser, int column) override {
        calls.push_back("key:" + id(chooser) + ":" + std::to_string(column));
    }
    void OnItemDelete(Element* item) override { calls.push_back("delete:" + id(item)); }
    void OnRefresh(Element* item) override { calls.push_back("refresh:" + id(item)); }
    void OnKeyCapture(Element* chooser, int column) override {
        calls.push_back("capture:" + id(chooser) + ":" + std::to_string(column));
    }
    // Highlights are left out of the list, so a test can move the highlight after installing the
    // handler and still compare the whole list.
    void OnItemHighlight(Element*) override {}

    // Gives "(none)" for a null element, so a call without one is still recorded and can be
    // compared. The fixture's highlighted() uses it in the same way.
    static std::string id(Element* e) { return e ? std::string(e->GetId().c_str()) : "(none)"; }

    std::vector<std::string> calls;
    std::vector<float> rangevalues;
    bool commandresult = true;
    bool allowchange = true;
};

// The braces zero the event, so fields that are not set here read as 0. The character is separate
// from the key code, and 0 means that the key types nothing.
inline SDL_Event keyevent(uint8_t type, int32_t key, uint16_t unicode = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = SDLKey(key);
    e.key.keysym.unicode = unicode;
    return e;
}

inline SDL_Event buttonevent(uint8_t type, uint8_t button) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    return e;
}

// Only the relative movement is filled in; the absolute position stays 0, because the shell's
// cursor is moved by steps.
inline SDL_Event motionevent(int16_t dx, int16_t dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    return e;
}

class MenuShell : public ::testing::Test {
protected:
    void SetUp() override {
        // With a null buffer getcwd allocates the string itself, so TearDown has to release it
        // with free, after the last use in chdir.
        previousdir = getcwd(nullptr, 0);
        // The documents are copied before the change of folder, and a failure of either ends SetUp
        // so that the test body is not run.
        ASSERT_TRUE(support::copymenudocuments(dir.file("data")));
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        savedflags = gameplayers[localplayer].modeflags;
        savedsettings = gamesettings;
        savedaddon = addonid;
        savedargc = programargc;
        savedargv = programargv;
        savededition = editiondefinitions;
        std::memcpy(savedbindings, keybindings, sizeof savedbindings);
        savedquit = quittotitle;
        CONTROL_InitKeyNames();
        gameplayers[localplayer].modeflags = MODE_DEMO;  // the plain title
        gamesettings.demostate = 0;
        gamesettings.playercount = 1;
        addonid = 0;
        setarguments({"kovo3d"});
        editiondefinitions = 0;
    }
    void TearDown() override {
        // The shell goes first, while the state and the folder it was built with are still in
        // place; the globals are restored after it.
        shell.reset();
        gameplayers[localplayer].modeflags = savedflags;
        gamesettings = savedsettings;
        addonid = savedaddon;
        programargc = savedargc;
        programargv = savedargv;
        editiondefinitions = savededition;
        std::memcpy(keybindings, savedbindings, sizeof savedbindings);
        quittotitle = savedquit;
        EXPECT_EQ(chdir(previousdir), 0);
        std::free(previousdir);
    }

    // Builds an argv as main would receive it. The strings are moved into a member before their
    // addresses are taken, since the pointers stay good only while those strings are untouched.
    // {"kovo3d", "+connect_lobby"} gives programargc 2 and three pointers, the last of them null.
    void setarguments(std::vector<std::string> args) {
        arguments = std::move(args);
        argumentpointers.clear();
        for (std::string& a : arguments) argumentpointers.push_back(a.data());
        argumentpointers.push_back(nullptr);
        programargc = int32_t(arguments.size());
        programargv = argumentpointers.data();
    }

    // A shell on a screen of that size.
    void make(int32_t width = 1920, int32_t height = 1080) {
        // The old shell is destroyed before the new one is built. The assignment alone would build
        // the new one first, and two shells would exist at once.
        shell.reset();
        shell = std::make_unique<RocketMenuShell>(width, height);
    }
    // A shell whose menus are on screen at the title, on the main menu.
    void makevisible(int32_t width = 1920, int32_t height = 1080) {
        make(width, height);
        // A new shell has forceShow set; it is cleared so that the menus are shown by SetVisible
        // alone.
        shell->forceShow = 0;
        shell->SetVisible(true);
    }
    ElementDocument* page() { return shell->plugin->GetCurrentDocument(shell->context); }
    std::string pageid() { return page() ? std::string(page()->GetId().c_str()) : "(none)"; }
    std::string highlighted() { return RecordingHandler::id(shell->plugin->GetHighlightedItem(page())); }
    bool send(const SDL_Event& e) { return shell->HandleEvent(&e); }
    // Returns what the shell answered to the press; the answer to the release is dropped. The
    // release carries no character, so text is typed once.
    bool press(int32_t key, uint16_t unicode = 0) {
        bool down = send(keyevent(SDL_KEYDOWN, key, unicode));
        send(keyevent(SDL_KEYUP, key));
        return down;
    }

    support::TempDir dir;
    std::unique_ptr<RocketMenuShell> shell;

private:
    char* previousdir = nullptr;
    uint8_t savedflags = 0;
    settingsrecord savedsettings{};
    int32_t savedaddon = 0;
    int32_t savedargc = 0;
    char** savedargv = nullptr;
    uint8_t savededition = 0;
    // One entry for each game function; the copies in SetUp and TearDown both take their length
    // from this array.
    keybinding_t savedbindings[kNumGameFunctions];
    int32_t savedquit = 0;
    std::vector<std::string> arguments;
    // These point into arguments, so the two are replaced together in setarguments().
    std::vector<char*> argumentpointers;
};

}  // namespace menutest
