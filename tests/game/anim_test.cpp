// ANM animations: every delta code on files made by the writer, decoding
// forward and back, damaged files stopping the decoder, and the timed
// player's frames, keys and missing or empty files.
#include "game/anim.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/tiles.h"
#include "game/commandline.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/groupfile.h"
#include "tests/support/anmwriter.h"
#include "tests/support/support.h"

namespace {

using support::AnmRecord;

// Builds n test bytes, each 3 more than the one before, wrapping modulo 256. ramp(5, 100) gives
// 100, 103, 106, 109, 112; ramp(200, 50) wraps at index 69, where 50 + 207 = 257 becomes 1.
std::vector<uint8_t> ramp(size_t n, uint8_t seed) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; i++) out[i] = uint8_t(seed + i * 3);
    return out;
}

// Frame 0 draws with every writing code; frame 1 keeps most of it with both
// skips and changes a few bytes; frame 2 fills the start again.
std::vector<std::vector<AnmRecord>> threeframes() {
    AnmRecord f0;
    support::anmfill(f0.delta, 10, 7);              // 0..9 = 7
    support::anmcopy(f0.delta, ramp(5, 100));       // 10..14
    support::anmlongfill(f0.delta, 300, 9);         // 15..314 = 9
    support::anmlongcopy(f0.delta, ramp(200, 50));  // 315..514
    support::anmend(f0.delta);
    AnmRecord f1;
    support::anmskip(f1.delta, 12);       // keep 0..11
    support::anmcopy(f1.delta, {1, 2});   // 12, 13
    support::anmlongskip(f1.delta, 400);  // keep 14..413
    support::anmfill(f1.delta, 3, 5);     // 414..416
    support::anmend(f1.delta);
    AnmRecord f2;
    support::anmfill(f2.delta, 4, 200);
    support::anmend(f2.delta);
    // The outer braces make one page that holds all three records.
    return {{f0, f1, f2}};
}

// Paints by hand what threeframes() must decode to. Frames build on each other, so the changes of
// frame 1 are applied on top of frame 0, and those of frame 2 on top of both. Bytes from 515 on
// are never written and are expected to be 0.
std::vector<uint8_t> expectedframe(int32_t frame) {
    std::vector<uint8_t> px(ANMFRAMEBYTES, 0);
    std::fill(px.begin(), px.begin() + 10, 7);
    auto r = ramp(5, 100);
    std::copy(r.begin(), r.end(), px.begin() + 10);
    std::fill(px.begin() + 15, px.begin() + 315, 9);
    r = ramp(200, 50);
    std::copy(r.begin(), r.end(), px.begin() + 315);
    if (frame >= 1) {
        px[12] = 1;
        px[13] = 2;
        std::fill(px.begin() + 414, px.begin() + 417, 5);
    }
    // Bytes 4..9 keep the 7 that frame 0 drew.
    if (frame >= 2) std::fill(px.begin(), px.begin() + 4, 200);
    return px;
}

// Compares the whole frame buffer with the expected one. A null frame counts as a mismatch, so a
// failed decode fails the test instead of crashing in memcmp.
bool frameis(const uint8_t* frame, int32_t n) {
    if (!frame) return false;
    auto want = expectedframe(n);
    return std::memcmp(frame, want.data(), want.size()) == 0;
}

// The decoder goes on reading the buffer passed to anmopen, so a test's file vector has to outlive
// its anmdrawframe calls. Closing after each test keeps an open animation from reaching the next
// one.
class Anm : public ::testing::Test {
protected:
    void TearDown() override { anmclose(); }
};

// anmdrawframe counts from 1: passing n returns the picture of frame n - 1. The palette holds
// three bytes per colour, so colour 10 starts at byte 30.
TEST_F(Anm, EachDeltaCodeBuildsTheFrames) {
    auto file = support::makeanmfile(threeframes());
    ASSERT_EQ(anmopen(file.data(), int32_t(file.size())), 0);
    EXPECT_EQ(anmframecount(), 3);
    EXPECT_TRUE(frameis(anmdrawframe(1), 0));
    EXPECT_TRUE(frameis(anmdrawframe(2), 1));
    EXPECT_TRUE(frameis(anmdrawframe(3), 2));
    const uint8_t* pal = anmpalette();
    EXPECT_EQ(pal[3 * 10], 245);     // red
    EXPECT_EQ(pal[3 * 10 + 1], 5);   // green
    EXPECT_EQ(pal[3 * 10 + 2], 10);  // blue
}

