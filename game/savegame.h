// Savegames: the running game written whole to one file of compressed
// blocks, read back into staging and checked before anything is replaced,
// and the short header the menus show for a slot.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "game/commandline.h"

// The header the menus read for a save slot.
struct saveheader {
    char name[19];
    int32_t playercount;
    int32_t episode;
    int32_t level;
    int32_t skill;
    char usermap[MAXPATHNAME];
};

constexpr int32_t SAVEBLOCKS = 76;
constexpr int32_t LOADEDTHUMBTILE = 9497;  // the thumbnail read back for the menus
constexpr int32_t SAVETHUMBTILE = 9499;  // the thumbnail of the save being written

// Item size and count of block 1..76 of the file (block 31 counts as many
// items as block 30 says); false for another number.
bool savegameblockshape(int32_t block, int32_t* size, int32_t* count);
// 129, or 130 with the extended scripts.
int32_t savegameversion();
// The slot's file name: single-player, or the name of a request carried out
// for another player (network-load marker 2).
void savegamefilename(int32_t slot, char* out, size_t size);

// A request of a multiplayer save or load (a slot with bit 7 set), pending
// while the network-load marker is 1: kind 1 save, 0 load, and the slot.
// The tic handler carries it out.
extern uint8_t savegamerequestkind;
extern uint8_t savegamerequestslot;

// 0 written; -1 when the file can't be written (logged with its reason and
// shown as the player's notice; the slot's old file stays) or for a queued request.
int32_t writesavegame(int32_t slot);
// Why the last save or load failed, as the menus show it; empty after one
// that worked or found no file.
const char* savegamefailure();
// 0 loaded; 1 refused (wrong version or player count, or a damaged file:
// the game goes on unchanged); -1 missing or unreadable start of file.
int32_t readsavegame(int32_t slot);
// 0 header and thumbnail read; -1 no such file; 1 wrong version; 2 a
// damaged header (logged).
int32_t readsaveheader(int32_t slot, saveheader* header);

// The staged load, separate for the tests and the fuzz target.
struct savestage;
struct savestagedeleter {
    void operator()(savestage* stage) const;
};
using savestageptr = std::unique_ptr<savestage, savestagedeleter>;
enum class saveload : int32_t {
    ok = 0,
    unreadable,   // version or player count could not be read
    version,      // quote 114
    playercount,  // quote 124
    damaged,      // short block or a value that fails a check
};
// Reads the whole file behind the group-file handle into a new stage and
// checks every count, link, reference and target. On a failure the reason
// goes into message (when given) and the stage is null.
saveload stagesavegame(int32_t handle, savestageptr* stage, char* message, size_t messagesize);
// The staged header and the player count it holds.
const saveheader& stagedheader(const savestage& stage);
// Replaces the world, the players, the script state and the game's tables
// with the staged ones.
void commitsavestage(const savestage& stage);

// Sector-animation targets as stored in savegames and snapshots: a byte
// offset from the start of the sector table (wall points as if the wall
// table followed it), and back; -1 when the offset names no field of the map.
int32_t animtargetoffset(int32_t code);
int32_t animtargetcode(int32_t offset, int32_t sectorcount, int32_t wallcount);
