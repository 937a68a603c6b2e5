/*
 * Drives the control layer by calling it directly and comparing its global tables and bits with
 * expected values. Input arrives by two paths: key codes passed to CONTROL_KeyPressed and
 * CONTROL_KeyReleased, and raw state written into keystate and controlmousebuttons. Nothing
 * reaches a button query until CONTROL_PollInput takes a snapshot, so the tests set input, poll,
 * then read. The tables are globals shared by the tests, so the fixture rebuilds names, mappings
 * and default keys first, and some tests release what they pressed at the end.
 */
#include "platform/control.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/events.h"
#include "platform/osd.h"

namespace {

// Time stands still unless a test assigns this variable, so gaps between clicks and repeat delays
// are exact.
int32_t testclock = 0;
int32_t readtestclock() { return testclock; }

// The layer as the settings leave it: names, mappings and default keys,
// without SDL (the event pump's key bits are called directly).
class Control : public testing::Test {
protected:
    void SetUp() override {
        initscancodemap();
        CONTROL_InitKeyNames();
        CONTROL_ClearMappings();
        CONTROL_DefaultKeys();
        // Key codes are looked up through a map derived from the bindings, so it is rebuilt after
        // the defaults here and again after a test binds a key that it then presses.
        CONTROL_RefreshKeyMap();
        controltime = readtestclock;
        testclock = 0;
    }
    // Takes a new snapshot before reading, which uses up a one-shot press. To ask about a second
    // function in the same snapshot, call CONTROL_ButtonState directly.
    static bool poll(int32_t function) {
        controlinput_t input;
        CONTROL_PollInput(&input);
        return CONTROL_ButtonState(function);
    }
};

TEST_F(Control, DefaultKeys) {
    struct Case {
        // A key of 0 means the slot is empty. Letters use their character code, so 119 is 'w';
        // codes from 324 up include the mouse buttons and wheel.
        int32_t function, key1, key2;
    } cases[] = {
        {gamefunc_Move_Forward, 119, 273}, {gamefunc_Turn_Left, 0, 276},       {gamefunc_Fire, 324, 0},
        {gamefunc_Open, 101, 326},         {gamefunc_Quick_Kick, 44, 96},      {gamefunc_Next_Weapon, 39, 327},
        {gamefunc_Previous_Weapon, 59, 328}, {gamefunc_Inventory, 13, 271},    {gamefunc_Weapon_10, 48, 0},
        {gamefunc_Show_Console, 0, 0},     {gamefunc_Look_Up, 0, 0},           {gamefunc_Game_Menu, 289, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CONTROL_FunctionKey(c.function, 0), c.key1) << gamefunctionnames[c.function];
        EXPECT_EQ(CONTROL_FunctionKey(c.function, 1), c.key2) << gamefunctionnames[c.function];
    }
    EXPECT_STREQ(gamefunctionnames[gamefunc_Show_Console], "Show_Console");
    EXPECT_STREQ(gamefunctionnames[63], "Game_Menu");
}

TEST_F(Control, RebindingMovesTheKeyToTheNewFunction) {
    // A key belongs to one function at a time: binding 'w' to slot 1 of Jump empties slot 0 of
    // Move_Forward, while the space bar in Jump's slot 0 stays.
    CONTROL_BindKey(gamefunc_Jump, 1, 'w');
    CONTROL_RefreshKeyMap();
    EXPECT_EQ(CONTROL_FunctionKey(gamefunc_Move_Forward, 0), 0);
    EXPECT_EQ(CONTROL_FunctionKey(gamefunc_Jump, 0), ' ');
    CONTROL_KeyPressed('w');
    EXPECT_TRUE(poll(gamefunc_Jump));
    // Comparing the whole word, not one bit, also shows that 'w' no longer sets Move_Forward.
    EXPECT_EQ(polledfunctionbits[0], 1u << gamefunc_Jump);
    EXPECT_EQ(polledfunctionbits[1], 0u);
    CONTROL_KeyReleased('w');
    EXPECT_FALSE(poll(gamefunc_Jump));
}

TEST_F(Control, OutOfRangeBindingsAreIgnored) {
    keybinding_t before[kNumGameFunctions];
    std::memcpy(before, keybindings, sizeof(before));
    // Valid functions are 0 to 63, slots 0 and 1, and key codes stop below 512. Each call breaks
    // one of these limits, and the table must stay byte for byte the same.
    CONTROL_BindKey(64, 0, 'q');
    CONTROL_BindKey(-1, 0, 'q');
    CONTROL_BindKey(gamefunc_Jump, 2, 'q');
    CONTROL_BindKey(gamefunc_Jump, 0, 512);
    EXPECT_EQ(std::memcmp(before, keybindings, sizeof(before)), 0);
    CONTROL_KeyPressed(512);
    CONTROL_KeyPressed(-5);
    CONTROL_KeyPressed('q');  // unbound
    EXPECT_EQ(functionbits[0] | functionbits[1], 0u);
}

TEST_F(Control, OneShotFiresOncePerKeyDown) {
    CONTROL_KeyPressed('\t');  // Map
    CONTROL_KeyPressed('w');   // Move_Forward, held
    EXPECT_TRUE(poll(gamefunc_Map));
    // Reads the snapshot of the poll just above; another poll would already have dropped Map.
    EXPECT_TRUE(CONTROL_ButtonState(gamefunc_Move_Forward));
    EXPECT_FALSE(poll(gamefunc_Map));
    EXPECT_TRUE(CONTROL_ButtonState(gamefunc_Move_Forward));
    CONTROL_KeyPressed('\t');  // a key-repeat event of the held key
    EXPECT_TRUE(poll(gamefunc_Map));
    EXPECT_FALSE(poll(gamefunc_Map));
    EXPECT_TRUE(CONTROL_ButtonState(gamefunc_Move_Forward));
    // The bits span two 32-bit words, so Map's bit is its number less 32 in word 1. The last poll
    // but one still saw Map, and the last one did not.
    EXPECT_EQ(previouspolledbits[1], 1u << (gamefunc_Map - 32));
    EXPECT_EQ(polledfunctionbits[1], 0u);
}

TEST_F(Control, ClearButtonTakesTheSnapshotBit) {
    CONTROL_KeyPressed('w');
    EXPECT_TRUE(poll(gamefunc_Move_Forward));
    CONTROL_ClearButton(gamefunc_Move_Forward);
    EXPECT_FALSE(CONTROL_ButtonState(gamefunc_Move_Forward));
    EXPECT_EQ(functionstates[gamefunc_Move_Forward].cleared, 1);
    // No release is sent for 'w', so the live bits are emptied by hand before the next poll builds
    // its snapshot.
    CONTROL_ClearLiveBits();
    EXPECT_FALSE(poll(gamefunc_Move_Forward));
    EXPECT_EQ(functionstates[gamefunc_Move_Forward].cleared, 0);
}

TEST_F(Control, KeyNames) {
    struct Case {
        const char* name;
        // Lookup ignores case. Unknown names give 0, the same as "None", and so does "%", because
        // code 37 has no name.
        int32_t code;
    } cases[] = {{"kp enter", 271}, {"KP ENTER", 271}, {"W", 'w'},     {"wheel dn", 328}, {"Mouse 16", 339},
                 {"!", '!'},        {"None", 0},       {"nothing", 0}, {"%", 0},          {"F15", 296}};
    for (const Case& c : cases) EXPECT_EQ(CONTROL_KeyFromName(c.name), c.code) << c.name;
    EXPECT_STREQ(CONTROL_KeyName(37), "Undef");
    EXPECT_STREQ(CONTROL_KeyName(94), "Undef");
    EXPECT_STREQ(CONTROL_KeyName(323), "Undef");
    EXPECT_STREQ(CONTROL_KeyName(600), "Undef");
    EXPECT_STREQ(CONTROL_KeyName('z'), "Z");
    EXPECT_STREQ(CONTROL_KeyName(277), "Inser");
}

TEST_F(Control, ShowConsoleBindingSetsTheToggleKeys) {
    // The toggle keys change within CONTROL_BindKey itself, with no refresh: slot 0 sets
    // osdtogglekey and slot 1 osdtogglekey2, both as scancodes. A key without a scancode gives -1.
    CONTROL_BindKey(gamefunc_Show_Console, 0, 'q');
    EXPECT_EQ(osdtogglekey, 0x10);
    CONTROL_BindKey(gamefunc_Show_Console, 1, 294);  // F13 has no scancode
    EXPECT_EQ(osdtogglekey2, -1);
    CONTROL_BindKey(gamefunc_Show_Console, 0, 324);  // Mouse 1
    EXPECT_EQ(osdtogglekey, -1);
    // Mouse 1 was Fire's default, so giving it to Show_Console took it away from Fire.
    EXPECT_EQ(CONTROL_FunctionKey(gamefunc_Fire, 0), 0);
}

TEST_F(Control, DoubleClickTiming) {
    // The third argument picks the click kind: 1 maps the double click, 0 the single one. Both
    // share mouse button 0, so a double click must also activate Jump.
    CONTROL_MapButton(gamefunc_Quick_Kick, 0, 1, controldevice_mouse);
    CONTROL_MapButton(gamefunc_Jump, 0, 0, controldevice_mouse);
    mousegrabbed = mouseactive = windowactive = 1;
    ASSERT_EQ(CONTROL_Startup(), 0);
    // Assigned again after startup so that the polls below run on the test clock and with the
    // mouse active, whatever startup left there.
    controltime = readtestclock;
    mousegrabbed = mouseactive = windowactive = 1;
    struct Case {
        // The limit lies between 67 and 68 ticks from press to press. In the first case the
        // presses come at 1000 and 1060, a gap of 60, and count as a double click.
        int32_t gap;
        bool doubleclick;
    } cases[] = {{60, true}, {70, false}, {67, true}, {68, false}};
    for (const Case& c : cases) {
        // Moves far beyond the limit, so the first click of a case cannot pair with the last click
        // of the case before.
        testclock += 1000;
        // Polls once with the button down and once, 5 ticks later, with it up, so that the next
        // call is seen as a new press.
        auto click = [&](int32_t at) {
            testclock = at;
            controlmousebuttons = 1;
            poll(0);
            bool single = functionstates[gamefunc_Jump].active;
            bool dbl = functionstates[gamefunc_Quick_Kick].active;
            testclock = at + 5;
            controlmousebuttons = 0;
            poll(0);
            EXPECT_TRUE(single);
            return dbl;
        };
        int32_t start = testclock;
        EXPECT_FALSE(click(start)) << c.gap;
        EXPECT_EQ(click(start + c.gap), c.doubleclick) << c.gap;
    }
    // Nothing is mapped while the window has no focus.
    windowactive = 0;
    controlmousebuttons = 1;
    poll(0);
    EXPECT_FALSE(functionstates[gamefunc_Jump].active);
    controlmousebuttons = 0;
}

TEST_F(Control, ScancodeKeysOfUsedFunctions) {
    CONTROL_MapKey(gamefunc_Crouch, 0x2e, 0);
    // A scancode of 0 is stored as -1, meaning no second key.
    EXPECT_EQ(functionkeys[gamefunc_Crouch].key2, -1);
    // The function must be defined as used before its scancodes count. Flag 0 makes it follow the
    // key; flag 1 makes it a toggle.
    CONTROL_DefineFlag(gamefunc_Crouch, 0);
    keystate[0x2e] = 1;
    poll(0);
    EXPECT_EQ(functionstates[gamefunc_Crouch].active, 1);
    keystate[0x2e] = 0;
    poll(0);
    EXPECT_EQ(functionstates[gamefunc_Crouch].active, 0);

    // A mouse code maps the button (middle and right exchanged) and never
    // indexes the key table.
    CONTROL_MapKey(gamefunc_Open, 0x10002, 0x10003);
    EXPECT_EQ(mousebuttonmap[3].single, gamefunc_Open);
    EXPECT_EQ(mousebuttonmap[2].single, gamefunc_Open);
    CONTROL_MapKey(gamefunc_Fire, 0x10009, 0);
    CONTROL_DefineFlag(gamefunc_Fire, 0);
    poll(0);
    EXPECT_EQ(functionstates[gamefunc_Fire].active, 0);
}

TEST_F(Control, ToggleFunctionFlipsOnRelease) {
    CONTROL_MapKey(gamefunc_AutoRun, 0x3a, 0);
    CONTROL_DefineFlag(gamefunc_AutoRun, 1);
    poll(0);
    EXPECT_EQ(functionstates[gamefunc_AutoRun].active, 0);
    keystate[0x3a] = 1;
    poll(0);
    // A second poll with the key still down shows that holding it does not flip the toggle.
    poll(0);
    EXPECT_EQ(functionstates[gamefunc_AutoRun].active, 0);
    keystate[0x3a] = 0;
    poll(0);
    EXPECT_EQ(functionstates[gamefunc_AutoRun].active, 1);
    // The flip belongs to the change from down to up, so polling again with the key up keeps the
    // state.
    poll(0);
    EXPECT_EQ(functionstates[gamefunc_AutoRun].active, 1);
}

TEST_F(Control, MappingSettersStoreAndIgnoreOutOfRange) {
    CONTROL_MapDigitalAxis(1, gamefunc_Look_Up, 0, controldevice_mouse);
    // The third argument is a direction: 0 fills digital1 of the axis and 3 fills digital2.
    CONTROL_MapDigitalAxis(1, gamefunc_Look_Down, 3, controldevice_mouse);
    CONTROL_MapAnalogAxis(0, 5, controldevice_joystick);
    CONTROL_MapAnalogAxis(1, 6, controldevice_joystick);
    CONTROL_MapButton(70, 35, 0, controldevice_joystick);
    CONTROL_MapButton(gamefunc_Fire, 36, 0, controldevice_joystick);
    CONTROL_MapButton(gamefunc_Fire, 6, 0, controldevice_mouse);
    CONTROL_MapDigitalAxis(2, gamefunc_Fire, 0, controldevice_mouse);
    CONTROL_SetAnalogAxisScale(7, 0x8000, controldevice_joystick);
    CONTROL_SetAnalogAxisScale(8, 0x8000, controldevice_joystick);
    EXPECT_EQ(mouseaxismap[1].digital1, gamefunc_Look_Up);
    EXPECT_EQ(mouseaxismap[1].digital2, gamefunc_Look_Down);
    EXPECT_EQ(joyaxismap[0].analog, 5);
    // Analog function 5 was stored, but 6 was refused and left the entry unmapped. Likewise
    // function 70 leaves joystick button 35 without a function.
    EXPECT_EQ(joyaxismap[1].analog, kNoFunction);
    EXPECT_EQ(joybuttonmap[35].single, kNoFunction);
    EXPECT_EQ(joyaxisscale[7], 0x8000);
    controlinput_t input;
    CONTROL_PollInput(&input);
    // The OR is zero just when all four are zero, so mapping and scaling alone produce no
    // movement.
    EXPECT_EQ(input.turning | input.moving | input.strafing | input.looking, 0);
}

TEST_F(Control, MenuReaderRepeatsHeldDirectionsAfterTheDelay) {
    menuinput_t in;
    // The key stays down for three calls: nothing at time 0, direction 8 at 10, and nothing again
    // at 24, 14 ticks later.
    keystate[0xc8] = 1;
    CONTROL_GetMenuInput(&in);
    EXPECT_EQ(in.direction, 0);
    testclock = 10;
    CONTROL_GetMenuInput(&in);
    EXPECT_EQ(in.direction, 8);
    testclock = 24;
    CONTROL_GetMenuInput(&in);
    EXPECT_EQ(in.direction, 0);
    keystate[0xc8] = 0;
    keystate[0x1c] = 1;
    CONTROL_GetMenuInput(&in);
    EXPECT_EQ(in.button0, 1);
    // Unlike a direction, the button is reported once per press: keystate[0x1c] is still 1 here.
    CONTROL_GetMenuInput(&in);
    EXPECT_EQ(in.button0, 0);
    keystate[0x1c] = 0;
}

}  // namespace
