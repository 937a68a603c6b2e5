// Input control: game functions, bindings, the per-tic poll and the mappings.
#include "platform/control.h"

#include <SDL.h>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/events.h"
#include "platform/hooks.h"
#include "platform/osd.h"

// Turns keyboard, mouse and joystick input into game functions, analog axis sums and menu
// commands. Two paths run side by side. Key events look up their function in keytofunction and set
// live bits, which CONTROL_PollInput copies into the snapshot that CONTROL_ButtonState reads.
// Scancodes, mapped buttons and joystick directions feed functionstates in the same poll, while
// joystick values are added to the caller's axes. CONTROL_Startup must succeed before polling, and
// a changed binding reaches the key path only after CONTROL_RefreshKeyMap.
const char* const gamefunctionnames[kNumGameFunctions] = {
    "Move_Forward", "Move_Backward", "Turn_Left",       "Turn_Right",      "Strafe",
    "Fire",         "Open",          "Run",             "AutoRun",         "Jump",
    "Crouch",       "Look_Up",       "Look_Down",       "Look_Left",       "Look_Right",
    "Strafe_Left",  "Strafe_Right",  "Aim_Up",          "Aim_Down",        "Weapon_1",
    "Weapon_2",     "Weapon_3",      "Weapon_4",        "Weapon_5",        "Weapon_6",
    "Weapon_7",     "Weapon_8",      "Weapon_9",        "Weapon_10",       "Inventory",
    "Inventory_Left", "Inventory_Right", "Holo_Kovo",   "Jetpack",         "NightVision",
    "MedKit",       "TurnAround",    "SendMessage",     "Map",             "Shrink_Screen",
    "Enlarge_Screen", "Center_View", "Holster_Weapon",  "Show_Opponents_Weapon", "Map_Follow_Mode",
    "See_Coop_View", "Mouse_Aiming", "Toggle_Crosshair", "Steroids",       "Quick_Kick",
    "Next_Weapon",  "Previous_Weapon", "Show_Console",  "Quick_Load",      "Quick_Save",
    "Save_Menu",    "Load_Menu",     "Help_Menu",       "Sound_Menu",      "Next_Track",
    "View_Mode",    "Video_Menu",    "Quit_Game",       "Game_Menu",
};

// Hat bits for the eight directions, clockwise from up: 1 is up, 2 right, 4 down and 8 left, so a
// diagonal is the sum of its neighbours, as 3 for up and right.
const uint8_t hatdirectionmasks[8] = {1, 3, 2, 6, 4, 12, 8, 9};

const char* const mousebuttonnames[9] = {"$mouse0", "$mouse1", "$mouse2", "$mouse3", "$mouse4",
                                         "$mouse5", "$mouse6", "$mouse7", "$mouse8"};

// Bindings by key code, where 0 marks an empty slot. These are what CONTROL_BindKey edits and
// CONTROL_RefreshKeyMap inverts.
keybinding_t keybindings[kNumGameFunctions];
// The inverse of keybindings, holding a function number or -1. Function 0 is a real function, so
// the zeroes from static initialisation do not mean unbound; CONTROL_RefreshKeyMap must run first.
int32_t keytofunction[kNumKeyCodes];
const char* sdlkeynames[kNumKeyCodes];

// Live bits, one per function, changed by key events between polls. Two words hold 64 bits, so
// function numbers must stay below 64.
uint32_t functionbits[2];
// Functions whose live bit the next poll drops after copying it, without waiting for a key
// release.
uint32_t oneshotbits[2];
// The snapshot taken by the last poll. Readers see a stable answer until the next poll or a
// CONTROL_ClearButton.
uint32_t polledfunctionbits[2];
uint32_t previouspolledbits[2];

functionstate_t functionstates[kNumGameFunctions];
// A second key table, separate from keybindings: it holds scancodes or mouse codes instead of key
// codes, and CONTROL_MapKey stores -1 for an empty slot.
keybinding_t functionkeys[kNumGameFunctions];

axismap_t mouseaxismap[kMaxMouseAxes];
axismap_t joyaxismap[kMaxJoyAxes];
buttonmap_t mousebuttonmap[kMaxMouseButtons];
buttonmap_t joybuttonmap[kMaxJoyButtons];
// Scales are 16.16 fixed point, so 0x10000 leaves a value unchanged and 0x8000 halves it.
int32_t mouseaxisscale[kMaxMouseAxes] = {0x10000, 0x10000};
int32_t joyaxisscale[kMaxJoyAxes] = {0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000};

int32_t mousepresent = 0, mouseenabled = 0;
int32_t joypresent = 0, joyenabled = 0;
int32_t controlstarted = 0;
// One bit per mouse button, bit 0 for button 0. The poll reads it as the buttons' current state,
// not as a list of events.
uint32_t controlmousebuttons = 0;
namespace {

// The game clock, through the game's entry.
int32_t readgameclock() { return platformhooks.gameclock(); }

}  // namespace

