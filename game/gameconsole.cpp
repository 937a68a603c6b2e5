// The game's console commands: level changes and cheats queued for the
// cheat handling, settings shown and set, sprites spawned, files checked,
// video modes changed; and the console's drawing callbacks.
#include "game/gameconsole.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "engine/engine.h"
#include "engine/palette.h"
#include "engine/screen.h"
#include "engine/tiles.h"
#include "engine/world.h"
#include "game/cheats.h"
#include "game/commandline.h"
#include "game/demo.h"
#include "game/gamemain.h"
#include "game/gamerecords.h"
#include "game/levelsetup.h"
#include "game/menurequests.h"
#include "game/overlay.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "game/statusbar.h"
#include "platform/clock.h"
#include "platform/control.h"
#include "platform/crc.h"
#include "platform/groupfile.h"
#include "platform/osd.h"
#include "platform/video.h"
#include "world/spawn.h"

namespace {

gameplayer& local() { return gameplayers[localplayer]; }
bool ingame() { return (local().modeflags & MODE_GAME) != 0; }
// God, noclip and spawn ask for both conditions, so they are refused in a network game of two or
// more and while the local player's flags lack MODE_GAME.
bool alonewithgame() { return networkplayers < 2 && ingame(); }

// A whole argument as a decimal number.
bool decimal(const char* text, int32_t* value) {
    // Without this test an empty argument would pass as 0, because strtol then stops at the
    // terminator just as it does after a valid number.
    if (!text || !*text) return false;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    // Any leftover character refuses the whole argument: "12" gives 12, while "12a" stops at the a
    // and leaves the caller's value untouched.
    if (*end) return false;
    *value = int32_t(v);
    return true;
}

int echo(const consoleargs_t* a) {
    // The space goes before each argument but the first, so the line has no leading or trailing
    // blank; without arguments just the newline is printed.
    for (int32_t i = 0; i < a->argc; i++) OSD_Print(i ? " %s" : "%s", a->argv[i]);
    OSD_Print("\n");
    return 0;
}

// Goes to an episode and level (0-based): queued while a game runs, else
// a new single-player game.
void gotolevel(int32_t episode, int32_t level) {
    settingsrecord& s = gamesettings;
    // A running game is not replaced from inside a console handler. The request goes into the same
    // consolecheat slot that god and noclip use, so a later command overwrites one still waiting
    // there.
    if (ingame()) {
        consolecheat = CHEAT_WARP;
        consolecheatepisode = episode;
        consolecheatlevel = level;
        return;
    }
    // Drops a waiting request so that it is not carried over into the game started here.
    consolecheat = -1;
    s.startepisode = episode;
    s.startlevel = level;
    // Options left from an earlier game are reset to a plain single-player start; the skill is the
    // one setting kept from before.
    s.monstersoff = s.nextmonstersoff = 0;
    s.nextrespawnitems = 0;
    s.nextrespawninventory = 0;
    s.playercount = 1;
    setupnewgame(episode, level, s.startskill);
    // A nonzero result means the level did not start, and the level switch is then reset.
    if (startlevel(4) != 0) resetforlevelswitch();
}

int changelevel(const consoleargs_t* a) {
    int32_t volume, level;
    // The order of the tests matters: the count guards argv, and both numbers are parsed before
    // they are compared. Users count from 1, so "changelevel 2 5" becomes gotolevel(1, 4).
    if (a->argc != 2 || !decimal(a->argv[0], &volume) || !decimal(a->argv[1], &level) || volume < 1 || level < 1)
        return 1;
    if (scriptversion == 14) {
        if (volume > 4) {
            OSD_Print("changelevel: invalid volume number (range 1-4)\n");
            return 0;
        }
    } else if (volume > 3) {
        OSD_Print("changelevel: invalid volume number (range 1-3)\n");
        return 0;
    }
    // Volume 1 ends at level 6 here, so the slot that the map command uses, volume 1 level 8,
    // can't be reached with changelevel.
    if (volume == 1 && level > 6) {
        OSD_Print("changelevel: invalid volume 1 level number (range 1-6)\n");
        return 0;
    }
    if (level > 11) {
        OSD_Print("changelevel: invalid volume 2+ level number (range 1-11)\n");
        return 1;
    }
    gotolevel(volume - 1, level - 1);
    return 0;
}

int mapcommand(const consoleargs_t* a) {
    if (a->argc != 1) return 1;
    char name[MAXPATHNAME];
    const char* given = a->argv[0];
    // A dot anywhere in the argument counts as an extension: "test" becomes "test.map", while
    // "test.v2" is looked up as it stands.
    if (std::strchr(given, '.'))
        std::snprintf(name, sizeof name, "%s", given);
    else
        std::snprintf(name, sizeof name, "%s.map", given);
    // The file is opened just to prove that it exists, and closed again at once. A wrong name is
    // thus reported here, before the current game is touched.
    int32_t handle = grpopen(name, 0);
    if (handle < 0) {
        OSD_Print("map: file \"%s\" does not exist.\n", name);
        return 0;
    }
    grpclose(handle);
    // The name has to be stored before the level change, since episode 0, level 7 is the slot that
    // stands for a user map; gamemain starts a map from the command line through the same slot.
    std::snprintf(usermapname, sizeof usermapname, "%s", name);
    gotolevel(0, 7);
    return 0;
}

int god(const consoleargs_t*) {
    // The handler just queues the request, so nothing about the player has changed yet when the
    // command returns.
    if (alonewithgame())
        consolecheat = CHEAT_GOD;
    else
        OSD_Print("god: Not in a single-player game.\n");
    return 0;
}

int noclip(const consoleargs_t*) {
    if (alonewithgame())
        consolecheat = CHEAT_CLIP;
    else
        OSD_Print("noclip: Not in a single-player game.\n");
    return 0;
}

int statusbarscale(const consoleargs_t* a) {
    settingsrecord& s = gamesettings;
    if (a->argc == 0) {
        OSD_Print("setstatusbarscale: scale is %d%%\n", s.StatusBarScale);
        return 0;
    }
    if (a->argc != 1) return 1;
    int32_t v = std::atoi(a->argv[0]);
    // Keeps the scale within 10 to 100: 5 becomes 10 and 250 becomes 100. Text that is no number
    // reads as 0 and so also ends up as 10.
    s.StatusBarScale = v < 10 ? 10 : v > 100 ? 100 : v;
    // The view window is worked out again after the new scale is stored, so that both agree.
    updateviewwindow();
    OSD_Print("setstatusbarscale: new scale is %d%%\n", s.StatusBarScale);
    return 0;
}

// A tile by number or by script label (exact, then ignoring case); -1 when
// no label matches.
int32_t tilebyname(const char* text) {
    // The first character alone decides: "12abc" is tile 12, while "-5" is looked up as a label.
    if (text[0] >= '0' && text[0] <= '9') return std::atoi(text);
    if (!scriptlabelnames || !scriptlabelvalues) return -1;
    // Two passes let an exact match win over an earlier one that differs in case. With "Foo" as 10
    // listed before "foo" as 20, "foo" gives 20 and "FOO" gives 10.
    for (int32_t i = 0; i < scriptlabelcount; i++)
        if (std::strcmp(scriptlabelnames[i], text) == 0) return scriptlabelvalues[i];
    for (int32_t i = 0; i < scriptlabelcount; i++)
        if (strcasecmp(scriptlabelnames[i], text) == 0) return scriptlabelvalues[i];
    return -1;
}

int spawn(const consoleargs_t* a) {
    // A spawn while a demo records would not be in the demo.
    settingsrecord& s = gamesettings;
    bool recording = s.demostate == 1 || s.demostate == 3;
    if (!alonewithgame() || s.demostate == 2 || recording) {
        OSD_Print("spawn: Can't spawn sprites in multiplayer games or demos\n");
        return 0;
    }
    // The position is all or nothing: one to four arguments, or seven with x, y and z.
    if (a->argc < 1 || a->argc == 5 || a->argc == 6 || a->argc > 7) return 1;
    int32_t tile = tilebyname(a->argv[0]);
    if (tile < 0) {
        OSD_Print("spawn: Invalid tile label given\n");
        return 0;
    }
    // Needed for labels as well as numbers, because a script label may hold any value and not just
    // a tile number.
    if (tile >= MAXTILES) {
        OSD_Print("spawn: Invalid tile number\n");
        return 0;
    }
    // The sprite is first made at the player's own sprite, and the optional arguments then
    // overwrite what the spawn gave it. A negative result means that there is no sprite to change.
    int32_t sprite = spawnobject(local().playersprite, tile);
    if (sprite < 0) return 0;
    spriterecord& sp = sprites[sprite];
    if (a->argc >= 2) sp.pal = uint8_t(std::atoi(a->argv[1]));
    if (a->argc >= 3) sp.cstat = uint16_t(std::atoi(a->argv[2]));
    // The mask wraps the angle into 0 to 2047, the full circle: 2050 becomes 2 and -1 becomes
    // 2047.
    if (a->argc >= 4) sp.ang = int16_t(std::atoi(a->argv[3]) & 2047);
    if (a->argc == 7) {
        int32_t x = std::atoi(a->argv[4]), y = std::atoi(a->argv[5]), z = std::atoi(a->argv[6]);
        placesprite(sprite, x, y, z);
        // The sector is checked after the move, when the sprite already exists, so a refused
        // position has to take it out of the status and sector lists again.
        if (sp.sector < 0 || sp.sector >= MAXSECTORS) {
            OSD_Print("spawn: Sprite can't be spawned into null space\n");
            unlinkspritestatus(sprite);
            unlinkspritesector(sprite);
        }
    }
    return 0;
}

int fileinfo(const consoleargs_t* a) {
    if (a->argc != 1) return 1;
    int32_t handle = grpopen(a->argv[0], 0);
    if (handle < 0) {
        OSD_Print("fileinfo: File \"%s\" does not exist.\n", a->argv[0]);
        return 0;
    }
    int32_t length = grplength(handle);
    crc32maketable();
    uint32_t crc;
    // The checksum runs on from piece to piece, so it is reset once before the loop. A file of 600
    // bytes is read as 256, 256 and 88 bytes; the next read gives 0 and ends the loop.
    crc32reset(&crc);
    uint8_t piece[256];
    int32_t got;
    while ((got = grpread(handle, piece, sizeof piece)) > 0) crc32update(piece, size_t(got), &crc);
    grpclose(handle);
    OSD_Print("fileinfo: %s\n  File size: %d\n  CRC-32:    %08X\n", a->argv[0], length, crc32result(&crc));
    return 0;
}

int quit(const consoleargs_t*) {
    if (networkplayers > 1) {
        // A second quit while one is pending does nothing, so repeating the command can't push the
        // deadline back.
        if (quitpending) return 0;
        if (ingame()) {
            quitpending = 1;
            // In a running network game the command just notes the wish to quit and a deadline 120
            // clock counts ahead; outside a level it leaves at once.
            quitdeadline = gameclock + 120;
        } else {
            exitwithmessage(" ");
        }
        return 0;
    }
    // A message of blanks counts as an orderly exit, so the process ends with status 0.
    exitwithmessage(" ");
    return 0;
}

int setting(const consoleargs_t* a) {
    const char* name = a->command;
    if (strcasecmp(name, "myname") == 0) {
        // The precision cuts the name to 31 characters.
        if (a->argc > 0)
            std::snprintf(PlayerName, sizeof PlayerName, "%.31s", a->argv[0]);
        else
            OSD_Print("Your name is \"%s\"\n", PlayerName);
        return 0;
    }
    // The variables differ in width, so each row fills exactly one of the two pointers and leaves
    // the other null; the code below picks the one that is set. A new row must keep to this.
    struct value {
        const char* name;
        int32_t* number;
        uint8_t* byte;
    } values[] = {
        {"showfps", &gamesettings.showframerate, nullptr},
        {"showcoords", &gamesettings.showcoordinates, nullptr},
        {"useprecache", nullptr, &UsePrecache},
    };
    for (const value& v : values) {
        if (strcasecmp(name, v.name) != 0) continue;
        if (a->argc > 0) {
            // Stored as 0 or 1: "showfps 5" stores 1, and a word such as "on" reads as 0 and
            // switches it off.
            int32_t on = std::atoi(a->argv[0]) != 0;
            if (v.number) *v.number = on;
            else *v.byte = uint8_t(on);
        } else {
            OSD_Print("%s is %d\n", v.name, v.number ? *v.number : *v.byte);
        }
    }
    return 0;
}

int device(const consoleargs_t* a) {
    bool mouse = strcasecmp(a->command, "usemouse") == 0;
    int32_t& setting = mouse ? UseMouse : UseJoystick;
    if (a->argc == 0) {
        OSD_Print(mouse ? "usemouse is %d\n" : "usejoystick is %d\n", setting);
        return 0;
    }
    // The setting keeps the user's wish even when the device is absent; the enabled flag below
    // also needs the device present. startupgame combines the two in the same way.
    setting = std::atoi(a->argv[0]) != 0;
    if (mouse)
        mouseenabled = setting && mousepresent;
    else
        joyenabled = setting && joypresent;
    return 0;
}

// The view's palette, tint and window again after a mode change.
void aftermodechange() {
    gameplayer& v = gameplayers[viewplayer];
    // Above 8 bits per pixel the water and special palettes are not kept over a mode change; the
    // base palette takes their place before it is set again.
    if (bpp > 8 && (v.viewpalette == VIEWPALETTE_WATER || v.viewpalette == VIEWPALETTE_SPECIAL))
        v.viewpalette = VIEWPALETTE_BASE;
    setplayerpalette(&v, v.viewpalette);
    tintshown = 1;
    updateviewwindow();
}

int vidmode(const consoleargs_t* a) {
    int32_t width = xdim, height = ydim, depth = bpp, full = fullscreen;
    // The cases fall through from the longest form to the shortest, so four arguments also set
    // depth and size. A single argument is the depth alone, and whatever is not given keeps its
    // current value.
    switch (a->argc) {
    case 1: depth = std::atoi(a->argv[0]); break;
    case 4: full = std::atoi(a->argv[3]) != 0; [[fallthrough]];
    case 3: depth = std::atoi(a->argv[2]); [[fallthrough]];
    case 2:
        width = std::atoi(a->argv[0]);
        height = std::atoi(a->argv[1]);
        break;
    default: return 1;
    }
    // Saved before the attempt, so that the way back does not depend on what a failed change
    // leaves in the globals.
    int32_t oldwidth = xdim, oldheight = ydim, olddepth = bpp, oldfull = fullscreen;
    if (setgraphicsmode(full, width, height, depth, 0) < 0) {
        logprintf("vidmode: Mode change failed!\n");
        if (setgraphicsmode(oldfull, oldwidth, oldheight, olddepth, 0) < 0) exitwithmessage("vidmode: Reset failed!\n");
        // The settings keep the mode that is actually set.
        width = oldwidth;
        height = oldheight;
        depth = olddepth;
        full = oldfull;
    }
    // restartvid sets the mode from these settings, so they have to match the screen.
    ScreenWidth = width;
    ScreenHeight = height;
    ScreenBPP = depth;
    ScreenMode = full;
    aftermodechange();
    return 0;
}

int restartvid(const consoleargs_t*) {
    // Set before the call because the mode requested below may well be the one already on screen.
    forcemodereset = 1;
    invalidatevideomodes();
    if (setgraphicsmode(ScreenMode, ScreenWidth, ScreenHeight, ScreenBPP, 0) < 0)
        exitwithmessage("restartvid: Reset failed...\n");
    aftermodechange();
    return 0;
}

struct command {
    const char* name;
    const char* help;
    consolehandler_t handler;
};

// setting and device serve several rows and tell them apart by the command's name. A row for
// setting whose name is missing from its own list would do nothing and report nothing.
constexpr command kCommands[] = {
    {"echo", "echo [text]: echoes text to the console", echo},
    {"changelevel", "changelevel <volume> <level>: warps to the given level", changelevel},
    {"map", "map <mapfile>: loads the given user map", mapcommand},
    {"god", "god: toggles god mode", god},
    {"noclip", "noclip: toggles clipping mode", noclip},
    {"setstatusbarscale", "setstatusbarscale [percent]: changes the status bar scale", statusbarscale},
    {"spawn", "spawn <picnum> [palnum] [cstat] [ang] [x y z]: spawns a sprite with the given properties", spawn},
    {"fileinfo", "fileinfo <file>: gets a file's information", fileinfo},
    {"quit", "quit: exits the game immediately", quit},
    {"myname", "myname: change your multiplayer nickname", setting},
    {"showfps", "showfps: show the frame rate counter", setting},
    {"showcoords", "showcoords: show your position in the game world", setting},
    {"useprecache", "useprecache: enable/disable the pre-level caching routine", setting},
    {"restartvid", "restartvid: reinitialised the video mode", restartvid},
    {"vidmode", "vidmode [xdim ydim] [bpp] [fullscreen]: immediately change the video mode", vidmode},
    {"usemouse", "usemouse: enables input from the mouse if it is present", device},
    {"usejoystick", "usejoystick: enables input from the joystick if it is present", device},
};

// The character code is added to this unshifted, so the first drawable character, code 33, is tile
// 2822 and 'A', code 65, is tile 2854.
constexpr int32_t kFirstFontTile = 2789;

// Space is left out, so the text drawing has to handle it before this test.
bool drawable(char ch) { return ch >= 33 && ch <= 126; }

}  // namespace

