// The event pump, keyboard state, typed characters, mouse grab and aim.
#include "platform/events.h"

#include <SDL.h>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/clock.h"
#include "platform/control.h"
#include "platform/hooks.h"
#include "platform/osd.h"
#include "platform/video.h"

// Turns SDL events into state the game polls: key states, typed characters, mouse motion, buttons
// and aim. pumpevents drains the queue, and dispatchevent offers each event to the menu hook
// before the game's own state sees it. A release that arrives in the same pass as its press is
// held back one pass, and the key pressed last is repeated from here. initscancodemap has to run
// before openinputdevices, which reads the scancode map to fill the key names. The typed ring,
// motion totals and button bits keep collecting until their readers or a clear empty them.
uint8_t sdlkeytoscan[kSdlKeyCount];
uint8_t keystate[256];
char charring[kCharRingSize];
int32_t charringread = 0;
int32_t charringwrite = 0;
char scannames[256][24];
int32_t lastscan = 0;

uint8_t windowactive = 1;
uint8_t mouseactive = 0;
// While the window is active and the mouse captured, this is the grab SDL reported. Otherwise it
// only records that a grab is wanted, and a later click takes it.
uint8_t mousegrabbed = 0;
uint8_t presentdevices = 0;
// The same motion is summed twice because the two readers empty their totals separately:
// MOUSE_ReadMotion takes the first pair, addmouseaim the second.
int32_t mousemotionx = 0, mousemotiony = 0;
double mouseaimx = 0.0, mouseaimy = 0.0;
// Motion is ignored until the first pumpevents pass has ended, so whatever was queued before it
// does not move the view.
int32_t skipmousemotion = 1;
double mousesensitivity = 10.0;
double looksensitivity = 13.0;
double turnclamp = 1000.0;
double lookclamp = 1000.0;
uint8_t quitevent = 0;
joystick_t joystick = {nullptr, 0, 0, 0};
volatile std::sig_atomic_t terminationsignal = 0;

const keyscanname_t keyscannames[101] = {
    {"Escape", 0x01}, {"1", 0x02},       {"2", 0x03},      {"3", 0x04},      {"4", 0x05},       {"5", 0x06},
    {"6", 0x07},      {"7", 0x08},       {"8", 0x09},      {"9", 0x0a},      {"0", 0x0b},       {"-", 0x0c},
    {"=", 0x0d},      {"BakSpc", 0x0e},  {"Tab", 0x0f},    {"Q", 0x10},      {"W", 0x11},       {"E", 0x12},
    {"R", 0x13},      {"T", 0x14},       {"Y", 0x15},      {"U", 0x16},      {"I", 0x17},       {"O", 0x18},
    {"P", 0x19},      {"[", 0x1a},       {"]", 0x1b},      {"Enter", 0x1c},  {"LCtrl", 0x1d},   {"A", 0x1e},
    {"S", 0x1f},      {"D", 0x20},       {"F", 0x21},      {"G", 0x22},      {"H", 0x23},       {"J", 0x24},
    {"K", 0x25},      {"L", 0x26},       {";", 0x27},      {"'", 0x28},      {"`", 0x29},       {"LShift", 0x2a},
    {"\\", 0x2b},     {"Z", 0x2c},       {"X", 0x2d},      {"C", 0x2e},      {"V", 0x2f},       {"B", 0x30},
    {"N", 0x31},      {"M", 0x32},       {",", 0x33},      {".", 0x34},      {"/", 0x35},       {"RShift", 0x36},
    {"Kpad*", 0x37},  {"LAlt", 0x38},    {"Space", 0x39},  {"CapLck", 0x3a}, {"F1", 0x3b},      {"F2", 0x3c},
    {"F3", 0x3d},     {"F4", 0x3e},      {"F5", 0x3f},     {"F6", 0x40},     {"F7", 0x41},      {"F8", 0x42},
    {"F9", 0x43},     {"F10", 0x44},     {"NumLck", 0x45}, {"ScrLck", 0x46}, {"Kpad7", 0x47},   {"Kpad8", 0x48},
    {"Kpad9", 0x49},  {"Kpad-", 0x4a},   {"Kpad4", 0x4b},  {"Kpad5", 0x4c},  {"Kpad6", 0x4d},   {"Kpad+", 0x4e},
    {"Kpad1", 0x4f},  {"Kpad2", 0x50},   {"Kpad3", 0x51},  {"Kpad0", 0x52},  {"Kpad.", 0x53},   {"F11", 0x57},
    {"F12", 0x58},    {"KpdEnt", 0x9c},  {"RCtrl", 0x9d},  {"Kpad/", 0xb5},  {"RAlt", 0xb8},    {"PrtScn", 0xb7},
    {"Pause", 0xc5},  {"Home", 0xc7},    {"Up", 0xc8},     {"PgUp", 0xc9},   {"Left", 0xcb},    {"Right", 0xcd},
    {"End", 0xcf},    {"Down", 0xd0},    {"PgDn", 0xd1},   {"Insert", 0xd2}, {"Delete", 0xd3},
};

