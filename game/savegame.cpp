// Savegames. The file is a fixed sequence of compressed blocks. Writing
// gathers every block from the running game, writes them to a file beside
// the slot's and renames it over; reading takes every block into staging,
// decodes and checks the whole of it, and only then replaces the game.
#include "game/savegame.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/geometry.h"
#include "engine/screen.h"
#include "engine/tiles.h"
#include "engine/world.h"
#include "game/gamemain.h"
#include "game/gamerecords.h"
#include "game/gamesound.h"
#include "game/levelsetup.h"
#include "game/menuhelpers.h"
#include "game/menurequests.h"
#include "game/overlay.h"
#include "game/playerview.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "game/tics.h"
#include "game/worldtic.h"
#include "online/netlayer.h"
#include "online/playertable.h"
#include "online/session.h"
#include "platform/blockstream.h"
#include "platform/cache.h"
#include "platform/clock.h"
#include "platform/groupfile.h"
#include "platform/osd.h"
#include "sound/fx.h"
#include "world/fixedobjects.h"
#include "world/interpolation.h"
#include "world/items.h"
#include "world/sectors.h"
#include "world/spawn.h"
#include "world/viewstate.h"
#include "world/worldtables.h"

namespace {

// Turns the running game into numbered blocks and back, with one table of block shapes shared by
// both directions. writesavegame has gatherblocks fill the blocks and compresses them in order;
// readsavegame has stagesavegame decode and check them into a savestage, which commitsavestage
// copies over the live tables before sound, view, interpolation and clocks are set up again.
// Script references and animation targets are stored as byte offsets and rebuilt on reading, so
// encoder and decoder must change together. readsaveheader reads just the leading blocks for a
// slot's name and picture. Slots with bit 0x80 set only record a request.
constexpr int32_t THUMBBYTES = 320 * 200;
// The offset formulas below step 40 bytes per sector, so sector and wall offsets stay apart only
// while a sectorrecord in memory has that size too.
constexpr int32_t SECTORTABLEBYTES = MAXSECTORS * int32_t(sizeof(sectorrecord));

// Item size and count of every block, 1-based as in the file. Block 31 takes
// its count from block 30.
struct blockshape {
    // Writer and reader hand both numbers to the compression calls, and readblock derives the
    // expected result from them. One item of 512 bytes is therefore not interchangeable with 256
    // items of 2, although the bytes are the same.
    int32_t size, count;
};
// Row 0 is a dummy, so that a block number indexes the table directly. gatherblocks must leave
// size times count bytes in each block, because the writer takes the lengths from here and not
// from the buffer; block 31 is the exception.
constexpr blockshape shapes[SAVEBLOCKS + 1] = {
    {0, 0},
    {4, 1}, {4, 1}, {19, 1}, {4, 1}, {4, 1}, {4, 1}, {int32_t(MAXPATHNAME), 1}, {320, 200},
    {2, 1}, {32, MAXWALLS}, {2, 1}, {40, MAXSECTORS}, {44, MAXSPRITES}, {12, MAXSPRITES},
    {2, MAXSECTORS + 1}, {2, MAXSPRITES}, {2, MAXSPRITES}, {2, MAXSTATUS + 1}, {2, MAXSPRITES},
    {2, MAXSPRITES}, {2, 1}, {12, MAXCYCLINGSECTORS}, {940 * MAXPLAYERS, 1}, {256, 1}, {2, 1},
    {8 * MAXANIMATEDWALLS, 1}, {4, MAXMOVINGSECTORPOINTS}, {4, MAXMOVINGSECTORPOINTS}, {2, 1}, {2, 1},
    {2, 0}, {2, 1}, {2, MAXMIRRORS}, {2, MAXMIRRORS}, {1, MAXSECTORS / 8}, {1, 9000}, {2, 1},
    {256, 1}, {256, 1}, {256, 1}, {1, SCRIPTCODEWORDS}, {4, SCRIPTCODEWORDS}, {4, 9000},
    {1, MAXSPRITES}, {72, MAXSPRITES}, {4, 1}, {2, 1}, {2, 256}, {4, 1}, {2, MAXSECTORANIMS},
    {4, MAXSECTORANIMS}, {4, MAXSECTORANIMS}, {4, MAXSECTORANIMS}, {1, 1}, {2, 1}, {2, 1}, {4, 1},
    {4, 1}, {4, 1}, {1, 1}, {4, 1}, {4, 1}, {4, 1}, {2, 1}, {1, 1}, {4, 1}, {4, 1}, {4, 1}, {2, 1},
    {4, 1}, {64, 1}, {1, 1}, {512, 1}, {4, 1}, {2, 1}, {4, 1},
};
static_assert(sizeof(shapes) / sizeof(shapes[0]) == SAVEBLOCKS + 1);

// The bytes of every block.
using blockset = std::vector<uint8_t>[SAVEBLOCKS + 1];

// Low byte first whatever the machine's own order: 0x1234 is stored as 34 12.
void put16(uint8_t* p, int32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, int32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}
// The cast back to 16 bits restores the sign: the bytes FF FF combine to 65535 and become -1.
int16_t get16(const uint8_t* p) { return int16_t(p[0] | p[1] << 8); }
int32_t get32(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }

// Fills block n of the set from an array of 16- or 32-bit values.
template <class T>
void putarray(std::vector<uint8_t>& b, const T* values, int32_t count) {
    // The branch is picked at compile time by the item's width. The last one writes four bytes, so
    // T has to be 1, 2 or 4 bytes wide.
    b.assign(size_t(count) * sizeof(T), 0);
    for (int32_t i = 0; i < count; i++) {
        if constexpr (sizeof(T) == 1) b[size_t(i)] = uint8_t(values[i]);
        else if constexpr (sizeof(T) == 2) put16(&b[size_t(i) * 2], int32_t(values[i]));
        else put32(&b[size_t(i) * 4], int32_t(values[i]));
    }
}
template <class T>
void getarray(const std::vector<uint8_t>& b, T* values, int32_t count) {
    // Nothing here compares count with the buffer. The caller must know that the block holds count
    // items, which readblock ensures by sizing the buffer from the shape before it reads.
    for (int32_t i = 0; i < count; i++) {
        if constexpr (sizeof(T) == 1) values[i] = T(b[size_t(i)]);
        else if constexpr (sizeof(T) == 2) values[i] = T(get16(&b[size_t(i) * 2]));
        else values[i] = T(get32(&b[size_t(i) * 4]));
    }
}
template <class T>
void putvalue(std::vector<uint8_t>& b, T value) {
    // The block's length follows from T, so the argument's type must match the shape's item size.
    // That is why some callers cast to int16_t: an int32_t would give four bytes where the table
    // says two.
    putarray(b, &value, 1);
}
template <class T>
T getvalue(const std::vector<uint8_t>& b) {
    T v{};
    getarray(b, &v, 1);
    return v;
}

}  // namespace

// A sector-animation target as a byte offset from the start of the sector
// table: sector heights by their place in the table, wall points as if the
// wall table followed it.
int32_t animtargetoffset(int32_t code) {
    // A code packs the index above two field bits. The floor of sector 3 becomes 3 * 40 + 8 = 128,
    // and the y of wall 2 lies 2 * 32 + 4 = 68 bytes behind the sector table.
    const int32_t index = code >> 2, field = code & 3;
    switch (field) {
    case ANIM_FLOOR: return index * 40 + 8;
    case ANIM_CEILING: return index * 40 + 4;
    case ANIM_WALLX: return SECTORTABLEBYTES + index * 32;
    default: return SECTORTABLEBYTES + index * 32 + 4;
    }
}
// The code of an offset, -1 when it names no field of the map read.
int32_t animtargetcode(int32_t offset, int32_t sectorcount, int32_t wallcount) {
    // Reverses animtargetoffset: 128 splits into index 3 and rest 8, the floor of sector 3. An
    // offset between two known fields, such as 130, is refused, as is an index beyond the counts
    // of the loaded map.
    if (offset < 0) return -1;
    if (offset < SECTORTABLEBYTES) {
        const int32_t index = offset / 40, rest = offset % 40;
        if (index >= sectorcount) return -1;
        if (rest == 8) return sectoranimcode(index, ANIM_FLOOR);
        if (rest == 4) return sectoranimcode(index, ANIM_CEILING);
        return -1;
    }
    offset -= SECTORTABLEBYTES;
    const int32_t index = offset / 32, rest = offset % 32;
    if (index >= wallcount) return -1;
    if (rest == 0) return sectoranimcode(index, ANIM_WALLX);
    if (rest == 4) return sectoranimcode(index, ANIM_WALLY);
    return -1;
}

