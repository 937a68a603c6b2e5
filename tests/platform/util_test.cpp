/*
 * Checks the utility functions: distances, checksums, string replacement, command switches, colour
 * conversion, formatting and clamping, memory wrappers, fatal errors and file access. Most tests
 * compare results with fixed values. Calls that end the process run in a child through
 * EXPECT_EXIT, which looks at the exit status and the text on standard error. The argument list
 * and the shutdown callback are process-wide, so the tests that set them also reset them.
 */
#include "platform/util.h"
#include "platform/groupfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/crc.h"
#include "platform/platform.h"
#include "tests/support/support.h"

namespace {

TEST(ApproxDistance, TwoAndThreeDimensions) {
    struct Case2 {
        // The results are estimates: 100 along one axis gives 97 here and 94 in three dimensions.
        // The case -30, 40 takes its expected value from the function itself, so it shows only
        // that sign and order do not matter.
        int32_t dx, dy, expected;
    } cases2[] = {{100, 0, 97}, {0, 0, 0}, {-30, 40, ApproxDistance2D(40, 30)}, {0, -100, 97}};
    for (const auto& c : cases2) EXPECT_EQ(ApproxDistance2D(c.dx, c.dy), c.expected) << c.dx << "," << c.dy;
    EXPECT_EQ(ApproxDistance2D(-30, 40), ApproxDistance2D(30, -40));

    struct Case3 {
        int32_t dx, dy, dz, expected;
    } cases3[] = {{100, 0, 0, 94}, {10, 10, 10, 17}, {0, 0, -100, 94}, {0, 0, 0, 0}};
    for (const auto& c : cases3) EXPECT_EQ(ApproxDistance3D(c.dx, c.dy, c.dz), c.expected);
}

TEST(Crc32File, CoversExactlyTheBytesOfTheFile) {
    // The table has to be made before any checksum is taken.
    crc32maketable();
    support::TempDir dir;
    std::vector<uint8_t> bytes(1500);
    // The step of 7 is odd, so the bytes run through all 256 values before they repeat, and a
    // skipped or doubled byte shifts the pattern.
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = uint8_t(i * 7 + 3);
    ASSERT_TRUE(support::writefile(dir.file("f.bin"), bytes));
    FILE* f = std::fopen(dir.file("f.bin").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    uint32_t v;
    // Sets the starting value, so it must come before crc32file; crc32result then gives the
    // finished checksum, which has to equal the one taken over the bytes in memory.
    crc32reset(&v);
    crc32file(f, &v);
    std::fclose(f);
    EXPECT_EQ(crc32result(&v), crc32buffer(bytes.data(), bytes.size()));
}

TEST(ReplaceSubstrings, Cases) {
    // An empty or null pattern and a null replacement leave the text as it is, while an empty
    // replacement deletes each match. The result may be longer than the source: three letters
    // become six.
    struct Case {
        const char* source;
        const char* pattern;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"maps/e1l1.map", ".map", ".ogg", "maps/e1l1.ogg"},
        {"a.map.map", ".map", ".ogg", "a.ogg.ogg"},
        {"aaa", "a", "aa", "aaaaaa"},  // replaced text is not searched again
        {"abc", "", "x", "abc"},
        {"abc", nullptr, "x", "abc"},
        {"abc", "b", nullptr, "abc"},
        {"abc", "b", "", "ac"},
    };
    for (const auto& c : cases) {
        char* out = replacesubstrings(c.source, c.pattern, c.replacement);
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out, c.expected) << c.source;
        // The caller owns the result, even when nothing was replaced.
        std::free(out);
    }
}

TEST(FindCommandSwitch, NeedsLeadingSwitchCharacterAndIgnoresCase) {
    char a0[] = "kovo3d", a1[] = "nosound", a2[] = "-NoMonsters", a3[] = "/map", a4[] = "-nosound";
    char* argv[] = {a0, a1, a2, a3, a4, nullptr};
    // The search reads these globals and returns an index into the list. 0 can mean "not found"
    // because that place holds the program name.
    programargc = 5;
    programargv = argv;
    EXPECT_EQ(FindCommandSwitch("nomonsters"), 2);
    EXPECT_EQ(FindCommandSwitch("MAP"), 3);
    EXPECT_EQ(FindCommandSwitch("nosound"), 4);  // the bare word at 1 does not count
    EXPECT_EQ(FindCommandSwitch("net"), 0);
    // The list is a local array, so the global must not point to it after the test.
    programargc = 1;
    programargv = nullptr;
}