namespace {

// Lies above the scancodes 0 to 255, so one integer can hold either kind: button name 2 has code
// 0x10002.
constexpr int32_t kMouseCodeBase = 0x10000;  // key-name codes of mouse buttons

// SDL key code to scancode; every code not listed has none. A shifted
// character shares the scancode of the key that carries it on a US keyboard.
struct scanrow {
    int32_t sdlkey;
    uint8_t scancode;
};
// Each sdlkey must be below kSdlKeyCount, as initscancodemap uses it as an index without a check.
// Shared keys look like 33 and 49, "!" and "1", which both give 0x02.
constexpr scanrow kScanRows[] = {
    {8, 0x0e},   {9, 0x0f},   {13, 0x1c},  {19, 0x59},  {27, 0x01},  {32, 0x39},  {33, 0x02},  {34, 0x28},
    {35, 0x04},  {36, 0x05},  {37, 0x06},  {38, 0x08},  {39, 0x28},  {40, 0x0a},  {41, 0x0b},  {42, 0x09},
    {43, 0x0d},  {44, 0x33},  {45, 0x0c},  {46, 0x34},  {47, 0x35},  {48, 0x0b},  {49, 0x02},  {50, 0x03},
    {51, 0x04},  {52, 0x05},  {53, 0x06},  {54, 0x07},  {55, 0x08},  {56, 0x09},  {57, 0x0a},  {58, 0x27},
    {59, 0x27},  {60, 0x33},  {61, 0x0d},  {62, 0x34},  {63, 0x35},  {64, 0x03},  {91, 0x1a},  {92, 0x2b},
    {93, 0x1b},  {94, 0x07},  {95, 0x0c},  {96, 0x29},  {97, 0x1e},  {98, 0x30},  {99, 0x2e},  {100, 0x20},
    {101, 0x12}, {102, 0x21}, {103, 0x22}, {104, 0x23}, {105, 0x17}, {106, 0x24}, {107, 0x25}, {108, 0x26},
    {109, 0x32}, {110, 0x31}, {111, 0x18}, {112, 0x19}, {113, 0x10}, {114, 0x13}, {115, 0x1f}, {116, 0x14},
    {117, 0x16}, {118, 0x2f}, {119, 0x11}, {120, 0x2d}, {121, 0x15}, {122, 0x2c}, {127, 0xd3}, {256, 0x52},
    {257, 0x4f}, {258, 0x50}, {259, 0x51}, {260, 0x4b}, {261, 0x4c}, {262, 0x4d}, {263, 0x47}, {264, 0x48},
    {265, 0x49}, {266, 0x53}, {267, 0xb5}, {268, 0x37}, {269, 0x4a}, {270, 0x4e}, {271, 0x9c}, {273, 0xc8},
    {274, 0xd0}, {275, 0xcd}, {276, 0xcb}, {277, 0xd2}, {278, 0xc7}, {279, 0xcf}, {280, 0xc9}, {281, 0xd1},
    {282, 0x3b}, {283, 0x3c}, {284, 0x3d}, {285, 0x3e}, {286, 0x3f}, {287, 0x40}, {288, 0x41}, {289, 0x42},
    {290, 0x43}, {291, 0x44}, {292, 0x57}, {293, 0x58}, {300, 0x45}, {301, 0x3a}, {302, 0x46}, {303, 0x36},
    {304, 0x2a}, {305, 0x9d}, {306, 0x1d}, {307, 0xb8}, {308, 0x38}, {311, 0xdb}, {312, 0xdc}, {316, 0xfe},
    {317, 0x54}, {318, 0xb7}, {319, 0xdd},
};

keycallback_t keycallback = nullptr;

// Keys released in the same pass that pressed them: their release is handled
// at the start of the next pass, so a quick tap is seen by one poll.
constexpr int32_t kMaxDeferred = 32;
SDL_KeyboardEvent deferredreleases[kMaxDeferred];
int32_t deferredcount = 0;
// Mouse buttons pressed since the last clear, one bit per button.
uint32_t mousebuttonspressed = 0;
// Cleared at the start of each pass before the held releases are replayed; otherwise handlekey
// would defer them again.
uint8_t pressedthispass[kSdlKeyCount];

// Mouse buttons released in the pass that pressed them, likewise (not the
// wheel, whose bits the input layer clears after one poll).
uint32_t buttonsdeferred = 0;
uint32_t buttonspressedthispass = 0;

// Key repeat is made here rather than by SDL: the SDL 1.2 layer over SDL 2
// keeps repeating a key whose press and release it took in one pump, until
// the next key event. The key pressed last repeats while it is held, after
// the delay and then once a pass at most every interval.
constexpr uint32_t kRepeatDelay = 250;
constexpr uint32_t kRepeatInterval = 30;
// The whole event is kept, so a repeat carries its character too and types it again.
SDL_Event repeatevent;
bool repeating = false;
uint32_t repeatdue = 0;

// Sees events before the menu hook does, so a key used in a menu repeats there as well. If A is
// held and B pressed, B takes over; letting go of A changes nothing, and letting go of B ends the
// repeat without going back to A.
void trackrepeat(const SDL_Event& event) {
    if (event.type == SDL_KEYDOWN) {
        repeatevent = event;
        repeating = true;
        repeatdue = currentmilliseconds() + kRepeatDelay;
    } else if (event.type == SDL_KEYUP) {
        if (repeating && repeatevent.key.keysym.sym == event.key.keysym.sym) repeating = false;
    } else if (event.type == SDL_ACTIVEEVENT && (event.active.state & SDL_APPINPUTFOCUS) && !event.active.gain) {
        // Once focus is gone the key's release may never arrive, and the key would repeat without
        // end.
        repeating = false;
    }
}

// Shifting a 32-bit value by 32 or more is undefined, so higher button numbers stay out of the
// masks.
bool isbutton(uint8_t button) { return button < 32; }

// Cancels pending releases of a key that went down again, which would otherwise let go of a held
// key in the next pass. The last entry fills the gap and the index steps back to test it: dropping
// 97 from 97, 98, 97 moves the last 97 to the front, drops that too and leaves 98.
void dropdeferred(int32_t sdlkey) {
    for (int32_t i = 0; i < deferredcount; i++)
        if (int32_t(deferredreleases[i].keysym.sym) == sdlkey) deferredreleases[i--] = deferredreleases[--deferredcount];
}

void addtypedchar(uint16_t unicode) {
    // Zero means the key produced no character; codes above 127 are not kept.
    if (unicode == 0 || unicode >= 128) return;
    // One slot always stays empty, since equal read and write positions mean an empty ring.
    int32_t next = (charringwrite + 1) % kCharRingSize;
    if (next == charringread) return;  // full: the new character is dropped
    charring[charringwrite] = char(unicode);
    charringwrite = next;
}

void clearaccumulators() {
    mousemotionx = mousemotiony = 0;
    mouseaimx = mouseaimy = 0.0;
}

// Asks SDL for the grab; mousegrabbed follows what SDL reports and the
// cursor shows exactly when input is not grabbed.
void applygrab(bool grab) {
    // The answer may differ from the request. If SDL refuses the grab, mousegrabbed becomes 0 and
    // the cursor stays visible.
    SDL_GrabMode mode = videograbinput(grab ? SDL_GRAB_ON : SDL_GRAB_OFF);
    mousegrabbed = mode == SDL_GRAB_ON;
    videoshowcursor(mousegrabbed ? SDL_DISABLE : SDL_ENABLE);
}

int32_t scancodeof(int32_t sdlkey) { return sdlkey >= 0 && sdlkey < kSdlKeyCount ? sdlkeytoscan[sdlkey] : 0; }

// Handles presses, releases, repeats and replayed releases alike. When the deferral queue is full,
// a release takes effect at once instead of being lost.
void handlekey(const SDL_KeyboardEvent& key, bool pressed) {
    int32_t k = int32_t(key.keysym.sym);
    if (k >= 0 && k < kSdlKeyCount) {
        if (pressed) {
            dropdeferred(k);
            pressedthispass[k] = 1;
        } else if (pressedthispass[k] && deferredcount < kMaxDeferred) {
            deferredreleases[deferredcount++] = key;
            return;
        }
    }
    // Escape skips the control layer, and its state is set even when the OSD takes the key.
    if (k == 27) keystate[SCAN_ESCAPE] = pressed;
    else if (pressed) CONTROL_KeyPressed(k);
    else CONTROL_KeyReleased(k);
    // Done before the OSD is asked, so the character enters the ring even if the OSD uses the key.
    if (pressed) addtypedchar(key.keysym.unicode);
    int32_t s = scancodeof(k);
    // A result of 0 means the OSD kept the key: neither keystate nor the callback learns of it.
    // Keys without a scancode share index 0.
    if (OSD_ProcessKey(s, pressed) != 0) {
        keystate[s] = pressed;
        if (keycallback) keycallback(s, pressed);
    }
}

// One event as the pump takes it: the menus first, then the game's state.
// Returns -1 for a focus change or a quit, else 0.
int dispatchevent(SDL_Event& event) {
    // Losing focus frees the grab but leaves mousegrabbed set, so the first click afterwards takes
    // it back. This comes before the menu hook so that a click on a menu does so too.
    if (event.type == SDL_MOUSEBUTTONDOWN && mousegrabbed && mouseactive &&
        videograbinput(SDL_GRAB_QUERY) != SDL_GRAB_ON)
        applygrab(true);
    if (platformhooks.menuevent(&event)) {
        // Aim collected before a menu took the event must not turn the view later.
        mouseaimx = mouseaimy = 0.0;
        return 0;
    }
    switch (event.type) {
    case SDL_ACTIVEEVENT:
        if (event.active.state & SDL_APPINPUTFOCUS) {
            windowactive = event.active.gain ? 1 : 0;
            if (!event.active.gain && mousegrabbed && mouseactive) {
                // SDL is called directly because applygrab would clear mousegrabbed, and with it
                // the wish to grab again.
                videograbinput(SDL_GRAB_OFF);
                videoshowcursor(SDL_ENABLE);
            }
            return -1;
        }
        break;
    case SDL_KEYDOWN:
        handlekey(event.key, true);
        break;
    case SDL_KEYUP:
        handlekey(event.key, false);
        break;
    case SDL_MOUSEMOTION:
        if (skipmousemotion) break;
        if (!windowactive) {
            mouseaimx = mouseaimy = 0.0;
            break;
        }
        mousemotionx += event.motion.xrel;
        mousemotiony += event.motion.yrel;
        mouseaimx += event.motion.xrel;
        mouseaimy += event.motion.yrel;
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (isbutton(event.button.button)) {
            // These masks use the button number itself as the bit. A new press also cancels a
            // release still waiting from earlier in the pass.
            buttonspressedthispass |= 1u << event.button.button;
            buttonsdeferred &= ~(1u << event.button.button);
        }
        CONTROL_KeyPressed(kMouseKeyBase + event.button.button);
        // Here button 1 is bit 0. The bit outlasts the release and goes only with
        // MOUSE_ClearButtons, so a short click is still noticed.
        if (event.button.button >= 1 && event.button.button <= 32)
            mousebuttonspressed |= 1u << (event.button.button - 1);
        break;
    case SDL_MOUSEBUTTONUP:
        // The wheel's bits are cleared by the input layer after one poll.
        if (event.button.button == SDL_BUTTON_WHEELUP || event.button.button == SDL_BUTTON_WHEELDOWN) break;
        if (isbutton(event.button.button) && (buttonspressedthispass & (1u << event.button.button))) {
            buttonsdeferred |= 1u << event.button.button;
            break;
        }
        CONTROL_KeyReleased(kMouseKeyBase + event.button.button);
        break;
    case SDL_QUIT:
        quitevent = 1;
        return -1;
    default:
        break;
    }
    return 0;
}

// Only stores the number, because little else is allowed inside a signal handler; pumpevents acts
// on it.
void notetermination(int signal) { terminationsignal = signal; }

}  // namespace

