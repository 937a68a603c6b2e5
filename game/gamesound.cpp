// The game's sound and music.
#include "game/gamesound.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/geometry.h"
#include "engine/trace.h"
#include "engine/world.h"
#include "game/gamemain.h"
#include "game/gamerecords.h"
#include "game/levelsetup.h"
#include "game/rts.h"
#include "game/scriptcompiler.h"
#include "game/settings.h"
#include "online/service.h"
#include "platform/cache.h"
#include "platform/control.h"
#include "platform/groupfile.h"
#include "platform/osd.h"
#include "platform/util.h"
#include "sound/fx.h"
#include "sound/music.h"
#include "sound/oggstream.h"
#include "sound/sounddrivers.h"
#include "world/spawn.h"
#include "world/viewstate.h"

// Plays the game's sounds, placed in the world or heard everywhere, and its music, and keeps the
// records that tie mixer voices to sounds and sprites. A play checks settings and limits, works
// out pitch, distance and angle, readies the cached data, starts a voice and records it; the
// mixer's end report later removes that record and lowers the data's lock. Reports from another
// thread wait in a queue that most entry points drain first. Separate marks, counted in world
// tics, tell the simulation which sounds a sprite has started, whatever this machine really plays.
// The records shared with the mixer are changed under its lock.
soundcacheentry soundcache[MAXSOUNDS];
// File length in bytes, filled when a sound is fetched or precached and handed to the mixer with
// the data.
int32_t soundlengths[MAXSOUNDS];
soundinstance soundinstances[MAXSOUNDS][MAXSOUNDINSTANCES];
// Ambient sound sprites found playing by the last updatesoundpositions, at most 255.
uint8_t activesoundcount = 0;

