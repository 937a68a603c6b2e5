// The game's entry points for the menus: start, load, save and resume a
// game, sound and music switches and volumes, brightness, user maps, the
// quit reason, real quit and the local player's mode.
#pragma once
#include <cstddef>
#include <cstdint>

// The record the menus fill for a new game (packed, 156 bytes).
struct __attribute__((packed)) newgamerecord {
    uint8_t level;  // 0-based
    uint8_t episode;
    uint8_t skill;
    uint8_t monstersoff;
    uint8_t respawnmonsters;
    uint8_t respawnitems;
    uint8_t respawninventory;
    uint8_t multiplayer;
    uint8_t playercount;
    uint8_t gametype;
    uint8_t respawnmarkers;
    uint8_t friendlyfire;
    int32_t fraglimit;
    int32_t timelimit;  // minutes, 0 none
    uint64_t localid;
    uint64_t playerids[16];
};
static_assert(sizeof(newgamerecord) == 156);
static_assert(offsetof(newgamerecord, fraglimit) == 12 && offsetof(newgamerecord, timelimit) == 16);
static_assert(offsetof(newgamerecord, localid) == 20 && offsetof(newgamerecord, playerids) == 28);

// The last save slot used, for quick save and quick load.
#include "game/menurequests.h"

// The quit reason and the classic menu's reset.
#include "game/menuhelpers.h"

int32_t menustartgame(const newgamerecord* record);
int32_t menuloadgame(int32_t slot);
int32_t menusavegame(int32_t slot);
void menuresumegame();
void menusetsoundon(int32_t on);
void menusetvoiceon(int32_t on);
void menusetmusicon(int32_t on);
void menusetmusicvolume(int32_t volume);
void menusetsoundvolume(int32_t volume);
void menusetgamma(int32_t value);
int32_t menugetgamma();
void makeusermappath(const char* name);
void menusetusermap(const char* name, const char* groupfile);
void menucloseusergroup();
int32_t menuhasusermap();
// Lists the user maps, accepting literal paths first; the head of the
// map-file list, null when there is none.
struct filelistentry_t* menuscanusermaps();
// While the local player's menu bit is set, the menus open on the next frame.
void menurequestopen();
void takequitreason(char* buffer, size_t size);
[[noreturn]] void menuquitgame();
int32_t menugameisrunning();
int32_t menutitleisrunning();
int32_t menuisopen();

// A tile's picture as RGBA rows for the menus: its texture (palette 0) read
// back from OpenGL. For a positive tile number the texture is transposed
// (width and height swap); a negative one reads it as it is. Without
// pixels only the size is given. 1 when found, 0 when the tile has no
// texture (or there is no OpenGL context).
int32_t readtiletexture(int32_t tile, int32_t* width, int32_t* height, uint8_t* pixels);
