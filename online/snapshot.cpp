// Game-state snapshots; see snapshot.h.
#include "online/snapshot.h"

#include <lz4.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "engine/geometry.h"
#include "engine/tiles.h"
#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/gamesound.h"
#include "game/levelsetup.h"
#include "game/savegame.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "game/tics.h"
#include "game/worldtic.h"
#include "platform/clock.h"
#include "platform/util.h"
#include "world/input.h"
#include "world/sectors.h"
#include "world/viewstate.h"
#include "world/worldtables.h"

// Flattens the running game world into one fixed-size byte image, ktSnapshotImage, and rebuilds
// the world from such an image. On the sending side ktTakeSnapshot fills the image from the
// globals and ktPackSnapshot compresses it with LZ4. On the receiving side ktUnpackSnapshot
// replaces the image, and ktLoadSnapshot restores the world from it and then resets this machine's
// clocks, view and input. A restore runs the whole check before it writes a global, so a refused
// image leaves the world as it was. Deltas between two images are a compressed bit mask plus the
// changed bytes. The image and the work buffers are static, so these functions must not run
// concurrently.
uint8_t ktSnapshotImage[KT_SNAPSHOTSIZE];

namespace {

// The image's fields, one after another.
constexpr int32_t O_WALLCOUNT = 0;
// Each offset is the previous field's offset plus that field's size, so resizing or inserting a
// field moves everything after it and changes the format. The wall count takes 2 bytes, so the
// walls start at 2; 16384 walls of 32 bytes then put the sector count at 524290.
constexpr int32_t O_WALLS = O_WALLCOUNT + 2;
constexpr int32_t O_SECTORCOUNT = O_WALLS + MAXWALLS * 32;
constexpr int32_t O_SECTORS = O_SECTORCOUNT + 2;
constexpr int32_t O_SPRITES = O_SECTORS + MAXSECTORS * 40;
constexpr int32_t O_EXTRAS = O_SPRITES + MAXSPRITES * 44;
constexpr int32_t O_FIRSTINSECTOR = O_EXTRAS + MAXSPRITES * 12;
constexpr int32_t O_PREVINSECTOR = O_FIRSTINSECTOR + (MAXSECTORS + 1) * 2;
constexpr int32_t O_NEXTINSECTOR = O_PREVINSECTOR + MAXSPRITES * 2;
constexpr int32_t O_FIRSTINSTATUS = O_NEXTINSECTOR + MAXSPRITES * 2;
constexpr int32_t O_PREVINSTATUS = O_FIRSTINSTATUS + (MAXSTATUS + 1) * 2;
constexpr int32_t O_NEXTINSTATUS = O_PREVINSTATUS + MAXSPRITES * 2;
constexpr int32_t O_CYCLINGCOUNT = O_NEXTINSTATUS + MAXSPRITES * 2;
constexpr int32_t O_CYCLING = O_CYCLINGCOUNT + 2;
constexpr int32_t O_PLAYERS = O_CYCLING + MAXCYCLINGSECTORS * 12;
constexpr int32_t O_STARTS = O_PLAYERS + MAXPLAYERS * 940;
constexpr int32_t O_ANIMWALLCOUNT = O_STARTS + MAXPLAYERSTARTS * 16;
constexpr int32_t O_ANIMWALLS = O_ANIMWALLCOUNT + 2;
constexpr int32_t O_POINTX = O_ANIMWALLS + MAXANIMATEDWALLS * 8;
constexpr int32_t O_POINTY = O_POINTX + MAXMOVINGSECTORPOINTS * 4;
constexpr int32_t O_SPENTPOS = O_POINTY + MAXMOVINGSECTORPOINTS * 4;
constexpr int32_t O_SPENTLIMIT = O_SPENTPOS + 2;
constexpr int32_t O_SPENTRING = O_SPENTLIMIT + 2;
constexpr int32_t O_MIRRORCOUNT = O_SPENTRING + MAXSPENTSPRITES * 2;
constexpr int32_t O_MIRRORWALLS = O_MIRRORCOUNT + 2;
constexpr int32_t O_MIRRORSECTORS = O_MIRRORWALLS + MAXMIRRORS * 2;
constexpr int32_t O_KINDS = O_MIRRORSECTORS + MAXMIRRORS * 2;
// The script tables cover tile numbers below this limit only. A sprite with a higher tile gets no
// relocation flags and its state words travel as they are.
constexpr int32_t ACTORTILES = 9000;
constexpr int32_t O_PANCOUNT = O_KINDS + ACTORTILES;
constexpr int32_t O_PANS = O_PANCOUNT + 2;
// ktTakeSnapshot leaves these two blocks zero and ktRestoreSnapshot skips them. They must keep
// their space, since the later offsets build on them.
constexpr int32_t O_PANX = O_PANS + 256;
constexpr int32_t O_PANY = O_PANX + 256;
constexpr int32_t O_CODEFLAGS = O_PANY + 256;
constexpr int32_t O_CODEOFFSETS = O_CODEFLAGS + SCRIPTCODEWORDS;
constexpr int32_t O_ACTORS = O_CODEOFFSETS + SCRIPTCODEWORDS * 4;
constexpr int32_t O_STATEFLAGS = O_ACTORS + ACTORTILES * 4;
constexpr int32_t O_STATES = O_STATEFLAGS + MAXSPRITES;
constexpr int32_t O_WORLDCLOCK = O_STATES + MAXSPRITES * 72;
constexpr int32_t O_SKYBITS = O_WORLDCLOCK + 4;
constexpr int32_t O_SKYOFFSETS = O_SKYBITS + 2;
constexpr int32_t O_ANIMCOUNT = O_SKYOFFSETS + 512;
constexpr int32_t O_ANIMSECTORS = O_ANIMCOUNT + 4;
constexpr int32_t O_ANIMTARGETS = O_ANIMSECTORS + MAXSECTORANIMS * 2;
constexpr int32_t O_ANIMGOALS = O_ANIMTARGETS + MAXSECTORANIMS * 4;
constexpr int32_t O_ANIMSPEEDS = O_ANIMGOALS + MAXSECTORANIMS * 4;
constexpr int32_t O_QUAKE = O_ANIMSPEEDS + MAXSECTORANIMS * 4;
constexpr int32_t O_RETURNLEVEL = O_QUAKE + 1;
constexpr int32_t O_NEXTLEVEL = O_RETURNLEVEL + 2;
constexpr int32_t O_RESPAWNMONSTERS = O_NEXTLEVEL + 2;
constexpr int32_t O_RESPAWNITEMS = O_RESPAWNMONSTERS + 4;
constexpr int32_t O_RESPAWNINVENTORY = O_RESPAWNITEMS + 4;
constexpr int32_t O_MONSTERSOFF = O_RESPAWNINVENTORY + 4;
constexpr int32_t O_GAMETYPE = O_MONSTERSOFF + 4;
constexpr int32_t O_MARKERS = O_GAMETYPE + 4;
constexpr int32_t O_FRIENDLYFIRE = O_MARKERS + 4;
constexpr int32_t O_STARTCOUNT = O_FRIENDLYFIRE + 4;
constexpr int32_t O_FRAGS = O_STARTCOUNT + 1;
constexpr int32_t O_RANDOM = O_FRAGS + 512;
constexpr int32_t O_TICRANDOM = O_RANDOM + 4;
constexpr int32_t O_SKYYSCALE = O_TICRANDOM + 2;
// Eight closing bytes that must be zero: the memset in ktTakeSnapshot clears them and check()
// refuses an image where one is set.
constexpr int32_t O_ZERO = O_SKYYSCALE + 4;
// These pin the layout to fixed numbers, so a changed table limit or record size stops the build
// instead of silently shifting fields between machines.
static_assert(O_SECTORS == 524292 && O_SPRITES == 688132 && O_FIRSTINSECTOR == 1605636);
static_assert(O_CYCLINGCOUNT == 1746952 && O_PLAYERS == 1750026 && O_ANIMWALLS == 1765324);
static_assert(O_SPENTRING == 1785808 && O_KINDS == 1788114 && O_CODEFLAGS == 1797884);
static_assert(O_ACTORS == 1913084 && O_STATES == 1965468 && O_WORLDCLOCK == 3145116);
static_assert(O_ANIMTARGETS == 3145766 && O_QUAKE == 3146534 && O_FRAGS == 3146568);
static_assert(O_ZERO == 3147090 && O_ZERO + 8 == KT_SNAPSHOTSIZE);

constexpr int32_t SECTORTABLEBYTES = MAXSECTORS * 40;
// Per-sprite state registers that hold script positions: move, action, AI.
constexpr int32_t statepointers[3] = {1, 4, 5};

// Reads low byte first, whatever the host's byte order or the pointer's alignment, and extends the
// sign. Bytes FF FF give -1, which the list walks need as their end mark, and a stored 40000 comes
// back negative and fails the range checks.
int32_t get16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }
int32_t get32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
// Keeps the low 16 bits only, so -1 is stored as FF FF and get16 returns it as -1.
void put16(uint8_t* p, int32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, int32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}

