// The menus' entry points: the sound switch, a dead player's save, the run's
// totals when an episode starts again, and the quit reason.
#include <unistd.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "engine/palette.h"
#include "game/levelsetup.h"
#include "game/menuhelpers.h"
#include "game/tics.h"
#include "platform/clock.h"
#include "platform/dirlist.h"
#include "platform/groupfile.h"
#include "game/gamemain.h"
#include "game/menuentry.h"
#include "game/savegame.h"
#include "game/settings.h"
#include "game/scriptwords.h"
#include "sound/fx.h"
#include "sound/mixer.h"
#include "tests/support/support.h"
#include "tests/world/worldtest.h"

namespace {

using namespace worldtest;

// Calls the functions behind the menus and checks the globals they leave: sound and music
// switches, saving, loading, starting and resuming a game, brightness, the user map list and the
// quit reason. The fixture keeps a copy of four sound variables and puts it back before the base
// class cleans up; MusicDevice, the palettes and the clocks are restored by the tests that change
// them. New games start without a map and fail, so the tests read what was done before that. Songs
// are recognised by the lines they print on the console.
class MenuEntry : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        saved = {FXDevice, SoundToggle, FXVolume, MV_MasterVolume};
    }
    void TearDown() override {
        FXDevice = saved[0], SoundToggle = saved[1], FXVolume = saved[2], MV_MasterVolume = saved[3];
        WorldTest::TearDown();
    }
    std::array<int32_t, 4> saved{};
};

TEST_F(MenuEntry, TheTitleSequenceStartsTheTitleSong) {
    const int32_t device = MusicDevice, mode = rendermode;
    std::snprintf(specialsongs[0], MUSICNAMELENGTH, "title.mid");
    MusicDevice = 0;
    rendermode = 3;  // no palette fade to wait for
    // The console has to be up before the sequence runs, because the song is recognised by its
    // line there.
    OSD_Startup();
    runtitlesequence();
    EXPECT_EQ(consolecount("Playing song: title.mid"), 1);
    MusicDevice = device, rendermode = mode;
    specialsongs[0][0] = 0;
}

TEST_F(MenuEntry, SoundOnTwiceOrWithoutADeviceChangesNothing) {
    FXDevice = 0;
    SoundToggle = 0;
    FXVolume = 300;
    // The volume of 300 is capped to 255 and can never give 7, so a 7 that survives a call shows
    // that the master volume was not touched.
    MV_MasterVolume = 7;
    menusetsoundon(1);
    EXPECT_EQ(SoundToggle, 1);
    EXPECT_EQ(MV_MasterVolume, 255);
    MV_MasterVolume = 7;
    menusetsoundon(1);
    EXPECT_EQ(MV_MasterVolume, 7);
    FXDevice = -1;
    SoundToggle = 0;
    menusetsoundon(1);
    EXPECT_EQ(SoundToggle, 0);
    EXPECT_EQ(MV_MasterVolume, 7);
}

TEST_F(MenuEntry, ADeadPlayersSaveWritesNothing) {
    support::TempDir dir;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    loadrooms([](support::MapBuilder& b) { b.addsprite(0, 1024, 1024, 0, 1405, STAT_PLAYER); });
    gameplayers[0].playersprite = 0;
    // A player's health is the usertag of its sprite, and 0 means dead.
    sprites[0].usertag = 0;
    lastsaveslot = -1;
    // The refused save returns 0, so the return value alone does not show that nothing was
    // written; the file and lastsaveslot do.
    EXPECT_EQ(menusavegame(2), 0);
    EXPECT_NE(access("game2_0.sav", F_OK), 0);
    EXPECT_EQ(lastsaveslot, -1);
    // The slot's name still carries the time stamp, as the menus show it.
    EXPECT_EQ(std::strlen(gamesettings.savenames[2]), std::strlen("12:34, 05 Jan"));
    EXPECT_EQ(chdir(cwd), 0);
}

