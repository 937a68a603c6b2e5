// The whole start-up on the sample data, in a child process each: the game
// reaches its main loop, draws frames and ends cleanly on a quit; the intro
// videos follow the command line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "game/gamemain.h"
#include "game/gamerecords.h"
#include "game/layers.h"
#include "game/tics.h"
#include "menus/menushell.h"
#include "platform/hooks.h"
#include "platform/platform.h"
#include "tests/support/crcforce.h"
#include "tests/support/display.h"
#include "tests/support/groupwriter.h"
#include "tests/support/support.h"
#include "tools/sampledata.h"
#include "tools/samplegame.h"

namespace {

int32_t gameframes;
// The signal the tic handler raises in place of the quit, 0 for the quit.
int endingsignal = 0;

// The game's tic handler, which also asks to quit once the level has run
// for a few tics. The engine's drawing calls it many times per frame, so
// the level's own tics are counted, not the calls.
void quittingtichandler() {
    // The OpenGL driver is loaded by now: keep it loaded past SDL's quit, so
    // that the leak checker can tell its leaks by their library.
    static bool pinned = false;
    if (!pinned) {
        pinned = true;
        support::pinsharedlibraries();
    }
    tickinputhandler();
    if (!(gameplayers[localplayer].modeflags & MODE_GAME)) return;
    if (inputfifoend[localplayer] >= 8 && ++gameframes == 1) {
        std::fprintf(stderr, "in the game: frame %d, tic %d\n", int(framecount), int(inputfifoend[localplayer]));
        if (endingsignal) {
            std::fprintf(stderr, "raising signal %d\n", endingsignal);
            std::raise(endingsignal);
            return;
        }
        // Every exit returns to the title while the menus exist; a real
        // quit clears that first, as the menus' quit does.
        quittotitle = 0;
        gameplayers[localplayer].modeflags |= MODE_END;
    }
    // A signal that did not end the program within a second is ignored.
    if (endingsignal && gameframes > 0 && ++gameframes > 30) {
        std::fprintf(stderr, "still running after the signal\n");
        std::_Exit(3);
    }
}

// At the title (or the demo its attract loop plays) the player's way out is
// the menus' quit, driven here on the first frame of the title.
void (*gamemenudraw)();
// The quit comes before the menus draw; with "+connect_lobby" the menus
// wait for a lobby no stub service answers, and the player quits from there.
void quitatthetitle() {
    uint8_t flags = gameplayers[localplayer].modeflags;
    bool title = (flags & MODE_DEMO) && !(flags & MODE_GAME);
    bool lobbywait = menushell && menushell->connectLobby != 0 && menushell->visible;
    if (menushell && (title || lobbywait))
        menushell->OnCommand(nullptr, "game-quit-immediately");
    gamemenudraw();
}

// The program's standard output, passed on to the standard error (where
// the death test reads, in order) and watched for the intro player's lines.
std::thread stdoutforwarder;
std::atomic<bool> introseen{false};

void forwardstdout(int readfd) {
    std::string recent;
    char buf[4096];
    ssize_t n;
    while ((n = read(readfd, buf, sizeof buf)) > 0) {
        if (write(2, buf, size_t(n)) < 0) break;
        recent.append(buf, size_t(n));
        if (recent.find("Intro video video/hvnLogo.ivf") != std::string::npos) introseen = true;
        if (recent.size() > 8192) recent.erase(0, recent.size() - 256);
    }
    close(readfd);
}

// Reports at exit whether the log or the output shows the intro videos.
void reportintros() {
    std::fflush(stdout);
    close(1);
    if (stdoutforwarder.joinable()) stdoutforwarder.join();
    FILE* f = std::fopen("kovo3d.log", "r");
    std::string log;
    if (f) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) log.append(buf, n);
        std::fclose(f);
    }
    bool played = introseen || log.find("Intro video video/hvnLogo.ivf") != std::string::npos;
    std::fprintf(stderr, "intros %s\n", played ? "played" : "skipped");
    std::fprintf(stderr, "settings %s\n", fileexists("kovo3d.cfg") ? "written" : "not written");
}

// Runs the program's start-up with the arguments in a fresh folder of
// sample data, with the text of "answers" there (or nothing) as its standard
// input; only returns by the program's own exit.
void runprogram(const std::string& folder, std::vector<std::string> args) {
    if (chdir(folder.c_str()) != 0) std::exit(10);
    if (!std::freopen(fileexists("answers") ? "answers" : "/dev/null", "r", stdin)) std::exit(13);
    int pipefds[2];
    if (pipe(pipefds) != 0) std::exit(12);
    dup2(pipefds[1], 1);
    close(pipefds[1]);
    stdoutforwarder = std::thread(forwardstdout, pipefds[0]);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::atexit(reportintros);
    std::vector<char*> argv;
    static std::string name = "kovo3d";
    argv.push_back(name.data());
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    installlayers();
    installtichandler(quittingtichandler);
    gamemenudraw = platformhooks.menudraw;
    platformhooks_t row{};
    row.menudraw = quitatthetitle;
    installplatformhooks(&row);
    platformmain(int(argv.size() - 1), argv.data());
    std::exit(11);
}

class GameMain : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_TRUE(support::writesampledata(dir.path()));
        ASSERT_TRUE(support::writefile(dir.file("kovo3d-local.cfg"),
                                       std::string("[Screen Setup]\nScreenMode = 0\nScreenWidth = 640\nScreenHeight = 480\n")));
    }
    void TearDown() override { support::pinsharedlibraries(); }
    support::TempDir dir;
};