// Replaceable time source for double clicks and menu repeat; it must count in the same ticks as
// ticrate. CONTROL_Startup puts the default back.
int32_t (*controltime)() = readgameclock;

namespace {

constexpr int32_t kMouseWheelUp = 327, kMouseWheelDown = 328;
// Codes from here up passed to CONTROL_MapKey name mouse buttons; smaller ones are scancodes.
constexpr int32_t kMouseCodeBase = 0x10000;

int32_t ticrate = 120;
// In ticks: 68 at 120 per second is about 567 milliseconds.
int32_t doubleclickdelay = 68;
int32_t nummouseaxes = 0, nummousebuttons = 0;
int32_t numjoyaxes = 0, numjoybuttons = 0;

// Functions whose press is seen in one poll per key-down event.
constexpr int32_t kOneShotFunctions[] = {
    gamefunc_AutoRun,       gamefunc_Map,           gamefunc_Shrink_Screen, gamefunc_Enlarge_Screen,
    gamefunc_Show_Opponents_Weapon, gamefunc_Map_Follow_Mode, gamefunc_See_Coop_View, gamefunc_Mouse_Aiming,
    gamefunc_Toggle_Crosshair, gamefunc_Next_Track, gamefunc_View_Mode,
};

// The default bindings, bound in this order (each bind takes its key from
// earlier functions).
struct defaultkey {
    // A key of 0 leaves that slot unbound, as the first slot of Turn_Left shows.
    int32_t function, key1, key2;
};
constexpr defaultkey kDefaultKeys[] = {
    {gamefunc_Move_Forward, 119, 273},   {gamefunc_Move_Backward, 115, 274}, {gamefunc_Turn_Left, 0, 276},
    {gamefunc_Turn_Right, 0, 275},       {gamefunc_Strafe, 308, 307},        {gamefunc_Fire, 324, 0},
    {gamefunc_Open, 101, 326},           {gamefunc_Run, 304, 303},           {gamefunc_AutoRun, 301, 0},
    {gamefunc_Jump, 32, 0},              {gamefunc_Crouch, 306, 0},          {gamefunc_Strafe_Left, 97, 0},
    {gamefunc_Strafe_Right, 100, 0},     {gamefunc_Aim_Up, 278, 263},        {gamefunc_Aim_Down, 279, 257},
    {gamefunc_Weapon_1, 49, 0},          {gamefunc_Weapon_2, 50, 0},         {gamefunc_Weapon_3, 51, 0},
    {gamefunc_Weapon_4, 52, 0},          {gamefunc_Weapon_5, 53, 0},         {gamefunc_Weapon_6, 54, 0},
    {gamefunc_Weapon_7, 55, 0},          {gamefunc_Weapon_8, 56, 0},         {gamefunc_Weapon_9, 57, 0},
    {gamefunc_Weapon_10, 48, 0},         {gamefunc_Inventory, 13, 271},      {gamefunc_Inventory_Left, 91, 0},
    {gamefunc_Inventory_Right, 93, 0},   {gamefunc_Holo_Kovo, 104, 0},       {gamefunc_Jetpack, 106, 0},
    {gamefunc_NightVision, 110, 0},      {gamefunc_MedKit, 109, 0},          {gamefunc_Map, 9, 0},
    {gamefunc_Shrink_Screen, 45, 0},     {gamefunc_Enlarge_Screen, 61, 0},   {gamefunc_Center_View, 261, 0},
    {gamefunc_Map_Follow_Mode, 102, 0},  {gamefunc_Mouse_Aiming, 117, 0},    {gamefunc_Steroids, 114, 0},
    {gamefunc_Quick_Kick, 44, 96},       {gamefunc_Next_Weapon, 39, 327},    {gamefunc_Previous_Weapon, 59, 328},
    {gamefunc_Quick_Load, 290, 0},       {gamefunc_Quick_Save, 287, 0},      {gamefunc_Save_Menu, 283, 0},
    {gamefunc_Load_Menu, 284, 0},        {gamefunc_Help_Menu, 282, 0},       {gamefunc_Sound_Menu, 285, 0},
    {gamefunc_Next_Track, 286, 0},       {gamefunc_View_Mode, 288, 0},       {gamefunc_Video_Menu, 292, 0},
    {gamefunc_Quit_Game, 291, 0},        {gamefunc_Game_Menu, 289, 0},
};

// Names of the SDL key codes beyond the ones named by their own character.
struct keyname {
    // Used directly as an index into sdlkeynames, so each code must be below kNumKeyCodes.
    int32_t code;
    const char* name;
};
constexpr keyname kKeyNames[] = {
    {0, "None"},       {8, "Backspace"},  {9, "Tab"},        {13, "Enter"},      {27, "Escape"},
    {32, "Space"},     {127, "DEL"},      {256, "KPad 0"},   {257, "KPad 1"},    {258, "KPad 2"},
    {259, "KPad 3"},   {260, "KPad 4"},   {261, "KPad 5"},   {262, "KPad 6"},    {263, "KPad 7"},
    {264, "KPad 8"},   {265, "KPad 9"},   {266, "KP ."},     {267, "KP /"},      {268, "KP *"},
    {269, "KP -"},     {270, "KP +"},     {271, "KP Enter"}, {272, "KP ="},      {273, "Up"},
    {274, "Down"},     {275, "Right"},    {276, "Left"},     {277, "Inser"},     {278, "Home"},
    {279, "End"},      {280, "PgUp"},     {281, "PgDown"},   {282, "F1"},        {283, "F2"},
    {284, "F3"},       {285, "F4"},       {286, "F5"},       {287, "F6"},        {288, "F7"},
    {289, "F8"},       {290, "F9"},       {291, "F10"},      {292, "F11"},       {293, "F12"},
    {294, "F13"},      {295, "F14"},      {296, "F15"},      {300, "NumLock"},   {301, "CapsLock"},
    {302, "ScrlLock"}, {303, "RShift"},   {304, "LShift"},   {305, "RCtrl"},     {306, "LCtrl"},
    {307, "RAlt"},     {308, "LAlt"},     {309, "LMeta"},    {310, "RMeta"},     {311, "LSuper"},
    {312, "RSuper"},   {313, "Mode"},     {314, "Compose"},  {315, "Help"},      {316, "Print"},
    {317, "SysRq"},    {318, "Break"},    {319, "Menu"},     {320, "Power"},     {321, "Euro"},
    {322, "Undo"},     {324, "Mouse 1"},  {325, "Mouse 2"},  {326, "Mouse 3"},   {327, "Wheel Up"},
    {328, "Wheel Dn"}, {329, "Mouse 6"},  {330, "Mouse 7"},  {331, "Mouse 8"},   {332, "Mouse 9"},
    {333, "Mouse 10"}, {334, "Mouse 11"}, {335, "Mouse 12"}, {336, "Mouse 13"},  {337, "Mouse 14"},
    {338, "Mouse 15"}, {339, "Mouse 16"},
};

// The one-character names of the codes named by their own character.
char charnames[128][2];

// Analog function -> output axis (0 strafing, 1 elevation, 2 moving,
// 3 turning, 4 looking, 5 rolling).
constexpr int32_t kAnalogToAxis[6] = {3, 0, 4, 1, 5, 2};

// One axis as of a poll: the scaled value goes to the analog sums, the direction drives digital
// functions and the menu.
struct axisvalue {
    int32_t value;
    int32_t direction;  // -1, 0, 1
};
axisvalue mouseaxes[kMaxMouseAxes], lastmouseaxes[kMaxMouseAxes];
axisvalue joyaxes[kMaxJoyAxes], lastjoyaxes[kMaxJoyAxes];

// Click history of one button, carried from poll to poll by clickrule. It has to outlive a
// release, since the second press of a double click is judged against the first.
struct buttonstate {
    int32_t state;
    int32_t doubleclicked;
    int32_t held;
    int32_t clickstate;  // 0 none, 1 clicked once, 2 double-clicked
    int32_t clicktime;   // a second press before this counts as a double click
};
buttonstate mousebuttons[kMaxMouseButtons];
buttonstate joybuttons[kMaxJoyButtons];

// The menu reader's state.
int32_t menudirection = 8;
// The tick from which a held direction may be reported again.
int32_t menurepeattime = 0;
int32_t menubutton0 = 0, menubutton1 = 0;

bool validfunction(int32_t f) { return f >= 0 && f < kNumGameFunctions; }
bool validkeycode(int32_t k) { return k >= 0 && k < kNumKeyCodes; }

// The upper part of f picks the word and the low five bits the position: function 37 is bit 5 of
// word 1. The bit helpers do no range check, so callers validate f first.
void setbit(uint32_t* bits, int32_t f) { bits[f >> 5] |= 1u << (f & 31); }
void clearbit(uint32_t* bits, int32_t f) { bits[f >> 5] &= ~(1u << (f & 31)); }
bool testbit(const uint32_t* bits, int32_t f) { return (bits[f >> 5] >> (f & 31)) & 1; }

bool isoneshot(int32_t f) {
    for (int32_t o : kOneShotFunctions)
        if (o == f) return true;
    return false;
}

// Keeps the range symmetric, so -32768 becomes -32767 and negating a result cannot leave the
// range.
int32_t clampaxis(int32_t v) { return v < -32767 ? -32767 : v > 32767 ? 32767 : v; }

// Adds instead of assigning, so several device axes mapped to one analog function combine. The
// number goes through kAnalogToAxis: analog 0 selects entry 3, turning, and analog 5 selects entry
// 2, moving. Numbers outside 0 to 5 are ignored, which is how an unmapped axis drops out.
void addtoaxis(controlinput_t* input, int32_t analog, int32_t value) {
    if (analog < 0 || analog > 5) return;
    int32_t* axes[6] = {&input->strafing, &input->elevation, &input->moving,
                        &input->turning,  &input->looking,   &input->rolling};
    *axes[kAnalogToAxis[analog]] += value;
}

// Pressed, released and double-click tracking for one button.
void clickrule(buttonstate& b, bool down, int32_t t) {
    // Must be read before the state is overwritten, because only the change from up to down counts
    // as a press.
    bool wasdown = b.state != 0;
    b.state = down;
    b.doubleclicked = 0;
    if (!down) {
        // Only a finished double click is forgotten on release. State 1 survives it, so that the
        // next press can still pair with the first.
        if (b.clickstate == 2) b.clickstate = 0;
        b.held = 0;
        return;
    }
    if (!wasdown) {
        b.held = 1;
        // A first press, or one after the deadline, opens a new window. A press at tick 100 sets
        // the deadline to 168; another at 150 is a double click, while one at 170 starts over with
        // a deadline of 238.
        if (b.clickstate == 0 || b.clicktime < t) {
            b.clicktime = t + doubleclickdelay;
            b.clickstate = 1;
        } else if (t < b.clicktime) {
            b.doubleclicked = 1;
            b.clicktime = 0;
            b.clickstate = 2;
        }
    } else if (b.clickstate == 2) {
        // The double click stays reported in every poll while its second press is held.
        b.doubleclicked = 1;
    }
}

// Fills joyaxes from the device. It relies on the caller having saved the previous poll's
// directions in lastjoyaxes.
void readjoystick() {
    for (int32_t i = 0; i < numjoyaxes; i++) {
        // The shift brings the raw range of -32768 to 32767 down to -1024 to 1023, the scale the
        // thresholds below use.
        int32_t value = SDL_JoystickGetAxis(joystick.handle, i) >> 5;
        int32_t last = lastjoyaxes[i].direction;
        int32_t dir = 0;
        // Hysteresis: an axis must pass 512 to register a direction but keeps it until it falls
        // back to 128, so a stick resting near one threshold does not flicker. A value of 300
        // gives 1 if the last direction was 1, and 0 if the axis was centred.
        if (value < (last == -1 ? -128 : -512)) dir = -1;
        else if (value > (last == 1 ? 128 : 512)) dir = 1;
        joyaxes[i].direction = dir;
        // The 64-bit product keeps a large scale from overflowing before the shift. The direction
        // above comes from the unscaled value, so scaling does not move the digital thresholds.
        joyaxes[i].value = clampaxis(int32_t((int64_t(value) * joyaxisscale[i]) >> 16));
    }
}

// Packs the buttons into a mask and puts the first hat's four directions right after them. With 10
// buttons the hat takes bits 10 to 13, and pushing it right sets bit 11. The hat is left out when
// its four bits would not fit in the 32.
uint32_t joystickbuttonbits() {
    uint32_t bits = 0;
    int32_t buttons = SDL_JoystickNumButtons(joystick.handle);
    for (int32_t i = 0; i < buttons && i < kMaxJoyButtons; i++)
        if (SDL_JoystickGetButton(joystick.handle, i)) bits |= 1u << i;
    // SDL reports a hat in the same direction bits as the mask table.
    if (joystick.hats > 0 && buttons + 4 <= 32) bits |= uint32_t(SDL_JoystickGetHat(joystick.handle, 0) & 15) << buttons;
    return bits;
}

}  // namespace