// The element type's size picks the stored width: 1, 2 or otherwise 4 bytes. The array's type must
// therefore match the space its field has in the layout, or the write runs into the next field.
template <class T>
void putarray(uint8_t* out, const T* values, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        if constexpr (sizeof(T) == 1) out[i] = uint8_t(values[i]);
        else if constexpr (sizeof(T) == 2) put16(out + 2 * i, int32_t(values[i]));
        else put32(out + 4 * i, int32_t(values[i]));
    }
}
// Mirror of putarray; both sides must use the same element width and count for a field.
template <class T>
void getarray(const uint8_t* in, T* values, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        if constexpr (sizeof(T) == 1) values[i] = T(in[i]);
        else if constexpr (sizeof(T) == 2) values[i] = T(get16(in + 2 * i));
        else values[i] = T(get32(in + 4 * i));
    }
}

// The upper end is excluded, which is why checks on a count pass the limit plus one: a count may
// equal the table size, an index may not.
bool inrange(int32_t v, int32_t low, int32_t high) { return v >= low && v < high; }

// A script word's running value as a byte offset from the start of the
// code, -1 when it names no word of the code.
int32_t scriptoffset(int32_t value) {
    // Word index 10 becomes offset 40. Offsets rather than running values go into the image, so
    // the receiver can rebuild references in its own form.
    const int32_t index = scriptreferenceindex(value);
    return index >= 0 && index < SCRIPTCODEWORDS ? index * 4 : -1;
}
// An offset in its running form; -1 when it is not a word offset inside the code.
int32_t relocate(int32_t offset) {
    // Offset 40 names word 10 and passes; 42 falls between two words and is refused. Callers treat
    // a negative result as a refusal.
    if (offset < 0 || offset % 4 != 0 || offset / 4 >= SCRIPTCODEWORDS) return -1;
    return SCRIPTREFERENCEBASE + offset;
}

// Decodes from the image, not from the running sprites, so checks can look at a sprite before the
// world is touched. The index must already be below MAXSPRITES.
spriterecord spriteat(const uint8_t* image, int32_t i) {
    spriterecord s;
    decodesprite(image + O_SPRITES + i * 44, &s);
    return s;
}

// One family of sprite lists: every sprite on exactly one list, the heads,
// the back links and the sprite's own list number agree, no cycles.
bool checklists(const uint8_t* image, int32_t firstat, int32_t lists, int32_t prevat, int32_t nextat, bool bysector,
                std::vector<uint8_t>& seen) {
    // Marks are cleared for each family, because every sprite must turn up once in the sector
    // lists and once again in the status lists.
    seen.assign(MAXSPRITES, 0);
    // The last index is included: list number MAXSECTORS or MAXSTATUS is the one that holds the
    // free sprites.
    for (int32_t list = 0; list <= lists; list++) {
        int32_t before = -1;
        for (int32_t i = get16(image + firstat + 2 * list); i != -1; i = get16(image + nextat + 2 * i)) {
            // The range test comes before the index is used, here or for the next link. The mark
            // stops loops: in a chain 5, 7, 5 the second visit to 5 fails, so a walk ends after at
            // most MAXSPRITES steps.
            if (!inrange(i, 0, MAXSPRITES) || seen[size_t(i)]) return false;
            seen[size_t(i)] = 1;
            // The back link must name the sprite just visited; for the head of a list that is -1.
            if (get16(image + prevat + 2 * i) != before) return false;
            const spriterecord s = spriteat(image, i);
            if ((bysector ? s.sector : s.status) != list) return false;
            before = i;
        }
    }
    // A sprite left unmarked is on no list, so it would be lost to code that walks them.
    for (uint8_t s : seen)
        if (!s) return false;
    return true;
}

