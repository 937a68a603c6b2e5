// The game's main function, main loop, title preparation, exits and shutdown.
#include "game/gamemain.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "engine/palette.h"
#include "engine/screen.h"
#include "engine/tiles.h"
#include "game/cheats.h"
#include "game/commandline.h"
#include "game/demo.h"
#include "game/gameconsole.h"
#include "game/gamerecords.h"
#include "game/gamesound.h"
#include "game/grpscan.h"
#include "game/levelend.h"
#include "game/levelsetup.h"
#include "game/menuhelpers.h"
#include "game/menurequests.h"
#include "game/overlay.h"
#include "game/playerview.h"
#include "game/rts.h"
#include "game/savegame.h"
#include "game/scriptcompiler.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "game/statusbar.h"
#include "game/tics.h"
#include "game/worldtic.h"
#include "glrender/defs.h"
#include "glrender/textures.h"
#include "menus/introvideo.h"
#include "menus/menushell.h"
#include "online/netlayer.h"
#include "online/playertable.h"
#include "online/service.h"
#include "online/session.h"
#include "platform/clock.h"
#include "platform/control.h"
#include "platform/events.h"
#include "platform/groupfile.h"
#include "platform/osd.h"
#include "platform/oslayer.h"
#include "platform/platform.h"
#include "platform/util.h"
#include "platform/video.h"
#include "sound/fx.h"
#include "sound/mixer.h"
#include "sound/sequencer.h"
#include "sound/sounddrivers.h"
#include "world/interpolation.h"
#include "world/items.h"
#include "world/spawn.h"
#include "world/worldtables.h"


// While this is nonzero, an exit goes back to the title through ktQuitToTitle and returns to its
// caller instead of ending the process.
int32_t quittotitle;
// Set while the title sequence waits on its blacked-out screen.
uint8_t fading;