// Returns 1 when the devices cannot be opened, leaving controlstarted as it was, and 0 on success.
// Tick rate, double-click delay and time source go back to their defaults on every call. Functions
// lose their used mark here, so CONTROL_DefineFlag has to come after this call.
int CONTROL_Startup() {
    ticrate = 120;
    doubleclickdelay = 68;
    controltime = readgameclock;
    if (openinputdevices() != 0) return 1;

    mousepresent = mouseenabled = joypresent = joyenabled = 0;
    nummouseaxes = nummousebuttons = numjoyaxes = numjoybuttons = 0;
    KEYBOARD_Open();
    nummouseaxes = kMaxMouseAxes;
    nummousebuttons = kMaxMouseButtons;
    capturemouse();

    // In presentdevices, bit value 2 stands for the mouse and 4 for the joystick.
    if (presentdevices & 2) mousepresent = mouseenabled = 1;
    numjoyaxes = joystick.axes < kMaxJoyAxes ? joystick.axes : kMaxJoyAxes;
    // The hat counts as four extra buttons, matching the layout joystickbuttonbits produces, so
    // hat directions can be mapped with CONTROL_MapButton.
    int32_t buttons = joystick.buttons + (joystick.hats > 0 ? 4 : 0);
    numjoybuttons = buttons < kMaxJoyButtons ? buttons : kMaxJoyButtons;
    if (presentdevices & 4) joypresent = joyenabled = 1;
    if (mousepresent) logprintf("CONTROL_Startup: Mouse Present\n");
    if (joypresent) logprintf("CONTROL_Startup: Joystick Present\n");

    std::memset(polledfunctionbits, 0, sizeof(polledfunctionbits));
    std::memset(previouspolledbits, 0, sizeof(previouspolledbits));
    menudirection = 8;
    menurepeattime = 0;
    menubutton0 = menubutton1 = 0;
    for (functionstate_t& s : functionstates) s.used = 0;
    // Bindings made before startup take effect here.
    CONTROL_RefreshKeyMap();
    controlstarted = 1;
    return 0;
}