void catchterminationsignals() {
    struct sigaction action {};
    action.sa_handler = notetermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a read waiting on the terminal ends too
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// Returns -1 if any event of the pass was a focus change or a quit, but still drains the whole
// queue. Music refill and the clock run even when no event came.
int pumpevents() {
    if (terminationsignal) {
        logprintf("Ending on signal %d.\n", int(terminationsignal));
        // Cleared first, so that pumping events during shutdown would not start the shutdown
        // again.
        terminationsignal = 0;
        platformhooks.endprogram();
    }
    int result = 0;
    // The count is taken and reset, and the press marks cleared, before the replay. handlekey then
    // finds no press in this pass and cannot write into the array being read.
    int32_t released = deferredcount;
    deferredcount = 0;
    std::memset(pressedthispass, 0, sizeof(pressedthispass));
    for (int32_t i = 0; i < released; i++) handlekey(deferredreleases[i], false);
    // Copied for the same reason: presses and releases from the queue below start with empty
    // masks.
    const uint32_t buttons = buttonsdeferred;
    buttonsdeferred = buttonspressedthispass = 0;
    for (int32_t n = 0; n < 32; n++)
        if (buttons & (1u << n)) CONTROL_KeyReleased(kMouseKeyBase + n);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        trackrepeat(event);
        if (dispatchevent(event) != 0) result = -1;
    }
    // The signed difference stays right when the millisecond counter wraps: at time 5 with
    // 0xFFFFFFFB due, it is 10, so the repeat is due.
    if (repeating && int32_t(currentmilliseconds() - repeatdue) >= 0) {
        // Counted from now rather than from the old due time, so a pass of 100 ms yields one
        // repeat and not a burst of three.
        repeatdue = currentmilliseconds() + kRepeatInterval;
        SDL_Event repeat = repeatevent;
        // Bypasses trackrepeat, which would take the repeat for a new press and start the 250 ms
        // delay again. The menu hook gets a pointer to the event, hence the copy.
        dispatchevent(repeat);
    }
    platformhooks.refillmusic();
    advanceclock();
    skipmousemotion = 0;
    return result;
}