// Returns false so that a check can report and refuse in a single return statement. A long text is
// cut to fit the buffer, and a null message is allowed.
bool fail(char* message, int32_t size, const char* text) {
    if (message && size > 0) std::snprintf(message, size_t(size), "%s", text);
    return false;
}

// Reads only the image and stops at the first fault found. The order matters: the counts are
// verified first because later loops and range tests use them, and the actor table is verified
// before the sprite states that refer to it.
bool check(const uint8_t* im, char* message, int32_t size) {
    auto bad = [&](const char* what) { return fail(message, size, what); };
    const int32_t wallcount_ = get16(im + O_WALLCOUNT), sectorcount_ = get16(im + O_SECTORCOUNT);
    // A map may have no walls by this test but needs at least one sector, and each sector below
    // needs three walls, so an accepted map has walls too.
    if (!inrange(wallcount_, 0, MAXWALLS + 1) || !inrange(sectorcount_, 1, MAXSECTORS + 1))
        return bad("wall or sector count out of range");
    for (int32_t i = 0; i < sectorcount_; i++) {
        sectorrecord sec;
        decodesector(im + O_SECTORS + i * 40, &sec);
        // A sector's walls are one consecutive run inside the wall table. With firstwall 10 and
        // wallsinsector 4 the run is 10 to 13, so wallcount must be at least 14.
        if (sec.firstwall < 0 || sec.wallsinsector < 3 || sec.firstwall + sec.wallsinsector > wallcount_)
            return bad("sector wall range out of range");
    }
    for (int32_t i = 0; i < wallcount_; i++) {
        wallrecord w;
        decodewall(im + O_WALLS + i * 32, &w);
        if (!inrange(w.nextpoint, 0, wallcount_)) return bad("wall point link out of range");
        // The two links go together: both negative for a wall with nothing behind it, or both set.
        // An otherwall of 12 with an othersector of -1 is refused.
        if ((w.otherwall < 0) != (w.othersector < 0) || w.otherwall >= wallcount_ || w.othersector >= sectorcount_)
            return bad("wall link out of range");
    }
    for (int32_t i = 0; i < MAXSPRITES; i++) {
        const spriterecord s = spriteat(im, i);
        // A free sprite carries MAXSTATUS and must carry MAXSECTORS as well; a sprite in use needs
        // a real status and an existing sector. Half-free sprites are refused.
        const bool free = s.status == MAXSTATUS;
        if (free ? s.sector != MAXSECTORS : !inrange(s.status, 0, MAXSTATUS) || !inrange(s.sector, 0, sectorcount_))
            return bad("sprite sector or status out of range");
        // A free sprite's tile number is left unchecked, since it may be whatever was last there.
        if (!free && !inrange(s.picnum, 0, MAXTILES)) return bad("sprite tile out of range");
    }
    // Heads from sectorcount up to MAXSECTORS - 1 must be empty. The slot at MAXSECTORS itself is
    // passed over, as it heads the free sprites.
    for (int32_t i = sectorcount_; i < MAXSECTORS; i++)
        if (get16(im + O_FIRSTINSECTOR + 2 * i) != -1) return bad("sprite list of a missing sector");
    std::vector<uint8_t> seen;
    if (!checklists(im, O_FIRSTINSECTOR, MAXSECTORS, O_PREVINSECTOR, O_NEXTINSECTOR, true, seen) ||
        !checklists(im, O_FIRSTINSTATUS, MAXSTATUS, O_PREVINSTATUS, O_NEXTINSTATUS, false, seen))
        return bad("sprite lists damaged");
    const int32_t cycling = get16(im + O_CYCLINGCOUNT);
    if (!inrange(cycling, 0, MAXCYCLINGSECTORS + 1)) return bad("cycling sector count out of range");
    // Only the first entries, up to the count, are tested; the spare ones behind them are carried
    // along unchecked. The other counted tables below are handled the same way.
    for (int32_t i = 0; i < cycling; i++)
        if (!inrange(get16(im + O_CYCLING + 12 * i), 0, sectorcount_)) return bad("cycling sector out of range");
    for (int32_t p = 0; p < MAXPLAYERS; p++) {
        gameplayer pl;
        decodegameplayer(im + O_PLAYERS + 940 * p, pl);
        // The two sprite numbers, the sector and the previous weapon may be -1 for none, but the
        // current weapon must be a real one. The last two limits allow up to 16 taken weapons and
        // a splatter number up to 64.
        if (!inrange(pl.playersprite, -1, MAXSPRITES) || !inrange(pl.viewsprite, -1, MAXSPRITES) ||
            !inrange(pl.sector, -1, sectorcount_) || !inrange(pl.curweapon, 0, MAXWEAPONS) ||
            !inrange(pl.prevweapon, -1, MAXWEAPONS) || !inrange(pl.takenweaponcount, 0, 17) ||
            !inrange(pl.splatternumber, 0, 65))
            return bad("player record out of range");
    }
    const int32_t animwalls = get16(im + O_ANIMWALLCOUNT);
    if (!inrange(animwalls, 0, MAXANIMATEDWALLS + 1)) return bad("animated wall count out of range");
    for (int32_t i = 0; i < animwalls; i++)
        if (!inrange(get16(im + O_ANIMWALLS + 8 * i), 0, wallcount_)) return bad("animated wall out of range");
    const int32_t spentlimit = get16(im + O_SPENTLIMIT), spentpos = get16(im + O_SPENTPOS);
    // The position must lie inside the part of the ring in use: a limit of 50 allows 0 to 49. With
    // a limit of 0 the only position accepted is 0.
    if (!inrange(spentlimit, 0, MAXSPENTSPRITES + 1) || !inrange(spentpos, 0, spentlimit > 0 ? spentlimit : 1))
        return bad("spent-sprite ring out of range");
    // A ring slot may hold -1, meaning it has no sprite.
    for (int32_t i = 0; i < spentlimit; i++)
        if (!inrange(get16(im + O_SPENTRING + 2 * i), -1, MAXSPRITES)) return bad("spent sprite out of range");
    const int32_t mirrors = get16(im + O_MIRRORCOUNT);
    if (!inrange(mirrors, 0, MAXMIRRORS + 1)) return bad("mirror count out of range");
    for (int32_t i = 0; i < mirrors; i++)
        if (!inrange(get16(im + O_MIRRORWALLS + 2 * i), 0, wallcount_) ||
            !inrange(get16(im + O_MIRRORSECTORS + 2 * i), 0, sectorcount_))
            return bad("mirror out of range");
    const int32_t pans = get16(im + O_PANCOUNT);
    if (!inrange(pans, 0, MAXPANSECTORS + 1)) return bad("panned sector count out of range");
    for (int32_t i = 0; i < pans; i++)
        if (!inrange(get16(im + O_PANS + 2 * i), 0, sectorcount_)) return bad("panned sector out of range");
    for (int32_t i = 0; i < SCRIPTCODEWORDS; i++) {
        const uint8_t flag = im[O_CODEFLAGS + i];
        const int32_t offset = get32(im + O_CODEOFFSETS + 4 * i);
        // Accepts just the two forms ktTakeSnapshot writes: flag 1 with an offset inside the code,
        // or flag 0 with -1.
        if (flag > 1 || (flag == 0 && offset != -1)) return bad("script relocation damaged");
        if (flag && relocate(offset) < 0) return bad("script reference out of range");
    }
    for (int32_t t = 0; t < ACTORTILES; t++) {
        const int32_t offset = get32(im + O_ACTORS + 4 * t);
        // Zero means that the tile has no script, so it is let through before relocate sees it.
        if (offset && relocate(offset) < 0) return bad("actor script out of range");
    }
    for (int32_t i = 0; i < MAXSPRITES; i++) {
        const uint8_t flags = im[O_STATEFLAGS + i];
        // Three bits are in use, one for each entry of statepointers, hence the limit of 7.
        if (flags > 7) return bad("sprite-state relocation damaged");
        if (!flags) continue;
        const int32_t tile = spriteat(im, i).picnum;
        // ktTakeSnapshot sets flags only for a sprite whose tile has a script, so flags without
        // one contradict the rest of the image.
        if (!inrange(tile, 0, ACTORTILES) || !get32(im + O_ACTORS + 4 * tile))
            return bad("sprite-state reference without an actor");
        for (int32_t k = 0; k < 3; k++) {
            // The temp words start 48 bytes into the 72-byte state record. Registers 1, 4 and 5
            // are therefore at bytes 52, 64 and 68, the last one ending exactly at the record's
            // end.
            const int32_t offset = get32(im + O_STATES + 72 * i + 48 + 4 * statepointers[k]);
            if ((flags & (1 << k)) && relocate(offset) < 0) return bad("sprite-state reference out of range");
        }
    }
    if (!inrange(get16(im + O_SKYBITS), 0, 9)) return bad("sky size out of range");
    for (int32_t k = 0; k < 256; k++)
        if (!inrange(get16(im + O_SKYOFFSETS + 2 * k), 0, MAXTILES)) return bad("sky tile out of range");
    const int32_t anims = get32(im + O_ANIMCOUNT);
    if (!inrange(anims, 0, MAXSECTORANIMS + 1)) return bad("sector animation count out of range");
    for (int32_t k = 0; k < anims; k++) {
        if (!inrange(get16(im + O_ANIMSECTORS + 2 * k), 0, sectorcount_)) return bad("sector animation sector out of range");
        // Runs the same conversion as the restore, with the image's own counts, so a target
        // accepted here converts there as well.
        if (animtargetcode(get32(im + O_ANIMTARGETS + 4 * k), sectorcount_, wallcount_) < 0)
            return bad("sector animation target out of range");
    }
    // The return level may equal MAXLEVELSPEREPISODE, while the next level must stay below it.
    if (!inrange(get16(im + O_RETURNLEVEL), 0, MAXLEVELSPEREPISODE + 1) ||
        !inrange(get16(im + O_NEXTLEVEL), 0, MAXLEVELSPEREPISODE))
        return bad("level out of range");
    if (!inrange(get32(im + O_GAMETYPE), 0, 3)) return bad("game type out of range");
    // The count is a single unsigned byte, so only its upper limit needs a test.
    const int32_t starts = im[O_STARTCOUNT];
    if (starts > MAXPLAYERSTARTS) return bad("player start count out of range");
    // The sector number sits at byte 14 of a 16-byte start, after three 4-byte coordinates and the
    // 2-byte angle.
    for (int32_t i = 0; i < starts; i++)
        if (!inrange(get16(im + O_STARTS + 16 * i + 14), 0, sectorcount_)) return bad("player start out of range");
    for (int32_t k = 0; k < 8; k++)
        if (im[O_ZERO + k]) return bad("trailing bytes not zero");
    return true;
}