namespace {

constexpr int16_t SOUNDSPRITETILE = 5;
constexpr int16_t PLAYERTILE = 1405;
// Beyond this distance a sound that does not come from a sound sprite is not started, and a
// playing one is cut; sounds 9, 14 and 17 are exempt.
constexpr int32_t FARTHEST = 31444;
// The least distance handed to the mixer. 6720 >> 6 is 105, the same distance playglobalsound
// uses.
constexpr int32_t NEAREST = 6720;

// Voices started without a position, so that their end is told from a
// repeated report. Larger than any voice count the settings allow.
constexpr int32_t MAXGLOBALVOICES = 512;
struct globalvoice {
    int16_t sound;
    int32_t handle;
};
// Only the first globalvoicecount entries count. A removal moves the last entry into the hole, so
// the order means nothing.
globalvoice globalvoices[MAXGLOBALVOICES];
int32_t globalvoicecount = 0;

const gamesoundhooks* soundhooks = nullptr;

// Voices reported ended on another thread (the fill thread): queued under the
// mixer lock and handled on the game's thread, so that the bookkeeping, the
// lock bytes and the sprite states change on one thread only.
std::thread::id gamethread = std::this_thread::get_id();
constexpr int32_t MAXPENDINGDONE = 1024;
int32_t pendingdone[MAXPENDINGDONE];
int32_t pendingdonecount = 0;

bool realfetch(int32_t sound) { return fetchsound(sound); }
// The entries must stay in the member order of gamesoundvoices. The sound code below starts, moves
// and retires its voices through voiceops, so replacing this table redirects them; music calls the
// mixer directly.
const gamesoundvoices mixervoices = {realfetch, MV_HasVoiceFor, FX_PlaySound3D, FX_PlaySoundLooped,
                                     MV_RetireVoice,  MV_SetVoice3D,  MV_IsVoiceActive};
const gamesoundvoices* voiceops = &mixervoices;

// Music.
uint8_t* musicbuffer = nullptr;
int32_t musiclength = 0;
// 1 when the song runs as a looped mixer voice, 0 when the MIDI sequencer plays it. stopmusic and
// setmusicpaused choose their calls by this.
int32_t musicisvoice = 0;
int32_t musicvoice = -1;
int32_t musicpaused = 0;

constexpr int16_t menuopensounds[17] = {17, 38, 200, 6, 69, 0, 1, 2, 3, 109, 156, 9, 13, 14, 213, 7, 219};
int32_t menuopenindex = 0;

// Holds the mixer lock for a scope, so each early return releases it. Copying is deleted because a
// copy would leave the lock a second time.
struct lockguard {
    lockguard() { MV_EnterLock(); }
    ~lockguard() { MV_LeaveLock(); }
    lockguard(const lockguard&) = delete;
    lockguard& operator=(const lockguard&) = delete;
};

bool validsound(int32_t n) { return n >= 0 && n < MAXSOUNDS; }
bool validsprite(int32_t s) { return s >= 0 && s < MAXSPRITES; }
bool validsector(int32_t s) { return s >= 0 && s < MAXSECTORS; }
bool issoundsprite(int32_t s) { return validsprite(s) && sprites[s].picnum == SOUNDSPRITETILE; }

struct listener {
    int32_t x, y, z, sector, ang;
};

// A viewplayer out of range falls back to player 0. The angle adds the look angle to the body
// angle and wraps at 2048: 2000 + 100 gives 52.
listener viewedplayer() {
    const gameplayer& p = gameplayers[viewplayer >= 0 && viewplayer < MAXPLAYERS ? viewplayer : 0];
    return {p.x, p.y, p.z, p.sector, (p.ang + p.lookang) & 2047};
}

bool underwater(const listener& l) { return validsector(l.sector) && sectors[l.sector].lotag == 2; }

// For a player sprite, vely is compared as the player's number.
bool isviewedplayersprite(int32_t s) {
    return validsprite(s) && sprites[s].picnum == PLAYERTILE && sprites[s].vely == viewplayer;
}

// The pitch of a play: a draw between the sound's two pitches.
int32_t soundpitch(int32_t n) {
    // The draw includes the lower pitch but not the upper: -100 and 100 give -100 to 99. Equal
    // pitches return early, as the remainder would otherwise divide by zero. The two may stand in
    // either order.
    int32_t a = soundpitchstart[n], b = soundpitchend[n];
    if (a == b) return a;
    return std::min(a, b) + std::rand() % std::abs(b - a);
}

// Distance after the sound-sprite scaling, the bias and the occlusion.
int32_t sounddistance(int32_t n, int32_t sprite, int32_t x, int32_t y, int32_t z, const listener& l) {
    // 64 bits leave room for the multiplication by 16384 below.
    int64_t d = ApproxDistance3D(l.x - x, l.y - y, (l.z - z) >> 4);
    if (validsprite(sprite) && !(soundflags[n] & SOUND_NOFALLOFF) && issoundsprite(sprite) &&
        sprites[sprite].lotag < 999 && validsector(sprites[sprite].sector) &&
        (sectors[sprites[sprite].sector].lotag & 0xFF) < 9) {
        // A radius of -1 (hitag -1) would divide by zero: it counts as 1.
        int64_t radius = int64_t(sprites[sprite].hitag) + 1;
        // The sprite's hitag sets how far its sound carries: 16383 leaves the distance as it is,
        // while 8191 doubles it, so the sound fades sooner.
        d = (d * 16384) / (radius == 0 ? 1 : radius);
    }
    d += soundvolumebias[n];
    if (d < 0) d = 0;
    // The cap at half the int32_t range leaves room for the occlusion step, which adds a
    // thirty-second: 6400 becomes 6600. Sound sprites skip that step, and so does a distance of 0.
    d = std::min<int64_t>(d, INT32_MAX >> 1);
    if (d > 0 && validsprite(sprite) && !issoundsprite(sprite) &&
        !lineofsight(l.x, l.y, l.z - 6144, l.sector, sprites[sprite].x, sprites[sprite].y, sprites[sprite].z - 6144,
                     sprites[sprite].sector))
        d += d >> 5;
    return int32_t(d);
}

// Gives the source's direction relative to the listener, 0 to 2047; callers shift it by 6 to get 0
// to 31. For the viewed player's own sprite it also sets the caller's distance to 0, so it must
// run before the NEAREST limit is applied.
int32_t soundangle(int32_t sprite, int32_t x, int32_t y, const listener& l, int32_t* d) {
    if (isviewedplayersprite(sprite)) {
        *d = 0;
        return 0;
    }
    return (l.ang - vectorangle(l.x - x, l.y - y)) & 0x7FF;
}

// The lock step of a play: 200 from below, else one higher.
void raiselock(int32_t n) {
    // From 200 up the lock counts uses of the data: 0 or 199 becomes 200, 200 becomes 201, and 255
    // stays. Each raise is paired with one lowerlock, on a failed start or when the voice ends.
    uint8_t& lock = soundcache[n].lock;
    lock = lock < 200 ? 200 : uint8_t(lock < 255 ? lock + 1 : 255);
}
void lowerlock(int32_t n) {
    uint8_t& lock = soundcache[n].lock;
    // The count stops at 199, which means loaded but not in use. A lower value is left alone, so
    // an extra call after the locks were clamped does no harm.
    if (lock >= 200) lock--;
}

// Ready sound n's data: fetched when absent, else its lock raised.
bool readysound(int32_t n) {
    {
        // The check and the raise share one lock scope, so the entry cannot change between them.
        // The guard ends before the fetch, which reads a file. fetchsound sets the lock to 200
        // itself, so either way the caller owns one use when this returns true.
        lockguard guard;
        if (soundcache[n].data) {
            raiselock(n);
            return true;
        }
    }
    return voiceops->fetch(n);
}

}  // namespace

static void drainsounddone();

// Returns the former hooks so that a caller can put them back.
const gamesoundhooks* setgamesoundhooks(const gamesoundhooks* hooks) {
    const gamesoundhooks* old = soundhooks;
    soundhooks = hooks;
    return old;
}

const gamesoundvoices* setgamesoundvoices(const gamesoundvoices* voices) {
    // The built-in table is reported as null, and null selects it again, so the returned value can
    // always be passed back to restore the former state.
    const gamesoundvoices* old = voiceops == &mixervoices ? nullptr : voiceops;
    voiceops = voices ? voices : &mixervoices;
    return old;
}

// Brings the sound tables, marks and music state back to empty. No voice is stopped here, so
// voices must be ended first: their cached data is evicted and the music buffer freed.
void resetgamesounds() {
    clearspritesoundmarks();
    lockguard guard;
    for (int32_t n = 0; n < MAXSOUNDS; n++) {
        if (soundcache[n].data) evictcacheentry(soundcache[n].data);
        soundcache[n].data = nullptr;
        soundcache[n].lock = 0;
        soundcache[n].instances = 0;
        soundcache[n].voices = 0;
        soundlengths[n] = 0;
        // Sprite -1 marks an unused record; 0 would name a real sprite.
        for (soundinstance& r : soundinstances[n]) r.sprite = -1, r.voice = 0;
    }
    globalvoicecount = 0;
    pendingdonecount = 0;
    activesoundcount = 0;
    std::free(musicbuffer);
    musicbuffer = nullptr;
    musiclength = 0;
    musicisvoice = 0;
    musicvoice = -1;
    musicpaused = 0;
    menuopenindex = 0;
}