void initscancodemap() {
    std::memset(sdlkeytoscan, 0, sizeof(sdlkeytoscan));
    for (const scanrow& r : kScanRows) sdlkeytoscan[r.sdlkey] = r.scancode;
}

int openinputdevices() {
    // SDL's own repeat stays off: the pump repeats keys itself.
    repeating = false;
    presentdevices |= 1 | 2;
    mousegrabbed = 0;
    // SDL 1.2 leaves the unicode field at 0 unless this is on, and no typed characters would be
    // recorded.
    SDL_EnableUNICODE(1);
    std::memset(scannames, 0, sizeof(scannames));
    // Where keys share a scancode, the highest SDL code is written last and its name stays: for
    // 0x02 that is key 49, not 33.
    for (int32_t k = 0; k < kSdlKeyCount; k++) {
        int32_t s = sdlkeytoscan[k];
        if (!s) continue;
        const char* name = SDL_GetKeyName(SDLKey(k));
        std::snprintf(scannames[s], sizeof(scannames[s]), "%s", name ? name : "");
    }
    return 0;
}

int KEYBOARD_CharWaiting() { return charringread != charringwrite; }

// Returns 0 for an empty ring, which is unambiguous because addtypedchar never stores a 0.
char KEYBOARD_NextTypedChar() {
    if (charringread == charringwrite) return 0;
    char c = charring[charringread];
    charringread = (charringread + 1) % kCharRingSize;
    return c;
}

