/*
 * Tests the on-disk texture cache, which keeps compressed textures in texture.cache and finds them
 * again through fixed-size records in texture.cacheindex. A test stores entries through the
 * fixture's store(), sometimes damages the files by hand, reloads the index and then looks up,
 * loads or fetches by name, effects and clamping. Fetches upload to a fake GL, so the uploaded
 * levels can be inspected. The cache works on the current folder and on global flags, which is why
 * the fixture changes directory and resets those flags before and after each test.
 */
#include "glrender/texcache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "glrender/glapi.h"
#include "glrender/glstate.h"
#include "glrender/textures.h"
#include "tests/glrender/consolelog.h"
#include "tests/support/fakegl.h"
#include "tests/support/support.h"

namespace {

constexpr int32_t kFormat = 0x83F0;  // the GL's own number for one compressed format
// One index record: a name field of 260 bytes and four 32-bit integers, 260 + 16 = 276.
constexpr size_t kRecord = 276;

struct levelsize {
    int32_t width, height, bytes;
};

// Each test starts in an empty folder with no index loaded.
class TexCache : public ::testing::Test {
protected:
    void SetUp() override {
        // With a null buffer getcwd allocates the path itself, so TearDown has to free it.
        previousdir = getcwd(nullptr, 0);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        ASSERT_TRUE(support::loadfakegl());
        polyresetsettings();
        // The limit is an exponent: 12 allows sides up to 4096, far above the 4-texel levels
        // stored here, so no level is dropped for size unless a test lowers it.
        gltexturemaxsize = 12;
        texcacheunloadindex();
        texcachedisabled = texcachereplace = 0;
        // Throws away whatever the setup logged, so that a test compares only its own messages.
        log.fresh();
        support::clearfakeglcalllog();
    }
    void TearDown() override {
        texcacheunloadindex();
        texcachedisabled = texcachereplace = 0;
        polyresetsettings();
        glapiunload();
        support::removefakegl();
        // Leaves the temporary folder before the fixture, and dir with it, is destroyed.
        EXPECT_EQ(chdir(previousdir), 0);
        std::free(previousdir);
    }

    // Stores an entry of a 10 x 6 picture whose level bytes count up from seed.
    int32_t store(const char* name, int32_t effects, int32_t flags, const std::vector<levelsize>& levels,
                  uint8_t seed = 1) {
        texcacheentry* e = texcacheallocentry(int32_t(levels.size()));
        // The entry gets heap copies of the name and of each level's bytes, and texcachefreeentry
        // below is the one place that releases them.
        e->name = strdup(name);
        e->effects = effects;
        e->flags = flags;
        e->format = kFormat;
        e->width = 10;
        e->height = 6;
        for (size_t i = 0; i < levels.size(); i++) {
            e->levels[i] = {levels[i].width, levels[i].height, levels[i].bytes,
                            static_cast<uint8_t*>(std::malloc(size_t(levels[i].bytes)))};
            // Seed 1 fills a level with 1, 2, 3 and so on, and each level starts again from the
            // seed, so a read-back byte tells both its position and which store it came from.
            for (int32_t b = 0; b < levels[i].bytes; b++) e->levels[i].data[b] = uint8_t(seed + b);
        }
        int32_t r = texcachestore(e);
        // The entry is freed whether or not the store succeeded; the call leaves ownership with
        // the caller.
        texcachefreeentry(e);
        return r;
    }
    static std::vector<uint8_t> bytesof(const char* name) { return support::readfile(name); }
    // Reads four bytes, lowest first, so 10 0 0 0 gives 10. There is no bounds check: callers
    // assert the file size first or know that it reaches at + 3.
    static int32_t int32at(const std::vector<uint8_t>& b, size_t at) {
        return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                       uint32_t(b[at + 3]) << 24);
    }
    // Rewrites the file with its first size bytes. A failed assertion in here returns only from
    // this helper, not from the test that called it.
    static void truncate(const char* name, size_t size) {
        std::vector<uint8_t> b = support::readfile(name);
        b.resize(size);
        ASSERT_TRUE(support::writefile(name, b));
    }

    support::TempDir dir;
    glrendertest::ConsoleLog log;
    char* previousdir = nullptr;
};

// Level sizes need not follow from width times height: the 1 x 1 level still takes 8 bytes. A
// stored entry takes 20 bytes of header plus 28, 20 and 20 for the levels, 88 in all.
const std::vector<levelsize> kThreeLevels = {{4, 4, 16}, {2, 2, 8}, {1, 1, 8}};

