// The event pump: keys by scancode, typed characters, mouse motion and
// grab, the quit request, and the key identities (scancodes and names).
#pragma once
#include <csignal>
#include <cstdint>

struct _SDL_Joystick;

// Scancodes are set-1 make codes of a US keyboard; keys with the 0xE0
// prefix have 0x80 added; 0 means no key.
constexpr int32_t kSdlKeyCount = 323;  // SDL key codes that can have a scancode
constexpr int32_t kMouseKeyBase = 323;  // mouse button n is key code 323 + n
constexpr int32_t kCharRingSize = 64;

// Scancodes (set-1 make codes, extended keys 0x80 | code) of the keys the
// console, the input layer and the game name; the key-name table below
// holds them all.
constexpr uint8_t SCAN_ESCAPE = 0x01, SCAN_BACKSPACE = 0x0e, SCAN_TAB = 0x0f, SCAN_ENTER = 0x1c,
                  SCAN_LEFTCTRL = 0x1d, SCAN_LEFTSHIFT = 0x2a, SCAN_RIGHTSHIFT = 0x36, SCAN_SPACE = 0x39,
                  SCAN_CAPSLOCK = 0x3a, SCAN_NUMLOCK = 0x45, SCAN_KPAD8 = 0x48, SCAN_KPAD4 = 0x4b,
                  SCAN_KPAD6 = 0x4d, SCAN_KPAD2 = 0x50, SCAN_KPADENTER = 0x9c, SCAN_RIGHTCTRL = 0x9d,
                  SCAN_HOME = 0xc7, SCAN_UP = 0xc8, SCAN_PAGEUP = 0xc9, SCAN_LEFT = 0xcb, SCAN_RIGHT = 0xcd,
                  SCAN_END = 0xcf, SCAN_DOWN = 0xd0, SCAN_PAGEDOWN = 0xd1, SCAN_INSERT = 0xd2,
                  SCAN_DELETE = 0xd3;

// The scancode of each SDL key code (0 = none).
extern uint8_t sdlkeytoscan[kSdlKeyCount];
// 1 while the key of that scancode is down; readers may clear entries.
extern uint8_t keystate[256];
// The ring of typed characters below 128; read == write means empty.
extern char charring[kCharRingSize];
extern int32_t charringread;
extern int32_t charringwrite;
// SDL's key names by scancode.
extern char scannames[256][24];
// Scancode of the last key pressed.
extern int32_t lastscan;

extern uint8_t windowactive;   // 1 while the window has the input focus
extern uint8_t mouseactive;    // 1 between capturemouse and releasemouse
extern uint8_t mousegrabbed;   // 1 while grabbed, or a grab waits for the focus
extern uint8_t presentdevices;  // 1 keyboard, 2 mouse, 4 joystick
extern int32_t mousemotionx, mousemotiony;  // pixels since the last read
extern double mouseaimx, mouseaimy;         // motion waiting for the aim conversion
extern int32_t skipmousemotion;             // motion is ignored until the first pump ends
extern double mousesensitivity, looksensitivity;
extern double turnclamp, lookclamp;
extern uint8_t quitevent;  // the window was asked to close
// The signal (SIGTERM or SIGINT) that asked the program to end; 0 for none.
extern volatile std::sig_atomic_t terminationsignal;
// Has SIGTERM and SIGINT end the program orderly at the next pump (the
// platform's endprogram entry) in place of SDL's closing of the window.
void catchterminationsignals();

// The joystick: never opened here, so the handle stays null and counts 0.
struct joystick_t {
    _SDL_Joystick* handle;
    int32_t axes, buttons, hats;
};
extern joystick_t joystick;

// One row of the fixed key-name table.
struct keyscanname_t {
    const char* name;
    uint8_t scancode;
};
extern const keyscanname_t keyscannames[101];

using keycallback_t = void (*)(int32_t scancode, int32_t pressed);

// Handles every pending event; -1 when a focus change or a quit was among
// them, else 0. Returns as soon as the queue is empty.
int pumpevents();
// Fills sdlkeytoscan.
void initscancodemap();
// Starts keyboard and mouse input; 0.
int openinputdevices();

// Typed characters: 1 when one waits; the oldest (0 when none); empty the ring.
int KEYBOARD_CharWaiting();
char KEYBOARD_NextTypedChar();
void KEYBOARD_FlushTyped();
int typedcharwaiting();
char nexttypedchar();
void flushtypedchars();

// The routine called for every key event the console does not take.
void setkeycallback(keycallback_t callback);
void KEYBOARD_Open();
void KEYBOARD_Close();
// Stores the scancode in lastscan on a press.
void KEYBOARD_RecordScan(int32_t scancode, int32_t pressed);
// Marks every key up and clears the live game-function bits.
void KEYBOARD_ReleaseAll();

// SDL's name of a scancode, or null for 256 and above.
const char* scancodename(int32_t scancode);
// The scancode of a key-table name ignoring case, 0x10000 + n for
// "$mouse<n>", otherwise 0.
int32_t KEYBOARD_CodeFromName(const char* name);
// The key-table name of a scancode, "$mouse<n>" for 0x10000 + n (n 0..8),
// otherwise the empty text.
const char* KEYBOARD_NameFromCode(int32_t code);

// Mouse grab and motion.
void capturemouse();
int MOUSE_Capture();  // also: 1 when a mouse is present
void releasemouse();
void MOUSE_Release();
void setmousegrab(int32_t grab);
// Motion since the last read while grabbed and active; 0, 0 otherwise.
void MOUSE_ReadMotion(int32_t* x, int32_t* y);
void readmousemotion(int32_t* x, int32_t* y);
// The mouse buttons pressed since the last clear (bit n - 1 for button n).
uint32_t MOUSE_GetButtons();
void MOUSE_ClearButtons();
void clearmouseaim();
// Adds the waiting mouse motion to the turn and look speeds of an input
// record, with the game's mouse settings.
void addmouseaim(int8_t* turnspeed, int8_t* lookspeed);
// Sensitivity as a 16.16 value.
void setmousesensitivity(int32_t value);
int32_t getmousesensitivity();

// Releases the mouse and closes the joystick if one is open.
void closejoystick();
// "Axis %d", "Button %d" or "Hat %d" (kind 0, 1, 2) in one static buffer,
// or null for another kind or an index beyond the controls present.
const char* joystickcontrolname(int32_t kind, int32_t index);
