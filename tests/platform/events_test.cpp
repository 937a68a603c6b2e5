/*
 * Feeds made-up SDL events to the platform's event pump and checks what comes out in the key
 * table, the typed-character ring, the function bits, the console and the mouse aim. A helper
 * queues an event, pumpevents moves it into that shared global state, and a poll or a direct read
 * shows the result, so the number of pumps and polls between two steps is part of each check. The
 * later cases need no events: they check the scancode and key-name tables, the step from mouse
 * motion to turn and look speeds, and the joystick state when none is open.
 */
#include "platform/events.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <string>

#include "platform/clock.h"
#include "platform/control.h"
#include "platform/hooks.h"
#include "platform/osd.h"
#include "platform/video.h"
#include "tests/support/keyevents.h"

namespace {

// SDL's dummy video with an 8-bit window, and the input layer started with
// the default bindings, as the game's start-up leaves it.
class EventPump : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_NE(SDL_SetVideoMode(320, 200, 8, 0), nullptr) << SDL_GetError();
        initscancodemap();
        CONTROL_InitKeyNames();
        // The bindings are global, so those an earlier test changed are cleared before the
        // defaults go in.
        CONTROL_ClearMappings();
        CONTROL_DefaultKeys();
        ASSERT_EQ(CONTROL_Startup(), 0);
        OSD_Startup();
    }
    // Events still waiting are lost with SDL's queue, so they do not reach the next test.
    void TearDown() override { SDL_Quit(); }

    static void key(int32_t sym, bool down, uint16_t unicode = 0) { ASSERT_TRUE(support::pushkey(sym, down, unicode)); }
    static void button(int32_t n, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.type = e.type;
        e.button.button = uint8_t(n);
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        ASSERT_EQ(SDL_PushEvent(&e), 0);
    }
    // Only the relative motion is filled in, and SDL holds it in 16 bits, so steps must stay
    // within -32768 to 32767.
    static void motion(int32_t dx, int32_t dy) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.type = e.type;
        e.motion.xrel = int16_t(dx);
        e.motion.yrel = int16_t(dy);
        ASSERT_EQ(SDL_PushEvent(&e), 0);
    }
    static void focus(bool gain) {
        SDL_Event e{};
        e.type = SDL_ACTIVEEVENT;
        e.active.type = e.type;
        e.active.gain = gain;
        // Only the input focus changes; the event says nothing of the pointer leaving or of the
        // window being minimised.
        e.active.state = SDL_APPINPUTFOCUS;
        ASSERT_EQ(SDL_PushEvent(&e), 0);
    }
    // Reading empties the ring, so a second call returns only what was typed since the first.
    static std::string typed() {
        std::string s;
        while (KEYBOARD_CharWaiting()) s += KEYBOARD_NextTypedChar();
        return s;
    }
    // Each call is a complete poll and uses up whatever lasts for one poll only, so call it
    // exactly once for each poll a test means to make.
    static bool polled(int32_t function) {
        controlinput_t input;
        CONTROL_PollInput(&input);
        return CONTROL_ButtonState(function);
    }
};

TEST_F(EventPump, EscapeAndShiftAReachKeystateAndTheRing) {
    key(SDLK_LSHIFT, true);
    key(SDLK_a, true, 'A');
    key(SDLK_ESCAPE, true, 27);
    EXPECT_EQ(pumpevents(), 0);
    EXPECT_EQ(keystate[0x2a], 1);
    EXPECT_EQ(keystate[0x1e], 1);
    EXPECT_EQ(keystate[0x01], 1);
    // Three keys went down in one pump, and lastscan keeps the last of them.
    EXPECT_EQ(lastscan, 0x01);
    // Shift was pushed with no character, so only A and Escape (27, or 0x1b) reach the ring, in
    // the order of the presses.
    EXPECT_EQ(typed(), std::string("A\x1b"));
    key(SDLK_a, false);
    key(SDLK_ESCAPE, false);
    pumpevents();
    EXPECT_EQ(keystate[0x1e], 0);
    EXPECT_EQ(keystate[0x01], 0);
    // A Unicode value of 128 or more adds nothing to the ring.
    key(SDLK_e, true, 0xe9);
    pumpevents();
    EXPECT_FALSE(KEYBOARD_CharWaiting());
}

