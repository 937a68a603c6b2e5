#include "platform/cache.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

alignas(16) uint8_t memory[1 << 20];

// A block as the table shows it: length, lock value, whether it is free.
struct Span {
    int32_t length;
    int lock;
    bool free;
    bool operator==(const Span&) const = default;
};

std::vector<Span> table() {
    int32_t n;
    const cacheentry_t* e = cachetable(&n);
    std::vector<Span> runs;
    for (int32_t i = 0; i < n; i++) runs.push_back({e[i].length, int(*e[i].lock), e[i].owner == nullptr});
    return runs;
}

std::ostream& operator<<(std::ostream& os, const Span& r) {
    return os << "{" << r.length << "," << r.lock << (r.free ? ",free}" : "}");
}

// One caller of the cache: its pointer variable and its lock byte.
struct User {
    void* block = nullptr;
    uint8_t lock = 0;
    void take(int32_t bytes, uint8_t value) {
        lock = value;
        ALLOCACHE(&block, bytes, &lock);
    }
};

int32_t offsetof_block(const User& u) { return int32_t(static_cast<uint8_t*>(u.block) - memory); }

TEST(Cache, AllocationsRoundUpToSixteen) {
    struct Case {
        int32_t bytes, taken;
    } cases[] = {{1, 16}, {16, 16}, {17, 32}, {0, 16}, {1000, 1008}};
    for (const auto& c : cases) {
        initcache(memory, 1024);
        User u;
        u.take(c.bytes, 5);
        EXPECT_EQ(table(), (std::vector<Span>{{c.taken, 5, false}, {1024 - c.taken, 0, true}})) << c.bytes;
        EXPECT_EQ(u.block, memory);
    }
}

TEST(Cache, LockCostsFollowTheFactorTable) {
    initcache(memory, 1024);
    struct Case {
        int32_t lock, length, cost;
    } cases[] = {{1, 65536, 41}, {199, 16, 4097}, {1, 0, 20}, {199, 0, 4096}, {100, 65536, 81}};
    for (const auto& c : cases) EXPECT_EQ(cachelockcost(c.lock, c.length), c.cost) << c.lock << " " << c.length;
}

TEST(Cache, CheapestBlockIsEvictedAndOnlyItsOwnerNulled) {
    initcache(memory, 64);
    User cheap, dear, next;
    cheap.take(32, 1);
    dear.take(32, 199);
    EXPECT_EQ(offsetof_block(cheap), 0);
    EXPECT_EQ(offsetof_block(dear), 32);
    next.take(32, 200);
    EXPECT_EQ(cheap.block, nullptr);
    EXPECT_EQ(offsetof_block(dear), 32);
    EXPECT_EQ(offsetof_block(next), 0);
    EXPECT_EQ(table(), (std::vector<Span>{{32, 200, false}, {32, 199, false}}));
}

TEST(Cache, EqualCostsGoToTheBlockNearestTheEnd) {
    initcache(memory, 64);
    User first, second, next;
    first.take(32, 5);
    second.take(32, 5);
    next.take(32, 5);
    EXPECT_EQ(second.block, nullptr);
    EXPECT_EQ(offsetof_block(first), 0);
    EXPECT_EQ(offsetof_block(next), 32);
}

TEST(Cache, PinnedBlocksAreNeverEvictedAndLocksAreReadLive) {
    initcache(memory, 64);
    User a, b, c;
    a.take(32, 1);
    b.take(32, 1);
    b.lock = 200;  // the caller pins b after the allocation
    c.take(32, 7);
    EXPECT_EQ(a.block, nullptr);
    EXPECT_EQ(offsetof_block(b), 32);
    EXPECT_EQ(offsetof_block(c), 0);
    EXPECT_EQ(table(), (std::vector<Span>{{32, 7, false}, {32, 200, false}}));
}

TEST(Cache, ExactFreeEntryAtTheEndIsUsedWithoutEviction) {
    initcache(memory, 96);
    User a, b, c, d;
    a.take(32, 1);
    b.take(32, 1);
    c.take(32, 1);
    evictcacheentry(c.block);
    EXPECT_EQ(c.block, nullptr);
    d.take(32, 50);
    EXPECT_NE(a.block, nullptr);
    EXPECT_NE(b.block, nullptr);
    EXPECT_EQ(offsetof_block(d), 64);
    EXPECT_EQ(table(), (std::vector<Span>{{32, 1, false}, {32, 1, false}, {32, 50, false}}));
}

TEST(Cache, RemainderIsAppendedMergedOrInserted) {
    // [a48][free16]: the new 32 cannot start at the free entry (it would run
    // past the end), so it replaces a and its 16 left over join the free one.
    initcache(memory, 64);
    User a, b, c;
    a.take(48, 5);
    EXPECT_EQ(table(), (std::vector<Span>{{48, 5, false}, {16, 0, true}}));
    b.take(32, 5);
    EXPECT_EQ(a.block, nullptr);
    EXPECT_EQ(table(), (std::vector<Span>{{32, 5, false}, {32, 0, true}}));

    // [a48][b16]: the remainder goes into a new free entry between them.
    initcache(memory, 64);
    a.take(48, 5);
    b.take(16, 5);
    c.take(32, 5);
    EXPECT_EQ(a.block, nullptr);
    EXPECT_EQ(offsetof_block(b), 48);
    EXPECT_EQ(table(), (std::vector<Span>{{32, 5, false}, {16, 0, true}, {16, 5, false}}));

    // A run over several entries that ends the cache leaves one free tail.
    initcache(memory, 64);
    a.take(16, 3);
    b.take(16, 3);
    User d, e;
    d.take(32, 3);
    e.take(40, 9);  // 48 bytes: must cover b (16) and d (32), or a, b and part of d
    EXPECT_EQ(offsetof_block(e), 16);
    EXPECT_EQ(b.block, nullptr);
    EXPECT_EQ(d.block, nullptr);
    EXPECT_EQ(offsetof_block(a), 0);
    EXPECT_EQ(table(), (std::vector<Span>{{16, 3, false}, {48, 9, false}}));
}