// Does nothing unless startup succeeded, so a second call is harmless. Key bindings and mappings
// are kept.
void CONTROL_Stop() {
    if (!controlstarted) return;
    releasemouse();
    closejoystick();
    controlstarted = 0;
}

// Takes one input sample. The order matters: old axis values are saved, devices are read, button
// clicks are judged, all sources are merged per function, and finally the key events' live bits
// become the snapshot. The caller's structure is overwritten, not added to.
void CONTROL_PollInput(controlinput_t* input) {
    // Must come before the clearing below, since readjoystick takes its hysteresis from the saved
    // directions.
    std::memcpy(lastmouseaxes, mouseaxes, sizeof(mouseaxes));
    std::memcpy(lastjoyaxes, joyaxes, sizeof(joyaxes));
    std::memset(mouseaxes, 0, sizeof(mouseaxes));
    std::memset(joyaxes, 0, sizeof(joyaxes));
    *input = controlinput_t{};
    bool joy = joyenabled && joystick.handle;
    if (joy) {
        readjoystick();
        for (int32_t i = 0; i < numjoyaxes; i++) addtoaxis(input, joyaxismap[i].analog, joyaxes[i].value);
    }

    int32_t t = controltime();
    // Without the grab or the focus the mask is 0, which clickrule sees as a release, so no button
    // stays down when the window loses the mouse.
    uint32_t mousemask = (mousegrabbed && mouseactive && windowactive) ? controlmousebuttons : 0;
    for (int32_t i = 0; i < nummousebuttons; i++) clickrule(mousebuttons[i], (mousemask >> i) & 1, t);
    if (joy) {
        uint32_t joymask = joystickbuttonbits();
        for (int32_t i = 0; i < numjoybuttons; i++) clickrule(joybuttons[i], (joymask >> i) & 1, t);
    }

    // Starts empty on each poll and is merged with OR, so a function is down as long as any one of
    // its sources is.
    uint8_t mapped[kNumGameFunctions] = {};
    for (int32_t i = 0; i < nummousebuttons; i++) {
        const buttonmap_t& m = mousebuttonmap[i];
        if (m.doubleclicked != kNoFunction && m.doubleclicked < kNumGameFunctions)
            mapped[m.doubleclicked] |= uint8_t(mousebuttons[i].doubleclicked);
        if (m.single != kNoFunction && m.single < kNumGameFunctions) {
            mapped[m.single] |= uint8_t(mousebuttons[i].state);
            if (mousebuttons[i].state) std::printf("%s activated\n", gamefunctionnames[m.single]);
        }
    }
    if (joy) {
        for (int32_t i = 0; i < numjoybuttons; i++) {
            const buttonmap_t& m = joybuttonmap[i];
            if (m.doubleclicked < kNumGameFunctions) mapped[m.doubleclicked] |= uint8_t(joybuttons[i].doubleclicked);
            if (m.single < kNumGameFunctions) mapped[m.single] |= uint8_t(joybuttons[i].state);
        }
        for (int32_t i = 0; i < numjoyaxes; i++) {
            // A negative direction fires digital1 and a positive one digital2; a centred axis
            // fires neither.
            uint8_t f = joyaxes[i].direction < 0 ? joyaxismap[i].digital1
                        : joyaxes[i].direction > 0 ? joyaxismap[i].digital2 : kNoFunction;
            if (f < kNumGameFunctions) mapped[f] = 1;
        }
    }

    std::memcpy(previouspolledbits, polledfunctionbits, sizeof(polledfunctionbits));
    for (int32_t f = 0; f < kNumGameFunctions; f++) {
        functionstate_t& s = functionstates[f];
        bool down = mapped[f] != 0;
        // Keys from functionkeys count only for functions set up by CONTROL_DefineFlag. Mapped
        // buttons and axes count without it.
        if (s.used) {
            // Only scancodes index the key table; a mouse code stored
            // here reaches the function through the button map instead.
            int32_t k1 = functionkeys[f].key1, k2 = functionkeys[f].key2;
            if ((k1 >= 0 && k1 < 256 && keystate[k1]) || (k2 >= 0 && k2 < 256 && keystate[k2])) down = true;
        }
        // A toggle flips in the first poll that finds it up again after a press. While down,
        // buttonheld is 0; the release sets it to 1, which blocks further flips until the next
        // press.
        if (s.toggle) {
            if (down) {
                s.buttonheld = 0;
            } else if (!s.buttonheld) {
                s.buttonheld = 1;
                s.active = !s.active;
            }
        } else {
            s.active = down;
        }
        // The cleared mark lasts until the function is inactive, so it spans the rest of the press
        // during which it was set.
        if (s.cleared && !s.active) s.cleared = 0;
    }

    for (int32_t w = 0; w < 2; w++) {
        // Copy first, then drop the one-shot bits: in the other order a one-shot press would never
        // reach the snapshot. Other bits stay live until their key is released.
        polledfunctionbits[w] = functionbits[w];
        functionbits[w] &= ~oneshotbits[w];
        oneshotbits[w] = 0;
    }
}