// The running values of the game settings that the image carries.
void putsettings(uint8_t* im) {
    const settingsrecord& s = gamesettings;
    put16(im + O_RETURNLEVEL, s.returnlevel);
    // The start level is what travels, not the current level; getsettings puts it into both.
    put16(im + O_NEXTLEVEL, s.startlevel);
    put32(im + O_RESPAWNMONSTERS, s.respawnmonsters);
    put32(im + O_RESPAWNITEMS, s.respawnitems);
    put32(im + O_RESPAWNINVENTORY, s.respawninventory);
    put32(im + O_MONSTERSOFF, s.monstersoff);
    put32(im + O_GAMETYPE, s.gametype);
    put32(im + O_MARKERS, s.respawnmarkers);
    put32(im + O_FRIENDLYFIRE, s.friendlyfire);
}

// Each value into its running copy and the one the next game starts from.
void getsettings(const uint8_t* im) {
    settingsrecord& s = gamesettings;
    s.returnlevel = int16_t(get16(im + O_RETURNLEVEL));
    s.level = s.startlevel = get16(im + O_NEXTLEVEL);
    s.respawnmonsters = s.nextrespawnmonsters = get32(im + O_RESPAWNMONSTERS);
    s.respawnitems = s.nextrespawnitems = get32(im + O_RESPAWNITEMS);
    s.respawninventory = s.nextrespawninventory = get32(im + O_RESPAWNINVENTORY);
    s.monstersoff = s.nextmonstersoff = get32(im + O_MONSTERSOFF);
    s.gametype = s.nextgametype = get32(im + O_GAMETYPE);
    s.respawnmarkers = s.nextrespawnmarkers = get32(im + O_MARKERS);
    s.friendlyfire = s.nextfriendlyfire = get32(im + O_FRIENDLYFIRE);
}

