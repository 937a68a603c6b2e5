// Menu helpers: the large menu font's measure, the return to the title
// outside a session, and the classic menu's remembered cursors.
#include "game/menuhelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/tiles.h"
#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/levelsetup.h"
#include "game/settings.h"
#include "game/tics.h"
#include "online/netlayer.h"
#include "online/service.h"
#include "online/session.h"
#include "tests/support/netcapture.h"
#include "online/playertable.h"

namespace {

// Checks the menu helpers by putting engine and game globals into a known state, calling one
// helper and comparing what it returned, drew or sent. The quit tests capture outgoing packets
// and, for a session, swap in a counting service. The map tests build two sectors by hand and
// gather line colours through a callback. As this state is shared by the whole program, tests put
// changed tile sizes, settings, walls and sectors back at their end.
TEST(MenuText, EmptyTextDrawsNothingAndEndsAtTheCentre) {
    EXPECT_EQ(drawmenutext(50, ""), 160);
    EXPECT_EQ(menutextwidth(""), 0);
}

TEST(MenuText, WidthCountsGlyphsLessOneAndBlanksAsFive) {
    // The widths are set by hand so that the sums don't depend on loaded art. Letters lie at 2875
    // plus the upper-case character and digits at 2882 plus the digit, so 'a' and 'A' share one
    // glyph.
    int16_t saved[3] = {tilewidths[2875 + 'A'], tilewidths[2882 + '1'], tilewidths[3007]};
    tilewidths[2875 + 'A'] = 12;
    tilewidths[2882 + '1'] = 9;
    tilewidths[3007] = 4;
    EXPECT_EQ(menufonttile('a'), 2875 + 'A');
    EXPECT_EQ(menufonttile('~'), -1);
    // Each glyph counts its width less one: 12 gives 11 for both A and a, 9 gives 8, 4 gives 3.
    // The blank and the '~', which has no glyph, count 5 each, 43 in all.
    EXPECT_EQ(menutextwidth("Aa 1:~"), 11 + 11 + 5 + 8 + 3 + 5);
    tilewidths[2875 + 'A'] = saved[0];
    tilewidths[2882 + '1'] = saved[1];
    tilewidths[3007] = saved[2];
}

// A player count of 0 is what puts the quit outside a session. Even so it has to store the reason,
// swap the game mode for the demo mode and clear the user map's name.
TEST(QuitToTitle, OutsideASessionSendsNothingAndLeavesNoSession) {
    settingsrecord savedsettings = gamesettings;
    int32_t savedlocal = localplayer;
    netresetstate();
    support::capturenetpackets();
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
    support::stopcapturingnetpackets();
}

int32_t bundlessent = 0;
// Answers 1 on every channel but counts only bundles, so other service traffic can't disturb the
// expected count of one.
int32_t countbundle(void*, uint64_t, const void*, int32_t, int32_t channel) {
    if (channel == SERVICECHANNEL_BUNDLES) bundlessent++;
    return 1;
}

TEST(QuitToTitle, InASessionTheQuitRecordGoesOutOnceAndTicsStop) {
    // The quit record is flushed within the packet layer's interval: the
    // bundle the queue sent is not sent again at once.
    settingsrecord savedsettings = gamesettings;
    netresetstate();
    support::capturenetpackets();
    // A copy of the running operations with only send replaced, so the rest keep working. The copy
    // lives on this stack frame, so the running table must be installed again before the test
    // returns.
    serviceops_t counting = *CurrentServiceOps();
    counting.send = countbundle;
    const serviceops_t* running = CurrentServiceOps();
    InstallServiceOps(&counting);
    bundlessent = 0;
    ktPlayerCount = 2;
    networkplayers = 2;
    localplayer = 0;
    masterplayer = 1;
    gamesettings.gametype = 1;
    netpeerids[1] = 77;
    // Places the last send to peer 1 just 20 clock units back, so the quit's flush falls inside
    // the interval.
    netlastsend[1] = netclockms() - 20;
    tickready = 1;
    ktQuitToTitle("bye");
    ASSERT_EQ(netsentpackets.size(), 1u);
    EXPECT_EQ(netsentpackets[0].peer, 1);
    EXPECT_EQ(netsentpackets[0].data, (std::vector<uint8_t>{1, 0x40, 4}));
    EXPECT_EQ(bundlessent, 1);
    EXPECT_EQ(tickready, 0);
    InstallServiceOps(running);
    gamesettings = savedsettings;
    masterplayer = 0;
    netresetstate();
    support::stopcapturingnetpackets();
}

TEST(ClassicMenu, CursorsAsRemembered) {
    resetclassicmenu();
    classiccursor = 3;
    setclassicmenu(1003);  // keeps the cursor
    EXPECT_EQ(classiccursor, 3);
    // Unlike menu 1003, this one starts its cursor at 0 and clears the probe to -1, so the 3 set
    // above must be gone.
    setclassicmenu(310);
    EXPECT_EQ(classiccursor, 0);
    EXPECT_EQ(classicprobe, -1);
    resetclassicmenu();
}

}  // namespace

