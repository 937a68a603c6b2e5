/*
 * Builds maps in memory, encodes them as file versions 5 to 8, and compares what the loaders leave
 * in the global world arrays with the records that went in. threerooms() gives a small map whose
 * wall and sprite numbers the tests know by heart, and grid() gives large ones for the size
 * limits. Saving is checked by writing the world out and loading it again. Because the world is
 * global, tests that expect a refusal first load a good map, take a digest with capture(), and
 * compare digests after the failed load.
 */
#include "engine/mapfile.h"
#include "platform/groupfile.h"
#include "tests/support/groupwriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "engine/world.h"
#include "tests/support/mapwriter.h"
#include "tests/support/support.h"

namespace {

using support::MapBuilder;
using support::MapData;

// Three rooms in a row joined by portals, one with a pillar, and sprites
// with every field set to something of its own.
MapBuilder threerooms() {
    // Each box has four walls, so the rooms own walls 0-3, 4-7 and 8-11, and the pillar adds 12-15
    // to sector 2. Tests below use these numbers directly, so adding a room, wall or sprite here
    // means changing them too.
    MapBuilder b;
    b.addsector(MapBuilder::box(0, 0, 1024, 1024), -8192, 0);
    b.addsector(MapBuilder::box(1024, 0, 2048, 1024), -4096, 512);
    b.addsector(MapBuilder::box(2048, 0, 4096, 1024), -4096, 512);
    b.addloop(2, MapBuilder::box(3000, 400, 3200, 600));
    b.joinall();
    b.sector(1).lotag = 7;
    b.sector(2).floorpal = 3;
    b.wall(0, 1).picnum = 12;
    b.wall(2, 5).cstat = 0x41;
    // Sprites 0 to 4 go to sectors 0, 1, 2, 0, 1 with these statuses. Some lists of both kinds
    // therefore hold two sprites, and walking the status lists gives another order than counting
    // the indices.
    const int16_t statuses[] = {5, 0, 5, 1, 0};
    for (int i = 0; i < 5; i++) {
        int32_t s = b.addsprite(i % 3, 200 + 1024 * (i % 3), 300, 0, int16_t(10 + i), statuses[i]);
        spriterecord& r = b.sprite(s);
        // The values depend on i and some are negative, so a field read from the wrong offset,
        // with the wrong width or from a neighbouring sprite shows up in the comparisons.
        r.ang = int16_t(100 * i), r.lotag = int16_t(i), r.usertag = int16_t(-i), r.pal = uint8_t(i);
        r.xoffset = int8_t(-i), r.velz = int16_t(1000 + i), r.parent = int16_t(i - 1), r.shade = int8_t(-3);
    }
    // The point must lie in a sector, here room 0, since a map whose start is in none is refused.
    b.setstart(500, 500, -100, 1536, 0);
    return b;
}

// A digest of everything a map load writes.
struct worldstate {
    std::vector<uint8_t> bytes;
    bool operator==(const worldstate&) const = default;
};
// Whole arrays are copied, not just the slots below the counts, so a stray write past the loaded
// records is noticed too. After a refused load the digest must equal the one taken before it, byte
// for byte.
worldstate capture() {
    worldstate w;
    auto add = [&w](const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        w.bytes.insert(w.bytes.end(), b, b + n);
    };
    add(sectors, sizeof sectors), add(walls, sizeof walls), add(sprites, sizeof sprites);
    add(spriteextras, sizeof spriteextras), add(&sectorcount, 2), add(&wallcount, 2);
    add(firstinsector, sizeof firstinsector), add(nextinsector, sizeof nextinsector);
    add(previnsector, sizeof previnsector), add(firstinstatus, sizeof firstinstatus);
    add(nextinstatus, sizeof nextinstatus), add(previnstatus, sizeof previnstatus);
    add(seensectors, sizeof seensectors), add(seenwalls, sizeof seenwalls), add(seensprites, sizeof seensprites);
    add(&hudmodelid, sizeof hudmodelid);
    return w;
}

// Follows each status list from its head until a negative index. List MAXSTATUS is left out
// because it holds the free slots, so the result has one entry for each sprite in use.
std::vector<int32_t> spritesinstatusorder() {
    std::vector<int32_t> out;
    for (int32_t st = 0; st < MAXSTATUS; st++)
        for (int32_t i = firstinstatus[st]; i >= 0; i = nextinstatus[i]) out.push_back(i);
    return out;
}

// Compares all bytes of the two records, so fields no test names are covered as well.
bool samesprite(const spriterecord& a, const spriterecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Checks a version 7 load record by record, then the lists, the free slots and the portals that
// follow from those records.
TEST(MapFile, LoadsTheRecordsAndStartAsBuilt) {
    MapBuilder b = threerooms();
    MapData built = b.build();
    MapData start;
    // These three stand for leftovers of an earlier level. The load has to zero them, which is
    // checked further down.
    spriteextras[3].flags = 1;
    hudmodelid = 5;
    seenwalls[0] = 0xFF;
    ASSERT_EQ(b.load(&start), 0);
    EXPECT_EQ(mapfileversion, 7);
    EXPECT_EQ(start.x, 500);
    EXPECT_EQ(start.angle, 1536);
    EXPECT_EQ(start.sector, 0);
    ASSERT_EQ(sectorcount, 3);
    // Three rooms of four walls and the pillar's four: 12 + 4 = 16.
    ASSERT_EQ(wallcount, 16);
    for (size_t i = 0; i < built.sectors.size(); i++)
        EXPECT_EQ(std::memcmp(&sectors[i], &built.sectors[i], sizeof(sectorrecord)), 0) << i;
    for (size_t i = 0; i < built.walls.size(); i++)
        EXPECT_EQ(std::memcmp(&walls[i], &built.walls[i], sizeof(wallrecord)), 0) << i;
    for (size_t i = 0; i < built.sprites.size(); i++) EXPECT_TRUE(samesprite(sprites[i], built.sprites[i])) << i;
    // Sprite i of the file is sprite i of the world, newest first in each list.
    EXPECT_EQ(firstinstatus[5], 2);
    // Sprites 0 and 2 have status 5. The later one went in at the head, so the list runs 2, 0.
    EXPECT_EQ(nextinstatus[2], 0);
    EXPECT_EQ(firstinsector[0], 3);
    // Slots 0 to 4 are in use, so the free list begins at slot 5.
    EXPECT_EQ(firstinstatus[MAXSTATUS], 5);
    EXPECT_EQ(spriteextras[3].flags, 0);
    EXPECT_EQ(hudmodelid, 0);
    EXPECT_EQ(seenwalls[0], 0);
    // The portals came out as reversed pairs.
    for (int32_t w = 0; w < wallcount; w++) {
        // A negative otherwall marks a solid wall, which has no partner to compare.
        if (walls[w].otherwall < 0) continue;
        const wallrecord& o = walls[walls[w].otherwall];
        EXPECT_EQ(o.otherwall, w);
        // The two walls of a portal run in opposite directions: the partner starts where this wall
        // ends and ends where this wall starts.
        EXPECT_EQ(o.x, walls[walls[w].nextpoint].x);
        EXPECT_EQ(walls[o.nextpoint].y, walls[w].y);
    }
}

TEST(MapFile, SaveAndReloadKeepsTheWorldAndRenumbersSpritesByStatusList) {
    // Data files are found through the search paths: the root as one finds the fixtures by full path.
    addsearchpath("/");
    ASSERT_EQ(threerooms().load(), 0);
    // Make the status order differ from the index order further.
    ASSERT_EQ(movespritestatus(4, 9), 0);
    // After the move the lists are 0: {1}, 1: {3}, 5: {2, 0} and 9: {4}, so the order is 1, 3, 2,
    // 0, 4. Saved sprite k must come back as the k-th of these, sprite 1 as number 0 for instance.
    // The records are copied after the move so that they carry the new status.
    std::vector<int32_t> order = spritesinstatusorder();
    std::vector<spriterecord> before;
    for (int32_t i : order) before.push_back(sprites[i]);
    std::vector<sectorrecord> oldsectors(sectors, sectors + sectorcount);
    std::vector<wallrecord> oldwalls(walls, walls + wallcount);

    support::TempDir dir;
    std::string path = dir.file("room.map");
    // The target already exists, so the save has to replace it and not merely create it.
    ASSERT_TRUE(support::writefile(path, std::string("old contents")));
    int32_t x = 600, y = 700, z = -5;
    int16_t angle = 12, sector = 1;
    ASSERT_EQ(savemapfile(path.c_str(), &x, &y, &z, &angle, &sector), 0);
    EXPECT_EQ(mapfileversion, 7);
    // Only the map itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    // The mask drops the file type bits; what is left must be read and write for the owner and
    // nothing for group or others.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    resetspritelists();
    int32_t rx, ry, rz;
    int16_t rangle, rsector;
    ASSERT_EQ(loadmapfile(path.c_str(), 0, &rx, &ry, &rz, &rangle, &rsector), 0);
    EXPECT_EQ(rx, 600);
    EXPECT_EQ(ry, 700);
    EXPECT_EQ(rz, -5);
    EXPECT_EQ(rangle, 12);
    // The stored start sector is corrected to the one holding the point.
    EXPECT_EQ(rsector, 0);
    ASSERT_EQ(sectorcount, int16_t(oldsectors.size()));
    EXPECT_EQ(std::memcmp(sectors, oldsectors.data(), oldsectors.size() * sizeof(sectorrecord)), 0);
    EXPECT_EQ(std::memcmp(walls, oldwalls.data(), oldwalls.size() * sizeof(wallrecord)), 0);
    for (size_t k = 0; k < before.size(); k++) EXPECT_TRUE(samesprite(sprites[k], before[k])) << k;
    // The slot just after the last loaded sprite must be free, so no extra sprite was stored or
    // read.
    EXPECT_EQ(sprites[before.size()].status, MAXSTATUS);
}

// Covers two ways a save can fail, before the file can be created and at the final step. Both
// return -1.
TEST(MapFile, SaveReportsAFileItCannotWrite) {
    ASSERT_EQ(threerooms().load(), 0);
    support::TempDir dir;
    int32_t x = 0, y = 0, z = 0;
    int16_t a = 0, s = 0;
    std::string missing = dir.file("no/such/folder.map");
    EXPECT_EQ(savemapfile(missing.c_str(), &x, &y, &z, &a, &s), -1);
    // A folder in the way: the new file is written but can't be renamed
    // over it, and is removed again.
    std::filesystem::create_directories(dir.file("taken.map/inside"));
    std::string taken = dir.file("taken.map");
    EXPECT_EQ(savemapfile(taken.c_str(), &x, &y, &z, &a, &s), -1);
    // The iterator doesn't descend, so the one entry is the folder taken.map itself. A leftover
    // from either failed save would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A grid of square rooms, each side split in two so a room has 8 walls,
// with sprites spread over them.
MapBuilder grid(int32_t rooms, int32_t wallsperroom, int32_t spritecount) {
    // Rooms are 256 units wide and stand in rows of 64. joinall() is not called, so neighbouring
    // rooms stay separate; the limits are about counts alone. Any wallsperroom other than 8 gives
    // plain boxes of 4 walls.
    MapBuilder b;
    for (int32_t i = 0; i < rooms; i++) {
        int32_t x = (i % 64) * 256, y = (i / 64) * 256;
        std::vector<support::MapPoint> loop;
        if (wallsperroom == 8)
            loop = {{x, y}, {x + 128, y}, {x + 256, y}, {x + 256, y + 128},
                    {x + 256, y + 256}, {x + 128, y + 256}, {x, y + 256}, {x, y + 128}};
        else
            loop = MapBuilder::box(x, y, x + 256, y + 256);
        b.addsector(loop, -1024, 0);
    }
    for (int32_t i = 0; i < spritecount; i++) {
        // Sprites are dealt out to the rooms in turn. Within a room x runs from 16 to 215 and y is
        // 100, so each sprite stays inside its 256-unit room, and i % 1024 keeps the status in the
        // valid range.
        int32_t r = i % rooms;
        b.addsprite(r, (r % 64) * 256 + 16 + (i / rooms) % 200, (r / 64) * 256 + 100, 0, 1, int16_t(i % 1024));
    }
    return b;
}

// Loads maps exactly at a limit and one past it. The version 7 limits met here are 1024 sectors,
// 8192 walls and 4096 sprites, and version 8 takes 4096 sectors and 16384 sprites.
TEST(MapFile, VersionLimits) {
    struct Case {
        const char* what;
        int32_t version;
        std::function<MapData()> make;
        int32_t result;
    } cases[] = {
        {"version 7 at its limits", 7, [] { return grid(1024, 8, 4096).build(); }, 0},
        {"version 7 with 1025 sectors", 7, [] { return grid(1025, 4, 10).build(); }, -1},
        {"version 7 with 8193 walls", 7,
         [] {
             // 1023 rooms of 8 walls make 8184, and this ninth-point loop brings the total to
             // 8193. The sector count is then exactly 1024, so the walls are the only limit
             // broken. The loop lies at y 90000, well clear of the grid's 16 rows.
             MapBuilder b = grid(1023, 8, 0);
             b.addsector({{0, 90000}, {128, 90000}, {256, 90000}, {256, 90128}, {256, 90256}, {128, 90256},
                          {0, 90256}, {0, 90192}, {0, 90128}},
                         -1024, 0);
             return b.build();
         },
         -1},
        {"version 7 with 4097 sprites", 7, [] { return grid(100, 4, 4097).build(); }, -1},
        {"version 8 one above version 7 everywhere", 8, [] { return grid(1025, 8, 4097).build(); }, 0},
        {"version 8 at its limits", 8, [] { return grid(4096, 4, 16384).build(); }, 0},
        {"version 8 with 4097 sectors", 8, [] { return grid(4097, 4, 0).build(); }, -1},
    };
    for (const Case& c : cases) {
        MapData m = c.make();
        EXPECT_EQ(support::loadmapbytes(support::encodemap(m, c.version)), c.result) << c.what;
        if (c.result == 0) {
            EXPECT_EQ(sectorcount, int16_t(m.sectors.size())) << c.what;
            EXPECT_EQ(wallcount, int16_t(m.walls.size())) << c.what;
            // Counting through the lists shows that the sprites were linked in, not only copied
            // into the array.
            EXPECT_EQ(spritesinstatusorder().size(), m.sprites.size()) << c.what;
        }
    }
}

// The writer takes no version from the caller; it chooses by the size of the world. One count past
// a version 7 limit is enough to switch, whichever count it is.
TEST(MapFile, SavingPicksVersion7UpToItsLimitsAndVersion8Above) {
    support::TempDir dir;
    std::string path = dir.file("big.map");
    int32_t x = 16, y = 16, z = 0;
    int16_t a = 0, s = 0;
    struct Case {
        int32_t rooms, sprites, version;
    } cases[] = {{1024, 4096, 7}, {1025, 4096, 8}, {1000, 4097, 8}};
    for (const Case& c : cases) {
        // 1024 rooms of 8 walls sit right at the 8192-wall limit. The other two cases use 4 walls
        // a room, 4100 and 4000 in all, so that only the sectors or only the sprites go over.
        ASSERT_EQ(grid(c.rooms, c.rooms == 1024 ? 8 : 4, c.sprites).load(), 0);
        ASSERT_EQ(savemapfile(path.c_str(), &x, &y, &z, &a, &s), 0);
        EXPECT_EQ(mapfileversion, c.version) << c.rooms;
        std::vector<uint8_t> file = support::readfile(path);
        ASSERT_GE(file.size(), 4u);
        // The version number opens the file with its low byte first, so the first byte alone tells
        // 7 from 8.
        EXPECT_EQ(file[0], c.version) << c.rooms;
    }
}

TEST(MapFile, OrientationThreeIsClearedAndTheOthersKept) {
    MapBuilder b = threerooms();
    // The orientation is the pair of bits 0x30. When both are set they are cleared and the other
    // bits stay: 0x31 becomes 0x01 and 0x8070 becomes 0x8040. With one of them set the value is
    // kept.
    const uint16_t cstats[] = {0x31, 0x10, 0x20, 0x30, 0x8070};
    for (int i = 0; i < 5; i++) b.sprite(i).cstat = cstats[i];
    ASSERT_EQ(b.load(), 0);
    EXPECT_EQ(sprites[0].cstat, 0x01);
    EXPECT_EQ(sprites[1].cstat, 0x10);
    EXPECT_EQ(sprites[2].cstat, 0x20);
    EXPECT_EQ(sprites[3].cstat, 0x00);
    EXPECT_EQ(sprites[4].cstat, 0x8040);
}

TEST(MapFile, AStartInNoSectorIsRefusedAndTheWorldKept) {
    ASSERT_EQ(threerooms().load(), 0);
    worldstate before = capture();
    MapBuilder b = threerooms();
    b.setstart(-500, 500, 0, 0, 0);
    MapData start;
    start.x = 1234;
    // Distinct values, so that a refused load writing to its outputs would be seen.
    int32_t x = 1, y = 2, z = 3;
    int16_t angle = 4, sector = 5;
    std::vector<uint8_t> bytes = b.bytes();
    EXPECT_EQ(loadmapmemory(bytes.data(), bytes.size(), false, "t", &x, &y, &z, &angle, &sector), -1);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(sector, 5);
    EXPECT_TRUE(capture() == before);
    // Inside the pillar of room 2 is in no sector either.
    b.setstart(3100, 500, 0, 0, 2);
    EXPECT_EQ(support::loadmapbytes(b.bytes()), -1);
    // The point is in room 2 although the map names sector 0. That is accepted, and the sector is
    // corrected.
    b.setstart(2100, 500, 0, 0, 0);
    EXPECT_EQ(support::loadmapbytes(b.bytes(), &start), 0);
    EXPECT_EQ(start.sector, 2);
}

// Each case spoils one thing in an otherwise good map. The load must return -1 and leave the
// digest as it was, so the checks have to be finished before the first write to the world.
TEST(MapFile, MalformedMapsAreRefusedBeforeTheWorldChanges) {
    ASSERT_EQ(threerooms().load(), 0);
    worldstate before = capture();
    MapData good = threerooms().build();
    std::vector<uint8_t> goodbytes = support::encodemap(good, 7);
    // Several bad values are just one past the end, where a wrong comparison would let them
    // through: wall 16 of 16, sector 3 of 3, and 9 walls for a sector that owns the last 8. The
    // unclosed loop has wall 1 pointing to itself, so a walk from wall 0 never gets back and must
    // still end.
    struct Case {
        const char* what;
        std::function<void(MapData&)> change;
        int32_t result;
    } cases[] = {
        {"negative sector count", nullptr, -1},
        {"next point in another sector", [](MapData& m) { m.walls[2].nextpoint = 5; }, -1},
        {"next point out of range", [](MapData& m) { m.walls[2].nextpoint = 900; }, -1},
        {"loop not closed", [](MapData& m) { m.walls[1].nextpoint = 1; }, -1},
        {"walls not contiguous", [](MapData& m) { m.sectors[1].firstwall = 5; }, -1},
        {"sector without walls", [](MapData& m) { m.sectors[2].wallsinsector = 0; }, -1},
        {"sector range past the walls", [](MapData& m) { m.sectors[2].wallsinsector = 9; }, -1},
        {"walls owned by no sector", [](MapData& m) { m.walls.push_back(m.walls.back()); }, -1},
        {"other wall out of range", [](MapData& m) { m.walls[1].otherwall = 16; }, -1},
        {"other sector out of range", [](MapData& m) { m.walls[1].othersector = 3; }, -1},
        {"half a portal", [](MapData& m) { m.walls[1].otherwall = -1; }, -1},
        {"sprite status 1024", [](MapData& m) { m.sprites[2].status = 1024; }, -1},
        {"sprite status -1", [](MapData& m) { m.sprites[2].status = -1; }, -1},
        {"sprite in no read sector", [](MapData& m) { m.sprites[1].sector = 3; }, -1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        // An empty function marks the one case that is made by editing the encoded bytes.
        if (c.change) {
            MapData m = good;
            c.change(m);
            bytes = support::encodemap(m, 7);
        } else {
            bytes = goodbytes;
            // The version, the three coordinates, the angle and the start sector take 4 + 12 + 2 +
            // 2 = 20 bytes, so the sector count is at bytes 20 and 21. All ones reads as -1.
            bytes[20] = 0xFF, bytes[21] = 0xFF;
        }
        EXPECT_EQ(support::loadmapbytes(bytes), c.result) << c.what;
        EXPECT_TRUE(capture() == before) << c.what;
    }
    // Cut short anywhere, the file is refused.
    for (size_t cut : {size_t(0), size_t(3), size_t(4), size_t(21), size_t(22), size_t(100), goodbytes.size() / 2,
                       goodbytes.size() - 1}) {
        // The cuts at 21 and 22 fall inside the sector count and right after it; the last one
        // lacks a single byte.
        std::vector<uint8_t> bytes(goodbytes.begin(), goodbytes.begin() + long(cut));
        EXPECT_EQ(support::loadmapbytes(bytes), -1) << "cut at " << cut;
        EXPECT_TRUE(capture() == before) << "cut at " << cut;
    }
    // Bytes after the tables are not read.
    goodbytes.push_back(0x55);
    // This load succeeds and replaces the world, so it has to come after the last comparison with
    // the digest.
    EXPECT_EQ(support::loadmapbytes(goodbytes), 0);
}

TEST(MapFile, TileNumbersOutOfRangeAreLoadedAndKept) {
    // Drawing and the other users take such tiles as tile 0; one stray
    // number must not cost the whole level.
    MapData m = threerooms().build();
    // The numbers include -1 and both ends of the 16-bit range, and each must come back unchanged
    // instead of being clamped or set to 0.
    m.sprites[0].picnum = 9500;
    m.walls[3].maskpicnum = -1;
    m.walls[4].picnum = 32767;
    m.sectors[0].ceilingpic = 20000;
    m.sectors[1].floorpic = -32768;
    ASSERT_EQ(support::loadmapbytes(support::encodemap(m, 7)), 0);
    EXPECT_EQ(sprites[0].picnum, 9500);
    EXPECT_EQ(walls[3].maskpicnum, -1);
    EXPECT_EQ(walls[4].picnum, 32767);
    EXPECT_EQ(sectors[0].ceilingpic, 20000);
    EXPECT_EQ(sectors[1].floorpic, -32768);
}

// Pairs the two readers with the versions each takes: loadmapfile() reads 7 and 8,
// loadoldmapfile() reads 5 and 6. Any other version gives -2, while a file that isn't found gives
// -1.
TEST(MapFile, VersionsAndMissingFiles) {
    // Data files are found through the search paths: the root as one finds the fixtures by full path.
    addsearchpath("/");
    support::TempDir dir;
    MapData m = threerooms().build();
    int32_t x, y, z;
    int16_t a, s;
    struct Case {
        const char* what;
        int32_t version;
        bool old;
        int32_t result, versionafter;
    } cases[] = {
        {"version 9", 9, false, -2, 9},
        {"version 6 to the current reader", 6, false, -2, 6},
        {"version 7 to the old reader", 7, true, -2, 7},
        {"version 4 to the old reader", 4, true, -2, 4},
        {"version 6 to the old reader", 6, true, 0, 6},
        {"version 5 to the old reader", 5, true, 0, 5},
        {"version 8 to the current reader", 8, false, 0, 8},
    };
    for (const Case& c : cases) {
        std::string path = dir.file("v.map");
        ASSERT_TRUE(support::writefile(path, support::encodemap(m, c.version)));
        int32_t r = c.old ? loadoldmapfile(path.c_str(), 0, &x, &y, &z, &a, &s)
                          : loadmapfile(path.c_str(), 0, &x, &y, &z, &a, &s);
        EXPECT_EQ(r, c.result) << c.what;
        // mapfileversion holds the number found in the file even when the load was refused for it.
        EXPECT_EQ(mapfileversion, c.versionafter) << c.what;
    }
    std::string missing = dir.file("missing.map");
    EXPECT_EQ(loadmapfile(missing.c_str(), 0, &x, &y, &z, &a, &s), -1);
    // With no file to read a version from, each reader leaves its own default: 7 here, 5 for the
    // old one.
    EXPECT_EQ(mapfileversion, 7);
    EXPECT_EQ(loadoldmapfile(missing.c_str(), 0, &x, &y, &z, &a, &s), -1);
    EXPECT_EQ(mapfileversion, 5);
    // A last byte of 0xFF is dropped from the name and looks only in the first group file.
    std::string path = dir.file("v.map");
    // The file on disk is now one the plain name would load, so the -1 below comes from the marker
    // byte and not from the contents.
    ASSERT_TRUE(support::writefile(path, support::encodemap(m, 7)));
    std::string marked = path + "\xFF";
    EXPECT_EQ(loadmapfile(marked.c_str(), 0, &x, &y, &z, &a, &s), -1);
    ASSERT_TRUE(support::writegroupfile(dir.file("first.grp"), {{"V.MAP", support::encodemap(m, 7)}}));
    ASSERT_GE(opengroupfile(dir.file("first.grp").c_str()), 0);
    // The same kind of name succeeds once a group file is open. The entry is stored as V.MAP, so
    // the lookup ignores case.
    EXPECT_EQ(loadmapfile("v.map\xFF", 0, &x, &y, &z, &a, &s), 0);
}

// An old slope is multiplied by 32 and held to 16 bits, but only if flag 2 is set; otherwise it
// becomes 0. So 10 gives 320, -1024 gives exactly -32768, and 1500 would be 48000 and is held at
// 32767.
TEST(MapFile, Version6SlopesAreScaledAndClamped) {
    struct Case {
        int16_t oldslope;
        uint16_t flags;
        int16_t slope;
    } cases[] = {{1500, 2, 32767}, {1500, 0, 0}, {-1024, 2, -32768}, {-1500, 3, -32768}, {10, 2, 320}, {10, 1, 0}};
    for (const Case& c : cases) {
        MapBuilder b = threerooms();
        b.sector(1).floorslope = c.oldslope;
        b.sector(1).floorflags = c.flags;
        b.sector(1).ceilingslope = c.oldslope;
        // The ceiling gets the same slope without the flag, so it must load as 0 whatever the
        // floor does.
        b.sector(1).ceilingflags = 0;
        b.sector(1).reserved = 9;
        ASSERT_EQ(support::loadmapbytes(b.bytes(6)), 0);
        EXPECT_EQ(sectors[1].floorslope, c.slope) << c.oldslope << " flags " << c.flags;
        EXPECT_EQ(sectors[1].floorflags, c.flags);
        EXPECT_EQ(sectors[1].ceilingslope, 0);
        EXPECT_EQ(sectors[1].reserved, 0);
    }
}

// Walls and sprites written in the version 6 layout must load as the same records version 7 would
// give. Sectors are not compared, as their slopes change on the way.
TEST(MapFile, Version6RecordsConvertFieldForField) {
    MapBuilder b = threerooms();
    b.sprite(2).reserved = 0;
    // Wall 2 of sector 1 gets values of its own in three fields that are easy to swap when records
    // are converted.
    b.wall(1, 2).pal = 14;
    b.wall(1, 2).shade = -7;
    b.wall(1, 2).usertag = 31000;
    MapData m = b.build();
    ASSERT_EQ(support::loadmapbytes(b.bytes(6)), 0);
    for (size_t i = 0; i < m.walls.size(); i++)
        EXPECT_EQ(std::memcmp(&walls[i], &m.walls[i], sizeof(wallrecord)), 0) << i;
    for (size_t i = 0; i < m.sprites.size(); i++) EXPECT_TRUE(samesprite(sprites[i], m.sprites[i])) << i;
}

// After a version 5 load, walls carry the floor palette of their sector, and so do sprites unless
// the ceiling is a sky, when they take the ceiling's.
TEST(MapFile, Version5TakesPalettesFromTheSectors) {
    MapBuilder b = threerooms();
    b.sector(0).floorpal = 4;
    b.sector(1).floorpal = 5;
    b.sector(1).ceilingpal = 6;
    b.sector(1).ceilingflags = PLANE_PARALLAX;
    b.sector(2).floorpal = 7;
    for (int i = 0; i < 5; i++) {
        // None of these three values comes through: the palette is replaced from the sector,
        // clipdist becomes 32 and xoffset becomes 0.
        b.sprite(i).pal = 99;
        b.sprite(i).clipdist = 1;
        b.sprite(i).xoffset = 3;
    }
    b.sprite(0).cstat = 0x1FF;  // only the low byte is stored
    MapData m = b.build();
    ASSERT_EQ(support::loadmapbytes(b.bytes(5)), 0);
    EXPECT_EQ(mapfileversion, 5);
    for (int32_t w = 0; w < wallcount; w++) {
        // Walls 0-3 belong to sector 0, 4-7 to sector 1, and the rest, pillar included, to sector
        // 2. Sector 1's walls take floor palette 5 in spite of its sky.
        int expected = w < 4 ? 4 : w < 8 ? 5 : 7;
        EXPECT_EQ(walls[w].pal, expected) << "wall " << w;
        EXPECT_EQ(walls[w].nextpoint, m.walls[size_t(w)].nextpoint);
        EXPECT_EQ(walls[w].otherwall, m.walls[size_t(w)].otherwall);
    }
    // Sprites in sector 1 take its ceiling palette, being under a sky.
    const int pals[] = {4, 6, 7, 4, 6};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(sprites[i].pal, pals[i]) << i;
        EXPECT_EQ(sprites[i].clipdist, 32);
        EXPECT_EQ(sprites[i].xoffset, 0);
        EXPECT_EQ(sprites[i].picnum, 10 + i);
        EXPECT_EQ(sprites[i].velz, 1000 + i);
    }
    // 0x1FF is cut to 0xFF, and as both orientation bits are then set they are cleared too,
    // leaving 0xCF.
    EXPECT_EQ(sprites[0].cstat, 0xFF & ~0x30);
}

}  // namespace