// The comma expression runs the reset during static initialisation, so the -1 markers are in place
// before any function here is called from main.
static const bool tablesready = (resetgamesounds(), true);

int32_t soundgetmemory(void** out, int32_t size) {
    *out = size >= 0 ? std::malloc(size_t(size) ? size_t(size) : 1) : nullptr;
    return *out ? 0 : -1;
}

int32_t soundfreememory(void* block) {
    std::free(block);
    return 0;
}

// ---- Start and stop -------------------------------------------------------

void startupsound() {
    if (FXDevice < 0) return;
    // The setting counts from 1 while the driver rows count from 0: 3 becomes row 2, and 0 is
    // passed on as -2.
    int32_t row = FXDevice == 0 ? -2 : FXDevice - 1;
    void* window = nullptr;
    SDL_SysWMinfo info;
    // SDL requires the version to be filled in before SDL_GetWMInfo, which checks it to know the
    // structure's layout.
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) > 0) window = reinterpret_cast<void*>(uintptr_t(info.info.x11.window));
    // FX_Startup takes these by address, so copies keep the settings themselves out of its reach.
    int32_t channels = NumChannels, bits = NumBits, rate = MixRate;
    if (FX_Startup(row, NumVoices, &channels, &bits, &rate, window) != FX_Ok) {
        char text[160];
        std::snprintf(text, sizeof text, "Sound startup error: %s", FX_ErrorText(-1));
        FXDevice = 0;
        exitwithmessage(text);
        return;
    }
    MV_ApplyMasterVolume(std::clamp(FXVolume, 0, 255));
    FX_SetSwapStereo(ReverseStereo);
    FX_SetDoneCallback(onsounddone);
    // The thread that starts the sound becomes the one that handles end reports directly;
    // onsounddone queues those of any other thread.
    gamethread = std::this_thread::get_id();
    FXDevice = 0;
}

void shutdownsound() {
    if (FXDevice < 0) return;
    if (musicvoice >= 0 && MusicDevice >= 0) {
        // The song may itself be a mixer voice, so it is stopped before the mixer shuts down.
        stopmusic();
        SEQ_StopSong();
        if (SoundDriver_MIDIIndex >= 0) SD_MIDI_Shutdown();
    }
    if (FX_Running && FX_Shutdown() != FX_Ok) {
        FX_LastError = FX_MultiVocError;
        char text[160];
        std::snprintf(text, sizeof text, "Sound shutdown error: %s", FX_ErrorText(-1));
        exitwithmessage(text);
    }
    // End reports queued up to here are still handled, so the records and locks match the stopped
    // voices.
    drainsounddone();
}

void startupmusic() {
    if (MusicDevice < 0) return;
    if (MUSIC_Startup(MusicDevice == 0 ? -2 : MusicDevice - 1) != MUSIC_Ok) {
        logprintf("Couldn't find selected sound card, or, error w/ sound card itself.\n");
        // This path ends the process without shutdowngame, so it takes down sound, engine and
        // controls itself, then writes the settings and closes the groups.
        shutdownsound();
        stopengine();
        CONTROL_Stop();
        writesettings();
        closeallgroups();
        std::exit(-1);
    }
    int32_t v = std::clamp(MusicVolume, 0, 255);
    SEQ_SetVolume(v);
    SD_CD_SetVolume(v);
}

void shutdownmusic() {
    if (MusicDevice < 0) return;
    stopmusic();
    SEQ_StopSong();
    if (SoundDriver_MIDIIndex >= 0) SD_MIDI_Shutdown();
}

// ---- Sounds ---------------------------------------------------------------

bool fetchsound(int32_t n) {
    // Loads a sound's file into the cache and leaves its lock at 200, one use owned by the caller.
    // It returns false when sound is off or the file is missing or empty; a missing file also puts
    // up quote 113.
    if (!validsound(n) || !SoundToggle || FXDevice < 0) return false;
    int32_t fh = grpopen(soundfilenames[n], usedefaultscripts);
    if (fh < 0) {
        std::snprintf(quotes[113], QUOTELENGTH, "Sound %s(#%d) not found.", soundfilenames[n], int(n));
        // The local player's quote: view state, out of the world-state hash.
        if (localplayer >= 0 && localplayer < MAXPLAYERS) showplayerquote(113, &gameplayers[localplayer]);
        return false;
    }
    int32_t length = grplength(fh);
    if (length <= 0) {
        grpclose(fh);
        return false;
    }
    soundlengths[n] = length;
    {
        lockguard guard;
        // The entry counts as in use before the cache learns of it, so the block is held while the
        // file is read into it.
        soundcache[n].lock = 200;
        ALLOCACHE(&soundcache[n].data, length, &soundcache[n].lock);
    }
    int32_t got = grpread(fh, soundcache[n].data, length);
    grpclose(fh);
    // A short read is filled up with silence-length zeros rather than stale cache bytes: 600 of
    // 1000 bytes read leaves 400 to clear. A failed read clears the whole block, and the fetch
    // still succeeds.
    if (got < length) std::memset(static_cast<uint8_t*>(soundcache[n].data) + std::max(got, 0), 0,
                                  size_t(length - std::max(got, 0)));
    return true;
}

