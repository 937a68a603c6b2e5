// The player view: the camera sprite's horizon, the sprite copies' tile
// rules, the portal view's fallback, drawing that leaves the world alone at
// any frame rate, and a frame of the sample level against its golden CRC.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/geometry.h"
#include "engine/sectorscan.h"
#include "engine/tiles.h"
#include "engine/world.h"
#include "game/gamepending.h"
#include "game/gamerecords.h"
#include "game/levelsetup.h"
#include "game/overlay.h"
#include "game/playerview.h"
#include "game/settings.h"
#include "game/statusbar.h"
#include "game/tics.h"
#include "game/worldtic.h"
#include "platform/clock.h"
#include "tests/support/renderharness.h"
#include "tests/support/worldhash.h"
#include "tools/sampledata.h"
#include "world/interpolation.h"

extern spriterecord visiblesprites[MAXVISIBLESPRITES];
extern int32_t visiblespritecount;

namespace {

TEST(PlayerView, TheCameraHorizonIsHeldToItsRange) {
    struct Case {
        int32_t stored, horizon;
    } cases[] = {{-5, -100}, {-1, -100}, {0, 0}, {100, 100}, {199, 199}, {200, 300}, {250, 300}};
    for (const Case& c : cases) EXPECT_EQ(camerahorizon(c.stored), c.horizon) << c.stored;
}

class ViewWorld : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(harness.start());
        ASSERT_TRUE(harness.setmode(320, 200));
        reset();
    }
    // The game's state as at the start of each test.
    void reset() {
        resetplayerlist();
        gamesettings = settingsrecord{};
        gamesettings.playercount = 1;
        gamesettings.StatusBarScale = 100;
        gamesettings.ScreenSize = 8;
        gamesettings.democamerasprite = -1;
        gamesettings.Detail = 1;
        std::memset(gameplayers, 0, sizeof gameplayers);
        for (gameplayer& p : gameplayers) p.playersprite = -1, p.viewsprite = -1;
        std::memset(spritestates, 0, sizeof spritestates);
        clearinterpolations();
        resetplayerview();
        resetoverlay();
        pansectorcount = 0;
        mirrorlistcount = 0;
        gameclock = 0;
    }
    void TearDown() override {
        pansectorcount = 0;
        gameclock = 0;
        resetplayerlist();
    }
    // Loads the sample map with extra sprites in front of the start.
    void sample(const std::vector<spriterecord>& extra = {}) {
        support::MapData map = support::samplemap();
        support::fitwalltextures(map);
        for (spriterecord s : extra) {
            s.x += map.x, s.y += map.y, s.z += map.z + 6144, s.sector = map.sector;
            map.sprites.push_back(s);
        }
        ASSERT_TRUE(support::loadscene(map));
        gameplayer& p = gameplayers[0];
        p.x = p.lastx = map.x, p.y = p.lasty = map.y;
        p.z = p.prevz = map.z;
        p.ang = p.prevang = map.angle;
        p.horizon = p.prevhorizon = 100;
        p.sector = map.sector;
        p.floorheight = sectors[map.sector].floorheight;
        p.ceilingheight = sectors[map.sector].ceilingheight;
        start = map;
    }
    // One copy per source sprite, as the world view collects them.
    static void collect(const std::vector<int32_t>& list) {
        visiblespritecount = 0;
        for (int32_t i : list) {
            visiblesprites[visiblespritecount] = sprites[i];
            visiblesprites[visiblespritecount].parent = int16_t(i);
            visiblespritecount++;
        }
    }
    support::RenderHarness harness;
    support::MapData start;
};

