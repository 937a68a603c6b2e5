// The world tables and the sprite lists over them.
#include "engine/world.h"

#include "engine/geometry.h"
#include "engine/internal.h"

// Holds the map's sectors, walls and sprites, keeps every sprite in two doubly linked lists, and
// turns records into stored bytes and back. The status and sector lists share one set of routines
// driven by a listfamily, with free sprites chained in an extra list whose head is the last entry.
// resetspritelists must run before the lists are used, since zeroed heads would all name sprite 0.
// allocsprite and freesprite then work on both families together, while placesprite finds the
// sector for a position and relinks through movespritesector.
sectorrecord sectors[MAXSECTORS];
wallrecord walls[MAXWALLS];
spriterecord sprites[MAXSPRITES];
spriteextra spriteextras[MAXSPRITEEXTRAS];
int16_t sectorcount;
int16_t wallcount;

int16_t firstinsector[MAXSECTORS + 1];
int16_t nextinsector[MAXSPRITES];
int16_t previnsector[MAXSPRITES];
int16_t firstinstatus[MAXSTATUS + 1];
int16_t nextinstatus[MAXSPRITES];
int16_t previnstatus[MAXSPRITES];

uint8_t seensectors[MAXSECTORS / 8];
uint8_t seenwalls[MAXWALLS / 8];
uint8_t seensprites[MAXSPRITES / 8];

int32_t hudmodelid;

namespace {

// One family of lists: heads, links, the free list's number and the field
// of the sprite that names its list.
struct listfamily {
    int16_t* heads;
    int16_t* next;
    int16_t* prev;
    // Index of the free list's head, and so also the first number that linkinto refuses as a
    // target.
    int32_t freelist;
    // Selects the sprite's status or sector field. It must agree with the list the sprite is
    // chained in, because unlinkfrom uses it to find the head to repair.
    int16_t spriterecord::*member;
};

const listfamily statusfamily{firstinstatus, nextinstatus, previnstatus, MAXSTATUS, &spriterecord::status};
const listfamily sectorfamily{firstinsector, nextinsector, previnsector, MAXSECTORS, &spriterecord::sector};


// Pops the head of the free list and pushes it onto the front of the target list, so the free list
// decides which sprite is used. With free list 5, 6 and a target list holding 9, the result is 5,
// the free list starts at 6 and the target reads 5, 9.
int32_t linkinto(const listfamily& f, int32_t list) {
    if (list < 0 || list >= f.freelist) return -1;
    int32_t s = f.heads[f.freelist];
    if (s < 0) return -1;
    int16_t head = f.next[s];
    f.heads[f.freelist] = head;
    if (head >= 0) f.prev[head] = -1;
    f.prev[s] = -1;
    f.next[s] = f.heads[list];
    // The old head gets its back link before the next line overwrites the head entry that names
    // it.
    if (f.heads[list] >= 0) f.prev[f.heads[list]] = int16_t(s);
    f.heads[list] = int16_t(s);
    sprites[s].*f.member = int16_t(list);
    return s;
}

int32_t unlinkfrom(const listfamily& f, int32_t sprite) {
    if (!validsprite(sprite)) return -1;
    int32_t list = sprites[sprite].*f.member;
    // A list number outside the family (a field overwritten by hand) names
    // no list the sprite could be taken out of.
    if (list == f.freelist || list < 0 || list > f.freelist) return -1;
    int16_t next = f.next[sprite], prev = f.prev[sprite];
    // A first sprite is named by the head entry and any other by its predecessor's link, so these
    // three lines cover both ends and the middle of a list.
    if (f.heads[list] == sprite) f.heads[list] = next;
    if (prev >= 0) f.next[prev] = next;
    if (next >= 0) f.prev[next] = prev;
    // The sprite goes to the front of the free list, so the one freed last is handed out first.
    // moveto depends on this to get the same index back.
    int16_t freehead = f.heads[f.freelist];
    if (freehead >= 0) f.prev[freehead] = int16_t(sprite);
    f.next[sprite] = freehead;
    f.prev[sprite] = -1;
    f.heads[f.freelist] = int16_t(sprite);
    sprites[sprite].*f.member = int16_t(f.freelist);
    return 0;
}

int32_t moveto(const listfamily& f, int32_t sprite, int32_t list) {
    if (!validsprite(sprite)) return -1;
    int32_t current = sprites[sprite].*f.member;
    if (current == list) return 0;
    // Bad targets and free sprites are refused before the unlink, so a failed move leaves the
    // sprite in its old list.
    if (list < 0 || list >= f.freelist || current < 0 || current >= f.freelist) return -1;
    // The sprite goes to the head of the free list and straight back out.
    unlinkfrom(f, sprite);
    linkinto(f, list);
    return 0;
}

// Shared body of placesprite and placespritez; withz picks the search that also looks at z.
template <bool withz>
int32_t place(int32_t sprite, int32_t x, int32_t y, int32_t z) {
    if (!validsprite(sprite)) return -1;
    spriterecord& s = sprites[sprite];
    s.x = x;
    s.y = y;
    s.z = z;
    // The search works on a copy, so a failure leaves the sprite's own sector field matching the
    // list it is still chained in.
    int16_t sector = s.sector;
    if (withz)
        findsectorz(x, y, z, &sector);
    else
        findsector(x, y, &sector);
    if (sector < 0) return -1;
    // The sector field is changed through the list move, never directly here. A free sprite gets
    // its new position but stays in the free list.
    if (sector != s.sector && s.sector != MAXSECTORS) movespritesector(sprite, sector);
    return 0;
}

}  // namespace