TEST(Colours, HsvRoundTripAndGreyBlendIsDefined) {
    struct Case {
        double r, g, b;
    } cases[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.2, 0.4, 0.6}, {0.9, 0.1, 0.5}, {0.5, 0.5, 0.5}, {0, 0, 0}};
    for (const auto& c : cases) {
        double h, s, v, r, g, b;
        // The greys in the list have no hue, so h is not a number there, and the way back must
        // still give the old colour.
        rgbtohsv(c.r, c.g, c.b, &h, &s, &v);
        hsvtorgb(h, s, v, &r, &g, &b);
        EXPECT_NEAR(r, c.r, 1e-9);
        EXPECT_NEAR(g, c.g, 1e-9);
        EXPECT_NEAR(b, c.b, 1e-9);
    }
    double h, s, v;
    rgbtohsv(0.5, 0.5, 0.5, &h, &s, &v);
    EXPECT_TRUE(std::isnan(h));

    const double grey[3] = {0.5, 0.5, 0.5}, red[3] = {1, 0, 0}, out0[3] = {0, 0, 0};
    double out[3];
    // Grey lends no usable hue to the blend. Were its undefined hue mixed in, every channel would
    // turn into NaN.
    for (double t : {0.0, 0.25, 0.5, 1.0}) {
        blendcolourshsv(grey, red, t, out);
        for (double x : out) EXPECT_FALSE(std::isnan(x)) << t;
        EXPECT_GE(out[0], out[1]) << "the blend leans to red";
    }
    blendcolourshsv(grey, red, 0.0, out);
    EXPECT_NEAR(out[0], 0.5, 1e-9);
    EXPECT_NEAR(out[1], 0.5, 1e-9);
    // With two greys neither side has a hue, and the blend must still come out grey.
    blendcolourshsv(grey, grey, 0.5, out);
    EXPECT_NEAR(out[2], 0.5, 1e-9);
    (void)out0;
}

TEST(Text, FormatStaticCutsAndNumbersParse) {
    std::string longtext(3000, 'x');
    // The text is cut, not refused: 2047 characters and the terminator make 2048 bytes.
    EXPECT_EQ(std::strlen(formatstatic("%s", longtext.c_str())), 2047u);
    EXPECT_STREQ(formatstatic("%d-%s", 5, "a"), "5-a");
    EXPECT_EQ(decimaltoint("-123"), -123);
    // Reading stops at the first character that is not a digit. The hexadecimal reader below takes
    // numbers with or without the 0x prefix.
    EXPECT_EQ(decimaltoint("42abc"), 42);
    EXPECT_EQ(hextoint("0x1F"), 31);
    EXPECT_EQ(hextoint("ff"), 255);
    EXPECT_EQ(clampword(-5), 0);
    EXPECT_EQ(clampword(70000), 65535);
    EXPECT_EQ(clampdouble(2.0, 0.0, 1.0), 1.0);
    // The order is value, lower bound, upper bound, so 3 is raised to 5.
    EXPECT_EQ(clampunsigned(3, 5, 9), 5u);
}

TEST(Memory, SafeWrappersAllocateAndFreeingNullIsFatal) {
    void* p = SafeMalloc(16);
    // Takes the address of the pointer, since the block may move when it grows. Filling all 64
    // bytes then uses the added part too.
    SafeRealloc(&p, 64);
    std::memset(p, 1, 64);
    SafeDeallocate(p);
    EXPECT_EXIT(SafeDeallocate(nullptr), testing::ExitedWithCode(1), "Tried to deallocate NULL pointer");
}

int hookruns = 0;
void hook() {
    hookruns++;
    // The hook runs in the child process, so its output is the only sign of it that the parent can
    // check.
    std::fprintf(stderr, "hook ran\n");
}

TEST(FatalError, EndsWithNonZeroStatusAndMessageOnStandardError) {
    InstallShutdownCallback(hook);
    // The pattern fixes the order as well: the callback runs before the message is printed.
    EXPECT_EXIT(FatalError("boom %d", 7), testing::ExitedWithCode(1), "hook ran\nboom 7");
    // A null message means a normal end: status 0, with the callback still run.
    EXPECT_EXIT(FatalError(nullptr), testing::ExitedWithCode(0), "hook ran");
    InstallShutdownCallback(nullptr);
}

// Calls FatalError again while the first call is still shutting down. If the second call ran the
// callback too, the two would call each other without end.
void recursivehook() { FatalError("inner"); }

TEST(FatalError, AFatalErrorInsideTheShutdownDoesNotLoop) {
    InstallShutdownCallback(recursivehook);
    EXPECT_EXIT(FatalError("outer"), testing::ExitedWithCode(1), "inner");
    InstallShutdownCallback(nullptr);
}

TEST(Files, SafeOpenReadAndLengthAndMissingFileIsFatal) {
    // Data files are found through the search paths: the root as one finds the fixtures by full path.
    addsearchpath("/");
    support::TempDir dir;
    ASSERT_TRUE(support::writefile(dir.file("a.txt"), std::string("hello")));
    int fd = SafeOpenRead(dir.file("a.txt").c_str());
    EXPECT_EQ(FileLengthOfHandle(fd), 5);
    SafeCloseFile(fd);
    // An invalid handle gives -1, which no real file length can be.
    EXPECT_EQ(FileLengthOfHandle(-1), -1);
    EXPECT_EQ(PathExists(dir.file("a.txt").c_str()), 1);
    EXPECT_EQ(PathExists(dir.file("b.txt").c_str()), 0);
    EXPECT_GT(filemodtime(dir.file("a.txt").c_str()), 0);
    std::string missing = dir.file("missing.txt");
    // The failed open ends the process, so callers of SafeOpenRead get no error value to test for.
    EXPECT_EXIT(SafeOpenRead(missing.c_str()), testing::ExitedWithCode(1), "Error opening .*missing.txt");
}

}  // namespace
