/*
 * Runs argument lists through parsecommandline and compares the global settings it leaves with
 * expected values, then checks how makeusermapname builds or refuses a map path. The parser writes
 * to globals, so the fixture keeps a copy of the settings and puts it back after each test. The
 * large table test also starts each row from that copy and resets the parser and file system after
 * the row's check has read the results. The map name test needs no fixture, since it works on its
 * own buffers.
 */
#include "game/commandline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/gamerecords.h"
#include "game/scriptcompiler.h"
#include "game/settings.h"
#include "platform/groupfile.h"

namespace {

// Three things are saved by hand here: gamesettings, networkmode and inputsperpacket. For the
// parser's remaining globals, such as the group and path lists, the fixture relies on
// resetcommandline.
class CommandLine : public testing::Test {
public:
    void SetUp() override {
        saved = gamesettings;
        savedmode = networkmode;
        savedpacket = inputsperpacket;
    }
    // The saved values go back after both resets, so they win over anything the resets might write
    // to the same variables.
    void TearDown() override {
        resetcommandline();
        resetfilesystem();
        gamesettings = saved;
        networkmode = savedmode;
        inputsperpacket = savedpacket;
    }
    // Parses "kovo3d" followed by the arguments.
    void parse(std::vector<std::string> args) {
        // args is taken by value, so adding the program name leaves the caller's table row
        // unchanged.
        args.insert(args.begin(), "kovo3d");
        // The strings are kept in a member because the argv pointers refer to their characters.
        // They stay valid after parse returns, until the next parse replaces them.
        storage = args;
        pointers.clear();
        // The loop must take references: with a copy per pass, each stored pointer would dangle as
        // soon as the pass ended.
        for (std::string& a : storage) pointers.push_back(a.data());
        // argv ends in a null pointer as it does for main, but the count passed below leaves it
        // out: {"/l1"} gives a count of 2 and three pointers.
        pointers.push_back(nullptr);
        testing::internal::CaptureStdout();
        parsecommandline(int32_t(storage.size()), pointers.data());
        printed = testing::internal::GetCapturedStdout();
    }
    // Keeps the order of the links, so comparing the result also checks the order of the entries.
    // A null list gives an empty vector.
    std::vector<std::string> names(const namelist_t* list) {
        std::vector<std::string> out;
        for (; list; list = list->next) out.push_back(list->name);
        return out;
    }
    // Copies the ten entries of row 0 so that a whole order can be compared at once.
    std::vector<int32_t> order() { return {gamesettings.weaponorder[0], gamesettings.weaponorder[0] + 10}; }