// Pins down the byte layout of both files, since a change to either would make existing caches
// unreadable. It also shows that a store updates the loaded index, as the entry is found without
// another load.
TEST_F(TexCache, FirstStoreMakesBothFilesWithTheEntryAtSixteen) {
    texcacheloadindex();
    EXPECT_EQ(log.fresh(), "");  // no files: an empty cache
    EXPECT_EQ(texcachereplace, 0);
    ASSERT_EQ(store("walls/brick.png", 2, 0x2F, kThreeLevels), 1);

    std::vector<uint8_t> cache = bytesof("texture.cache");
    ASSERT_EQ(cache.size(), 16u + 20 + (12 + 16) + (12 + 8) + (12 + 8));
    // The length 16 is given explicitly because the magic ends in a zero byte, at which a plain C
    // string would stop.
    EXPECT_EQ(std::string(cache.begin(), cache.begin() + 16), std::string("PolyrendTexStor\0", 16));
    EXPECT_EQ(int32at(cache, 16), 10);
    EXPECT_EQ(int32at(cache, 20), 6);
    // Only bits 1 and 8 of the flags reach the file: 0x2F becomes 9.
    EXPECT_EQ(int32at(cache, 24), 0x2F & 9);
    EXPECT_EQ(int32at(cache, 28), kFormat);
    EXPECT_EQ(int32at(cache, 32), 3);
    // The first level's header starts at 36 with width, height and byte count; its data follows at
    // 48.
    EXPECT_EQ(int32at(cache, 36), 4);
    EXPECT_EQ(int32at(cache, 44), 16);
    EXPECT_EQ(cache[48], 1);
    EXPECT_EQ(cache[48 + 15], 16);

    std::vector<uint8_t> index = bytesof("texture.cacheindex");
    ASSERT_EQ(index.size(), 16u + kRecord);
    EXPECT_EQ(std::string(index.begin(), index.begin() + 16), std::string("PolyrendTexIndx\0", 16));
    std::string name(index.begin() + 16, index.begin() + 16 + 260);
    EXPECT_EQ(name, std::string("walls/brick.png") + std::string(260 - 15, '\0'));
    EXPECT_EQ(int32at(index, 16 + 260), 2);
    // The index keeps just the clamping bit of the flags, 0x2F & 1, because that bit is part of
    // the key.
    EXPECT_EQ(int32at(index, 16 + 264), 1);
    // Offset of the entry in texture.cache, directly behind the 16-byte magic.
    EXPECT_EQ(int32at(index, 16 + 268), 16);
    EXPECT_EQ(int32at(index, 16 + 272), 0);
    EXPECT_EQ(texcachehasentry("walls/brick.png", 2, 1), 1);
    EXPECT_EQ(texcachehasentry("walls/Brick.png", 2, 1), 0);  // names match byte for byte

    texcacheentry* e = texcacheloadentry("walls/brick.png", 2, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, "walls/brick.png");
    EXPECT_EQ(e->levelcount, 3);
    EXPECT_EQ(e->levels[1].bytes, 8);
    EXPECT_EQ(e->levels[2].data[7], 8);
    texcachefreeentry(e);
}

TEST_F(TexCache, LaterRecordOfAKeyWinsAndEffectsAndClampingMakeSeparateKeys) {
    ASSERT_EQ(store("a.png", 0, 0, kThreeLevels), 1);
    ASSERT_EQ(store("a.png", 0, 0, kThreeLevels, 50), 1);
    // The first entry starts at 16 and takes 88 bytes, so the second one starts at 104.
    const int32_t second = 16 + 20 + 28 + 20 + 20;
    texcacheloadindex();
    // The entry count covers each record read, including the older one that the second record of
    // the same key replaces.
    EXPECT_EQ(log.fresh(), "PolyrendTexCache: cache index loaded (2 entries, 1 old entries skipped)\n");
    ASSERT_NE(texcachefindindex("a.png", 0, 0), nullptr);
    EXPECT_EQ(texcachefindindex("a.png", 0, 0)->offset, second);

    ASSERT_EQ(store("a.png", 1, 0, kThreeLevels, 100), 1);
    ASSERT_EQ(store("a.png", 0, 1, kThreeLevels, 150), 1);
    texcacheloadindex();
    EXPECT_EQ(log.fresh(), "PolyrendTexCache: cache index loaded (4 entries, 1 old entries skipped)\n");
    struct Case {
        int32_t effects, clamp;
        uint8_t first;
    };
    // The seeds 50, 100 and 150 show which stored entry each key leads to.
    for (const Case& c : {Case{0, 0, 50}, Case{1, 0, 100}, Case{0, 1, 150}}) {
        texcacheentry* e = texcacheloadentry("a.png", c.effects, c.clamp);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->levels[0].data[0], c.first);
        texcachefreeentry(e);
    }
    EXPECT_EQ(texcachefindindex("a.png", 1, 1), nullptr);
}