TEST_F(EventPump, TapBetweenTwoPumpsIsSeenByTheNextPoll) {
    // Escape, a bound key (Space jumps) and the console key, each pressed
    // and released before one pump: the press shows until the next pump.
    key(SDLK_ESCAPE, true, 27);
    key(SDLK_ESCAPE, false);
    key(SDLK_SPACE, true, ' ');
    key(SDLK_SPACE, false);
    pumpevents();
    EXPECT_EQ(keystate[0x01], 1);
    EXPECT_EQ(keystate[0x39], 1);
    EXPECT_TRUE(polled(gamefunc_Jump));
    // This pump hands on the releases that the first one held back.
    pumpevents();
    EXPECT_EQ(keystate[0x01], 0);
    EXPECT_EQ(keystate[0x39], 0);
    EXPECT_FALSE(polled(gamefunc_Jump));

    key(SDLK_NUMLOCK, true);
    key(SDLK_NUMLOCK, false);
    pumpevents();
    EXPECT_EQ(osdshown, 1);
    pumpevents();
    // The toggle acts on the press alone: the held-back release of Num Lock must not close the
    // console again.
    EXPECT_EQ(osdshown, 1);

    // Pressed again in the same pass, the key stays down.
    OSD_SetVisible(0);
    key(SDLK_SPACE, true);
    key(SDLK_SPACE, false);
    // The second press cancels the release still held back from the first, so the key is down
    // after both pumps.
    key(SDLK_SPACE, true);
    pumpevents();
    pumpevents();
    EXPECT_EQ(keystate[0x39], 1);
}

// The key events the game sees, counted by the key callback.
int32_t presses = 0, releases = 0;
// The counters are shared by the tests that install this callback, so each test sets them to 0
// first.
void countkey(int32_t, int32_t pressed) { (pressed ? presses : releases)++; }

TEST_F(EventPump, ATapGivesOnePressAndOneReleaseWhateverThePumpRate) {
    // Down, pressed and released within one pump where the keyboard's
    // events enter SDL: after the repeat delay of SDL's layer and more
    // pumps, still one press and one release.
    setkeycallback(countkey);
    presses = releases = 0;
    constexpr int32_t kSdl2Down = 0x40000051, kSdl2DownScancode = 81;
    // These go in at the keyboard and not at SDL's event queue, so SDL's own key repeat gets its
    // chance to act on them.
    ASSERT_TRUE(support::pushkeyboardkey(kSdl2Down, kSdl2DownScancode, true));
    ASSERT_TRUE(support::pushkeyboardkey(kSdl2Down, kSdl2DownScancode, false));
    pumpevents();
    SDL_Delay(400);  // SDL's own clock: longer than any repeat delay
    // Five pumps 40 ms apart leave about 200 ms in which a key wrongly taken as held would repeat.
    for (int32_t i = 0; i < 5; i++) pumpevents(), SDL_Delay(40);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(keystate[0xd0], 0);
    setkeycallback(nullptr);
}

// A clock the test moves by hand.
uint64_t fakenow = 1;
// Time in ticks, ticks per second, and sleep. At 1000 ticks a second one tick is one millisecond,
// and a sleep moves the time on instead of waiting.
const clocksource_t kHandClock = {[] { return fakenow; }, [] { return uint64_t(1000); },
                                  [](uint32_t ms) { fakenow += ms; }};

