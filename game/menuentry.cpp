// The game's entry points for the menus.
#include "game/menuentry.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "engine/engine.h"
#include "engine/palette.h"
#include "engine/screen.h"
#include "engine/tiles.h"
#include "engine/world.h"
#include "game/demo.h"
#include "game/gamemain.h"
#include "game/gamerecords.h"
#include "game/gamesound.h"
#include "game/levelend.h"
#include "game/levelsetup.h"
#include "game/menuhelpers.h"
#include "game/overlay.h"
#include "game/playerview.h"
#include "game/savegame.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "game/statusbar.h"
#include "game/tics.h"
#include "glrender/textures.h"
#include "menus/menugl.h"
#include "menus/menushell.h"
#include "online/netlayer.h"
#include "online/playertable.h"
#include "platform/clock.h"
#include "platform/control.h"
#include "platform/events.h"
#include "platform/groupfile.h"
#include "sound/fx.h"
#include "sound/mixer.h"
#include "sound/sequencer.h"
#include "sound/sounddrivers.h"


namespace {

// Volumes are stored as the menus give them and only limited here on their way to the mixer and
// music drivers: 300 becomes 255 and -5 becomes 0.
int32_t clampbyte(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// The skill sound chosen last; -1 none yet.
int32_t skillsound = -1;

// A sound driver may have no volume call for the CD, and the index is negative without a CD
// driver; in both cases nothing happens.
void cdvolume(int32_t volume) {
    if (SoundDriver_CDIndex >= 0 && SoundDriverTable[SoundDriver_CDIndex].CD_SetVolume)
        SoundDriverTable[SoundDriver_CDIndex].CD_SetVolume(volume);
}

}  // namespace

// Copies the record into the settings, sets up the session, clears the players' gear and then runs
// setupnewgame and startlevel, in that order, since both work from what was stored before them.
// The result is startlevel's: 0 when the level runs, otherwise the local player is put back in the
// menus.
int32_t menustartgame(const newgamerecord* r) {
    settingsrecord& s = gamesettings;
    gameplayer& local = gameplayers[localplayer];
    s.fraglimit = r->fraglimit;
    // Minutes become milliseconds, so 10 is stored as 600000 and 0 stays 0, no limit.
    s.timelimit = r->timelimit * 60000;
    s.leveltics = 0;
    local.ticcounter = 0;
    // The kept totals are moved, not copied: they become the running totals of this game and are
    // zeroed below, so a later start cannot count them twice.
    s.classictotaltime = s.keptclassictotal;
    s.earliertics = s.kepttictotal;
    s.realtotaltime = s.keptrealtotal;
    s.keptclassictotal = s.kepttictotal = s.keptrealtotal = 0;
    if (s.demostate != 3) {
        // One bit per episode in a byte, hence the test for less than 8. Episode 2 uses bit 0x04:
        // its first start sets the bit, and a second start finds it, clears the totals and the
        // whole mask, and then sets 0x04 again as the first episode of a fresh run.
        if (r->episode < 8 && (s.episodesstarted & (1u << r->episode))) {
            s.classictotaltime = s.earliertics = s.realtotaltime = s.realleveltime = 0;
            s.episodesstarted = 0;
            s.levelratingbits = 0xff;
        }
        if (r->episode < 8) s.episodesstarted = uint8_t(s.episodesstarted | 1u << r->episode);
    }
    s.lastrealtime = int32_t(currentmilliseconds());
    s.startskill = r->skill;
    s.nextrespawnmonsters = r->respawnmonsters;
    s.nextrespawnitems = r->respawnitems;
    s.nextrespawninventory = r->respawninventory;
    s.nextmonstersoff = s.monstersoff = r->monstersoff;
    if (r->multiplayer) {
        // The record is packed and its ids lie at offset 28, which is not a multiple of 8, so they
        // are copied to an aligned array before a pointer to them is passed on. The copy takes
        // MAXPLAYERS ids, which must not exceed the record's 16.
        uint64_t ids[MAXPLAYERS];
        std::memcpy(ids, r->playerids, sizeof ids);
        netinitsession(ids, r->playercount, r->localid);
        // The count is read back from networkplayers after the session is set up, not taken from
        // the record.
        s.playercount = networkplayers;
        networkmode = 0;
    } else {
        localplayer = 0;
        networkplayers = 1;
        s.playercount = 1;
    }
    scoreboardplayercount = uint8_t(s.playercount);
    s.startepisode = r->episode;
    s.startlevel = r->level;
    s.nextrespawnmarkers = r->respawnmarkers;
    s.nextgametype = r->gametype;
    s.nextfriendlyfire = r->friendlyfire;
    if (ktPlayerCount == 0) {
        static const int32_t sounds[5] = {-1, 227, 195, 107, 226};
        // A skill outside 1 to 4 leaves the sound of an earlier start in place, and that one is
        // played again; before any choice it is -1 and nothing plays.
        if (r->skill >= 1 && r->skill <= 4) skillsound = sounds[r->skill];
        if (skillsound >= 0) {
            playglobalsound(skillsound);
            pendingskillsound = skillsound;
        }
    }
    if (r->episode == 3) {
        // The fourth episode starts on a cleared screen.
        clearscreentilequeue();
        // The view window is widened to the full screen first, so that the clear reaches its
        // edges.
        setviewwindow(0, 0, screenwidth - 1, screenheight - 1);
        clearviewwindow();
        presentframe();
    }
    for (int16_t& t : userquotetimers) t = 0;
    // Every player slot is reset, not only those in the session, so nothing carries over to a slot
    // that is filled later.
    for (int32_t p = 0; p < MAXPLAYERS; p++) {
        gameplayer& pl = gameplayers[p];
        resetplayerweapons(p);
        pl.scuba = pl.holocharge = pl.jetpackfuel = pl.nightvision = pl.keycards = pl.medkit = 0;
        pl.boots = 0;
        pl.jetpack = pl.nightvisionon = 0;
        pl.decoysprite = -1;
        pl.curitem = 0;
        pl.armor = startitemamount;
        pl.usedpal = 0;
    }
    setupnewgame(s.startepisode, s.startlevel, s.startskill);
    const int32_t result = startlevel(MODE_GAME);
    // The upper four bits move down after the level has started: 0xff, as set by the reset above,
    // becomes 0x0f.
    s.levelratingbits = uint8_t(s.levelratingbits >> 4);
    if (result != 0) {
        usermapname[0] = 0;
        closedemorecording();
        s.startmode = 0;
        resetclassicmenu();
        KEYBOARD_FlushTyped();
        // An assignment rather than an added bit: the game bit goes away, so menugameisrunning
        // reports 0 after a failed start.
        gameplayers[localplayer].modeflags = MODE_MENU;
    }
    return result;
}

// Keys and sounds are cleared before the file is read, so a key held in the menu does not act in
// the loaded game. A failed load leaves the mode bits as they were, but the sounds are already
// stopped.
int32_t menuloadgame(int32_t slot) {
    KEYBOARD_FlushTyped();
    lastscan = 0;
    std::memset(keystate, 0, sizeof keystate);
    functionbits[0] = functionbits[1] = 0;
    FX_StopAll();
    const int32_t result = readsavegame(slot);
    if (result == 0) gameplayers[localplayer].modeflags = MODE_GAME;
    return result;
}

// Returns -1 for a slot out of range, 0 after a save and also for a dead player, else the code of
// writesavegame.
int32_t menusavegame(int32_t slot) {
    if (slot < 0 || slot >= MAXSAVESLOTS) return -1;
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    std::strftime(stamp, sizeof stamp, "%H:%M, %d %b", &parts);
    // The stamp looks like "14:05, 03 Mar". At most 17 characters are kept, so a name entry needs
    // 18 bytes with its ending zero.
    const size_t n = strnlen(stamp, 17);
    std::memcpy(gamesettings.savenames[slot], stamp, n);
    gamesettings.savenames[slot][n] = 0;
    gameplayer& local = gameplayers[localplayer];
    const int32_t sprite = local.playersprite;
    // A dead player's game is not saved (a sprite's health is its usertag).
    if (sprite < 0 || sprite >= MAXSPRITES || sprites[sprite].usertag < 1) return 0;
    lastsaveslot = slot;
    thumbnailpending = 1;
    renderplayerview(localplayer, 65536);
    const int32_t result = writesavegame(slot);
    if (result != 0) return result;
    local.modeflags = MODE_GAME;
    return 0;
}

// Only the menu bit is dropped. Outside network games the clock is set back to the last tick, so
// the time spent in the menu is not made up as a burst of game ticks; with other players the game
// went on and its clock must stand.
void menuresumegame() {
    gameplayer& local = gameplayers[localplayer];
    local.modeflags &= uint8_t(~MODE_MENU);
    if (networkplayers <= 1 && gamesettings.demostate != 2) {
        tickready = 1;
        // A palette fade waiting on the clock keeps it.
        if (!fadewaiting) gameclock = lasttickclock;
    }
}

void menusetsoundon(int32_t on) {
    if (FXDevice < 0 || on == SoundToggle) return;
    SoundToggle = on;
    if (on) {
        MV_MasterVolume = clampbyte(FXVolume);
        MV_SetMasterVolume(MV_MasterVolume);
    } else {
        FX_StopAll();
        clampsoundlocks();
    }
}

void menusetvoiceon(int32_t on) {
    if (FXDevice >= 0) VoiceToggle = on;
}

// While music is off, menusetmusicvolume only stores its value, so the volume is sent to the
// drivers here before a song starts.
void menusetmusicon(int32_t on) {
    if (MusicDevice < 0 || on == MusicToggle) return;
    MusicToggle = on;
    if (on) {
        const int32_t volume = clampbyte(MusicVolume);
        SEQ_SetVolume(volume);
        cdvolume(volume);
        if ((gameplayers[localplayer].modeflags & MODE_GAME) && gamesettings.demostate != 2) {
            // Songs lie in one table, a block of MAXLEVELSPEREPISODE per episode. An index outside
            // the table plays nothing.
            const int32_t song = gamesettings.episode * MAXLEVELSPEREPISODE + gamesettings.level;
            if (song >= 0 && song < MAXEPISODES * MAXLEVELSPEREPISODE) playmusicfile(levelmusicnames[song]);
        } else {
            playmusicfile(specialsongs[0]);
        }
    } else {
        if (SoundDriver_CDIndex >= 0 && SoundDriverTable[SoundDriver_CDIndex].CD_Stop)
            SoundDriverTable[SoundDriver_CDIndex].CD_Stop();
        SEQ_StopSong();
    }
}

void menusetmusicvolume(int32_t volume) {
    if (volume == MusicVolume) return;
    MusicVolume = volume;
    if (MusicToggle) {
        SEQ_SetVolume(clampbyte(volume));
        cdvolume(clampbyte(volume));
    }
}

// Unlike the music volume, this reaches the mixer even while sound is switched off.
void menusetsoundvolume(int32_t volume) {
    if (volume == FXVolume) return;
    FXVolume = volume;
    MV_MasterVolume = clampbyte(volume);
    MV_SetMasterVolume(MV_MasterVolume);
}

void menusetgamma(int32_t value) {
    gamesettings.ScreenGamma = value;
    // The local player's own palette: under water the view stays blue.
    const uint8_t* colours = nullptr;
    palettesource(gameplayers[localplayer].viewpalette, &colours);
    // Four settings share one brightness step: 40 to 43 all give 10. The setting itself is kept
    // undivided, so the menu reads back the value it set.
    applybrightness(value / 4, colours, 0);
}

int32_t menugetgamma() { return gamesettings.ScreenGamma; }

// Writes straight into usermapname, so "a.map" makes it "maps/a.map" and menuhasusermap is true
// from then on. A path too long is cut to MAXPATHNAME.
void makeusermappath(const char* name) { std::snprintf(usermapname, MAXPATHNAME, "%s/%s", "maps", name); }

void menusetusermap(const char* name, const char* groupfile) {
    std::snprintf(usermapname, MAXPATHNAME, "%s", name);
    usergroupfd = opengroupfile(groupfile);
}

void menucloseusergroup() {
    if (usergroupfd < 0) return;
    closeusergroup();
    usergroupfd = -1;
}

int32_t menuhasusermap() { return usermapname[0] != 0; }

// The returned list still belongs to the map scan: the next scan or freeusermaplists frees it, so
// callers must not free it or hold on to it.
filelistentry_t* menuscanusermaps() {
    literalpaths = 1;
    scanusermaps();
    return usermapfiles;
}

void menurequestopen() {
    if ((gameplayers[localplayer].modeflags & MODE_MENU) && menushell) menushell->openRequested = 1;
}

// Reading takes the reason away, so it is shown once. A lone space counts as no reason, and a
// buffer of size 0 leaves the reason waiting.
void takequitreason(char* buffer, size_t size) {
    if (size == 0) return;
    const bool blank = std::strcmp(quitreason, " ") == 0;
    std::snprintf(buffer, size, "%s", blank ? "" : quitreason);
    quitreason[0] = 0;
}

void menuquitgame() {
    quittotitle = 0;
    exitwithmessage(" ");
    // Keeps the promise of [[noreturn]] should exitwithmessage come back.
    std::exit(0);
}

// These three return the masked bit itself, so test for nonzero, not for 1.
int32_t menugameisrunning() { return gameplayers[localplayer].modeflags & MODE_GAME; }
int32_t menutitleisrunning() { return gameplayers[localplayer].modeflags & MODE_DEMO; }
int32_t menuisopen() { return gameplayers[localplayer].modeflags & MODE_MENU; }

// Meant to be called twice: without pixels for the size, then with a buffer of width * height * 4
// bytes. Every failure before the size is known leaves it 0 by 0. Tile 0 has no negative form and
// so is always transposed.
int32_t readtiletexture(int32_t tile, int32_t* width, int32_t* height, uint8_t* pixels) {
    *width = *height = 0;
    const menugl_t* gl = menugl();
    const int32_t picnum = tile < 0 ? -tile : tile;
    if (!gl || picnum >= MAXTILES) return 0;
    // The texture lookup of this renderer does not depend on fog, so there
    // is no fog state to switch off around it.
    pth* h = pthgettexture(picnum, 0, 0, 3, 0);
    if (!h || !h->pic[0] || !h->pic[0]->glpic) return 0;
    // A tile of no size gets a placeholder texel from the texture manager,
    // which is no picture; a replacement stands on its own.
    if (!h->repldef && (tilewidths[picnum] <= 0 || tileheights[picnum] <= 0)) return 0;
    const pthpic* pic = h->pic[0];
    GLint texw = 0, texh = 0;
    gl->glBindTexture(GL_TEXTURE_2D, pic->glpic);
    gl->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &texw);
    gl->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &texh);
    if (texw <= 0 || texh <= 0) return 0;
    // A texture padded to a power of two holds the picture in its top-left corner.
    const int32_t w = pic->tsizx > 0 && pic->tsizx <= texw ? pic->tsizx : texw;
    const int32_t hh = pic->tsizy > 0 && pic->tsizy <= texh ? pic->tsizy : texh;
    *width = tile < 0 ? w : hh;
    *height = tile < 0 ? hh : w;
    if (!pixels) return 1;
    // OpenGL hands back the whole texture with its padding, so the buffer is sized by the texture
    // and not by the picture.
    std::vector<uint8_t> texels(size_t(texw) * size_t(texh) * 4);
    gl->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    for (int32_t y = 0; y < hh; y++)
        for (int32_t x = 0; x < w; x++) {
            // Source rows are texw apart, target rows only as long as the picture. For a 3 by 2
            // picture in a 4 by 4 texture, texel (1, 1) is read at 1 * 4 + 1 = 5 and goes to 1 * 2
            // + 1 = 3 transposed, or 1 * 3 + 1 = 4 as it is.
            const uint8_t* src = texels.data() + (size_t(y) * size_t(texw) + size_t(x)) * 4;
            // Transposed, a texture column becomes a row.
            const size_t at = tile < 0 ? size_t(y) * size_t(w) + size_t(x) : size_t(x) * size_t(hh) + size_t(y);
            std::memcpy(pixels + at * 4, src, 4);
        }
    return 1;
}