// Running figures for ktDeltaStats, kept for as long as the program runs.
int64_t deltatotal, deltacount;
int32_t deltamax;

}  // namespace

// Copies whole tables, spare entries included, and changes nothing in the running world:
// references become offsets only in the image or in a local copy. The offsets and widths here must
// match those in ktRestoreSnapshot line for line.
void ktTakeSnapshot() {
    uint8_t* im = ktSnapshotImage;
    // Bytes that no field writes must be the same in every image, or the check of the closing
    // bytes fails and deltas carry leftovers from an earlier snapshot.
    std::memset(im, 0, KT_SNAPSHOTSIZE);
    put16(im + O_WALLCOUNT, wallcount);
    for (int32_t i = 0; i < MAXWALLS; i++) encodewall(walls[i], im + O_WALLS + 32 * i);
    put16(im + O_SECTORCOUNT, sectorcount);
    for (int32_t i = 0; i < MAXSECTORS; i++) encodesector(sectors[i], im + O_SECTORS + 40 * i);
    for (int32_t i = 0; i < MAXSPRITES; i++) encodesprite(sprites[i], im + O_SPRITES + 44 * i);
    for (int32_t i = 0; i < MAXSPRITES; i++) encodespriteextra(spriteextras[i], im + O_EXTRAS + 12 * i);
    putarray(im + O_FIRSTINSECTOR, firstinsector, MAXSECTORS + 1);
    putarray(im + O_PREVINSECTOR, previnsector, MAXSPRITES);
    putarray(im + O_NEXTINSECTOR, nextinsector, MAXSPRITES);
    putarray(im + O_FIRSTINSTATUS, firstinstatus, MAXSTATUS + 1);
    putarray(im + O_PREVINSTATUS, previnstatus, MAXSPRITES);
    putarray(im + O_NEXTINSTATUS, nextinstatus, MAXSPRITES);
    put16(im + O_CYCLINGCOUNT, cyclingsectorcount);
    for (int32_t i = 0; i < MAXCYCLINGSECTORS; i++) {
        const cyclingsector& c = cyclingsectors[i];
        // The order of these six values is part of the format; ktRestoreSnapshot fills the struct
        // by position from the same order.
        const int16_t v[6] = {c.sector, c.phase, c.lowshade, c.highshade, c.activatortag, c.enabled};
        putarray(im + O_CYCLING + 12 * i, v, 6);
    }
    for (int32_t p = 0; p < MAXPLAYERS; p++) encodegameplayer(gameplayers[p], im + O_PLAYERS + 940 * p);
    for (int32_t i = 0; i < MAXPLAYERSTARTS; i++) {
        uint8_t* q = im + O_STARTS + 16 * i;
        const playerstart& s = playerstarts[i];
        put32(q, s.x), put32(q + 4, s.y), put32(q + 8, s.z), put16(q + 12, s.ang), put16(q + 14, s.sector);
    }
    put16(im + O_ANIMWALLCOUNT, animatedwallcount);
    for (int32_t i = 0; i < MAXANIMATEDWALLS; i++) {
        // An entry is 8 bytes: the wall number at 0 and the state at 4. Bytes 2 and 3 are written
        // by nobody and stay zero.
        put16(im + O_ANIMWALLS + 8 * i, animatedwalls[i].wall);
        put32(im + O_ANIMWALLS + 8 * i + 4, animatedwalls[i].state);
    }
    putarray(im + O_POINTX, movingsectorpointx, MAXMOVINGSECTORPOINTS);
    putarray(im + O_POINTY, movingsectorpointy, MAXMOVINGSECTORPOINTS);
    put16(im + O_SPENTPOS, spentspritepos);
    put16(im + O_SPENTLIMIT, spentspritelimit);
    putarray(im + O_SPENTRING, spentspritering, MAXSPENTSPRITES);
    put16(im + O_MIRRORCOUNT, mirrorlistcount);
    putarray(im + O_MIRRORWALLS, mirrorlistwalls, MAXMIRRORS);
    putarray(im + O_MIRRORSECTORS, mirrorlistsectors, MAXMIRRORS);
    putarray(im + O_KINDS, actorkinds, ACTORTILES);
    // The view-panning accumulators belong to the overlay, which keeps none:
    // they travel as zeros.
    put16(im + O_PANCOUNT, pansectorcount);
    // 128 two-byte entries fill the 256 bytes set aside for them.
    putarray(im + O_PANS, pansectors, 128);
    for (int32_t i = 0; i < SCRIPTCODEWORDS; i++) {
        // A reference to code word 10 travels as flag 1 and offset 40. A plain number 10 travels
        // as flag 0 and -1, so its value is not sent. A marked word whose value lies outside the
        // code is treated as plain too.
        const int32_t offset = isscriptreference(i) ? scriptoffset(scriptcode[i]) : -1;
        im[O_CODEFLAGS + i] = offset >= 0 ? 1 : 0;
        put32(im + O_CODEOFFSETS + 4 * i, offset);
    }
    for (int32_t t = 0; t < ACTORTILES; t++) {
        const int32_t offset = actorscripts[t] ? scriptoffset(actorscripts[t]) : 0;
        // Zero doubles as the mark for no script, so an unusable offset of -1 is also written as
        // zero.
        put32(im + O_ACTORS + 4 * t, offset > 0 ? offset : 0);
    }
    for (int32_t i = 0; i < MAXSPRITES; i++) {
        // Taken as a copy, because the reference words are overwritten with offsets below and the
        // running state must keep its own values.
        spritestate s = spritestates[i];
        const int32_t tile = sprites[i].picnum;
        uint8_t flags = 0;
        // Without a script for the tile, the three words are plain data and go out unchanged with
        // no flag set.
        if (inrange(tile, 0, ACTORTILES) && actorscripts[tile]) {
            for (int32_t k = 0; k < 3; k++) {
                int32_t& word = s.temp[statepointers[k]];
                const int32_t offset = scriptoffset(word);
                // A word that points nowhere in the code stays raw and its bit stays clear. If
                // registers 4 and 5 hold references but register 1 does not, the flags come out as
                // 2 + 4 = 6.
                if (offset < 0) continue;
                word = offset;
                flags |= uint8_t(1 << k);
            }
        }
        im[O_STATEFLAGS + i] = flags;
        encodespritestate(s, im + O_STATES + 72 * i);
    }
    put32(im + O_WORLDCLOCK, worldclock);
    put16(im + O_SKYBITS, skytilebits);
    putarray(im + O_SKYOFFSETS, skytileoffsets, 256);
    put32(im + O_ANIMCOUNT, sectoranimcount);
    putarray(im + O_ANIMSECTORS, sectoranimsectors, MAXSECTORANIMS);
    // Only slots below the count hold live targets that can be turned into offsets; the rest are
    // copied raw. The restore makes the same split.
    for (int32_t k = 0; k < MAXSECTORANIMS; k++)
        put32(im + O_ANIMTARGETS + 4 * k, k < sectoranimcount ? animtargetoffset(sectoranimtargets[k]) : sectoranimtargets[k]);
    putarray(im + O_ANIMGOALS, sectoranimgoals, MAXSECTORANIMS);
    putarray(im + O_ANIMSPEEDS, sectoranimspeeds, MAXSECTORANIMS);
    im[O_QUAKE] = quaketimer;
    putsettings(im);
    im[O_STARTCOUNT] = playerstartcount;
    // The two-dimensional table is written as one flat run of 256 entries, which must be two bytes
    // wide to fill its 512 bytes.
    putarray(im + O_FRAGS, &fragtable[0][0], 256);
    put32(im + O_RANDOM, int32_t(randomstate));
    put16(im + O_TICRANDOM, ticrandom);
    put32(im + O_SKYYSCALE, skyyscale);
}

