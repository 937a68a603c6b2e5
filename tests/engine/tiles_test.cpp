/*
 * Checks tile loading, the pixel cache and voxel loading through the engine's global tables, using
 * generated files whose bytes the test knows. The fixture moves into a temporary directory and
 * fixes the reported memory size, so cache positions and evictions can be worked out beforehand.
 * Cases that need pixels write their ART files first, call loadpics(), and then fetch or copy
 * tiles and compare tilepixels, tilelocks and the size tables with the source. Pixels are stored
 * column by column, so (x, y) of a tile lies at x * height + y.
 */
#include "engine/tiles.h"

#include <gtest/gtest.h>
#include <lz4.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "platform/osd.h"
#include "tests/support/artwriter.h"
#include "tests/support/renderharness.h"
#include "tests/support/support.h"

namespace {

using support::ArtTile;

// Runs a test inside a fresh directory, where the ART files are looked up,
// with a tile cache of 120000 bytes (60 % of a machine of 200000 bytes).
class TilesTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs. The memory query is set
    // before a case can call loadpics().
    void SetUp() override {
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof(buf)), nullptr);
        oldcwd = buf;
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        settilememoryquery([]() -> uint64_t { return 200000; });
    }
    // The members, dir among them, are destroyed after this, so the process has already closed the
    // ART file and left the directory by then.
    void TearDown() override {
        closeartfile();
        ASSERT_EQ(chdir(oldcwd.c_str()), 0);
    }

    // A failed ASSERT leaves just this helper and the calling test goes on. The 16-byte name has
    // room for numbers of up to six digits.
    void writeart(int number, int first, const std::vector<ArtTile>& tiles) {
        char name[16];
        std::snprintf(name, sizeof(name), "tiles%03d.art", number);
        ASSERT_TRUE(support::writeartfile(name, first, tiles));
    }

    // A tile that is not loaded counts as unequal. The length compared comes from the source, so
    // the tile must have been defined with at least that size.
    static bool pixelsequal(int tile, const ArtTile& source) {
        return tilepixels[tile] && std::memcmp(tilepixels[tile], source.pixels.data(), source.pixels.size()) == 0;
    }

    support::TempDir dir;
    std::string oldcwd;
};

TEST_F(TilesTest, ArtFilesAreReadUntilTheFirstMissingOne) {
    ArtTile a = support::checkertile(8, 4, 2, 1, 2);
    a.anim = 0x05004283;
    // Tiles take consecutive numbers from the first one: 10 is 8 x 4, 11 is empty and 12 is 3 x 5.
    writeart(0, 10, {a, support::blanktile(0, 0, 0), support::noisetile(3, 5, 1)});
    writeart(1, 100, {support::bricktile(16, 16, 8, 4, 3, 4)});
    writeart(3, 200, {support::blanktile(4, 4, 9)});
    ASSERT_EQ(loadpics(), 0);
    EXPECT_EQ(artfilecount, 2);
    EXPECT_EQ(tilewidths[10], 8);
    EXPECT_EQ(tileheights[10], 4);
    EXPECT_EQ(tileanims[10], 0x05004283u);
    EXPECT_EQ(tilewidths[11], 0);
    EXPECT_EQ(tilewidths[12], 3);
    EXPECT_EQ(tilewidths[100], 16);
    EXPECT_EQ(tilewidths[200], 0);  // its file comes after the missing one
    EXPECT_EQ(tileartfile[12], 0);
    EXPECT_EQ(tileartfile[100], 1);
    // Pixels follow a 16-byte header and 8 bytes of tables per tile, here 16 + 24 = 40.
    EXPECT_EQ(tilefileoffsets[10], 16 + 8 * 3);
    // Tile 10 takes 32 bytes and the empty tile 11 none, so tile 12 starts at 72.
    EXPECT_EQ(tilefileoffsets[12], 16 + 8 * 3 + 32);
    // The 15 bytes of the 3 x 5 tile count as 16: this total is of rounded sizes, while the file
    // offsets are exact.
    EXPECT_EQ(artbytes, 32 + 16 + 256);
    // The low four bits hold the log class of the width and the high four that of the height: 8
    // gives 3 and 4 gives 2.
    EXPECT_EQ(tilesizelog2[10], 3 | (2 << 4));
    // Logs round down: 3 gives 1 and 5 gives 2.
    EXPECT_EQ(tilesizelog2[12], 1 | (2 << 4));
    // An empty tile still gets class 1 in both halves.
    EXPECT_EQ(tilesizelog2[11], 1 | (1 << 4));
}

