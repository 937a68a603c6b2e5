// Demos. A recording is written to a file beside "demo1.dmo" and renamed
// over it at close, once every segment's record count is patched in.
#include "game/demo.h"

#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "engine/palette.h"
#include "game/cheats.h"
#include "game/gamemain.h"
#include "game/gamesound.h"
#include "game/levelend.h"
#include "game/levelsetup.h"
#include "game/menuhelpers.h"
#include "game/overlay.h"
#include "game/playerview.h"
#include "game/scriptcompiler.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "game/tics.h"
#include "game/worldtic.h"
#include "menus/menushell.h"
#include "platform/blockstream.h"
#include "platform/clock.h"
#include "platform/control.h"
#include "platform/events.h"
#include "platform/groupfile.h"
#include "platform/osd.h"
#include "sound/fx.h"
#include "world/items.h"

namespace {

// Turns play into a stream of 12-byte input records and back: a demo holds settings and inputs, no
// world state, so playback works by feeding the inputs through the game again. Recording opens
// with a header, gathers one record per player and tic into compressed blocks, and may begin
// further segments, each with its own header. Playback checks a header, copies it into the game
// settings, then decodes blocks into the players' input queues as the clock allows. The attract
// loop drives playback, alternating demos with the title picture. Both directions keep their state
// in the variables below, so one recording and one playback exist at a time.
constexpr char RECORDNAME[] = "demo1.dmo";
constexpr char RECORDTEMP[] = "demo1.dmo.new";

// Recording.
FILE* recordfile = nullptr;
uint8_t recordbuffer[DEMOBUFFERRECORDS * 12];
int32_t buffered = 0;        // records in the buffer
int32_t segmentrecords = 0;  // records of the current segment
long countoffset = 0;        // file offset of the current segment's count
// Taken from the last header written. It fixes the size of a tic within the blocks until the next
// header, even when players leave in between.
int32_t recordplayers = 1;   // records per tic

// Playback.
int32_t playhandle = -1;
// Counts records, not tics: with 4 players each tic takes 4 off.
int32_t recordsleft = 0;
int32_t playplayers = 1;
uint8_t playbuffer[DEMOBUFFERRECORDS * 12];
int32_t playrecords = 0;  // records in the buffer
int32_t playpos = 0;      // next record of the buffer
// Ticks the title still has to show. No new demo is opened while this is above 0.
int32_t pausebudget = 0;
int32_t escapesound = 0;
// The quote the attract loop last showed and the clock until which it shows.
int32_t shownquote = -1;
int32_t quoteshownuntil = 0;

// Low byte first whatever the host's byte order: 0x1234 is stored as 34 12.
void put16(uint8_t* p, int32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, int32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}
// The cast brings the sign back: bytes ff ff give -1, which the player count check can then
// refuse.
int16_t get16(const uint8_t* p) { return int16_t(p[0] | p[1] << 8); }
// Each byte is widened to unsigned before shifting, so a top byte of 0x80 or more does not shift
// into the sign bit of an int.
int32_t get32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Returns false only so that callers can chain it with a comma before their own return code. A
// null message or zero size drops the text.
bool fail(char* message, size_t size, const char* text) {
    if (message && size) std::snprintf(message, size, "%s", text);
    return false;
}

// Walks the linked player order, and the bound on n ends the walk even if the links form a ring.
// The result is at least 1 because record counts are later divided by it.
int32_t countplayers() {
    int32_t n = 0;
    for (int32_t p = firstplayer(); p >= 0 && n < MAXPLAYERS; p = nextplayerinorder(p)) n++;
    return n < 1 ? 1 : n;
}

// The header of the running game.
demoheader currentheader(uint8_t versionbyte) {
    // The record count stays 0 here. It is unknown until the segment ends, when patchcount writes
    // it over these first four bytes.
    const settingsrecord& s = gamesettings;
    demoheader h{};
    h.version = versionbyte;
    h.episode = uint8_t(s.startepisode), h.level = uint8_t(s.startlevel), h.skill = uint8_t(s.startskill);
    h.gametype = uint8_t(s.nextgametype), h.friendlyfire = uint8_t(s.nextfriendlyfire);
    h.players = int16_t(countplayers());
    h.monstersoff = int16_t(s.nextmonstersoff);
    h.respawnmonsters = s.nextrespawnmonsters, h.respawnitems = s.nextrespawnitems;
    h.respawninventory = s.nextrespawninventory, h.computerplayers = s.computerplayers;
    std::memcpy(h.playernames, s.playernames, sizeof h.playernames);
    h.autorun = s.autorun;
    // Zero-padded: nothing behind the name's end reaches the file.
    std::memcpy(h.usermap, usermapname, strnlen(usermapname, MAXPATHNAME - 1));
    // Preferences are packed by position in the player order, not by player number: with players 0
    // and 3 in the game, player 3 lands in slot 1.
    int32_t k = 0;
    for (int32_t p = firstplayer(); p >= 0 && k < h.players; p = nextplayerinorder(p), k++) {
        h.aimmode[k] = gameplayers[p].aimmode;
        h.autoaim[k] = gameplayers[p].autoaim;
        h.weaponswitch[k] = gameplayers[p].weaponswitch;
    }
    return h;
}

// Needs recordfile open. It also sets the number of records per tic, so records of the previous
// segment must be flushed before the call.
bool writeheader(uint8_t versionbyte) {
    uint8_t bytes[DEMOHEADERBYTES + 12 * MAXPLAYERS];
    const demoheader h = currentheader(versionbyte);
    const size_t n = encodedemoheader(h, bytes);
    recordplayers = h.players;
    return std::fwrite(bytes, 1, n, recordfile) == n;
}

// Writes the buffered records as one block.
void flushrecords() {
    if (!recordfile || buffered == 0) return;
    // One element of the block is a whole tic: 2520 records of 4 players go out as 630 elements of
    // 48 bytes. Playback has to ask for the same grouping.
    if (writecompressed(recordbuffer, 12 * recordplayers, buffered / recordplayers, recordfile) != 0)
        logprintf("Demo recording: write failed.\n");
    buffered = 0;
}

// Patches the current segment's count and returns to the end.
void patchcount() {
    if (!recordfile) return;
    // The end is remembered before seeking back, because the next block or header must continue
    // there and not behind the patched count.
    const long end = std::ftell(recordfile);
    uint8_t bytes[4];
    put32(bytes, segmentrecords);
    if (std::fseek(recordfile, countoffset, SEEK_SET) == 0) std::fwrite(bytes, 1, 4, recordfile);
    std::fseek(recordfile, end, SEEK_SET);
}

// The fields a demo's header must not carry into the game.
void clearplaybackfields(bool speedrun) {
    // Both callers run this after applyheader, so autorun ends up 0 whatever the header held.
    settingsrecord& s = gamesettings;
    s.episodeended = 0, s.wholemap = 0, s.godmode = 0, s.moneypickups = 0;
    s.mapmode = 0, s.mapfollowmode = 0, s.clipoff = 0, s.autorun = 0;
    s.pause = 0, s.showopponentweapons = 0;
    // The time counters restart only when a demo is opened. A later segment keeps them running.
    if (speedrun) s.classictotaltime = s.leveltics = s.earliertics = s.realleveltime = s.realtotaltime = 0;
}

// Expects a header that passed readdemoheader: the player count is used as a loop bound and as a
// divisor in playback, and the names must be terminated.
void applyheader(const demoheader& h) {
    settingsrecord& s = gamesettings;
    s.startepisode = h.episode, s.startlevel = h.level, s.startskill = h.skill;
    s.nextgametype = h.gametype, s.nextfriendlyfire = h.friendlyfire;
    s.playercount = h.players;
    s.nextmonstersoff = h.monstersoff;
    s.nextrespawnmonsters = h.respawnmonsters, s.nextrespawnitems = h.respawnitems;
    s.nextrespawninventory = h.respawninventory, s.computerplayers = h.computerplayers;
    std::memcpy(s.playernames, h.playernames, sizeof s.playernames);
    s.autorun = h.autorun;
    std::memcpy(usermapname, h.usermap, MAXPATHNAME);
    // A user map replaces the recorded episode and level with episode 0, level 7, before the
    // callers hand these to setupnewgame.
    if (usermapname[0]) s.startlevel = 7, s.startepisode = 0;
    playplayers = h.players;
    // The players in recorded order: the local slots 0 .. count - 1.
    for (int32_t p = 0; p < MAXPLAYERS; p++) nextplayer[p] = p + 1 < h.players ? p + 1 : -1;
    // Recorded slot k becomes player k, whatever number that player had while recording. For 3
    // players the links above read 1, 2, -1, and -1 for the rest.
    for (int32_t k = 0; k < h.players; k++) {
        gameplayers[k].aimmode = h.aimmode[k];
        gameplayers[k].autoaim = h.autoaim[k];
        gameplayers[k].weaponswitch = h.weaponswitch[k];
    }
}

void demofilename(char* out, size_t size) {
    // The file given with "/d" takes the place of demo 1 only; the other numbers keep their built
    // names.
    if (demonumber == 1 && commandlinedemo[0]) {
        std::snprintf(out, size, "%s", commandlinedemo);
        return;
    }
    char name[] = "demo_.dmo";
    // Replaces the underscore with one character, so number 3 gives "demo3.dmo" and 10 gives
    // "demox.dmo".
    name[4] = demonumber == 10 ? 'x' : char('0' + demonumber);
    std::snprintf(out, size, "%s", name);
}

}  // namespace