namespace {

std::vector<int32_t> maplinecolours;
// The line callback has no context argument, so colours gather in a global that has to be cleared
// before each drawing.
void recordline(int32_t, int32_t, int32_t, int32_t, int32_t colour) { maplinecolours.push_back(colour); }

// Two square sectors side by side sharing one wall; sector 1 is higher.
class MapLines : public ::testing::Test {
protected:
    void SetUp() override {
        savedsectors.assign(sectors, sectors + 2);
        savedwalls.assign(walls, walls + 8);
        savedcount = sectorcount;
        std::memcpy(savedseen, seensectors, sizeof savedseen);
        savedfirst[0] = firstinsector[0];
        savedfirst[1] = firstinsector[1];
        const int32_t xs[2] = {0, 1024};
        for (int32_t s = 0; s < 2; s++) {
            sectors[s] = {};
            sectors[s].firstwall = int16_t(4 * s);
            sectors[s].wallsinsector = 4;
            sectors[s].floorheight = s == 0 ? 8192 : 4096;
            int32_t pts[4][2] = {{xs[s], 0}, {xs[s] + 1024, 0}, {xs[s] + 1024, 1024}, {xs[s], 1024}};
            for (int32_t i = 0; i < 4; i++) {
                wallrecord& w = walls[4 * s + i];
                w = {};
                w.x = pts[i][0];
                w.y = pts[i][1];
                // Closes each square's loop within its own four walls: for sector 1, wall 7 leads
                // back to 4 + (3 + 1) % 4 = 4.
                w.nextpoint = int16_t(4 * s + (i + 1) % 4);
                w.otherwall = w.othersector = -1;
                w.picnum = 0;  // a tile without pixels: solid walls don't show
            }
        }
        walls[1].otherwall = 7;  // (1024,0)-(1024,1024) against (1024,1024)-(1024,0)
        walls[1].othersector = 1;
        walls[7].otherwall = 1;
        walls[7].othersector = 0;
        sectorcount = 2;
        firstinsector[0] = firstinsector[1] = -1;
        std::memset(seensectors, 0, sizeof seensectors);
        savedwidth = tilewidths[0];
        tilewidths[0] = 0;
        maplinecolours.clear();
    }
    void TearDown() override {
        std::copy(savedsectors.begin(), savedsectors.end(), sectors);
        std::copy(savedwalls.begin(), savedwalls.end(), walls);
        sectorcount = int16_t(savedcount);
        std::memcpy(seensectors, savedseen, sizeof savedseen);
        firstinsector[0] = savedfirst[0];
        firstinsector[1] = savedfirst[1];
        tilewidths[0] = savedwidth;
    }
    std::vector<sectorrecord> savedsectors;
    std::vector<wallrecord> savedwalls;
    int32_t savedcount = 0;
    uint8_t savedseen[sizeof seensectors];
    int16_t savedfirst[2];
    int16_t savedwidth = 0;
};

TEST_F(MapLines, StepBetweenTwoSeenSectorsIsNotDrawn) {
    // One bit per sector: 1 marks sector 0 alone, and 3 marks both.
    seensectors[0] = 1;  // only sector 0 seen: the step to the unseen sector shows
    overheadmaplines(1024, 512, 768, 0, recordline);
    EXPECT_EQ(maplinecolours, std::vector<int32_t>{24});
    maplinecolours.clear();
    seensectors[0] = 3;
    overheadmaplines(1024, 512, 768, 0, recordline);
    EXPECT_TRUE(maplinecolours.empty());
    maplinecolours.clear();
    tilewidths[0] = 16;  // solid walls with a picture show: 3 per sector
    // Only the height is saved here, since TearDown restores tile 0's width. Each square has four
    // walls, one of them shared, which leaves 2 * 3 = 6 solid lines.
    int16_t height = tileheights[0];
    tileheights[0] = 16;
    overheadmaplines(1024, 512, 768, 0, recordline);
    tileheights[0] = height;
    EXPECT_EQ(maplinecolours.size(), 6u);
}

TEST(MapPlayers, OthersOnlyInACooperativeGame) {
    settingsrecord saved = gamesettings;
    int16_t savedview = viewplayer;
    viewplayer = 0;
    gamesettings.gametype = 0;
    EXPECT_EQ(mapshowsplayer(0), 1);
    EXPECT_EQ(mapshowsplayer(1), 0);
    gamesettings.gametype = 1;
    EXPECT_EQ(mapshowsplayer(1), 1);
    gamesettings = saved;
    viewplayer = savedview;
}

}  // namespace