TEST_F(TilesTest, BadArtFilesAreRefused) {
    std::vector<uint8_t> good = support::artfile(0, {support::noisetile(4, 4, 1), support::noisetile(2, 2, 2)});
    // Patches one 32-bit word in a copy, so the cases stay independent. The version is at 0, the
    // first tile at 8 and the last at 12; the good file covers 0..1.
    auto with32 = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        std::memcpy(&b[at], &v, 4);
        return b;
    };
    std::vector<uint8_t> negativewidth = good;
    // The 16-bit widths start at 16, low byte first, so byte 17 holds the sign of tile 0's width:
    // 4 becomes 0x8004, or -32764.
    negativewidth[17] = 0x80;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* logged;
    } cases[] = {
        {"version 2", with32(0, 2), "Invalid art file version in tiles000.art"},
        {"first below 0", with32(8, uint32_t(-1)), "Invalid tile range -1..1 in tiles000.art"},
        {"last above 9499", with32(12, 9500), "Invalid tile range 0..9500 in tiles000.art"},
        {"last below first", with32(8, 5), "Invalid tile range 5..1 in tiles000.art"},
        {"truncated tables", std::vector<uint8_t>(good.begin(), good.begin() + 20), "Truncated tile tables"},
        {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 10), "Invalid art file version"},
        {"negative width", negativewidth, "Invalid size of tile 0 in tiles000.art"},
    };
    // Each refusal is also written to the log.
    ASSERT_EQ(OSD_OpenLogFile("refusals.log"), 0);
    for (const Case& c : cases) {
        ASSERT_TRUE(support::writefile("tiles000.art", c.bytes));
        // What the loader prints is captured and dropped, since the check reads the log file.
        testing::internal::CaptureStdout();
        EXPECT_EQ(loadpics(), -1) << c.what;
        testing::internal::GetCapturedStdout();
        std::vector<uint8_t> log = support::readfile("refusals.log");
        EXPECT_NE(std::string(log.begin(), log.end()).find(std::string("loadpics(): ") + c.logged), std::string::npos)
            << c.what;
        ASSERT_EQ(OSD_OpenLogFile("refusals.log"), 0);
    }
    OSD_OpenLogFile(nullptr);
    // A full range is fine.
    std::vector<ArtTile> all(MAXTILES, support::blanktile(1, 1, 7));
    // Tiles 0..9499 are the widest range accepted. This also shows that loading works again after
    // the refusals.
    writeart(0, 0, all);
    EXPECT_EQ(loadpics(), 0);
    EXPECT_EQ(tilewidths[9499], 1);
}