TEST_F(TexCache, TruncatedIndexKeepsNothingAndTheNextStoreStartsAfresh) {
    ASSERT_EQ(store("a.png", 0, 0, kThreeLevels), 1);
    ASSERT_EQ(store("b.png", 0, 0, kThreeLevels), 1);
    // Leaves the first record whole and cuts the second after 100 of its 276 bytes.
    truncate("texture.cacheindex", 16 + kRecord + 100);
    texcacheloadindex();
    EXPECT_EQ(log.fresh(),
              "PolyrendTexCache: corrupt texture cache index detected, cache will be replaced\n"
              "PolyrendTexCache: cache index unloaded\n"
              "PolyrendTexCache: cache index loaded (1 entries, 0 old entries skipped)\n");
    EXPECT_EQ(texcachereplace, 1);
    EXPECT_EQ(texcachehasentry("a.png", 0, 0), 0);
    // Offset 16 is where a.png was stored, so a direct read is refused as well, not just the
    // lookup by name.
    EXPECT_EQ(texcachereadentry(16), nullptr);

    ASSERT_EQ(store("c.png", 0, 0, kThreeLevels), 1);
    EXPECT_EQ(texcachereplace, 0);
    // 104 bytes hold the magic and a single entry: the store began new files instead of appending
    // to the old ones.
    EXPECT_EQ(bytesof("texture.cache").size(), 16u + 20 + 28 + 20 + 20);
    EXPECT_EQ(bytesof("texture.cacheindex").size(), 16u + kRecord);
    texcacheloadindex();
    EXPECT_EQ(log.fresh(),
              "PolyrendTexCache: cache index loaded (1 entries, 0 old entries skipped)\n");
    EXPECT_EQ(texcachehasentry("c.png", 0, 0), 1);
}

