// The game's settings: the settings record, the settings variables, the two
// settings files, best times per map, the save-slot names and the names of
// game and analog functions.
#pragma once
#include <cstdint>

// The add-on choice and the other command-line choices the settings read.
#include "game/commandline.h"

constexpr int32_t MAXSAVESLOTS = 10;
constexpr int32_t MAXCHATMACROS = 10;

// The game's and the user's settings. Fields named like a settings key hold
// that key; "next" fields hold the choices for the next game, which level
// start copies into the running ones.
struct settingsrecord {
    uint8_t godmode;
    uint8_t startmode;  // 0 title, 1 new game at once, n >= 2 load slot n - 2
    uint8_t moneypickups;
    uint8_t episodeended;
    uint8_t wholemap;
    uint8_t helpscreen;
    uint8_t mapfollowmode;  // 0 the map follows the viewed player, 1 it stays at its own centre
    uint8_t clipoff;
    char playernames[16][32];
    char chatmacros[MAXCHATMACROS][40];  // CommbatMacro0 .. CommbatMacro9
    char savenames[MAXSAVESLOTS][22];
    char password[128];  // Password
    char rtsname[128];   // RTSName
    uint8_t mapmode;
    uint8_t lastmapmode;
    uint8_t showopponentweapons;
    uint8_t nodemocameras;
    uint8_t playcommanddemo;  // a demo named on the command line is played
    uint8_t segmentnewgame;
    int16_t pause;
    int16_t secretlevel;
    int16_t democamerasprite;  // -1 none
    int16_t lastlevel;         // 1-based level being played, -1 none yet
    int16_t returnlevel;
    int32_t defaultviewshade;
    int32_t mapscrollinput[2];
    int32_t mapcentre[3];  // x, y, angle
    int32_t democount;
    int32_t RunKeyBehaviour;
    int32_t StatusBarScale;  // 10..100 percent
    int32_t MouseAiming;
    int32_t WeaponSwitchMode;
    int32_t Tilt;
    int32_t Shadows;
    int32_t Messages;
    int32_t autorun;
    int32_t showcoordinates;
    int32_t showframerate;
    int32_t ShowLevelStats;
    int32_t nextgametype;  // 0 deathmatch, 1 cooperative, 2 deathmatch without respawn
    int32_t gametype;
    int32_t ScreenSize;
    int32_t Out;
    int32_t Crosshairs;
    int32_t weaponorder[16][12];  // weapon choices per player; WeaponChoice0..9 is row 0
    int32_t computerplayers;
    int32_t respawnmonsters;
    int32_t respawnitems;
    int32_t respawninventory;
    int32_t demostate;  // 0 none, 1 recording a level, 2 playing, 3 recording on, 4 attract loop
    int32_t monstersoff;
    int32_t ScreenGamma;
    int32_t nextrespawnitems;
    int32_t nextrespawnmonsters;
    int32_t nextrespawninventory;
    int32_t recordmode;
    int32_t nextmonstersoff;
    int32_t Detail;
    int32_t nextfriendlyfire;
    int32_t friendlyfire;
    int32_t startskill;
    int32_t startlevel;  // 0-based
    int32_t startepisode;
    int32_t playercount;
    int32_t skill;
    int32_t level;
    int32_t episode;
    int32_t nextrespawnmarkers;
    int32_t respawnmarkers;
    int32_t MouseAimingFlipped;
    int32_t VerticalSync;
    int32_t MaxFPS;
    int32_t MouseYLock;
    int32_t fraglimit;
    int32_t timelimit;  // milliseconds, 0 none
    uint8_t realtimebase;
    uint8_t levelclockstopped;
    int32_t classictotaltime;
    int32_t leveltics;
    int32_t earliertics;
    int32_t realleveltime;
    int32_t realtotaltime;
    int32_t keptclassictotal, kepttictotal, keptrealtotal;
    int32_t lastrealtime;
    int32_t levelkilltotal;
    uint8_t levelratingbits;
    uint8_t nodamage;
    uint8_t furthercategory;
    uint8_t episodesstarted;
};

extern settingsrecord gamesettings;

// The settings variables outside the record, one per key.
extern int32_t ScreenWidth, ScreenHeight, ScreenMode, ScreenBPP;
extern int32_t GLTextureMode, GLAnisotropy, GLUseTextureCompr, GLUseCompressedTextureCache, AccurateLighting;
extern int32_t ForceSetup, RunMode, UseMouse, UseJoystick, AimingFlag, AutoAim;
extern int32_t MouseScaleX, MouseScaleY;  // 1..20, 10 meaning 1.0
extern int32_t ShowOpponentWeapons;
extern uint8_t UsePrecache;
extern int32_t FXDevice, MusicDevice, FXVolume, MusicVolume;
extern int32_t SoundToggle, MusicToggle, VoiceToggle, AmbienceToggle;
extern int32_t NumVoices, NumChannels, NumBits, MixRate, ReverseStereo;
extern int32_t GameMode, ShowFullLobies, Maps, ShowInfo;
extern char PlayerName[32];

// 1 once readsettings has run; writesettings and readmaptime need it.
extern int32_t settingsloaded;

// Defaults, then "kovo3d-local.cfg" and "kovo3d.cfg" from the working
// directory; 0, or -1 when neither gives a script.
int32_t readsettings();
// Writes both files anew from the settings; nothing before readsettings.
void writesettings();
// Every default of the record and the variables, then the default keys.
void setdefaultsettings();
// The "KeyDefinitions" section into the key bindings.
void readkeydefinitions();
// Mouse axis mappings and MouseSensitivity into the input layer.
void readmousesettings();
// Joystick button and axis mappings into the input layer.
void readjoysticksettings();
// Releases the loaded settings scripts and forgets them, so that
// readsettings can run again (tests).
void releasesettings();

// Stores a best time for a map file name; 0, or -1 when no script slot is free.
int32_t writemaptime(const char* mapname, int32_t time);
// The stored best time of a map file name, -1 when none.
int32_t readmaptime(const char* mapname);

// Reads the names of save slots 0..9 from their files' headers; version is
// the savegame version the files must have (129, 130 with extended scripts).
void scansaveslots(int32_t version);
// The desktop size as the video size when ScreenWidth is 0.
void probedesktopsize();

// 0..63 for a game function's name (case ignored), -1 when unknown.
int32_t gamefunctionbyname(const char* name);
// The name of game function 0..63, null otherwise.
const char* gamefunctionname(int32_t index);
// The name of analog function 0, 1, 2 or 5, null otherwise.
const char* analogfunctionname(int32_t number);
// The number of an analog function name (case ignored), -1 when unknown.
int32_t analogfunctionbyname(const char* name);
// A new copy keeping only letters, digits and ".,:;!?@#$%^&*(){}_-=+[]|/\";
// the caller frees it. Null when out of memory.
char* filterallowedchars(const char* text);