// Marks the bound function as down for the next poll; unknown codes and unbound keys are ignored.
// Wheel steps are one-shot whatever they are bound to, because a wheel has no held position.
void CONTROL_KeyPressed(int32_t keycode) {
    if (!validkeycode(keycode)) return;
    int32_t f = keytofunction[keycode];
    if (!validfunction(f)) return;
    setbit(functionbits, f);
    if (keycode == kMouseWheelUp || keycode == kMouseWheelDown || isoneshot(f)) setbit(oneshotbits, f);
}

void CONTROL_KeyReleased(int32_t keycode) {
    if (!validkeycode(keycode)) return;
    int32_t f = keytofunction[keycode];
    if (validfunction(f)) clearbit(functionbits, f);
}

// Touches only the live bits. The snapshot keeps its answers until the next poll.
void CONTROL_ClearLiveBits() {
    std::memset(functionbits, 0, sizeof(functionbits));
}

int CONTROL_ButtonState(int32_t function) {
    return validfunction(function) && testbit(polledfunctionbits, function);
}

// Consumes a press in the current snapshot, so later readers in the same tic do not see it. The
// live bit is left alone, so a key still held shows up again at the next poll unless its function
// is one-shot.
void CONTROL_ClearButton(int32_t function) {
    if (!validfunction(function)) return;
    clearbit(polledfunctionbits, function);
    functionstates[function].cleared = 1;
}