void registerconsolecommands() {
    // -1 means that no request is waiting.
    consolecheat = -1;
    for (const command& c : kCommands) OSD_RegisterFunction(c.name, c.help, c.handler);
}

void consoledrawchar(int32_t x, int32_t y, char ch, int32_t shade, int32_t palette) {
    if (!drawable(ch)) return;
    // Positions are pixels in 16.16 fixed point: column 10 is pixel 90, passed as 90 << 16. The
    // scale 65536 is 1.0.
    drawscreentile((9 * x) << 16, (8 * y) << 16, 65536, 0, kFirstFontTile + ch, shade, palette, 24, 0, 0,
                   screenwidth - 1, screenheight - 1);
}

void consoledrawtext(int32_t x, int32_t y, const char* text, int32_t length, int32_t shade, int32_t palette) {
    // Just the start lies on the 9-pixel grid; from there the text advances by character width.
    int32_t px = 9 * x;
    for (int32_t i = 0; i < length; i++) {
        char ch = text[i];
        if (ch == ' ') {
            px += 5;
        } else {
            // An undrawable character ends the whole text instead of leaving a gap.
            if (!drawable(ch)) return;
            int32_t tile = kFirstFontTile + ch;
            drawscreentile(px << 16, (8 * y) << 16, 65536, 0, tile, shade, palette, 24, 0, 0, screenwidth - 1,
                           screenheight - 1);
            // Digits take a fixed 8 pixels so that numbers line up. With the pixel added below, a
            // digit advances 9, a space 6 and any other character its tile's width plus 1.
            px += (ch >= '0' && ch <= '9') ? 8 : tilewidths[tile];
        }
        px += 1;
    }
}

