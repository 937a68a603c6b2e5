// The game's sound and music: start-up and shutdown of the sound and music
// layers, the script's sounds loaded into the cache and played positioned
// relative to the listener, the table of which sprite each voice belongs to,
// and level music from MIDI, streamed Ogg or any sound image.
#pragma once
#include <atomic>
#include <cstdint>

#include "engine/world.h"
#include "game/scriptwords.h"

// Sound flags of the script's definitions.
constexpr uint8_t SOUND_LOOP = 0x01;
constexpr uint8_t SOUND_VOICE = 0x04;
constexpr uint8_t SOUND_PARENTAL = 0x08;
constexpr uint8_t SOUND_NOFALLOFF = 0x10;
constexpr uint8_t SOUND_GLOBAL = 0x80;

// The callback value of music played as a mixer voice.
constexpr int32_t MUSICVOICECALLBACK = -65536;

// One sound's cache state. The counts are read by the world code without the
// mixer lock, so they are atomic; everything else changes under that lock.
struct soundcacheentry {
    void* data;                    // cache allocation, null when absent
    uint8_t lock;                  // 199 evictable, 200 and up pinned
    std::atomic<int32_t> instances;  // positioned voices recorded below
    std::atomic<int32_t> voices;     // all playing voices of the sound
};
extern soundcacheentry soundcache[MAXSOUNDS];
extern int32_t soundlengths[MAXSOUNDS];

// Positioned voices of each sound: at most four, sprite -1 in an empty record.
constexpr int32_t MAXSOUNDINSTANCES = 4;
struct soundinstance {
    std::atomic<int16_t> sprite;
    std::atomic<int32_t> voice;
};
extern soundinstance soundinstances[MAXSOUNDS][MAXSOUNDINSTANCES];

// The sounds the world started for each sprite, and the world tics until
// each would play out once at its own rate (INT32_MAX for a loop until it is
// stopped); sound 0 in a free record. World state does not depend on the
// machine: the voice table above fills and empties as this machine's device
// and settings decide, so what the world reads (the script's ifnosounds)
// comes from here, which every machine keeps the same from the same tics.
// Savegames and snapshots do not carry it: a level start or a load clears
// it, as if nothing played.
constexpr int32_t MAXSPRITESOUNDMARKS = 4;
struct spritesoundmark {
    int16_t sound;
    int64_t end;  // the mark clock's reading at which it has played out
};
extern spritesoundmark spritesoundmarks[MAXSPRITES][MAXSPRITESOUNDMARKS];
// True while a sound the world started for the sprite has not played out.
bool spritehassounds(int32_t sprite);
// The world forgets sound n (every sound when negative) on the sprite.
void forgetspritesound(int32_t sound, int32_t sprite);
// Clears every record and the cached play lengths (level start, load).
void clearspritesoundmarks();
// One world tic passes for every record (a sound ends at its own reading of
// the tics, so nothing is walked).
void agespritesoundmarks();
// Sound n's play length in world tics, read from its file's header through
// the group files whatever the sound settings; 0 when it cannot be read.
int32_t soundplaytics(int32_t sound);

// Sound-effect sprites heard in the last position update.
extern uint8_t activesoundcount;

// Starts the FX layer from the settings; a failure goes to exitwithmessage.
void startupsound();
// Stops music played as a voice and the FX layer.
void shutdownsound();
// Starts the music layer from the settings; ends the process on failure.
void startupmusic();
void shutdownmusic();

// Loads sound n's file into the cache; false when absent or not loadable.
bool fetchsound(int32_t sound);
// The level start's precache of sound n: opens its file, stores its length
// and, when it is at most maxlength bytes long (any length when maxlength is
// negative), loads it into the cache under the evictable lock 199; 1 when
// the file was found, else 0.
int32_t precachesoundfile(int32_t sound, int32_t maxlength);
// Plays a sound for a sprite (-1 none) at a position: a voice handle, 0
// when nothing could be started, -1 when refused.
int32_t playsoundat(int32_t sound, int32_t sprite, int32_t x, int32_t y, int32_t z);
// playsoundat at the sprite's position; -1 for a bad sound or sprite.
int32_t playspritesound(int32_t sound, int32_t sprite);
// playspritesound for a sound only this machine's viewed player hears: the
// world keeps no record of it.
int32_t playspritesoundforview(int32_t sound, int32_t sprite);
// Plays a sound without a position: a voice handle, or 0 (or the sound
// number for a sound the toggles keep silent).
int32_t playglobalsound(int32_t sound);
// The mixer's done callback: the sound number, -(lump) of an RTS lump or
// MUSICVOICECALLBACK. Called twice for one voice it does nothing the second
// time; reports from another thread are handled on the game thread's next call.
void onsounddone(int32_t callbackvalue);
// Moves every recorded voice as the listener and the sources move.
void updatesoundpositions();
// Retires the newest recorded voice of the sound; 0, or -1 when none.
int32_t stopsoundnumber(int32_t sound);
// Retires the first recorded voice of the sound on that sprite.
void stopsoundonsprite(int32_t sound, int32_t sprite);
// 1 when the sound (any sound for a negative number) plays on the sprite.
int32_t isspritesoundplaying(int32_t sprite, int32_t sound);
// kind 1: instances; 2: voices; 0: voices - instances.
int32_t getsoundstat(int32_t sound, int32_t kind);
// Every sound's and sound lump's cache lock above 199 becomes 199.
void clampsoundlocks();

// Plays a song file (MIDI, Ogg through the CD emulation, or a looped voice);
// 0 when something plays, -1 when not.
int32_t playmusicfile(const char* name);
void stopmusic();
void setmusicpaused(int32_t paused);
void setmusicvolume(int32_t volume);
// The next sound of the menu-open cycle.
void playmenuopensound();

// Allocation hooks for the sound library: 0, or -1 when out of memory.
int32_t soundgetmemory(void** out, int32_t size);
int32_t soundfreememory(void* block);

// The starters as a test seam: an installed non-null entry replaces the real
// call. Returns the previous table.
struct gamesoundhooks {
    int32_t (*spritesound)(int32_t sound, int32_t sprite);
    int32_t (*soundat)(int32_t sound, int32_t sprite, int32_t x, int32_t y, int32_t z);
    int32_t (*globalsound)(int32_t sound);
    void (*stopsprite)(int32_t sound, int32_t sprite);
};
const gamesoundhooks* setgamesoundhooks(const gamesoundhooks* hooks);

// The voice layer under the bookkeeping (the FX layer and the mixer unless a
// test installs its own); returns the previous table, null to restore.
struct gamesoundvoices {
    bool (*fetch)(int32_t sound);
    int32_t (*hasvoicefor)(int32_t priority);
    int32_t (*play3d)(const uint8_t* data, int32_t length, int32_t pitch, int32_t angle, int32_t distance,
                      int32_t priority, int32_t callbackvalue);
    int32_t (*playlooped)(const uint8_t* data, int32_t length, int32_t pitch, int32_t volume, int32_t left,
                          int32_t right, int32_t priority, int32_t callbackvalue);
    int32_t (*retire)(int32_t handle);
    int32_t (*set3d)(int32_t handle, int32_t angle, int32_t distance);
    int32_t (*isactive)(int32_t handle);
};
const gamesoundvoices* setgamesoundvoices(const gamesoundvoices* voices);

// Back to the program-start state: no records, no cached sounds, no music,
// the FX layer marked stopped (tests).
void resetgamesounds();