// Returns 1 whenever the file opens, even if it is longer than maxlength and stays unloaded; a
// negative maxlength sets no limit.
int32_t precachesoundfile(int32_t n, int32_t maxlength) {
    if (!validsound(n) || !soundfilenames[n][0]) return 0;
    int32_t fh = grpopen(soundfilenames[n], usedefaultscripts);
    if (fh < 0) return 0;
    int32_t length = grplength(fh);
    soundlengths[n] = length;
    if (length > 0 && (maxlength < 0 || length <= maxlength)) {
        {
            lockguard guard;
            // 199 means loaded with no user, so the first play raises it to 200.
            soundcache[n].lock = 199;
            ALLOCACHE(&soundcache[n].data, length, &soundcache[n].lock);
        }
        int32_t got = grpread(fh, soundcache[n].data, length);
        if (got < length) std::memset(static_cast<uint8_t*>(soundcache[n].data) + std::max(got, 0), 0,
                                      size_t(length - std::max(got, 0)));
    }
    grpclose(fh);
    return 1;
}

// ---- What the world started on each sprite ----

spritesoundmark spritesoundmarks[MAXSPRITES][MAXSPRITESOUNDMARKS];

namespace {

constexpr int32_t WORLDTICSPERSECOND = 30;  // 120 clock ticks, four a world tic
// Play length in world tics, a cache for soundplaytics. 0 is a stored answer too: no file, or no
// length that could be read.
int32_t playtics[MAXSOUNDS];                // -1 until read
bool playticsread = false;
bool notingsounds = true;                   // off while a sound plays for this machine's view only
// Counts the world tics the marks have lived through; a mark ends at a
// reading of it, so the tic needs no walk over every sprite's marks.
int64_t markclock = 0;
constexpr int64_t NEVER = INT64_MAX;        // a looped sound lasts until stopped

// Sound 0 marks a free slot, which is why notespritesound refuses it. A mark made at clock 100 for
// 45 tics is live through 144 and over at 145.
bool live(const spritesoundmark& m) { return m.sound != 0 && markclock < m.end; }

// Notes that the world starts sound n for the sprite. World state does not
// depend on the machine: this is written before any refusal that comes from
// the settings, the device or the listener, and the length comes from the
// file, not from the voice. The ambience of sound-effect sprites plays only
// for this machine's listener (view state), so it leaves no record.
void notespritesound(int32_t n, int32_t sprite) {
    if (!notingsounds || n <= 0 || n >= MAXSOUNDS || sprite < 0 || sprite >= MAXSPRITES) return;
    if (sprites[sprite].picnum == SOUNDSPRITETILE && sprites[sprite].lotag < 999) return;
    const bool looped = (soundflags[n] & SOUND_LOOP) != 0;
    // A loop has no length to read; the 1 only carries it past the check below.
    const int32_t tics = looped ? 1 : soundplaytics(n);
    if (tics <= 0) return;
    spritesoundmark* marks = spritesoundmarks[sprite];
    spritesoundmark* slot = nullptr;
    // A live mark of the same sound is renewed, so a sound takes one slot per sprite. Otherwise
    // the first ended or empty slot serves.
    for (int32_t k = 0; k < MAXSPRITESOUNDMARKS && !slot; k++)
        if (marks[k].sound == n && live(marks[k])) slot = &marks[k];
    for (int32_t k = 0; k < MAXSPRITESOUNDMARKS && !slot; k++)
        if (!live(marks[k])) slot = &marks[k];
    // With all slots live, the one that ends soonest gives way. Loops end at NEVER, so a loop is
    // given up only when every slot holds one.
    if (!slot) {
        slot = &marks[0];
        for (int32_t k = 1; k < MAXSPRITESOUNDMARKS; k++)
            if (marks[k].end < slot->end) slot = &marks[k];
    }
    slot->sound = int16_t(n);
    slot->end = looped ? NEVER : markclock + tics;
}

}  // namespace

int32_t soundplaytics(int32_t n) {
    if (n <= 0 || n >= MAXSOUNDS) return 0;
    if (!playticsread) {
        std::fill(std::begin(playtics), std::end(playtics), -1);
        playticsread = true;
    }
    if (playtics[n] >= 0) return playtics[n];
    // The 0 is stored before the file is tried, so a missing or unreadable sound is not opened
    // again at each call until clearspritesoundmarks forgets the lengths.
    playtics[n] = 0;
    if (!soundfilenames[n][0]) return 0;
    const int32_t fh = grpopen(soundfilenames[n], usedefaultscripts);
    if (fh < 0) return 0;
    const int32_t length = grplength(fh);
    if (length > 0) {
        std::vector<uint8_t> image(size_t(length), 0);
        grpread(fh, image.data(), length);
        const int32_t ms = FX_SoundMilliseconds(image.data(), length);
        // Rounds up to whole tics: 1000 ms gives 30, 1001 ms gives 31, and 1 ms still gives 1.
        if (ms > 0) playtics[n] = int32_t((int64_t(ms) * WORLDTICSPERSECOND + 999) / 1000);
    }
    grpclose(fh);
    return playtics[n];
}

