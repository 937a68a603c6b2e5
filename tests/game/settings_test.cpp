/*
 * Exercises the settings code against real files: values held in global variables are written to
 * kovo3d.cfg and kovo3d-local.cfg in a temporary working directory, released, and read back. The
 * fixture isolates the tests by saving the shared globals and changing directory, since the code
 * under test opens its files by relative name. Order matters throughout: settings have to be read
 * once, even from an empty directory, before writing produces anything. Other tests feed
 * hand-written files to check bounds and fallbacks, key bindings, mouse and joystick mappings,
 * best map times and savegame names. The last test covers the name lookups and the character
 * filter, which need no files.
 */
#include "game/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/commandline.h"
#include "game/gamerecords.h"
#include "platform/blockstream.h"
#include "platform/cache.h"
#include "platform/control.h"
#include "platform/events.h"
#include "platform/groupfile.h"
#include "platform/iniscript.h"
#include "platform/osd.h"
#include "tests/support/support.h"

namespace {

std::string filetext(const std::string& path) {
    std::vector<uint8_t> bytes = support::readfile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Runs each test in a fresh working directory and puts the settings back.
class Settings : public testing::Test {
public:
    // The old directory is recorded before the change so TearDown can return to it. A failed
    // assertion here keeps the test body from running, so no test writes its files into the
    // directory the program was started from.
    void SetUp() override {
        ASSERT_NE(getcwd(oldcwd, sizeof oldcwd), nullptr);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        saved = gamesettings;
        savedplayer = gameplayers[0];
        savedsensitivity = getmousesensitivity();
        CONTROL_InitKeyNames();
    }
    // The saved values go back last, because setdefaultsettings would overwrite them. Globals
    // outside the three saved ones, such as FXVolume or ScreenWidth, are not restored to their
    // earlier values and depend on the defaults set here. The directory is left before the TempDir
    // member is destroyed.
    void TearDown() override {
        releasesettings();
        setdefaultsettings();
        resetcommandline();
        resetfilesystem();
        gamesettings = saved;
        gameplayers[0] = savedplayer;
        CONTROL_ClearMappings();
        setmousesensitivity(savedsensitivity);
        EXPECT_EQ(chdir(oldcwd), 0);
    }
    // readsettings with the library's parse messages kept off the output.
    int32_t read() {
        // The result passes through unchanged: 0 when settings files were read, -1 when there were
        // none. Even after -1 the defaults are in place and writesettings will work.
        testing::internal::CaptureStdout();
        int32_t result = readsettings();
        testing::internal::GetCapturedStdout();
        return result;
    }
    std::string file(const char* name) { return filetext(dir.file(name)); }

    support::TempDir dir;
    char oldcwd[PATH_MAX];
    settingsrecord saved;
    gameplayer savedplayer;
    int32_t savedsensitivity = 0;
};

// Sets every key to a value other than its default.
void setdistinctvalues() {
    settingsrecord& s = gamesettings;
    s.Shadows = 0, s.Detail = 2, s.Tilt = 0, s.Messages = 0, s.Out = 1, s.ScreenSize = 5, s.ScreenGamma = 9;
    s.VerticalSync = 1, s.MaxFPS = 75;
    ScreenWidth = 800, ScreenHeight = 600, ScreenMode = 1, ScreenBPP = 24;
    GLTextureMode = 3, GLAnisotropy = 4, GLUseTextureCompr = 0, GLUseCompressedTextureCache = 0, AccurateLighting = 0;
    std::strcpy(s.password, "sesame");
    FXDevice = 1, MusicDevice = 2, FXVolume = 100, MusicVolume = 50, SoundToggle = 0, MusicToggle = 0;
    VoiceToggle = 0, AmbienceToggle = 0, NumVoices = 8, NumChannels = 1, NumBits = 8, MixRate = 22050, ReverseStereo = 1;
    ForceSetup = 1, RunMode = 1, s.Crosshairs = 0, s.ShowLevelStats = 1, s.StatusBarScale = 60;
    ShowOpponentWeapons = 1, UsePrecache = 0;
    UseJoystick = 1, UseMouse = 0, s.MouseAimingFlipped = 1, s.MouseYLock = 1, s.MouseAiming = 1, AimingFlag = 1;
    s.RunKeyBehaviour = 1, AutoAim = 0, s.WeaponSwitchMode = 1, MouseScaleX = 4, MouseScaleY = 17;
    GameMode = 1, ShowFullLobies = 1, Maps = 2, ShowInfo = 0;
    std::strcpy(PlayerName, "Tessaly");
    // The quotes inside each macro make the round trip cover escaping: entry 3 has to come back as
    // macro "3" with its quotes intact.
    for (int32_t i = 0; i < MAXCHATMACROS; i++) std::snprintf(s.chatmacros[i], sizeof s.chatmacros[i], "macro \"%d\"", int(i));
    std::strcpy(s.rtsname, "MINE.RTS");
    for (int32_t i = 0; i < 10; i++) s.weaponorder[0][i] = 9 - i;
    // Slot 1 is the binding's key2 and slot 0 its key1. Key code 0 means no key, so the next line
    // unbinds Fire's first key and the file has to record that absence too.
    CONTROL_BindKey(gamefunc_Jump, 1, CONTROL_KeyFromName("J"));
    CONTROL_BindKey(gamefunc_Fire, 0, 0);
    setmousesensitivity(12345);
}

TEST_F(Settings, WrittenFilesReadBackEveryKey) {
    // This has to come before setdistinctvalues, because reading also applies the defaults and
    // would wipe the distinct values.
    EXPECT_EQ(read(), -1);
    setdistinctvalues();
    ASSERT_EQ(writemaptime("levels/Big.Map", 1234), 0);
    writesettings();
    std::string local = file("kovo3d-local.cfg"), main = file("kovo3d.cfg");
    ASSERT_FALSE(main.empty());
    // The sections in their order, the carried-over keys included.
    size_t at = 0;
    for (const char* section : {"[Sound Setup]", "[Setup]", "[Misc]", "[Controls]", "[Lobby Filter]", "[Multiplayer]",
                                "[KeyDefinitions]", "[Comm Setup]", "[MapTimes]"}) {
        // Searching from the previous hit makes order count: a section that sits too early in the
        // file is not found. The opening bracket keeps "[Setup]" from matching inside "[Sound
        // Setup]".
        size_t next = main.find(section, at);
        EXPECT_NE(next, std::string::npos) << section;
        // After a miss the position stays where it was. Moving it to npos would make all later
        // searches fail as well and hide which section was absent.
        at = next == std::string::npos ? at : next;
    }
    EXPECT_NE(main.find("CommbatMacro9"), std::string::npos);
    EXPECT_NE(main.find("RTSName"), std::string::npos);
    EXPECT_NE(local.find("Password"), std::string::npos);

    // Wipes the distinct values from memory, so the matches below have to come from the files. The
    // check on PlayerName proves the wipe took effect.
    releasesettings();
    setdefaultsettings();
    EXPECT_STREQ(PlayerName, "Kovo");
    ASSERT_EQ(read(), 0);
    readmousesettings();
    readjoysticksettings();
    const settingsrecord& s = gamesettings;
    EXPECT_EQ(s.StatusBarScale, 60);
    EXPECT_EQ(NumBits, 8);
    EXPECT_EQ(MixRate, 22050);
    EXPECT_EQ(ScreenBPP, 24);
    EXPECT_EQ(s.VerticalSync, 1);
    EXPECT_STREQ(PlayerName, "Tessaly");
    EXPECT_STREQ(s.chatmacros[3], "macro \"3\"");
    EXPECT_STREQ(s.rtsname, "MINE.RTS");
    EXPECT_STREQ(s.password, "sesame");
    EXPECT_EQ(s.weaponorder[0][0], 9);
    EXPECT_EQ(keybindings[gamefunc_Jump].key2, CONTROL_KeyFromName("J"));
    EXPECT_EQ(keybindings[gamefunc_Fire].key1, 0);
    EXPECT_EQ(getmousesensitivity(), 12345);
    // setdistinctvalues does not write this field, so the check shows that reading also carries a
    // setting into the player's record.
    EXPECT_EQ(gameplayers[0].aimmode, 1);
    EXPECT_EQ(readmaptime("Levels/BIG.MAP"), 1234);

    // Writing what was read gives the same files: no key was lost on the way.
    writesettings();
    // Comparing whole files also covers keys without an assertion of their own: a value read back
    // wrongly would be written differently here.
    EXPECT_EQ(file("kovo3d-local.cfg"), local);
    EXPECT_EQ(file("kovo3d.cfg"), main);
}

TEST_F(Settings, MissingFilesGiveTheDefaults) {
    writesettings();
    EXPECT_EQ(access("kovo3d.cfg", F_OK), -1) << "nothing is written before the settings were read";
    // Spoils two values so that the read itself has to supply the defaults: 3 must become 100 and
    // 0 must become 32.
    gamesettings.StatusBarScale = 3;
    NumVoices = 0;
    EXPECT_EQ(read(), -1);
    EXPECT_EQ(gamesettings.StatusBarScale, 100);
    EXPECT_EQ(gamesettings.WeaponSwitchMode, 3);
    EXPECT_EQ(gamesettings.ScreenSize, 8);
    EXPECT_EQ(gamesettings.MaxFPS, 180);
    EXPECT_EQ(gamesettings.lastlevel, -1);
    EXPECT_EQ(NumVoices, 32);
    EXPECT_EQ(MixRate, 44100);
    EXPECT_EQ(FXVolume, 200);
    EXPECT_EQ(MouseScaleX, 10);
    EXPECT_STREQ(gamesettings.chatmacros[0], "An inspiration for birth control.");
    EXPECT_STREQ(gamesettings.chatmacros[9], "AARRRGHHHHH!!!");
    EXPECT_STREQ(gamesettings.rtsname, "KOVO.RTS");
    EXPECT_STREQ(PlayerName, "Kovo");
    EXPECT_EQ(readmaptime("e1l1.map"), -1);
}

TEST_F(Settings, ValuesAreParsedAndBoundedAndMissingKeysKeepTheirDefaults) {
    ASSERT_TRUE(support::writefile(dir.file("kovo3d-local.cfg"), std::string("[Screen Setup]\nScreenBPP = 16\nScreenWidth = 0\n")));
    // Two lines are malformed on purpose: one without an equals sign and a last section header
    // without its bracket. Neither may fail the read, and keys after the damaged line still count,
    // as UsePrecache shows.
    ASSERT_TRUE(support::writefile(dir.file("kovo3d.cfg"),
                                   std::string("[Misc]\nStatusBarScale = 5\nthis line is damaged\nUsePrecache = 5\n"
                                               "WeaponChoice3 = -1\nWeaponChoice4 = 40\nWeaponChoice5 = 11\n"
                                               "[Sound Setup]\nFXVolume = 0x10\nMusicVolume = 12abc\nNumVoices = 0\n"
                                               "NumChannels = 9\nNumBits = 12\nMixRate = -5\n[Controls]\n"
                                               "MouseScaleX = 0\nMouseScaleY = 25\n[Comm Setup\n")));
    // Marker values for the two weapon choices that are out of range in the file. -1 and 40 have
    // to be ignored, leaving 7 and 8, while 11 is accepted for slot 5.
    gamesettings.weaponorder[0][3] = 7;
    gamesettings.weaponorder[0][4] = 8;
    ASSERT_EQ(read(), 0);
    // The table copies the globals when it is built, so it has to follow the read. Some bad values
    // move to the nearest limit (StatusBarScale 5 to 10, MouseScaleY 25 to 20, NumVoices 0 to 1),
    // others fall back to the default (MixRate -5 to 44100, MouseScaleX 0 to 10). Numbers may be
    // hexadecimal, 0x10 giving 16, and parsing stops at the first bad character, so 12abc gives
    // 12.
    struct Case {
        const char* key;
        int32_t value, expected;
    } cases[] = {
        {"ScreenBPP", ScreenBPP, 24},
        {"StatusBarScale", gamesettings.StatusBarScale, 10},
        {"UsePrecache", UsePrecache, 1},
        {"WeaponChoice3", gamesettings.weaponorder[0][3], 7},
        {"WeaponChoice4", gamesettings.weaponorder[0][4], 8},
        {"WeaponChoice5", gamesettings.weaponorder[0][5], 11},
        {"FXVolume", FXVolume, 16},
        {"MusicVolume", MusicVolume, 12},
        {"NumVoices", NumVoices, 1},
        {"NumChannels", NumChannels, 2},
        {"NumBits", NumBits, 16},
        {"MixRate", MixRate, 44100},
        {"MouseScaleX", MouseScaleX, 10},
        {"MouseScaleY", MouseScaleY, 20},
        {"Crosshairs (missing)", gamesettings.Crosshairs, 1},
        {"Shadows (missing)", gamesettings.Shadows, 1},
        {"RunMode (missing)", RunMode, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.key;
    EXPECT_STREQ(gamesettings.chatmacros[1], "You're gonna die for that!");

    // With the width at zero the probe fills in the display values itself, replacing the depth of
    // 24 checked above with 32.
    ScreenWidth = 0;
    probedesktopsize();
    EXPECT_EQ(ScreenBPP, 32);
    EXPECT_EQ(ScreenMode, 1);
}

TEST_F(Settings, MouseScaleBelowOneAndACommandLineWeaponOrder) {
    ASSERT_TRUE(support::writefile(dir.file("kovo3d.cfg"),
                                   std::string("[Controls]\nMouseScaleX = -3\n[Misc]\nWeaponChoice0 = 5\n")));
    // With this flag set, the order already in memory wins over the file: WeaponChoice0 = 5 is
    // ignored and slot 0 keeps its 1.
    weaponordergiven = 1;
    gamesettings.weaponorder[0][0] = 1;
    ASSERT_EQ(read(), 0);
    // A negative scale is raised to 1, unlike a scale of zero, which gives the default of 10.
    EXPECT_EQ(MouseScaleX, 1);
    EXPECT_EQ(MouseScaleY, 10);
    EXPECT_EQ(gamesettings.weaponorder[0][0], 1);
}

TEST_F(Settings, KeyDefinitionsBindAndTakeTheKeyFromOtherFunctions) {
    int32_t enter = CONTROL_KeyFromName("Enter");
    // Code 0 stands for no key, so an unknown name would make the comparisons below match unbound
    // slots.
    ASSERT_NE(enter, 0);
    // The empty second string has to clear Fire's second key, and the unknown function name has to
    // be skipped without disturbing the rest.
    ASSERT_TRUE(support::writefile(dir.file("kovo3d.cfg"),
                                   std::string("[KeyDefinitions]\nFire = \"Enter\" \"\"\nNot_A_Function = \"K\" \"L\"\n")));
    testing::internal::CaptureStdout();
    readsettings();
    testing::internal::GetCapturedStdout();
    // The defaults are in place before the section is read; the file then
    // rebinds Fire. Read again after giving Fire a second key to see it cleared.
    CONTROL_BindKey(gamefunc_Fire, 1, CONTROL_KeyFromName("F"));
    // Gives Enter to another function first, so that reading the section has to take it away from
    // Open and not just add it to Fire.
    CONTROL_BindKey(gamefunc_Open, 0, enter);
    readkeydefinitions();
    EXPECT_EQ(keybindings[gamefunc_Fire].key1, enter);
    EXPECT_EQ(keybindings[gamefunc_Fire].key2, 0);
    for (int32_t f = 0; f < kNumGameFunctions; f++) {
        if (f == gamefunc_Fire) continue;
        EXPECT_NE(keybindings[f].key1, enter) << f;
        EXPECT_NE(keybindings[f].key2, enter) << f;
    }
    // The reverse table from key to function has to agree with the bindings, or a key press would
    // reach the wrong function.
    EXPECT_EQ(keytofunction[enter], gamefunc_Fire);
}

TEST_F(Settings, TheConsoleToggleKeysSurviveWritingAndReadingBack) {
    // Show_Console has no default key; the console's own toggle is NumLock.
    // What the exit writes and the next start reads must keep the keys that
    // open the console, bound or not.
    initscancodemap();
    // The fixture does not save the two toggle keys, so this test keeps them itself and puts them
    // back at the end.
    const int32_t keptfirst = osdtogglekey, keptsecond = osdtogglekey2;
    struct Case {
        const char* what;
        int32_t first, second;  // Show_Console's binding; -1 keeps it
        int32_t togglefirst, togglesecond;
    };
    const int32_t f = CONTROL_KeyFromName("F"), grave = CONTROL_KeyFromName("`");
    // The toggles are scan codes: F is 0x21 and the grave key 0x29. When only the second key is
    // bound, the first toggle stays at 0x45 and the second becomes 0x29.
    for (const Case& c : {Case{"the default toggle, unbound", -1, -1, 0x45, -1},
                          Case{"both keys bound", f, grave, 0x21, 0x29},
                          Case{"the second key bound only", -1, grave, 0x45, 0x29}}) {
        SCOPED_TRACE(c.what);
        // Each case starts as a first run. Without removing the files, the keys written by the
        // previous case would be read in again.
        releasesettings();
        std::remove("kovo3d.cfg");
        std::remove("kovo3d-local.cfg");
        EXPECT_EQ(read(), -1);  // the first run: no file yet
        CONTROL_ClearKeyBindings();
        // Set after the bindings are cleared and before any key is bound, because binding
        // Show_Console changes the toggles at once, as the assertion below confirms.
        osdtogglekey = 0x45, osdtogglekey2 = -1;
        if (c.first >= 0) CONTROL_BindKey(gamefunc_Show_Console, 0, c.first);
        if (c.second >= 0) CONTROL_BindKey(gamefunc_Show_Console, 1, c.second);
        ASSERT_EQ(osdtogglekey, c.togglefirst);
        writesettings();
        releasesettings();
        ASSERT_EQ(read(), 0);
        EXPECT_EQ(osdtogglekey, c.togglefirst);
        // Zero and negative codes both count as no second toggle, so they are folded into -1
        // before comparing.
        EXPECT_EQ(osdtogglekey2 > 0 ? osdtogglekey2 : -1, c.togglesecond);
    }
    osdtogglekey = keptfirst, osdtogglekey2 = keptsecond;
}

TEST_F(Settings, MouseAndJoystickMappingsReachTheInputLayer) {
    ASSERT_TRUE(support::writefile(
        dir.file("kovo3d.cfg"),
        std::string("[Controls]\nMouseAnalogAxes0 = \"analog_moving\"\nMouseDigitalAxes0_0 = \"nothing\"\n"
                    "MouseDigitalAxes0_1 = \"Jump\"\nMouseAnalogScale0 = 4096\nMouseAnalogAxes1 = \"bogus\"\n"
                    "MouseSensitivity = 0\nJoystickButton2 = \"Fire\"\nJoystickAnalogAxes1 = \"analog_strafing\"\n")));
    ASSERT_EQ(read(), 0);
    // Clearing after the read means the mappings checked below can only come from the two calls
    // that follow.
    CONTROL_ClearMappings();
    readmousesettings();
    readjoysticksettings();
    EXPECT_EQ(mouseaxismap[0].analog, 5);
    // "nothing" names no game function, so it yields kNoFunction. The suffixes _0 and _1 select
    // digital1 and digital2.
    EXPECT_EQ(mouseaxismap[0].digital1, kNoFunction);
    EXPECT_EQ(mouseaxismap[0].digital2, gamefunc_Jump);
    EXPECT_EQ(mouseaxisscale[0], 4096);
    EXPECT_EQ(mouseaxismap[1].analog, kNoFunction) << "an unknown analog name keeps the cleared entry";
    // A stored sensitivity of 0 is the neutral setting: it gives a factor of 1.0, not one that
    // stops the mouse.
    EXPECT_DOUBLE_EQ(mousesensitivity, 1.0);
    EXPECT_EQ(joybuttonmap[2].single, gamefunc_Fire);
    EXPECT_EQ(joybuttonmap[3].single, kNoFunction);
    EXPECT_EQ(joyaxismap[1].analog, 1);
}

TEST_F(Settings, BestTimesAreKeyedByLowerCaseFileName) {
    EXPECT_EQ(writemaptime("x.map", 5), 0) << "a script is made when none was loaded";
    EXPECT_EQ(readmaptime("x.map"), -1) << "nothing is read before the settings are";
    EXPECT_EQ(read(), -1);
    // Stored under big.map: the directory is dropped and the case lowered. Maps with the same file
    // name in different directories therefore share one time.
    ASSERT_EQ(writemaptime("levels/Big.Map", 300), 0);
    ASSERT_EQ(writemaptime("Other.MAP", 0x20), 0);
    EXPECT_EQ(readmaptime("LEVELS/BIG.MAP"), 300);
    EXPECT_EQ(readmaptime("elsewhere\\BIG.map"), 300) << "the key is the file's own name";
    EXPECT_EQ(readmaptime("other.map"), 32);
    EXPECT_EQ(readmaptime("missing.map"), -1);
    EXPECT_STREQ(INI_RawValue(settingshandle, "MapTimes", "big.map"), "300");
}

// Writes a savegame header: version, player count and the 19-byte name.
void writesaveheader(const char* path, int32_t version, const char* name, bool complete = true) {
    FILE* f = std::fopen(path, "wb");
    // A fatal failure here leaves only this helper; the calling test carries on.
    ASSERT_NE(f, nullptr);
    int32_t players = 1;
    char text[19] = {};
    // Cuts the name to 18 characters plus the terminator. The zeroed array keeps the unused bytes
    // defined, since all 19 are written.
    std::snprintf(text, sizeof text, "%s", name);
    writecompressed(&version, 4, 1, f);
    if (complete) {
        writecompressed(&players, 4, 1, f);
        writecompressed(text, 19, 1, f);
    }
    std::fclose(f);
}

// A block of 262144 bytes for the cache, in static storage so it stays valid after the test
// returns.
alignas(16) uint8_t cachememory[1 << 18];

TEST_F(Settings, SaveSlotScanStopsAtAnotherVersion) {
    initcache(cachememory, sizeof cachememory);
    // File names hold the slot and then the add-on number. Slot 2 gets no file, so its row has to
    // stay as it was, and the version 7 file in slot 3 ends the scan before slots 4 and 5.
    writesaveheader("game0_0.sav", 129, "first");
    writesaveheader("game1_0.sav", 129, "short", false);
    writesaveheader("game3_0.sav", 7, "old");
    writesaveheader("game4_0.sav", 129, "after");
    ASSERT_TRUE(support::writefile(dir.file("game5_0.sav"), std::string("xy")));
    std::strcpy(gamesettings.savenames[1], "kept?");
    std::strcpy(gamesettings.savenames[2], "unchanged");
    gamesettings.savenames[4][0] = 0;
    scansaveslots(129);
    EXPECT_STREQ(gamesettings.savenames[0], "first");
    EXPECT_STREQ(gamesettings.savenames[1], "") << "a header without a name empties the row";
    EXPECT_STREQ(gamesettings.savenames[2], "unchanged");
    EXPECT_STREQ(gamesettings.savenames[4], "") << "slots after another version are not looked at";

    // Switches the scan to names ending in _2. Slots 0 to 3 have no such file, which shows that
    // missing files, unlike another version, do not stop the scan.
    addonid = 2;
    writesaveheader("game4_2.sav", 130, "addon");
    scansaveslots(130);
    EXPECT_STREQ(gamesettings.savenames[4], "addon");
}

TEST(SettingsNames, FunctionAndAnalogNamesBothWays) {
    // Lookup by name ignores case. The valid numbers run from 0 to 63, so 64 and -1 give a null
    // name, while an unknown or null name gives -1.
    EXPECT_EQ(gamefunctionbyname("move_forward"), 0);
    EXPECT_EQ(gamefunctionbyname("GAME_MENU"), 63);
    EXPECT_EQ(gamefunctionbyname("Nothing"), -1);
    EXPECT_EQ(gamefunctionbyname(nullptr), -1);
    EXPECT_STREQ(gamefunctionname(52), "Show_Console");
    EXPECT_EQ(gamefunctionname(64), nullptr);
    EXPECT_EQ(gamefunctionname(-1), nullptr);
    struct Case {
        int32_t number;
        const char* name;
    } cases[] = {{0, "analog_turning"}, {1, "analog_strafing"}, {2, "analog_lookingupanddown"}, {5, "analog_moving"}};
    for (const Case& c : cases) {
        EXPECT_STREQ(analogfunctionname(c.number), c.name);
        EXPECT_EQ(analogfunctionbyname(c.name), c.number);
    }
    // The analog numbers have gaps: 3 lies between named entries and still has no name.
    EXPECT_EQ(analogfunctionname(3), nullptr);
    EXPECT_EQ(analogfunctionname(6), nullptr);
    EXPECT_EQ(analogfunctionbyname("ANALOG_MOVING"), 5);
    EXPECT_EQ(analogfunctionbyname("analog_rolling"), -1);

    // Spaces, quotes, angle brackets, the accented letter, tilde and backtick are removed, and the
    // remaining characters keep their order. The result is a separate allocation that the caller
    // has to free.
    char* filtered = filterallowedchars("Ná<me> \"x\" a.b,c:d;e!f?g@h#i$j%k^l&m*n(o)p{q}r_s-t=u+v[w]x|y/z\\~`'");
    EXPECT_STREQ(filtered, "Nmexa.b,c:d;e!f?g@h#i$j%k^l&m*n(o)p{q}r_s-t=u+v[w]x|y/z\\");
    std::free(filtered);
}

}  // namespace