// Returns 0 for a usable image and -1 otherwise. The message is emptied first, so it stays empty
// on success and also when the image is null.
int32_t ktCheckSnapshot(const uint8_t* image, char* message, int32_t size) {
    if (message && size > 0) message[0] = 0;
    return image && check(image, message, size) ? 0 : -1;
}

// Once the check has passed, no later step can refuse, so the world is either replaced as a whole
// or not touched. It restores only what the image holds; ktLoadSnapshot adds the local resets
// around it.
int32_t ktRestoreSnapshot() {
    const uint8_t* im = ktSnapshotImage;
    char reason[96];
    if (ktCheckSnapshot(im, reason, sizeof reason) != 0) {
        debuglogline("[KOVOMP] ktRestoreSnapshot: snapshot refused: %s", reason);
        return -1;
    }
    // The two counts must be in place before the animation targets further down, whose conversion
    // uses them.
    wallcount = int16_t(get16(im + O_WALLCOUNT));
    sectorcount = int16_t(get16(im + O_SECTORCOUNT));
    for (int32_t i = 0; i < MAXWALLS; i++) decodewall(im + O_WALLS + 32 * i, &walls[i]);
    for (int32_t i = 0; i < MAXSECTORS; i++) decodesector(im + O_SECTORS + 40 * i, &sectors[i]);
    for (int32_t i = 0; i < MAXSPRITES; i++) decodesprite(im + O_SPRITES + 44 * i, &sprites[i]);
    for (int32_t i = 0; i < MAXSPRITES; i++) decodespriteextra(im + O_EXTRAS + 12 * i, &spriteextras[i]);
    getarray(im + O_FIRSTINSECTOR, firstinsector, MAXSECTORS + 1);
    getarray(im + O_PREVINSECTOR, previnsector, MAXSPRITES);
    getarray(im + O_NEXTINSECTOR, nextinsector, MAXSPRITES);
    getarray(im + O_FIRSTINSTATUS, firstinstatus, MAXSTATUS + 1);
    getarray(im + O_PREVINSTATUS, previnstatus, MAXSPRITES);
    getarray(im + O_NEXTINSTATUS, nextinstatus, MAXSPRITES);
    cyclingsectorcount = int16_t(get16(im + O_CYCLINGCOUNT));
    for (int32_t i = 0; i < MAXCYCLINGSECTORS; i++) {
        int16_t v[6];
        getarray(im + O_CYCLING + 12 * i, v, 6);
        cyclingsectors[i] = {v[0], v[1], v[2], v[3], v[4], v[5]};
    }
    for (int32_t p = 0; p < MAXPLAYERS; p++) {
        // The mode flags and the view palette stay this machine's.
        const uint8_t mode = gameplayers[p].modeflags;
        const int32_t palette = gameplayers[p].viewpalette;
        decodegameplayer(im + O_PLAYERS + 940 * p, gameplayers[p]);
        gameplayers[p].modeflags = mode;
        gameplayers[p].viewpalette = palette;
    }
    for (int32_t i = 0; i < MAXPLAYERSTARTS; i++) {
        const uint8_t* q = im + O_STARTS + 16 * i;
        playerstarts[i] = {get32(q), get32(q + 4), get32(q + 8), int16_t(get16(q + 12)), int16_t(get16(q + 14))};
    }
    animatedwallcount = int16_t(get16(im + O_ANIMWALLCOUNT));
    for (int32_t i = 0; i < MAXANIMATEDWALLS; i++) {
        animatedwalls[i].wall = int16_t(get16(im + O_ANIMWALLS + 8 * i));
        animatedwalls[i].state = get32(im + O_ANIMWALLS + 8 * i + 4);
    }
    getarray(im + O_POINTX, movingsectorpointx, MAXMOVINGSECTORPOINTS);
    getarray(im + O_POINTY, movingsectorpointy, MAXMOVINGSECTORPOINTS);
    spentspritepos = int16_t(get16(im + O_SPENTPOS));
    spentspritelimit = int16_t(get16(im + O_SPENTLIMIT));
    getarray(im + O_SPENTRING, spentspritering, MAXSPENTSPRITES);
    mirrorlistcount = int16_t(get16(im + O_MIRRORCOUNT));
    getarray(im + O_MIRRORWALLS, mirrorlistwalls, MAXMIRRORS);
    getarray(im + O_MIRRORSECTORS, mirrorlistsectors, MAXMIRRORS);
    getarray(im + O_KINDS, actorkinds, ACTORTILES);
    pansectorcount = int16_t(get16(im + O_PANCOUNT));
    getarray(im + O_PANS, pansectors, 128);
    // Words the image marks as references take its offset; the others keep
    // the local value (the compiled script is the same on every machine).
    for (int32_t i = 0; i < SCRIPTCODEWORDS; i++) {
        if (!im[O_CODEFLAGS + i]) continue;
        scriptcode[i] = relocate(get32(im + O_CODEOFFSETS + 4 * i));
        // Marks the word here as well, so that a later ktTakeSnapshot on this machine sends it as
        // an offset again.
        markscriptreference(i, true);
    }
    for (int32_t t = 0; t < ACTORTILES; t++) {
        const int32_t offset = get32(im + O_ACTORS + 4 * t);
        // The check has already run relocate on each of these offsets, so a -1 cannot end up in
        // the table.
        actorscripts[t] = offset ? relocate(offset) : 0;
    }
    for (int32_t i = 0; i < MAXSPRITES; i++) {
        // The record is decoded first and the flagged words are then converted in place: a stored
        // 40 becomes SCRIPTREFERENCEBASE + 40. Unflagged words already have their final value.
        decodespritestate(im + O_STATES + 72 * i, spritestates[i]);
        const uint8_t flags = im[O_STATEFLAGS + i];
        for (int32_t k = 0; k < 3; k++) {
            int32_t& word = spritestates[i].temp[statepointers[k]];
            if (flags & (1 << k)) word = relocate(word);
        }
    }
    worldclock = get32(im + O_WORLDCLOCK);
    skytilebits = get16(im + O_SKYBITS);
    getarray(im + O_SKYOFFSETS, skytileoffsets, 256);
    // Must be set before the loop over the targets, which uses it to tell live slots from spare
    // ones.
    sectoranimcount = get32(im + O_ANIMCOUNT);
    getarray(im + O_ANIMSECTORS, sectoranimsectors, MAXSECTORANIMS);
    for (int32_t k = 0; k < MAXSECTORANIMS; k++) {
        const int32_t v = get32(im + O_ANIMTARGETS + 4 * k);
        sectoranimtargets[k] = k < sectoranimcount ? animtargetcode(v, sectorcount, wallcount) : v;
    }
    getarray(im + O_ANIMGOALS, sectoranimgoals, MAXSECTORANIMS);
    getarray(im + O_ANIMSPEEDS, sectoranimspeeds, MAXSECTORANIMS);
    quaketimer = im[O_QUAKE];
    getsettings(im);
    playerstartcount = im[O_STARTCOUNT];
    getarray(im + O_FRAGS, &fragtable[0][0], 256);
    randomstate = uint32_t(get32(im + O_RANDOM));
    ticrandom = int16_t(get16(im + O_TICRANDOM));
    skyyscale = get32(im + O_SKYYSCALE);
    return 0;
}