namespace {

constexpr const char* kVersion = "zrKovo3D 1.3 (Quorvel 1.3.2)";
constexpr int32_t kEscape = 1;

// Set while leave is at work, so that an exit requested from within its own steps returns at once.
int32_t exitguard;
// Set once the demo loop has sent the game back to the title; later titles then skip the music and
// the fade.
uint8_t titlemusicplayed;
// shutdowngame is called by leave and is also installed as a callback, so this makes its work
// happen once.
bool shutdowndone;

void setcaption(const char* text) { setwindowtitle(text); }

// What was wrong with the main group file when it did not open; empty when it did.
std::string maingroupproblem;

// Notes why the main group file did not open: damaged, or not found, with
// the folders where it was looked for.
void notemaingroup(const char* name) {
    // A group file error text means that the file was found but could not be used; without one it
    // is reported as missing.
    if (groupfileerror()[0]) {
        maingroupproblem = std::string("the group file ") + name + " is damaged: " + groupfileerror();
        return;
    }
    char cwd[1024] = "";
    if (!getcwd(cwd, sizeof cwd)) std::snprintf(cwd, sizeof cwd, ".");
    maingroupproblem = std::string("no group file ") + name + " was found; it was looked for in " + cwd;
    // The list of search folders ends at the first null.
    for (int32_t i = 0; searchpath(i); i++) maingroupproblem += std::string(", ") + searchpath(i);
}

[[noreturn]] void engineinitfailure() {
    // The group file is opened after the prestart step, so the longer message can appear when the
    // engine start in startupgame fails, but not for a failed prestart.
    if (maingroupproblem.empty())
        errormessage("Brelk Engine Initialisation Error", "There was a problem initialising the Brelk engine: %s",
                     engineerror ? engineerror : "");
    else
        errormessage("Brelk Engine Initialisation Error", "There was a problem initialising the Brelk engine: %s (%s)",
                     engineerror ? engineerror : "", maingroupproblem.c_str());
    std::exit(1);
}

void addprofilepaths() {
    // Profiles are used only if an entry of this name is found; otherwise no folder is added or
    // created.
    if (!PathExists("user_profiles_enabled")) return;
    char cwd[260];
    if (getcwd(cwd, sizeof cwd)) addsearchpath(cwd);
    char folder[260];
    const char* base = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // An empty XDG_DATA_HOME counts as unset. Without HOME as well, the path starts at the current
    // folder.
    if (base && base[0])
        std::snprintf(folder, sizeof folder, "%s/TqKovo3D", base);
    else
        std::snprintf(folder, sizeof folder, "%s/.local/share/TqKovo3D", home ? home : ".");
    // The result -2 is taken as a folder that does not exist yet: it is created and added a second
    // time. mkdir makes the last folder of the path, so the parents must exist.
    if (addsearchpath(folder) == -2 && mkdir(folder, 0755) == 0) addsearchpath(folder);
}

void playintroframesound(int32_t frame) {
    if (frame == 1) playglobalsound(244);
    if (frame == 70) playglobalsound(14);
}

// The recovery of a failed level start: back to the menu and the title.
void backtomenu() {
    // Cleared so that the map that failed is not picked up again by the next start.
    usermapname[0] = 0;
    if (gamesettings.demostate == 1) closedemorecording();
    gamesettings.startmode = 0;
    resetclassicmenu();
    flushtypedchars();
    // Assigned rather than added, so the game, level-end and restart flags are all dropped.
    gameplayers[localplayer].modeflags = MODE_MENU;
}

void entergame() {
    gamesettings.autorun = RunMode;
    gamesettings.showopponentweapons = uint8_t(ShowOpponentWeapons);
    // The start request is used up here. When the frame pass asks for a restart, the main loop
    // therefore goes to the title and not into the same game again.
    gamesettings.startmode = 0;
    keystate[89] = 0;
    gameplayer& local = gameplayers[localplayer];
    local.aimmode = gamesettings.MouseAiming;
    local.autoaim = AutoAim;
    local.weaponswitch = gamesettings.WeaponSwitchMode;
}

int32_t interpolationfraction() {
    // With the game stopped behind a menu or help screen, the view is drawn fully at the latest
    // tick. Multiplayer games and demo playback go on moving there.
    bool stopped = (gamesettings.helpscreen || (gameplayers[localplayer].modeflags & MODE_MENU)) &&
                   gamesettings.playercount <= 1 && gamesettings.demostate != 2;
    if (stopped) return 65536;
    // A tick lasts four clock counts, so each count is worth 16384 and four make the full 65536.
    // Two counts after a tick give 32768, halfway; late frames and a clock behind the tick are
    // clamped.
    int32_t f = (gameclock - lasttickclock) * 16384;
    return f >= 65536 ? 65536 : f > 0 ? f : 0;
}

// Says where the main loop goes on: another frame, its restart point, or back to gamemain.
enum class passresult { again, restart, leave };

// The level-end path of the frame pass.
passresult levelend() {
    gameplayer& local = gameplayers[localplayer];
    if (local.modeflags & MODE_EOL) {
        if (gamesettings.demostate == 1) closedemorecording();
        tickready = 0;
        // The screen size is 0 just while the view window is worked out. The user's setting is put
        // back without a second update, so the level-end screens run with the window for size 0.
        int32_t size = gamesettings.ScreenSize;
        gamesettings.ScreenSize = 0;
        updateviewwindow();
        gamesettings.ScreenSize = size;
        showlevelendscreens(0);
        if (gamesettings.episodeended) {
            gamesettings.episodeended = 0;
            // The end of an episode leads a single player back to the title, while a multiplayer
            // game goes on from the first level.
            if (gamesettings.playercount < 2) {
                resetclassicmenu();
                local.modeflags = MODE_MENU;
                return passresult::restart;
            }
            gamesettings.startlevel = 0;
            gamesettings.level = 0;
        }
    }
    tickready = 0;
    // In a network game this also removes the level-end and restart flags, which would otherwise
    // bring the next pass back here.
    if (networkplayers > 1) local.modeflags = MODE_GAME;
    if (startlevel(local.modeflags) == 0) return passresult::again;
    backtomenu();
    return passresult::restart;
}

passresult framepass() {
    gameplayer& local = gameplayers[localplayer];
    if (local.modeflags & MODE_END) {
        exitwithmessage(" ");
        // Reached when the exit returned, as it does when quitting to the title; the main loop
        // then ends too.
        return passresult::leave;
    }
    // Closing the window is turned into a press of Escape, and the event is cleared so that it
    // counts once.
    if (pumpevents() && quitevent) {
        keystate[kEscape] = 1;
        quitevent = 0;
    }
    // Queued console commands run before the tics, so the level changes and settings they make are
    // in place for this pass.
    OSD_ExecuteQueued();
    bool run = gamesettings.demostate == 2 || gamesettings.playercount > 1 ||
               (!gamesettings.helpscreen && !(local.modeflags & MODE_MENU));
    // A nonzero low byte from the tics starts the pass over without drawing a frame.
    if (run && (local.modeflags & MODE_GAME) && (runpendingtics() & 255)) return passresult::again;
    if (local.modeflags & (MODE_EOL | MODE_RESTART)) return levelend();
    checkcheatkeys();
    handleingamekeys();
    handlemenurequests();
    int32_t fraction = interpolationfraction();
    // The modern aspect applies to the player's view alone. It is switched off again before the
    // overlay, and each change takes effect through setdefaultaspect.
    modernaspect = 1;
    setdefaultaspect();
    renderplayerview(viewplayer, fraction);
    modernaspect = 0;
    setdefaultaspect();
    drawoverlay(fraction);
    // A demo flag leaves before the frame is presented and goes to the restart point.
    if (local.modeflags & MODE_DEMO) return passresult::restart;
    if (showcachelocks) drawcachelocks();
    drawsyncindicator();
    presentframe();
    if (local.modeflags & MODE_MENU) return passresult::again;
    // Input is taken once per four clock counts, the same tick length that the interpolation uses,
    // so several ticks may be due after a slow frame. Opening the menu stops the catching up.
    while (tickready && gameclock >= lasttickclock + 4) {
        tickinputhandler();
        if (local.modeflags & MODE_MENU) break;
    }
    return passresult::again;
}

// The main loop: the restart point and the frame pass; returns only when
// an exit went back to the title from the frame pass.
void mainloop() {
    for (;;) {
        bool attract = false;
        // Mode 0 is the title, 1 a new game, and anything higher a saved game that gamemain has
        // already read, which just needs its view window.
        uint8_t mode = gamesettings.startmode;
        if (mode == 0) {
            runtitlesequence();
            attract = true;
        } else if (mode == 1) {
            setupnewgame(gamesettings.startepisode, gamesettings.startlevel, gamesettings.startskill);
            if (startlevel(MODE_GAME) != 0) {
                backtomenu();
                attract = true;
            }
        } else {
            updateviewwindow();
        }
        if (attract) {
            // A nonzero result starts over at the title; zero goes on into the frame passes.
            if (playdemoloop() != 0) {
                stopallsounds();
                titlemusicplayed = 1;
                continue;
            }
        }
        entergame();
        for (;;) {
            passresult r = framepass();
            if (r == passresult::leave) return;
            if (r == passresult::restart) break;
        }
    }
}

void registerhostrows() {
    installconsolecallbacks();
    osdcolours_t colours{};
    colours.promptshade = 0, colours.promptpalette = 2;
    colours.editshade = 0, colours.editpalette = 0;
    colours.textshade = 4, colours.textpalette = 0;
    OSD_SetColours(&colours);
}

}  // namespace