TEST_F(ViewWorld, TheFirstPassRulesByTile) {
    sample();
    sectors[0].floorshade = 9;
    sectors[0].ceilingflags = 0;
    struct Case {
        int16_t tile;
        int8_t shade;
        uint8_t pal;
        uint16_t cstat;
        int32_t respawnmarkers, out;
        int8_t shadeafter;
        bool hidden;
    } cases[] = {
        {547, 0, 0, 0, 0, 0, 16, false},     // shade 16
        {952, 0, 0, 0, 0, 0, 16, false},
        {1008, 3, 0, 0, 0, 0, 3, false},     // kept
        {3200, 0, 0, 0, 0, 0, 0, true},      // respawn marker, markers off
        {3200, 0, 0, 0, 1, 0, 0, false},     // shown with markers on
        {2297, 0, 0, 0, 0, 1, 0, true},      // parental lock hides
        {2297, 0, 6, 0, 0, 0, -127, false},  // palette 6 glows
        {2372, 2, 0, 0, 0, 0, 9, false},     // always the sector's shade
        {672, 127, 0, 0, 0, 0, 127, false},  // shade 127 kept
        {672, 2, 0, 0, 0, 0, 9, false},
        {700, 2, 0, 0x10, 0, 0, 2, false},   // wall-aligned keeps its shade
        {700, 2, 0, 0, 0, 0, 9, false},      // any other tile takes the sector's
    };
    for (const Case& c : cases) {
        spriterecord& s = sprites[1];
        s.picnum = c.tile, s.shade = c.shade, s.pal = c.pal, s.cstat = c.cstat, s.sector = 0;
        s.scalex = s.scaley = 32, s.status = 7;
        gamesettings.respawnmarkers = c.respawnmarkers;
        gamesettings.Out = c.out;
        collect({1});
        adjustvisiblesprites(start.x, start.y, start.angle, 65536);
        const spriterecord& v = visiblesprites[0];
        if (c.tile == 3200 && c.respawnmarkers) {
            EXPECT_NE(v.scalex, 0) << c.tile;
            continue;
        }
        EXPECT_EQ(v.scalex == 0 && v.scaley == 0, c.hidden) << c.tile << " out " << c.out;
        if (!c.hidden) EXPECT_EQ(v.shade, c.shadeafter) << c.tile << " pal " << int(c.pal);
    }
    EXPECT_EQ(tileshadingrule(680), tileshading::rotations8);
    EXPECT_EQ(tileshadingrule(1046), tileshading::keep);
    EXPECT_EQ(tileshadingrule(4389), tileshading::sectorunless127);
    EXPECT_EQ(tileshadingrule(100), tileshading::sectorshade);
}

TEST_F(ViewWorld, TheSecondPassRulesBySourceTile) {
    sample();
    struct Case {
        int16_t tile;
        int32_t temp0, temp1, temp2;
        int16_t shown;
        uint16_t flips;
    } cases[] = {
        {1380, 0, 2, 0, 1382, 0},                       // the move register
        {578, 0, 0, 3, 581, 0},                         // the action frame counter
        {2533, 1, 0, 0, 2534, SPRITE_XFLIP | SPRITE_YFLIP},
        {2533, 2, 0, 0, 2533, SPRITE_YFLIP},
        {2535, 3, 0, 0, 2535, 0},
        {2392, 4, 0, 0, 2396, 0},                       // the counter register
        {1646, 0, 0, 0, 1646 + 2, 0},                   // by the clock
    };
    gameclock = 32;
    for (const Case& c : cases) {
        spriterecord& s = sprites[1];
        s.picnum = c.tile, s.sector = 0, s.status = 7, s.cstat = 0, s.scalex = s.scaley = 32;
        spritestates[1].temp[0] = c.temp0, spritestates[1].temp[1] = c.temp1, spritestates[1].temp[2] = c.temp2;
        collect({1});
        adjustvisiblesprites(start.x, start.y, 0, 65536);
        EXPECT_EQ(visiblesprites[0].picnum, c.shown) << c.tile << " " << c.temp0;
        EXPECT_EQ(visiblesprites[0].cstat & (SPRITE_XFLIP | SPRITE_YFLIP), c.flips) << c.tile << " " << c.temp0;
    }
}

