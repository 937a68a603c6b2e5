// The sample episode's second and third levels in play: each started by the
// game from the sample group, run headless tic by tic, with the player
// taken to what the level offers and using it.
#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "engine/drawers.h"
#include "engine/engine.h"
#include "engine/screen.h"
#include "engine/tiles.h"
#include "engine/world.h"
#include "game/overlay.h"
#include "game/playerview.h"
#include "platform/video.h"
#include "game/levelsetup.h"
#include "platform/clock.h"
#include "tests/game/samplegroup.h"
#include "tests/support/support.h"
#include "tests/world/worldtest.h"
#include "tools/sampleart.h"
#include "tools/sampledemo.h"
#include "world/fixedobjects.h"
#include "world/interactions.h"
#include "world/sectors.h"
#include "world/switches.h"

namespace {

using namespace worldtest;

constexpr uint32_t CROUCH = 1u << 1, OPEN = 1u << 29;

// Sectors of the levels in the order the generator adds them.
constexpr int32_t L2_START = 0, L2_DOOR = 1, L2_LIFT = 3, L2_UPPER = 4, L2_POOL = 5, L2_CELLAR = 6;
constexpr int32_t L3_YARD = 0, L3_PLATFORM = 1, L3_GATE = 2;

std::vector<int32_t> cameracalls;
void countcamera(int32_t camera) { cameracalls.push_back(camera); }

class SampleLevels : public SampleGroupTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SampleGroupTest::SetUp());
        ASSERT_TRUE(support::loadsamplegameheadless());
        cameracalls.clear();
        setcamerarenderer(countcamera);
        // Every tic is drawn as the game draws its frames, into an 8-bit
        // screen of SDL's dummy video.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        resetvideo();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
        ASSERT_EQ(setgraphicsmode(0, 320, 200, 8, 0), 0);
        drawn.clear();
    }
    void TearDown() override {
        // What the tour showed is a picture of what it is, never a number.
        for (int32_t tile : drawn) EXPECT_FALSE(support::samplenumberedtile(tile)) << "tile " << tile << " drawn";
        drawheldback();
        resetvideo();
        SDL_Quit();
        setcamerarenderer(nullptr);
        resetcamerascreen();
        SampleGroupTest::TearDown();
    }
    // One frame of the view and its overlay; the tiles it drew are kept.
    void drawframe() {
        std::memset(tilesdrawn, 0, sizeof tilesdrawn);
        updateviewwindow();
        renderplayerview(viewplayer, 65536);
        drawoverlay(65536);
        for (int32_t t = 0; t < MAXTILES; t++)
            if (tilesdrawn[t >> 3] & (1 << (t & 7))) drawn.insert(t);
    }
    std::set<int32_t> drawn;

    void start(int32_t level) { ASSERT_EQ(support::startsamplelevel(level, MODE_GAME), 0); }
    void tics(int32_t n, uint32_t bits = 0, int32_t forward = 0) {
        for (int32_t t = 0; t < n; t++) {
            playerticinput in{};
            in.actionbits = bits;
            in.movex = int16_t(forward);
            inputfifo[inputfifoslot(inputfifoend[0])][0] = in;
            inputfifoend[0]++;
            gameclock += 4;
            runpendingtics();
            drawframe();
        }
    }
    // Takes the player to a spot of a sector, standing on its floor, facing ang.
    void place(int32_t sector, int32_t x, int32_t y, int16_t ang) {
        gameplayer& p = gameplayers[0];
        const int32_t floor = floorheightat(sector, x, y);
        p.x = p.lastx = x;
        p.y = p.lasty = y;
        p.z = p.prevz = floor - 10240;
        p.ang = ang;
        p.sector = int16_t(sector);
        spriterecord& s = sprites[p.playersprite];
        s.x = x, s.y = y, s.z = floor, s.ang = ang;
        movespritesector(p.playersprite, sector);
    }
    // The first sprite of a tile, -1 none.
    static int32_t find(int32_t tile) {
        for (int32_t i = 0; i < MAXSPRITES; i++)
            if (sprites[i].status < MAXSTATUS && sprites[i].picnum == tile) return i;
        return -1;
    }
    // The wall of a sector that starts at a point.
    static int32_t wallat(int32_t sector, int32_t x, int32_t y) {
        for (int32_t w = sectors[sector].firstwall; w < sectors[sector].firstwall + sectors[sector].wallsinsector; w++)
            if (walls[w].x == x && walls[w].y == y) return w;
        return -1;
    }
    static std::vector<int32_t> points(int32_t sector) {
        std::vector<int32_t> out;
        for (int32_t w = sectors[sector].firstwall; w < sectors[sector].firstwall + sectors[sector].wallsinsector; w++)
            out.push_back(walls[w].x), out.push_back(walls[w].y);
        return out;
    }
};