// Enters a function into the scancode path and chooses whether it toggles or follows its keys.
// Calling it again resets the function to inactive.
void CONTROL_DefineFlag(int32_t function, int32_t toggle) {
    if (!validfunction(function)) return;
    functionstate_t& s = functionstates[function];
    s.used = 1;
    s.toggle = toggle != 0;
    s.active = 0;
    // A toggle starts released, so it flips only after a press.
    s.buttonheld = 1;
}

// Builds the name table: characters that name themselves first, then kKeyNames, which overrides on
// a clash. Codes given no name stay null. It has to run before either name lookup can find
// anything.
void CONTROL_InitKeyNames() {
    for (const char*& name : sdlkeynames) name = nullptr;
    for (int32_t c = 33; c < 128; c++) {
        // Punctuation and digits stand for themselves, except codes 37 and 94, which stay unnamed.
        bool own = (c <= 64 && c != 37) || (c >= 91 && c <= 96 && c != 94);
        bool letter = c >= 97 && c <= 122;
        if (!own && !letter) continue;
        // Letters are shown in upper case though their codes are lower case: code 97 becomes "A".
        charnames[c][0] = char(letter ? c - 32 : c);
        charnames[c][1] = 0;
        sdlkeynames[c] = charnames[c];
    }
    for (const keyname& k : kKeyNames) sdlkeynames[k.code] = k.name;
}

// Ignores case and returns the lowest matching code. An unknown or null name gives 0, the same as
// "None", so callers cannot tell the two apart.
int32_t CONTROL_KeyFromName(const char* name) {
    if (!name) return 0;
    for (int32_t k = 0; k < kNumKeyCodes; k++)
        if (sdlkeynames[k] && strcasecmp(sdlkeynames[k], name) == 0) return k;
    return 0;
}

// The result points into static storage, so callers must not free it.
const char* CONTROL_KeyName(int32_t keycode) {
    if (!validkeycode(keycode) || !sdlkeynames[keycode]) return "Undef";
    return sdlkeynames[keycode];
}

int32_t CONTROL_FunctionKey(int32_t function, int32_t slot) {
    if (!validfunction(function) || slot < 0 || slot > 1) return 0;
    return slot == 0 ? keybindings[function].key1 : keybindings[function].key2;
}

// Replaces all bindings, including the user's. keytofunction is not rebuilt here.
void CONTROL_DefaultKeys() {
    CONTROL_ClearKeyBindings();
    for (const defaultkey& d : kDefaultKeys) {
        if (d.key1) CONTROL_BindKey(d.function, 0, d.key1);
        if (d.key2) CONTROL_BindKey(d.function, 1, d.key2);
    }
}