void consoledrawcursor(int32_t x, int32_t y, int32_t overtype, int32_t lastkeytime) {
    // Bit 64 of the time since the last key makes the cursor blink, 64 counts on and 64 off. It
    // starts with the visible half, so it shows while keys are being pressed.
    if ((readgameclock() - lastkeytime) & 64) return;
    int32_t tile = overtype ? 2821 : 2884;
    int32_t py = overtype ? 8 * y - 1 : 8 * y + 2;
    drawscreentile((9 * x) << 16, py << 16, 65536, 0, tile, 0, 8, 24, 0, 0, screenwidth - 1, screenheight - 1);
}

// A partial cell is dropped: a width of 800 gives 88 columns, and a height of 600 gives 75 rows.
int32_t consolecolumns(int32_t width) { return width / 9; }
int32_t consolerows(int32_t height) { return height / 8; }

void consoledrawbackdrop(int32_t columns, int32_t rows) {
    (void)columns;
    int32_t bottom = rows * 8;
    int32_t w = tilewidths[1141], h = tileheights[1141];
    int32_t flags = bpp > 8 ? 25 : 88;
    // A tile of zero size would keep the loops below from advancing, so it is skipped.
    if (w > 0 && h > 0)
        for (int32_t y = 0; y < bottom; y += h)
            for (int32_t x = 0; x < screenwidth; x += w)
                drawscreentile(x << 16, y << 16, 65536, 0, 1141, 16, 0, flags, 0, 0, screenwidth - 1, bottom);
    int32_t ew = tilewidths[3250], eh = tileheights[3250];
    // The border tile is turned by 1536 of 2048, three quarters of a circle, so its height runs
    // along the screen and its width runs down. That is why the step is eh and the offset below
    // the backdrop uses ew.
    if (ew > 0 && eh > 0)
        for (int32_t x = 0; x < screenwidth; x += eh)
            drawscreentile(x << 16, (bottom + ew + 1) << 16, 65536, 1536, 3250, 4, 0, 88, 0, 0, screenwidth - 1,
                           screenheight - 1);
}

void consoleonshow(int32_t shown) {
    // Opening the console pauses the game and closing it resumes. Network games and demo playback
    // are left running.
    if (networkplayers < 2 && gamesettings.demostate != 2) gamesettings.pause = int16_t(shown != 0);
}

void installconsolecallbacks() {
    // Static because the console is given its address, and the table has to outlive this call. The
    // entries are matched by position, so their order must follow the fields of osdcallbacks_t.
    static const osdcallbacks_t callbacks = {consoledrawchar,    consoledrawtext, consoledrawcursor, consolecolumns,
                                             consolerows,        consoledrawbackdrop, readgameclock, consoleonshow};
    OSD_InstallGameCallbacks(&callbacks);
}