void KEYBOARD_FlushTyped() { charringread = charringwrite = 0; }

int typedcharwaiting() { return KEYBOARD_CharWaiting(); }
char nexttypedchar() { return KEYBOARD_NextTypedChar(); }
void flushtypedchars() { KEYBOARD_FlushTyped(); }

void setkeycallback(keycallback_t callback) { keycallback = callback; }
// From here on, handlekey reports each key the OSD lets through to KEYBOARD_RecordScan.
void KEYBOARD_Open() { setkeycallback(KEYBOARD_RecordScan); }
void KEYBOARD_Close() { setkeycallback(nullptr); }

// Releases are ignored, so lastscan keeps the latest press until KEYBOARD_ReleaseAll clears it.
void KEYBOARD_RecordScan(int32_t scancode, int32_t pressed) {
    if (pressed) lastscan = scancode;
}

// Pending releases are dropped as well, since the state they would clear is already cleared. Typed
// characters stay; KEYBOARD_FlushTyped removes those.
void KEYBOARD_ReleaseAll() {
    deferredcount = 0;
    buttonsdeferred = 0;
    std::memset(keystate, 0, sizeof(keystate));
    lastscan = 0;
    CONTROL_ClearLiveBits();
}

// Null only for a number out of range; a scancode that no key maps to gives an empty string. The
// pointer leads into scannames and is not the caller's to free.
const char* scancodename(int32_t scancode) {
    if (scancode < 0 || scancode >= 256) return nullptr;
    return scannames[scancode];
}