TEST_F(TilesTest, FetchedBytesEqualTheSourceAcrossSeeksAndEvictions) {
    // 2 x 12 tiles of 4096 to 11776 bytes through a 120000-byte cache.
    std::vector<ArtTile> file0, file1;
    for (int i = 0; i < 12; i++) {
        file0.push_back(support::noisetile(64, 96 + 8 * i, uint32_t(i)));
        file1.push_back(support::noisetile(64 + 4 * i, 64, uint32_t(100 + i)));
    }
    writeart(0, 0, file0);
    // The first file holds 107520 bytes of pixels and the second 66048. Together that is 173568,
    // so the 120000-byte cache cannot hold them at once.
    writeart(1, 50, file1);
    ASSERT_EQ(loadpics(), 0);

    // A fixed seed gives the same order of picks on each run.
    std::mt19937 random(7);
    int evicted = 0;
    for (int step = 0; step < 400; step++) {
        int pick = int(random() % 24);
        // Picks 12..23 stand for tiles 50..61 of the second file, so the random order also
        // switches between the two files.
        int tile = pick < 12 ? pick : 50 + pick - 12;
        const ArtTile& source = pick < 12 ? file0[size_t(pick)] : file1[size_t(pick - 12)];
        // A null pointer is how a caller learns that a tile is not in the cache and must be
        // fetched.
        if (!tilepixels[tile]) {
            if (step > 24) evicted++;
            fetchtile(tile);
        }
        ASSERT_TRUE(pixelsequal(tile, source)) << "tile " << tile << " step " << step;
        // 199 is the lock value a fetched ART tile carries, in contrast to 255 for generated and
        // scratch tiles.
        EXPECT_EQ(tilelocks[tile], 199);
    }
    int loaded = 0;
    for (int t = 0; t < MAXTILES; t++) loaded += tilepixels[t] != nullptr;
    // Evicted tiles must have had their pointers cleared; with stale ones left in place the count
    // would reach 24.
    EXPECT_LT(loaded, 24);
    EXPECT_GT(evicted, 0);
}

TEST_F(TilesTest, EmptyAndOutOfRangeTilesFetchNothing) {
    writeart(0, 0, {support::blanktile(0, 8, 0), support::blanktile(8, 0, 0), support::blanktile(2, 2, 5)});
    ASSERT_EQ(loadpics(), 0);
    // Both ends of the range are tried, as neither number may be used as a table index.
    fetchtile(-1);
    fetchtile(MAXTILES);
    for (int t : {0, 1}) {
        fetchtile(t);
        EXPECT_EQ(tilepixels[t], nullptr);
        EXPECT_EQ(tilehaspixels(t), 0);
    }
    EXPECT_EQ(tilehaspixels(-1), 0);
    EXPECT_EQ(tilehaspixels(MAXTILES), 0);
    // Tile 2 was not fetched before, so tilehaspixels() must load it itself; the next line reads
    // the pixels it brought in.
    EXPECT_EQ(tilehaspixels(2), 1);
    EXPECT_EQ(tilepixels[2][3], 5);
}

TEST_F(TilesTest, ATileCutShortByItsFileReadsBlankPastTheEnd) {
    ArtTile a = support::noisetile(10, 10, 3, 1, 200), b = support::noisetile(10, 10, 4, 1, 200);
    std::vector<uint8_t> bytes = support::artfile(0, {a, b});
    // Each tile has 100 bytes, so cutting 30 leaves the second one its first 70.
    bytes.resize(bytes.size() - 30);
    ASSERT_TRUE(support::writefile("tiles000.art", bytes));
    ASSERT_EQ(loadpics(), 0);
    // The short tile goes first, so that the fetch of tile 0 follows a read that ran into the end
    // of the file.
    fetchtile(1);
    ASSERT_NE(tilepixels[1], nullptr);
    EXPECT_EQ(std::memcmp(tilepixels[1], b.pixels.data(), 70), 0);
    for (int i = 70; i < 100; i++) EXPECT_EQ(tilepixels[1][i], 0);
    fetchtile(0);  // back to the start after the short read
    EXPECT_TRUE(pixelsequal(0, a));
}

// A sized tile with no ART file to read from is blank, and its neighbour in
// the cache stays untouched.
TEST_F(TilesTest, ATileWithoutItsArtFileReadsBlank) {
    ASSERT_EQ(loadpics(), 0);  // no ART files at all
    uint8_t* neighbour = makescratchtile(937, 128);  // all of the cache but its last 64 bytes
    ASSERT_NE(neighbour, nullptr);
    // Marks the byte just before the free space, where a write starting too early would show.
    neighbour[937 * 128 - 1] = 0xAB;
    // 8 x 8 is exactly the 64 bytes left over, as 937 * 128 = 119936. The tile must therefore land
    // right behind the neighbour.
    definetilesize(100, 8, 8, 0);
    fetchtile(100);
    ASSERT_EQ(tilepixels[100], neighbour + 937 * 128);
    EXPECT_EQ(neighbour[937 * 128 - 1], 0xAB);
    for (int i = 0; i < 64; i++) EXPECT_EQ(tilepixels[100][i], 0);
}