TEST_F(GameMain, ALevelFromTheCommandLineRunsAndEndsOnAQuit) {
    EXPECT_EXIT(runprogram(dir.path(), {"/v1", "/l1"}), ::testing::ExitedWithCode(0),
                "Cache time.*in the game: frame [1-9][0-9]*, tic [1-9].*Shutdown.*intros skipped");
}

TEST_F(GameMain, AUserMapFromTheCommandLineRuns) {
    EXPECT_EXIT(runprogram(dir.path(), {"-map", "sample"}), ::testing::ExitedWithCode(0),
                "Using level: 'sample.map'.*in the game: frame.*intros skipped");
}

TEST_F(GameMain, AMissingUserMapFallsBackToTheTitle) {
    EXPECT_EXIT(runprogram(dir.path(), {"-map", "absent.map", "-noanim"}), ::testing::ExitedWithCode(0),
                "Map absent.map not found!.*Shutdown");
}

TEST_F(GameMain, TheIntroVideosFollowTheCommandLine) {
    // Without a level to start the title runs, and its attract loop quits.
    EXPECT_EXIT(runprogram(dir.path(), {}), ::testing::ExitedWithCode(0), "intros played");
    EXPECT_EXIT(runprogram(dir.path(), {"+connect_lobby"}), ::testing::ExitedWithCode(0), "intros played");
    EXPECT_EXIT(runprogram(dir.path(), {"+connect_lobby", "1234"}), ::testing::ExitedWithCode(0), "intros skipped");
    EXPECT_EXIT(runprogram(dir.path(), {"-noanim"}), ::testing::ExitedWithCode(0), "intros skipped");
}

TEST_F(GameMain, TerminationSignalsEndTheProgramAsTheMenusQuitDoes) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        endingsignal = signal;
        EXPECT_EXIT(runprogram(dir.path(), {"/v1", "/l1"}), ::testing::ExitedWithCode(0),
                    "raising signal.*Ending on signal.*Shutdown.*settings written");
    }
    endingsignal = 0;
}

TEST_F(GameMain, WithoutItsTablesTheStartSaysWhatIsWrongWithTheGroupFile) {
    // Outside the data's folder, and in it with the group's directory
    // damaged: the engine's refusal says why there is no group file.
    support::TempDir empty;
    EXPECT_EXIT(runprogram(empty.path(), {}), ::testing::ExitedWithCode(1),
                "Failed to load TABLES.DAT! \\(no group file kovo3d.grp was found; it was looked for in /");
    std::remove(dir.file("tables.dat").c_str());
    std::vector<uint8_t> group = support::makegroupfile({{"tables.dat", std::vector<uint8_t>(64, 1)}});
    group[12] = 0xff;  // an entry count far beyond the file
    support::appendcrc32trailer(group, support::SAMPLEGAMECRC);
    ASSERT_TRUE(support::writefile(dir.file("kovo3d.grp"), group));
    EXPECT_EXIT(runprogram(dir.path(), {}), ::testing::ExitedWithCode(1),
                "Failed to load TABLES.DAT! \\(the group file kovo3d.grp is damaged: its directory runs past the end "
                "of the file\\)");
}

TEST_F(GameMain, AMissingLookupFileIsAFatalError) {
    std::remove(dir.file("lookup.dat").c_str());
    EXPECT_EXIT(runprogram(dir.path(), {"/v1", "/l1"}), ::testing::ExitedWithCode(1), "LOOKUP.DAT' not found");
}

// The sample script with an include that is nowhere.
std::vector<uint8_t> damagedscript() {
    std::string text = support::samplegamescript() + "include absent.con\n";
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The main group holding a game script and the sample map (the default
// scripts' levels come from the group), made to pass the group check.
bool writemaingroup(const std::string& folder, const std::vector<uint8_t>& script) {
    const std::string path = folder + "/kovo3d.grp";
    std::vector<uint8_t> bytes = support::makegroupfile(
        {{"game.con", script}, {support::SAMPLEMAPNAME, support::readfile(folder + "/" + support::SAMPLEMAPNAME)}});
    support::appendcrc32trailer(bytes, support::SAMPLEGAMECRC);
    return support::writefile(path, bytes);
}

TEST_F(GameMain, ScriptErrorsAskForTheDefaultScriptsAndEndWithoutThem) {
    // The damaged script is the group's own: no answer (end of input) ends
    // the program, and the defaults, the same damaged script, end it too.
    std::remove(dir.file("game.con").c_str());
    ASSERT_TRUE(writemaingroup(dir.path(), damagedscript()));
    EXPECT_EXIT(runprogram(dir.path(), {"/v1", "/l1"}), ::testing::ExitedWithCode(1),
                "Errors found when compiling CON files. Use default CONs instead\\?");
    ASSERT_TRUE(support::writefile(dir.file("answers"), std::string("y\n")));
    EXPECT_EXIT(runprogram(dir.path(), {"/v1", "/l1"}), ::testing::ExitedWithCode(1),
                "Use default CONs instead.*Using default CONs.*Error compiling CON files");
}

TEST_F(GameMain, ScriptErrorsInALooseScriptFallBackToTheGroupsScript) {
    ASSERT_TRUE(support::writefile(dir.file("game.con"), damagedscript()));
    std::string script = support::samplegamescript();
    ASSERT_TRUE(writemaingroup(dir.path(), std::vector<uint8_t>(script.begin(), script.end())));
    ASSERT_TRUE(support::writefile(dir.file("answers"), std::string("y\n")));
    EXPECT_EXIT(runprogram(dir.path(), {"/v1", "/l1"}), ::testing::ExitedWithCode(0),
                "Use default CONs instead.*Using default CONs.*in the game: frame [1-9]");
}

}  // namespace