namespace {

// A stored script offset in its running form; -1 when it is not a word
// offset inside the code.
int32_t relocate(int32_t offset) {
    // Offsets count bytes while the code is an array of 4-byte words, so 40 names word 10 and 42
    // names nothing. Callers treat a negative result as a damaged file.
    if (offset < 0 || offset % 4 != 0 || offset / 4 >= SCRIPTCODEWORDS) return -1;
    return SCRIPTREFERENCEBASE + offset;
}

// Per-sprite state pointers: move, action and AI.
constexpr int32_t statepointers[3] = {1, 4, 5};

}  // namespace

// Everything a savegame replaces, decoded.
struct savestage {
    // The arrays have the full capacity of the live tables rather than the loaded counts, because
    // commitsavestage copies each of them whole.
    saveheader header{};
    int32_t version = 0;
    uint8_t thumbnail[THUMBBYTES];
    // Set by decodecounts before the large tables are read; the later range checks on walls,
    // sectors and sprites rely on them.
    int16_t wallcount, sectorcount;
    wallrecord walls[MAXWALLS];
    sectorrecord sectors[MAXSECTORS];
    spriterecord sprites[MAXSPRITES];
    spriteextra extras[MAXSPRITES];
    int16_t firstinsector[MAXSECTORS + 1], previnsector[MAXSPRITES], nextinsector[MAXSPRITES];
    int16_t firstinstatus[MAXSTATUS + 1], previnstatus[MAXSPRITES], nextinstatus[MAXSPRITES];
    int16_t cyclingcount;
    cyclingsector cycling[MAXCYCLINGSECTORS];
    gameplayer players[MAXPLAYERS];
    playerstart starts[MAXPLAYERSTARTS];
    int16_t animwallcount;
    animatedwall animwalls[MAXANIMATEDWALLS];
    int32_t pointx[MAXMOVINGSECTORPOINTS], pointy[MAXMOVINGSECTORPOINTS];
    int16_t spentpos, spentlimit, spentring[MAXSPENTSPRITES];
    int16_t mirrorcount, mirrorwalls[MAXMIRRORS], mirrorsectors[MAXMIRRORS];
    uint8_t seen[MAXSECTORS / 8];
    uint8_t kinds[9000];
    int16_t pancount, pans[128], panx[128], pany[128];
    uint8_t codemap[SCRIPTCODEWORDS];
    int32_t code[SCRIPTCODEWORDS];
    // 0 for a tile without a script, otherwise a reference in the running form that relocate
    // returns.
    int32_t actors[9000];
    spritestate states[MAXSPRITES];
    int32_t worldclock;
    int16_t skybits, skyoffsets[256];
    int32_t animcount;
    int16_t animsectors[MAXSECTORANIMS];
    // animtargets first receives the byte offsets of the file; decodeblocks then replaces the
    // entries below animcount with the codes of the running game.
    int32_t animtargets[MAXSECTORANIMS], animgoals[MAXSECTORANIMS], animspeeds[MAXSECTORANIMS];
    uint8_t quaketimer;
    int16_t secretlevel, returnlevel;
    int32_t respawnmonsters, respawnitems, respawninventory;
    uint8_t godmode;
    int32_t autorun, crosshairs, monstersoff;
    int16_t lastlevel;
    uint8_t episodeended;
    int32_t gametype, respawnmarkers, friendlyfire;
    int16_t camerascreen;
    int32_t masterplayer, nextplayer[MAXPLAYERS];
    uint8_t startcount;
    int16_t frags[MAXPLAYERS][MAXPLAYERS];
    uint32_t randomstate;
    int16_t ticrandom;
    int32_t skyyscale;
};

namespace {

// A stage given back, kept for the next load: the stage is large, and every
// field of it is written before a load hands it out.
savestage* sparestage = nullptr;

savestage* takestage() {
    // The exchange empties the spare slot, so two stages in use at the same time can't be the same
    // object.
    if (savestage* s = std::exchange(sparestage, nullptr)) return s;
    // Without an exception, a lack of memory comes back as null, which stagesavegame reports as a
    // failed load while the game runs on.
    return new (std::nothrow) savestage;
}

}  // namespace

// Takes the place of a plain delete for the owning pointer. One stage at most is kept; if a spare
// already exists, the second one is freed.
void savestagedeleter::operator()(savestage* stage) const {
    if (!sparestage) sparestage = stage;
    else delete stage;
}