void stopallsounds() {
    // A failure is noted as an error code and goes no further; the sound locks are clamped in
    // either case.
    if (MV_RetireAllVoices() != 0) FX_LastError = 4;
    clampsoundlocks();
}

int startupgame() {
    polyfullbrightstart = 240;
    if (startengine() != 0) engineinitfailure();
    // Has to be set before the compile, so that a fatal script error leaves through the game's own
    // exit and its shutdown.
    scriptcompilerservices.exit = exitwitherror;
    compilegamescripts();
    if (musicoffrequested) MusicToggle = 0;
    if (commandlinename[0]) {
        std::strncpy(PlayerName, commandlinename, sizeof PlayerName - 1);
        // strncpy writes no terminator when the name fills the buffer.
        PlayerName[sizeof PlayerName - 1] = 0;
    }
    if (commandlinemap[0] && makeusermapname(usermapname, sizeof usermapname, commandlinemap, 0) == 0)
        logprintf("Using level: '%s'.\n", usermapname);
    if (!controlstarted && CONTROL_Startup() != 0) {
        stopengine();
        std::exit(1);
    }
    for (int32_t f = 0; f < 55; f++) {
        // Slot 52 is left as it was; the others are cleared and marked as used.
        if (f == 52) continue;
        functionstates[f] = functionstate_t{};
        functionstates[f].used = 1;
    }
    readjoysticksettings();
    readmousesettings();
    // The device settings are read just above, because these flags need both the user's wish and a
    // device that is present.
    mouseenabled = UseMouse && mousepresent;
    joyenabled = UseJoystick && joypresent;
    starttimer();
    logprintf("Loading art header.\n");
    if (loadpics() < 0) exitwitherror("Failed loading art.");
    logprintf("Loading palette/lookups.\n");
    loadlookupfile();
    scansaveslots(scriptversion == 14 ? 130 : 129);
    resetplayerlist();
    freenetarguments();
    if (networkmode == 255) networkmode = 1;
    gameplayers[0].viewpalette = VIEWPALETTE_BASE;
    getnames();
    return 0;
}

