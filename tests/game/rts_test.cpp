// RTS sound lumps: directory checks on files made by the writer, names, the
// lazily cached lumps with their lock bytes, and hostile lump numbers.
#include "game/rts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/gamesound.h"
#include "game/statusbar.h"
#include "platform/cache.h"
#include "platform/groupfile.h"
#include "tests/support/rtswriter.h"
#include "tests/support/support.h"

namespace {

using support::RtsLump;

// Fills the buffer with a pattern stepping by 7, cut to eight bits, so bytes(3, 1) is 1, 8, 15. As
// 7 and 256 share no factor, the pattern repeats only after 256 bytes, and data read from a
// slightly wrong offset compares unequal.
std::vector<uint8_t> bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; i++) out[i] = uint8_t(seed + i * 7);
    return out;
}

class Rts : public ::testing::Test {
protected:
    // The working directory changes first because the tests open their files by bare name. The
    // cache gets memory owned by the fixture, which has to stay in place for as long as lumps are
    // cached in it.
    void SetUp() override {
        ASSERT_TRUE(getcwd(savedcwd, sizeof savedcwd));
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        resetfilesystem();
        cachememory.assign(cachesize, 0);
        initcache(cachememory.data(), cachesize);
        RTS_Reset();
    }
    // Runs before the members are destroyed, so lumps and sounds are reset while cachememory still
    // exists, and the process leaves dir before dir goes.
    void TearDown() override {
        RTS_Reset();
        resetgamesounds();
        resetfilesystem();
        EXPECT_EQ(chdir(savedcwd), 0);
    }
    // Writes the file and starts the lumps from it; the log text.
    std::string start(const std::vector<uint8_t>& file, const char* name = "KOVO.RTS") {
        EXPECT_TRUE(support::writefile(dir.file(name), file));
        testing::internal::CaptureStdout();
        RTS_Startup(name);
        return testing::internal::GetCapturedStdout();
    }

    static constexpr int32_t cachesize = 65536;
    support::TempDir dir;
    std::vector<uint8_t> cachememory;
    char savedcwd[4096];
};

TEST_F(Rts, DirectoryIsReadOrTheFileRefused) {
    // The empty lump TWO is deliberate: a size of zero is valid and the "many lumps" case counts
    // it.
    const std::vector<RtsLump> many = {{"ZERO", bytes(10, 1)}, {"ONE", bytes(20, 2)}, {"TWO", bytes(0, 3)},
                                       {"THREE", bytes(300, 4)}};
    std::vector<uint8_t> countpastend = support::makertsfile(many);
    // One more than the four entries written.
    support::putle32(countpastend, support::RTS_COUNTOFFSET, 5);
    std::vector<uint8_t> hugecount = support::makertsfile(many);
    // With the 16-byte directory entries of a WAD file this count comes to 0x100000000 bytes,
    // which wraps to 0 in 32 bits, so a check done in 32-bit arithmetic would let it through.
    support::putle32(hugecount, support::RTS_COUNTOFFSET, 0x10000000);
    std::vector<uint8_t> negativesize = support::makertsfile(many);
    support::putle32(negativesize, support::rtssizefield(negativesize, 1), -20);
    std::vector<uint8_t> lumppastend = support::makertsfile(many);
    support::putle32(lumppastend, support::rtssizefield(lumppastend, 3), 100000);
    std::vector<uint8_t> negativecount = support::makertsfile(many);
    support::putle32(negativecount, support::RTS_COUNTOFFSET, -1);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int32_t lumps;
        const char* logged;
    } cases[] = {
        {"no lumps", support::makertsfile({}), 0, "    Adding KOVO.RTS.\n"},
        {"one lump", support::makertsfile({{"A", bytes(5, 9)}}), 1, "    Adding KOVO.RTS.\n"},
        {"many lumps", support::makertsfile(many), 4, "    Adding KOVO.RTS.\n"},
        {"another id", support::makertsfile(many, "PWAD"), 0, "RTS file KOVO.RTS doesn't have IWAD id\n"},
        {"short header", {'I', 'W', 'A', 'D', 1, 0}, 0, "RTS file KOVO.RTS doesn't have IWAD id\n"},
        {"count past the end", countpastend, 0, "RTS file KOVO.RTS has a damaged directory\n"},
        {"huge count", hugecount, 0, "RTS file KOVO.RTS has a damaged directory\n"},
        {"negative count", negativecount, 0, "RTS file KOVO.RTS has a damaged directory\n"},
        {"negative size", negativesize, 0, "RTS file KOVO.RTS has a damaged directory\n"},
        {"lump past the end", lumppastend, 0, "RTS file KOVO.RTS has a damaged directory\n"},
    };
    // Nothing is reset between cases, so each start also has to replace the lumps of the one
    // before: "another id" expects 0 right after "many lumps" left 4.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string log = start(c.file);
        EXPECT_EQ(numlumps, c.lumps);
        // Lump 0 is not counted as a sound, so a file without lumps gives -1.
        EXPECT_EQ(RTS_SoundCount(), c.lumps - 1);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(log.rfind("RTS Manager Started.\n", 0), 0u) << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
    testing::internal::CaptureStdout();
    RTS_Startup("MISSING.RTS");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("RTS file MISSING.RTS was not found\n"), std::string::npos);
    EXPECT_EQ(numlumps, 0);
}