TEST_F(Anm, DecodesOnlyNewFramesAndRestartsWhenGoingBack) {
    auto file = support::makeanmfile(threeframes());
    ASSERT_EQ(anmopen(file.data(), int32_t(file.size())), 0);
    ASSERT_TRUE(frameis(anmdrawframe(2), 1));
    // Damage frame 0's record: going forward never reads it again ...
    size_t record0 = support::ANM_PAGES + 8 + 3 * 2;
    // The offset passes the page's 8 header bytes and three 16-bit record sizes, then the record's
    // own 4 header bytes and the fill's code and count, which leaves the fill value at +6.
    file[record0 + 6] = 42;  // the value of the first fill
    // Bytes 4..9 would come out as 42 instead of 7 if frame 0 were decoded again here.
    EXPECT_TRUE(frameis(anmdrawframe(3), 2));
    // ... going back decodes from frame 0 again.
    const uint8_t* again = anmdrawframe(1);
    ASSERT_NE(again, nullptr);
    // Byte 1 lies in the damaged ten-byte fill, so 42 proves that the record was read anew.
    EXPECT_EQ(again[1], 42);
}

// Each page holds one record. The second one skips byte 0, so finding 33 there shows both that the
// extra bytes were passed over and that the picture carries over from page to page.
TEST_F(Anm, ExtraBytesBeforeTheDeltaAreSkippedAndPagesFollowEachOther) {
    AnmRecord a;
    a.extra = {9, 9, 9};  // odd: padded by one
    support::anmfill(a.delta, 2, 33);
    support::anmend(a.delta);
    AnmRecord b;
    support::anmskip(b.delta, 1);
    support::anmcopy(b.delta, {44});
    support::anmend(b.delta);
    auto file = support::makeanmfile({{a}, {b}});
    ASSERT_EQ(anmopen(file.data(), int32_t(file.size())), 0);
    // anmfindpage counts frames from 0, unlike anmdrawframe.
    EXPECT_EQ(anmfindpage(0), 0);
    EXPECT_EQ(anmfindpage(1), 1);
    EXPECT_EQ(anmfindpage(2), -1);
    const uint8_t* f = anmdrawframe(2);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f[0], 33);
    EXPECT_EQ(f[1], 44);
    EXPECT_EQ(anmdrawframe(3), nullptr);  // no page holds frame 2
}

// The page table starts at byte 1280 and takes 6 bytes a page: 1280 + 5 is one byte short of a
// single entry, and 1280 + 256 * 6 = 2816 just holds 256. With 257 pages the open fails although
// the whole file is there.
TEST_F(Anm, OpenChecksTheHeaderAndPageTable) {
    auto file = support::makeanmfile(threeframes());
    struct Case {
        const char* what;
        int32_t length;
        int32_t pages;
        int32_t result;
    } cases[] = {
        {"below 1024 bytes", 1023, 1, -1},
        {"no room for the palette", 1100, 0, -2},
        {"page table cut short", 1280 + 5, 1, -2},
        {"more than 256 pages", int32_t(file.size()), 257, -2},
        {"256 pages fit in the table", 2816, 256, 0},
        {"whole file", int32_t(file.size()), 1, 0},
    };
    for (const Case& c : cases) {
        auto copy = file;
        // The page count is stored low byte first.
        copy[support::ANM_PAGECOUNT] = uint8_t(c.pages);
        copy[support::ANM_PAGECOUNT + 1] = uint8_t(c.pages >> 8);
        EXPECT_EQ(anmopen(copy.data(), c.length), c.result) << c.what;
    }
}

