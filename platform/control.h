// Input control: the 64 game functions, their key bindings, the once-per-tic
// snapshot of the function bits, and the mouse and joystick mapping tables.
#pragma once
#include <cstdint>

constexpr int32_t kNumGameFunctions = 64;
constexpr int32_t kNumKeyCodes = 512;  // SDL key codes, mouse buttons from 324
constexpr int32_t kMaxMouseAxes = 2, kMaxMouseButtons = 6;
constexpr int32_t kMaxJoyAxes = 8, kMaxJoyButtons = 36;
constexpr uint8_t kNoFunction = 127;  // an unmapped axis direction or button

enum gamefunction : int32_t {
    gamefunc_Move_Forward, gamefunc_Move_Backward, gamefunc_Turn_Left, gamefunc_Turn_Right,
    gamefunc_Strafe, gamefunc_Fire, gamefunc_Open, gamefunc_Run,
    gamefunc_AutoRun, gamefunc_Jump, gamefunc_Crouch, gamefunc_Look_Up,
    gamefunc_Look_Down, gamefunc_Look_Left, gamefunc_Look_Right, gamefunc_Strafe_Left,
    gamefunc_Strafe_Right, gamefunc_Aim_Up, gamefunc_Aim_Down, gamefunc_Weapon_1,
    gamefunc_Weapon_2, gamefunc_Weapon_3, gamefunc_Weapon_4, gamefunc_Weapon_5,
    gamefunc_Weapon_6, gamefunc_Weapon_7, gamefunc_Weapon_8, gamefunc_Weapon_9,
    gamefunc_Weapon_10, gamefunc_Inventory, gamefunc_Inventory_Left, gamefunc_Inventory_Right,
    gamefunc_Holo_Kovo, gamefunc_Jetpack, gamefunc_NightVision, gamefunc_MedKit,
    gamefunc_TurnAround, gamefunc_SendMessage, gamefunc_Map, gamefunc_Shrink_Screen,
    gamefunc_Enlarge_Screen, gamefunc_Center_View, gamefunc_Holster_Weapon, gamefunc_Show_Opponents_Weapon,
    gamefunc_Map_Follow_Mode, gamefunc_See_Coop_View, gamefunc_Mouse_Aiming, gamefunc_Toggle_Crosshair,
    gamefunc_Steroids, gamefunc_Quick_Kick, gamefunc_Next_Weapon, gamefunc_Previous_Weapon,
    gamefunc_Show_Console, gamefunc_Quick_Load, gamefunc_Quick_Save, gamefunc_Save_Menu,
    gamefunc_Load_Menu, gamefunc_Help_Menu, gamefunc_Sound_Menu, gamefunc_Next_Track,
    gamefunc_View_Mode, gamefunc_Video_Menu, gamefunc_Quit_Game, gamefunc_Game_Menu,
};

// The names of the 64 functions, as the settings file stores them.
extern const char* const gamefunctionnames[kNumGameFunctions];
// Hat directions (up, up-right, ... up-left) as button bits 1 up, 2 right,
// 4 down, 8 left.
extern const uint8_t hatdirectionmasks[8];
// "$mouse0" to "$mouse8".
extern const char* const mousebuttonnames[9];

// Two key codes per function (0 = none).
struct keybinding_t {
    int32_t key1, key2;
};
extern keybinding_t keybindings[kNumGameFunctions];
// The function of each key code, -1 for none.
extern int32_t keytofunction[kNumKeyCodes];
// Display names of the key codes; null for unnamed ("Undef").
extern const char* sdlkeynames[kNumKeyCodes];

// Live bits (set while a bound key is held), one-shot bits since the last
// poll, and the snapshot the game reads with the one before it.
extern uint32_t functionbits[2];
extern uint32_t oneshotbits[2];
extern uint32_t polledfunctionbits[2];
extern uint32_t previouspolledbits[2];

struct functionstate_t {
    uint8_t active;      // the function is on
    uint8_t used;        // its scancode keys are polled
    uint8_t toggle;      // a release flips it
    uint8_t buttonheld;  // the release since the last flip was seen
    int32_t cleared;     // taken by the game; removed once inactive
};
extern functionstate_t functionstates[kNumGameFunctions];
// Scancode keys polled for functions marked used (-1 = none).
extern keybinding_t functionkeys[kNumGameFunctions];

