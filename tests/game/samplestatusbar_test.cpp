// The sample game's status bar as the game draws it: the numbers and weapon
// rows leave the box labels readable and stay on the screen at every size.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "engine/palette.h"
#include "engine/tiles.h"
#include "game/gamerecords.h"
#include "game/settings.h"
#include "game/statusbar.h"
#include "tools/samplecanvas.h"
#include "tests/support/renderharness.h"
#include "tools/sampleart.h"

namespace {

TEST(SampleStatusBar, NumbersLeaveTheLabelsAndTheRowsStayOnTheScreen) {
    const std::map<int32_t, support::ArtTile> art = support::samplegametiles();
    std::vector<support::ArtTile> tiles(size_t(art.rbegin()->first + 1));
    for (const auto& [n, t] : art) tiles[size_t(n)] = t;
    support::RenderHarness harness;
    ASSERT_TRUE(harness.start(&tiles));
    const settingsrecord savedsettings = gamesettings;
    // One player's bar, whatever game an earlier test left set.
    gamesettings.playercount = 1, gamesettings.gametype = 0;
    const gameplayer savedplayer = gameplayers[0];
    gameplayer& p = gameplayers[0];
    p = gameplayer{};
    p.playersprite = -1, p.viewsprite = -1;
    p.healthcopy = 100, p.armor = 100, p.curweapon = 1;
    for (int32_t w = 0; w < MAXWEAPONS; w++) p.ownedweapons[w] = 1, p.ammo[w] = 200;
    // The labels' yellow as the bar draws it, at shade 4.
    const uint8_t ink = palettemaps[0][4 * 256 + support::rampcolour(3, 12)];
    struct Size {
        int32_t width, height, scale;
    } sizes[] = {{320, 200, 100}, {640, 480, 100}, {1280, 800, 100}, {1024, 768, 100}, {800, 600, 60}};
    for (const Size& s : sizes) {
        ASSERT_TRUE(harness.setmode(s.width, s.height));
        gamesettings.ScreenSize = 8;
        gamesettings.StatusBarScale = s.scale;
        harness.fill(0);
        drawstatusbarpatch(0, 0, 320, 200);
        const std::vector<uint8_t> bare = harness.frame();
        harness.fill(0);
        redrawstatusbar = 1;
        drawstatusbar();
        const std::vector<uint8_t> full = harness.frame();
        int32_t labels = 0, covered = 0, lastrow = 0;
        for (size_t i = 0; i < bare.size(); i++) {
            if (bare[i] == ink) labels++, covered += full[i] != ink;
            if (int32_t(i / size_t(s.width)) == s.height - 1) lastrow += full[i] != bare[i];
        }
        EXPECT_GT(labels, 0) << s.width << "x" << s.height;
        EXPECT_EQ(covered, 0) << "label pixels covered at " << s.width << "x" << s.height << " scale " << s.scale;
        EXPECT_EQ(lastrow, 0) << "drawn into the screen's last row at " << s.width << "x" << s.height;
    }
    gamesettings = savedsettings;
    gameplayers[0] = savedplayer;
}

}  // namespace
