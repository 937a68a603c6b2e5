/*
 * Runs the platform layer's start, file test, yes/no question and argument splitter, and compares
 * results and printed text with tables of cases. The surroundings are process-wide state: an
 * environment variable, a fake OpenGL library, SDL itself and the stdin pointer. Each test that
 * changes one of them puts it back, since later tests share the process. A start that SDL refuses
 * is tried in a child process.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <SDL.h>
#include <cstdlib>

#include "platform/glapi.h"
#include "tests/support/fakegl.h"
#include "tests/support/support.h"

namespace {

TEST(StartPlatform, ResultsSayWhatFailed) {
    // 0 when SDL and the OpenGL library start, 1 when the library does not
    // load or lacks an entry point, -1 when SDL does not start.
    struct Case {
        const char* driver;
        // Entry points the fake library is told to lack. One missing name gives the same result,
        // 1, as a library that fails to load.
        std::vector<std::string> missing;
        bool failload;
        int result;
        const char* logged;
    } cases[] = {
        {"dummy", {}, false, 0, "Using \"dummy\" video driver"},
        {"dummy", {}, true, 1, "Failed loading OpenGL driver. Exiting..."},
        {"dummy", {"glBegin"}, false, 1, "Failed loading OpenGL driver. Exiting..."},
    };
    const char* saved = std::getenv("SDL_VIDEODRIVER");
    // Copied because setenv in the loop may invalidate the pointer that getenv returned.
    const std::string before = saved ? saved : "";
    for (const Case& c : cases) {
        setenv("SDL_VIDEODRIVER", c.driver, 1);
        support::installfakegl(c.missing, c.failload);
        testing::internal::CaptureStdout();
        EXPECT_EQ(startplatform(), c.result) << c.driver << " " << c.failload;
        std::string said = testing::internal::GetCapturedStdout();
        EXPECT_NE(said.find(c.logged), std::string::npos) << said;
        // Unloading comes before the fake is removed, and SDL is shut down last, so the next case
        // starts from nothing.
        glapiunload();
        support::removefakegl();
        SDL_Quit();
    }
    // An unset variable is unset again, not left empty. The child below changes only its own
    // environment; it flushes stdout by hand because _Exit does not.
    if (saved) setenv("SDL_VIDEODRIVER", before.c_str(), 1);
    else unsetenv("SDL_VIDEODRIVER");
    // SDL does not recover from a failed start within one process, so that
    // case runs in a child.
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            int result = startplatform();
            std::fflush(stdout);
            std::_Exit(result == -1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(FileExists, FilesButNotDirectories) {
    support::TempDir dir;
    ASSERT_TRUE(support::writefile(dir.file("a.txt"), std::string("x")));
    EXPECT_EQ(fileexists(dir.file("a.txt").c_str()), 1);
    EXPECT_EQ(fileexists(dir.path().c_str()), 0);
    EXPECT_EQ(fileexists(dir.file("none").c_str()), 0);
    EXPECT_EQ(fileexists(nullptr), 0);
}

// Feeds standard input from a file for one question.
int askwith(const std::string& input, std::string* printed) {
    support::TempDir dir;
    support::writefile(dir.file("in"), input);
    FILE* saved = stdin;
    // The temporary directory lives until the return, so the file is there for as long as it is
    // read.
    stdin = std::fopen(dir.file("in").c_str(), "r");
    testing::internal::CaptureStdout();
    int r = askyesno("Compile %s again?\n", "GAME.CON");
    *printed = testing::internal::GetCapturedStdout();
    std::fclose(stdin);
    stdin = saved;
    return r;
}

TEST(AskYesNo, ReadsUntilAnAnswer) {
    // The first y or n in either case decides, wherever it stands: "maybe yes" gives 1 at its
    // third letter. Other characters and line ends are skipped, and input that ends without an
    // answer counts as no.
    struct Case {
        const char* input;
        int answer;
    } cases[] = {{"y\n", 1}, {"N", 0}, {"maybe yes", 1}, {"xx\nn\n", 0}, {"", 0}, {"what?", 0}};
    for (const Case& c : cases) {
        std::string printed;
        EXPECT_EQ(askwith(c.input, &printed), c.answer) << c.input;
        EXPECT_EQ(printed, "Compile GAME.CON again?\n   (type 'Y' or 'N', and press Return or Enter to continue)\n");
    }
}

TEST(SplitArguments, BlanksSeparateAndQuotesGroup) {
    struct Case {
        const char* text;
        std::vector<std::string> want;
    } cases[] = {
        {"", {}},
        {"  -addon 2  +connect_lobby 99", {"-addon", "2", "+connect_lobby", "99"}},
        {"-map \"my map.map\" x", {"-map", "my map.map", "x"}},
        {"a;rm -rf $HOME", {"a;rm", "-rf", "$HOME"}},  // no shell: these are plain words
    };
    for (const Case& c : cases) {
        char* out[8];
        char storage[64];
        int n = splitarguments(c.text, out, 8, storage, sizeof(storage));
        // Must stop the test on a mismatch, because n then indexes both out and want.
        ASSERT_EQ(n, int(c.want.size())) << c.text;
        for (int i = 0; i < n; i++) EXPECT_EQ(out[i], c.want[i]);
    }
    char* out[2];
    char storage[64];
    EXPECT_EQ(splitarguments("a b c", out, 2, storage, sizeof(storage)), -1);
    // Six letters and a terminator need 7 bytes and storage has 4. Too little storage gives -1, as
    // does a third word for two pointers above.
    EXPECT_EQ(splitarguments("abcdef", out, 2, storage, 4), -1);
}

}  // namespace