namespace {

// Gathers the running game into the blocks.
void gatherblocks(blockset& b, int32_t slot) {
    putvalue(b[1], savegameversion());
    putvalue(b[2], gamesettings.playercount);
    b[3].assign(19, 0);
    // Copies 18 of the 19 bytes, so the last stays zero and ends the name. A slot out of range
    // leaves the name blank.
    if (slot >= 0 && slot < MAXSAVESLOTS) std::memcpy(b[3].data(), gamesettings.savenames[slot], 18);
    putvalue(b[4], gamesettings.episode);
    putvalue(b[5], gamesettings.level);
    putvalue(b[6], gamesettings.skill);
    // Zero-padded: nothing behind the name's end reaches the file.
    b[7].assign(MAXPATHNAME, 0);
    std::memcpy(b[7].data(), usermapname, strnlen(usermapname, MAXPATHNAME - 1));
    b[8].assign(THUMBBYTES, 0);
    // The picture is copied only from a tile that has pixels and at least 320 * 200 = 64000 bytes
    // of them; otherwise the block stays zero.
    if (tilepixels[SAVETHUMBTILE] && int32_t(tilewidths[SAVETHUMBTILE]) * tileheights[SAVETHUMBTILE] >= THUMBBYTES)
        std::memcpy(b[8].data(), tilepixels[SAVETHUMBTILE], THUMBBYTES);
    putvalue(b[9], wallcount);
    b[10].assign(size_t(MAXWALLS) * 32, 0);
    // Unused walls are encoded as well, because the block has a fixed length. The same holds for
    // the sectors and sprites below.
    for (int32_t i = 0; i < MAXWALLS; i++) encodewall(walls[i], &b[10][size_t(i) * 32]);
    putvalue(b[11], sectorcount);
    b[12].assign(size_t(MAXSECTORS) * 40, 0);
    for (int32_t i = 0; i < MAXSECTORS; i++) encodesector(sectors[i], &b[12][size_t(i) * 40]);
    b[13].assign(size_t(MAXSPRITES) * 44, 0);
    for (int32_t i = 0; i < MAXSPRITES; i++) encodesprite(sprites[i], &b[13][size_t(i) * 44]);
    b[14].assign(size_t(MAXSPRITES) * 12, 0);
    for (int32_t i = 0; i < MAXSPRITES; i++) encodespriteextra(spriteextras[i], &b[14][size_t(i) * 12]);
    putarray(b[15], firstinsector, MAXSECTORS + 1);
    putarray(b[16], previnsector, MAXSPRITES);
    putarray(b[17], nextinsector, MAXSPRITES);
    putarray(b[18], firstinstatus, MAXSTATUS + 1);
    putarray(b[19], previnstatus, MAXSPRITES);
    putarray(b[20], nextinstatus, MAXSPRITES);
    putvalue(b[21], cyclingsectorcount);
    b[22].assign(size_t(MAXCYCLINGSECTORS) * 12, 0);
    for (int32_t i = 0; i < MAXCYCLINGSECTORS; i++) {
        const cyclingsector& c = cyclingsectors[i];
        // Six 16-bit fields fill the 12 bytes of an item. decodeblocks reads them back by
        // position, so the order here must match its initialiser.
        const int16_t v[6] = {c.sector, c.phase, c.lowshade, c.highshade, c.activatortag, c.enabled};
        for (int k = 0; k < 6; k++) put16(&b[22][size_t(i) * 12 + size_t(k) * 2], v[k]);
    }
    b[23].assign(size_t(940) * MAXPLAYERS, 0);
    for (int32_t p = 0; p < MAXPLAYERS; p++) encodegameplayer(gameplayers[p], &b[23][size_t(p) * 940]);
    b[24].assign(256, 0);
    for (int32_t i = 0; i < MAXPLAYERSTARTS; i++) {
        uint8_t* q = &b[24][size_t(i) * 16];
        // Each start takes 16 bytes: three 32-bit coordinates, then angle and sector at 12 and 14.
        // The block of 256 bytes has room for 16 of them.
        put32(q, playerstarts[i].x), put32(q + 4, playerstarts[i].y), put32(q + 8, playerstarts[i].z);
        put16(q + 12, playerstarts[i].ang), put16(q + 14, playerstarts[i].sector);
    }
    putvalue(b[25], animatedwallcount);
    b[26].assign(size_t(8) * MAXANIMATEDWALLS, 0);
    for (int32_t i = 0; i < MAXANIMATEDWALLS; i++) {
        // The wall takes bytes 0 and 1 and the state bytes 4 to 7; the two bytes between remain
        // zero from the assign.
        put16(&b[26][size_t(i) * 8], animatedwalls[i].wall);
        put32(&b[26][size_t(i) * 8 + 4], animatedwalls[i].state);
    }
    putarray(b[27], movingsectorpointx, MAXMOVINGSECTORPOINTS);
    putarray(b[28], movingsectorpointy, MAXMOVINGSECTORPOINTS);
    putvalue(b[29], spentspritepos);
    // Clamped to what the ring can hold, because this number becomes the length of block 31, and
    // the reader refuses a count outside 0 to MAXSPENTSPRITES.
    const int32_t n = spentspritelimit < 0 ? 0 : spentspritelimit > MAXSPENTSPRITES ? MAXSPENTSPRITES : spentspritelimit;
    putvalue(b[30], int16_t(n));
    putarray(b[31], spentspritering, n);
    putvalue(b[32], mirrorlistcount);
    putarray(b[33], mirrorlistwalls, MAXMIRRORS);
    putarray(b[34], mirrorlistsectors, MAXMIRRORS);
    putarray(b[35], seensectors, MAXSECTORS / 8);
    putarray(b[36], actorkinds, 9000);
    putvalue(b[37], pansectorcount);
    putarray(b[38], pansectors, 128);
    putarray(b[39], panx, 128);
    putarray(b[40], pany, 128);
    // Script references as byte offsets from the start of the code.
    b[41].assign(SCRIPTCODEWORDS, 0);
    b[42].assign(size_t(SCRIPTCODEWORDS) * 4, 0);
    for (int32_t i = 0; i < SCRIPTCODEWORDS; i++) {
        int32_t word = scriptcode[i];
        // Two tests must agree before a word counts as a reference: its mark, and a value that
        // resolves to a place in the code. Such a word for byte 40 is stored as 40 with map byte
        // 1; any other word is stored unchanged with map byte 0.
        if (isscriptreference(i) && scriptreferenceindex(word) >= 0) {
            b[41][size_t(i)] = 1;
            word -= SCRIPTREFERENCEBASE;
        }
        put32(&b[42][size_t(i) * 4], word);
    }
    b[43].assign(size_t(9000) * 4, 0);
    for (int32_t t = 0; t < 9000; t++)
        put32(&b[43][size_t(t) * 4], actorscripts[t] ? actorscripts[t] - SCRIPTREFERENCEBASE : 0);
    b[44].assign(MAXSPRITES, 0);
    b[45].assign(size_t(MAXSPRITES) * 72, 0);
    for (int32_t i = 0; i < MAXSPRITES; i++) {
        // Works on a copy, since the offsets written into it below would break the state of the
        // running sprite.
        spritestate s = spritestates[i];
        const int32_t tile = sprites[i].picnum;
        // Pointers are converted only for sprites whose tile has an actor script. The reader
        // refuses flagged pointers on any other tile, so both sides have to keep the same
        // condition.
        if (tile >= 0 && tile < 9000 && actorscripts[tile])
            for (int k = 0; k < 3; k++) {
                int32_t& word = s.temp[statepointers[k]];
                if (scriptreferenceindex(word) < 0) continue;
                word -= SCRIPTREFERENCEBASE;
                // Records which of the three words were converted: if temp[1] and temp[5] hold
                // references and temp[4] a plain number, the flags are 1 + 4 = 5.
                b[44][size_t(i)] |= uint8_t(1 << k);
            }
        encodespritestate(s, &b[45][size_t(i) * 72]);
    }
    putvalue(b[46], worldclock);
    putvalue(b[47], int16_t(skytilebits));
    putarray(b[48], skytileoffsets, 256);
    putvalue(b[49], sectoranimcount);
    putarray(b[50], sectoranimsectors, MAXSECTORANIMS);
    // Only the entries in use hold valid codes to convert. The rest go out as they are, and the
    // reader likewise converts only the entries below the count.
    int32_t targets[MAXSECTORANIMS];
    for (int32_t k = 0; k < MAXSECTORANIMS; k++)
        targets[k] = k < sectoranimcount ? animtargetoffset(sectoranimtargets[k]) : sectoranimtargets[k];
    putarray(b[51], targets, MAXSECTORANIMS);
    putarray(b[52], sectoranimgoals, MAXSECTORANIMS);
    putarray(b[53], sectoranimspeeds, MAXSECTORANIMS);
    putvalue(b[54], quaketimer);
    putvalue(b[55], gamesettings.secretlevel);
    putvalue(b[56], gamesettings.returnlevel);
    putvalue(b[57], gamesettings.respawnmonsters);
    putvalue(b[58], gamesettings.respawnitems);
    putvalue(b[59], gamesettings.respawninventory);
    putvalue(b[60], gamesettings.godmode);
    putvalue(b[61], gamesettings.autorun);
    putvalue(b[62], gamesettings.Crosshairs);
    putvalue(b[63], gamesettings.monstersoff);
    putvalue(b[64], gamesettings.lastlevel);
    putvalue(b[65], gamesettings.episodeended);
    putvalue(b[66], gamesettings.gametype);
    putvalue(b[67], gamesettings.respawnmarkers);
    putvalue(b[68], gamesettings.friendlyfire);
    putvalue(b[69], activecamerascreen);
    putvalue(b[70], masterplayer);
    putarray(b[71], nextplayer, MAXPLAYERS);
    putvalue(b[72], playerstartcount);
    // The two-dimensional table goes out row by row as one run of 16-bit values, and getarray
    // fills the staged table in the same order.
    putarray(b[73], &fragtable[0][0], MAXPLAYERS * MAXPLAYERS);
    putvalue(b[74], int32_t(randomstate));
    putvalue(b[75], ticrandom);
    putvalue(b[76], skyyscale);
}

// Returns false so that a check can store its reason and leave in one statement. A null message or
// a size of 0 drops the text.
bool fail(char* message, size_t size, const char* text) {
    if (message && size) std::snprintf(message, size, "%s", text);
    return false;
}

// Checks a sprite list family: heads, links and the sprite's own list
// number agree, every sprite is on exactly one list, no cycles.
bool checklists(const savestage& s, const int16_t* first, int32_t lists, const int16_t* prev, const int16_t* next,
                bool sectorfamily, std::vector<uint8_t>& seen) {
    // One mark per sprite serves two checks: a sprite met twice reveals a cycle or a sprite on two
    // lists, and one without a mark at the end is on no list. Because of the marks, even a damaged
    // chain ends after at most MAXSPRITES steps.
    seen.assign(MAXSPRITES, 0);
    // The bound is inclusive: the head array has one more entry than there are sectors or
    // statuses, and that last list holds the free sprites.
    for (int32_t list = 0; list <= lists; list++) {
        int32_t before = -1;
        for (int32_t i = first[list]; i != -1; i = next[i]) {
            if (i < 0 || i >= MAXSPRITES || seen[size_t(i)]) return false;
            seen[size_t(i)] = 1;
            // The back link must name the sprite just visited, or -1 at the head. For a list 7, 3
            // that means prev[7] is -1 and prev[3] is 7.
            if (prev[i] != before) return false;
            const int32_t own = sectorfamily ? s.sprites[i].sector : s.sprites[i].status;
            if (own != list) return false;
            before = i;
        }
    }
    for (int32_t i = 0; i < MAXSPRITES; i++)
        if (!seen[size_t(i)]) return false;
    return true;
}

// The upper end is excluded, so checks of a count that may equal its maximum pass the maximum plus
// one.
bool inrange(int32_t v, int32_t low, int32_t high) { return v >= low && v < high; }

// Decodes and checks the header, blocks 1 to 7; false with a reason.
bool decodeheader(const blockset& b, savestage& s, char* message, size_t size) {
    auto bad = [&](const char* what) { return fail(message, size, what); };
    s.version = getvalue<int32_t>(b[1]);
    s.header.playercount = getvalue<int32_t>(b[2]);
    std::memcpy(s.header.name, b[3].data(), 19);
    // The terminators are forced, since the bytes come from the file and might fill the whole
    // field.
    s.header.name[18] = 0;
    s.header.episode = getvalue<int32_t>(b[4]);
    s.header.level = getvalue<int32_t>(b[5]);
    s.header.skill = getvalue<int32_t>(b[6]);
    std::memcpy(s.header.usermap, b[7].data(), MAXPATHNAME);
    s.header.usermap[MAXPATHNAME - 1] = 0;
    // These numbers later index tables, such as the music names, so they are refused here before
    // anything uses them.
    if (!inrange(s.header.episode, 0, MAXEPISODES) || !inrange(s.header.level, 0, MAXLEVELSPEREPISODE))
        return bad("episode or level out of range");
    if (!inrange(s.header.skill, 0, MAXSKILLS)) return bad("skill out of range");
    if (!inrange(s.header.playercount, 1, MAXPLAYERS + 1)) return bad("player count out of range");
    if (s.header.usermap[0]) {
        char checked[MAXPATHNAME];
        // A name that can't be turned into a user map path fails the load. An empty name skips the
        // test.
        if (makeusermapname(checked, sizeof checked, s.header.usermap, 1) != 0)
            return bad("user map outside the game's folders");
    }
    return true;
}

// Decodes and checks the wall and sector counts, blocks 9 and 11.
bool decodecounts(const blockset& b, savestage& s, char* message, size_t size) {
    s.wallcount = getvalue<int16_t>(b[9]);
    s.sectorcount = getvalue<int16_t>(b[11]);
    // The maximum itself is a valid count. At least one sector is required; a wall count of 0 gets
    // through here but fails in decodeblocks, where each sector needs three walls.
    if (!inrange(s.wallcount, 0, MAXWALLS + 1) || !inrange(s.sectorcount, 1, MAXSECTORS + 1))
        return fail(message, size, "wall or sector count out of range");
    return true;
}

// Decodes and checks the blocks after the header and the counts; false
// with a reason.
bool decodeblocks(const blockset& b, savestage& s, char* message, size_t size) {
    auto bad = [&](const char* what) { return fail(message, size, what); };
    std::memcpy(s.thumbnail, b[8].data(), THUMBBYTES);
    // Whole tables are decoded, unused slots included, so that the stage holds no leftovers from
    // an earlier load. The checks further down then cover the part in use.
    for (int32_t i = 0; i < MAXWALLS; i++) decodewall(&b[10][size_t(i) * 32], &s.walls[i]);
    for (int32_t i = 0; i < MAXSECTORS; i++) decodesector(&b[12][size_t(i) * 40], &s.sectors[i]);
    for (int32_t i = 0; i < MAXSPRITES; i++) decodesprite(&b[13][size_t(i) * 44], &s.sprites[i]);
    for (int32_t i = 0; i < MAXSPRITES; i++) decodespriteextra(&b[14][size_t(i) * 12], &s.extras[i]);
    for (int32_t i = 0; i < s.sectorcount; i++) {
        const sectorrecord& sec = s.sectors[i];
        // A sector owns a consecutive run of walls that must end inside the table: first wall 10
        // with 4 walls uses 10 to 13, so the wall count has to be at least 14.
        if (sec.firstwall < 0 || sec.wallsinsector < 3 || sec.firstwall + sec.wallsinsector > s.wallcount)
            return bad("sector wall range out of range");
    }
    for (int32_t i = 0; i < s.wallcount; i++) {
        const wallrecord& w = s.walls[i];
        if (!inrange(w.nextpoint, 0, s.wallcount)) return bad("wall point link out of range");
        // A wall has either both a neighbouring wall and a neighbouring sector or neither; a
        // negative number means none, so only the upper limits need a test.
        if ((w.otherwall < 0) != (w.othersector < 0) || w.otherwall >= s.wallcount || w.othersector >= s.sectorcount)
            return bad("wall link out of range");
    }
    for (int32_t i = 0; i < MAXSPRITES; i++) {
        const spriterecord& sp = s.sprites[i];
        const bool free = sp.status == MAXSTATUS;
        // A free sprite has to carry both end markers, status MAXSTATUS and sector MAXSECTORS. A
        // used one must lie in a sector of this map, not merely below the table's size.
        if (free ? sp.sector != MAXSECTORS : !inrange(sp.status, 0, MAXSTATUS) || !inrange(sp.sector, 0, s.sectorcount))
            return bad("sprite sector or status out of range");
        if (!free && !inrange(sp.picnum, 0, MAXTILES)) return bad("sprite tile out of range");
    }
    getarray(b[15], s.firstinsector, MAXSECTORS + 1);
    getarray(b[16], s.previnsector, MAXSPRITES);
    getarray(b[17], s.nextinsector, MAXSPRITES);
    getarray(b[18], s.firstinstatus, MAXSTATUS + 1);
    getarray(b[19], s.previnstatus, MAXSPRITES);
    getarray(b[20], s.nextinstatus, MAXSPRITES);
    {
        // Static, so that the marks' memory is kept for the second list family and for later
        // loads; checklists clears it at each call.
        static std::vector<uint8_t> seen;
        // Sectors beyond the map's count must have empty lists. The head at MAXSECTORS is left
        // out, as it belongs to the free sprites.
        for (int32_t i = s.sectorcount; i < MAXSECTORS; i++)
            if (s.firstinsector[i] != -1) return bad("sprite list of a missing sector");
        // Runs after the sprite records are decoded, because each list is compared with the sector
        // or status number the sprite itself holds.
        if (!checklists(s, s.firstinsector, MAXSECTORS, s.previnsector, s.nextinsector, true, seen) ||
            !checklists(s, s.firstinstatus, MAXSTATUS, s.previnstatus, s.nextinstatus, false, seen))
            return bad("sprite lists damaged");
    }
    s.cyclingcount = getvalue<int16_t>(b[21]);
    if (!inrange(s.cyclingcount, 0, MAXCYCLINGSECTORS + 1)) return bad("cycling sector count out of range");
    for (int32_t i = 0; i < MAXCYCLINGSECTORS; i++) {
        const uint8_t* q = &b[22][size_t(i) * 12];
        s.cycling[i] = {get16(q), get16(q + 2), get16(q + 4), get16(q + 6), get16(q + 8), get16(q + 10)};
        if (i < s.cyclingcount && !inrange(s.cycling[i].sector, 0, s.sectorcount))
            return bad("cycling sector out of range");
    }
    for (int32_t p = 0; p < MAXPLAYERS; p++) {
        decodegameplayer(&b[23][size_t(p) * 940], s.players[p]);
        const gameplayer& pl = s.players[p];
        // The sprite, sector and previous weapon fields may be -1, so code that uses them as an
        // index must test for it first. The last two limits allow 0 to 16 and 0 to 64.
        if (!inrange(pl.playersprite, -1, MAXSPRITES) || !inrange(pl.viewsprite, -1, MAXSPRITES) ||
            !inrange(pl.sector, -1, s.sectorcount) || !inrange(pl.curweapon, 0, MAXWEAPONS) ||
            !inrange(pl.prevweapon, -1, MAXWEAPONS) || !inrange(pl.takenweaponcount, 0, 17) ||
            !inrange(pl.splatternumber, 0, 65))
            return bad("player record out of range");
    }
    for (int32_t i = 0; i < MAXPLAYERSTARTS; i++) {
        const uint8_t* q = &b[24][size_t(i) * 16];
        // The sectors of the starts can't be checked yet: the number of starts in use comes much
        // later, in block 72.
        s.starts[i] = {get32(q), get32(q + 4), get32(q + 8), get16(q + 12), get16(q + 14)};
    }
    s.animwallcount = getvalue<int16_t>(b[25]);
    if (!inrange(s.animwallcount, 0, MAXANIMATEDWALLS + 1)) return bad("animated wall count out of range");
    for (int32_t i = 0; i < MAXANIMATEDWALLS; i++) {
        s.animwalls[i].wall = get16(&b[26][size_t(i) * 8]);
        s.animwalls[i].state = get32(&b[26][size_t(i) * 8 + 4]);
        if (i < s.animwallcount && !inrange(s.animwalls[i].wall, 0, s.wallcount))
            return bad("animated wall out of range");
    }
    getarray(b[27], s.pointx, MAXMOVINGSECTORPOINTS);
    getarray(b[28], s.pointy, MAXMOVINGSECTORPOINTS);
    s.spentpos = getvalue<int16_t>(b[29]);
    s.spentlimit = getvalue<int16_t>(b[30]);
    // The position must lie inside the ring; for a ring of length 0 only position 0 is accepted.
    if (!inrange(s.spentlimit, 0, MAXSPENTSPRITES + 1) || !inrange(s.spentpos, 0, s.spentlimit > 0 ? s.spentlimit : 1))
        return bad("spent-sprite ring out of range");
    // Past its length the ring holds zeros, as the world tables' reset leaves it.
    std::fill(std::begin(s.spentring), std::end(s.spentring), int16_t(0));
    getarray(b[31], s.spentring, s.spentlimit);
    // An entry of -1 is allowed besides the sprite numbers.
    for (int32_t i = 0; i < s.spentlimit; i++)
        if (!inrange(s.spentring[i], -1, MAXSPRITES)) return bad("spent sprite out of range");
    s.mirrorcount = getvalue<int16_t>(b[32]);
    getarray(b[33], s.mirrorwalls, MAXMIRRORS);
    getarray(b[34], s.mirrorsectors, MAXMIRRORS);
    if (!inrange(s.mirrorcount, 0, MAXMIRRORS + 1)) return bad("mirror count out of range");
    for (int32_t i = 0; i < s.mirrorcount; i++)
        if (!inrange(s.mirrorwalls[i], 0, s.wallcount) || !inrange(s.mirrorsectors[i], 0, s.sectorcount))
            return bad("mirror out of range");
    getarray(b[35], s.seen, MAXSECTORS / 8);
    getarray(b[36], s.kinds, 9000);
    s.pancount = getvalue<int16_t>(b[37]);
    if (!inrange(s.pancount, 0, MAXPANSECTORS + 1)) return bad("panned sector count out of range");
    for (int32_t i = 0; i < 128; i++) s.pans[i] = get16(&b[38][size_t(i) * 2]);
    for (int32_t i = 0; i < s.pancount; i++)
        if (!inrange(s.pans[i], 0, s.sectorcount)) return bad("panned sector out of range");
    getarray(b[39], s.panx, 128);
    getarray(b[40], s.pany, 128);

    for (int32_t i = 0; i < SCRIPTCODEWORDS; i++) {
        s.codemap[i] = b[41][size_t(i)];
        s.code[i] = get32(&b[42][size_t(i) * 4]);
        // Only 0 and 1 are valid here, since gatherblocks writes nothing else; another value shows
        // that the block is damaged.
        if (s.codemap[i] > 1) return bad("script pointer map damaged");
        // A marked word goes from its byte offset back to the running form, 40 becoming
        // SCRIPTREFERENCEBASE + 40. Plain words are not touched, whatever their value.
        if (s.codemap[i] && (s.code[i] = relocate(s.code[i])) < 0) return bad("script reference out of range");
    }
    auto referencetarget = [&](int32_t value) {
        // A reference must name a word of the code read.
        const int32_t index = (value - SCRIPTREFERENCEBASE) / 4;
        return index >= 0 && index < SCRIPTCODEWORDS;
    };
    for (int32_t t = 0; t < 9000; t++) {
        const int32_t v = get32(&b[43][size_t(t) * 4]);
        // An offset of 0 is the start of the code, which no actor header holds.
        s.actors[t] = v ? relocate(v) : 0;
        if (s.actors[t] < 0 || (s.actors[t] && !referencetarget(s.actors[t])))
            return bad("actor script out of range");
    }
    for (int32_t i = 0; i < MAXSPRITES; i++) {
        const uint8_t flags = b[44][size_t(i)];
        // Three pointers need three bits, so 7 is the largest value.
        if (flags > 7) return bad("sprite-state pointer flags damaged");
        decodespritestate(&b[45][size_t(i) * 72], s.states[i]);
        if (flags) {
            const int32_t tile = s.sprites[i].picnum;
            // Relies on the sprites and the actor table decoded above; moving this loop before
            // them would check against stale data.
            if (!inrange(tile, 0, 9000) || !s.actors[tile]) return bad("sprite-state pointer without an actor");
        }
        for (int k = 0; k < 3; k++) {
            if (!(flags & (1 << k))) continue;
            int32_t& word = s.states[i].temp[statepointers[k]];
            // The assignment inside the test stores the running form and catches a bad offset at
            // once. Words without a flag keep their plain number.
            if ((word = relocate(word)) < 0) return bad("sprite-state pointer out of range");
        }
    }
    s.worldclock = getvalue<int32_t>(b[46]);
    s.skybits = getvalue<int16_t>(b[47]);
    // Allows 0 to 8; 1 << 8 equals the 256 entries of the offset table below.
    if (!inrange(s.skybits, 0, 9)) return bad("sky size out of range");
    getarray(b[48], s.skyoffsets, 256);
    for (int16_t o : s.skyoffsets)
        if (!inrange(o, 0, MAXTILES)) return bad("sky tile out of range");
    s.animcount = getvalue<int32_t>(b[49]);
    if (!inrange(s.animcount, 0, MAXSECTORANIMS + 1)) return bad("sector animation count out of range");
    getarray(b[50], s.animsectors, MAXSECTORANIMS);
    getarray(b[51], s.animtargets, MAXSECTORANIMS);
    getarray(b[52], s.animgoals, MAXSECTORANIMS);
    getarray(b[53], s.animspeeds, MAXSECTORANIMS);
    for (int32_t k = 0; k < s.animcount; k++) {
        if (!inrange(s.animsectors[k], 0, s.sectorcount)) return bad("sector animation sector out of range");
        // Converted after both map counts are known, because the offset has to name a field of
        // this map and not just of the full-sized tables. Sector 3's floor arrives as 128 and
        // leaves as a code.
        if ((s.animtargets[k] = animtargetcode(s.animtargets[k], s.sectorcount, s.wallcount)) < 0)
            return bad("sector animation target out of range");
    }
    s.quaketimer = getvalue<uint8_t>(b[54]);
    s.secretlevel = getvalue<int16_t>(b[55]);
    s.returnlevel = getvalue<int16_t>(b[56]);
    if (!inrange(s.secretlevel, 0, MAXLEVELSPEREPISODE + 1) || !inrange(s.returnlevel, 0, MAXLEVELSPEREPISODE + 1))
        return bad("secret level out of range");
    s.respawnmonsters = getvalue<int32_t>(b[57]);
    s.respawnitems = getvalue<int32_t>(b[58]);
    s.respawninventory = getvalue<int32_t>(b[59]);
    s.godmode = getvalue<uint8_t>(b[60]);
    s.autorun = getvalue<int32_t>(b[61]);
    s.crosshairs = getvalue<int32_t>(b[62]);
    s.monstersoff = getvalue<int32_t>(b[63]);
    s.lastlevel = getvalue<int16_t>(b[64]);
    s.episodeended = getvalue<uint8_t>(b[65]);
    s.gametype = getvalue<int32_t>(b[66]);
    s.respawnmarkers = getvalue<int32_t>(b[67]);
    s.friendlyfire = getvalue<int32_t>(b[68]);
    if (!inrange(s.gametype, 0, 3)) return bad("game type out of range");
    s.camerascreen = getvalue<int16_t>(b[69]);
    if (!inrange(s.camerascreen, -1, MAXSPRITES)) return bad("camera screen out of range");
    s.masterplayer = getvalue<int32_t>(b[70]);
    getarray(b[71], s.nextplayer, MAXPLAYERS);
    if (!inrange(s.masterplayer, 0, MAXPLAYERS)) return bad("master player out of range");
    for (int32_t p : s.nextplayer)
        if (!inrange(p, -1, MAXPLAYERS)) return bad("player order out of range");
    s.startcount = getvalue<uint8_t>(b[72]);
    if (s.startcount > MAXPLAYERSTARTS) return bad("player start count out of range");
    // The delayed check of the starts from block 24, limited to those in use.
    for (int32_t i = 0; i < s.startcount; i++)
        if (!inrange(s.starts[i].sector, 0, s.sectorcount)) return bad("player start out of range");
    getarray(b[73], &s.frags[0][0], MAXPLAYERS * MAXPLAYERS);
    s.randomstate = uint32_t(getvalue<int32_t>(b[74]));
    s.ticrandom = getvalue<int16_t>(b[75]);
    s.skyyscale = getvalue<int32_t>(b[76]);
    return true;
}

// Reads block n; false when it is short or damaged. The bytes are all
// written when it succeeds, so a buffer kept from an earlier read is only
// resized.
bool readblock(int32_t handle, std::vector<uint8_t>& out, int32_t size, int32_t count) {
    out.resize(size_t(size) * size_t(count));
    // The writer emits nothing for an empty block, so reading here would consume the start of the
    // next one.
    if (count == 0) return true;
    // The expected result is a number of items, but a number of bytes when one item exceeds 16384.
    // The thumbnail's shape of 320 by 200 must return 200, while a single item of 20000 bytes
    // would have to return 20000.
    const int32_t expect = size > 16384 ? size * count : count;
    return readcompressedgroup(out.data(), size, count, handle) == expect;
}

// Allocates tile 9497's pixels when it has none and gives it the
// thumbnail's size (stored 200 wide and 320 high).
uint8_t* thumbnailpixels() {
    if (!tilepixels[LOADEDTHUMBTILE]) {
        // The lock byte is set before the allocation that receives its address. Callers still test
        // the returned pointer before they copy a picture into it.
        tilelocks[LOADEDTHUMBTILE] = 255;
        ALLOCACHE(reinterpret_cast<void**>(&tilepixels[LOADEDTHUMBTILE]), THUMBBYTES, &tilelocks[LOADEDTHUMBTILE]);
    }
    tilewidths[LOADEDTHUMBTILE] = 200;
    tileheights[LOADEDTHUMBTILE] = 320;
    return tilepixels[LOADEDTHUMBTILE];
}

// Does nothing without a session. Index 0 of a session with several players waits for the clients;
// every other case, a session of one included, waits for the server.
void sessionsync() {
    if (ktPlayerCount <= 0) return;
    if (ktLocalIndex == 0 && ktPlayerCount > 1) ktWaitForClients(0);
    else ktWaitForServer(0);
}

}  // namespace

