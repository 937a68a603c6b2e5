/*
 * Checks the sprite lists and the stored form of the map records. Sprites are linked into two
 * families of lists, by status and by sector, and a free sprite sits in the extra last list of
 * both. The list tests change the global tables through the public operations, then walk the links
 * and verify them, and a long random run compares them with a plain vector model. Since the tables
 * are global, the tests begin with a reset or a map load. The record tests encode and decode
 * records and compare the bytes with the layout in memory.
 */
#include "engine/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "tests/support/mapwriter.h"

namespace {

// Describes one set of lists so that the same checks serve both. The free list is the one at index
// freelist, just past the ordinary lists, and member selects the sprite field that must name the
// list.
struct family {
    const char* name;
    int16_t* heads;
    int16_t* next;
    int16_t* prev;
    int32_t freelist;
    int16_t spriterecord::*member;
};
const family statuslists{"status", firstinstatus, nextinstatus, previnstatus, MAXSTATUS, &spriterecord::status};
const family sectorlists{"sector", firstinsector, nextinsector, previnsector, MAXSECTORS, &spriterecord::sector};

std::vector<int32_t> walk(const family& f, int32_t list) {
    std::vector<int32_t> out;
    // The size limit ends the walk when the links form a loop, so a broken list gives a failed
    // check instead of a hang.
    for (int32_t i = f.heads[list]; i >= 0 && out.size() <= size_t(MAXSPRITES); i = f.next[i]) out.push_back(i);
    return out;
}

// Every sprite in exactly one list of the family, links consistent both
// ways, and each sprite's field naming the list it is in.
void checkfamily(const family& f) {
    std::vector<int> seen(MAXSPRITES, 0);
    // The loop includes the free list, since free sprites must be linked just as consistently as
    // used ones.
    for (int32_t list = 0; list <= f.freelist; list++) {
        int32_t prev = -1;
        for (int32_t s : walk(f, list)) {
            ASSERT_EQ(f.prev[s], prev) << f.name << " list " << list << " sprite " << s;
            ASSERT_EQ(sprites[s].*f.member, list) << f.name << " sprite " << s;
            // The count catches a sprite reached twice here, and the final loop catches one that
            // is in no list.
            ASSERT_EQ(seen[size_t(s)]++, 0) << f.name << " sprite " << s << " twice";
            prev = s;
        }
    }
    for (int32_t s = 0; s < MAXSPRITES; s++) ASSERT_EQ(seen[size_t(s)], 1) << f.name << " sprite " << s;
}

void checkinvariants() {
    checkfamily(statuslists);
    checkfamily(sectorlists);
    // Both families must hold the same free sprites in the same order, because an allocation takes
    // one sprite off both free lists.
    ASSERT_EQ(walk(statuslists, MAXSTATUS), walk(sectorlists, MAXSECTORS));
    // A sprite is free in both families or in neither; a half-linked one fails here.
    for (int32_t s = 0; s < MAXSPRITES; s++)
        ASSERT_EQ(sprites[s].status == MAXSTATUS, sprites[s].sector == MAXSECTORS) << "sprite " << s;
}

// The lists as the operations promise them: newest first, free list shared.
struct model {
    // The braces give a count, not an element: they make MAXSTATUS and MAXSECTORS empty lists.
    std::vector<std::vector<int32_t>> status{size_t(MAXSTATUS)}, sector{size_t(MAXSECTORS)};
    std::vector<int32_t> freelist;
    // A list number of -1 marks a free sprite. sectorof is copied from statusof, so it has to be
    // declared after it.
    std::vector<int32_t> statusof = std::vector<int32_t>(MAXSPRITES, -1), sectorof = statusof;