TEST_F(MenuEntry, TheSameEpisodeTwiceResetsTheRunsTotals) {
    newgamerecord r{};
    r.episode = 1;
    r.skill = 2;
    // With no episode marked as started, the first start carries the 500 tics over into
    // earliertics. The second start finds episode 1 marked and sets all three counters to 0,
    // although 700 and 9 were put in between.
    gamesettings.episodesstarted = 0;
    gamesettings.kepttictotal = 500;
    // No map here: the start fails and the player is put into the menu.
    EXPECT_NE(menustartgame(&r), 0);
    EXPECT_EQ(gameplayers[0].modeflags, MODE_MENU);
    EXPECT_EQ(gamesettings.earliertics, 500);
    // The value is 2 after both starts, so it marks episodes and does not count starts.
    EXPECT_EQ(gamesettings.episodesstarted, 2);
    gamesettings.kepttictotal = 700;
    gamesettings.realleveltime = 9;
    menustartgame(&r);
    EXPECT_EQ(gamesettings.earliertics, 0);
    EXPECT_EQ(gamesettings.realleveltime, 0);
    EXPECT_EQ(gamesettings.kepttictotal, 0);
    EXPECT_EQ(gamesettings.episodesstarted, 2);
}

TEST_F(MenuEntry, AQuitReasonOfOneBlankIsEmpty) {
    char out[32];
    std::strcpy(quitreason, " ");
    takequitreason(out, sizeof out);
    EXPECT_STREQ(out, "");
    std::strcpy(quitreason, "Server left");
    // Taking the reason also clears it: the text moves to out and quitreason is left empty.
    takequitreason(out, sizeof out);
    EXPECT_STREQ(out, "Server left");
    EXPECT_STREQ(quitreason, "");
}

TEST_F(MenuEntry, MusicOnPlaysTheTitleSongDuringPlaybackAndTheLevelsSongInAGame) {
    const int32_t device = MusicDevice, toggle = MusicToggle;
    std::snprintf(specialsongs[0], MUSICNAMELENGTH, "title.mid");
    // A level's song is found at episode * MAXLEVELSPEREPISODE + level, here for episode 1 and
    // level 2.
    std::snprintf(levelmusicnames[MAXLEVELSPEREPISODE + 2], MUSICNAMELENGTH, "level.mid");
    gamesettings.episode = 1, gamesettings.level = 2;
    struct Case {
        const char* name;
        uint8_t modeflags;
        int32_t demostate;
        const char* song;
    } cases[] = {
        {"demo playback", MODE_GAME | MODE_DEMO, 2, "Playing song: title.mid"},
        {"title screen", MODE_DEMO | MODE_MENU, 4, "Playing song: title.mid"},
        {"game running", MODE_GAME, 0, "Playing song: level.mid"},
    };
    MusicDevice = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh console per case lets each expect exactly one line, although two of them play
        // the same song.
        OSD_Startup();
        gameplayers[0].modeflags = c.modeflags;
        gamesettings.demostate = c.demostate;
        MusicToggle = 0;
        menusetmusicon(1);
        EXPECT_EQ(MusicToggle, 1);
        EXPECT_EQ(consolecount(c.song), 1);
        menusetmusicon(1);  // already on: nothing starts again
        EXPECT_EQ(consolecount(c.song), 1);
    }
    // Without a music device the switch is left alone.
    MusicDevice = -1;
    MusicToggle = 0;
    menusetmusicon(1);
    EXPECT_EQ(MusicToggle, 0);
    MusicDevice = device, MusicToggle = toggle;
    specialsongs[0][0] = 0, levelmusicnames[MAXLEVELSPEREPISODE + 2][0] = 0;
}

TEST_F(MenuEntry, VoicesThatCannotBeRetiredLeaveTheSoundLibrarysCodeFour) {
    // No mixer runs here, so retiring every voice fails.
    FX_LastError = FX_Ok;
    // The error code shows that the load tried to retire the voices, even though it returns -1.
    EXPECT_EQ(menuloadgame(5), -1);  // no such save either
    EXPECT_EQ(FX_LastError, FX_MultiVocError);
    FX_LastError = FX_Ok;
    FXDevice = 0;
    SoundToggle = 1;
    menusetsoundon(0);
    EXPECT_EQ(FX_LastError, FX_MultiVocError);
    FX_LastError = FX_Ok;
}