TEST_F(ViewWorld, EightRotationsMirrorAboveFour) {
    sample();
    struct Case {
        int16_t angle;
        int16_t tile;
        bool mirrored;
    } cases[] = {{896, 680, false}, {896 + 256, 681, false}, {896 + 1024, 684, false}, {896 + 1280, 683, true},
                 {896 + 1792, 681, true}};
    for (const Case& c : cases) {
        spriterecord& s = sprites[1];
        s.picnum = 680, s.ang = c.angle, s.sector = 0, s.status = 7, s.cstat = 0, s.scalex = s.scaley = 32;
        collect({1});
        adjustvisiblesprites(start.x, start.y, 0, 65536);
        EXPECT_EQ(visiblesprites[0].picnum, c.tile) << c.angle;
        EXPECT_EQ((visiblesprites[0].cstat & SPRITE_XFLIP) != 0, c.mirrored) << c.angle;
    }
}

TEST_F(ViewWorld, TheViewedPlayersOwnSpriteIsHiddenInFirstPerson) {
    sample();
    sprites[2].picnum = 1405, sprites[2].status = 10, sprites[2].sector = 0, sprites[2].parent = 0;
    sprites[2].scalex = sprites[2].scaley = 40, sprites[2].usertag = 100;
    gameplayers[0].playersprite = 2;
    for (int32_t third : {0, 1}) {
        gameplayers[0].thirdpersonview = int16_t(third);
        collect({2});
        adjustvisiblesprites(start.x, start.y, 0, 65536);
        EXPECT_EQ(visiblesprites[0].scalex == 0, third == 0) << third;
    }
}

TEST_F(ViewWorld, AddedCopiesStopAtTheCopyLimit) {
    sample();
    gamesettings.playercount = 2;
    gamesettings.showopponentweapons = 1;
    sprites[2].picnum = 1405, sprites[2].status = 10, sprites[2].sector = 0, sprites[2].parent = 1;
    sprites[2].scalex = sprites[2].scaley = 40, sprites[2].usertag = 100;
    gameplayers[1].playersprite = 2;
    gameplayers[1].curweapon = 3;
    gameplayers[0].thirdpersonview = 1;
    // A full list: the weapon copy is not added past the end.
    visiblespritecount = 0;
    for (int32_t k = 0; k < MAXVISIBLESPRITES; k++) {
        visiblesprites[k] = sprites[2];
        visiblesprites[k].parent = 2;
        visiblespritecount++;
    }
    adjustvisiblesprites(start.x, start.y, 0, 65536);
    EXPECT_EQ(visiblespritecount, MAXVISIBLESPRITES);
    // With room, one weapon copy of tile 22 at the player's height.
    collect({2});
    gameplayers[1].z = -5000;
    adjustvisiblesprites(start.x, start.y, 0, 65536);
    ASSERT_EQ(visiblespritecount, 2);
    EXPECT_EQ(visiblesprites[1].picnum, 22);
    EXPECT_EQ(visiblesprites[1].z, -5000 - 3072);
}

TEST_F(ViewWorld, APortalWithoutPartnersLooksFromSpriteZero) {
    sample();
    // Sprite 0 marks where the fallback view is taken from.
    sprites[0].x = start.x + 300, sprites[0].y = start.y + 200, sprites[0].sector = int16_t(start.sector);
    sprites[0].picnum = 0, sprites[0].status = 0;
    const int32_t portal = 3;
    sprites[portal] = sprites[0];
    sprites[portal].x = start.x + 100, sprites[portal].y = start.y + 50;
    sprites[portal].lotag = 42, sprites[portal].hitag = 77, sprites[portal].ang = 512;
    sprites[portal].status = 15;
    const int32_t ceiling = sectors[start.sector].ceilingheight;

    EXPECT_EQ(drawlinkedview(start.x, start.y, start.z, portal, 0, 100, 65536), 0);  // tile 13 not drawn
    tilesdrawn[PORTALTILE >> 3] |= uint8_t(1 << (PORTALTILE & 7));
    EXPECT_EQ(drawlinkedview(start.x, start.y, start.z, portal, 0, 100, 65536), 0);
    // Camera + partner (sprite 0) - anchor (the portal itself).
    EXPECT_EQ(viewposx, start.x + 300 - 100);
    EXPECT_EQ(viewposy, start.y + 200 - 50);
    EXPECT_EQ((tilesdrawn[PORTALTILE >> 3] >> (PORTALTILE & 7)) & 1, 0);
    EXPECT_EQ(sectors[start.sector].ceilingheight, ceiling);
    sprites[portal].ang = 0;
    EXPECT_EQ(drawlinkedview(start.x, start.y, start.z, portal, 0, 100, 65536), 512);
}