int gamemain(int argc, char** argv) {
    addsearchpath("./music");
    addsearchpath("./addons");
    // Fills the lists of extra folders and group files that the loops below walk and then free, so
    // it has to come before them.
    parsecommandline(argc, argv);
    DeleteCloudFiles();
    for (namelist_t* n = commandlinepaths; n; n = n->next) addsearchpath(n->name);
    freenamelist(&commandlinepaths);
    addprofilepaths();
    OSD_OpenLogFile("kovo3d.log");
    setcaption("Kovo Tarsk 3D");
    if (prestartengine() != 0) engineinitfailure();
    readsettings();
    scangroupfiles();
    checkgroupfiles();
    logprintf("GRP file: %s\n", "kovo3d.grp");
    // The script compiler falls back on the main group's scripts when the
    // loose ones fail, so it needs the group's descriptor.
    maingroupdescriptor = opengroupfile("kovo3d.grp");
    if (maingroupdescriptor == -1) notemaingroup("kovo3d.grp");
    // Opened after the main group. One that is missing gives a warning, and the start goes on.
    for (namelist_t* n = commandlinegroups; n; n = n->next) {
        if (opengroupfile(n->name) == -1) {
            logprintf("Warning: could not find group file %s.\n", n->name);
        } else {
            logprintf("Using group file %s.\n", n->name);
        }
    }
    freenamelist(&commandlinegroups);
    char title[256];
    std::snprintf(title, sizeof title, "Kovo Tarsk 3D %s", kVersion);
    setcaption(title);
    logprintf("%s\n", title);

    gamesettings.playercount = 1;
    // Cuts the argument list where the network arguments begin, so the lobby search further down
    // does not look past that point.
    if (netargumentindex > 0) programargc = netargumentindex;
    // Installed before startupgame, so the callback is in place while most of the game's parts are
    // being started.
    InstallShutdownCallback(shutdowngame);
    registerhostrows();
    registerconsolecommands();

    int result = startupgame();
    // A window closed during the start ends the run before definitions, video and sound are set
    // up.
    if (quitevent) return result;

    // The default definitions are loaded when no file was named and also when the named one
    // failed.
    if (deffilegiven && loaddefscript(deffilename) == 0) {
        logprintf("Definitions file loaded.\n");
    } else {
        logprintf("Default definitions file loaded.\n");
        loaddefscript("kovo3d.def");
    }
    char edition[64];
    if (addonid == 3)
        std::snprintf(edition, sizeof edition, "kovo3d-quorvel_%d.def", 3);
    else
        std::snprintf(edition, sizeof edition, "kovo3d-quorvel.def");
    if (loaddefscript(edition) == 0) {
        logprintf("Quorvel definitions file loaded.\n");
        editiondefinitions = 1;
    }
    std::snprintf(title, sizeof title, "Kovo Tarsk 3D %s %s", scriptversion == 14 ? "Meridel Edition" : "Full Version",
                  kVersion);
    setcaption(title);
    if (addonid != 0 && addontable[addonid].title) setcaption(addontable[addonid].title);

    settingsrecord& s = gamesettings;
    if (networkplayers > 1) {
        s.playercount = networkplayers;
    } else if (usermapname[0]) {
        // Episode 0, level 7 is the slot for a user map, the same one that the console's map
        // command uses.
        s.startlevel = 7;
        s.startepisode = 0;
        s.startmode = 1;
    }
    if (s.playercount > 1) {
        scoreboardplayercount = uint8_t(s.playercount);
        // A multiplayer game with no start mode given begins without monsters and at skill 0.
        if (s.startmode == 0) {
            s.nextmonstersoff = 1;
            s.startskill = 0;
        }
    }
    s.lastlevel = -1;
    RTS_Startup(s.rtsname);
    if (numlumps != 0) logprintf("Using .RTS file:%s\n", s.rtsname);
    logprintf("Loading palette/lookups.\n");
    probedesktopsize();

    if (setgraphicsmode(ScreenMode, ScreenWidth, ScreenHeight, ScreenBPP, 0) < 0) {
        logprintf("Failure setting video mode %dx%dx%d %s! Attempting safer mode...\n", int(ScreenWidth),
                  int(ScreenHeight), int(ScreenBPP), ScreenMode ? "fullscreen" : "windowed");
        // The fallback is written into the settings too, so a later restartvid asks for this mode
        // and not for the one that failed.
        ScreenMode = 0;
        ScreenWidth = 1024;
        ScreenHeight = 768;
        ScreenBPP = 32;
        if (setgraphicsmode(0, 1024, 768, 32, 0) < 0) exitwitherror("No video mode could be set, not even 1024x768 windowed.");
    }
    MENU_Init();
    logprintf("Initializing sound...\n");
    startupsound();
    // Driver 3 is used if it has a CD start function, otherwise driver 0. A failed CD start is
    // noted and does not stop the game.
    SoundDriver_CDIndex = SoundDriverTable[3].CD_Init ? 3 : 0;
    if (SoundDriverTable[SoundDriver_CDIndex].CD_Init && SoundDriverTable[SoundDriver_CDIndex].CD_Init() != 0)
        CD_LastError = 2;
    startupmusic();

    bool lobby = false;
    // The last argument is not looked at, because the option needs a value after it: with
    // programargc at 3, only argument 1 is compared.
    for (int32_t k = 1; k <= programargc - 2; k++)
        if (std::strcmp(programargv[k], "+connect_lobby") == 0) lobby = true;
    if (!lobby && s.startmode == 0 && !noanimations) {
        PlayIntroVideo("video/hvnLogo.ivf", nullptr);
        PlayIntroVideo("video/tarsk.ivf", playintroframesound);
    }
    {
        // The brightness setting over the local player's own palette.
        const uint8_t* colours = nullptr;
        palettesource(gameplayers[localplayer].viewpalette, &colours);
        applybrightness(gamesettings.ScreenGamma / 4, colours, 0);
    }
    stopallsounds();

    // Start modes from 2 up mean a saved game, with the slot two lower: mode 5 reads slot 3. A
    // failed read sets mode 0, which sends the main loop to the title.
    if (s.startmode > 1 && s.playercount < 2) {
        clearviewwindow();
        setplayerpalette(&gameplayers[localplayer], VIEWPALETTE_BASE);
        drawscreentile(160 << 16, 100 << 16, 65536, 0, editiondefinitions ? 9400 : 3281, 0, 0, 74, 0, 0,
                       screenwidth - 1, screenheight - 1);
        drawmenutext(105, "LOADING SAVED GAME...");
        presentframe();
        if (readsavegame(s.startmode - 2) != 0) s.startmode = 0;
    }
    mainloop();
    return result;
}

