// Menu helpers: the large menu font's measure, the return to the title
// outside a session, and the classic menu's remembered cursors.
#include "game/menuhelpers.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/tiles.h"
#include "game/gamerecords.h"
#include "game/levelsetup.h"
#include "game/settings.h"
#include "online/pending_gamemain.h"
#include "online/playertable.h"

namespace {

TEST(MenuText, EmptyTextDrawsNothingAndEndsAtTheCentre) {
    EXPECT_EQ(drawmenutext(50, ""), 160);
    EXPECT_EQ(menutextwidth(""), 0);
}

TEST(MenuText, WidthCountsGlyphsLessOneAndBlanksAsFive) {
    int16_t saved[3] = {tilewidths[2875 + 'A'], tilewidths[2882 + '1'], tilewidths[3007]};
    tilewidths[2875 + 'A'] = 12;
    tilewidths[2882 + '1'] = 9;
    tilewidths[3007] = 4;
    EXPECT_EQ(menufonttile('a'), 2875 + 'A');
    EXPECT_EQ(menufonttile('~'), -1);
    EXPECT_EQ(menutextwidth("Aa 1:~"), 11 + 11 + 5 + 8 + 3 + 5);
    tilewidths[2875 + 'A'] = saved[0];
    tilewidths[2882 + '1'] = saved[1];
    tilewidths[3007] = saved[2];
}

TEST(QuitToTitle, OutsideASessionSendsNothingAndLeavesNoSession) {
    settingsrecord savedsettings = gamesettings;
    int32_t savedlocal = localplayer;
    netresetstate();
    ktPlayerCount = 0;
    gameplayers[0].modeflags = MODE_GAME;
    std::strcpy(usermapname, "mine.map");
    ktQuitToTitle("bye");
    EXPECT_TRUE(netsentpackets.empty());
    EXPECT_STREQ(quitreason, "bye");
    EXPECT_EQ(gameplayers[0].modeflags, MODE_DEMO);
    EXPECT_EQ(localplayer, 0);
    EXPECT_EQ(networkplayers, 1);
    EXPECT_EQ(ktSessionRunning, 0);
    EXPECT_EQ(ktSessionKey, 0xDEADBEEFu);
    EXPECT_EQ(ktPlayerCount, 0);
    EXPECT_EQ(usermapname[0], 0);
    gamesettings = savedsettings;
    localplayer = savedlocal;
    netresetstate();
}

TEST(ClassicMenu, CursorsAsRemembered) {
    resetclassicmenu();
    classiccursor = 3;
    setclassicmenu(1003);  // keeps the cursor
    EXPECT_EQ(classiccursor, 3);
    setclassicmenu(310);
    EXPECT_EQ(classiccursor, 0);
    EXPECT_EQ(classicprobe, -1);
    resetclassicmenu();
}

}  // namespace