// The attract loop adds 1 before opening, so 0 means that demo 1 comes next.
int32_t demonumber = 0;
void (*attractmenuopen)() = nullptr;

int32_t demoversion() { return scriptversion == 14 ? 130 : 129; }

// Writes each field at a fixed offset instead of copying the struct, so padding and byte order do
// not affect the file. The user map ends the fixed part at 546 + 260 = 806, and the players'
// preferences follow: 2 players make 830 bytes. The buffer must have room for up to 16 players.
size_t encodedemoheader(const demoheader& h, uint8_t* out) {
    put32(out, h.recordcount);
    out[4] = h.version, out[5] = h.episode, out[6] = h.level, out[7] = h.skill;
    out[8] = h.gametype, out[9] = h.friendlyfire;
    put16(out + 10, h.players), put16(out + 12, h.monstersoff);
    put32(out + 14, h.respawnmonsters), put32(out + 18, h.respawnitems);
    put32(out + 22, h.respawninventory), put32(out + 26, h.computerplayers);
    std::memcpy(out + 30, h.playernames, 512);
    put32(out + 542, h.autorun);
    std::memcpy(out + 546, h.usermap, MAXPATHNAME);
    const int32_t players = h.players < 0 ? 0 : h.players > MAXPLAYERS ? MAXPLAYERS : h.players;
    for (int32_t k = 0; k < players; k++) {
        uint8_t* q = out + DEMOHEADERBYTES + 12 * k;
        put32(q, h.aimmode[k]), put32(q + 4, h.autoaim[k]), put32(q + 8, h.weaponswitch[k]);
    }
    return size_t(DEMOHEADERBYTES + 12 * players);
}