TEST_F(TexCache, DamagedOrMissingFilesAreReplaced) {
    struct Case {
        const char* what;
        void (*damage)();
    };
    // Each case spoils one file in a way that shows when the index is loaded, before any record is
    // read. The written cache magic differs in its last letter and lacks the closing zero.
    const Case cases[] = {
        {"cache renamed away", [] { std::rename("texture.cache", "elsewhere"); }},
        {"cache magic", [] { ASSERT_TRUE(support::writefile("texture.cache", std::string("PolyrendTexStoX"))); }},
        {"index magic", [] { truncate("texture.cacheindex", 10); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from no files and no pending replacement, so the outcome can't depend
        // on the case before.
        std::remove("texture.cache");
        std::remove("texture.cacheindex");
        texcachereplace = 0;
        ASSERT_EQ(store("a.png", 0, 0, kThreeLevels), 1);
        c.damage();
        texcacheloadindex();
        EXPECT_EQ(log.fresh(), "PolyrendTexCache: texture cache will be replaced\n");
        EXPECT_EQ(texcachereplace, 1);
        EXPECT_EQ(texcachehasentry("a.png", 0, 0), 0);
        ASSERT_EQ(store("b.png", 0, 0, kThreeLevels), 1);
        EXPECT_EQ(bytesof("texture.cacheindex").size(), 16u + kRecord);
        // The offset in the only record is 16 again, so the cache file was restarted together with
        // the index.
        EXPECT_EQ(int32at(bytesof("texture.cacheindex"), 16 + 268), 16);
    }
}

TEST_F(TexCache, DamagedEntryIsReportedAndTheIndexDropped) {
    ASSERT_EQ(store("a.png", 0, 0, kThreeLevels), 1);
    texcacheloadindex();
    // Keeps the first level whole but just 5 of the 12 header bytes of the second.
    truncate("texture.cache", 16 + 20 + 28 + 5);
    log.fresh();
    pthpic pic{};
    EXPECT_EQ(texcachefetch("a.png", &pic, 0, 0), -1);
    EXPECT_EQ(log.fresh(),
              "PolyrendTexCache: corrupt texture cache detected, cache will be replaced\n"
              "PolyrendTexCache: cache index unloaded\n");
    EXPECT_EQ(texcachereplace, 1);
    EXPECT_EQ(texcachefindindex("a.png", 0, 0), nullptr);
    // Nothing was uploaded although the first level was complete: an entry has to be read in full
    // before the GL sees any of it.
    EXPECT_TRUE(support::fakegltexlevels().empty());
}

TEST_F(TexCache, FetchUploadsTheStoredLevelsFromTheFirstOneWithinTheLimits) {
    ASSERT_EQ(store("a.png", 0, 8, kThreeLevels), 1);
    texcacheloadindex();
    struct Case {
        int32_t miplevel, maxsize, flags;
        int32_t firstwidth, uploads;
    };
    // The size limit is an exponent too: 1 allows sides of 2, so the 4 x 4 level is skipped and
    // two levels remain.
    const Case cases[] = {
        {0, 12, 0, 4, 3},
        {1, 12, 0, 2, 2},
        {1, 12, 0x20, 4, 3},  // full resolution
        {0, 1, 0x20, 2, 2},   // the size limit holds even then
        {9, 12, 0, 1, 1},     // never past the last level
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.miplevel * 100 + c.maxsize);
        gltexturemiplevel = c.miplevel;
        gltexturemaxsize = c.maxsize;
        support::clearfakeglcalllog();
        pthpic pic{};
        // A flag set beforehand, to show that the fetch replaces the flags with the stored 8
        // rather than adding to them.
        pic.flags = 0x80;
        ASSERT_EQ(texcachefetch("a.png", &pic, c.flags, 0), 0);
        EXPECT_NE(pic.glpic, 0u);
        // The size of the stored first level, reported even when the upload starts at a smaller
        // one.
        EXPECT_EQ(pic.sizx, 4);
        EXPECT_EQ(pic.tsizx, 10);
        EXPECT_EQ(pic.tsizy, 6);
        EXPECT_EQ(pic.flags, 8);
        const std::vector<support::fakegltexlevel>& up = support::fakegltexlevels();
        ASSERT_EQ(int32_t(up.size()), c.uploads);
        EXPECT_EQ(up[0].width, c.firstwidth);
        // Uploaded levels are renumbered from 0, so the GL gets a full chain whichever stored
        // level comes first.
        EXPECT_EQ(up[0].level, 0);
        EXPECT_EQ(up[0].internalformat, kFormat);
        EXPECT_EQ(up[0].texture, pic.glpic);
        EXPECT_EQ(up.back().level, c.uploads - 1);
    }
}

TEST_F(TexCache, EntriesThatMakeNoTextureAreRefused) {
    ASSERT_EQ(store("empty.png", 0, 0, {}), 1);
    ASSERT_EQ(store("a.png", 0, 0, kThreeLevels), 1);
    texcacheloadindex();
    pthpic pic{};
    EXPECT_EQ(texcachefetch("empty.png", &pic, 0, 0), -1);  // no levels
    EXPECT_EQ(texcachefetch("other.png", &pic, 0, 0), -1);  // not in the index
    EXPECT_EQ(texcachefetch("a.png", &pic, 1, 0), -1);      // stored unclamped
    support::setfakeglerroron("glCompressedTexImage2DARB", GL_INVALID_ENUM);
    EXPECT_EQ(texcachefetch("a.png", &pic, 0, 0), -1);
    support::setfakeglerroron("", 0);
    // The same entry works once the GL error is gone, so a refused upload leaves the index loaded.
    EXPECT_EQ(texcachefetch("a.png", &pic, 0, 0), 0);
    texcachedisabled = 1;
    EXPECT_EQ(texcachefetch("a.png", &pic, 0, 0), -1);
    EXPECT_EQ(store("b.png", 0, 0, kThreeLevels), 0);
}

TEST_F(TexCache, IndexNameOfFullLengthIsReadTerminated) {
    // std::end of the literal lies behind its terminating zero, which makes the magic 16 bytes.
    std::vector<uint8_t> index(std::begin("PolyrendTexIndx"), std::end("PolyrendTexIndx"));
    // Fills the name field completely, leaving no zero in the file to end the string; the reader
    // has to add one.
    std::string name(260, 'n');
    support::putbytes(index, name.data(), name.size());
    for (int32_t v : {0, 0, 16, 0}) support::put32(index, uint32_t(v));
    ASSERT_TRUE(support::writefile("texture.cacheindex", index));
    // The magic alone is enough here, as loading the index doesn't look at the entries it points
    // to.
    ASSERT_TRUE(support::writefile("texture.cache", std::string("PolyrendTexStor", 16)));
    texcacheloadindex();
    EXPECT_EQ(log.fresh(), "PolyrendTexCache: cache index loaded (1 entries, 0 old entries skipped)\n");
    EXPECT_EQ(texcachehasentry(name.c_str(), 0, 0), 1);
}

TEST_F(TexCache, UnwritableFolderDisablesTheCache) {
    // No ordinary file can be created in /proc, not even by root, so opening the cache for writing
    // fails.
    ASSERT_EQ(chdir("/proc"), 0);
    EXPECT_EQ(store("a.png", 0, 0, kThreeLevels), 0);
    EXPECT_EQ(log.fresh(), "PolyrendTexCache: error opening texture.cache, texture cache disabled\n");
    EXPECT_EQ(texcachedisabled, 1);
    EXPECT_EQ(store("a.png", 0, 0, kThreeLevels), 0);
    // A disabled cache returns before trying the file, so the error is logged once and not for
    // each texture.
    EXPECT_EQ(log.fresh(), "");
    // Invalidating enables the cache again and marks the files for replacement.
    texcacheinvalidate();
    EXPECT_EQ(texcachedisabled, 0);
    EXPECT_EQ(texcachereplace, 1);
}

}  // namespace