bool spritehassounds(int32_t sprite) {
    if (sprite < 0 || sprite >= MAXSPRITES) return false;
    for (const spritesoundmark& m : spritesoundmarks[sprite])
        if (live(m)) return true;
    return false;
}

void forgetspritesound(int32_t n, int32_t sprite) {
    if (sprite < 0 || sprite >= MAXSPRITES) return;
    // A negative n clears all marks of the sprite.
    for (spritesoundmark& m : spritesoundmarks[sprite])
        if (n < 0 || m.sound == n) m = {0, 0};
}

void clearspritesoundmarks() {
    std::memset(spritesoundmarks, 0, sizeof spritesoundmarks);
    // Play lengths are read afresh after this. markclock runs on, which is harmless because a
    // zeroed mark is dead at any clock.
    playticsread = false;
}

// Must run once per world tic, as mark ends are counted in these steps.
void agespritesoundmarks() { markclock++; }

int32_t playsoundat(int32_t n, int32_t sprite, int32_t x, int32_t y, int32_t z) {
    // Noted ahead of the hooks and the refusals below, so the simulation sees the same mark on a
    // machine that plays nothing.
    notespritesound(n, sprite);
    if (soundhooks && soundhooks->soundat) return soundhooks->soundat(n, sprite, x, y, z);
    // Ended voices leave their records first, so they do not count against the instance limit
    // below.
    drainsounddone();
    if (!validsound(n) || FXDevice < 0) return -1;
    if (!validsprite(sprite)) sprite = -1;
    const uint8_t flags = soundflags[n];
    if ((flags & SOUND_PARENTAL) && gamesettings.Out) return -1;
    if (!SoundToggle || soundcache[n].instances > 3 || !voiceops->hasvoicefor(soundpriority[n])) return -1;
    // The local player's menu and level-end state decide whether to play, while the viewed player
    // decides how it sounds.
    const gameplayer& local = gameplayers[localplayer >= 0 && localplayer < MAXPLAYERS ? localplayer : 0];
    if (local.endleveltimer >= 1 && local.endleveltimer <= 78) return -1;
    if (local.modeflags & MODE_MENU) return -1;

    if (flags & SOUND_GLOBAL) {
        // The position is dropped, and 0 is returned whether or not a voice started.
        playglobalsound(n);
        return 0;
    }
    if (flags & SOUND_VOICE) {
        AchievementOnVoiceSound(int16_t(n));
        if (!VoiceToggle) return -1;
        // In a game with several players, another player's speech is refused unless gametype is 1.
        if (gamesettings.playercount > 1 && validsprite(sprite) && sprites[sprite].picnum == PLAYERTILE &&
            sprites[sprite].vely != viewplayer && gamesettings.gametype != 1)
            return -1;
        // One positioned speech sound at a time: any that still plays refuses the new one. Speech
        // started through playglobalsound has no instance record and does not count.
        for (int32_t m = 0; m < MAXSOUNDS; m++)
            if ((soundflags[m] & SOUND_VOICE) && soundcache[m].instances > 0) return -1;
    }

    const listener l = viewedplayer();
    int32_t pitch = soundpitch(n);
    int32_t d = sounddistance(n, sprite, x, y, z, l);
    const bool soundsprite = issoundsprite(sprite);
    // These three are heard at any range. Capped at 6144, their distance is then lifted to NEAREST
    // below, so it always reaches the mixer as 105. Under water their own pitch drops by 1024,
    // while other sounds except speech get a fixed -768.
    if (n == 9 || n == 14 || n == 17) {
        d = std::min(d, 6144);
        if (underwater(l)) pitch -= 1024;
    } else {
        if (underwater(l) && !(flags & SOUND_VOICE)) pitch = -768;
        if (d > FARTHEST && !soundsprite) return -1;
    }

    if (soundcache[n].instances > 0 && !soundsprite) {
        bool mine = soundinstances[n][0].sprite == sprite;
        // The newest instance is retired before a repeat when this sprite holds the first record,
        // when more than one instance plays, or when an enemy with usertag 0 or less makes the
        // sound.
        if (mine || soundcache[n].instances > 1 || (isenemysprite(sprite) && sprites[sprite].usertag <= 0)) {
            int32_t newest = soundcache[n].instances - 1;
            if (newest >= 0) voiceops->retire(soundinstances[n][newest].voice);
        }
    }

    int32_t angle = soundangle(sprite, x, y, l, &d);
    // From here on this call owns one use of the data. Every way out either records a voice, whose
    // end returns that use, or lowers the lock.
    if (!readysound(n)) return 0;
    if ((flags & SOUND_NOFALLOFF) || d < NEAREST) d = NEAREST;

    lockguard guard;
    int32_t voice;
    if (flags & SOUND_LOOP) {
        // A loop plays only once at a time, so the use just taken is given back.
        if (soundcache[n].instances > 0) {
            lowerlock(n);
            return -1;
        }
        voice = voiceops->playlooped(static_cast<const uint8_t*>(soundcache[n].data), soundlengths[n], pitch, d >> 6,
                                     d >> 6, 0, soundpriority[n], n);
    } else {
        voice = voiceops->play3d(static_cast<const uint8_t*>(soundcache[n].data), soundlengths[n], pitch,
                                 angle >> 6, d >> 6, soundpriority[n], n);
    }
    if (voice <= 0) {
        lowerlock(n);
        return voice;
    }
    // voices counts positioned and global voices alike; instances counts only the positioned ones
    // recorded below.
    soundcache[n].voices++;
    int32_t k = soundcache[n].instances;
    if (k < MAXSOUNDINSTANCES) {
        soundinstances[n][k].sprite = int16_t(sprite);
        soundinstances[n][k].voice = voice;
        soundcache[n].instances = k + 1;
    }
    return voice;
}