// Block 31 reports a count of 0, as in the table; its real length is known only from block 30.
// size and count must not be null.
bool savegameblockshape(int32_t block, int32_t* size, int32_t* count) {
    if (block < 1 || block > SAVEBLOCKS) return false;
    *size = shapes[block].size;
    *count = shapes[block].count;
    return true;
}

// 1 asks for a save and 0 for a load. It has meaning only together with networkloadmarker, which
// both request paths set to 1.
uint8_t savegamerequestkind;
uint8_t savegamerequestslot;

// The number depends on the loaded script version, so a game saved under version 14 scripts is
// refused when the game runs with others, and the reverse.
int32_t savegameversion() { return scriptversion == 14 ? 130 : 129; }

void savegamefilename(int32_t slot, char* out, size_t size) {
    // A load or save on behalf of another machine uses names of its own, made of the slot as a
    // letter and the asking player's number: slot 2 for player 3 gives gameC_03.sav.
    if (networkloadmarker == 2 && networkloadextra != localplayer) {
        char name[] = "gameA_00.sav";
        name[4] = char('A' + slot);
        const int32_t asker = networkloadextra;
        name[7] = char('0' + asker % 10);
        // The tens digit is filled in only with more than nine players: player 12 then gives _12
        // at the end.
        if (gamesettings.playercount > 9) name[6] = char('0' + asker / 10 % 10);
        std::snprintf(out, size, "%s", name);
        return;
    }
    char name[32];
    std::snprintf(name, sizeof name, "game__%d.sav", int(addonid));
    // Replaces the first underscore with the slot digit: slot 2 with addon 0 gives game2_0.sav.
    // One character is enough only for slots 0 to 9.
    name[4] = char('0' + slot);
    std::snprintf(out, size, "%s", name);
}