// Fills the header only on success and leaves the handle just behind it, at the first block. On
// failure the handle stays open for the caller to close. A version mismatch returns -2, apart from
// the -1 for damage.
int32_t readdemoheader(int32_t handle, demoheader* out, bool checkversion, char* message, size_t size) {
    uint8_t b[DEMOHEADERBYTES];
    if (grpread(handle, b, DEMOHEADERBYTES) != DEMOHEADERBYTES) return fail(message, size, "short header"), -1;
    demoheader h{};
    h.recordcount = get32(b);
    h.version = b[4], h.episode = b[5], h.level = b[6], h.skill = b[7], h.gametype = b[8], h.friendlyfire = b[9];
    h.players = get16(b + 10), h.monstersoff = get16(b + 12);
    h.respawnmonsters = get32(b + 14), h.respawnitems = get32(b + 18);
    h.respawninventory = get32(b + 22), h.computerplayers = get32(b + 26);
    std::memcpy(h.playernames, b + 30, 512);
    // The last byte of each name is forced to 0, since the file need not contain a terminator.
    for (auto& name : h.playernames) name[31] = 0;
    h.autorun = get32(b + 542);
    std::memcpy(h.usermap, b + 546, MAXPATHNAME);
    h.usermap[MAXPATHNAME - 1] = 0;
    // Compared before the range checks, so a demo of another edition is reported as such and not
    // as damaged.
    if (checkversion && h.version != demoversion()) {
        if (message && size) {
            if (h.version == 129) std::snprintf(message, size, "for Regular edition");
            else if (h.version == 130) std::snprintf(message, size, "for Meridel edition");
            else std::snprintf(message, size, "of an incompatible version (%d)", int(h.version));
        }
        return -2;
    }
    // Must come before the record count check, which divides by the player count, and before the
    // second read, whose size depends on it.
    if (h.players < 1 || h.players > MAXPLAYERS) return fail(message, size, "player count out of range"), -1;
    if (h.episode >= MAXEPISODES || h.level >= MAXLEVELSPEREPISODE || h.skill >= MAXSKILLS)
        return fail(message, size, "episode, level or skill out of range"), -1;
    // Playback takes whole tics, so 7 records for 2 players are refused: one would be left over.
    if (h.recordcount < 0 || h.recordcount % h.players) return fail(message, size, "record count damaged"), -1;
    // The name comes from a file, so it is checked as one from outside. Only the verdict counts:
    // the completed name is dropped and the header keeps the recorded one.
    if (h.usermap[0]) {
        char checked[MAXPATHNAME];
        if (makeusermapname(checked, sizeof checked, h.usermap, 1) != 0)
            return fail(message, size, "user map outside the game's folders"), -1;
    }
    uint8_t p[12 * MAXPLAYERS];
    if (grpread(handle, p, 12 * h.players) != 12 * h.players) return fail(message, size, "short header"), -1;
    for (int32_t k = 0; k < h.players; k++)
        h.aimmode[k] = get32(p + 12 * k), h.autoaim[k] = get32(p + 12 * k + 4), h.weaponswitch[k] = get32(p + 12 * k + 8);
    *out = h;
    return 0;
}