int32_t playspritesound(int32_t n, int32_t sprite) {
    if (soundhooks && soundhooks->spritesound) {
        // The hook bypasses playsoundat, which makes the mark on the other path, so each request
        // is noted once.
        notespritesound(n, sprite);
        return soundhooks->spritesound(n, sprite);
    }
    if (!validsound(n) || !validsprite(sprite)) return -1;
    return playsoundat(n, sprite, sprites[sprite].x, sprites[sprite].y, sprites[sprite].z);
}

int32_t playspritesoundforview(int32_t n, int32_t sprite) {
    // The flag makes notespritesound return at once, so a sound meant for this view leaves no
    // trace in world state.
    notingsounds = false;
    const int32_t voice = playspritesound(n, sprite);
    notingsounds = true;
    return voice;
}

int32_t playglobalsound(int32_t n) {
    if (soundhooks && soundhooks->globalsound) return soundhooks->globalsound(n);
    drainsounddone();
    if (!validsound(n)) return -1;
    if (FXDevice < 0 || !SoundToggle) return 0;
    if ((soundflags[n] & SOUND_VOICE) && !VoiceToggle) return n;
    if ((soundflags[n] & SOUND_PARENTAL) && gamesettings.Out) return n;
    if (!voiceops->hasvoicefor(soundpriority[n])) return 0;
    // Tested before the start, so that every voice started below has room for its record.
    if (globalvoicecount >= MAXGLOBALVOICES) return 0;
    int32_t pitch = soundpitch(n);
    if (!readysound(n)) return 0;
    lockguard guard;
    const uint8_t* data = static_cast<const uint8_t*>(soundcache[n].data);
    int32_t voice = (soundflags[n] & SOUND_LOOP)
                        ? voiceops->playlooped(data, soundlengths[n], pitch, 150, 150, 150, soundpriority[n], n)
                        : voiceops->play3d(data, soundlengths[n], pitch, 0, 105, soundpriority[n], n);
    if (voice <= 0) {
        lowerlock(n);
        return voice;
    }
    soundcache[n].voices++;
    if (globalvoicecount < MAXGLOBALVOICES) globalvoices[globalvoicecount++] = {int16_t(n), voice};
    return voice;
}

static void sounddone(int32_t value) {
    // Negative values belong to the RTS lumps and carry the lump number with its sign turned;
    // others are sound numbers.
    if (value < 0) {
        RTS_LumpDone(-value);
        return;
    }
    if (!validsound(value)) return;
    const int32_t n = value;
    lockguard guard;
    // The record of the voice that ended: the first whose voice is gone. A
    // report that finds none (a repeated one) changes nothing.
    const int32_t count = soundcache[n].instances;
    for (int32_t k = 0; k < count; k++) {
        // A report names the sound, not the voice, so a record whose voice is still active is
        // passed over.
        if (voiceops->isactive(soundinstances[n][k].voice)) continue;
        int32_t s = soundinstances[n][k].sprite;
        if (!(soundflags[n] & SOUND_NOFALLOFF) && issoundsprite(s) && validsector(sprites[s].sector) &&
            sectors[sprites[s].sector].lotag < 3 && sprites[s].lotag < 999)
            soundspriteviews[s].playing = 0;  // view state: the device decides when a voice ends
        // The last record moves into the hole to keep the list packed; when the two are the same,
        // the clearing below still empties it. The load calls are needed because the fields are
        // atomic and one atomic cannot be assigned from another.
        soundinstances[n][k].sprite = soundinstances[n][count - 1].sprite.load();
        soundinstances[n][k].voice = soundinstances[n][count - 1].voice.load();
        soundinstances[n][count - 1].sprite = -1;
        soundinstances[n][count - 1].voice = 0;
        soundcache[n].instances = count - 1;
        soundcache[n].voices--;
        lowerlock(n);
        return;
    }
    for (int32_t i = 0; i < globalvoicecount; i++) {
        if (globalvoices[i].sound != n || voiceops->isactive(globalvoices[i].handle)) continue;
        globalvoices[i] = globalvoices[--globalvoicecount];
        soundcache[n].voices--;
        lowerlock(n);
        return;
    }
}

// Handles the reports queued by other threads.
static void drainsounddone() {
    int32_t values[MAXPENDINGDONE];
    int32_t count;
    {
        // The queue is copied and emptied under the lock, then handled after its release, so other
        // threads wait only for the copy.
        lockguard guard;
        count = pendingdonecount;
        std::memcpy(values, pendingdone, sizeof(int32_t) * size_t(count));
        pendingdonecount = 0;
    }
    for (int32_t i = 0; i < count; i++) sounddone(values[i]);
}