void resetspritelists() {
    for (int32_t i = 0; i <= MAXSECTORS; i++) firstinsector[i] = -1;
    for (int32_t i = 0; i <= MAXSTATUS; i++) firstinstatus[i] = -1;
    // Both free lists are built in the same order, 0 linked to 1 and so on up to the last sprite,
    // whose next is -1. allocsprite relies on that shared order.
    for (int32_t i = 0; i < MAXSPRITES; i++) {
        int16_t prev = int16_t(i - 1);
        int16_t next = i + 1 < MAXSPRITES ? int16_t(i + 1) : int16_t(-1);
        previnsector[i] = previnstatus[i] = prev;
        nextinsector[i] = nextinstatus[i] = next;
        sprites[i].sector = MAXSECTORS;
        sprites[i].status = MAXSTATUS;
    }
    firstinsector[MAXSECTORS] = 0;
    firstinstatus[MAXSTATUS] = 0;
}

int32_t linkspritestatus(int32_t status) { return linkinto(statusfamily, status); }
int32_t linkspritesector(int32_t sector) { return linkinto(sectorfamily, sector); }
int32_t unlinkspritestatus(int32_t sprite) { return unlinkfrom(statusfamily, sprite); }
int32_t unlinkspritesector(int32_t sprite) { return unlinkfrom(sectorfamily, sprite); }

// Takes the head of each free list and returns the sector family's sprite. Both heads are the same
// sprite as long as allocating and freeing go through both families; linking or unlinking in one
// family alone can break that match.
int32_t allocsprite(int32_t sector, int32_t status) {
    // Both numbers are checked first, so a refusal never leaves a sprite
    // linked in one family and free in the other.
    if (sector < 0 || sector >= MAXSECTORS || status < 0 || status >= MAXSTATUS) return -1;
    // With the numbers already checked, this fails only when no sprite is free, before anything
    // has changed.
    if (linkspritestatus(status) < 0) return -1;
    return linkspritesector(sector);
}

// The second unlink runs even if the first failed, so a sprite linked in only one family still
// ends up free in both. The result is -1 if either failed.
int32_t freesprite(int32_t sprite) {
    int32_t r = unlinkspritestatus(sprite);
    if (unlinkspritesector(sprite) < 0) r = -1;
    return r;
}

int32_t movespritestatus(int32_t sprite, int32_t status) { return moveto(statusfamily, sprite, status); }
int32_t movespritesector(int32_t sprite, int32_t sector) { return moveto(sectorfamily, sprite, sector); }

int32_t placesprite(int32_t sprite, int32_t x, int32_t y, int32_t z) { return place<false>(sprite, x, y, z); }
int32_t placespritez(int32_t sprite, int32_t x, int32_t y, int32_t z) { return place<true>(sprite, x, y, z); }