struct axismap_t {
    uint8_t analog;    // analog function 0..5, or 127
    uint8_t digital1;  // function of the negative direction, or 127
    uint8_t digital2;  // function of the positive direction, or 127
};
struct buttonmap_t {
    uint8_t single;         // function while held, or 127
    uint8_t doubleclicked;  // function while a double click is held, or 127
};
extern axismap_t mouseaxismap[kMaxMouseAxes];
extern axismap_t joyaxismap[kMaxJoyAxes];
extern buttonmap_t mousebuttonmap[kMaxMouseButtons];
extern buttonmap_t joybuttonmap[kMaxJoyButtons];
extern int32_t mouseaxisscale[kMaxMouseAxes];
extern int32_t joyaxisscale[kMaxJoyAxes];

// The six axis sums of one poll.
struct controlinput_t {
    int32_t strafing;   // analog function 1
    int32_t elevation;  // 3
    int32_t moving;     // 5
    int32_t turning;    // 0
    int32_t looking;    // 2
    int32_t rolling;    // 4
};

enum controldevice : int32_t { controldevice_mouse, controldevice_joystick };

extern int32_t mousepresent, mouseenabled;
extern int32_t joypresent, joyenabled;
extern int32_t controlstarted;
// The mouse buttons the click rule reads (bit n - 1 for button n). Nothing
// in this program feeds it, so mapped mouse buttons read as up.
extern uint32_t controlmousebuttons;
// The clock of double clicks and of the menu reader's repeat, in ticks.
extern int32_t (*controltime)();

// Starts the layer; 0, or 1 when the keyboard cannot start.
int CONTROL_Startup();
void CONTROL_Stop();
// Once per tic: the axes into the record, the function states, and the
// snapshot polledfunctionbits.
void CONTROL_PollInput(controlinput_t* input);

// The event pump's key bits for a key code (mouse button n as 323 + n).
// Codes outside the key table are refused.
void CONTROL_KeyPressed(int32_t keycode);
void CONTROL_KeyReleased(int32_t keycode);
// Clears every live bit.
void CONTROL_ClearLiveBits();
// 1 while the function is set in the snapshot.
int CONTROL_ButtonState(int32_t function);
// Clears the function's snapshot bit after use and marks it cleared.
void CONTROL_ClearButton(int32_t function);
// Marks a function as polled through its scancode keys.
void CONTROL_DefineFlag(int32_t function, int32_t toggle);

void CONTROL_InitKeyNames();
// The key code whose name equals the text ignoring case; 0 when none.
int32_t CONTROL_KeyFromName(const char* name);
// The name of a key code; "Undef" when it has none.
const char* CONTROL_KeyName(int32_t keycode);
// The key in a function's slot (0 or 1); 0 when none or out of range.
int32_t CONTROL_FunctionKey(int32_t function, int32_t slot);

void CONTROL_DefaultKeys();
// Binds a key code to a slot, taking it from every other function and slot.
void CONTROL_BindKey(int32_t function, int32_t slot, int32_t keycode);
void CONTROL_ClearKeyBindings();
// Recomputes keytofunction from keybindings.
void CONTROL_RefreshKeyMap();

void CONTROL_ClearMappings();
void CONTROL_MapAnalogAxis(int32_t axis, int32_t analogfunction, int32_t device);
// Direction 0 or 2 sets the negative function, 1 or 3 the positive.
void CONTROL_MapDigitalAxis(int32_t axis, int32_t function, int32_t direction, int32_t device);
void CONTROL_MapButton(int32_t function, int32_t button, int32_t doubleclicked, int32_t device);
void CONTROL_SetAnalogAxisScale(int32_t axis, int32_t scale, int32_t device);
// The scancode keys of a function; a mouse code 0x10000 + n maps mouse button n.
void CONTROL_MapKey(int32_t function, int32_t key1, int32_t key2);

// Debug dumps through logprintf.
void CONTROL_PrintAxes();
void CONTROL_PrintFunctionState(int32_t function);
void CONTROL_PrintKeyMap();

// The menu reader: direction 0 up, 2 right, 4 down, 6 left, 8 none, and two
// buttons (accept, cancel), with a repeat delay for held directions.
struct menuinput_t {
    int32_t direction;
    int32_t button0, button1;
};
void CONTROL_GetMenuInput(menuinput_t* input);
