// The game's console commands: their refusals and messages, the queued
// level change and cheats, the ".map" rule, spawn's argument counts, the
// network quit, and the console's pause.
#include "game/gameconsole.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "game/cheats.h"
#include "game/gamerecords.h"
#include "game/levelsetup.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "platform/clock.h"
#include "platform/groupfile.h"
#include "platform/osd.h"
#include "tests/support/support.h"

namespace {

// Feeds command lines to the real console and checks the text they print and the globals they
// leave behind. Commands that start something later, such as a warp, a cheat or a network quit,
// only queue it in those globals, and no game loop runs here to take it out, so the tests read the
// queued values directly. Each test works in its own temporary folder, with the settings, the
// local player's record, the network count and the script version saved before it and put back
// after it.
class GameConsole : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(getcwd(savedcwd, sizeof savedcwd));
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        resetfilesystem();
        savedsettings = gamesettings;
        std::memcpy(&savedplayer, &gameplayers[localplayer], sizeof savedplayer);
        savednetwork = networkplayers;
        savedversion = scriptversion;
        resetconsole();
        OSD_Startup();
        registerconsolecommands();
        // Assigned whole, so no other mode flag stays set. With one network player and no demo
        // this is the state in which cheats are accepted; the tests change one of these at a time
        // to get a refusal.
        gameplayers[localplayer].modeflags = MODE_GAME;
        networkplayers = 1;
        gamesettings.demostate = 0;
        quitpending = 0;
    }
    void TearDown() override {
        resetconsole();
        gamesettings = savedsettings;
        std::memcpy(&gameplayers[localplayer], &savedplayer, sizeof savedplayer);
        networkplayers = savednetwork;
        scriptversion = savedversion;
        // The tests leave their last cheat queued. SetUp does not clear it, and the changelevel
        // test expects -1 before it queues anything, so it must be cleared here.
        consolecheat = -1;
        quitpending = 0;
        usermapname[0] = 0;
        // The folder is left here because dir is destroyed only after TearDown.
        ASSERT_EQ(chdir(savedcwd), 0);
        resetfilesystem();
    }
    // Runs a line and returns what it printed, lines joined by "\n".
    static std::string run(const char* line) {
        // The growth of the line count tells how many lines the command printed.
        int32_t before = OSD_UsedLines();
        OSD_ExecuteLine(line);
        int32_t added = OSD_UsedLines() - before;
        std::string out;
        // Higher numbers are older lines, so counting down gives the order of printing: with three
        // lines added, 3 is read first and 1 last.
        for (int32_t i = added; i >= 1; i--) {  // line 0 is the one being written
            std::string text(OSD_TextLine(i), size_t(OSD_Columns()));
            // Rows have a fixed width and are padded with spaces. On a blank row the search gives
            // npos, and npos + 1 wraps to 0, so the whole row is erased.
            text.erase(text.find_last_not_of(' ') + 1);
            out += text + "\n";
        }
        return out;
    }
    support::TempDir dir;
    char savedcwd[4096];
    settingsrecord savedsettings;
    gameplayer savedplayer;
    int32_t savednetwork = 1, savedversion = 0;
};

TEST_F(GameConsole, ChangelevelChecksAndQueuesTheLevel) {
    scriptversion = 13;
    struct Case {
        const char* line;
        const char* printed;  // a part of the output
        bool help;
    } cases[] = {
        {"changelevel 1 7", "changelevel: invalid volume 1 level number (range 1-6)", false},
        {"changelevel 2 12", "changelevel: invalid volume 2+ level number (range 1-11)", true},
        {"changelevel 4 1", "changelevel: invalid volume number (range 1-3)", false},
        {"changelevel 0 1", "", true},
        {"changelevel x 1", "", true},
        {"changelevel 1", "", true},
    };
    for (const Case& c : cases) {
        std::string out = run(c.line);
        EXPECT_NE(out.find(c.printed), std::string::npos) << c.line << ": " << out;
        EXPECT_EQ(out.find("warps to the given level") != std::string::npos, c.help) << c.line << ": " << out;
        // A refused line must leave nothing queued.
        EXPECT_EQ(consolecheat, -1) << c.line;
    }
    scriptversion = 14;
    EXPECT_EQ(run("changelevel 5 1").find("(range 1-4)") != std::string::npos, true);
    EXPECT_EQ(run("changelevel 4 11"), "");
    EXPECT_EQ(consolecheat, CHEAT_WARP);
    // Typed numbers count from 1 and the queued ones from 0, so "4 11" becomes 3 and 10.
    EXPECT_EQ(consolecheatepisode, 3);
    EXPECT_EQ(consolecheatlevel, 10);
}