TEST_F(TilesTest, GeneratedTilesAreBlankOrExpandedFromTheirCompressedCopy) {
    ASSERT_EQ(loadpics(), 0);
    definetilesize(300, 20, 10, 0);
    // A size of -1 without a copy marks a generated tile that starts blank.
    tilecompressedsize[300] = -1;
    EXPECT_EQ(tilehaspixels(300), 1);
    for (int i = 0; i < 200; i++) ASSERT_EQ(tilepixels[300][i], 0);
    EXPECT_EQ(tilelocks[300], 255);
    uint8_t* first = tilepixels[300];
    // A second fetch must neither move nor clear the block, because a generated tile has no file
    // to read it back from.
    fetchtile(300);  // already there: kept
    EXPECT_EQ(tilepixels[300], first);

    ArtTile source = support::bricktile(30, 20, 10, 5, 40, 41);
    // The bound is the worst-case packed size of the 30 x 20 = 600 source bytes, so compression
    // cannot fail for lack of room.
    int bound = LZ4_compressBound(600);
    auto* copy = static_cast<uint8_t*>(std::malloc(size_t(bound)));
    int packed = LZ4_compress_default(reinterpret_cast<const char*>(source.pixels.data()), reinterpret_cast<char*>(copy),
                                      600, bound);
    ASSERT_GT(packed, 0);
    definetilesize(301, 30, 20, 0);
    // The allocated buffer is handed to the table here; the test does not free it and expects the
    // entry to be null after the fetch.
    tilecompressedcopy[301] = copy;
    tilecompressedsize[301] = packed;
    fetchtile(301);
    EXPECT_TRUE(pixelsequal(301, source));
    EXPECT_EQ(tilecompressedcopy[301], nullptr);
    EXPECT_EQ(tilelocks[301], 255);
    fetchtile(301);  // the copy is gone and the pixels stay
    EXPECT_TRUE(pixelsequal(301, source));

    // A copy that does not expand to the tile's size gives a blank tile.
    definetilesize(302, 30, 21, 0);
    tilecompressedcopy[302] = static_cast<uint8_t*>(std::malloc(size_t(bound)));
    tilecompressedsize[302] = LZ4_compress_default(reinterpret_cast<const char*>(source.pixels.data()),
                                                   reinterpret_cast<char*>(tilecompressedcopy[302]), 600, bound);
    EXPECT_EQ(tilehaspixels(302), 1);
    for (int i = 0; i < 630; i++) ASSERT_EQ(tilepixels[302][i], 0);
    EXPECT_EQ(tilecompressedcopy[302], nullptr);
}

TEST_F(TilesTest, CopyTileRectWrapsTheSourceAndSkipsColour255) {
    // Source 4 x 3: pixel (x, y) = 10 x + y, except (1, 1) = 255.
    ArtTile src;
    src.width = 4;
    src.height = 3;
    // x is the outer loop because pixels are stored by column; (1, 1) is thus at 1 * 3 + 1.
    for (int x = 0; x < 4; x++)
        for (int y = 0; y < 3; y++) src.pixels.push_back(uint8_t(10 * x + y));
    src.pixels[1 * 3 + 1] = 255;
    writeart(0, 0, {src, support::blanktile(6, 5, 99)});
    ASSERT_EQ(loadpics(), 0);

    // Copies 5 x 4 pixels from (3, 2) of tile 0 to (2, 1) of tile 1. The target columns would be
    // 2..6, but the tile is 6 wide, so the last one is cut off.
    copytilerect(0, 3, 2, 5, 4, 1, 2, 1);
    ASSERT_NE(tilepixels[1], nullptr);
    for (int x = 0; x < 6; x++)
        for (int y = 0; y < 5; y++) {
            int want = 99;
            int c = x - 2, r = y - 1;
            if (c >= 0 && c < 5 && r >= 0 && r < 4) {
                // Target (2, 1) takes source (3, 2), which is 32. Target (4, 3) has c = 2 and r =
                // 2 and wraps to (1, 1), the 255 pixel, so it keeps its 99.
                int sx = (3 + c) % 4, sy = (2 + r) % 3;
                if (!(sx == 1 && sy == 1)) want = 10 * sx + sy;
            }
            EXPECT_EQ(tilepixels[1][x * 5 + y], want) << x << "," << y;
        }
    EXPECT_EQ(tilelocks[0], 199);
    EXPECT_EQ(tilelocks[1], 199);

    // Negative destination and start beyond the source both wrap into place.
    std::vector<uint8_t> before(tilepixels[1], tilepixels[1] + 30);
    copytilerect(0, 7, -1, 3, 2, 1, -2, -1);  // only (0, 0) lands: source (3 + 2, 2 + 1) wraps to (1, 0)
    EXPECT_EQ(tilepixels[1][0], 10);
    EXPECT_EQ(std::memcmp(tilepixels[1] + 1, before.data() + 1, 29), 0);
    // An empty rectangle and a missing destination have no result to compare; the calls just have
    // to return.
    copytilerect(0, 0, 0, 0, 3, 1, 0, 0);
    copytilerect(0, 0, 0, 4, 3, 9000, 0, 0);  // no such destination
}

