// Demos: every player's input of every tic after a header of the game's
// settings, in compressed blocks; recording, playback and the attract loop.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/commandline.h"
#include "game/gamerecords.h"

constexpr int32_t DEMOBUFFERRECORDS = 2520;
constexpr int32_t DEMOHEADERBYTES = 806;  // without the per-player preferences

// A demo's header, or a segment's (newgame in place of the version).
struct demoheader {
    int32_t recordcount;
    uint8_t version;  // the "new game" byte in a segment header
    uint8_t episode, level, skill, gametype, friendlyfire;
    int16_t players, monstersoff;
    int32_t respawnmonsters, respawnitems, respawninventory, computerplayers;
    char playernames[16][32];
    int32_t autorun;
    char usermap[MAXPATHNAME];
    int32_t aimmode[MAXPLAYERS], autoaim[MAXPLAYERS], weaponswitch[MAXPLAYERS];
};

// 129, or 130 with the extended scripts.
int32_t demoversion();
// The header's bytes: DEMOHEADERBYTES + 12 per player.
size_t encodedemoheader(const demoheader& header, uint8_t* out);
// Reads a header through a group-file handle and checks it; 0, or -1 with
// a reason in message (short, a player count outside 1..16, an episode,
// level or skill outside the tables, a user map that leaves the game's
// folders). version says whether the version byte must be the expected one.
int32_t readdemoheader(int32_t handle, demoheader* header, bool checkversion, char* message, size_t size);

// Recording.
void opendemorecording();
void recorddemotic();
void closedemorecording();
void writedemosegmentheader();
// True while a recording file is open.
bool demorecordingopen();
// Records buffered and recorded in the current segment (tests).
int32_t demobufferedrecords();
int32_t demosegmentrecords();

// Playback: the demo of the current number (or the "/d" file for demo 1).
extern int32_t demonumber;
bool opendemoplayback();
bool readdemosegmentheader();
void closedemoplayback();
// Opens the named demo and applies its header to the game without starting
// a level; false when it can't be opened or is refused.
bool opendemofile(const char* name);
// One frame of playback: runs every tic the clock allows. 1 while the demo
// has records, 0 when it has none left, -1 when a block was damaged (the
// demo is then closed).
int32_t playdemoframe();
// Installed by the menus: asks them to open over the title. While none is
// installed, a title without a demo to play has no way on and the attract
// loop asks to quit instead.
extern void (*attractmenuopen)();
// The attract loop: 1 when it ended by itself, 0 when a game was started
// or quit was chosen.
int32_t playdemoloop();
// Sets the ticks the attract loop's title still shows (tests).
void setpausebudget(int32_t ticks);
void resetforlevelswitch();