    settingsrecord saved;
    int32_t savedmode = 0, savedpacket = 0;
    std::vector<std::string> storage;
    std::vector<char*> pointers;
    std::string printed;
};

TEST_F(CommandLine, OptionsSetTheirSettings) {

    struct Case {
        std::vector<std::string> args;
        // The check receives the fixture so that a row can reach printed, names() and order() as
        // well as the globals.
        std::function<void(CommandLine&)> check;
    } cases[] = {
        {{"/l12"}, [](CommandLine&) { EXPECT_EQ(gamesettings.level, 0); EXPECT_EQ(gamesettings.startmode, 1); }},
        {{"/l1"}, [](CommandLine&) { EXPECT_EQ(gamesettings.startlevel, 0); EXPECT_EQ(gamesettings.startmode, 1); }},
        {{"/L5"}, [](CommandLine&) { EXPECT_EQ(gamesettings.startlevel, 4); }},
        {{"/l0"}, [](CommandLine&) { EXPECT_EQ(gamesettings.startmode, 0); }},
        {{"/l-3"}, [](CommandLine&) { EXPECT_EQ(gamesettings.startmode, 0); }},
        {{"/v2"}, [](CommandLine&) { EXPECT_EQ(gamesettings.startepisode, 1); EXPECT_EQ(gamesettings.startmode, 1); }},
        {{"/v5"}, [](CommandLine&) { EXPECT_EQ(gamesettings.startmode, 0); }},
        {{"-NAME", "Orla"}, [](CommandLine&) { EXPECT_STREQ(commandlinename, "Orla"); }},
        {{"-name", std::string(40, 'n')}, [](CommandLine&) { EXPECT_EQ(std::strlen(commandlinename), 31u); }},
        {{"-name"}, [](CommandLine&) { EXPECT_STREQ(commandlinename, ""); }},
        {{"-map", "/anywhere/my.map"}, [](CommandLine&) { EXPECT_STREQ(commandlinemap, "/anywhere/my.map"); }},
        {{"-nm"}, [](CommandLine&) { EXPECT_EQ(musicoffrequested, 1); }},
        {{"-net", "-nm", "x"},
         [](CommandLine&) {
             // The same "-nm" turns music off in the row before. After "-net" it is handed on as a
             // network argument and must leave the music flag alone.
             EXPECT_EQ(musicoffrequested, 0);
             // Guards the two reads below. A failed ASSERT returns from this lambda but not from
             // the test, so the loop still resets the state for the next row.
             ASSERT_EQ(netargumentcount, 2);
             EXPECT_STREQ(netarguments[0], "-nm");
             EXPECT_STREQ(netarguments[1], "x");
             EXPECT_EQ(netargumentindex, 1);
         }},
        {{"-net", "-n0"}, [](CommandLine& t) { EXPECT_EQ(networkmode, 0); EXPECT_NE(t.printed.find("master/slave"), std::string::npos); }},
        {{"/i1", "-net", "/N1"}, [](CommandLine&) { EXPECT_EQ(networkmode, 1); }},
        {{"/ns"}, [](CommandLine&) { EXPECT_EQ(soundoffrequested, 1); }},
        {{"/u123"},
         [](CommandLine& t) {
             // The digits 1, 2, 3 fill the first three slots, slots 3 to 8 hold 2, and slot 9
             // holds 1, as it does in the default order.
             EXPECT_EQ(t.order(), (std::vector<int32_t>{1, 2, 3, 2, 2, 2, 2, 2, 2, 1}));
             EXPECT_EQ(weaponordergiven, 1);
         }},
        {{"/u98765432101"}, [](CommandLine& t) { EXPECT_EQ(t.order(), (std::vector<int32_t>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0})); }},
        {{"/u"},
         [](CommandLine& t) {
             // Without digits the order equals the default one, yet it still counts as given.
             // DefaultsComeFirst expects the same order with the flag at 0.
             EXPECT_EQ(t.order(), (std::vector<int32_t>{3, 4, 5, 7, 8, 6, 0, 2, 9, 1}));
             EXPECT_EQ(weaponordergiven, 1);
         }},
        {{"/dfoo"},
         [](CommandLine&) {
             // A name without an extension gains ".dmo", while the next row's "bar.demo" is kept
             // as typed.
             EXPECT_STREQ(commandlinedemo, "foo.dmo");
             EXPECT_EQ(gamesettings.playcommanddemo, 1);
             EXPECT_EQ(noanimations, 1);
         }},
        {{"/dbar.demo"}, [](CommandLine&) { EXPECT_STREQ(commandlinedemo, "bar.demo"); }},
        {{"/gextra"}, [](CommandLine& t) { EXPECT_EQ(t.names(commandlinegroups), (std::vector<std::string>{"extra.grp"})); }},
        {{"/jone", "/jtwo"}, [](CommandLine& t) { EXPECT_EQ(t.names(commandlinepaths), (std::vector<std::string>{"one", "two"})); }},
        {{"/q4"},
         [](CommandLine&) {
             EXPECT_EQ(gamesettings.playercount, 4);
             // Asking for four players also switches respawning on, whereas the "/q0" row expects
             // respawnmonsters to be 0.
             EXPECT_EQ(gamesettings.nextrespawnmarkers, 1);
             EXPECT_EQ(gamesettings.respawnmonsters, 1);
             EXPECT_EQ(gamesettings.nextrespawninventory, 1);
         }},
        {{"/q"}, [](CommandLine&) { EXPECT_EQ(gamesettings.playercount, 1); }},
        {{"/q18"}, [](CommandLine&) { EXPECT_EQ(gamesettings.playercount, 1); }},
        {{"/q0"}, [](CommandLine&) { EXPECT_EQ(gamesettings.playercount, 0); EXPECT_EQ(gamesettings.respawnmonsters, 0); }},
        {{"/q17"}, [](CommandLine&) { EXPECT_EQ(gamesettings.playercount, 0); }},
        {{"/s4"}, [](CommandLine&) { EXPECT_EQ(gamesettings.skill, 4); EXPECT_EQ(gamesettings.nextrespawnmonsters, 1); }},
        {{"/s7"}, [](CommandLine&) { EXPECT_EQ(gamesettings.startskill, 2); EXPECT_EQ(gamesettings.respawnmonsters, 0); }},
        {{"/m"}, [](CommandLine&) { EXPECT_EQ(gamesettings.nextmonstersoff, 1); EXPECT_EQ(gamesettings.skill, 0); }},
        {{"/ma"}, [](CommandLine&) { EXPECT_EQ(gamesettings.nextmonstersoff, 0); }},
        {{"/t2"}, [](CommandLine&) { EXPECT_EQ(gamesettings.nextrespawnitems, 1); EXPECT_EQ(gamesettings.nextrespawnmonsters, 0); }},
        {{"/tx"}, [](CommandLine&) { EXPECT_EQ(gamesettings.nextrespawninventory, 1); EXPECT_EQ(gamesettings.nextrespawnmonsters, 1); }},
        {{"/c2"}, [](CommandLine&) { EXPECT_EQ(gamesettings.nextgametype, 1); }},
        {{"/rc"}, [](CommandLine&) { EXPECT_EQ(gamesettings.recordmode, 3); }},
        {{"/r"}, [](CommandLine&) { EXPECT_EQ(gamesettings.recordmode, 1); }},
        {{"/f4"}, [](CommandLine&) { EXPECT_EQ(inputsperpacket, 4); }},
        {{"/3"}, [](CommandLine&) { EXPECT_EQ(gamesettings.startmode, 5); }},
        {{"/hmine.def", "/xmine.con"},
         [](CommandLine&) {
             EXPECT_STREQ(deffilename, "mine.def");
             EXPECT_EQ(deffilegiven, 1);
             EXPECT_STREQ(mainscriptname, "mine.con");
         }},
        {{"-addon", "2"},
         [](CommandLine& t) {
             // One number selects both a script and a group file. The next row's 7 selects
             // neither: the id is 0 and the group list is empty.
             EXPECT_EQ(addonid, 2);
             EXPECT_STREQ(mainscriptname, "vindpack.con");
             EXPECT_EQ(t.names(commandlinegroups), (std::vector<std::string>{"vindpack.grp"}));
         }},
        {{"-addon", "7"}, [](CommandLine& t) { EXPECT_EQ(addonid, 0); EXPECT_EQ(t.names(commandlinegroups).size(), 0u); }},
        {{"stray", "-setup", "-noanim", "/a", "/k", "/w"},
         [](CommandLine&) {
             // "stray" has no option prefix, and the options after it must still take effect.
             EXPECT_EQ(setuprequested, 1);
             EXPECT_EQ(noanimations, 1);
             EXPECT_EQ(gamesettings.computerplayers, 1);
             EXPECT_EQ(gamesettings.nodemocameras, 1);
             EXPECT_EQ(gamesettings.showcoordinates, 1);
         }},
    };
    for (Case& c : cases) {
        std::string label;
        for (const std::string& a : c.args) label += a + " ";
        // Adds the row's arguments to failure messages, which would otherwise point at a lambda
        // without naming the case.
        SCOPED_TRACE(label);
        gamesettings = saved;
        // Gives the "/q" rows a known starting count, whatever the saved settings hold.
        gamesettings.playercount = 0;
        parse(c.args);
        c.check(*this);
        // Without this, list entries could carry over: the "/gextra" row expects exactly one
        // group, and the "-addon 7" row expects none.
        resetcommandline();
        resetfilesystem();
    }

}

