// User maps from the console: "map" starts the named map as the first
// episode's level 7, from the title and during a game, and a map that is
// not there is named in the message.
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/world.h"
#include "game/cheats.h"
#include "game/gameconsole.h"
#include "game/levelsetup.h"
#include "game/settings.h"
#include "platform/osd.h"
#include "tests/game/samplegroup.h"
#include "tests/support/support.h"
#include "tools/sampledemo.h"

namespace {

using namespace worldtest;

// A level start as the main loop's level end makes it.
int32_t levelstart(int32_t flags) {
    return onsteppedclock([&] { return startlevel(flags); });
}
// A console line.
int32_t console(const char* line) {
    return onsteppedclock([&] { return OSD_ExecuteLine(line); });
}

class UserMap : public SampleGroupTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SampleGroupTest::SetUp());
        ASSERT_TRUE(support::loadsamplegameheadless());
        resetconsole();
        OSD_Startup();
        registerconsolecommands();
        usermapname[0] = 0;
    }
    void TearDown() override {
        resetconsole();
        consolecheat = -1;
        usermapname[0] = 0;
        SampleGroupTest::TearDown();
    }
    // The console's scroll-back, oldest line first.
    static std::string consoletext() {
        std::string out;
        for (int32_t i = OSD_UsedLines() - 1; i >= 0; i--) {
            const char* line = OSD_TextLine(i);
            if (line) out += std::string(line, size_t(OSD_Columns())) + "\n";
        }
        return out;
    }
    // True when the level in the world is the sample group's third map.
    static bool thirdmaploaded() {
        const support::MapData third = support::samplelevel(2), first = support::samplelevel(0);
        return sectorcount == int32_t(third.sectors.size()) && wallcount == int32_t(third.walls.size()) &&
               third.walls.size() != first.walls.size();
    }
};

TEST_F(UserMap, TheConsolesMapStartsTheMapFromTheTitleAndDuringAGame) {
    // At the title the command starts a game on the map at once.
    gameplayers[localplayer].modeflags = MODE_MENU | MODE_DEMO;
    console("map level3");
    EXPECT_STREQ(usermapname, "level3.map");
    EXPECT_TRUE(gameplayers[localplayer].modeflags & MODE_GAME);
    EXPECT_TRUE(thirdmaploaded());
    EXPECT_EQ(gamesettings.level, 7);

    // During a game on another level it is queued, taken by the cheat
    // handling on the next frame and started by the level restart.
    usermapname[0] = 0;
    ASSERT_EQ(support::startsamplelevel(0, MODE_GAME), 0);
    ASSERT_FALSE(thirdmaploaded());
    console("map level3.map");
    checkcheatkeys();
    gameplayer& local = gameplayers[localplayer];
    ASSERT_TRUE(local.modeflags & MODE_RESTART);
    ASSERT_EQ(levelstart(local.modeflags), 0);
    EXPECT_TRUE(thirdmaploaded());
    // The level is the user map's, so its end screen and the next level follow from it.
    EXPECT_EQ(gamesettings.episode, 0);
    EXPECT_EQ(gamesettings.level, 7);
}

TEST_F(UserMap, AMissingMapIsNamedInTheMessage) {
    struct Case {
        const char* usermap;
        int32_t level;
        const char* message;
    } cases[] = {
        {"gone.map", 7, "Map gone.map not found!"},
        // The first episode's level 9 has no map in the sample script.
        {"", 8, "Map episode 1 level 9 not found!"},
    };
    for (const Case& c : cases) {
        std::snprintf(usermapname, sizeof usermapname, "%s", c.usermap);
        gamesettings.startepisode = 0, gamesettings.startlevel = c.level;
        setupnewgame(0, c.level, 1);
        EXPECT_EQ(levelstart(MODE_GAME), 1);
        EXPECT_NE(consoletext().find(c.message), std::string::npos) << consoletext();
    }
}

}  // namespace