// Returns a malloc'ed block that the caller must free, or null when compression or memory fails.
// The block starts with the compressed length in 4 bytes, low byte first, so its full size is that
// length plus 4. It packs whatever the image holds, so take the snapshot first.
uint8_t* ktPackSnapshot() {
    // The work buffer has LZ4's worst-case size, so even an image that does not shrink fits.
    static_assert(LZ4_COMPRESSBOUND(KT_SNAPSHOTSIZE) == KT_SNAPSHOTBOUND);
    std::vector<char> bound(KT_SNAPSHOTBOUND);
    const int n = LZ4_compress_default(reinterpret_cast<const char*>(ktSnapshotImage), bound.data(), KT_SNAPSHOTSIZE,
                                       KT_SNAPSHOTBOUND);
    if (n <= 0) return nullptr;
    // The result gets a block of its exact size, so the large work buffer does not live on with
    // it.
    uint8_t* packed = static_cast<uint8_t*>(std::malloc(size_t(n) + 4));
    if (!packed) return nullptr;
    put32(packed, n);
    std::memcpy(packed + 4, bound.data(), size_t(n));
    return packed;
}

// Takes the bare LZ4 block without the length in front. Success means only that the size came out
// right; whether the contents make sense is tested later, by ktRestoreSnapshot.
int32_t ktUnpackSnapshotData(const uint8_t* data, int32_t size) {
    if (!data || size <= 0) return -1;
    // Decoded aside, so that a block of the wrong size leaves the image alone.
    static char staging[KT_SNAPSHOTSIZE];
    const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(data), staging, size, KT_SNAPSHOTSIZE);
    // A negative result marks a malformed block and a smaller one a block that ends early; both
    // are refused before the image is touched.
    if (n != KT_SNAPSHOTSIZE) {
        debuglogline("[KOVOMP] ktUnpackSnapshot: the block does not unpack to a game state (%d bytes)", int(n));
        return -1;
    }
    std::memcpy(ktSnapshotImage, staging, KT_SNAPSHOTSIZE);
    return 0;
}