// A 128 introduces a 16-bit word, low byte first. Two words of 0x7FFF skip 65534 bytes, so the
// code after them crosses the end of the frame buffer; 0xC010 is a long fill of 16 bytes. In the
// page cases 0xBFF0 asks for a copy of 16368 bytes and 127 for a copy of 127, with no data behind
// them.
TEST_F(Anm, DamagedRecordsStopTheDecoder) {
    // Frame 0 ends at once; frame 1's record is the case's data, placed so
    // that it ends on the page's last byte.
    struct Case {
        const char* what;
        std::vector<uint8_t> delta;
    } cases[] = {
        {"no end code", {0, 5, 1}},
        {"fill past the frame buffer", {128, 0xFF, 0x7F, 128, 0xFF, 0x7F, 0, 10, 1, 128, 0, 0}},
        {"long fill past the frame buffer", {128, 0xFF, 0x7F, 128, 0xFF, 0x7F, 128, 0x10, 0xC0, 1, 128, 0, 0}},
        {"long skip past the frame buffer", {128, 0xFF, 0x7F, 128, 0xFF, 0x7F, 128, 0x10, 0, 128, 0, 0}},
        {"skip past the frame buffer", {128, 0xFF, 0x7F, 128, 0xFF, 0x7F, 0xFF, 128, 0, 0}},
        {"long copy past the page", {128, 0xF0, 0xBF}},
        {"copy past the page", {127}},
        {"cut inside a long code", {128, 0x00}},
        {"cut inside a fill", {0, 4}},
    };
    for (const Case& c : cases) {
        AnmRecord empty;
        support::anmend(empty.delta);
        auto file = support::makeanmfile({{empty, empty}});
        size_t records = support::ANM_PAGES + 8 + 4;
        size_t end = support::ANM_PAGES + support::ANM_PAGEBYTES;
        // The 4 bytes are the record's header, so the delta's last byte is the page's last byte.
        size_t start = end - 4 - c.delta.size();
        uint32_t size0 = uint32_t(start - records);
        // Stretching record 0 moves the start of record 1 to the chosen place, since a record is
        // found by adding up the sizes before it.
        file[support::ANM_PAGES + 8] = uint8_t(size0);
        file[support::ANM_PAGES + 9] = uint8_t(size0 >> 8);
        // Leaves record 0 its 4 header bytes and 3-byte end code, and clears the rest, including
        // the header of the moved record.
        std::fill(file.begin() + long(records + 7), file.begin() + long(end), 0);
        std::copy(c.delta.begin(), c.delta.end(), file.begin() + long(start + 4));
        ASSERT_EQ(anmopen(file.data(), int32_t(file.size())), 0) << c.what;
        // Frame 0 must still decode, so that the null that follows can be put down to the damaged
        // record.
        EXPECT_NE(anmdrawframe(1), nullptr) << c.what;
        EXPECT_EQ(anmdrawframe(2), nullptr) << c.what;
    }
}

TEST_F(Anm, PageOutsideTheFileIsRefused) {
    auto file = support::makeanmfile(threeframes());
    file.resize(support::ANM_PAGES + 4);  // the page's record sizes are cut off
    // Opening succeeds because the header and page table are intact; the cut shows when the page
    // is loaded.
    ASSERT_EQ(anmopen(file.data(), int32_t(file.size())), 0);
    EXPECT_EQ(anmloadpage(0), -1);
    EXPECT_EQ(anmdrawframe(1), nullptr);
}

// The return value is the number of entries written to s, at most two in these cases. The ASSERTs
// on it keep the checks below from reading entries left by an earlier call.
TEST(AnmSounds, KindsZeroToThreeFollowTheEpisode) {
    int32_t s[2];
    for (int32_t kind = 0; kind <= 3; kind++) {
        ASSERT_EQ(anmframesounds(kind, 1, 1, s), 1);
        EXPECT_EQ(s[0], 91);
        ASSERT_EQ(anmframesounds(kind, 2, 102, s), 2);
        EXPECT_EQ(s[0], 158);
        EXPECT_EQ(s[1], 69);
        EXPECT_EQ(anmframesounds(kind, 0, 1, s), 0);
    }
    EXPECT_EQ(anmframesounds(4, 1, 1, s), 0);
    ASSERT_EQ(anmframesounds(10, 0, 50, s), 1);
    EXPECT_EQ(s[0], -2);
    EXPECT_EQ(anmframeticks(8, 1), 18);
    EXPECT_EQ(anmframeticks(8, 0), 10);
    EXPECT_EQ(anmframeticks(5, 1), 9);
}