// Gives a key to one slot and takes it from any function that had it, so a key drives one function
// at most. Key code 0 empties the slot. CONTROL_RefreshKeyMap must follow before key events use
// the change.
void CONTROL_BindKey(int32_t function, int32_t slot, int32_t keycode) {
    if (!validfunction(function) || slot < 0 || slot > 1 || !validkeycode(keycode)) return;
    if (keycode != 0) {
        // Has to run before the new key is stored, or it would wipe that too. The function's own
        // other slot is included, so binding the same key to slot 1 moves it out of slot 0.
        for (keybinding_t& b : keybindings) {
            if (b.key1 == keycode) b.key1 = 0;
            if (b.key2 == keycode) b.key2 = 0;
        }
    }
    if (slot == 0) keybindings[function].key1 = keycode;
    else keybindings[function].key2 = keycode;
    if (function == gamefunc_Show_Console) {
        // Keys from the mouse on have no scancode: that slot toggles nothing.
        int32_t scan = keycode < kSdlKeyCount ? sdlkeytoscan[keycode] : 0;
        OSD_SetToggleKeys(scan, slot);
    }
}

void CONTROL_ClearKeyBindings() { std::memset(keybindings, 0, sizeof(keybindings)); }

// Rebuilds the whole map, so keys that lost their binding go back to -1. Should two functions hold
// the same key, the higher function number wins.
void CONTROL_RefreshKeyMap() {
    for (int32_t& f : keytofunction) f = -1;
    for (int32_t f = 0; f < kNumGameFunctions; f++) {
        if (validkeycode(keybindings[f].key1) && keybindings[f].key1) keytofunction[keybindings[f].key1] = f;
        if (validkeycode(keybindings[f].key2) && keybindings[f].key2) keytofunction[keybindings[f].key2] = f;
    }
}

// Unmaps all axes, buttons and scancodes and restores neutral scales. keybindings and the function
// flags are not affected.
void CONTROL_ClearMappings() {
    for (axismap_t& m : mouseaxismap) m = {kNoFunction, kNoFunction, kNoFunction};
    for (axismap_t& m : joyaxismap) m = {kNoFunction, kNoFunction, kNoFunction};
    for (buttonmap_t& m : mousebuttonmap) m = {kNoFunction, kNoFunction};
    for (buttonmap_t& m : joybuttonmap) m = {kNoFunction, kNoFunction};
    for (keybinding_t& k : functionkeys) k = {-1, -1};
    for (int32_t& s : mouseaxisscale) s = 0x10000;
    for (int32_t& s : joyaxisscale) s = 0x10000;
    std::memset(mouseaxes, 0, sizeof(mouseaxes));
    std::memset(lastmouseaxes, 0, sizeof(lastmouseaxes));
    // With its direction forgotten, an axis must pass the wider threshold of 512 again to
    // register.
    std::memset(joyaxes, 0, sizeof(joyaxes));
    std::memset(lastjoyaxes, 0, sizeof(lastjoyaxes));
}

namespace {

// Returns null for an unknown device or an axis out of range, which the mapping calls treat as
// nothing to do.
axismap_t* axisentry(int32_t axis, int32_t device) {
    if (device == controldevice_mouse && axis >= 0 && axis < kMaxMouseAxes) return &mouseaxismap[axis];
    if (device == controldevice_joystick && axis >= 0 && axis < kMaxJoyAxes) return &joyaxismap[axis];
    return nullptr;
}

// Function numbers are stored in one byte; a number out of range becomes kNoFunction instead of
// being cut down to some other function.
uint8_t storedfunction(int32_t function) { return validfunction(function) ? uint8_t(function) : kNoFunction; }

}  // namespace

void CONTROL_MapAnalogAxis(int32_t axis, int32_t analogfunction, int32_t device) {
    axismap_t* m = axisentry(axis, device);
    if (m) m->analog = analogfunction >= 0 && analogfunction <= 5 ? uint8_t(analogfunction) : kNoFunction;
}

// Directions 0 and 2 select the negative side of the axis, 1 and 3 the positive side. Other
// directions are ignored.
void CONTROL_MapDigitalAxis(int32_t axis, int32_t function, int32_t direction, int32_t device) {
    axismap_t* m = axisentry(axis, device);
    if (!m || direction < 0 || direction > 3) return;
    if (direction == 0 || direction == 2) m->digital1 = storedfunction(function);
    else m->digital2 = storedfunction(function);
}

// Single and double-click functions are kept apart. During a double click the poll raises both,
// since the button is also down.
void CONTROL_MapButton(int32_t function, int32_t button, int32_t doubleclicked, int32_t device) {
    buttonmap_t* m = nullptr;
    if (device == controldevice_mouse && button >= 0 && button < kMaxMouseButtons) m = &mousebuttonmap[button];
    if (device == controldevice_joystick && button >= 0 && button < kMaxJoyButtons) m = &joybuttonmap[button];
    if (!m) return;
    if (doubleclicked) m->doubleclicked = storedfunction(function);
    else m->single = storedfunction(function);
}

void CONTROL_SetAnalogAxisScale(int32_t axis, int32_t scale, int32_t device) {
    if (device == controldevice_mouse && axis >= 0 && axis < kMaxMouseAxes) mouseaxisscale[axis] = scale;
    if (device == controldevice_joystick && axis >= 0 && axis < kMaxJoyAxes) joyaxisscale[axis] = scale;
}