// Key names match in any case, mouse names only exactly. 0 means unknown, as no named key has
// scancode 0.
int32_t KEYBOARD_CodeFromName(const char* name) {
    if (!name) return 0;
    for (const keyscanname_t& row : keyscannames)
        if (strcasecmp(row.name, name) == 0) return row.scancode;
    // Only the mouse buttons that have a name: "$mouse0" to "$mouse8".
    for (int32_t n = 0; n < 9; n++)
        if (std::strcmp(name, mousebuttonnames[n]) == 0) return kMouseCodeBase + n;
    return 0;
}

const char* KEYBOARD_NameFromCode(int32_t code) {
    for (const keyscanname_t& row : keyscannames)
        if (row.scancode == code) return row.name;
    if (code >= kMouseCodeBase && code <= kMouseCodeBase + 8) return mousebuttonnames[code - kMouseCodeBase];
    return "";
}

// Without focus the grab is only noted, and the click check in dispatchevent takes it later.
// Motion from before the capture is discarded.
void capturemouse() {
    mouseactive = 1;
    if (!windowactive) {
        mousegrabbed = 1;
    } else if (!mousegrabbed) {
        applygrab(true);
    }
    clearaccumulators();
}

int MOUSE_Capture() {
    capturemouse();
    return (presentdevices & 2) != 0;
}

// mouseactive is cleared last because the test above it needs the old value. Without focus there
// is no SDL call, as the focus change already gave the grab back.
void releasemouse() {
    if (windowactive && mouseactive) {
        if (mousegrabbed) applygrab(false);
    } else {
        mousegrabbed = 0;
    }
    clearaccumulators();
    mouseactive = 0;
}

void MOUSE_Release() { releasemouse(); }

// Asks SDL only when the state really changes, but drops collected motion in either case.
void setmousegrab(int32_t grab) {
    if (!windowactive || !mouseactive) {
        mousegrabbed = grab ? 1 : 0;
    } else if ((grab != 0) != (mousegrabbed != 0)) {
        applygrab(grab != 0);
    }
    clearaccumulators();
}