// The player, with a clock that runs a tick every reading and a screen that
// counts what it is asked to show.
uint64_t fakecounter = 0;
// Each reading advances 1000 counts at 120000 a second, or 1/120 s, so a loop that waits by
// polling the clock ends after a few readings.
uint64_t fakecount() { return fakecounter += 1000; }
uint64_t fakefrequency() { return 120000; }
// Does nothing: time passes through clock readings alone.
void fakesleep(uint32_t) {}
const clocksource_t fakeclock = {fakecount, fakefrequency, fakesleep};
int32_t screenshows = 0;
void countshow() { screenshows++; }
const anmscreen countingscreen = {countshow};

// playanm finds files by name, so each test runs inside its own temporary folder. The file system
// is reset after both folder changes, and TearDown leaves the folder before the dir member removes
// it.
class AnmPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(getcwd(savedcwd, sizeof savedcwd));
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        resetfilesystem();
        setclocksource(&fakeclock);
        starttimer();
        oldscreen = setanmscreen(&countingscreen);
        screenshows = 0;
        flushtypedchars();
    }
    void TearDown() override {
        setanmscreen(oldscreen);
        flushtypedchars();
        resetclock();
        setclocksource(nullptr);
        noanimations = 0;
        ASSERT_EQ(chdir(savedcwd), 0);
        resetfilesystem();
    }
    void write(const char* name, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(support::writefile(dir.file(name), bytes));
    }
    // Puts a character straight into the typed-character ring, as a key press would, and wraps the
    // write index at the ring's end.
    void typekey() {
        charring[charringwrite] = 'x';
        charringwrite = (charringwrite + 1) % kCharRingSize;
    }
    support::TempDir dir;
    char savedcwd[4096];
    const anmscreen* oldscreen = nullptr;
};

// Of three frames two are played, and playanm returns 2. The tile stays locked but has no pixels
// afterwards, so it doesn't point into a closed animation.
TEST_F(AnmPlayer, ShowsFramesZeroToCountMinusTwo) {
    write("three.anm", support::makeanmfile(threeframes()));
    EXPECT_EQ(playanm("three.anm", 4), 2);
    EXPECT_GT(screenshows, 0);
    EXPECT_EQ(tilelocks[ANMTILE], 1);
    EXPECT_EQ(tilepixels[ANMTILE], nullptr);
    EXPECT_EQ(tilewidths[ANMTILE], 200);
    EXPECT_EQ(tileheights[ANMTILE], 320);
}

TEST_F(AnmPlayer, OneFrameShowsNothing) {
    auto frames = threeframes();
    // Keeps the first record alone; a count of 1 leaves no frame to play.
    frames[0].resize(1);
    write("one.anm", support::makeanmfile(frames));
    EXPECT_EQ(playanm("one.anm", 4), 0);
    EXPECT_EQ(screenshows, 0);
}

TEST_F(AnmPlayer, KeyBeforeKindSevenSkipsItButOtherKindsForgetIt) {
    write("three.anm", support::makeanmfile(threeframes()));
    typekey();
    EXPECT_EQ(playanm("three.anm", 7), 0);
    EXPECT_EQ(screenshows, 0);
    EXPECT_TRUE(typedcharwaiting());  // the key stays for the caller
    // The same key is still waiting here. Playing to the end shows that kind 4 drops it before
    // starting.
    EXPECT_EQ(playanm("three.anm", 4), 2);
}

// A missing file alone gives -1; an empty one, one too short for anmopen and switched-off
// animations all give 0. The screen count at the end covers all four calls.
TEST_F(AnmPlayer, MissingEmptyMalformedAndNoAnim) {
    write("empty.anm", {});
    write("short.anm", std::vector<uint8_t>(500, 0));
    EXPECT_EQ(playanm("missing.anm", 4), -1);
    EXPECT_EQ(playanm("empty.anm", 4), 0);
    EXPECT_EQ(playanm("short.anm", 4), 0);
    write("three.anm", support::makeanmfile(threeframes()));
    noanimations = 1;
    EXPECT_EQ(playanm("three.anm", 4), 0);
    EXPECT_EQ(screenshows, 0);
}

}  // namespace