TEST_F(EventPump, AHeldKeyRepeatsAfterTheDelayOncePerIntervalUntilReleased) {
    // The former source is kept and put back at the end, since the clock is shared by the whole
    // program.
    const clocksource_t* kept = setclocksource(&kHandClock);
    initperfcounter();
    setkeycallback(countkey);
    presses = releases = 0;
    key(SDLK_DOWN, true);
    pumpevents();
    struct Step {
        uint64_t advance;
        int32_t presses;  // after one pump
    };
    // 249 ms: none; 250: the first repeat; then one per 30 ms, at most one a pump.
    const Step steps[] = {{249, 1}, {1, 2}, {29, 2}, {1, 3}, {100, 4}, {0, 4}, {30, 5}};
    for (const Step& step : steps) {
        fakenow += step.advance;
        pumpevents();
        EXPECT_EQ(presses, step.presses) << "at " << fakenow;
    }
    key(SDLK_DOWN, false);
    pumpevents();
    // Long enough for many repeats, so an unchanged count shows that the release ended them.
    fakenow += 1000;
    pumpevents();
    EXPECT_EQ(presses, 5);
    EXPECT_EQ(releases, 1);
    setkeycallback(nullptr);
    setclocksource(kept);
    resetclock();
}

TEST_F(EventPump, EscapeReachesKeystateWhileTheConsoleTakesIt) {
    OSD_SetVisible(1);
    key(SDLK_ESCAPE, true, 27);
    pumpevents();
    EXPECT_EQ(keystate[0x01], 1);
    // The same press closes the console, so Escape acts in both places.
    EXPECT_EQ(osdshown, 0);
    key(SDLK_ESCAPE, false);
    pumpevents();
    EXPECT_EQ(keystate[0x01], 0);
}

TEST_F(EventPump, SixtyFourthTypedCharacterIsDropped) {
    for (int i = 0; i < 64; i++) {
        // The letters go round every 26 presses, which lets the test tell by its letter which
        // character came last.
        key(SDLK_a + i % 26, true, uint16_t('a' + i % 26));
        key(SDLK_a + i % 26, false);
    }
    pumpevents();
    std::string s = typed();
    ASSERT_EQ(s.size(), 63u);
    // The last one kept has index 62, and 62 % 26 is 10, the letter k. So a full ring refuses the
    // new character and keeps the older ones.
    EXPECT_EQ(s.back(), char('a' + 62 % 26));
}

TEST_F(EventPump, HeldKeyStaysDownUntilPressedAgainAfterTheConsoleCloses) {
    key(SDLK_w, true, 'w');
    pumpevents();
    EXPECT_EQ(keystate[0x11], 1);
    key(SDLK_NUMLOCK, true);
    key(SDLK_NUMLOCK, false);
    // Num Lock opens the console earlier in the same pump, so this release arrives when the
    // console is already taking the keys.
    key(SDLK_w, false);
    pumpevents();
    EXPECT_EQ(osdshown, 1);
    EXPECT_EQ(keystate[0x11], 1);  // the console took the release
    key(SDLK_NUMLOCK, true);
    pumpevents();
    EXPECT_EQ(keystate[0x11], 1);
    key(SDLK_w, true, 'w');
    key(SDLK_w, false);
    pumpevents();
    pumpevents();  // a tap's release is handled by the pump after it
    EXPECT_EQ(keystate[0x11], 0);
}

TEST_F(EventPump, WheelNotchLastsOnePoll) {
    button(SDL_BUTTON_WHEELDOWN, true);
    button(SDL_BUTTON_WHEELDOWN, false);
    pumpevents();
    EXPECT_TRUE(polled(gamefunc_Previous_Weapon));
    // No pump lies between the two polls: the first poll itself ends the notch.
    EXPECT_FALSE(polled(gamefunc_Previous_Weapon));
    // An ordinary button holds its function until released.
    button(SDL_BUTTON_LEFT, true);
    pumpevents();
    EXPECT_TRUE(polled(gamefunc_Fire));
    EXPECT_TRUE(polled(gamefunc_Fire));
    button(SDL_BUTTON_LEFT, false);
    pumpevents();
    EXPECT_FALSE(polled(gamefunc_Fire));
    // A click within one pass is seen by the next poll, as a key's tap is.
    button(SDL_BUTTON_LEFT, true);
    button(SDL_BUTTON_LEFT, false);
    pumpevents();
    EXPECT_TRUE(polled(gamefunc_Fire));
    pumpevents();
    EXPECT_FALSE(polled(gamefunc_Fire));
}