void onsounddone(int32_t value) {
    if (value == MUSICVOICECALLBACK) return;
    if (std::this_thread::get_id() != gamethread) {
        lockguard guard;
        if (pendingdonecount < MAXPENDINGDONE) pendingdone[pendingdonecount++] = value;
        return;
    }
    // Earlier reports are handled before this one, which keeps them in order.
    drainsounddone();
    sounddone(value);
}

void updatesoundpositions() {
    drainsounddone();
    listener l = viewedplayer();
    const int32_t camera = gamesettings.democamerasprite;
    // While a demo camera sprite is set, it replaces the viewed player as the listener, with its
    // angle taken from cameraviews.
    if (validsprite(camera)) l = {sprites[camera].x, sprites[camera].y, sprites[camera].z, sprites[camera].sector,
                                  cameraviews[camera].ang & 2047};
    int32_t heard = 0;
    for (int32_t n = 0; n < MAXSOUNDS; n++) {
        for (int32_t k = 0; k < soundcache[n].instances; k++) {
            int32_t sprite, voice;
            {
                lockguard guard;
                // The count may have dropped since the loop tested it without the lock, so it is
                // checked again before the record is read.
                if (k >= soundcache[n].instances) break;
                sprite = soundinstances[n][k].sprite;
                voice = soundinstances[n][k].voice;
            }
            // A sound started at a bare position has sprite -1 and also lands here, so it keeps
            // its first distance and angle.
            if (!validsprite(sprite) || sprites[sprite].status >= MAXSTATUS) {
                // The source is gone: a loop would never end, a single sound finishes where it was.
                if (soundflags[n] & SOUND_LOOP) voiceops->retire(voice);
                continue;
            }
            const spriterecord& s = sprites[sprite];
            int32_t d = sounddistance(n, sprite, s.x, s.y, s.z, l);
            if (issoundsprite(sprite) && s.lotag < 999) heard++;
            int32_t angle = soundangle(sprite, s.x, s.y, l, &d);
            if (n == 9 || n == 14 || n == 17) {
                d = std::min(d, 6144);
            } else if (d > FARTHEST && !issoundsprite(sprite)) {
                int32_t newest = soundcache[n].instances - 1;
                if (newest >= 0) voiceops->retire(soundinstances[n][newest].voice);
                continue;
            }
            if (!soundcache[n].data) voiceops->fetch(n);
            if ((soundflags[n] & SOUND_NOFALLOFF) || d < NEAREST) d = NEAREST;
            if (voiceops->set3d(voice, angle >> 6, d >> 6) != 0) FX_LastError = FX_MultiVocError;
        }
    }
    // The cap stops the byte from wrapping: 300 is stored as 255, not 44.
    activesoundcount = uint8_t(std::min(heard, 255));
}

int32_t stopsoundnumber(int32_t n) {
    drainsounddone();
    if (!validsound(n)) return -1;
    int32_t voice;
    {
        lockguard guard;
        int32_t count = soundcache[n].instances;
        if (count <= 0) return -1;
        // The newest instance is chosen. Its record stays until the end report removes it, so the
        // count need not drop at once.
        voice = soundinstances[n][count - 1].voice;
    }
    if (voiceops->retire(voice) != 0) {
        FX_LastError = FX_MultiVocError;
        return -1;
    }
    return 0;
}

void stopsoundonsprite(int32_t n, int32_t sprite) {
    if (validsound(n)) forgetspritesound(n, sprite);  // the world's record goes whatever the voice does
    if (soundhooks && soundhooks->stopsprite) {
        soundhooks->stopsprite(n, sprite);
        return;
    }
    if (!validsound(n)) return;
    drainsounddone();
    int32_t voice = -1;
    {
        lockguard guard;
        // Only the first record for this sprite is stopped; the voice is noted under the lock and
        // retired after it is released.
        for (int32_t k = 0; k < soundcache[n].instances; k++)
            if (soundinstances[n][k].sprite == sprite) {
                voice = soundinstances[n][k].voice;
                break;
            }
    }
    if (voice > 0 && voiceops->retire(voice) != 0) FX_LastError = FX_MultiVocError;
}

// The sprite comes first here, unlike in the play and stop functions. A negative n asks about all
// sounds; global voices have no sprite and are not found.
int32_t isspritesoundplaying(int32_t sprite, int32_t n) {
    drainsounddone();
    if (n >= MAXSOUNDS) return 0;
    lockguard guard;
    int32_t first = n < 0 ? 0 : n, last = n < 0 ? MAXSOUNDS - 1 : n;
    for (int32_t m = first; m <= last; m++)
        for (int32_t k = 0; k < soundcache[m].instances; k++)
            if (soundinstances[m][k].sprite == sprite) return 1;
    return 0;
}

int32_t getsoundstat(int32_t n, int32_t kind) {
    drainsounddone();
    if (!validsound(n)) return 0;
    lockguard guard;
    switch (kind) {
        case 1: return soundcache[n].instances;
        case 2: return soundcache[n].voices;
        // Voices without an instance record, which are the global ones.
        case 0: return soundcache[n].voices - soundcache[n].instances;
        default: return 0;
    }
}

void clampsoundlocks() {
    drainsounddone();
    {
        lockguard guard;
        for (soundcacheentry& e : soundcache)
            if (e.lock > 199) e.lock = 199;
    }
    RTS_ClampLocks();
}

void playmenuopensound() {
    playglobalsound(menuopensounds[menuopenindex]);
    // Moves on even when the sound was refused, and starts over after the seventeenth.
    menuopenindex = (menuopenindex + 1) % 17;
}