void opendemorecording() {
    if (playhandle >= 0) closedemoplayback();
    if (recordfile) std::fclose(recordfile);
    // Writing under the temporary name leaves an existing demo untouched until the recording is
    // closed.
    recordfile = std::fopen(RECORDTEMP, "wb");
    buffered = segmentrecords = 0;
    // The first header starts the file and the count is its first field, hence offset 0.
    countoffset = 0;
    gamesettings.segmentnewgame = 0;
    if (!recordfile) {
        logprintf("Demo recording: \"%s\" could not be created.\n", RECORDNAME);
        return;
    }
    // With the header unwritten the file is dropped and recordfile nulled, which turns the
    // recording of later tics into a no-op.
    if (!writeheader(uint8_t(demoversion()))) {
        logprintf("Demo recording: \"%s\" could not be written.\n", RECORDNAME);
        std::fclose(recordfile);
        recordfile = nullptr;
        std::remove(RECORDTEMP);
    }
}

void recorddemotic() {
    if (!recordfile) return;
    // A tic never splits across blocks: flush first when it would not fit.
    if (buffered + recordplayers > DEMOBUFFERRECORDS) flushrecords();
    int32_t k = 0;
    for (int32_t p = firstplayer(); p >= 0 && k < recordplayers; p = nextplayerinorder(p), k++)
        encodeticinput(currentinput[p], &recordbuffer[size_t(buffered + k) * 12]);
    // Players who left since the header still get a record, all zero, so that each tic keeps the
    // length the header promises.
    for (; k < recordplayers; k++) std::memset(&recordbuffer[size_t(buffered + k) * 12], 0, 12);
    buffered += recordplayers;
    segmentrecords += recordplayers;
    // Catches player counts that divide 2520 evenly. With 16 players the buffer stops at 2512, and
    // the check at the top flushes it on the next tic, as 2512 + 16 exceeds 2520.
    if (buffered >= DEMOBUFFERRECORDS) flushrecords();
}

void closedemorecording() {
    const int32_t state = gamesettings.demostate;
    // Only states 1 and 3 count as recording; in others even an open file is left alone.
    if (state != 1 && state != 3) return;
    if (recordfile) {
        flushrecords();
        patchcount();
        // Buffered data may reach the disk only at the close, so its result decides whether the
        // temporary file takes the final name.
        const bool ok = std::fclose(recordfile) == 0;
        recordfile = nullptr;
        if (!ok || std::rename(RECORDTEMP, RECORDNAME) != 0) {
            logprintf("Demo recording: \"%s\" could not be written.\n", RECORDNAME);
            std::remove(RECORDTEMP);
        }
    }
    gamesettings.demostate = 0;
    gamesettings.recordmode = 0;
    buffered = segmentrecords = 0;
    countoffset = 0;
}