TEST_F(TilesTest, CopyTileRectKeepsTheSourceWhileFetchingTheDestination) {
    // A, B and the source fill the 120000-byte cache; the destination evicts
    // the block nearest the end, which would be the source unless it is held.
    writeart(0, 0,
             {support::noisetile(200, 200, 1), support::noisetile(200, 200, 2), support::noisetile(200, 200, 3, 0, 255),
              support::blanktile(200, 200, 7)});
    ASSERT_EQ(loadpics(), 0);
    fetchtile(0);
    fetchtile(1);
    // Tiles 0 and 1 already take 80000 bytes, so the source fills the last 40000 and tile 3 then
    // has to evict something.
    copytilerect(2, 0, 0, 200, 200, 3, 0, 0);
    ASSERT_NE(tilepixels[2], nullptr);
    ASSERT_NE(tilepixels[3], nullptr);
    // Whole tiles can match only if the source has no pixel of 255: the copy would skip it and
    // leave a 7.
    EXPECT_EQ(std::memcmp(tilepixels[3], tilepixels[2], 40000), 0);
    EXPECT_EQ(tilelocks[2], 199);
    EXPECT_EQ(tilelocks[3], 199);
}

TEST_F(TilesTest, ScratchTile) {
    ASSERT_EQ(loadpics(), 0);
    EXPECT_EQ(makescratchtile(0, 10), nullptr);
    EXPECT_EQ(makescratchtile(10, -1), nullptr);
    EXPECT_EQ(makescratchtile(400, 400), nullptr);  // larger than the cache
    // A leftover animation word, so that the zero expected below proves that making the tile
    // clears it.
    tileanims[SCRATCHTILE] = 0x1234;
    // Made again and again without filling the cache with old pinned blocks.
    for (int i = 0; i < 50; i++) ASSERT_NE(makescratchtile(200, 150), nullptr);
    uint8_t* p = makescratchtile(64, 32);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(tilepixels[SCRATCHTILE], p);
    EXPECT_EQ(tilewidths[SCRATCHTILE], 64);
    EXPECT_EQ(tileheights[SCRATCHTILE], 32);
    EXPECT_EQ(tileanims[SCRATCHTILE], 0u);
    EXPECT_EQ(tilelocks[SCRATCHTILE], 255);
    EXPECT_EQ(tilesizelog2[SCRATCHTILE], 6 | (5 << 4));
    for (int i = 0; i < 64 * 32; i++) p[i] = uint8_t(i);
    // The tile is 64 x 32, not square, so rotating must leave it as it is.
    rotatescratchtile();
    for (int i = 0; i < 64 * 32; i++) ASSERT_EQ(p[i], uint8_t(i));

    p = makescratchtile(16, 16);
    for (int x = 0; x < 16; x++)
        for (int y = 0; y < 16; y++) p[x * 16 + y] = uint8_t(x * 16 + y);
    // On a square tile x and y are swapped: p[16], which is (1, 0), held 16 and now holds 1.
    rotatescratchtile();
    for (int x = 0; x < 16; x++)
        for (int y = 0; y < 16; y++) ASSERT_EQ(p[x * 16 + y], uint8_t(y * 16 + x));
}