TEST_F(EventPump, ButtonBeyondTheKeyTableIsRefused) {
    keybindings[gamefunc_Jump].key2 = 511;
    CONTROL_RefreshKeyMap();
    // Mouse 1 has key code 324, so a button's code is its number plus 323, and 188 + 323 = 511.
    button(188, true);  // key code 511: the last one in the table
    pumpevents();
    EXPECT_TRUE(polled(gamefunc_Jump));
    uint32_t before[2] = {functionbits[0], functionbits[1]};
    // These would be codes 523 and 578, past the end of the table. The copy of the function bits
    // taken above shows whether either press changed them.
    button(200, true);
    button(255, true);
    pumpevents();
    EXPECT_EQ(functionbits[0], before[0]);
    EXPECT_EQ(functionbits[1], before[1]);
}

TEST_F(EventPump, FirstPumpIgnoresMotionAndInactiveWindowClearsAim) {
    motion(50, 20);
    pumpevents();
    // The motion before the first pump is thrown away, so a jump of the pointer at start-up does
    // not turn the view.
    EXPECT_EQ(mouseaimx, 0.0);
    motion(5, -3);
    motion(1, 1);
    pumpevents();
    // Motions within one pump add up: 5 + 1 = 6 across and -3 + 1 = -2 down.
    EXPECT_EQ(mouseaimx, 6.0);
    EXPECT_EQ(mouseaimy, -2.0);
    int32_t x, y;
    MOUSE_ReadMotion(&x, &y);
    // Whether the mouse is grabbed depends on the video driver, so the motion is compared only
    // when it is.
    if (mousegrabbed) {
        EXPECT_EQ(x, 6);
        EXPECT_EQ(y, -2);
    }
    focus(false);
    motion(9, 9);
    // The motion queued after the loss of focus must not count either. The pump returns -1 for a
    // change of focus in both directions, as the gain below shows.
    EXPECT_EQ(pumpevents(), -1);
    EXPECT_EQ(windowactive, 0);
    EXPECT_EQ(mouseaimx, 0.0);
    EXPECT_EQ(mouseaimy, 0.0);
    MOUSE_ReadMotion(&x, &y);
    EXPECT_EQ(x, 0);
    focus(true);
    EXPECT_EQ(pumpevents(), -1);
    EXPECT_EQ(windowactive, 1);
}

TEST_F(EventPump, QuitRequestIsReported) {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    EXPECT_EQ(pumpevents(), -1);
    EXPECT_EQ(quitevent, 1);
    // The -1 belongs to the pump that met the request; the next one returns 0 again.
    EXPECT_EQ(pumpevents(), 0);
}

TEST_F(EventPump, MouseButtonOnShowConsoleLeavesOtherKeysAlone) {
    CONTROL_BindKey(gamefunc_Show_Console, 0, 324);  // Mouse 1
    CONTROL_RefreshKeyMap();
    // -1 stands for no key. The value 0 would not do, because keys without a scancode, such as F13
    // below, arrive as 0 and would open the console.
    EXPECT_EQ(osdtogglekey, -1);
    key(SDLK_F13, true);  // no scancode
    key(SDLK_F13, false);
    button(SDL_BUTTON_LEFT, true);
    pumpevents();
    EXPECT_EQ(osdshown, 0);
    CONTROL_BindKey(gamefunc_Show_Console, 1, SDLK_BACKQUOTE);
    // The second slot takes effect at the bind itself, with no refresh in between.
    EXPECT_EQ(osdtogglekey2, 0x29);
    key(SDLK_BACKQUOTE, true, '`');
    pumpevents();
    EXPECT_EQ(osdshown, 1);
    // The key that opens the console does not leave its own character in the ring.
    EXPECT_FALSE(KEYBOARD_CharWaiting());
}