// The order matters: the old segment's records go out with the old player count and its count is
// patched, and only then does the file position mark the new header.
void writedemosegmentheader() {
    if (gamesettings.demostate != 3 || !recordfile) return;
    flushrecords();
    patchcount();
    countoffset = std::ftell(recordfile);
    segmentrecords = 0;
    // The version byte carries the new game flag here. It is cleared afterwards, so the next
    // segment continues the game unless the flag is set again.
    if (!writeheader(gamesettings.segmentnewgame)) logprintf("Demo recording: write failed.\n");
    gamesettings.segmentnewgame = 0;
}

bool demorecordingopen() { return recordfile != nullptr; }

int32_t demobufferedrecords() { return buffered; }
int32_t demosegmentrecords() { return segmentrecords; }

// Also called with nothing open; it then only clears the counters.
void closedemoplayback() {
    if (playhandle >= 0) grpclose(playhandle);
    playhandle = -1;
    recordsleft = playrecords = playpos = 0;
}

bool opendemofile(const char* name) {
    closedemoplayback();
    const int32_t handle = grpopen(name, usedefaultscripts ? 1 : 0);
    if (handle < 0) return false;
    demoheader h{};
    char reason[64] = "";
    const int32_t r = readdemoheader(handle, &h, true, reason, sizeof reason);
    // A demo of another version is mentioned in the log only, while a damaged one is also reported
    // on the console.
    if (r == -2) {
        logprintf("Demo %s is %s.\n", name, reason);
        grpclose(handle);
        return false;
    }
    if (r != 0) {
        OSD_Print("Demo file %d is corrupt.\n", int(demonumber));
        logprintf("Demo %s: %s.\n", name, reason);
        grpclose(handle);
        return false;
    }
    // The handle is kept only once the header has passed; the failing paths above close it
    // themselves.
    playhandle = handle;
    recordsleft = h.recordcount;
    playrecords = playpos = 0;
    applyheader(h);
    clearplaybackfields(true);
    return true;
}

bool opendemoplayback() {
    char name[MAXPATHNAME];
    demofilename(name, sizeof name);
    if (!opendemofile(name)) return false;
    // Reads the start settings that the header has just filled in. Loading the level is left to
    // the caller.
    setupnewgame(gamesettings.startepisode, gamesettings.startlevel, gamesettings.startskill);
    return true;
}

bool readdemosegmentheader() {
    if (playhandle < 0) return false;
    demoheader h{};
    char reason[64] = "";
    // The last block read leaves the handle at the next header. At the end of the file the read
    // comes up short, which is how the end of a demo is recognised. The version is not compared,
    // as the byte holds the new game flag.
    if (readdemoheader(playhandle, &h, false, reason, sizeof reason) != 0) {
        recordsleft = 0;
        closedemoplayback();
        return false;
    }
    recordsleft = h.recordcount;
    playrecords = playpos = 0;
    applyheader(h);
    clearplaybackfields(false);
    // Zero means the segment carries on with the players as they are; anything else sets up a new
    // game first.
    if (h.version) {
        setupnewgame(gamesettings.startepisode, gamesettings.startlevel, gamesettings.startskill);
        gamesettings.segmentnewgame = 0;
    }
    return true;
}