    model() {
        for (int32_t i = 0; i < MAXSPRITES; i++) freelist.push_back(i);
    }
    // The sprite must be in the list, since erasing at end() is undefined. Callers make sure by
    // checking that the sprite is in use.
    static void erase(std::vector<int32_t>& v, int32_t s) { v.erase(std::find(v.begin(), v.end(), s)); }
    // Takes the front of the free list and puts the sprite at the front of both target lists, or
    // returns -1 when nothing is free.
    int32_t alloc(int32_t sec, int32_t st) {
        if (freelist.empty()) return -1;
        int32_t s = freelist.front();
        freelist.erase(freelist.begin());
        status[size_t(st)].insert(status[size_t(st)].begin(), s);
        sector[size_t(sec)].insert(sector[size_t(sec)].begin(), s);
        statusof[size_t(s)] = st, sectorof[size_t(s)] = sec;
        return s;
    }
    void release(int32_t s) {
        erase(status[size_t(statusof[size_t(s)])], s);
        erase(sector[size_t(sectorof[size_t(s)])], s);
        // A freed sprite goes to the front, so it is the next one to be allocated.
        freelist.insert(freelist.begin(), s);
        statusof[size_t(s)] = sectorof[size_t(s)] = -1;
    }
    void move(std::vector<std::vector<int32_t>>& lists, std::vector<int32_t>& of, int32_t s, int32_t to) {
        // A move to the same list returns before the erase, otherwise the sprite would jump to the
        // front and the order would change.
        if (of[size_t(s)] == to) return;
        erase(lists[size_t(of[size_t(s)])], s);
        lists[size_t(to)].insert(lists[size_t(to)].begin(), s);
        of[size_t(s)] = to;
    }
};

TEST(SpriteLists, ResetChainsEverySpriteFreeInIndexOrder) {
    resetspritelists();
    checkinvariants();
    std::vector<int32_t> free = walk(statuslists, MAXSTATUS);
    ASSERT_EQ(free.size(), size_t(MAXSPRITES));
    for (int32_t i = 0; i < MAXSPRITES; i++) EXPECT_EQ(free[size_t(i)], i);
    for (int32_t l = 0; l < MAXSTATUS; l++) EXPECT_EQ(firstinstatus[l], -1);
    for (int32_t l = 0; l < MAXSECTORS; l++) EXPECT_EQ(firstinsector[l], -1);
}

TEST(SpriteLists, AllocationTakesTheFreeHeadAndReusesTheNewestFreed) {
    resetspritelists();
    EXPECT_EQ(allocsprite(3, 7), 0);
    EXPECT_EQ(allocsprite(3, 7), 1);
    EXPECT_EQ(allocsprite(4, 7), 2);
    // New sprites go to the head, so three allocations read back as 2, 1, 0.
    EXPECT_EQ(walk(statuslists, 7), (std::vector<int32_t>{2, 1, 0}));
    EXPECT_EQ(walk(sectorlists, 3), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(freesprite(1), 0);
    EXPECT_EQ(sprites[1].status, MAXSTATUS);
    EXPECT_EQ(sprites[1].sector, MAXSECTORS);
    // Sprite 1 was freed last and heads the free list, so it is handed out before sprite 3, which
    // was never used.
    EXPECT_EQ(allocsprite(5, 2), 1);
    checkinvariants();
}

TEST(SpriteLists, OneSpriteListAndItsRemoval) {
    resetspritelists();
    int32_t s = allocsprite(10, 20);
    EXPECT_EQ(firstinstatus[20], s);
    EXPECT_EQ(nextinstatus[s], -1);
    EXPECT_EQ(previnstatus[s], -1);
    EXPECT_EQ(firstinsector[10], s);
    EXPECT_EQ(nextinsector[s], -1);
    EXPECT_EQ(previnsector[s], -1);
    EXPECT_EQ(freesprite(s), 0);
    EXPECT_EQ(firstinstatus[20], -1);
    EXPECT_EQ(firstinsector[10], -1);
    // The freed sprite is at the head of the free list again, and both of its former lists are
    // empty.
    EXPECT_EQ(firstinstatus[MAXSTATUS], s);
    checkinvariants();
}

TEST(SpriteLists, FullTableGivesMinusOneAndChangesNothing) {
    resetspritelists();
    for (int32_t i = 0; i < MAXSPRITES; i++) ASSERT_EQ(allocsprite(i % 50, i % 7), i);
    // The copies have one entry more than there are ordinary lists, so the head of the free list
    // is compared as well.
    std::vector<int16_t> before(firstinstatus, firstinstatus + MAXSTATUS + 1);
    std::vector<int16_t> beforesectors(firstinsector, firstinsector + MAXSECTORS + 1);
    EXPECT_EQ(allocsprite(1, 1), -1);
    // The link functions also take their sprite from the free list, so they fail on a full table
    // just as allocsprite does.
    EXPECT_EQ(linkspritestatus(1), -1);
    EXPECT_EQ(linkspritesector(1), -1);
    EXPECT_EQ(before, std::vector<int16_t>(firstinstatus, firstinstatus + MAXSTATUS + 1));
    EXPECT_EQ(beforesectors, std::vector<int16_t>(firstinsector, firstinsector + MAXSECTORS + 1));
    checkinvariants();
}

TEST(SpriteLists, RefusalsLeaveTheListsAlone) {
    resetspritelists();
    // This takes sprite 0, so sprite 5 in the cases below is free and sprite 1 heads the free
    // list.
    int32_t s = allocsprite(2, 3);
    struct Case {
        const char* what;
        int32_t result;
    } cases[] = {
        {"status 1024", linkspritestatus(MAXSTATUS)},
        {"status -1", linkspritestatus(-1)},
        {"sector 4096", linkspritesector(MAXSECTORS)},
        // A bad sector is refused before the status link is made.
        {"alloc with bad sector", allocsprite(MAXSECTORS, 0)},
        {"alloc with bad status", allocsprite(0, 2000)},
        {"unlink free status", unlinkspritestatus(5)},
        {"unlink free sector", unlinkspritesector(5)},
        {"free a free sprite", freesprite(5)},
        {"move free sprite status", movespritestatus(5, 1)},
        {"move free sprite sector", movespritesector(5, 1)},
        {"move to status 1024", movespritestatus(s, MAXSTATUS)},
        {"move to sector -1", movespritesector(s, -1)},
        {"sprite index -1", unlinkspritestatus(-1)},
        {"sprite index 16384", movespritesector(MAXSPRITES, 0)},
        {"place sprite 16384", placesprite(MAXSPRITES, 0, 0, 0)},
    };
    // All the calls ran while the array was being built, so the state checked after this loop is
    // the result of the whole series.
    for (const Case& c : cases) EXPECT_EQ(c.result, -1) << c.what;
    EXPECT_EQ(walk(statuslists, 3), std::vector<int32_t>{s});
    // Had one refused call used up a sprite before failing, the head would no longer be 1.
    EXPECT_EQ(firstinstatus[MAXSTATUS], 1);
    checkinvariants();
}

TEST(SpriteLists, MoveToTheCurrentListTouchesNothing) {
    resetspritelists();
    int32_t a = allocsprite(1, 1), b = allocsprite(1, 1);
    EXPECT_EQ(movespritestatus(a, 1), 0);
    EXPECT_EQ(movespritesector(a, 1), 0);
    // b was allocated last and is still in front of a, so moving a to its own list did not bring
    // it to the head.
    EXPECT_EQ(walk(statuslists, 1), (std::vector<int32_t>{b, a}));
    EXPECT_EQ(movespritestatus(a, 9), 0);
    EXPECT_EQ(walk(statuslists, 9), std::vector<int32_t>{a});
    EXPECT_EQ(sprites[a].status, 9);
    // Sprites 0 and 1 are in use, and the moves must leave 2 at the head of the free list.
    EXPECT_EQ(walk(statuslists, MAXSTATUS).front(), 2);
}

TEST(SpriteLists, RandomOperationsMatchASimpleModel) {
    resetspritelists();
    model m;
    // The fixed seed makes a failing step come up again in the next run.
    std::mt19937 rng(12345);
    auto pick = [&rng](int32_t n) { return int32_t(rng() % uint32_t(n)); };
    for (int32_t step = 0; step < 30000; step++) {
        // Four in ten operations allocate, and freeing, status moves and sector moves get two
        // each.
        int32_t op = pick(10);
        // Few list numbers make long lists and many collisions.
        int32_t st = pick(6), sec = pick(6), s = pick(MAXSPRITES);
        if (step % 3000 < 1500) s = pick(64);  // phases that churn a few sprites
        // The model decides whether the call should succeed. Operations on free sprites are still
        // tried and must return -1, while the model is changed only for sprites in use.
        bool inuse = m.statusof[size_t(s)] >= 0;
        if (op < 4) {
            ASSERT_EQ(allocsprite(sec, st), m.alloc(sec, st));
        } else if (op < 6) {
            ASSERT_EQ(freesprite(s), inuse ? 0 : -1);
            if (inuse) m.release(s);
        } else if (op < 8) {
            ASSERT_EQ(movespritestatus(s, st), inuse ? 0 : -1);
            if (inuse) m.move(m.status, m.statusof, s, st);
        } else {
            ASSERT_EQ(movespritesector(s, sec), inuse ? 0 : -1);
            if (inuse) m.move(m.sector, m.sectorof, s, sec);
        }
        // Walking every list is slow compared with one operation, so the full comparison runs
        // every 200 steps and after the last one.
        if (step % 200 == 0 || step == 29999) {
            checkinvariants();
            // Six lists are enough, because st and sec are picked from 0 to 5.
            for (int32_t l = 0; l < 6; l++) {
                ASSERT_EQ(walk(statuslists, l), m.status[size_t(l)]) << "step " << step;
                ASSERT_EQ(walk(sectorlists, l), m.sector[size_t(l)]) << "step " << step;
            }
            // Comparing the order of the free list too shows that sprites are handed out and
            // returned in the promised sequence.
            ASSERT_EQ(walk(statuslists, MAXSTATUS), m.freelist) << "step " << step;
        }
    }
}

// Two rooms side by side, 0 west of x = 1024 and 1 east of it.
void loadtworooms() {
    support::MapBuilder b;
    b.addsector(support::MapBuilder::box(0, 0, 1024, 1024), -8192, 0);
    b.addsector(support::MapBuilder::box(1024, 0, 2048, 1024), -4096, 0);
    // The boxes touch along x = 1024, which gives the one join expected here.
    ASSERT_EQ(b.joinall(), 1);
    b.addsprite(0, 100, 100, 0);
    ASSERT_EQ(b.load(), 0);
}

TEST(SpriteLists, PlaceSpriteFollowsThePointIntoItsSector) {
    loadtworooms();
    // x = 1500 lies in the second room, so the sprite must leave the list of sector 0, where the
    // map put it.
    EXPECT_EQ(placesprite(0, 1500, 500, -100), 0);
    EXPECT_EQ(sprites[0].sector, 1);
    EXPECT_EQ(sprites[0].x, 1500);
    EXPECT_EQ(firstinsector[1], 0);
    EXPECT_EQ(firstinsector[0], -1);

    // Outside every sector: the position is written, the sector kept.
    EXPECT_EQ(placesprite(0, 5000, 500, -100), -1);
    EXPECT_EQ(sprites[0].x, 5000);
    EXPECT_EQ(sprites[0].sector, 1);

    // The z form also wants z between the planes: room 0 is taller.
    EXPECT_EQ(placespritez(0, 1500, 500, -6000), -1);
    EXPECT_EQ(sprites[0].sector, 1);
    EXPECT_EQ(placespritez(0, 500, 500, -6000), 0);
    EXPECT_EQ(sprites[0].sector, 0);
    checkinvariants();
}

TEST(SpriteLists, PlacingAFreeSpriteLinksNothing) {
    loadtworooms();
    // The map has one sprite, so sprite 7 is free. Its position is written and the call succeeds,
    // but its sector stays MAXSECTORS, which keeps it on the free list.
    EXPECT_EQ(placesprite(7, 500, 500, 0), 0);
    EXPECT_EQ(sprites[7].sector, MAXSECTORS);
    EXPECT_EQ(sprites[7].x, 500);
    checkinvariants();
}

// The stored form is the record's own layout, little-endian: on this
// machine the bytes of the record in memory.
template <typename Record>
void checkcodecmatcheslayout(void (*encode)(const Record&, uint8_t*), void (*decode)(const uint8_t*, Record*),
                             std::mt19937& rng) {
    for (int round = 0; round < 50; round++) {
        uint8_t raw[sizeof(Record)];
        // Random bytes give every field an arbitrary value, so a field that is skipped, swapped or
        // cut short changes the comparison.
        for (uint8_t& b : raw) b = uint8_t(rng());
        Record record;
        std::memcpy(&record, raw, sizeof record);
        uint8_t stored[sizeof(Record)];
        encode(record, stored);
        ASSERT_EQ(std::memcmp(stored, raw, sizeof raw), 0) << sizeof(Record) << "-byte record";
        Record back;
        std::memset(&back, 0, sizeof back);
        // Decoding starts from the raw bytes and not from the encoder's output, so two matching
        // mistakes cannot cancel out.
        decode(raw, &back);
        ASSERT_EQ(std::memcmp(&back, raw, sizeof raw), 0) << sizeof(Record) << "-byte record";
    }
}

TEST(RecordCodec, StoredBytesAreTheLayoutOfEveryRecord) {
    std::mt19937 rng(99);
    checkcodecmatcheslayout<sectorrecord>(encodesector, decodesector, rng);
    checkcodecmatcheslayout<wallrecord>(encodewall, decodewall, rng);
    checkcodecmatcheslayout<spriterecord>(encodesprite, decodesprite, rng);
    checkcodecmatcheslayout<spriteextra>(encodespriteextra, decodespriteextra, rng);
}

TEST(RecordCodec, FieldsLandAtTheirOffsets) {
    // Fixed values pin the offsets and the byte order, which makes a failure easier to place than
    // a mismatch of random bytes.
    sectorrecord s{};
    s.firstwall = 0x0102, s.ceilingheight = -2, s.floorpal = 0xAB, s.usertag = -300;
    uint8_t b[40];
    encodesector(s, b);
    EXPECT_EQ(b[0], 0x02);
    EXPECT_EQ(b[1], 0x01);
    // -2 is FE FF FF FF as a little-endian 32-bit value, so bytes 4 and 7 show both its order and
    // its sign extension.
    EXPECT_EQ(b[4], 0xFE);
    EXPECT_EQ(b[7], 0xFF);
    EXPECT_EQ(b[29], 0xAB);
    // The two bytes are joined as an unsigned number, so -300 reads as 65536 - 300 = 65236.
    EXPECT_EQ(b[38] | b[39] << 8, 0x10000 - 300);
    sectorrecord back;
    decodesector(b, &back);
    EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);

    spriterecord p{};
    p.sector = 77, p.status = 1023, p.usertag = 9;
    uint8_t c[44];
    encodesprite(p, c);
    EXPECT_EQ(c[24], 77);
    // 1023 is 0x3FF and needs both bytes, FF and 03, so a status stored in one byte would fail.
    EXPECT_EQ(c[26] | c[27] << 8, 1023);
    EXPECT_EQ(c[42], 9);

    spriteextra e{};
    e.animstarttime = 0x01020304, e.angleoffset = -10, e.flags = 3;
    uint8_t d[12];
    encodespriteextra(e, d);
    // The low byte of 0x01020304 comes first, so byte 0 is 4 and byte 3 is 1.
    EXPECT_EQ(d[0], 4);
    EXPECT_EQ(d[3], 1);
    EXPECT_EQ(d[6] | d[7] << 8, 0x10000 - 10);
    EXPECT_EQ(d[8], 3);
}

}  // namespace
