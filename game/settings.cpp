// The game's settings record and variables and the two settings files.
#include "game/settings.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/commandline.h"
#include "game/gamerecords.h"
#include "glrender/fog.h"
#include "glrender/textures.h"
#include "platform/blockstream.h"
#include "platform/control.h"
#include "platform/events.h"
#include "platform/groupfile.h"
#include "platform/iniscript.h"
#include "platform/osd.h"
#include "platform/platform.h"
#include "platform/util.h"
#include "platform/video.h"

namespace {

// The key code written for a console toggle key: reading the settings back
// makes the console's toggle keys of Show_Console's binding, so what is
// written is the key in effect. The binding when it is that key (or a mouse
// button, which toggles no scancode), else a key code of the toggle's
// scancode, else none.
int32_t consoletogglecode(int32_t bound, int32_t togglescan) {
    // Codes from kSdlKeyCount upwards are returned before sdlkeytoscan is indexed, which keeps the
    // lookup inside the table.
    if (bound >= kSdlKeyCount || (bound > 0 && sdlkeytoscan[bound] == togglescan)) return bound;
    // The search starts at 1 because 0 is the answer for no key. When several key codes share the
    // scancode, the lowest one is written.
    if (togglescan > 0)
        for (int32_t k = 1; k < kSdlKeyCount; k++)
            if (sdlkeytoscan[k] == togglescan) return k;
    return 0;
}

constexpr const char* kLocalFile = "kovo3d-local.cfg";
constexpr const char* kMainFile = "kovo3d.cfg";
// Reading and writing share these section names. Changing one makes the values in existing files
// unreachable under the new name.
constexpr const char* kScreen = "Screen Setup";
constexpr const char* kComm = "Comm Setup";
constexpr const char* kSetup = "Setup";
constexpr const char* kMisc = "Misc";
constexpr const char* kSound = "Sound Setup";
constexpr const char* kControls = "Controls";
constexpr const char* kLobby = "Lobby Filter";
constexpr const char* kMultiplayer = "Multiplayer";
constexpr const char* kKeys = "KeyDefinitions";
constexpr const char* kMapTimes = "MapTimes";

// setrecorddefaults prints each entry with %s, so none may be null. Raising MAXCHATMACROS above
// the ten texts here would leave null entries at the end.
constexpr const char* kDefaultMacros[MAXCHATMACROS] = {
    "An inspiration for birth control.",
    "You're gonna die for that!",
    "It hurts to be you.",
    "Lucky Son of a Bitch.",
    "Hmmm....Payback time.",
    "You bottom dwelling scum sucker.",
    "Damn, you're ugly.",
    "Ha ha ha...Wasted!",
    "You suck!",
    "AARRRGHHHHH!!!",
};

// Names of the analog functions; the others have none.
constexpr const char* kAnalogNames[6] = {
    "analog_turning", "analog_strafing", "analog_lookingupanddown", nullptr, nullptr, "analog_moving",
};

// Bounds of the sound settings that size or divide the mixer's work.
constexpr int32_t kMaxVoices = 256;

// The control mappings as the files store them.
struct axismapping {
    // An index into kAnalogNames, or -1 after a stored name that is not in that table.
    int32_t analog;
    int32_t digital[2];  // negative and positive direction, -1 none
    int32_t scale;
    int32_t dead, saturate;  // joystick axes only; kept for writing
};
struct buttonmapping {
    // held feeds the `single` field of the live button map and clicked feeds `doubleclicked`.
    int32_t held, clicked;  // -1 none
};
// These keep the mappings in the form the files use, apart from the live maps, which hold bytes
// with kNoFunction for none. writemainfile writes from these arrays, so a change made only to a
// live map is not saved.
axismapping mouseaxes[kMaxMouseAxes];
axismapping joyaxes[kMaxJoyAxes];
buttonmapping joybuttons[kMaxJoyButtons];

// The scripts read at start-up: the local file's and the main file's (-1 none).
int32_t localscript = -1;
// These two own the loaded scripts. settingshandle is only an alias for one of them, or for a
// temporary script while the settings are being written.
int32_t mainscript = -1;

// The record's defaults; the fields the command line owns are left alone.
void setrecorddefaults(settingsrecord& s) {
    // snprintf cuts a text that is too long for its field and still terminates it.
    for (int32_t i = 0; i < MAXCHATMACROS; i++)
        std::snprintf(s.chatmacros[i], sizeof s.chatmacros[i], "%s", kDefaultMacros[i]);
    std::snprintf(s.rtsname, sizeof s.rtsname, "%s", "KOVO.RTS");
    s.password[0] = 0;
    s.democamerasprite = -1;
    s.lastlevel = -1;
    s.RunKeyBehaviour = 0;
    s.StatusBarScale = 100;
    s.MouseAiming = 0;
    s.WeaponSwitchMode = 3;
    s.Tilt = 1;
    s.Shadows = 1;
    s.ShowLevelStats = 0;
    s.ScreenSize = 8;
    s.Out = 0;
    s.Crosshairs = 1;
    s.ScreenGamma = 0;
    s.Detail = 1;
    s.nextfriendlyfire = 1;
    s.nextrespawnmarkers = 1;
    s.MouseAimingFlipped = 0;
    s.VerticalSync = 0;
    s.MaxFPS = 180;
    s.MouseYLock = 0;
}

// The record is zeroed first, so fields that setrecorddefaults skips start at zero rather than
// undefined. Only constants are read, which lets this run while static variables are being
// initialized.
settingsrecord initialsettings() {
    settingsrecord s{};
    setrecorddefaults(s);
    return s;
}

// Digital functions and buttons start as none, but analog 0 is a real function, analog_turning. An
// axis whose analog entry is absent from the files therefore keeps that one.
void resetmappings() {
    for (axismapping& m : mouseaxes) m = {0, {-1, -1}, 0x10000, 0, 0};
    for (axismapping& m : joyaxes) m = {0, {-1, -1}, 0x10000, 0, 0};
    for (buttonmapping& b : joybuttons) b = {-1, -1};
}

int32_t clampvalue(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

void readnumber(const char* section, const char* entry, int32_t* value) { INI_ReadNumber(section, entry, value); }

// "name%d" formatted with n.
const char* numbered(char* buffer, size_t size, const char* format, int32_t n) {
    // The result is the caller's own buffer, so the call can stand inside an argument list, but
    // the next call with that buffer overwrites the text. The format must take exactly one int.
    std::snprintf(buffer, size, format, int(n));
    return buffer;
}

// The game function named by a stored string, -1 when none.
int32_t readfunction(const char* section, const char* entry, int32_t current) {
    // An absent entry and an unknown name differ: the first keeps the current function, the second
    // gives -1 and so removes the mapping.
    char text[80] = "";
    if (INI_ReadString(section, entry, text, sizeof text) != 0) return current;
    return gamefunctionbyname(text);
}

// The same rule as readfunction: an absent entry changes nothing, an unknown name stores -1.
void readanalog(const char* section, const char* entry, int32_t* value) {
    char text[80] = "";
    if (INI_ReadString(section, entry, text, sizeof text) == 0) *value = analogfunctionbyname(text);
}

// The range is tested before the value is narrowed to a byte; otherwise 256 would wrap to function
// 0, and -1 would rely on the value of kNoFunction.
uint8_t storedfunction(int32_t f) { return f >= 0 && f < kNumGameFunctions ? uint8_t(f) : kNoFunction; }

// Reads MouseScaleX or MouseScaleY: 0 becomes 10, others are held to 1..20.
void readmousescale(const char* entry, int32_t* scale) {
    // A stored 35 ends as 20 and a stored -3 as 1.
    readnumber(kControls, entry, scale);
    *scale = *scale == 0 ? 10 : clampvalue(*scale, 1, 20);
}

// The sound settings that size or divide the mixer's work, held to what it can use.
void boundsoundsettings() {
    // Counts are clamped to the nearest limit, but a sample size such as 12 has no usable
    // neighbour to prefer, so anything except 8 or 16 falls back to 16 bits.
    NumVoices = clampvalue(NumVoices, 1, kMaxVoices);
    NumChannels = clampvalue(NumChannels, 1, 2);
    if (NumBits != 8 && NumBits != 16) NumBits = 16;
    if (MixRate <= 0) MixRate = 44100;
}

// The best-time key of a map file name: the name after its last separator,
// lower case. The separator itself is left out: the settings files take no
// entry name that begins with one, so such a time would not be read back.
void maptimekey(const char* mapname, char* key, size_t size) {
    // A backslash is looked for only when the name holds no forward slash. "maps/E1L1.MAP" gives
    // the key "e1l1.map", so maps with the same file name in different folders share one best
    // time.
    const char* from = std::strrchr(mapname, '/');
    if (!from) from = std::strrchr(mapname, '\\');
    from = from ? from + 1 : mapname;
    size_t i = 0;
    // The cast matters because tolower is undefined for negative char values. The bound leaves
    // room for the terminator; a long name is cut the same way on writing and reading, so its key
    // still matches.
    for (; from[i] && i + 1 < size; i++) key[i] = char(std::tolower(static_cast<unsigned char>(from[i])));
    key[i] = 0;
}

// Copies every best time of one script into another.
void carrymaptimes(int32_t from, int32_t to) {
    // A missing script on either side, or a source without times, is not an error: nothing is
    // copied.
    if (from < 0 || to < 0 || !INI_FindSection(from, kMapTimes)) return;
    int32_t count = INI_EntryCount(from, kMapTimes);
    for (int32_t i = 0; i < count; i++) {
        const char* name = INI_EntryName(from, kMapTimes, i);
        // The value is carried as raw text, without being parsed, so it arrives just as it was
        // stored.
        if (name[0]) INI_SetValue(to, kMapTimes, name, INI_RawValue(from, kMapTimes, name));
    }
}

// The entry names of an axis mapping in the settings file.
struct axisentries {
    // The names are held by value, so the struct can be returned and kept without any shared
    // buffer.
    char analog[64], digital[2][64], scale[64], dead[64], saturate[64];
};

// Both writeaxis and readaxis take their entry names from here, which keeps the two in step.
// Prefix "Joystick", axis 2 and direction 1 give "JoystickDigitalAxes2_1".
axisentries axisentrynames(const char* prefix, int32_t n) {
    axisentries e;
    std::snprintf(e.analog, sizeof e.analog, "%sAnalogAxes%d", prefix, int(n));
    for (int32_t d = 0; d < 2; d++)
        std::snprintf(e.digital[d], sizeof e.digital[d], "%sDigitalAxes%d_%d", prefix, int(n), int(d));
    std::snprintf(e.scale, sizeof e.scale, "%sAnalogScale%d", prefix, int(n));
    std::snprintf(e.dead, sizeof e.dead, "%sAnalogDead%d", prefix, int(n));
    std::snprintf(e.saturate, sizeof e.saturate, "%sAnalogSaturate%d", prefix, int(n));
    return e;
}

// The INI_ calls that take only a section and an entry work on settingshandle, so the caller must
// set it to the target script first.
void writeaxis(const char* prefix, int32_t n, const axismapping& m, bool joystick) {
    const axisentries e = axisentrynames(prefix, n);
    INI_WriteString(kControls, e.analog, analogfunctionname(m.analog));
    for (int32_t d = 0; d < 2; d++) INI_WriteString(kControls, e.digital[d], gamefunctionname(m.digital[d]));
    INI_WriteNumber(kControls, e.scale, m.scale);
    // Mouse axes have no dead zone or saturation entries; readaxis stops at the same point.
    if (!joystick) return;
    INI_WriteNumber(kControls, e.dead, m.dead);
    INI_WriteNumber(kControls, e.saturate, m.saturate);
}

// Entries that are absent leave m as it was, which is how the values from resetmappings survive an
// incomplete file.
void readaxis(const char* prefix, int32_t n, axismapping& m, bool joystick) {
    const axisentries e = axisentrynames(prefix, n);
    readanalog(kControls, e.analog, &m.analog);
    for (int32_t d = 0; d < 2; d++) m.digital[d] = readfunction(kControls, e.digital[d], m.digital[d]);
    readnumber(kControls, e.scale, &m.scale);
    if (!joystick) return;
    readnumber(kControls, e.dead, &m.dead);
    readnumber(kControls, e.saturate, &m.saturate);
}

// Runs with settingshandle set to the local script, after the defaults are in place, because an
// absent entry must leave a usable value behind.
void readlocalfile() {
    readnumber(kScreen, "Shadows", &gamesettings.Shadows);
    INI_ReadString(kScreen, "Password", gamesettings.password, sizeof gamesettings.password);
    readnumber(kScreen, "Detail", &gamesettings.Detail);
    readnumber(kScreen, "Tilt", &gamesettings.Tilt);
    readnumber(kScreen, "Messages", &gamesettings.Messages);
    readnumber(kScreen, "ScreenWidth", &ScreenWidth);
    readnumber(kScreen, "ScreenHeight", &ScreenHeight);
    readnumber(kScreen, "ScreenMode", &ScreenMode);
    readnumber(kScreen, "ScreenGamma", &gamesettings.ScreenGamma);
    readnumber(kScreen, "ScreenSize", &gamesettings.ScreenSize);
    readnumber(kScreen, "Out", &gamesettings.Out);
    readnumber(kScreen, "ScreenBPP", &ScreenBPP);
    INI_ReadBoolean(kScreen, "VerticalSync", &gamesettings.VerticalSync);
    readnumber(kScreen, "MaxFPS", &gamesettings.MaxFPS);
    // Depths below 24 bits are raised: a stored 8 or 16 becomes 24, while 32 is kept.
    if (ScreenBPP < 24) ScreenBPP = 24;
    readnumber(kScreen, "GLTextureMode", &GLTextureMode);
    readnumber(kScreen, "GLAnisotropy", &GLAnisotropy);
    readnumber(kScreen, "GLUseTextureCompr", &GLUseTextureCompr);
    readnumber(kScreen, "GLUseCompressedTextureCache", &GLUseCompressedTextureCache);
    readnumber(kScreen, "AccurateLighting", &AccurateLighting);
    // The renderer's fog mode and its per-shade textures follow the same setting.
    polyfogmode = AccurateLighting ? 2 : 0;
    polyshadedtextures = AccurateLighting ? 1 : 0;
}

// Reads whichever script settingshandle names: the main file's, or the local file's when there is
// no main file.
void readmainkeys() {
    char entry[32];
    for (int32_t i = 0; i < MAXCHATMACROS; i++)
        INI_ReadString(kComm, numbered(entry, sizeof entry, "CommbatMacro%d", i), gamesettings.chatmacros[i],
                       sizeof gamesettings.chatmacros[i]);
    INI_ReadString(kComm, "RTSName", gamesettings.rtsname, sizeof gamesettings.rtsname);
    INI_ReadString(kComm, "PlayerName", PlayerName, sizeof PlayerName);

    readnumber(kSetup, "ForceSetup", &ForceSetup);
    readnumber(kMisc, "RunMode", &RunMode);
    readnumber(kMisc, "Crosshairs", &gamesettings.Crosshairs);
    readnumber(kMisc, "StatusBarScale", &gamesettings.StatusBarScale);
    // Keeps the scale a percentage from 10 to 100, so a stored 0 can't make the status bar vanish.
    gamesettings.StatusBarScale = clampvalue(gamesettings.StatusBarScale, 10, 100);
    readnumber(kMisc, "ShowLevelStats", &gamesettings.ShowLevelStats);
    readnumber(kMisc, "ShowOpponentWeapons", &ShowOpponentWeapons);
    // UsePrecache is a single byte, while readnumber stores a full int32_t. The temporary prevents
    // a write past the byte, and the comparison reduces any non-zero number to 1.
    int32_t precache = UsePrecache;
    readnumber(kMisc, "UsePrecache", &precache);
    UsePrecache = precache != 0;
    // A weapon order given beforehand takes precedence over the stored one.
    if (!weaponordergiven) {
        for (int32_t n = 0; n < 10; n++) {
            // Reset on each round, so an absent entry fails the range test and leaves that slot
            // alone instead of repeating the previous choice.
            int32_t choice = -1;
            readnumber(kMisc, numbered(entry, sizeof entry, "WeaponChoice%d", n), &choice);
            if (choice >= 0 && choice < MAXWEAPONS) gamesettings.weaponorder[0][n] = choice;
        }
    }

    readnumber(kSound, "FXDevice", &FXDevice);
    readnumber(kSound, "MusicDevice", &MusicDevice);
    readnumber(kSound, "FXVolume", &FXVolume);
    readnumber(kSound, "MusicVolume", &MusicVolume);
    readnumber(kSound, "SoundToggle", &SoundToggle);
    readnumber(kSound, "MusicToggle", &MusicToggle);
    readnumber(kSound, "VoiceToggle", &VoiceToggle);
    readnumber(kSound, "AmbienceToggle", &AmbienceToggle);
    readnumber(kSound, "NumVoices", &NumVoices);
    readnumber(kSound, "NumChannels", &NumChannels);
    readnumber(kSound, "NumBits", &NumBits);
    readnumber(kSound, "MixRate", &MixRate);
    readnumber(kSound, "ReverseStereo", &ReverseStereo);
    // Must follow the reads above, since it corrects whatever numbers the file supplied.
    boundsoundsettings();

    readnumber(kControls, "UseJoystick", &UseJoystick);
    readnumber(kControls, "UseMouse", &UseMouse);
    readnumber(kControls, "MouseAimingFlipped", &gamesettings.MouseAimingFlipped);
    readnumber(kControls, "MouseYLock", &gamesettings.MouseYLock);
    readnumber(kControls, "MouseAiming", &gamesettings.MouseAiming);
    readmousescale("MouseScaleX", &MouseScaleX);
    readmousescale("MouseScaleY", &MouseScaleY);
    // Player 0 has its own copy of the aim mode, and of AutoAim below. The copies are taken here,
    // so a later change to the setting alone does not reach the player record.
    gameplayers[0].aimmode = gamesettings.MouseAiming;
    readnumber(kControls, "AimingFlag", &AimingFlag);
    readnumber(kControls, "RunKeyBehaviour", &gamesettings.RunKeyBehaviour);
    readnumber(kControls, "AutoAim", &AutoAim);
    gameplayers[0].autoaim = AutoAim;
    readnumber(kControls, "WeaponSwitchMode", &gamesettings.WeaponSwitchMode);

    readnumber(kLobby, "GameMode", &GameMode);
    readnumber(kLobby, "ShowFullLobies", &ShowFullLobies);
    readnumber(kLobby, "Maps", &Maps);
    readnumber(kMultiplayer, "ShowInfo", &ShowInfo);
}

// Builds a fresh script from the current variables and makes it the target of the INI_ write calls
// by replacing settingshandle. The caller has to save and restore the old handle; writesettings
// does so.
void writelocalfile() {
    settingshandle = INI_CreateNamed(kLocalFile);
    const settingsrecord& s = gamesettings;
    INI_WriteNumber(kScreen, "Shadows", s.Shadows);
    INI_WriteString(kScreen, "Password", s.password);
    INI_WriteNumber(kScreen, "Detail", s.Detail);
    INI_WriteNumber(kScreen, "Tilt", s.Tilt);
    INI_WriteNumber(kScreen, "Messages", s.Messages);
    INI_WriteNumber(kScreen, "Out", s.Out);
    INI_WriteNumber(kScreen, "ScreenWidth", ScreenWidth);
    INI_WriteNumber(kScreen, "ScreenHeight", ScreenHeight);
    INI_WriteNumber(kScreen, "ScreenMode", ScreenMode);
    INI_WriteNumber(kScreen, "ScreenBPP", ScreenBPP);
    INI_WriteBoolean(kScreen, "VerticalSync", s.VerticalSync);
    INI_WriteNumber(kScreen, "MaxFPS", s.MaxFPS);
    INI_WriteNumber(kScreen, "GLTextureMode", GLTextureMode);
    INI_WriteNumber(kScreen, "GLAnisotropy", GLAnisotropy);
    INI_WriteNumber(kScreen, "GLUseTextureCompr", GLUseTextureCompr);
    INI_WriteNumber(kScreen, "GLUseCompressedTextureCache", GLUseCompressedTextureCache);
    INI_WriteNumber(kScreen, "ScreenSize", s.ScreenSize);
    INI_WriteNumber(kScreen, "ScreenGamma", s.ScreenGamma);
    INI_WriteNumber(kScreen, "AccurateLighting", AccurateLighting);
    // Without a script there is nothing to store or release. The script is temporary and is
    // released here; the loaded ones keep their own handles.
    if (settingshandle >= 0) {
        INI_WriteFile(settingshandle, kLocalFile);
        INI_Release(settingshandle);
    }
}

// timesfrom is the loaded script holding the best times. It must be passed in, because
// settingshandle is replaced at once by the new script.
void writemainfile(int32_t timesfrom) {
    settingshandle = INI_CreateNamed(kMainFile);
    const settingsrecord& s = gamesettings;
    char entry[32];
    INI_WriteNumber(kSound, "FXDevice", FXDevice);
    INI_WriteNumber(kSound, "MusicDevice", MusicDevice);
    INI_WriteNumber(kSound, "FXVolume", FXVolume);
    INI_WriteNumber(kSound, "MusicVolume", MusicVolume);
    INI_WriteNumber(kSound, "SoundToggle", SoundToggle);
    INI_WriteNumber(kSound, "VoiceToggle", VoiceToggle);
    INI_WriteNumber(kSound, "AmbienceToggle", AmbienceToggle);
    INI_WriteNumber(kSound, "MusicToggle", MusicToggle);
    INI_WriteNumber(kSound, "NumVoices", NumVoices);
    INI_WriteNumber(kSound, "NumChannels", NumChannels);
    INI_WriteNumber(kSound, "NumBits", NumBits);
    INI_WriteNumber(kSound, "MixRate", MixRate);
    INI_WriteNumber(kSound, "ReverseStereo", ReverseStereo);
    INI_WriteNumber(kSetup, "ForceSetup", ForceSetup);
    INI_WriteNumber(kMisc, "RunMode", RunMode);
    INI_WriteNumber(kMisc, "Crosshairs", s.Crosshairs);
    INI_WriteNumber(kMisc, "ShowLevelStats", s.ShowLevelStats);
    INI_WriteNumber(kMisc, "StatusBarScale", s.StatusBarScale);
    INI_WriteNumber(kMisc, "ShowOpponentWeapons", ShowOpponentWeapons);
    INI_WriteNumber(kMisc, "UsePrecache", UsePrecache);
    INI_WriteNumber(kControls, "UseJoystick", UseJoystick);
    INI_WriteNumber(kControls, "UseMouse", UseMouse);
    INI_WriteNumber(kControls, "MouseAimingFlipped", s.MouseAimingFlipped);
    INI_WriteNumber(kControls, "MouseYLock", s.MouseYLock);
    INI_WriteNumber(kControls, "MouseAiming", s.MouseAiming);
    INI_WriteNumber(kControls, "AimingFlag", AimingFlag);
    INI_WriteNumber(kControls, "RunKeyBehaviour", s.RunKeyBehaviour);
    INI_WriteNumber(kControls, "AutoAim", AutoAim);
    INI_WriteNumber(kControls, "WeaponSwitchMode", s.WeaponSwitchMode);
    INI_WriteNumber(kLobby, "GameMode", GameMode);
    INI_WriteNumber(kLobby, "ShowFullLobies", ShowFullLobies);
    INI_WriteNumber(kLobby, "Maps", Maps);
    INI_WriteNumber(kMultiplayer, "ShowInfo", ShowInfo);
    for (int32_t f = 0; f < kNumGameFunctions; f++) {
        int32_t first = keybindings[f].key1, second = keybindings[f].key2;
        // Only the console function is translated; other functions are written with the keys bound
        // to them.
        if (f == gamefunc_Show_Console) {
            first = consoletogglecode(first, osdtogglekey);
            second = consoletogglecode(second, osdtogglekey2);
        }
        INI_WriteStringPair(gamefunctionnames[f], CONTROL_KeyName(first), CONTROL_KeyName(second));
    }
    // The weapon order is kept per player, and the local player's row is saved. An index outside
    // the table falls back to row 0, the row that readmainkeys fills on the next start.
    int32_t row = localplayer >= 0 && localplayer < MAXPLAYERS ? localplayer : 0;
    for (int32_t n = 0; n < 10; n++)
        INI_WriteNumber(kMisc, numbered(entry, sizeof entry, "WeaponChoice%d", n), s.weaponorder[row][n]);
    for (int32_t n = 0; n < kMaxMouseAxes; n++) writeaxis("Mouse", n, mouseaxes[n], false);
    // The sensitivity is fetched from its live setting, as this file keeps no variable for it.
    INI_WriteNumber(kControls, "MouseSensitivity", getmousesensitivity());
    INI_WriteNumber(kControls, "MouseScaleX", MouseScaleX);
    INI_WriteNumber(kControls, "MouseScaleY", MouseScaleY);
    for (int32_t n = 0; n < kMaxJoyButtons; n++) {
        // Button names come from joybuttons, the stored form, where -1 yields a null name for
        // none.
        INI_WriteString(kControls, numbered(entry, sizeof entry, "JoystickButton%d", n),
                        gamefunctionname(joybuttons[n].held));
        INI_WriteString(kControls, numbered(entry, sizeof entry, "JoystickButtonClicked%d", n),
                        gamefunctionname(joybuttons[n].clicked));
    }
    for (int32_t n = 0; n < kMaxJoyAxes; n++) writeaxis("Joystick", n, joyaxes[n], true);
    INI_WriteString(kComm, "PlayerName", PlayerName);
    // Kept although no other writer stores them: the chat macros, the RTS
    // file and the best times would otherwise be lost at every exit.
    for (int32_t i = 0; i < MAXCHATMACROS; i++)
        INI_WriteString(kComm, numbered(entry, sizeof entry, "CommbatMacro%d", i), s.chatmacros[i]);
    INI_WriteString(kComm, "RTSName", s.rtsname);
    // Has to come before the file is written, and while the old script is still loaded. Best times
    // have no variables of their own, so this copy is what carries them into the new file.
    carrymaptimes(timesfrom, settingshandle);
    if (settingshandle >= 0) {
        INI_WriteFile(settingshandle, kMainFile);
        INI_Release(settingshandle);
    }
}

}  // namespace

settingsrecord gamesettings = initialsettings();

// A width of 0 means no size has been chosen yet, which is what makes probedesktopsize fill in the
// monitor's. The starting values from here to PlayerName are repeated in setdefaultsettings and
// need to be changed together.
int32_t ScreenWidth = 0, ScreenHeight = 0, ScreenMode = 0, ScreenBPP = 32;
int32_t GLTextureMode = 5, GLAnisotropy = 0, GLUseTextureCompr = 1, GLUseCompressedTextureCache = 1;
int32_t AccurateLighting = 1;
int32_t ForceSetup = 0, RunMode = 0, UseMouse = 1, UseJoystick = 0, AimingFlag = 0, AutoAim = 1;
int32_t MouseScaleX = 10, MouseScaleY = 10;
int32_t ShowOpponentWeapons = 0;
uint8_t UsePrecache = 1;
int32_t FXDevice = 0, MusicDevice = 0, FXVolume = 200, MusicVolume = 200;
int32_t SoundToggle = 1, MusicToggle = 1, VoiceToggle = 1, AmbienceToggle = 1;
int32_t NumVoices = 32, NumChannels = 2, NumBits = 16, MixRate = 44100, ReverseStereo = 0;
int32_t GameMode = 3, ShowFullLobies = 0, Maps = 0, ShowInfo = 1;
char PlayerName[32] = "Kovo";

int32_t settingsloaded = 0;

// Puts back every variable the files may leave out, so a second readsettings does not inherit
// values from the first. The stored mappings and the key bindings are reset too.
void setdefaultsettings() {
    setrecorddefaults(gamesettings);
    ScreenWidth = ScreenHeight = ScreenMode = 0;
    ScreenBPP = 32;
    GLTextureMode = 5;
    GLAnisotropy = 0;
    GLUseTextureCompr = GLUseCompressedTextureCache = 1;
    AccurateLighting = 1;
    ForceSetup = RunMode = 0;
    UseMouse = 1;
    UseJoystick = AimingFlag = 0;
    AutoAim = 1;
    MouseScaleX = MouseScaleY = 10;
    ShowOpponentWeapons = 0;
    UsePrecache = 1;
    FXDevice = MusicDevice = 0;
    FXVolume = MusicVolume = 200;
    SoundToggle = MusicToggle = VoiceToggle = AmbienceToggle = 1;
    NumVoices = 32;
    NumChannels = 2;
    NumBits = 16;
    MixRate = 44100;
    ReverseStereo = 0;
    GameMode = 3;
    ShowFullLobies = Maps = 0;
    ShowInfo = 1;
    std::snprintf(PlayerName, sizeof PlayerName, "%s", "Kovo");
    resetmappings();
    CONTROL_DefaultKeys();
}

// Only the two owners are released; releasing settingshandle as well would free one script twice.
// Clearing settingsloaded makes writesettings do nothing until the settings are read again.
void releasesettings() {
    if (localscript >= 0) INI_Release(localscript);
    if (mainscript >= 0) INI_Release(mainscript);
    localscript = mainscript = -1;
    settingshandle = -1;
    settingsloaded = 0;
}

// The order matters: old scripts go first, key names exist before any key is looked up, and the
// defaults are set before the files override them. Mouse and joystick mappings are not read here;
// readmousesettings and readjoysticksettings do that afterwards from the handle left open.
int32_t readsettings() {
    releasesettings();
    CONTROL_InitKeyNames();
    CONTROL_ClearMappings();
    setdefaultsettings();
    // Set before the files are tried, so a first run without any files can still write its
    // settings at exit.
    settingsloaded = 1;

    if (fileexists(kLocalFile)) {
        localscript = INI_ReadFile(kLocalFile);
        settingshandle = localscript;
        if (settingshandle >= 0) readlocalfile();
    }
    // When this file exists its script takes over as settingshandle, and the local script stays
    // loaded only to be released later. When it does not, the local script remains current and
    // supplies the keys below.
    if (fileexists(kMainFile)) {
        mainscript = INI_ReadFile(kMainFile);
        settingshandle = mainscript;
    }
    // The result -1 means there is no current script; the defaults set above stay in effect.
    if (settingshandle < 0) return -1;
    readmainkeys();
    readkeydefinitions();
    return 0;
}

// Walks the entries in the file rather than the list of functions, so a function the file does not
// mention keeps its default keys. Names that match no function are skipped.
void readkeydefinitions() {
    if (settingshandle < 0 || !INI_FindSection(settingshandle, kKeys)) return;
    int32_t count = INI_EntryCount(settingshandle, kKeys);
    for (int32_t i = 0; i < count; i++) {
        const char* name = INI_EntryName(settingshandle, kKeys, i);
        int32_t f = gamefunctionbyname(name);
        if (f < 0) continue;
        char first[80] = "", second[80] = "";
        if (INI_ReadStringPair(name, first, sizeof first, second, sizeof second) != 0) continue;
        // An empty name clears that slot with 0, which lets a file remove a default key and not
        // just replace it.
        CONTROL_BindKey(f, 0, first[0] ? CONTROL_KeyFromName(first) : 0);
        CONTROL_BindKey(f, 1, second[0] ? CONTROL_KeyFromName(second) : 0);
    }
    // Done once, after all bindings have changed, rather than for each key.
    CONTROL_RefreshKeyMap();
}

// Call this after readsettings, which resets the mappings and leaves the script open. Without a
// script the live maps and the sensitivity stay untouched.
void readmousesettings() {
    if (settingshandle < 0) return;
    for (int32_t n = 0; n < kMaxMouseAxes; n++) readaxis("Mouse", n, mouseaxes[n], false);
    // Applied when the file has no sensitivity entry.
    int32_t sensitivity = 32768;
    readnumber(kControls, "MouseSensitivity", &sensitivity);
    setmousesensitivity(sensitivity);
    for (int32_t n = 0; n < kMaxMouseAxes; n++) {
        const axismapping& m = mouseaxes[n];
        // An analog number outside the table leaves the live mouse axis with the function it
        // already had. Joystick axes differ: there the function is cleared to kNoFunction.
        if (m.analog >= 0 && m.analog <= 5) mouseaxismap[n].analog = uint8_t(m.analog);
        mouseaxismap[n].digital1 = storedfunction(m.digital[0]);
        mouseaxismap[n].digital2 = storedfunction(m.digital[1]);
        CONTROL_SetAnalogAxisScale(n, m.scale, controldevice_mouse);
    }
}

// Each mapping is read into its stored form first and then converted for the live maps, so
// writemainfile can later write back dead zones and saturation, which are not passed on here.
void readjoysticksettings() {
    if (settingshandle < 0) return;
    char entry[40];
    for (int32_t n = 0; n < kMaxJoyButtons; n++) {
        joybuttons[n].held =
            readfunction(kControls, numbered(entry, sizeof entry, "JoystickButton%d", n), joybuttons[n].held);
        // Starts from the existing value, so a button without an entry keeps its function.
        joybuttons[n].clicked = readfunction(
            kControls, numbered(entry, sizeof entry, "JoystickButtonClicked%d", n), joybuttons[n].clicked);
        joybuttonmap[n].single = storedfunction(joybuttons[n].held);
        joybuttonmap[n].doubleclicked = storedfunction(joybuttons[n].clicked);
    }
    for (int32_t n = 0; n < kMaxJoyAxes; n++) {
        axismapping& m = joyaxes[n];
        readaxis("Joystick", n, m, true);
        joyaxismap[n].analog = m.analog >= 0 && m.analog <= 5 ? uint8_t(m.analog) : kNoFunction;
        joyaxismap[n].digital1 = storedfunction(m.digital[0]);
        joyaxismap[n].digital2 = storedfunction(m.digital[1]);
        CONTROL_SetAnalogAxisScale(n, m.scale, controldevice_joystick);
    }
}

void writesettings() {
    // Stops an exit before readsettings from replacing the player's files with start-up values.
    if (!settingsloaded) return;
    // Both writers overwrite settingshandle, so the loaded handle is kept here, handed on as the
    // source of the best times, and put back at the end.
    int32_t loaded = settingshandle;
    writelocalfile();
    writemainfile(loaded);
    // The loaded scripts stay in memory; the best times are looked up there.
    settingshandle = loaded;
}

// Changes only the script in memory; the time reaches the disk when writesettings copies the
// section into the new main file. An earlier time for the same map is replaced without comparison,
// so the caller decides whether the new one is better.
int32_t writemaptime(const char* mapname, int32_t time) {
    if (!mapname) return -1;
    // With no script open, an empty one is created to hold the times. Storing it in mainscript
    // lets releasesettings free it.
    if (settingshandle < 0) {
        mainscript = INI_CreateNamed(kMainFile);
        if (mainscript < 0) return -1;
        settingshandle = mainscript;
    }
    char key[MAXPATHNAME];
    maptimekey(mapname, key, sizeof key);
    // Sixteen bytes hold any 32-bit number; the longest, -2147483648, takes eleven characters and
    // the terminator.
    char value[16];
    std::snprintf(value, sizeof value, "%d", int(time));
    INI_SetValue(settingshandle, kMapTimes, key, value);
    return 0;
}

// Returns -1 both when no settings are open and when the map has no time, so the caller can't tell
// the two apart. The name goes through the same key function as in writemaptime.
int32_t readmaptime(const char* mapname) {
    if (!settingsloaded || settingshandle < 0 || !mapname || INI_SectionCount(settingshandle) == 0) return -1;
    char key[MAXPATHNAME];
    maptimekey(mapname, key, sizeof key);
    int32_t time = -1;
    if (INI_ReadNumber(kMapTimes, key, &time) != 0) return -1;
    return time;
}

// Fills the menu names of the save slots from the files' headers: a version, a player count and a
// 19-byte name, read in that order.
void scansaveslots(int32_t version) {
    for (int32_t slot = 0; slot < MAXSAVESLOTS; slot++) {
        char name[16];
        std::snprintf(name, sizeof name, "game__%d.sav", int(addonid));
        // Replaces the first underscore with the slot digit: slot 3 with addon 0 opens
        // "game3_0.sav". One character holds the slot, so this naming works for slots 0 to 9.
        name[4] = char('0' + slot);
        int32_t handle = grpopen(name, 0);
        if (handle < 0) continue;
        int32_t stored = 0, players = 0;
        char savename[19];
        if (readcompressedgroup(&stored, 4, 1, handle) != 1) {
            grpclose(handle);
            continue;
        }
        // A different version ends the whole scan, not just this slot, and later slots keep the
        // names they had. A file whose version can't be read is merely skipped.
        if (stored != version) {
            grpclose(handle);
            return;
        }
        char* row = gamesettings.savenames[slot];
        // The player count is read only to get past it to the name.
        if (readcompressedgroup(&players, 4, 1, handle) == 1 && readcompressedgroup(savename, 19, 1, handle) == 1) {
            std::memcpy(row, savename, 19);
            // The stored 19 bytes need not end in a terminator, so one is added behind them; the
            // row must hold at least 20 bytes.
            row[19] = 0;
        } else {
            // A header cut off after its version leaves the slot with an empty name instead of a
            // partial one.
            row[0] = 0;
        }
        grpclose(handle);
    }
}

// Belongs after readsettings, because a width from the file makes it return at once and
// setdefaultsettings would put the 0 back.
void probedesktopsize() {
    if (ScreenWidth != 0) return;
    int32_t width = 0, height = 0;
    getmonitorsize(&width, &height);
    ScreenWidth = width;
    ScreenHeight = height;
    ScreenBPP = 32;
    ScreenMode = 1;
}

// Case is ignored, so hand-edited settings files still match. Null and unknown names both give -1.
int32_t gamefunctionbyname(const char* name) {
    if (!name) return -1;
    for (int32_t f = 0; f < kNumGameFunctions; f++)
        if (!strcasecmp(gamefunctionnames[f], name)) return f;
    return -1;
}

// Gives null for -1, the stored form of "none"; callers that print the name have to allow for
// that.
const char* gamefunctionname(int32_t index) {
    return index >= 0 && index < kNumGameFunctions ? gamefunctionnames[index] : nullptr;
}

// Numbers 3 and 4 are in range but have no name, so they give null like those outside it.
const char* analogfunctionname(int32_t number) { return number >= 0 && number < 6 ? kAnalogNames[number] : nullptr; }

int32_t analogfunctionbyname(const char* name) {
    if (!name) return -1;
    // Unnamed entries are tested first because strcasecmp must not be given null. "Analog_Moving"
    // gives 5.
    for (int32_t n = 0; n < 6; n++)
        if (kAnalogNames[n] && !strcasecmp(kAnalogNames[n], name)) return n;
    return -1;
}

// Copies the text without characters other than letters, digits and the listed punctuation. Spaces
// are not in the list, so "Hi there!" becomes "Hithere!". The caller owns the result and releases
// it with free.
char* filterallowedchars(const char* text) {
    static constexpr const char kAllowed[] = ".,:;!?@#$%^&*(){}_-=+[]|/\\";
    // Null input gives an allocated empty string, so a null result means only that the allocation
    // failed.
    if (!text) text = "";
    // Characters are dropped but not added, so the input's length plus a terminator is enough.
    char* out = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    if (!out) return nullptr;
    char* p = out;
    for (; *text; text++) {
        // isalnum is undefined for negative values, which a plain char can hold for bytes above
        // 127.
        unsigned char c = static_cast<unsigned char>(*text);
        if (std::isalnum(c) || (c && std::strchr(kAllowed, c))) *p++ = char(c);
    }
    *p = 0;
    return out;
}