TEST_F(MenuEntry, TheFourthEpisodeStartsOnAClearedScreen) {
    // Episodes count from 0, so 3 is the fourth. Episode 2 is the control: its six tiles (9 - 3)
    // must survive.
    for (int32_t episode : {2, 3}) {
        SCOPED_TRACE(episode);
        screentilequeuehead = 3, screentilequeuetail = 9;
        // Six queued tiles with pages left, so a presented frame keeps them.
        for (int32_t i = 3; i < 9; i++) screentilequeue[i] = queuedscreentile{}, screentilequeue[i].pagesleft = 100;
        newgamerecord r{};
        r.episode = uint8_t(episode);
        r.skill = 2;
        menustartgame(&r);  // no map: the start fails afterwards
        EXPECT_EQ(screentilequeuetail - screentilequeuehead, episode == 3 ? 0 : 6);
    }
    screentilequeuehead = screentilequeuetail = 0;
}

TEST_F(MenuEntry, BrightnessKeepsTheLocalPlayersViewPalette) {
    uint8_t base[256][3], water[768];
    std::memcpy(base, basepalette, sizeof base), std::memcpy(water, waterpalette, sizeof water);
    basepalette[1][0] = basepalette[1][1] = basepalette[1][2] = 10;
    // Bytes 3 to 5 are colour 1 of the flat water palette. Its 1, 2, 40 differs from the grey 10,
    // 10, 10 of the base palette, so the blue shows which one is in use.
    waterpalette[3] = 1, waterpalette[4] = 2, waterpalette[5] = 40;
    gameplayers[0].viewpalette = VIEWPALETTE_WATER;
    menusetgamma(0);
    EXPECT_EQ(gamesettings.ScreenGamma, 0);
    const uint8_t blue = currentpalette[1][2];
    gameplayers[0].viewpalette = VIEWPALETTE_BASE;
    // The gamma is the same as before, so a changed blue can only come from the view palette.
    menusetgamma(0);
    EXPECT_NE(currentpalette[1][2], blue);
    EXPECT_EQ(currentpalette[1][0], currentpalette[1][2]);  // the grey of the base palette
    std::memcpy(basepalette, base, sizeof base), std::memcpy(waterpalette, water, sizeof water);
}

TEST_F(MenuEntry, ResumingLeavesTheClockToAWaitingFade) {
    const int32_t clock = gameclock, last = lasttickclock;
    const uint8_t ready = tickready;
    // While a fade waits the clock stays at 100; otherwise resuming sets it back to the last
    // tick's 40, which drops the 60 tics in between. The menu flag goes in both cases.
    for (uint8_t waiting : {uint8_t(1), uint8_t(0)}) {
        SCOPED_TRACE(int(waiting));
        fadewaiting = waiting;
        lasttickclock = 40, gameclock = 100;
        gameplayers[0].modeflags = MODE_GAME | MODE_MENU;
        menuresumegame();
        EXPECT_EQ(gameplayers[0].modeflags, MODE_GAME);
        EXPECT_EQ(gameclock, waiting ? 100 : 40);
    }
    fadewaiting = 0;
    gameclock = clock, lasttickclock = last, tickready = ready;
}

}  // namespace

TEST_F(MenuEntry, TheUserMapScanListsTheMapFilesWithLiteralPaths) {
    support::TempDir dir;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    const int32_t literal = literalpaths;
    literalpaths = 0;
    // There is no maps directory yet: the scan returns null but still turns literal paths on.
    EXPECT_EQ(menuscanusermaps(), nullptr);
    EXPECT_EQ(literalpaths, 1);
    ASSERT_EQ(mkdir("maps", 0755), 0);
    ASSERT_TRUE(support::writefile("maps/mine.map", std::vector<uint8_t>(16, 0)));
    filelistentry_t* head = menuscanusermaps();
    ASSERT_NE(head, nullptr);
    EXPECT_STREQ(head->name, "mine.map");
    EXPECT_EQ(head->next, nullptr);
    // This releases the list, so head must not be read after it.
    freeusermaplists();
    literalpaths = literal;
    EXPECT_EQ(chdir(cwd), 0);
}
