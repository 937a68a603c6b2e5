// The lobby record and its text form: 816 bytes as 1088 base64 characters.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t LOBBYINFO_SIZE = 816;
constexpr int32_t LOBBYINFO_TEXTLENGTH = 1088;
constexpr int32_t LOBBYINFO_VERSION = 80;
constexpr int32_t LOBBY_MAXMEMBERS = 8;

#pragma pack(push, 1)
struct lobby_member_t {
    char name[64];    // display name, zero-terminated
    uint64_t userid;  // 0 = empty entry
    uint8_t unused[4];
};

struct lobby_info_t {
    uint32_t version;  // 0 = empty record
    uint8_t reserved0[8];
    uint64_t serviceid;  // set when the service filled the record from a lobby
    int32_t membercount;
    lobby_member_t members[LOBBY_MAXMEMBERS];
    int32_t owner;  // 1 + index of the owner's entry in members, 0 none; local only
    char name[50];
    int32_t mode;  // 0 DM, 1 TDM, 2 COOP
    int32_t maxplayers;
    int32_t usermap;
    char mapname[50];
    uint32_t mapcrc;
    uint32_t grpsignature;
    int32_t fraglimit;
    int32_t timelimit;
    int32_t friendlyfire;
    int32_t skill;
    int32_t isprivate;
    uint8_t reserved1[20];
    int32_t markers;
    int32_t addon;
    uint64_t workshopitem;
    uint32_t sessionkey;

    // Encodes the record into one static 1089-byte text that the next call
    // overwrites.
    const char* toString() const;
    // Decodes a text; a text that is not a sound record of 816 bytes leaves
    // the record all zeros.
    void setFromString(const char* text);
    // The owner's member entry, or null when there is none.
    const lobby_member_t* ownerEntry() const;
};
#pragma pack(pop)

static_assert(sizeof(lobby_member_t) == 76);
static_assert(offsetof(lobby_member_t, userid) == 64);
static_assert(sizeof(lobby_info_t) == LOBBYINFO_SIZE);
static_assert(offsetof(lobby_info_t, serviceid) == 12);
static_assert(offsetof(lobby_info_t, membercount) == 20);
static_assert(offsetof(lobby_info_t, members) == 24);
static_assert(offsetof(lobby_info_t, owner) == 632);
static_assert(offsetof(lobby_info_t, name) == 636);
static_assert(offsetof(lobby_info_t, mode) == 686);
static_assert(offsetof(lobby_info_t, maxplayers) == 690);
static_assert(offsetof(lobby_info_t, usermap) == 694);
static_assert(offsetof(lobby_info_t, mapname) == 698);
static_assert(offsetof(lobby_info_t, mapcrc) == 748);
static_assert(offsetof(lobby_info_t, grpsignature) == 752);
static_assert(offsetof(lobby_info_t, fraglimit) == 756);
static_assert(offsetof(lobby_info_t, timelimit) == 760);
static_assert(offsetof(lobby_info_t, friendlyfire) == 764);
static_assert(offsetof(lobby_info_t, skill) == 768);
static_assert(offsetof(lobby_info_t, isprivate) == 772);
static_assert(offsetof(lobby_info_t, markers) == 796);
static_assert(offsetof(lobby_info_t, addon) == 800);
static_assert(offsetof(lobby_info_t, workshopitem) == 804);
static_assert(offsetof(lobby_info_t, sessionkey) == 812);

// The record's 816 bytes, little-endian, field by field (reserved and unused
// bytes written as 0).
void lobbyinfowrite(const lobby_info_t* info, uint8_t out[LOBBYINFO_SIZE]);
void lobbyinforead(lobby_info_t* info, const uint8_t in[LOBBYINFO_SIZE]);

// Base64 of exactly 816 bytes: a new 1089-byte text (malloc) and its length
// 1088; null when out of memory.
char* base64(const uint8_t* record, int32_t* outlength);
// Decodes base64 text into a new block (malloc) and sets its length; null and
// length 0 for a text under 2 characters, padding that is not at the end of
// a whole group, or no memory.
uint8_t* unbase64(const char* text, int32_t length, int32_t* outlength);