int32_t ktUnpackSnapshot(const uint8_t* packed, int32_t size) {
    if (!packed || size < 4) return -1;
    const int32_t n = get32(packed);
    // Since size is at least 4, the subtraction cannot go negative. A size of 100 allows a length
    // of up to 96; bytes after the block are ignored.
    if (n <= 0 || n > size - 4) return -1;
    return ktUnpackSnapshotData(packed + 4, n);
}

int32_t ktLoadSnapshot() {
    debuglogline("[KOVOMP] ktLoadSnapshot: loading snapshot");
    // This has to come first: the resets below belong to the new world, and after a refusal the
    // old game must keep its clocks and view.
    if (ktRestoreSnapshot() != 0) return -1;
    setupinterpolations();
    resetviewstate();  // this machine's view of the received world starts afresh
    clearspritesoundmarks();  // not in the image: every machine takes it empty
    // The world tic's redraw countdown; the quake timer came with the image.
    statuscountdown = 0;
    worldticcount = 0;
    resetprediction();
    resetlocalinput();
    gameclock = 0;
    lasttickclock = 0;
    // Overrides the clock that the restore has just read from the image, so that every clock here
    // starts from zero together.
    worldclock = 0;
    tickready = 1;
    return 0;
}

// Describes image as changes against base: one mask bit for each byte, set where they differ, and
// the new bytes in rising order. Both pointers must cover KT_SNAPSHOTSIZE bytes. On success the
// caller owns two blocks, to be released with ktFreeDelta; on failure the delta stays empty.
int32_t ktMakeDelta(const uint8_t* image, const uint8_t* base, snapshot_delta_t* delta) {
    *delta = {};
    static uint8_t mask[KT_DELTAMASKSIZE];
    std::memset(mask, 0, sizeof mask);
    int32_t count = 0;
    for (int32_t i = 0; i < KT_SNAPSHOTSIZE; i++) {
        if (image[i] == base[i]) continue;
        // Byte 10 belongs to mask byte 1, bit 2, so a difference there adds 4 to mask[1].
        mask[i / 8] |= uint8_t(1 << (i % 8));
        count++;
    }
    // The extra byte keeps the request above zero, so that a null result means lack of memory even
    // when the two images are equal.
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size_t(count) + 1));
    const int bound = LZ4_compressBound(KT_DELTAMASKSIZE);
    std::vector<char> packed(static_cast<size_t>(bound));
    const int n = LZ4_compress_default(reinterpret_cast<const char*>(mask), packed.data(), KT_DELTAMASKSIZE, bound);
    uint8_t* packedmask = n > 0 ? static_cast<uint8_t*>(std::malloc(size_t(n))) : nullptr;
    // Either block may be missing here; free accepts null, so both can be released without a test.
    if (!bytes || !packedmask) {
        std::free(bytes);
        std::free(packedmask);
        return -1;
    }
    // Goes through the bytes in the same rising order as the mask, because ktApplyDelta assigns
    // them by order alone.
    for (int32_t i = 0, k = 0; i < KT_SNAPSHOTSIZE; i++)
        if (image[i] != base[i]) bytes[k++] = image[i];
    std::memcpy(packedmask, packed.data(), size_t(n));
    *delta = {packedmask, n, bytes, count};
    return 0;
}

// Rebuilds an image from base and a delta made against that same base; another base gives a wrong
// image without an error. Image and base may be the same buffer, as each step reads only the base
// byte it replaces. The result is not checked as a game state here.
int32_t ktApplyDelta(uint8_t* image, const uint8_t* base, const snapshot_delta_t* delta) {
    static uint8_t mask[KT_DELTAMASKSIZE];
    if (!delta || !delta->packedmask || delta->packedsize <= 0 || delta->count < 0) return -1;
    const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(delta->packedmask), reinterpret_cast<char*>(mask),
                                      delta->packedsize, KT_DELTAMASKSIZE);
    if (n != KT_DELTAMASKSIZE) return -1;
    int32_t used = 0;
    // Counts the marked bytes before anything is written, so a delta with too few bytes leaves the
    // image untouched. A mask with 3 bits set and a count of 2 is refused; spare bytes are
    // tolerated.
    for (int32_t i = 0; i < KT_SNAPSHOTSIZE; i++) used += (mask[i / 8] >> (i % 8)) & 1;
    if (used > delta->count || (used > 0 && !delta->bytes)) return -1;
    std::printf("stream size: %d\n", int(delta->count));
    // The byte index moves on only at a set bit. With bits 3 and 10 set, image[3] takes the first
    // byte, image[10] the second, and the others come from base.
    for (int32_t i = 0, k = 0; i < KT_SNAPSHOTSIZE; i++)
        image[i] = (mask[i / 8] >> (i % 8)) & 1 ? delta->bytes[k++] : base[i];
    std::printf("read %d bytes\n", int(used));
    return 0;
}

// Clearing the struct afterwards drops the stale pointers, so a second call on it does nothing.
void ktFreeDelta(snapshot_delta_t* delta) {
    if (!delta) return;
    std::free(delta->packedmask);
    std::free(delta->bytes);
    *delta = {};
}

// Builds a delta only to measure it, then frees it. Returns its size, or -1 when the delta could
// not be made.
int32_t ktDeltaStats(const uint8_t* image, const uint8_t* previous) {
    snapshot_delta_t delta;
    if (ktMakeDelta(image, previous, &delta) != 0) return -1;
    // Compressed mask plus raw changed bytes; the two length fields are not counted.
    const int32_t size = delta.packedsize + delta.count;
    ktFreeDelta(&delta);
    std::printf("snapshot delta size: %d\n", int(size));
    // Sizes of 8000 and more are printed and returned but kept out of the figures. After 100, 300
    // and 9000 the average is 200 and the maximum 300.
    if (size < 8000) {
        deltatotal += size;
        deltacount++;
        if (size > deltamax) deltamax = size;
        std::printf("avg: %d max: %d\n", int(deltatotal / deltacount), int(deltamax));
    }
    return size;
}