namespace {

// Field-by-field little-endian codec: one routine per record walks its
// fields in order, either storing them into bytes or loading them.
struct encoder {
    uint8_t* p;
    template <typename T>
    void field(const T& v) {
        // Widening a negative value repeats its sign bit, but only sizeof(T) bytes are kept: an
        // int16_t of -2 is written as FE FF, which the decoder turns back into -2.
        for (size_t i = 0; i < sizeof(T); i++) *p++ = uint8_t(uint32_t(v) >> (8 * i));
    }
};

struct decoder {
    const uint8_t* p;
    // Little-endian, one expression per size rather than a loop per byte:
    // the loads read whole tables of these.
    template <typename T>
    void field(T& v) {
        if constexpr (sizeof(T) == 1) {
            v = T(p[0]);
        } else if constexpr (sizeof(T) == 2) {
            v = T(uint32_t(p[0]) | uint32_t(p[1]) << 8);
        } else {
            // A field of any other size stops the build here instead of being loaded wrongly.
            static_assert(sizeof(T) == 4);
            v = T(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        }
        p += sizeof(T);
    }
};

// The order of these calls is the stored layout, for both directions. Sector is deduced as const
// when encoding and mutable when decoding, so one list serves both; the field sizes add up to the
// record's 40 bytes.
template <typename Codec, typename Sector>
void sectorfields(Codec& c, Sector& s) {
    c.field(s.firstwall), c.field(s.wallsinsector), c.field(s.ceilingheight), c.field(s.floorheight);
    c.field(s.ceilingflags), c.field(s.floorflags), c.field(s.ceilingpic), c.field(s.ceilingslope);
    c.field(s.ceilingshade), c.field(s.ceilingpal), c.field(s.ceilingpanx), c.field(s.ceilingpany);
    c.field(s.floorpic), c.field(s.floorslope), c.field(s.floorshade), c.field(s.floorpal);
    c.field(s.floorpanx), c.field(s.floorpany), c.field(s.shadeadjust), c.field(s.reserved);
    c.field(s.lotag), c.field(s.hitag), c.field(s.usertag);
}

template <typename Codec, typename Wall>
void wallfields(Codec& c, Wall& w) {
    c.field(w.x), c.field(w.y), c.field(w.nextpoint), c.field(w.otherwall), c.field(w.othersector);
    c.field(w.cstat), c.field(w.picnum), c.field(w.maskpicnum), c.field(w.shade), c.field(w.pal);
    c.field(w.scalex), c.field(w.scaley), c.field(w.panx), c.field(w.pany);
    c.field(w.lotag), c.field(w.hitag), c.field(w.usertag);
}

template <typename Codec, typename Sprite>
void spritefields(Codec& c, Sprite& s) {
    c.field(s.x), c.field(s.y), c.field(s.z), c.field(s.cstat), c.field(s.picnum), c.field(s.shade);
    c.field(s.pal), c.field(s.clipdist), c.field(s.reserved), c.field(s.scalex), c.field(s.scaley);
    c.field(s.xoffset), c.field(s.yoffset), c.field(s.sector), c.field(s.status), c.field(s.ang);
    c.field(s.parent), c.field(s.velx), c.field(s.vely), c.field(s.velz);
    c.field(s.lotag), c.field(s.hitag), c.field(s.usertag);
}

// The padding is stored too, so all 12 bytes of the output are written.
template <typename Codec, typename Extra>
void extrafields(Codec& c, Extra& e) {
    c.field(e.animstarttime), c.field(e.animframe), c.field(e.angleoffset), c.field(e.flags);
    c.field(e.padding[0]), c.field(e.padding[1]), c.field(e.padding[2]);
}

}  // namespace

void encodesector(const sectorrecord& record, uint8_t out[sizeof(sectorrecord)]) {
    encoder c{out};
    sectorfields(c, record);
}
void decodesector(const uint8_t in[sizeof(sectorrecord)], sectorrecord* record) {
    decoder c{in};
    sectorfields(c, *record);
}
void encodewall(const wallrecord& record, uint8_t out[sizeof(wallrecord)]) {
    encoder c{out};
    wallfields(c, record);
}
void decodewall(const uint8_t in[sizeof(wallrecord)], wallrecord* record) {
    decoder c{in};
    wallfields(c, *record);
}
void encodesprite(const spriterecord& record, uint8_t out[sizeof(spriterecord)]) {
    encoder c{out};
    spritefields(c, record);
}
void decodesprite(const uint8_t in[sizeof(spriterecord)], spriterecord* record) {
    decoder c{in};
    spritefields(c, *record);
}
void encodespriteextra(const spriteextra& record, uint8_t out[sizeof(spriteextra)]) {
    encoder c{out};
    extrafields(c, record);
}
void decodespriteextra(const uint8_t in[sizeof(spriteextra)], spriteextra* record) {
    decoder c{in};
    extrafields(c, *record);
}