// Takes scancodes or mouse codes, unlike CONTROL_BindKey, which takes key codes. Scancodes are
// read from functionkeys at each poll, while a mouse code also enters the function as that
// button's single-click function.
void CONTROL_MapKey(int32_t function, int32_t key1, int32_t key2) {
    if (!validfunction(function)) return;
    int32_t keys[2] = {key1, key2};
    for (int32_t& k : keys) {
        if (k == 0) {
            // The poll skips negative entries, so an empty slot never reads scancode 0.
            k = -1;
        } else if (k >= kMouseCodeBase) {
            // The key names number the middle and right buttons the other way.
            int32_t button = k - kMouseCodeBase;
            // Code 0x10002 therefore lands on button 3, and 0x10003 on button 2.
            if (button == 2) button = 3;
            else if (button == 3) button = 2;
            if (button >= 0 && button < kMaxMouseButtons) mousebuttonmap[button].single = uint8_t(function);
        }
    }
    functionkeys[function] = {keys[0], keys[1]};
}

void CONTROL_PrintAxes() {
    logprintf("nummouseaxes=%ld\n", long(nummouseaxes));
    for (int32_t i = 0; i < nummouseaxes; i++)
        logprintf("axis=%ld analog=%d digital1=%d digital2=%d\n", long(i), mouseaxismap[i].analog,
                  mouseaxismap[i].digital1, mouseaxismap[i].digital2);
    logprintf("numjoyaxes=%ld\n", long(numjoyaxes));
    for (int32_t i = 0; i < numjoyaxes; i++)
        logprintf("axis=%ld analog=%d digital1=%d digital2=%d\n", long(i), joyaxismap[i].analog,
                  joyaxismap[i].digital1, joyaxismap[i].digital2);
}

void CONTROL_PrintFunctionState(int32_t function) {
    if (!validfunction(function)) return;
    const functionstate_t& s = functionstates[function];
    logprintf("function %2ld active=%d used=%d toggle=%d buttonheld=%d cleared=%ld\n", long(function), s.active,
              s.used, s.toggle, s.buttonheld, long(s.cleared));
}

// Keys are printed in hexadecimal, so an empty slot, stored as -1, appears as ffffffff.
void CONTROL_PrintKeyMap() {
    for (int32_t f = 0; f < kNumGameFunctions; f++)
        logprintf("function %2ld key1=%3x key2=%3x\n", long(f), unsigned(functionkeys[f].key1),
                  unsigned(functionkeys[f].key2));
}

// Reports menu commands as events. Directions are 0 up, 2 right, 4 down, 6 left and 8 none. Keys
// are read from their current state, but joystick directions come from the last CONTROL_PollInput,
// so that must keep running while a menu is open.
void CONTROL_GetMenuInput(menuinput_t* input) {
    struct dirkeys {
        int32_t direction;
        uint8_t scan1, scan2;
    };
    static constexpr dirkeys kDirKeys[] = {
        {0, SCAN_UP, SCAN_KPAD8}, {2, SCAN_RIGHT, SCAN_KPAD6}, {4, SCAN_DOWN, SCAN_KPAD2}, {6, SCAN_LEFT, SCAN_KPAD4}};
    int32_t direction = 8;
    // With several direction keys down the last match in the table wins, so left beats the others.
    for (const dirkeys& d : kDirKeys)
        if (keystate[d.scan1] || keystate[d.scan2]) direction = d.direction;
    // The joystick is consulted only when no direction key is down, and its vertical axis goes
    // before the horizontal one.
    if (joyenabled && joystick.handle && direction == 8) {
        if (numjoyaxes > 1 && joyaxes[1].direction) direction = joyaxes[1].direction < 0 ? 0 : 4;
        else if (numjoyaxes > 0 && joyaxes[0].direction) direction = joyaxes[0].direction < 0 ? 6 : 2;
    }
    int32_t t = controltime();
    input->direction = 8;
    if (direction != 8) {
        // A new direction is reported at once, a held one after each delay.
        if (direction != menudirection || t >= menurepeattime) {
            input->direction = direction;
            // 200 milliseconds in ticks: 120 * 200 / 1000 is 24, so a direction first reported at
            // tick 1000 repeats at 1024.
            menurepeattime = t + ticrate * 200 / 1000;
        }
    }
    // Stored even when nothing was reported. Letting go records 8, so pressing the same direction
    // again is reported at once without waiting for the delay.
    menudirection = direction;

    int32_t b0 = keystate[SCAN_SPACE] || keystate[SCAN_ENTER] || keystate[SCAN_KPADENTER];
    int32_t b1 = keystate[SCAN_ESCAPE];
    // Only the change from up to down counts, so a held key confirms or cancels once. The states
    // saved below are what the next call compares with.
    input->button0 = b0 && !menubutton0;
    input->button1 = b1 && !menubutton1;
    menubutton0 = b0;
    menubutton1 = b1;
}