TEST_F(TilesTest, DefineTileSizeSetsTheLogClasses) {
    struct Case {
        int width, height;
        // Width class in the low half and height class in the high half, rounded down and at least
        // 1: 32767 gives 14, while 0 and 1 both give 1.
        uint8_t log2;
    } cases[] = {{64, 3, 6 | (1 << 4)}, {0, 1, 1 | (1 << 4)}, {2, 4, 1 | (2 << 4)}, {32767, 5, 14 | (2 << 4)}};
    for (const Case& c : cases) {
        definetilesize(77, c.width, c.height, 9);
        EXPECT_EQ(tilewidths[77], c.width);
        EXPECT_EQ(tileheights[77], c.height);
        EXPECT_EQ(tileanims[77], 9u);
        EXPECT_EQ(tilesizelog2[77], c.log2) << c.width << "x" << c.height;
    }
    // The width checked next is the one left by the last case above, so that case must stay last
    // or the number must change with it.
    definetilesize(77, 40000, 1, 0);  // beyond a tile's size: ignored
    EXPECT_EQ(tilewidths[77], 32767);
    definetilesize(MAXTILES, 1, 1, 0);
}

TEST_F(TilesTest, AnimationOffsets) {
    struct Case {
        // Bits 0..5 hold the frame count, bits 6 and 7 the kind and the bits from 24 the speed.
        // 0x0F0000BF is therefore 63 frames, kind 2, speed 15.
        uint32_t word;
        int32_t clock;
        // The clock is first shifted right by the speed. With 4 frames, oscillating repeats every
        // 8 steps, so 5 gives 8 - 5 = 3; forward and backward repeat every 5, and backward negates
        // the result.
        int32_t offset;
    } cases[] = {
        {0x00000000, 99, 0},                          // not animated
        {0x000000C0, 99, 0},                          // a kind but no frames
        {0x00000004, 99, 0},                          // frames but kind 0
        {0x00000044, 0, 0},   {0x00000044, 3, 3},     // oscillate over 4 frames
        {0x00000044, 4, 4},   {0x00000044, 5, 3},   {0x00000044, 7, 1},  {0x00000044, 8, 0},
        {0x00000084, 4, 4},   {0x00000084, 5, 0},     // forward: t mod 5
        {0x000000C4, 2, -2},  {0x000000C4, 5, 0},     // backward
        {0x02000084, 13, 3},                          // speed 2: clock >> 2
        {0x0F0000BF, 0x7FFFFFFF, 0xFFFF % 64},        // 63 frames, speed 15
    };
    for (const Case& c : cases) {
        tileanims[5] = c.word;
        animclock = c.clock;
        EXPECT_EQ(tileanimoffset(5), c.offset) << std::hex << c.word << " at " << std::dec << c.clock;
    }
    // A tile number past the table gives offset 0, as for a tile without animation.
    EXPECT_EQ(tileanimoffset(MAXTILES), 0);
}

TEST_F(TilesTest, KvxFilesLoadTheirLevelsIntoTheCurrentSlot) {
    ASSERT_EQ(loadpics(), 0);
    std::array<uint8_t, 768> palette{};
    std::vector<uint8_t> level0 = support::kvxlevel(support::ballmodel(6, 40));
    std::vector<uint8_t> level1 = support::kvxlevel(support::boxmodel(3, 4, 5, 41));
    ASSERT_TRUE(support::writefile("ball.kvx", support::kvxfile({level0, level1}, palette)));
    ASSERT_EQ(support::loadkvxinto(12, "ball.kvx"), 0);
    ASSERT_NE(voxelmips[12][0], nullptr);
    ASSERT_NE(voxelmips[12][1], nullptr);
    // The file has two levels, so the third entry of the slot must stay null.
    EXPECT_EQ(voxelmips[12][2], nullptr);
    EXPECT_EQ(voxellocks[12][0], 200);
    // A level is kept byte for byte as in the file, its size and offset tables included.
    EXPECT_EQ(std::memcmp(voxelmips[12][0], level0.data(), level0.size()), 0);
    EXPECT_EQ(std::memcmp(voxelmips[12][1], level1.data(), level1.size()), 0);
    EXPECT_EQ(loadkvxfile("missing.kvx"), -1);
}