int32_t playdemoframe() {
    if (playhandle < 0) return 0;
    // A tic is due for every 4 ticks the clock is ahead, so a slow frame catches up with several.
    // The loop also ends when the segment's records run out.
    while (recordsleft > 0 && gameclock >= worldclock + 4) {
        if (playpos >= playrecords) {
            // Must repeat the recorder's block sizes: as many whole tics as fit, or the rest of
            // the segment. For 16 players that is 2520 / 16 = 157 tics, or 2512 records.
            const int32_t records = recordsleft < DEMOBUFFERRECORDS / playplayers * playplayers
                                        ? recordsleft
                                        : DEMOBUFFERRECORDS / playplayers * playplayers;
            const int32_t tics = records / playplayers;
            if (readcompressedgroup(playbuffer, 12 * playplayers, tics, playhandle) != tics) {
                OSD_Print("Demo %d is corrupt.\n", int(demonumber));
                closedemoplayback();
                // Raises the menu flag so that the attract loop goes on with the menus after a
                // damaged block.
                gameplayers[localplayer].modeflags |= MODE_MENU;
                return -1;
            }
            playrecords = records;
            playpos = 0;
        }
        for (int32_t k = 0; k < playplayers; k++) {
            // Recorded input enters the same queue slots the game consumes, one per player, before
            // the tic is run.
            decodeticinput(&playbuffer[size_t(playpos + k) * 12], inputfifo[inputfifoslot(inputfifoend[k])][k]);
            inputfifoend[k]++;
        }
        playpos += playplayers;
        recordsleft -= playplayers;
        runpendingtics();
    }
    return recordsleft > 0 ? 1 : 0;
}

void setpausebudget(int32_t ticks) { pausebudget = ticks; }

void resetforlevelswitch() {
    usermapname[0] = 0;
    if (gamesettings.demostate == 1) closedemorecording();
    gamesettings.startmode = 0;
    resetclassicmenu();
    KEYBOARD_FlushTyped();
    // Assigned, not added: flags of a game, a demo or a level's end are dropped.
    gameplayers[localplayer].modeflags = MODE_MENU;
}