TEST_F(ViewWorld, AViewFromNoSectorDrawsOnlyTheBorder) {
    sample();
    gameplayers[0].sector = -1;
    harness.fill(7);
    const std::vector<uint8_t> before = harness.frame();
    renderplayerview(0, 65536);
    EXPECT_EQ(harness.frame(), before);
}

// Runs tics with frames between them and answers the world's hash.
uint64_t runwithframes(int32_t frames) {
    for (int32_t tic = 0; tic < 12; tic++) {
        inputfifoend[0]++;
        runworldtic();
        gameplayers[0].lastx = gameplayers[0].x, gameplayers[0].x += 40;
        gameplayers[0].ang = int16_t((gameplayers[0].ang + 16) & 2047);
        for (int32_t f = 1; f <= frames; f++) {
            gameclock += 4 / frames + (f == frames ? 4 % frames : 0);
            renderplayerview(0, 65536 * f / frames);
            drawoverlay(65536 * f / frames);
        }
    }
    return support::worldhash();
}

TEST_F(ViewWorld, DrawingLeavesTheWorldAloneAtAnyFrameRate) {
    uint64_t hashes[2];
    int32_t held = -1;
    for (int32_t run = 0; run < 2; run++) {
        reset();
        // A flash tile and an actor whose shadow counter is held, in view; a panned ceiling.
        spriterecord flash{}, actor{};
        flash.picnum = 1890, flash.status = 5, flash.x = 1500, flash.scalex = flash.scaley = 32;
        actor.picnum = 700, actor.status = 13, actor.x = 1500, actor.y = 300, actor.scalex = actor.scaley = 32;
        sample({flash, actor});
        clearinputfifo();
        randomstate = 5;
        held = -1;
        for (int32_t i = 0; i < MAXSPRITES; i++)
            if (sprites[i].status == 13 && sprites[i].picnum == 700) held = i;
        ASSERT_GE(held, 0);
        spritestates[held].viewtile = -4;
        pansectorcount = 1;
        pansectors[0] = int16_t(start.sector);
        gameplayers[0].viewshade = 20;
        const uint8_t panx = sectors[start.sector].ceilingpanx, pany = sectors[start.sector].ceilingpany;
        hashes[run] = runwithframes(run == 0 ? 1 : 3);
        EXPECT_EQ(spritestates[held].viewtile, -4);
        EXPECT_EQ(sectors[start.sector].ceilingpanx, panx);
        EXPECT_EQ(sectors[start.sector].ceilingpany, pany);
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}

TEST_F(ViewWorld, AFrameOfTheSampleLevelMatchesItsGolden) {
    sample();
    setviewwindow(0, 0, 319, 199);
    harness.fill(0);
    renderplayerview(0, 65536);
    drawoverlay(65536);
    const uint32_t crc = harness.crc();
    constexpr uint32_t golden = 0xc987efa3;
    if (crc != golden) {
        const std::string path = harness.savebeside("playerview_sample");
        ADD_FAILURE() << "CRC 0x" << std::hex << crc << ", expected 0x" << golden << "; frame written to " << path;
    }
}

}  // namespace