// Leaves the running game's tables alone and does not close the handle. Each early return destroys
// s, whose deleter keeps the stage for the next attempt. A null out turns the call into a pure
// check of the file.
saveload stagesavegame(int32_t handle, savestageptr* out, char* message, size_t size) {
    if (out) out->reset();
    savestageptr s(takestage());
    if (!s) {
        fail(message, size, "out of memory");
        return saveload::damaged;
    }
    // The blocks' buffers stay from one load to the next, each as large as
    // its block can be.
    static blockset b;
    // readblock sizes b[1] on the first call, so the reserving happens once. Block 31 has count 0
    // in the table and gets room for the largest ring instead.
    if (b[1].empty())
        for (int32_t n = 1; n <= SAVEBLOCKS; n++)
            b[n].reserve(size_t(shapes[n].size) * size_t(n == 31 ? MAXSPENTSPRITES : shapes[n].count));
    if (!readblock(handle, b[1], 4, 1)) return fail(message, size, "version unreadable"), saveload::unreadable;
    // The version is compared before any other block is read, so a file of another version is
    // reported as such and not as damaged.
    if (getvalue<int32_t>(b[1]) != savegameversion()) return fail(message, size, "wrong version"), saveload::version;
    if (!readblock(handle, b[2], 4, 1)) return fail(message, size, "player count unreadable"), saveload::unreadable;
    // The saved number of players must match the present one. The separate result lets
    // readsavegame show a message of its own.
    if (getvalue<int32_t>(b[2]) != networkplayers) return fail(message, size, "player count differs"), saveload::playercount;
    for (int32_t n = 3; n <= SAVEBLOCKS; n++) {
        int32_t count = shapes[n].count;
        if (n == 31) {
            // Block 30 was read in the round before, since blocks come in ascending order. The
            // count needs its check here, because it sizes the buffer and the read that follow.
            count = getvalue<int16_t>(b[30]);
            if (!inrange(count, 0, MAXSPENTSPRITES + 1)) return fail(message, size, "spent-sprite ring out of range"), saveload::damaged;
        }
        if (!readblock(handle, b[n], shapes[n].size, count)) return fail(message, size, "file cut short"), saveload::damaged;
        // The header and the counts are checked before the large tables are read.
        if (n == 7 && !decodeheader(b, *s, message, size)) return saveload::damaged;
        if (n == 11 && !decodecounts(b, *s, message, size)) return saveload::damaged;
    }
    // Nothing may follow the last block.
    uint8_t extra;
    // A result of 0 or less is the end of the file, which is what a complete savegame must give
    // here.
    if (grpread(handle, &extra, 1) > 0) return fail(message, size, "data after the last block"), saveload::damaged;
    if (!decodeblocks(b, *s, message, size)) return saveload::damaged;
    if (out) *out = std::move(s);
    return saveload::ok;
}