TEST_F(GameConsole, MapAddsTheEndingOnlyWithoutADot) {
    EXPECT_EQ(run("map missing"), "map: file \"missing.map\" does not exist.\n");
    EXPECT_EQ(run("map missing.mp"), "map: file \"missing.mp\" does not exist.\n");
    // Ten zero bytes are no real map, but they are enough here: the command queues the warp
    // without loading the file.
    ASSERT_TRUE(support::writefile(dir.file("mine.map"), std::vector<uint8_t>(10, 0)));
    EXPECT_EQ(run("map mine"), "");
    EXPECT_STREQ(usermapname, "mine.map");
    EXPECT_EQ(consolecheat, CHEAT_WARP);
    EXPECT_EQ(consolecheatepisode, 0);
    // Counted from 0, so this is level 8 of the first volume, past the 1-6 that changelevel allows
    // there with script version 13.
    EXPECT_EQ(consolecheatlevel, 7);
    EXPECT_NE(run("map a b").find("loads the given user map"), std::string::npos);
}

TEST_F(GameConsole, CheatsOnlyAloneInAGame) {
    EXPECT_EQ(run("god"), "");
    EXPECT_EQ(consolecheat, CHEAT_GOD);
    EXPECT_EQ(run("noclip"), "");
    // There is one slot for a queued cheat: this one replaces the god cheat still waiting in it.
    EXPECT_EQ(consolecheat, CHEAT_CLIP);
    // Emptied so that the last check proves the two refusals queued nothing.
    consolecheat = -1;
    networkplayers = 2;
    EXPECT_EQ(run("god"), "god: Not in a single-player game.\n");
    EXPECT_EQ(run("noclip"), "noclip: Not in a single-player game.\n");
    EXPECT_EQ(consolecheat, -1);
}

TEST_F(GameConsole, SpawnRefusalsAndArgumentCounts) {
    // rfind from position 0 matches only at the start, so the output must begin with the usage
    // text.
    for (const char* line : {"spawn 1 2 3 4 5", "spawn 1 2 3 4 5 6", "spawn"})
        EXPECT_EQ(run(line).rfind("spawn <picnum>", 0), 0u) << line;
    EXPECT_EQ(run("spawn 9500"), "spawn: Invalid tile number\n");
    EXPECT_EQ(run("spawn nosuchlabel"), "spawn: Invalid tile label given\n");
    for (int32_t state : {1, 2, 3}) {  // recording a demo refuses too
        gamesettings.demostate = state;
        EXPECT_EQ(run("spawn 1"), "spawn: Can't spawn sprites in multiplayer games or demos\n") << state;
    }
}

TEST_F(GameConsole, QuitTwiceInANetworkGameQueuesOne) {
    networkplayers = 2;
    run("quit");
    EXPECT_EQ(quitpending, 1);
    int32_t deadline = quitdeadline;
    // The clock moves on so that a deadline worked out afresh by the second quit would differ from
    // the first.
    gameclock += 50;
    run("quit");
    EXPECT_EQ(quitdeadline, deadline);
}

TEST_F(GameConsole, SettingsShownAndSet) {
    gamesettings.StatusBarScale = 50;
    EXPECT_EQ(run("setstatusbarscale"), "setstatusbarscale: scale is 50%\n");
    // Values out of range are clamped to 10 to 100 rather than refused.
    EXPECT_EQ(run("setstatusbarscale 5"), "setstatusbarscale: new scale is 10%\n");
    EXPECT_EQ(run("setstatusbarscale 500"), "setstatusbarscale: new scale is 100%\n");
    run("showfps 7");
    EXPECT_EQ(run("showfps"), "showfps is 1\n");
    run("myname abcdefghijabcdefghijabcdefghijabcdefghij");
    // The name typed has 40 letters; 31 are kept.
    EXPECT_EQ(std::strlen(PlayerName), 31u);
    // The double space comes back single, as echo joins the parsed arguments and not the raw line.
    EXPECT_EQ(run("echo a  b c"), "a b c\n");
}

TEST_F(GameConsole, FileinfoPrintsSizeAndCrc) {
    // The digits 1 to 9 are the customary check input for CRC-32, whose known result is CBF43926.
    ASSERT_TRUE(support::writefile(dir.file("nine.txt"), std::vector<uint8_t>{'1', '2', '3', '4', '5', '6', '7', '8', '9'}));
    EXPECT_EQ(run("fileinfo nine.txt"), "fileinfo: nine.txt\n  File size: 9\n  CRC-32:    CBF43926\n");
    EXPECT_EQ(run("fileinfo none.txt"), "fileinfo: File \"none.txt\" does not exist.\n");
}

TEST_F(GameConsole, ConsolePausesOnlyALocalGame) {
    gamesettings.pause = 0;
    consoleonshow(1);
    EXPECT_EQ(gamesettings.pause, 1);
    consoleonshow(0);
    EXPECT_EQ(gamesettings.pause, 0);
    // With this demo state, opening the console must leave the pause setting at 0.
    gamesettings.demostate = 2;
    consoleonshow(1);
    EXPECT_EQ(gamesettings.pause, 0);
    EXPECT_EQ(consolecolumns(640), 71);
    EXPECT_EQ(consolerows(480), 60);
}

}  // namespace