TEST_F(CommandLine, DefaultsComeFirst) {
    // These fields are zeroed first so that the nonzero values expected below must come from the
    // parser, even with no arguments.
    gamesettings.skill = 0;
    gamesettings.levelratingbits = 0;
    gamesettings.Messages = 0;
    parse({});
    EXPECT_EQ(gamesettings.skill, 2);
    EXPECT_EQ(gamesettings.startskill, 2);
    EXPECT_EQ(gamesettings.Messages, 1);
    EXPECT_EQ(gamesettings.levelratingbits, 0xFF);
    EXPECT_EQ(gamesettings.episodesstarted, 0x0F);
    EXPECT_EQ(gamesettings.realtimebase, 1);
    EXPECT_EQ(order(), (std::vector<int32_t>{3, 4, 5, 7, 8, 6, 0, 2, 9, 1}));
    EXPECT_EQ(weaponordergiven, 0);
}

// EXPECT_EXIT runs each parse in a child process, so the exit doesn't end the test run. It matches
// the text against stderr, which the stdout capture in parse leaves alone.
TEST_F(CommandLine, HelpOptionsShowTheHelpAndExit) {
    EXPECT_EXIT(parse({"/?"}), testing::ExitedWithCode(0), "Command line help");
    EXPECT_EXIT(parse({"-nx"}), testing::ExitedWithCode(255), "-map FILE");
}

TEST(UserMapName, OutsideNamesStayInsideTheGameFolders) {
    struct Case {
        const char* name;
        // With 1, absolute paths, drive prefixes and ".." steps are refused; with 0, the same
        // kinds of path are accepted. A missing ".map" is added either way, and a dot in a folder
        // name, as in "dir.d/name", doesn't count as an extension.
        int32_t fromoutside;
        int32_t result;
        const char* expected;
    } cases[] = {
        {"e1l1", 1, 0, "e1l1.map"},
        {"maps/big.map", 1, 0, "maps/big.map"},
        {"dir.d/name", 1, 0, "dir.d/name.map"},
        {"dir.d\\name", 1, 0, "dir.d\\name.map"},
        {"../secret", 1, -1, ""},
        {"maps/../../x.map", 1, -1, ""},
        {"/etc/x.map", 1, -1, ""},
        {"C:x.map", 1, -1, ""},
        {"", 1, -1, ""},
        {"/home/me/x", 0, 0, "/home/me/x.map"},
        {"../mine.map", 0, 0, "../mine.map"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer starts with text in it, so a refused name passes only if the function itself
        // empties the output.
        char out[MAXPATHNAME] = "junk";
        EXPECT_EQ(makeusermapname(out, sizeof out, c.name, c.fromoutside), c.result);
        EXPECT_STREQ(out, c.expected);
    }
    char small[8];
    // "abcdef.map" needs 11 bytes with its terminator and the buffer has 8, so the name is refused
    // rather than cut short.
    EXPECT_EQ(makeusermapname(small, sizeof small, "abcdef", 0), -1);
    EXPECT_STREQ(small, "");
}

}  // namespace