int32_t playdemoloop() {
    if (tickready) return 0;
    settingsrecord& s = gamesettings;
    gameplayer& local = gameplayers[localplayer];
    if (s.demostate == 0) s.demostate = 4;
    // The running totals are saved once, while all three kept values are 0. A later entry finds
    // them filled and does not replace them with a demo's times.
    if (s.keptclassictotal == 0 && s.kepttictotal == 0 && s.keptrealtotal == 0) {
        s.keptclassictotal = s.classictotaltime + local.ticcounter;
        s.kepttictotal = s.earliertics + s.leveltics;
        s.keptrealtotal = s.realtotaltime;
    }
    // The game's categories wait in the high half until a game starts again.
    s.levelratingbits = uint8_t(s.levelratingbits << 4);
    s.leveltics = 0;
    local.ticcounter = 0;
    // The level of an opened demo or of its next segment; false when it fails.
    auto startdemolevel = [&] {
        // Sets how long the title shows after this demo: at 4 ticks a frame, 2400 last 600 frames.
        // A "/d" demo gets no such pause.
        if (!s.playcommanddemo) pausebudget = 2400;
        s.demostate = 2;
        MENU_ShowBackground(0);
        if (startlevel(MODE_DEMO | (local.modeflags & MODE_EOL)) != 0) return false;
        if (s.classictotaltime == 0) s.levelratingbits |= 0x0f;
        return true;
    };
    for (;;) {
        // The next demo.
        redrawborder = redrawstatusbar = 1;
        clearscreentilequeue();
        // Noted before the flags change, because a menu that was already up keeps the loop from
        // running on by itself.
        const bool menuwasset = local.modeflags & MODE_MENU;
        bool opened = false;
        if (s.demostate != 3 && networkplayers == 1 && pausebudget <= 0) {
            // Runs 1 to 9 and back to 1.
            demonumber = demonumber >= 9 ? 1 : demonumber + 1;
            opened = opendemoplayback();
        }
        local.modeflags |= MODE_DEMO | (menuwasset ? MODE_MENU : 0);
        if (opened) {
            if (!startdemolevel()) return 1;
        } else {
            // A number above 1 that fails to open ends the set, so the search starts over: with
            // demos 1 to 3 present, 4 fails and 1 plays again. If demo 1 itself is missing the
            // title is shown, or this would loop without end.
            if (demonumber > 1 && pausebudget <= 0) {
                demonumber = 0;
                continue;
            }
            // The title picture, faded in from black.
            runpalettefade(0, 64, 7);
            applybrightness(brightness, &basepalette[0][0], 0);
            if (s.demostate == 2) s.demostate = 4;
            // No pause is left and no demo opened, so nothing would end the title by itself; the
            // menu is raised instead.
            if (s.demostate == 4 && pausebudget <= 0) {
                s.demostate = 0;
                local.modeflags |= MODE_MENU;
            }
            if (!attractmenuopen) {
                local.modeflags = MODE_END;
                return 0;
            }
            drawviewborder();
            if (local.modeflags & MODE_MENU) attractmenuopen();
            presentframe();
            runpalettefade(63, 0, -7);
        }
        // The attract loop runs on by itself only while its pause lasts (a
        // "/d" demo has none and runs on while it plays), the menus were
        // closed, nothing was typed and no one else is connected.
        const bool runson = (pausebudget > 0 || (opened && s.playcommanddemo)) && !menuwasset &&
                            !KEYBOARD_CharWaiting() && networkplayers == 1;
        if (!runson) {
            stopallsounds();
            local.modeflags |= MODE_MENU;
        }
        tickready = 0;
        KEYBOARD_FlushTyped();

        // The frame loop.
        for (;;) {
            if (playhandle >= 0) {
                const int32_t r = playdemoframe();
                if (r < 0) break;
                handleingamekeys();
                // Fraction of a tic for smooth drawing, 65536 being a whole one: 3 ticks past the
                // last tic give 49152.
                const int32_t fraction = (gameclock - worldclock) * 16384;
                // Without demo cameras the view stays with the player.
                if (s.nodemocameras) s.democamerasprite = -1;
                renderplayerview(viewplayer, fraction < 0 ? 0 : fraction > 65536 ? 65536 : fraction);
                drawoverlay(fraction);
                if (playplayers > 1 && local.modeflags) receivegamepackets();
                if (r == 0) {
                    // A finished segment is followed either by another header, whose level starts
                    // at once, or by the end of the demo.
                    if (readdemosegmentheader()) {
                        if (!startdemolevel()) return 1;
                        continue;
                    }
                    // The demo has ended: a "/d" demo of one player or of a
                    // cooperative game shows its level's end.
                    if (s.playcommanddemo && (playplayers == 1 || s.gametype == 1)) {
                        local.modeflags |= MODE_EOL;
                        showlevelendscreens(0);
                    }
                    closedemoplayback();
                    // Without a menu the caller gets control back. With one, the outer loop goes
                    // on to the title so that the menu stays up.
                    if (!(local.modeflags & MODE_MENU)) return 1;
                    break;
                }
            } else {
                drawviewborder();
                if (s.demostate == 4) {
                    // Counts frames, not clock time, and only in state 4. At 0 the outer loop
                    // tries the next demo.
                    pausebudget -= 4;
                    if (pausebudget <= 0) break;
                }
            }
            if (keystate[1]) {
                // Cleared so that one press acts once and is not seen again in the next frame.
                keystate[1] = 0;
                stopallsounds();
                resetclassicmenu();
                local.modeflags |= MODE_MENU;
                static const int16_t sounds[17] = {17, 38, 200, 6, 69, 0, 1, 2, 3, 109, 156, 9, 13, 14, 213, 7, 219};
                playglobalsound(sounds[escapesound]);
                escapesound = (escapesound + 1) % 17;
            }
            if (local.modeflags & MODE_TYPE) {
                runmessageprompt();
                if (!(local.modeflags & MODE_TYPE)) local.modeflags = MODE_MENU;
            } else {
                if ((local.modeflags & MODE_MENU) && attractmenuopen) attractmenuopen();
                // The message key is polled only during a demo of several players, and not while a
                // message is being typed.
                if (playplayers > 1 && playhandle >= 0) {
                    controlinput_t polled{};
                    CONTROL_PollInput(&polled);
                    if (CONTROL_ButtonState(gamefunc_SendMessage)) {
                        KEYBOARD_FlushTyped();
                        CONTROL_ClearButton(gamefunc_SendMessage);
                        local.modeflags = MODE_TYPE;
                    }
                }
            }
            drawquotes();
            // Only a change of quote restarts the 240 ticks; the same quote does not extend them.
            if (overlayquote != shownquote) {
                shownquote = overlayquote;
                quoteshownuntil = gameclock + 240;
            }
            pumpevents();
            receivegamepackets();
            presentframe();
            // Tests for exactly one flag: the menus have started a game or chosen to quit, so the
            // demo must let go of its file first.
            if (local.modeflags == MODE_END || local.modeflags == MODE_GAME) {
                closedemoplayback();
                return 0;
            }
            if (gameplayers[localplayer].modeflags & MODE_END) return 0;
        }
    }
}