TEST_F(EventPump, ReleaseAllClearsKeysAndBits) {
    key(SDLK_w, true, 'w');
    pumpevents();
    // No release event was queued, so the key table and the function bits must both be cleared by
    // this call.
    KEYBOARD_ReleaseAll();
    EXPECT_EQ(keystate[0x11], 0);
    EXPECT_EQ(lastscan, 0);
    EXPECT_FALSE(polled(gamefunc_Move_Forward));
}

TEST_F(EventPump, ScanNamesComeFromSdl) {
    EXPECT_STRNE(scancodename(0x1e), "");
    EXPECT_EQ(scancodename(256), nullptr);
}

TEST(ScancodeMap, KeysMapToSetOneCodes) {
    initscancodemap();
    // Shifted symbols share the code of their key on a US layout: the exclamation mark gives 0x02
    // as the 1 key does, and the caret 0x07 as 6. Extended keys have 0x80 added, so Delete is 0x53
    // + 0x80 = 0xd3. A key without a code gives 0.
    struct Case {
        int32_t sdlkey;
        uint8_t scancode;
    } cases[] = {{SDLK_ESCAPE, 0x01}, {SDLK_a, 0x1e},       {SDLK_EXCLAIM, 0x02}, {SDLK_QUOTEDBL, 0x28},
                 {SDLK_PAUSE, 0x59},  {SDLK_KP_ENTER, 0x9c}, {SDLK_KP5, 0x4c},     {SDLK_RCTRL, 0x9d},
                 {SDLK_MENU, 0xdd},   {SDLK_F12, 0x58},      {SDLK_F13, 0},        {SDLK_DELETE, 0xd3},
                 {SDLK_PRINT, 0xfe},  {SDLK_CARET, 0x07},    {SDLK_z, 0x2c},       {SDLK_UNDO, 0}};
    for (const Case& c : cases) EXPECT_EQ(sdlkeytoscan[c.sdlkey], c.scancode) << c.sdlkey;
}

TEST(KeyNames, CodesFromNamesAndBack) {
    // Letter case does not matter, and 0 means an unknown name. A mouse name is $mouse and exactly
    // one digit from 0 to 8, giving 0x10000 plus that digit; signs, spaces, leading zeros and
    // trailing letters are all refused.
    struct Case {
        const char* name;
        int32_t code;
    } cases[] = {{"kpad5", 0x4c},      {"Escape", 0x01},  {"KPDENT", 0x9c}, {"$mouse3", 0x10003},
                 {"$mouse", 0},        {"nothing", 0},    {"\\", 0x2b},     {"$mouse3x", 0},
                 {"$mouse0", 0x10000}, {"$mouse8", 0x10008}, {"$mouse9", 0}, {"$mouse-65535", 0},
                 {"$mouse+3", 0},      {"$mouse 3", 0},   {"$mouse03", 0},  {"$mouse99999999999", 0}};
    for (const Case& c : cases) EXPECT_EQ(KEYBOARD_CodeFromName(c.name), c.code) << c.name;
    EXPECT_STREQ(KEYBOARD_NameFromCode(0x4c), "Kpad5");
    EXPECT_STREQ(KEYBOARD_NameFromCode(0x10008), "$mouse8");
    // A code without a name gives an empty string and not null.
    EXPECT_STREQ(KEYBOARD_NameFromCode(0x10009), "");
    EXPECT_STREQ(KEYBOARD_NameFromCode(0x55), "");
}

// The turn and look speeds of an input record.
struct aiminput {
    // Signed bytes hold -128 to 127, which is why large motions have to be clamped.
    int8_t turnspeed, lookspeed;
};