// ---- Music ----------------------------------------------------------------

namespace {

bool endswithnocase(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    // The size test comes first, since the subtraction would wrap for a string shorter than the
    // tail.
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

std::string lowercase(std::string s) {
    // The cast matters: tolower is undefined for negative values other than EOF, which a signed
    // char can hold.
    for (char& c : s) c = char(std::tolower(uint8_t(c)));
    return s;
}

}  // namespace

int32_t playmusicfile(const char* name) {
    if (!name) return -1;
    const char* folder = "music";
    if (addonid >= 0 && addonid < MAXADDONS && addontable[addonid].musicfolder) folder = addontable[addonid].musicfolder;
    std::string song = name;
    // A user map may bring its own song. "maps/Foo.map" becomes "foo.ogg"; if music/usermaps holds
    // that file, song becomes "foo.mid", which the branch below turns back into "foo.ogg" and
    // looks for in that folder.
    if (usermapname[0]) {
        std::string map = lowercase(usermapname);
        size_t at = map.find("maps/");
        if (at != std::string::npos) map.erase(at, 5);
        if (endswithnocase(map, ".map")) map.replace(map.size() - 4, 4, ".ogg");
        std::string path = std::string("music/usermaps") + "/" + map;
        struct stat st;
        if (map.find("..") == std::string::npos && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            song = map;
            if (endswithnocase(song, ".ogg")) song.replace(song.size() - 4, 4, ".mid");
            folder = "music/usermaps";
        }
    }
    if (!MusicToggle || MusicDevice < 0) return -1;
    // The old song must end before musicbuffer is set below, because stopmusic frees it.
    stopmusic();
    logprintf("Playing song: %s\n", song.c_str());

    int32_t fh;
    if (endswithnocase(song, ".mid")) {
        std::string ogg = lowercase(song.substr(0, song.size() - 4) + ".ogg");
        // A MIDI name prefers its OGG twin: first through the CD driver in the chosen folder,
        // which needs no buffer, then from the groups, and last the MIDI file itself.
        if (CD_PlayByName(ogg.c_str(), folder) == 0) return 0;
        fh = grpopen(ogg.c_str(), 0);
        if (fh >= 0)
            logprintf("OGG found: %s\n", ogg.c_str());
        else
            fh = grpopen(song.c_str(), 0);
    } else {
        fh = grpopen(song.c_str(), 0);
    }
    if (fh < 0) return -1;
    int32_t length = grplength(fh);
    void* block = nullptr;
    if (length <= 0 || soundgetmemory(&block, length) != 0) {
        grpclose(fh);
        return -1;
    }
    // The buffer belongs to the music state from here on and must outlive the song; stopmusic
    // frees it.
    musicbuffer = static_cast<uint8_t*>(block);
    musiclength = grpread(fh, musicbuffer, length);
    grpclose(fh);
    if (musiclength <= 0) {
        stopmusic();
        return -1;
    }
    musicpaused = 0;
    // The file's content decides the player, not its name: "MThd" opens a standard MIDI file, and
    // anything else goes to the mixer as a looped voice.
    if (musiclength >= 4 && std::memcmp(musicbuffer, "MThd", 4) == 0) {
        musicisvoice = 0;
        return MUSIC_StartSong(musicbuffer, size_t(musiclength)) == MUSIC_Ok ? 0 : -1;
    }
    musicisvoice = 1;
    // The callback value lets onsounddone tell the song's end from a game sound's and ignore it.
    musicvoice = FX_PlaySoundLooped(musicbuffer, musiclength, 0, MusicVolume, MusicVolume, MusicVolume,
                                    MV_MaxPriority, MUSICVOICECALLBACK);
    if (musicvoice <= 0) musicvoice = -1;
    return musicvoice > 0 ? 0 : -1;
}

void stopmusic() {
    if (SoundDriver_CDIndex >= 0 && SD_CD_IsPlaying()) SD_CD_Stop();
    if (musicisvoice) {
        // The voice or sequencer is halted before the buffer it was given is freed. With no song,
        // freeing null does nothing.
        if (musicvoice >= 0 && MV_RetireVoice(musicvoice) != 0) FX_LastError = FX_MultiVocError;
        musicvoice = -1;
    } else {
        MUSIC_HaltAll();
    }
    musicpaused = 0;
    std::free(musicbuffer);
    musicbuffer = nullptr;
    musiclength = 0;
}

void setmusicpaused(int32_t paused) {
    // A song in the CD driver is paused there, and musicpaused stays untouched.
    if (SoundDriver_CDIndex >= 0 && SD_CD_IsPlaying()) {
        SD_CD_Pause(paused);
        return;
    }
    if (paused == musicpaused || (musicisvoice && musicvoice < 0)) return;
    if (paused) {
        if (musicisvoice)
            FX_PauseVoice(musicvoice, 1);
        else
            MUSIC_PauseSong();
    } else {
        if (musicisvoice)
            FX_PauseVoice(musicvoice, 0);
        else
            MUSIC_ResumeSong();
    }
    musicpaused = paused;
}

void setmusicvolume(int32_t volume) {
    int32_t v = std::clamp(volume, 0, 255);
    SD_CD_SetVolume(v);
    // A song run as a mixer voice has no use for the sequencer's volume.
    if (!musicisvoice) SEQ_SetVolume(v);
}