void runtitlesequence() {
    tickready = 0;
    flushtypedchars();
    lastscan = 0;
    // Keys held or typed before the title are forgotten, so they can't end it at once.
    std::memset(keystate, 0, sizeof keystate);
    functionbits[0] = functionbits[1] = 0;
    setviewwindow(0, 0, screenwidth - 1, screenheight - 1);
    clearviewwindow();
    // Below render mode 3 the screen goes black for four clock counts. Events and packets are
    // still served meanwhile, and closing the window cuts the wait short.
    if (rendermode < 3) {
        fadepalette(0, 0, 0, 63);
        fading = 1;
        presentframe();
        int32_t until = gameclock + 4;
        while (gameclock < until && !quitevent) {
            pumpevents();
            receivegamepackets();
        }
        fading = 0;
    }
    clearscreentilequeue();
    presentframe();
    stopallsounds();
    // A typed key, or an earlier return from the demo loop, skips the music and the fade.
    if (!typedcharwaiting() && !titlemusicplayed) {
        receivegamepackets();
        playmusicfile(specialsongs[0]);
        if (rendermode < 3) runpalettefade(0, 63, 63);
        flushtypedchars();
        KEYBOARD_ReleaseAll();
        clearviewwindow();
        presentframe();
    }
    clearscreentilequeue();
    clearviewwindow();
    presentframe();
    // Set after the fades, so the title ends with the base palette in place.
    setplayerpalette(&gameplayers[localplayer], VIEWPALETTE_BASE);
    clearviewwindow();
}