const saveheader& stagedheader(const savestage& stage) { return stage.header; }

// Copies without any checks, so the stage has to be one that stagesavegame returned with
// saveload::ok. The live arrays must be as long as the staged ones.
void commitsavestage(const savestage& s) {
    // The loaded game is the running one: a later save and the level's end
    // read episode, level and skill, not only their start values.
    gamesettings.episode = gamesettings.startepisode = s.header.episode;
    gamesettings.level = gamesettings.startlevel = s.header.level;
    gamesettings.skill = gamesettings.startskill = s.header.skill;
    std::memcpy(usermapname, s.header.usermap, MAXPATHNAME);
    wallcount = s.wallcount;
    sectorcount = s.sectorcount;
    std::copy(std::begin(s.walls), std::end(s.walls), walls);
    std::copy(std::begin(s.sectors), std::end(s.sectors), sectors);
    std::copy(std::begin(s.sprites), std::end(s.sprites), sprites);
    std::copy(std::begin(s.extras), std::end(s.extras), spriteextras);
    std::copy(std::begin(s.firstinsector), std::end(s.firstinsector), firstinsector);
    std::copy(std::begin(s.previnsector), std::end(s.previnsector), previnsector);
    std::copy(std::begin(s.nextinsector), std::end(s.nextinsector), nextinsector);
    std::copy(std::begin(s.firstinstatus), std::end(s.firstinstatus), firstinstatus);
    std::copy(std::begin(s.previnstatus), std::end(s.previnstatus), previnstatus);
    std::copy(std::begin(s.nextinstatus), std::end(s.nextinstatus), nextinstatus);
    cyclingsectorcount = s.cyclingcount;
    std::copy(std::begin(s.cycling), std::end(s.cycling), cyclingsectors);
    std::copy(std::begin(s.players), std::end(s.players), gameplayers);
    std::copy(std::begin(s.starts), std::end(s.starts), playerstarts);
    animatedwallcount = s.animwallcount;
    std::copy(std::begin(s.animwalls), std::end(s.animwalls), animatedwalls);
    std::copy(std::begin(s.pointx), std::end(s.pointx), movingsectorpointx);
    std::copy(std::begin(s.pointy), std::end(s.pointy), movingsectorpointy);
    spentspritepos = s.spentpos;
    spentspritelimit = s.spentlimit;
    std::copy(std::begin(s.spentring), std::end(s.spentring), spentspritering);
    mirrorlistcount = s.mirrorcount;
    std::copy(std::begin(s.mirrorwalls), std::end(s.mirrorwalls), mirrorlistwalls);
    std::copy(std::begin(s.mirrorsectors), std::end(s.mirrorsectors), mirrorlistsectors);
    std::copy(std::begin(s.seen), std::end(s.seen), seensectors);
    std::copy(std::begin(s.kinds), std::end(s.kinds), actorkinds);
    pansectorcount = s.pancount;
    std::copy(std::begin(s.pans), std::end(s.pans), pansectors);
    std::copy(std::begin(s.panx), std::end(s.panx), panx);
    std::copy(std::begin(s.pany), std::end(s.pany), pany);
    // Word and mark have to change together: a reference without its mark would be written by the
    // next save as a plain number and not be moved back on loading.
    for (int32_t i = 0; i < SCRIPTCODEWORDS; i++) {
        scriptcode[i] = s.code[i];
        markscriptreference(i, s.codemap[i] != 0);
    }
    std::copy(std::begin(s.actors), std::end(s.actors), actorscripts);
    std::copy(std::begin(s.states), std::end(s.states), spritestates);
    worldclock = s.worldclock;
    skytilebits = s.skybits;
    std::copy(std::begin(s.skyoffsets), std::end(s.skyoffsets), skytileoffsets);
    sectoranimcount = s.animcount;
    std::copy(std::begin(s.animsectors), std::end(s.animsectors), sectoranimsectors);
    std::copy(std::begin(s.animtargets), std::end(s.animtargets), sectoranimtargets);
    std::copy(std::begin(s.animgoals), std::end(s.animgoals), sectoranimgoals);
    std::copy(std::begin(s.animspeeds), std::end(s.animspeeds), sectoranimspeeds);
    quaketimer = s.quaketimer;
    gamesettings.secretlevel = s.secretlevel;
    gamesettings.returnlevel = s.returnlevel;
    // The value for the next game is set along with the current one here and in the lines like it,
    // so the two agree after a load.
    gamesettings.respawnmonsters = gamesettings.nextrespawnmonsters = s.respawnmonsters;
    gamesettings.respawnitems = gamesettings.nextrespawnitems = s.respawnitems;
    gamesettings.respawninventory = gamesettings.nextrespawninventory = s.respawninventory;
    gamesettings.godmode = s.godmode;
    gamesettings.autorun = s.autorun;
    gamesettings.Crosshairs = s.crosshairs;
    gamesettings.monstersoff = gamesettings.nextmonstersoff = s.monstersoff;
    gamesettings.lastlevel = s.lastlevel;
    gamesettings.episodeended = s.episodeended;
    gamesettings.gametype = gamesettings.nextgametype = s.gametype;
    gamesettings.respawnmarkers = gamesettings.nextrespawnmarkers = s.respawnmarkers;
    gamesettings.friendlyfire = gamesettings.nextfriendlyfire = s.friendlyfire;
    activecamerascreen = s.camerascreen;
    masterplayer = s.masterplayer;
    std::copy(std::begin(s.nextplayer), std::end(s.nextplayer), nextplayer);
    playerstartcount = s.startcount;
    std::memcpy(fragtable, s.frags, sizeof fragtable);
    randomstate = s.randomstate;
    ticrandom = s.ticrandom;
    skyyscale = s.skyyscale;
}