// Reading empties the totals. While the mouse is not in use it reports zeros and leaves the totals
// alone.
void MOUSE_ReadMotion(int32_t* x, int32_t* y) {
    if (mousegrabbed && windowactive && mouseactive) {
        *x = mousemotionx;
        *y = mousemotiony;
        mousemotionx = mousemotiony = 0;
    } else {
        *x = *y = 0;
    }
}

void readmousemotion(int32_t* x, int32_t* y) { MOUSE_ReadMotion(x, y); }

uint32_t MOUSE_GetButtons() { return mousebuttonspressed; }
void MOUSE_ClearButtons() { mousebuttonspressed = 0; }

void clearmouseaim() { mouseaimx = mouseaimy = 0.0; }

// Adds the collected aim to both speeds, keeping them within -127 to 127. With sensitivity 10,
// mousescalex 10 and turnclamp 1000, 20 counts make tx 200; 200 * -128 / 1000 is -25.6, cut to
// -25, so turnspeed grows by 25.
void addmouseaim(int8_t* turnspeed, int8_t* lookspeed) {
    platformsettings_t settings;
    platformhooks.readsettings(&settings);
    double tx = (settings.mousescalex / 10.0) * mousesensitivity * mouseaimx;
    double ty = 0.0;
    if (settings.aimmode) {
        // Guards against dividing by zero while no screen height is set.
        double aspect = ydim > 0 ? double(xdim) / double(ydim) : 1.0;
        ty = aspect * looksensitivity * mouseaimy * (settings.mousescaley / 10.0);
    } else {
        *lookspeed = 1;
    }
    if (tx > turnclamp) tx = turnclamp;
    if (tx < -turnclamp) tx = -turnclamp;
    if (ty > lookclamp) ty = lookclamp;
    if (ty < -lookclamp) ty = -lookclamp;

    int32_t turn = *turnspeed - int32_t(std::trunc(tx * -128.0 / turnclamp));
    if (turn > 127 || turn < -127) {
        *turnspeed = int8_t(turn > 0 ? 127 : -127);
        mouseaimx = 0.0;
    } else {
        *turnspeed = int8_t(turn);
        // Motion too small for a step is kept so slow movement adds up. At mousescalex 5 one count
        // gives 0.64, which is cut to 0; a second makes 1.28 and turns by 1.
        if (turn != 0) mouseaimx = 0.0;
    }

    int32_t look = *lookspeed - int32_t(std::trunc(ty * -128.0 / lookclamp));
    if (look > 127) look = 127;
    if (look < -127) look = -127;
    *lookspeed = int8_t(look);
    if (look != 0) mouseaimy = 0.0;

    // The limit of -127 matters here: negating -128 would not fit in an int8_t.
    if (settings.aimflipped == 0) *lookspeed = int8_t(-*lookspeed);
}

// Maps 0 to 65536 onto 1 to 17; 32768 gives 9, and 10.8 for looking.
void setmousesensitivity(int32_t value) {
    mousesensitivity = value / 65536.0 * 16.0 + 1.0;
    looksensitivity = 1.2 * mousesensitivity;
}

// The inverse of setmousesensitivity: the starting value 10 gives 36864.
int32_t getmousesensitivity() { return int32_t(std::trunc((mousesensitivity - 1.0) * 65536.0 / 16.0)); }

// Gives up the mouse even when no joystick is open. Resetting the handle keeps a second call from
// closing it twice.
void closejoystick() {
    releasemouse();
    if (joystick.handle) {
        SDL_JoystickClose(joystick.handle);
        joystick = {nullptr, 0, 0, 0};
    }
}

const char* joystickcontrolname(int32_t kind, int32_t index) {
    // Shared by all calls, so a returned name is valid only until the next one.
    static char name[32];
    static constexpr const char* kFormats[3] = {"Axis %d", "Button %d", "Hat %d"};
    if (kind < 0 || kind > 2) return nullptr;
    int32_t count = kind == 0 ? joystick.axes : kind == 1 ? joystick.buttons : joystick.hats;
    if (index < 0 || index > count) return nullptr;
    std::snprintf(name, sizeof(name), kFormats[kind], index);
    return name;
}