// The leading :: is needed to reach the platform's function; without it the lookup would find this
// wrapper.
void addmouseaim(aiminput* in) { ::addmouseaim(&in->turnspeed, &in->lookspeed); }

// Installs the game's mouse settings: scales 10, the aim mode and the flip.
class MouseAim : public testing::Test {
protected:
    static void setaim(int32_t aimmode, int32_t flipped) {
        settings = {0, 180, 10, 10, aimmode, flipped};
        platformhooks_t row{};
        // Copies the settings when it is called, so the latest setaim counts.
        row.readsettings = [](platformsettings_t* s) { *s = settings; };
        installplatformhooks(&row);
    }
    void TearDown() override { resetplatformhooks(); }
    static inline platformsettings_t settings{};
};

TEST_F(MouseAim, AimModeOffLooksDownOneStepEveryTic) {
    xdim = 640;
    ydim = 480;
    setaim(0, 0);
    for (int tic = 0; tic < 3; tic++) {
        aiminput in{};
        // Set again each tic to show that the motion has no say here: the look speed is -1 every
        // time.
        mouseaimy = 500.0;
        addmouseaim(&in);
        EXPECT_EQ(in.lookspeed, -1);
    }
}

TEST_F(MouseAim, SmallMotionAccumulatesAndLargeMotionClamps) {
    xdim = 640;
    ydim = 480;
    setaim(1, 1);
    mouseaimx = 0.5;  // 0.5 * 10 * -128 / 1000 truncates to 0
    mouseaimy = 0.05;  // 1.33 * 13 * 0.05 * -128 / 1000 truncates to 0
    aiminput in{};
    addmouseaim(&in);
    EXPECT_EQ(in.turnspeed, 0);
    EXPECT_EQ(in.lookspeed, 0);
    // Motion too small for one step stays in place, so that slow movement adds up over several
    // tics.
    EXPECT_EQ(mouseaimx, 0.5);
    EXPECT_EQ(mouseaimy, 0.05);
    mouseaimx = 1.0;  // 10 * 128 / 1000 = 1.28 steps
    addmouseaim(&in);
    EXPECT_EQ(in.turnspeed, 1);
    // Once a step is made the whole motion is used up: 1.28 gives 1, and the remaining 0.28 is
    // dropped.
    EXPECT_EQ(mouseaimx, 0.0);
    in = {};
    // The motion adds to the speed already there, and the sum is what gets clamped: 100 plus 12800
    // ends at 127.
    in.turnspeed = 100;
    mouseaimx = 10000.0;
    addmouseaim(&in);
    EXPECT_EQ(in.turnspeed, 127);
    EXPECT_EQ(mouseaimx, 0.0);
    in = {};
    mouseaimy = -10000.0;
    addmouseaim(&in);
    // The lower limit is -127, so both directions have the same top speed.
    EXPECT_EQ(in.lookspeed, -128 + 1);
}

TEST_F(MouseAim, SensitivityRoundTrip) {
    setmousesensitivity(0x8000);
    // 0x8000 maps to 9.0, and the look sensitivity follows at 1.2 times that, 10.8.
    EXPECT_DOUBLE_EQ(mousesensitivity, 9.0);
    EXPECT_DOUBLE_EQ(looksensitivity, 9.0 * 1.2);
    EXPECT_EQ(getmousesensitivity(), 0x8000);
}

TEST(Joystick, NoneIsOpened) {
    EXPECT_EQ(joystick.handle, nullptr);
    EXPECT_STREQ(joystickcontrolname(0, 0), "Axis 0");
    // Without a joystick there is no control with this index, and the answer is null and not an
    // empty name.
    EXPECT_EQ(joystickcontrolname(1, 1), nullptr);
    EXPECT_EQ(joystickcontrolname(3, 0), nullptr);
    closejoystick();
}

}  // namespace