namespace {

// Empty unless the last save or load failed in a way worth showing. A missing file, a wrong
// version and a different player count leave it empty.
char savefailure[128];

// Logs why a save failed and shows it where "GAME SAVED" would show.
void reportsavefailure(const char* name, int error) {
    // An error of 0 means that the write failed without the system giving a cause.
    const char* reason = error ? std::strerror(error) : "write error";
    logprintf("Save game file \"%s\" could not be written: %s.\n", name, reason);
    std::snprintf(savefailure, sizeof savefailure, "The game could not be saved: %s.", reason);
    if (gamesettings.playercount < 2) {
        std::snprintf(quotes[122], QUOTELENGTH, "SAVE FAILED: %s", reason);
        // The whole line is raised to capitals, the system's text included. The cast matters
        // because toupper is undefined for a negative char, which bytes above 127 can be.
        for (char* c = quotes[122]; *c; c++) *c = char(std::toupper(uint8_t(*c)));
        showplayerquote(122, &gameplayers[localplayer]);
    }
}

}  // namespace

const char* savegamefailure() { return savefailure; }

// Returns 0 once the file has its final name, otherwise -1, which also covers a recorded request.
// A failure while writing leaves an earlier save in the slot as it was.
int32_t writesavegame(int32_t slot) {
    // A request arrives as the complement of the slot: for slot 3 that is -4, whose bit 0x80 is
    // set, and ~(-4) gives 3 back. Nothing is written now; the call only leaves the request in the
    // globals.
    if (slot & 0x80) {
        networkloadmarker = 1;
        savegamerequestkind = 1;
        savegamerequestslot = uint8_t(~slot);
        return -1;
    }
    if (!inrange(slot, 0, MAXSAVESLOTS)) return -1;
    if (ktPlayerCount > 0) {
        sessionsync();
        ktStampPlayerTimes();
    }
    char name[32], temporary[40];
    savegamefilename(slot, name, sizeof name);
    std::snprintf(temporary, sizeof temporary, "%s.new", name);
    savefailure[0] = 0;
    // One temporary name per slot: a stale one from an interrupted save goes first.
    std::remove(temporary);
    FILE* f = std::fopen(temporary, "wb");
    // Leaves before tickready is cleared, so nothing has to be restored on this path.
    if (!f) {
        reportsavefailure(name, errno);
        return -1;
    }
    // Kept at 0 from the gathering until the file is finished. Any new way out below this line has
    // to set it back to 1.
    tickready = 0;
    blockset b;
    gatherblocks(b, slot);
    bool ok = true;
    int error = 0;
    // Cleared so that a cause found after a failed write belongs to that write and not to some
    // earlier call.
    errno = 0;
    for (int32_t n = 1; n <= SAVEBLOCKS && ok; n++) {
        // The ring's count comes from the gathered bytes, two per entry, and so agrees with the
        // number stored in block 30. An empty block is left out of the file, as readblock expects.
        const int32_t count = n == 31 ? int32_t(b[31].size() / 2) : shapes[n].count;
        if (count) ok = writecompressed(b[n].data(), shapes[n].size, count, f) == 0;
    }
    // Taken before fclose, which could overwrite it.
    if (!ok) error = errno;
    // Buffered data may reach the disk only now, so a full disk can show up here first. The file
    // is closed in any case, but its error is recorded only if nothing failed before.
    if (std::fclose(f) != 0 && ok) ok = false, error = errno;
    // Comes after a successful close, so the slot's name never passes to an incomplete file.
    if (ok && std::rename(temporary, name) != 0) ok = false, error = errno;
    if (!ok) {
        std::remove(temporary);
        reportsavefailure(name, error);
    }
    if (ok && gamesettings.playercount < 2) {
        std::snprintf(quotes[122], QUOTELENGTH, "GAME SAVED");
        showplayerquote(122, &gameplayers[localplayer]);
    }
    tickready = 1;
    if (ktPlayerCount > 0) sessionsync();
    // Counts the last tic from now, so the time spent on writing does not appear as time to catch
    // up.
    lasttickclock = gameclock;
    return ok ? 0 : -1;
}