TEST_F(Rts, LumpsGiveTheirDataSizeAndNames) {
    start(support::makertsfile({{"FIRST", bytes(4, 0)}, {"EIGHTCHR", bytes(33, 5)}, {"LONGERNAME", bytes(7, 6)}}));
    ASSERT_EQ(numlumps, 3);
    // Sound numbers start one lump later than lump numbers: sound 0 is lump 1, here the one of 33
    // bytes.
    EXPECT_EQ(RTS_SoundLength(0), 33);
    // A name may fill all eight characters, so the comparison is by length and needs no
    // terminator. The longer name below is cut to its first eight.
    EXPECT_EQ(std::memcmp(RTS_GetSoundName(0), "EIGHTCHR", 8), 0);
    EXPECT_EQ(std::memcmp(RTS_GetSoundName(1), "LONGERNA", 8), 0);
    EXPECT_EQ(std::strncmp(RTS_GetSoundName(-1), "FIRST", 8), 0);
    const uint8_t* data = RTS_GetSound(0);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(data, data + 33), bytes(33, 5));
}

TEST_F(Rts, CachedLumpIsLockedReleasedClampedAndReloaded) {
    start(support::makertsfile({{"ZERO", bytes(8, 0)}, {"ONE", bytes(1000, 1)}}));
    const uint8_t* first = RTS_GetSound(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(RTS_LumpLock(1), 200);
    // A second fetch returns the same memory and raises the lock by one, so each playing voice
    // holds its own count.
    EXPECT_EQ(RTS_GetSound(0), first);
    EXPECT_EQ(RTS_LumpLock(1), 201);
    // Each finished voice lowers the lock down to 199 and no further.
    onsounddone(-1);
    // onsounddone takes an RTS lump as its negated number, so -1 is lump 1, the one behind sound
    // 0.
    EXPECT_EQ(RTS_LumpLock(1), 200);
    RTS_GetSound(0);
    // The fetch above brought the lock back to 201, and the clamp takes it to 199 in one step,
    // however many voices were counted.
    clampsoundlocks();
    EXPECT_EQ(RTS_LumpLock(1), 199);
    onsounddone(-1);
    EXPECT_EQ(RTS_LumpLock(1), 199);
    // Unpinned, the lump gives way to an allocation of the whole cache.
    void* big = nullptr;
    uint8_t biglock = 1;
    ALLOCACHE(&big, cachesize, &biglock);
    ASSERT_NE(big, nullptr);
    // The big block fills the whole cache, so its lock is lowered again to let the next fetch take
    // the space back.
    biglock = 1;
    const uint8_t* again = RTS_GetSound(0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(RTS_LumpLock(1), 200);
    EXPECT_EQ(std::vector<uint8_t>(again, again + 1000), bytes(1000, 1));
}

TEST_F(Rts, HostileLumpNumbersAreIgnored) {
    start(support::makertsfile({{"ZERO", bytes(8, 0)}, {"ONE", bytes(8, 1)}, {"TWO", bytes(8, 2)}}));
    // RTS sound -1 is lump 0, under its own lock byte.
    EXPECT_NE(RTS_GetSound(-1), nullptr);
    EXPECT_EQ(RTS_LumpLock(0), 200);
    // With three lumps the valid sounds are -1 to 1. The list starts with the nearest numbers
    // outside, 2 above and -2 below, then goes far out.
    for (int32_t k : {2, 3, -2, 1000000, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(k);
        testing::internal::CaptureStdout();
        EXPECT_EQ(RTS_GetSound(k), nullptr);
        EXPECT_EQ(RTS_SoundLength(k), 0);
        EXPECT_EQ(RTS_GetSoundName(k), nullptr);
        testing::internal::GetCapturedStdout();
        onsounddone(k == INT32_MIN ? k + 1 : -(k + 1));
    }
    // A lump added after start-up has no lock byte and is refused, not touched.
    ASSERT_TRUE(support::writefile(dir.file("MORE.RTS"), support::makertsfile({{"EXTRA", bytes(8, 9)}})));
    testing::internal::CaptureStdout();
    EXPECT_EQ(RTS_AddFile("MORE.RTS"), 0);
    EXPECT_EQ(numlumps, 4);
    EXPECT_EQ(RTS_GetSound(2), nullptr);
    testing::internal::GetCapturedStdout();
    // The length is still given for the added lump, lump 3, although its data is refused.
    EXPECT_EQ(RTS_SoundLength(2), 8);
}

TEST_F(Rts, ReadingABadLumpIsFatal) {
    start(support::makertsfile({{"ZERO", bytes(8, 0)}}));
    uint8_t buffer[8];
    // The call runs in a child process, so its exit does not end the test. With one lump loaded, 1
    // is the first number past the end.
    EXPECT_EXIT(RTS_ReadLump(1, buffer), testing::ExitedWithCode(1), "RTS_ReadLump: 1 >= numlumps");
    EXPECT_EXIT(RTS_ReadLump(-1, buffer), testing::ExitedWithCode(1), "RTS_ReadLump: -1 < 0");
}

std::vector<std::string> drawnlines;
// Keeps only the height and the text, as in "12 RTS Locked 1:", and ignores the other arguments.
void recordline(int32_t, int32_t y, int32_t, int32_t, const char* text, int32_t) {
    drawnlines.push_back(std::to_string(y) + " " + text);
}

TEST_F(Rts, TheCacheLockDisplayListsTheLockedLumps) {
    start(support::makertsfile({{"Z", bytes(5, 0)}, {"A", bytes(10, 1)}, {"B", bytes(20, 2)}, {"C", bytes(30, 3)}}));
    ASSERT_NE(RTS_GetSound(0), nullptr);  // lump 1, playing
    ASSERT_NE(RTS_GetSound(1), nullptr);  // lump 2, played out
    // Takes a lump number, not a sound number. It drops lump 2 from 200 to 199, which no longer
    // counts as locked.
    RTS_LumpDone(2);
    ASSERT_NE(RTS_GetSound(2), nullptr);  // lump 3, playing
    drawnlines.clear();
    hudscreen.text = recordline;
    drawcachelocks();
    // Restored before the checks, since a failing ASSERT leaves the test at once and would leave
    // the recorder installed.
    resethudscreen();
    // The cache's own lines first (each locked lump is one), then the lumps'.
    ASSERT_EQ(drawnlines.size(), 4u);
    EXPECT_EQ(drawnlines[0].find("0 Locked- "), 0u);
    EXPECT_EQ(drawnlines[2], "12 RTS Locked 1:");
    EXPECT_EQ(drawnlines[3], "18 RTS Locked 3:");
}

}  // namespace
