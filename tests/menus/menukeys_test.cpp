// The key-binding page: filled from the bindings, a captured key taken from
// the function that held it, a cleared column, and the page written back
// from the defaults when left (the console's toggle keys included).
#include "platform/control.h"
#include "platform/events.h"
#include "platform/osd.h"
#include "tests/menus/pagesfixture.h"

namespace {

// Each test starts on the key page with default bindings, and the player-wide state is put back
// afterwards. Tests compare two things: the names shown on the page and the keybindings array
// behind it, which leaving the page brings into line.
class Keys : public pages::PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        CONTROL_InitKeyNames();
        initscancodemap();
        // Must come before CONTROL_DefaultKeys, which overwrites the bindings.
        std::copy(std::begin(keybindings), std::end(keybindings), std::begin(savedbindings));
        savedtoggle = osdtogglekey, savedtoggle2 = osdtogglekey2;
        CONTROL_DefaultKeys();
        build();
        shell->visible = 1;
        show("menu-main");
        show("menu-keys-setup");
    }
    void TearDown() override {
        PagesTest::TearDown();
        std::copy(std::begin(savedbindings), std::end(savedbindings), std::begin(keybindings));
        // The copy writes the array directly, so the map from key to function has to be rebuilt
        // from it.
        CONTROL_RefreshKeyMap();
        osdtogglekey = savedtoggle, osdtogglekey2 = savedtoggle2;
    }
    std::string shown(const char* function, int column) {
        return shell->plugin->GetKeyName(element("menu-keys-setup", function), column);
    }
    void key(uint8_t type, int32_t code) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = SDLKey(code);
        shell->HandleEvent(&e);
    }
    // Chooses the item's column and presses and releases the key.
    void capture(const char* function, int column, int32_t code) {
        // The column is picked first, because choosing the item starts the capture for the column
        // that is current.
        shell->plugin->SetKeyColumn(element("menu-keys-setup", function), column);
        choose("menu-keys-setup", function);
        ASSERT_EQ(shell->keyCapture, 1);
        key(SDL_KEYDOWN, code);
        key(SDL_KEYUP, code);
        ASSERT_EQ(shell->keyCapture, 0);
    }
    keybinding_t savedbindings[kNumGameFunctions]{};
    int32_t savedtoggle = 0, savedtoggle2 = 0;
};

TEST_F(Keys, ThePageShowsTheBindings) {
    EXPECT_EQ(shown("Jump", 0), CONTROL_KeyName(32));
    EXPECT_EQ(shown("Jump", 1), "None");
    EXPECT_TRUE(element("menu-keys-setup", "Jump")->GetElementById("None")->IsClassSet("no-key-chosen"));
    EXPECT_EQ(shown("Not_A_Function", 0), "???");
    EXPECT_EQ(shown("Not_A_Function", 1), "???");
}

TEST_F(Keys, ACapturedKeyIsTakenFromTheFunctionThatHeldIt) {
    CONTROL_BindKey(gamefunc_Fire, 0, 'f');
    // The binding was changed behind the page's back, so the page is filled again to show it.
    shell->FillKeyBindings(page("menu-keys-setup"));
    ASSERT_EQ(shown("Fire", 0), CONTROL_KeyName('f'));
    capture("Jump", 1, 'f');
    EXPECT_EQ(keybindings[gamefunc_Jump].key2, 'f');
    EXPECT_EQ(keybindings[gamefunc_Fire].key1, 0);
    EXPECT_EQ(shown("Jump", 1), CONTROL_KeyName('f'));
    EXPECT_EQ(shown("Fire", 0), "None");
    // Leaving writes the page back over the defaults. Fire must stay empty and not regain a key.
    show("menu-main");
    EXPECT_EQ(keybindings[gamefunc_Jump].key2, 'f');
    EXPECT_EQ(keybindings[gamefunc_Fire].key1, 0);
    EXPECT_EQ(keytofunction['f'], gamefunc_Jump);
}

TEST_F(Keys, AClearedColumnStaysUnboundAndUnlistedFunctionsGoBackToTheirDefaults) {
    shell->plugin->SetKeyColumn(element("menu-keys-setup", "Jump"), 0);
    shell->plugin->DoItemAction(kItemClear, element("menu-keys-setup", "Jump"));
    EXPECT_EQ(shown("Jump", 0), "None");
    EXPECT_EQ(keybindings[gamefunc_Jump].key1, 0);
    CONTROL_BindKey(gamefunc_Move_Forward, 0, 'z');  // not on the page
    show("menu-main");
    EXPECT_EQ(keybindings[gamefunc_Jump].key1, 0);
    // The 'z' is lost: a function without an item starts from its default and has no shown name to
    // replace it.
    EXPECT_EQ(keybindings[gamefunc_Move_Forward].key1, 119);
}

TEST_F(Keys, TheLaterOfTwoColumnsNamingOneKeyTakesIt) {
    const char* g = CONTROL_KeyName('g');
    // Setting the names directly skips the capture, which would have taken the key from Fire at
    // once. The clash is therefore settled only when the page is left.
    shell->plugin->SetKeyName(element("menu-keys-setup", "Fire"), 0, g, g);
    shell->plugin->SetKeyName(element("menu-keys-setup", "Jump"), 1, g, g);
    show("menu-main");
    EXPECT_EQ(keybindings[gamefunc_Fire].key1, 0);
    EXPECT_EQ(keybindings[gamefunc_Jump].key2, 'g');
}

TEST_F(Keys, TheConsoleKeyMovesWithItsBinding) {
    capture("Show_Console", 0, 'k');
    // The toggle key is kept as a scan code, so the captured key code is converted through
    // sdlkeytoscan.
    EXPECT_EQ(osdtogglekey, sdlkeytoscan['k']);
    // Zeroed so that the last check proves leaving the page sets it again.
    osdtogglekey = 0;
    show("menu-main");
    EXPECT_EQ(keybindings[gamefunc_Show_Console].key1, 'k');
    EXPECT_EQ(osdtogglekey, sdlkeytoscan['k']);
}

}  // namespace