// Returns 0 when the game was replaced, and 1 when the file was refused for its version, player
// count or contents. -1 stands for a recorded request, a bad slot, a file that can't be opened or
// unreadable first blocks. Only 0 means that the world has changed.
int32_t readsavegame(int32_t slot) {
    // Same encoding as in writesavegame, with kind 0 for a load.
    if (slot & 0x80) {
        networkloadmarker = 1;
        savegamerequestkind = 0;
        savegamerequestslot = uint8_t(~slot);
        return -1;
    }
    if (!inrange(slot, 0, MAXSAVESLOTS)) return -1;
    char name[32];
    savegamefilename(slot, name, sizeof name);
    savefailure[0] = 0;
    const int32_t handle = grpopen(name, 0);
    // Happens before tickready is cleared and leaves the failure text empty, so a missing file is
    // told apart from a damaged one.
    if (handle < 0) return -1;
    tickready = 0;
    savestageptr stage;
    char reason[96] = "";
    const saveload result = stagesavegame(handle, &stage, reason, sizeof reason);
    grpclose(handle);
    // Shared by the ways out that refuse the file: the tics go on as if no time had passed. The
    // successful path sets tickready itself, much later.
    auto resume = [] {
        lasttickclock = gameclock;
        tickready = 1;
    };
    switch (result) {
    case saveload::ok: break;
    case saveload::unreadable:
        // The file is there but its first blocks can't be read.
        logprintf("Save game file \"%s\" is corrupt (%s).\n", name, reason);
        std::snprintf(savefailure, sizeof savefailure, "The saved game is damaged: %s.", reason);
        resume();
        return -1;
    case saveload::version:
        showplayerquote(114, &gameplayers[localplayer]);
        resume();
        return 1;
    case saveload::playercount:
        resume();
        showplayerquote(124, &gameplayers[localplayer]);
        return 1;
    case saveload::damaged:
        // A damaged file leaves the running game as it was.
        logprintf("Save game file \"%s\" is corrupt (%s).\n", name, reason);
        std::snprintf(savefailure, sizeof savefailure, "The saved game is damaged: %s.", reason);
        resume();
        return 1;
    }
    if (networkplayers > 1) {
        redrawborder = 1;
        redrawstatusbar = 1;
        updateviewwindow();
        drawviewborder();
        drawmenutext(100, "LOADING...");
        presentframe();
    }
    // From here on nothing refuses the load any more: the whole file has been checked, and the
    // steps below replace the game.
    sessionsync();
    // Sounds stop while the old world is still in place; otherwise voices started for its sprites
    // would play on over the loaded ones.
    FX_StopAll();
    clampsoundlocks();
    stopmusic();
    commitsavestage(*stage);
    // Copies all 19 bytes, terminator included, so the menu's list shows the name stored in the
    // file.
    if (networkplayers <= 1) std::memcpy(gamesettings.savenames[slot], stage->header.name, 19);
    if (uint8_t* pixels = thumbnailpixels()) std::memcpy(pixels, stage->thumbnail, THUMBBYTES);
    tilelocks[LOADEDTHUMBTILE] = 1;  // no menu shows it now: the cache may take it back
    discardtiletextures(LOADEDTHUMBTILE, -1, 0x11);
    // Given back only now, since the name and the thumbnail above are still read from it.
    stage.reset();

    gameplayer& local = gameplayers[localplayer];
    if (local.thirdpersonview) {
        // The chase camera pulls out again from the player.
        chasecameralimit = 0;
        chasecameraclock = 0;
        local.thirdpersonview = 1;
    }
    // The view returns to this machine's own player, whoever was being watched before the load.
    viewplayer = int16_t(localplayer);
    std::memset(tilesdrawn, 0, sizeof tilesdrawn);
    clampsoundlocks();
    precachelevel();
    // The names lie in one flat list, a fixed run of levels per episode: episode 1, level 2 is
    // entry MAXLEVELSPEREPISODE + 2. It uses the start values that commitsavestage has just set.
    const int32_t song = gamesettings.startepisode * MAXLEVELSPEREPISODE + gamesettings.startlevel;
    playmusicfile(levelmusicnames[song]);
    gamesettings.demostate = 0;
    // An assignment rather than a set bit, so any other mode flags that came with the saved player
    // record are dropped.
    local.modeflags = MODE_GAME;
    // Playing sounds are not part of the file, so the jetpack's has to be started again. The
    // sprite is tested because a player record may hold -1.
    if (local.jetpack && local.playersprite >= 0) playspritesound(50, local.playersprite);
    tintshown = 1;
    updateplayerpalette(&local);
    updateviewwindow();
    MV_SetReverbVolume(0);
    for (int32_t i = 0; i < animatedwallcount; i++) {
        // Whatever the parental lock: its pictures are the drawing's.
        wallrecord& w = walls[animatedwalls[i].wall];
        // The wall indices were checked while decoding, but usertag was not, so it has to be a
        // valid tile number before it becomes the picture.
        if (w.usertag >= 0 && w.usertag < MAXTILES) w.picnum = w.usertag;
    }
    // Must follow commitsavestage, so that the interpolation starts from the loaded positions and
    // not from those of the replaced world.
    setupinterpolations();
    snapshotinterpolations();
    resetviewstate();  // this machine's view of the loaded world starts afresh
    clearspritesoundmarks();  // not in the file: every machine loads it empty
    statuscountdown = 0;  // the world tic's redraw countdown; the tic parity goes with the clocks
    for (uint8_t& f : playingflags) f = 1;
    resetprediction();
    // Set only after the world, view and prediction have been rebuilt, so no tic can run on a
    // half-loaded state.
    tickready = 1;
    resetinputfifos();
    // The machines meet again before the clocks are reset, so that differences in loading time do
    // not carry over into the clocks.
    sessionsync();
    resetlevelclocks();
    return 0;
}

// Returns 0 with the header filled and the picture in its tile, 1 for another version, 2 for a
// damaged file and -1 for bad arguments or a file that can't be opened. The caller's header is
// written only on 0.
int32_t readsaveheader(int32_t slot, saveheader* header) {
    if (!inrange(slot, 0, MAXSAVESLOTS) || !header) return -1;
    char name[32];
    // Builds the plain slot name itself instead of calling savegamefilename, so a network request
    // in progress can't redirect it to another player's file.
    std::snprintf(name, sizeof name, "game__%d.sav", int(addonid));
    name[4] = char('0' + slot);
    const int32_t handle = grpopen(name, 0);
    if (handle < 0) return -1;
    // Locks the picture for as long as the menu may show it; readsavegame lowers the lock to 1
    // after a load.
    tilelocks[LOADEDTHUMBTILE] = 255;
    std::vector<uint8_t> b;
    // The starting value is the answer for a wrong version; the other branches overwrite it.
    int32_t result = 1;
    if (!readblock(handle, b, 4, 1) || b.size() != 4) {
        logprintf("Save game file \"%s\" is corrupt (version unreadable).\n", name);
        result = 2;
    } else if (getvalue<int32_t>(b) != savegameversion()) {
        showplayerquote(114, &gameplayers[localplayer]);
    } else {
        saveheader h{};
        std::vector<uint8_t> thumb;
        // Each line reads one block and stores its value, and runs only if all earlier reads
        // succeeded. The comma expression ends in true, so that a stored value of 0 does not count
        // as a failure. The order must follow blocks 2 to 8.
        bool ok = readblock(handle, b, 4, 1) && (h.playercount = getvalue<int32_t>(b), true);
        ok = ok && readblock(handle, b, 19, 1) && (std::memcpy(h.name, b.data(), 19), true);
        ok = ok && readblock(handle, b, 4, 1) && (h.episode = getvalue<int32_t>(b), true);
        ok = ok && readblock(handle, b, 4, 1) && (h.level = getvalue<int32_t>(b), true);
        ok = ok && readblock(handle, b, 4, 1) && (h.skill = getvalue<int32_t>(b), true);
        ok = ok && readblock(handle, b, MAXPATHNAME, 1) && (std::memcpy(h.usermap, b.data(), MAXPATHNAME), true);
        // Read into a buffer of its own, so a damaged file leaves the previous picture in the
        // tile.
        ok = ok && readblock(handle, thumb, 320, 200);
        if (!ok) {
            logprintf("Save game file \"%s\" is corrupt (header cut short or damaged).\n", name);
            result = 2;
        } else {
            h.name[18] = 0;
            h.usermap[MAXPATHNAME - 1] = 0;
            *header = h;
            if (uint8_t* pixels = thumbnailpixels()) std::memcpy(pixels, thumb.data(), THUMBBYTES);
            // Every palette: the pages draw the picture with palette 0.
            discardtiletextures(LOADEDTHUMBTILE, -1, 0x11);
            result = 0;
        }
    }
    // Reached by every result once the file is open, so the branches above must not return on
    // their own.
    grpclose(handle);
    return result;
}