TEST(Cache, EvictionMergesWithTheFreeEntryBeforeElseAfter) {
    initcache(memory, 64);
    User a, b, c, d;
    a.take(16, 5);
    b.take(16, 5);
    c.take(16, 5);
    d.take(16, 5);
    evictcacheentry(b.block);
    EXPECT_EQ(table(), (std::vector<Span>{{16, 5, false}, {16, 0, true}, {16, 5, false}, {16, 5, false}}));
    evictcacheentry(c.block);  // joins the free entry before it
    EXPECT_EQ(table(), (std::vector<Span>{{16, 5, false}, {32, 0, true}, {16, 5, false}}));
    evictcacheentry(a.block);  // nothing free before it: joins the one after
    EXPECT_EQ(table(), (std::vector<Span>{{48, 0, true}, {16, 5, false}}));
    EXPECT_EQ(a.block, nullptr);

    int other;
    evictcacheentry(&other);  // no owner holds it
    evictcacheentry(nullptr);
    EXPECT_EQ(table(), (std::vector<Span>{{48, 0, true}, {16, 5, false}}));
    EXPECT_EQ(offsetof_block(d), 48);
}

TEST(Cache, AgeingLowersLocksTwoTo199ByOne) {
    initcache(memory, 48);
    User a, b, c;
    a.take(16, 2);
    b.take(16, 1);
    c.take(16, 200);
    for (int i = 0; i < 3; i++) agecachelocks();  // one entry per call with 3 entries
    EXPECT_EQ(a.lock, 1);
    EXPECT_EQ(b.lock, 1);
    EXPECT_EQ(c.lock, 200);
    for (int i = 0; i < 6; i++) agecachelocks();
    EXPECT_EQ(a.lock, 1);
    EXPECT_EQ(c.lock, 200);
}

TEST(Cache, AgeingVisitsASixteenthOfTheTablePerCallAndWraps) {
    initcache(memory, 32 * 16);
    std::vector<User> users(32);
    for (auto& u : users) u.take(16, 100);
    // 32 entries: 3 per call, backwards from the cursor (first entry 0),
    // wrapping to the last.
    agecachelocks();
    for (int i = 0; i < 32; i++) EXPECT_EQ(users[size_t(i)].lock, i == 0 || i >= 30 ? 99 : 100) << i;
    for (int i = 0; i < 10; i++) agecachelocks();  // 33 visits in all: entry 0 twice
    int lowered = 0, twice = 0;
    for (auto& u : users) {
        lowered += u.lock == 99;
        twice += u.lock == 98;
    }
    EXPECT_EQ(lowered, 31);
    EXPECT_EQ(twice, 1);
    EXPECT_EQ(users[0].lock, 98);
}

// Death tests print the dump on standard output; it is sent to standard
// error so that the expectations can see it.
void dumpondeath() { dup2(2, 1); }

TEST(CacheDeathTest, FullyPinnedCacheIsAllLockedUp) {
    auto run = [] {
        dumpondeath();
        initcache(memory, 64);
        User a, b;
        a.take(64, 200);
        b.take(16, 1);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(1),
        "0- ptr: 0x[0-9a-f]+, leng: 64, lock: 200\nCachesize = 64\nCacnum = 1\nCache length sum = 64\n"
        "(.|\n)*ERROR: CACHE SPACE ALL LOCKED UP!");
}

TEST(CacheDeathTest, LockOfZeroIsFatal) {
    auto run = [] {
        initcache(memory, 64);
        User a;
        a.take(16, 0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(1), "ALLOCACHE CALLED WITH LOCK OF 0!");
}

TEST(CacheDeathTest, BufferTooBigIsFatal) {
    struct Case {
        int32_t bytes;
    } cases[] = {{65}, {-16}, {INT32_MAX}};
    for (const auto& c : cases) {
        auto run = [&c] {
            dumpondeath();
            initcache(memory, 64);
            User a;
            a.take(c.bytes, 9);
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(1),
            "Cachesize: 64\n\\*Newhandle: 0x[0-9a-f]+, Newbytes: -?[0-9]+, \\*Newlock: 9\n"
            "0- ptr: NULL, leng: 64, lock: 0\n(.|\n)*ERROR: BUFFER TOO BIG TO FIT IN CACHE!")
            << c.bytes;
    }
}

TEST(CacheDeathTest, TooManyObjectsIsFatal) {
    static User users[MAXCACHEOBJECTS];
    auto fill = [](int32_t n) {
        initcache(memory, 16 * (MAXCACHEOBJECTS + 8));
        // Each allocation leaves the free tail as one more entry.
        for (int32_t i = 0; i < n; i++) users[i].take(16, 200);
        int32_t count;
        cachetable(&count);
        return count;
    };
    EXPECT_EQ(fill(MAXCACHEOBJECTS - 1), MAXCACHEOBJECTS);
    EXPECT_EXIT(fill(MAXCACHEOBJECTS), testing::ExitedWithCode(1),
                "Too many objects in cache! \\(cacnum > MAXCACHEOBJECTS\\)");
}

}  // namespace