TEST_F(SampleLevels, TheWorksCardDoorLiftLightAndTransporterWork) {
    start(1);
    gameplayer& p = gameplayers[0];
    // The level's enemies would end the tour before the pool.
    gamesettings.godmode = 1;
    tics(2);
    // The reader does nothing without the card.
    const int32_t reader = wallat(L2_START, 4096, 1024);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(walls[reader].picnum, 130);
    const int32_t shut = sectors[L2_DOOR].ceilingheight;
    EXPECT_EQ(shut, sectors[L2_DOOR].floorheight);
    place(L2_START, 3900, 1280, 0);
    tics(1, OPEN);
    tics(40);
    EXPECT_EQ(sectors[L2_DOOR].ceilingheight, shut);
    // The card is picked up by walking onto it.
    const int32_t card = find(60);
    ASSERT_GE(card, 0);
    place(L2_START, sprites[card].x - 200, sprites[card].y, 0);
    tics(20, 0, 800);
    EXPECT_NE(p.keycards, 0);
    // With it the reader opens the door.
    place(L2_START, 3900, 1280, 0);
    tics(1, OPEN);
    tics(60);
    EXPECT_LT(sectors[L2_DOOR].ceilingheight, shut - 8192);

    // The lift lowers when used from inside, and comes back up.
    const int32_t low = sectors[L2_LIFT].floorheight;
    place(L2_LIFT, 10752, 2048, 0);
    tics(1, OPEN);
    std::set<int32_t> heights;
    for (int32_t t = 0; t < 120; t++) tics(1), heights.insert(sectors[L2_LIFT].floorheight);
    EXPECT_GT(heights.size(), 2u);
    EXPECT_NE(sectors[L2_LIFT].floorheight, low);

    // The light over the upper floor flickers.
    std::set<int32_t> shades;
    for (int32_t t = 0; t < 120; t++) tics(1), shades.insert(sectors[L2_UPPER].floorshade);
    EXPECT_GT(shades.size(), 1u);

    // Diving into the pool carries the player to the flooded cellar.
    place(L2_POOL, 12700, 3500, 0);
    tics(30, CROUCH);
    EXPECT_EQ(p.sector, L2_CELLAR);
}

TEST_F(SampleLevels, TheYardsPlatformTurnsTheGateSwingsAndTheScreenShowsTheCamera) {
    start(2);
    gameplayer& p = gameplayers[0];
    const std::vector<int32_t> platform = points(L3_PLATFORM), gate = points(L3_GATE);
    tics(30);
    EXPECT_NE(points(L3_PLATFORM), platform);
    // The gate swings when used beside it.
    place(L3_YARD, 4000, 4400, 512);
    tics(1, OPEN);
    tics(60);
    EXPECT_NE(points(L3_GATE), gate);
    // Using the screen looks through the camera; back out, the screen shows it.
    const int32_t camera = find(support::GAMETILE_CAMERA), screen = find(support::GAMETILE_CAMERASCREEN);
    ASSERT_GE(camera, 0);
    ASSERT_GE(screen, 0);
    place(L3_YARD, 3000, 800, 1536);
    tics(1, OPEN);
    tics(2);
    EXPECT_EQ(p.viewsprite, camera);
    tics(4, 0, 2000);
    EXPECT_EQ(p.viewsprite, -1);
    tics(4);
    EXPECT_EQ(activecamerascreen, screen);
    for (int32_t f = 0; f < 24; f++) updatecamerascreen();
    EXPECT_FALSE(cameracalls.empty());
    for (int32_t c : cameracalls) EXPECT_EQ(c, camera);
}


TEST_F(SampleLevels, ADeadPlayerPlaysTheLevelAgainWithTheOpenKey) {
    start(0);
    gameplayer& p = gameplayers[0];
    tics(2);
    // A shot that kills.
    spritestate& hit = spritestates[p.playersprite];
    hit.pendingdamage = 500;
    hit.hittile = 2595;
    hit.hitowner = int16_t(p.playersprite);
    tics(90);
    ASSERT_LE(sprites[p.playersprite].usertag, 0);
    EXPECT_FALSE(p.modeflags & MODE_RESTART);
    // Lying dead, the player asks for the level again.
    tics(1, OPEN);
    ASSERT_TRUE(p.modeflags & MODE_RESTART);
    // The main loop starts the level again with those flags (on the clock
    // the headless starts run by).
    const int32_t restarted = onsteppedclock([&] { return startlevel(p.modeflags); });
    ASSERT_EQ(restarted, 0);
    EXPECT_EQ(sprites[p.playersprite].usertag, 100);
    EXPECT_FALSE(p.modeflags & MODE_RESTART);
}


TEST_F(SampleLevels, TheAttractDemoShowsItsFight) {
    ASSERT_TRUE(support::recordsampledemo([&] { drawframe(); }));
    EXPECT_EQ(gameplayers[0].kills, 1);
    // The rooms, the trooper and the shots were drawn.
    EXPECT_GT(drawn.size(), 10u);
}

}  // namespace