TEST_F(TilesTest, KvxSizesAndOffsetsAreChecked) {
    ASSERT_EQ(loadpics(), 0);
    std::array<uint8_t, 768> palette{};
    std::vector<uint8_t> good = support::kvxlevel(support::ballmodel(4, 40));
    auto set32 = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
        std::memcpy(&b[at], &v, 4);
        return b;
    };
    auto set16 = [](std::vector<uint8_t> b, size_t at, uint16_t v) {
        std::memcpy(&b[at], &v, 2);
        return b;
    };
    // A level starts with 24 bytes, then nine 32-bit x offsets for its 8 columns. The 16-bit cell
    // offsets follow at 60, nine to a column.
    const size_t xoffsets = 24, celloffsets = 24 + 4 * 9;
    // The first slab of the middle cell (4, 4) made taller than its cell.
    std::vector<uint8_t> tallslab = good;
    uint32_t column;
    uint16_t cell;
    // x offsets count from the start of the x offset table and cell offsets from the start of
    // their column, so xoffsets + column + cell is the first slab of the cell.
    std::memcpy(&column, &good[xoffsets + 4 * 4], 4);
    std::memcpy(&cell, &good[celloffsets + 2 * (4 * 9 + 4)], 2);
    // The second byte of a slab is its height.
    tallslab[xoffsets + column + cell + 1] = 250;
    struct Case {
        const char* what;
        // Position 0 of a whole file is the size word before the first level, while position 0 of
        // a level is its x size and 4 its y size.
        std::vector<uint8_t> file;
    } cases[] = {
        {"size beyond the file", set32(support::kvxfile({good}, palette), 0, uint32_t(good.size() + 1))},
        {"negative size", set32(support::kvxfile({good}, palette), 0, uint32_t(-8))},
        {"size below the header", set32(support::kvxfile({good}, palette), 0, 8)},
        {"no palette", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"zero x size", support::kvxfile({set32(good, 0, 0)}, palette)},
        {"huge y size", support::kvxfile({set32(good, 4, 0x10000000)}, palette)},
        {"x offset beyond the data", support::kvxfile({set32(good, xoffsets + 4 * 8, uint32_t(good.size()))}, palette)},
        {"x offsets backwards", support::kvxfile({set32(good, xoffsets + 4 * 3, 0)}, palette)},
        {"cell offset beyond its column", support::kvxfile({set16(good, celloffsets + 2 * 8, 0xFFFF)}, palette)},
        {"slab height beyond its cell", support::kvxfile({tallslab}, palette)},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(support::writefile("bad.kvx", c.file));
        EXPECT_EQ(support::loadkvxinto(3, "bad.kvx"), -1) << c.what;
        // The cases share slot 3, so a refused file has to leave it empty for the next one.
        EXPECT_EQ(voxelmips[3][0], nullptr) << c.what;
    }
    // A bad second level keeps the first.
    ASSERT_TRUE(support::writefile("half.kvx", support::kvxfile({good, set32(good, 0, 0)}, palette)));
    EXPECT_EQ(support::loadkvxinto(4, "half.kvx"), 0);
    EXPECT_NE(voxelmips[4][0], nullptr);
    EXPECT_EQ(voxelmips[4][1], nullptr);
    // The same file has just loaded into slot 4, so the refusal comes from the slot number.
    EXPECT_EQ(support::loadkvxinto(MAXVOXELS, "half.kvx"), -1);
}

}  // namespace