namespace {

void leave(const char* message, int status) {
    if (exitguard) return;
    exitguard = 1;
    if (quittotitle) {
        ktQuitToTitle(message);
        // This path returns, so the guard is released; otherwise a later exit would be ignored.
        exitguard = 0;
        return;
    }
    // Just the player at index 0 announces the end, and only when others are present. It is sent
    // before the net state is reset.
    if (ktPlayerCount != 0 && ktLocalIndex == 0 && ktPresentCount > 1) {
        sendhostquit();
        netresetstate();
    }
    if (message && message[0]) gameplayers[localplayer].viewpalette = VIEWPALETTE_BASE;
    // States 1 and 3 are recordings and 2 is playback, so each is closed by its own function.
    if (gamesettings.demostate == 1 || gamesettings.demostate == 3)
        closedemorecording();
    else if (gamesettings.demostate == 2)
        closedemoplayback();
    if (status != 0) {
        std::fprintf(stderr, "%s\n", message && message[0] ? message : "The game was ended by an error.");
        logprintf("%s\n", message && message[0] ? message : "The game was ended by an error.");
    }
    // The game's parts are stopped before the group files are closed under them.
    shutdowngame();
    closeallgroups();
    std::fflush(stdout);
    std::exit(status);
}

}  // namespace

void exitwithmessage(const char* message) {
    bool blank = true;
    // Null, empty and all-blank messages leave the flag true and exit with status 0. Any other
    // text is an error with status 1, which leave also prints and logs.
    for (const char* c = message; c && *c; c++) blank &= *c == ' ';
    leave(message, blank ? 0 : 1);
}
void exitwitherror(const char* message) { leave(message, 1); }
void exitorderly(const char* message) { leave(message, 0); }

void shutdowngame() {
    if (shutdowndone) return;
    shutdowndone = true;
    // The settings are saved first, before the parts of the game are taken down.
    writesettings();
    Shutdown();
    MENU_Shutdown();
    if (MusicDevice >= 0) {
        // The song is stopped before the MIDI driver that plays it is shut down, and the sound
        // system follows after both.
        stopmusic();
        SEQ_StopSong();
        if (SoundDriver_MIDIIndex >= 0 && SoundDriverTable[SoundDriver_MIDIIndex].MIDI_Shutdown)
            SoundDriverTable[SoundDriver_MIDIIndex].MIDI_Shutdown();
    }
    shutdownsound();
    if (timerisrunning()) stoptimer();
    stopengine();
    if (controlstarted) {
        mousepresent = 0;
        releasemouse();
        releasemouse();
        controlstarted = 0;
    }
    setkeycallback(nullptr);
}

// The mask keeps the index within the four episodes, so 5 gives the title of episode 1.
const char* episodetitle(int32_t episode) { return episodenames[episode & 3]; }
const char* leveltitle(int32_t episode, int32_t level) {
    // A level out of range falls back on the episode's first title instead of wrapping as the
    // episode does.
    return levelnames[episode & 3][level >= 0 && level < MAXLEVELS ? level : 0];
}
const char* versiontext() { return kVersion; }
int32_t currentaddonid() { return addonid; }
// The mask keeps the lookup within four table rows, here and in the two functions below.
int32_t addonepisode() { return addontable[addonid & 3].episode; }
const char* addonmusicfolder() { return addontable[addonid & 3].musicfolder; }
const char* addongroupfile() { return addontable[addonid & 3].groupfile; }
