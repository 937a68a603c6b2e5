// The player view: the camera sprite's horizon, the sprite copies' tile
// rules, the portal view's fallback, drawing that leaves the world alone at
// any frame rate, and a frame of the sample level against its golden CRC.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/geometry.h"
#include "engine/rendertarget.h"
#include "engine/sectorscan.h"
#include "engine/sprites.h"
#include "engine/tiles.h"
#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/levelsetup.h"
#include "game/overlay.h"
#include "game/playerview.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "game/statusbar.h"
#include "game/tics.h"
#include "game/worldtic.h"
#include "glrender/glstate.h"
#include "glrender/models.h"
#include "platform/clock.h"
#include "platform/video.h"
#include "tests/support/renderharness.h"
#include "tests/support/worldhash.h"
#include "tools/sampledata.h"
#include "world/fixedobjects.h"
#include "world/interactions.h"
#include "world/interpolation.h"
#include "world/spawn.h"

// Drives the player view over a small sample map and checks both the sprite copies it prepares and
// the pixels it draws. The fixture starts a 320 by 200 render harness, resets the game's globals
// and loads the map; a test then fills the visible sprite list by hand and runs the adjusting
// pass, or renders whole frames. World hashes taken around or after drawing show that it leaves
// the world alone, and frame CRCs show what changed on screen. A test must load the sample before
// it uses the start position.
extern spriterecord visiblesprites[MAXVISIBLESPRITES];
// Counts the entries in use at the front of the list. The adjusting pass can raise it, as it
// appends shadow and weapon copies behind the collected ones.
extern int32_t visiblespritecount;

namespace {

TEST(PlayerView, TheCameraHorizonIsHeldToItsRange) {
    struct Case {
        // Values from 0 to 199 pass unchanged. Anything below jumps to -100 and anything above to
        // 300, so 199 stays 199 while 200 already gives 300.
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
        // Tests share the game's globals, so everything the view reads is put back here. A test
        // that compares two runs calls this again before each run, or the second would start from
        // the first one's leftovers.
        resetplayerlist();
        gamesettings = settingsrecord{};
        gamesettings.playercount = 1;
        gamesettings.StatusBarScale = 100;
        gamesettings.ScreenSize = 8;
        gamesettings.democamerasprite = -1;
        gamesettings.Detail = 1;
        std::memset(gameplayers, 0, sizeof gameplayers);
        // The memset leaves 0 in these fields, which is a valid sprite index, so -1 has to be
        // written afterwards to mean no sprite.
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
            // Extra sprites are given relative to the player's start, and 6144 is added to z,
            // which grows downwards. They join the start sector whatever their offset, so offsets
            // should stay inside it.
            s.x += map.x, s.y += map.y, s.z += map.z + 6144, s.sector = map.sector;
            map.sprites.push_back(s);
        }
        ASSERT_TRUE(support::loadscene(map));
        gameplayer& p = gameplayers[0];
        // The previous position and angle equal the current ones, so interpolation gives the same
        // view at any ratio until a test moves the player.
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
        // Replaces the list rather than adding to it. The copy's parent is overwritten with the
        // source's index, so the source's own parent can be found only in the sprites array.
        visiblespritecount = 0;
        for (int32_t i : list) {
            visiblesprites[visiblespritecount] = sprites[i];
            visiblesprites[visiblespritecount].parent = int16_t(i);
            visiblespritecount++;
        }
    }
    // Owns the render target for the length of one test; it must be started and given a mode
    // before anything is drawn.
    support::RenderHarness harness;
    // The map as last loaded, extra sprites included. Tests take the camera position and the start
    // sector from it, so it holds nothing useful before sample() has run.
    support::MapData start;
};

TEST_F(ViewWorld, TheFirstPassRulesByTile) {
    sample();
    // The nines in the table below are this floor shade, and they tell a copy that took the
    // sector's shade from one that kept its own 2 or 3.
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
        // With markers on, the respawn marker is only checked to be visible; its size and shade
        // are not compared.
        if (c.tile == 3200 && c.respawnmarkers) {
            EXPECT_NE(v.scalex, 0) << c.tile;
            continue;
        }
        // A copy is hidden by giving it zero size, not by removing it from the list, so the entry
        // still exists. Its shade no longer matters and is checked only for visible copies.
        EXPECT_EQ(v.scalex == 0 && v.scaley == 0, c.hidden) << c.tile << " out " << c.out;
        if (!c.hidden) { EXPECT_EQ(v.shade, c.shadeafter) << c.tile << " pal " << int(c.pal); }
    }
    EXPECT_EQ(tileshadingrule(680), tileshading::rotations8);
    EXPECT_EQ(tileshadingrule(1046), tileshading::keep);
    EXPECT_EQ(tileshadingrule(4389), tileshading::sectorunless127);
    EXPECT_EQ(tileshadingrule(100), tileshading::sectorshade);
}

TEST_F(ViewWorld, TheSecondPassRulesBySourceTile) {
    sample();
    // The copy's source is sprite 1, 1000 units ahead of the camera; sprite 2
    // is its parent, sprite 3 the viewed player's own sprite at the camera.
    enum parentkind : uint8_t { none, camera, player, viewedplayer, tile908 };
    struct Case {
        // The cases use designated initialisers, which C++ requires in the order of these members,
        // so a new member belongs where the existing cases can still name theirs in order. The
        // defaults describe a copy without a parent that comes out with its position, size and
        // shade 5 unchanged.
        const char* what;
        int16_t tile;
        int16_t status = 7;
        int16_t ang = 0;
        // The source sprite's first three state registers, from which several tiles pick their
        // frame. Tile 1380 with 2 in the second shows 1382, and tile 578 with 3 in the third shows
        // 581.
        int32_t temp0 = 0, temp1 = 0, temp2 = 0;
        parentkind parent = none;
        int32_t parenttemp0 = 0;
        // The parent stands 1000 ahead, so this decides which of the two is nearer. With status 5,
        // a source at 1200 is behind its parent and hidden, while one at 800 stays visible.
        int32_t dx = 1000;            // the source's x from the camera
        int16_t screen = -1;          // the active camera screen
        uint8_t scratchlock = 0;      // 0: the scratch tile has no pixels
        int16_t sectorlotag = 0;
        int16_t floorpic = 0;         // 560 hides copies that reach the last step
        uint8_t mode = 0;             // the objects' mode byte
        // The copy after.
        int16_t shown;
        uint16_t flips = 0;
        // Set where the flips are not to be compared, as for the picture of a restarting camera.
        bool anyflips = false;
        int32_t scalex = 32, scaley = 32;
        // Held copies move to their holder plus 16 in x: a parent at 1000 gives 1016, and the
        // viewed player at 0 gives 16. Copies in water take the parent's height less 768, here
        // -5000 - 768 = -5768.
        int32_t x = 1000, y = 0, z = 0;  // from the camera and the source's z
        int8_t shade = 5;
        uint8_t pal = 0;
        bool facescamera = false;
    } cases[] = {
        {.what = "move register", .tile = 1380, .temp1 = 2, .shown = 1382},
        {.what = "action frame counter", .tile = 578, .temp2 = 3, .shown = 581},
        {.what = "flips by counter", .tile = 2533, .temp0 = 1, .shown = 2534, .flips = SPRITE_XFLIP | SPRITE_YFLIP},
        {.what = "flips by counter", .tile = 2533, .temp0 = 2, .shown = 2533, .flips = SPRITE_YFLIP},
        {.what = "flips by counter", .tile = 2535, .temp0 = 3, .shown = 2535},
        {.what = "counter register", .tile = 2392, .temp0 = 4, .shown = 2396, .shade = 5 - 6},
        {.what = "by the clock", .tile = 1646, .shown = 1646 + 2, .shade = -127},
        {.what = "screen, camera restarting", .tile = 499, .parent = camera, .parenttemp0 = 1, .screen = 2,
         .shown = 351, .anyflips = true, .scalex = 40, .scaley = 40},
        {.what = "screen, camera's picture", .tile = 502, .parent = camera, .screen = 2, .scratchlock = 255,
         .shown = 9495},
        {.what = "screen, picture not pinned", .tile = 499, .parent = camera, .screen = 2, .scratchlock = 199,
         .shown = 499},
        {.what = "screen, none active", .tile = 499, .parent = camera, .parenttemp0 = 1, .scratchlock = 255,
         .shown = 499},
        {.what = "held by a player", .tile = 2270, .parent = player, .shown = 2270, .x = 1016, .y = 0,
         .z = 1 << 20, .shade = -127, .facescamera = true},
        {.what = "held by the viewed player", .tile = 2310, .parent = viewedplayer, .shown = 2310, .scalex = 0,
         .x = 16, .y = 0, .z = 1 << 20, .shade = -127, .facescamera = true},
        {.what = "not held, parent 908", .tile = 2270, .parent = tile908, .shown = 2270, .shade = -127},
        {.what = "behind its parent, nearer", .tile = 2590, .status = 5, .parent = player, .dx = 1200,
         .shown = 2590, .scalex = 0, .scaley = 0, .x = 1200},
        {.what = "before its parent", .tile = 2590, .status = 5, .parent = player, .dx = 800, .shown = 2590,
         .x = 800},
        {.what = "status 5 goes on", .tile = 2590, .status = 5, .parent = player, .dx = 800, .floorpic = 560,
         .shown = 2590, .scalex = 0, .scaley = 0, .x = 800},
        {.what = "other status stops", .tile = 2590, .status = 3, .parent = player, .dx = 1200, .floorpic = 560,
         .shown = 2590, .x = 1200},
        {.what = "five rotations", .tile = 1420, .ang = 896, .temp0 = 4, .parent = player, .shown = 1420, .shade = 11},
        {.what = "second set", .tile = 1420, .ang = 896 + 256, .temp0 = 3, .parent = player, .shown = 1426,
         .shade = 11},
        {.what = "mirrored", .tile = 1420, .ang = 384, .temp0 = 4, .parent = player, .shown = 1422,
         .flips = SPRITE_XFLIP, .shade = 11},
        {.what = "in water", .tile = 2567, .parent = player, .sectorlotag = 2, .shown = 2567, .z = -5000 - 768,
         .shade = -127, .pal = 8},
        {.what = "mode 2 hides", .tile = 2567, .parent = player, .mode = 2, .shown = 2567, .scaley = 0,
         .z = -5000 - 768, .shade = -127},
    };
    // A fixed clock makes the clock-driven tile repeatable: at 32, tile 1646 shows its frame 2.
    gameclock = 32;
    // The loop rewrites the start sector for each case, so its real values are kept here and put
    // back after the last one.
    const int32_t floor = sectors[start.sector].floorheight;
    const int16_t floorpic = sectors[start.sector].floorpic, lotag = sectors[start.sector].lotag;
    const uint8_t mode = objectmode;
    // The first pass gives every copy here the sector's shade, 5.
    sectors[start.sector].floorshade = 5;
    sectors[start.sector].ceilingflags = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The height that the held cases expect for their copies. It is set anew for each case
        // along with the other sector fields, so no case depends on the one before it.
        sectors[start.sector].floorheight = 1 << 20;
        sectors[start.sector].floorpic = c.floorpic;
        sectors[start.sector].lotag = c.sectorlotag;
        objectmode = c.mode;
        activecamerascreen = c.screen;
        if (c.scratchlock) {
            ASSERT_NE(makescratchtile(16, 16), nullptr);
            // The lock is written after the tile is made, so the case's value is the one that
            // stands. With 255 the screen shows tile 9495; with 199 it keeps its own picture.
            tilelocks[SCRATCHTILE] = c.scratchlock;
        } else {
            definetilesize(SCRATCHTILE, 0, 0, 0);
        }
        gameplayers[0].x = start.x, gameplayers[0].y = start.y;
        spriterecord& me = sprites[3];
        me = spriterecord{};
        me.picnum = 1405, me.status = 10, me.x = start.x, me.y = start.y, me.sector = int16_t(start.sector);
        gameplayers[0].playersprite = 3;
        // As it stands this parent is neither a camera nor a player, and the lines below change it
        // by case. Its shade 11 differs from the source's 5, which shows when a copy takes its
        // parent's shade, as in the rotation cases.
        spriterecord& parent = sprites[2];
        parent = spriterecord{};
        parent.x = start.x + 1000, parent.y = start.y, parent.z = -5000, parent.shade = 11;
        parent.sector = int16_t(start.sector), parent.status = 1, parent.picnum = 1000;
        if (c.parent == camera) parent.picnum = 621, parent.status = 6;
        if (c.parent == player) parent.picnum = 1405, parent.status = 10;
        if (c.parent == tile908) parent.picnum = 908;
        spritestates[2].temp[0] = c.parenttemp0;
        spriterecord& s = sprites[1];
        s = spriterecord{};
        s.picnum = c.tile, s.status = c.status, s.ang = c.ang, s.shade = 5, s.scalex = s.scaley = 32;
        s.x = start.x + c.dx, s.y = start.y, s.z = 0, s.sector = int16_t(start.sector);
        // Sprite 3 is used only for the viewed player; the other kinds share sprite 2, and -1
        // means no parent.
        s.parent = int16_t(c.parent == none ? -1 : c.parent == viewedplayer ? 3 : 2);
        spritestates[1] = spritestate{};
        // The previous position equals the current one, so interpolation can't move the copy, and
        // a changed position must come from the tile's rule.
        spritestates[1].prevx = s.x, spritestates[1].prevy = s.y, spritestates[1].prevz = s.z;
        spritestates[1].temp[0] = c.temp0, spritestates[1].temp[1] = c.temp1, spritestates[1].temp[2] = c.temp2;
        collect({1});
        const spriterecord before = visiblesprites[0];
        // Confirms that the copy starts with the source's tile, so a different tile afterwards is
        // the adjusting pass's doing.
        EXPECT_EQ(before.picnum, c.tile);
        adjustvisiblesprites(start.x, start.y, 0, 65536);
        const spriterecord& v = visiblesprites[0];
        EXPECT_EQ(v.picnum, c.shown);
        if (!c.anyflips) { EXPECT_EQ(v.cstat & (SPRITE_XFLIP | SPRITE_YFLIP), c.flips); }
        EXPECT_EQ(v.scalex, c.scalex);
        EXPECT_EQ(v.scaley, c.scaley);
        EXPECT_EQ(v.x - start.x, c.x);
        EXPECT_EQ(v.y - start.y, c.y);
        EXPECT_EQ(v.z, c.z);
        EXPECT_EQ(v.shade, c.shade);
        EXPECT_EQ(v.pal, c.pal);
        // The angle is worked out from where the copy ended up, not from the source, because held
        // copies have been moved by then.
        if (c.facescamera) { EXPECT_EQ(v.ang, vectorangle(start.x - v.x, start.y - v.y)); }
    }
    sectors[start.sector].floorheight = floor;
    sectors[start.sector].floorpic = floorpic;
    sectors[start.sector].lotag = lotag;
    objectmode = mode;
    activecamerascreen = -1;
    // Leaves the scratch tile without pixels again, so no later test finds the last case's picture
    // in it.
    definetilesize(SCRATCHTILE, 0, 0, 0);
}

TEST_F(ViewWorld, EightRotationsMirrorAboveFour) {
    sample();
    // Each 256 of angle past 896 is one step. Steps 0 to 4 are added to tile 680; a higher step
    // shows 8 minus itself, mirrored. So 896 + 1280 is step 5 and gives 683 mirrored, and 896 +
    // 1792 is step 7 and gives 681 mirrored.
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

TEST_F(ViewWorld, ModelDrawnTilesPickNoRotationAndAreNeverMirrored) {
    sample();
    const uint8_t keptinited = modelsinited;
    const int32_t keptuse = usemodels, keptbpp = bpp;
    // The model path is set up by hand: models ready, models wanted and a 32-bit mode. The old
    // values are kept because they are globals outside the fixture's reset.
    modelsinited = 1, usemodels = 1, bpp = 32;
    struct Case {
        // Only the rotation is left out for models; the choice of picture set stays. Tile 1420
        // with 3 in its first register still moves on to its second set at 1425, and with 4 it
        // stays at 1420.
        int16_t tile;
        int32_t temp0;
        int16_t shown;
    } cases[] = {{680, 0, 680}, {621, 0, 621}, {1420, 3, 1425}, {1420, 4, 1420}, {1960, 0, 1960}};
    for (const Case& c : cases) {
        tilemodelmap[c.tile].model = 0;
        spriterecord& s = sprites[1];
        s = spriterecord{};
        // This angle is step 5 of the eight rotations, one that is mirrored when drawn as a flat
        // sprite. The source also carries the flip bit, so the check below shows that it gets
        // cleared.
        s.picnum = c.tile, s.ang = 896 + 1280, s.sector = int16_t(start.sector), s.status = 7;
        s.cstat = SPRITE_XFLIP, s.scalex = s.scaley = 32;
        s.x = start.x + 1000, s.y = start.y, s.parent = -1;
        spritestates[1] = spritestate{};
        spritestates[1].prevx = s.x, spritestates[1].prevy = s.y;
        spritestates[1].temp[0] = c.temp0;
        collect({1});
        adjustvisiblesprites(start.x, start.y, 0, 65536);
        EXPECT_EQ(visiblesprites[0].picnum, c.shown) << c.tile;
        EXPECT_EQ(visiblesprites[0].cstat & SPRITE_XFLIP, 0) << c.tile;
        tilemodelmap[c.tile].model = -1;
        // In an 8-bit mode the same tile turns with the view.
        bpp = 8;
        collect({1});
        adjustvisiblesprites(start.x, start.y, 0, 65536);
        EXPECT_NE(visiblesprites[0].cstat & SPRITE_XFLIP, 0) << c.tile;
        bpp = 32;
    }
    // A model's shadow is flattened and marked for the model drawer.
    tilemodelmap[700].model = 0;
    gamesettings.Shadows = 1;
    spriterecord& actor = sprites[1];
    actor = spriterecord{};
    actor.picnum = 700, actor.status = 13, actor.sector = int16_t(start.sector);
    // The actor hangs 512 above the floor, and its stored floor height below matches the sector's,
    // which gives the shadow a surface to lie on.
    actor.x = start.x + 1000, actor.y = start.y, actor.z = sectors[start.sector].floorheight - 512;
    actor.scalex = actor.scaley = 32, actor.parent = -1;
    spritestates[1] = spritestate{};
    spritestates[1].prevx = actor.x, spritestates[1].prevy = actor.y, spritestates[1].prevz = actor.z;
    spritestates[1].floorz = sectors[start.sector].floorheight;
    collect({1});
    adjustvisiblesprites(start.x, start.y, 0, 65536);
    // The shadow is a second copy appended after the actor, at index 1. The count is asserted
    // first because that entry is read next.
    ASSERT_EQ(visiblespritecount, 2);
    EXPECT_EQ(visiblesprites[1].scaley, 0);
    EXPECT_EQ(visiblesprites[1].cstat & 0x600, 0x600);
    tilemodelmap[700].model = -1;
    modelsinited = keptinited, usemodels = keptuse, bpp = keptbpp;
}

// Zero width marks the hidden copy. The same sprite is tried in both views, so the only difference
// between the two passes is the third-person setting.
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
    // The parent of this player sprite is the player's number, 1, and that player's playersprite
    // points back at it; the two have to agree.
    sprites[2].picnum = 1405, sprites[2].status = 10, sprites[2].sector = 0, sprites[2].parent = 1;
    sprites[2].scalex = sprites[2].scaley = 40, sprites[2].usertag = 100;
    gameplayers[1].playersprite = 2;
    gameplayers[1].curweapon = 3;
    gameplayers[0].thirdpersonview = 1;
    // A full list: the weapon copy is not added past the end.
    visiblespritecount = 0;
    // Every slot holds a player who would get a weapon copy, so one write past the end would need
    // only a single missed bound check. The count must stay exactly at the limit.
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
    // These tags match no other portal here, which forces the fallback to sprite 0.
    sprites[portal].lotag = 42, sprites[portal].hitag = 77, sprites[portal].ang = 512;
    sprites[portal].status = 15;
    const int32_t ceiling = sectors[start.sector].ceilingheight;

    EXPECT_EQ(drawlinkedview(start.x, start.y, start.z, portal, 0, 100, 65536), 0);  // tile 13 not drawn
    // The drawn tiles are a bitmap with eight tiles to a byte: tile 13 is bit 5 of byte 1. Setting
    // the bit stands for a frame in which the portal's tile was seen.
    tilesdrawn[PORTALTILE >> 3] |= uint8_t(1 << (PORTALTILE & 7));
    EXPECT_EQ(drawlinkedview(start.x, start.y, start.z, portal, 0, 100, 65536), 0);
    // Camera + partner (sprite 0) - anchor (the portal itself).
    EXPECT_EQ(viewposx, start.x + 300 - 100);
    EXPECT_EQ(viewposy, start.y + 200 - 50);
    // Drawing the linked view uses up the bit; left set, it would ask for the view again without
    // the tile having been seen. The ceiling height must also be as it was before.
    EXPECT_EQ((tilesdrawn[PORTALTILE >> 3] >> (PORTALTILE & 7)) & 1, 0);
    EXPECT_EQ(sectors[start.sector].ceilingheight, ceiling);
    sprites[portal].ang = 0;
    // The answer follows the portal's own angle, 512 for an angle of 0 and 0 for 512, even though
    // the tile's bit is clear again at this call.
    EXPECT_EQ(drawlinkedview(start.x, start.y, start.z, portal, 0, 100, 65536), 512);
}

TEST_F(ViewWorld, AViewFromNoSectorDrawsOnlyTheBorder) {
    sample();
    gameplayers[0].sector = -1;
    // Fills the frame with one colour beforehand, so a pixel drawn in another colour would show in
    // the comparison.
    harness.fill(7);
    const std::vector<uint8_t> before = harness.frame();
    renderplayerview(0, 65536);
    EXPECT_EQ(harness.frame(), before);
}

// Runs tics with frames between them and answers the world's hash.
uint64_t runwithframes(int32_t frames) {
    for (int32_t tic = 0; tic < 12; tic++) {
        // Adds one input entry for player 0 before each tic, so that every tic has input to run
        // on.
        inputfifoend[0]++;
        runworldtic();
        // The old x is kept before the step of 40, which gives the frames that follow a movement
        // to interpolate across.
        gameplayers[0].lastx = gameplayers[0].x, gameplayers[0].x += 40;
        gameplayers[0].ang = int16_t((gameplayers[0].ang + 16) & 2047);
        for (int32_t f = 1; f <= frames; f++) {
            // The clock gains 4 per tic at any frame count, or the hashes could not be compared.
            // With one frame it moves by 4; with three it moves by 1, 1 and 2, the last frame
            // taking the remainder.
            gameclock += 4 / frames + (f == frames ? 4 % frames : 0);
            // The ratio rises to a full 65536 on the tic's last frame; with three frames it is
            // 21845, 43690 and 65536.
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
        // A flash tile and an actor whose shadow counter is held, in view; a panned ceiling;
        // a shrunk player body whose hands swing with the frames drawn, with the mask on.
        spriterecord flash{}, actor{}, body{};
        flash.picnum = 1890, flash.status = 5, flash.x = 1500, flash.scalex = flash.scaley = 32;
        actor.picnum = 700, actor.status = 13, actor.x = 1500, actor.y = 300, actor.scalex = actor.scaley = 32;
        body.picnum = 1405, body.status = 10, body.scalex = body.scaley = 30, body.usertag = 100, body.velx = 40;
        sample({flash, actor, body});
        clearinputfifo();
        // Both runs start from the same random state and an empty input queue, so a difference in
        // the hashes can come only from the number of frames drawn.
        randomstate = 5;
        held = -1;
        // Looks the sprites up by status and tile, since their indices are given out by the
        // loading and are not known from the order of the list.
        for (int32_t i = 0; i < MAXSPRITES; i++)
            if (sprites[i].status == 13 && sprites[i].picnum == 700) held = i;
        ASSERT_GE(held, 0);
        for (int32_t i = 0; i < MAXSPRITES; i++)
            if (sprites[i].status == 10 && sprites[i].picnum == 1405) gameplayers[0].playersprite = int16_t(i);
        ASSERT_GE(gameplayers[0].playersprite, 0);
        gameplayers[0].underwatergear = 1;
        gameplayers[0].splattercounter = 6, gameplayers[0].splatternumber = 2;
        spritestates[held].viewtile = -4;
        pansectorcount = 1;
        pansectors[0] = int16_t(start.sector);
        gameplayers[0].viewshade = 20;
        const uint8_t panx = sectors[start.sector].ceilingpanx, pany = sectors[start.sector].ceilingpany;
        // The first run draws one frame per tic and the second three. Drawing that changed the
        // world would do so 12 times in one and 36 in the other, and the hashes would part.
        hashes[run] = runwithframes(run == 0 ? 1 : 3);
        EXPECT_EQ(spritestates[held].viewtile, -4);
        EXPECT_EQ(sectors[start.sector].ceilingpanx, panx);
        EXPECT_EQ(sectors[start.sector].ceilingpany, pany);
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}

// The parental lock's wall pictures and the demo cameras' markers of a
// recording are the drawing's: the view shows the lock's pictures, and the
// world is the same after the frame as before it.
TEST_F(ViewWorld, TheParentalLockAndTheRecordingsCameraMarkersShowOnlyInTheDrawing) {
    spriterecord camera{};
    camera.picnum = 1, camera.lotag = 27, camera.status = STAT_EFFECTOR, camera.x = 1200, camera.cstat = 0x8000;
    struct Case {
        int32_t out, demostate;
        // The lock alone decides the wall picture: 268 when it is on and 1289 when it is off,
        // whatever the demo state.
        int16_t drawnwall;
    } cases[] = {{0, 0, 1289}, {1, 0, 268}, {0, 1, 1289}, {1, 3, 268}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lock " << c.out << " demo state " << c.demostate);
        reset();
        sample({camera});
        const sectorrecord& sec = sectors[start.sector];
        // Registers every wall of the start sector as animated with the unlocked picture, so
        // whichever way the view looks, a wall in sight is one that the lock affects.
        animatedwallcount = 0;
        for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallsinsector; w++) {
            walls[w].picnum = 1289;
            animatedwalls[animatedwallcount++] = {int16_t(w), 1289};
        }
        gamesettings.Out = c.out;
        gamesettings.demostate = c.demostate;
        const uint64_t before = support::worldhash();
        // The bitmap gathers the tiles drawn, so it is emptied just before the frame; a bit left
        // from earlier drawing would spoil the check that the other picture was not used.
        std::memset(tilesdrawn, 0, sizeof tilesdrawn);
        renderplayerview(0, 65536);
        EXPECT_TRUE((tilesdrawn[c.drawnwall >> 3] >> (c.drawnwall & 7)) & 1);
        const int16_t other = c.drawnwall == 268 ? 1289 : 268;
        EXPECT_FALSE((tilesdrawn[other >> 3] >> (other & 7)) & 1);
        EXPECT_EQ(support::worldhash(), before);
    }
    animatedwallcount = 0;
}

TEST_F(ViewWorld, AQuakeShakesTheEyesOfAPlayerOnTheGround) {
    sample();
    const int32_t body = createsprite(int16_t(start.sector), start.x, start.y, start.z + 9728, 1405, 0, 40, 40, 0, 0,
                                      0, -1, 10);
    ASSERT_GE(body, 0);
    sprites[body].parent = int16_t(body);
    sprites[body].usertag = 100;
    gameplayers[0].playersprite = int16_t(body);
    // Opens the view to the whole 320 by 200 screen, so the CRC covers the shaken picture in full.
    setviewwindow(0, 0, 319, 199);
    // Renders one frame with the given quake count and ground state and answers its CRC. The
    // screen is cleared first, so two frames differ only by what the view drew.
    auto frame = [&](uint8_t quake, uint8_t onground) {
        quaketimer = quake;
        gameplayers[0].onground = onground;
        harness.fill(0);
        renderplayerview(0, 65536);
        EXPECT_EQ(quaketimer, quake);  // drawing leaves the count alone
        return harness.crc();
    };
    const uint32_t still = frame(0, 1);
    // Counts 1 and 2 must move the eyes to different places, and both away from the still frame.
    // The last check uses count 1 again in the air and must match the still frame exactly.
    const uint32_t up = frame(1, 1), down = frame(2, 1);
    EXPECT_NE(up, still);
    EXPECT_NE(down, still);
    EXPECT_NE(up, down);
    EXPECT_EQ(frame(1, 0), still);  // in the air nothing shakes
    quaketimer = 0;
}

// A camera screen just ahead of the viewed player and the camera it shows,
// at the player's place looking back; answers the screen's sprite.
int32_t camerascreen(const support::MapData& start) {
    const int32_t body = createsprite(int16_t(start.sector), start.x, start.y, start.z, 1405, 0, 40, 40, 0, 0, 0, -1, 10);
    gameplayers[0].playersprite = int16_t(body);
    const int32_t camera = createsprite(int16_t(start.sector), start.x, start.y, start.z, 621, 0, 32, 32, 0, 0, 0, -1, 1);
    // A half turn of 1024 looks back and 200 more puts the view off the axis, with the mask
    // keeping the angle within 0 to 2047. The slant keeps the picture from being symmetric, which
    // the upright test relies on.
    sprites[camera].ang = int16_t((start.angle + 1024 + 200) & 2047);  // askew, away from the screen
    const int32_t screen = createsprite(int16_t(start.sector), start.x + 64, start.y, start.z, 499, 0, 32, 32, 0, 0, 0,
                                        -1, 3);
    sprites[screen].parent = int16_t(camera);
    // The screen finds its camera through its parent, and the view refreshes only the screen named
    // here. Callers must set this back to -1 when done.
    activecamerascreen = int16_t(screen);
    return screen;
}

int32_t camerarenders = 0;
// Stands in for the camera's drawing and only counts the calls. The renderer takes a plain
// function, so the count is a global that is zeroed before use.
void countcamerarender(int32_t) { camerarenders++; }

TEST_F(ViewWorld, TheViewDrawsTheActiveCameraScreenEveryTwelfthFrame) {
    sample();
    camerascreen(start);
    camerarenders = 0;
    setcamerarenderer(countcamerarender);
    // One refresh in every twelve frames makes 24 / 12 = 2 calls, whatever point of the cycle the
    // first frame falls on.
    for (int32_t f = 0; f < 24; f++) renderplayerview(0, 65536);
    setcamerarenderer(nullptr);
    activecamerascreen = -1;
    EXPECT_EQ(camerarenders, 2);
}

TEST_F(ViewWorld, TheCameraScreensPictureStandsUpright) {
    // The view of a camera looking askew lands transposed in its tile; the
    // screen shows it turned upright.
    sample();
    const int16_t width = tilewidths[499], height = tileheights[499];
    // A square tile keeps the same size when turned, so the shown and raw pictures can be compared
    // pixel by pixel.
    tilewidths[499] = tileheights[499] = 48;
    const int32_t screen = camerascreen(start);
    // Twelve frames span a full refresh cycle, so the screen's picture has been drawn once by the
    // end.
    for (int32_t f = 0; f < 12; f++) renderplayerview(0, 65536);
    activecamerascreen = -1;
    ASSERT_NE(tilepixels[9495], nullptr);
    ASSERT_EQ(tilewidths[9495], 48);
    // Copied out because the drawing below goes into the same tile and overwrites what the screen
    // showed.
    const std::vector<uint8_t> shown(tilepixels[9495], tilepixels[9495] + 48 * 48);
    const spriterecord& c = sprites[sprites[screen].parent];
    // Draws the camera's view again without the turn. The sprite copies must be adjusted after the
    // world is drawn and before the masked pass, and the target must return to the screen before
    // the pixels are read.
    rendertotile(9495, 48, 48);
    renderworld(c.x, c.y, c.z, c.ang, c.shade + 100, c.sector);
    adjustvisiblesprites(c.x, c.y, c.ang, 65536);
    rendermasked();
    rendertoscreen();
    const uint8_t* raw = tilepixels[9495];
    bool askew = false;
    for (int32_t x = 0; x < 48; x++)
        for (int32_t y = 0; y < 48; y++) {
            // Row and column change places: shown pixel 1 * 48 + 2 = 50 has to equal raw pixel 2 *
            // 48 + 1 = 97.
            EXPECT_EQ(shown[x * 48 + y], raw[y * 48 + x]) << x << "," << y;
            askew |= raw[x * 48 + y] != raw[y * 48 + x];
        }
    // A picture equal to its own transpose would pass the comparison without having been turned,
    // so at least one pixel pair must differ.
    EXPECT_TRUE(askew);  // the picture is not its own transpose
    tilewidths[499] = width, tileheights[499] = height;
}

TEST_F(ViewWorld, AFrameOfTheSampleLevelMatchesItsGolden) {
    sample();
    setviewwindow(0, 0, 319, 199);
    // The CRC covers the whole frame, so the background is fixed first; pixels the view leaves
    // alone would otherwise carry earlier content into the sum.
    harness.fill(0);
    renderplayerview(0, 65536);
    drawoverlay(65536);
    const uint32_t crc = harness.crc();
    constexpr uint32_t golden = 0xc987efa3;
    // A plain comparison lets the frame be written out only on a mismatch, so it can be looked at
    // before the golden is changed. Replace the value only when the drawing was meant to change.
    if (crc != golden) {
        const std::string path = harness.savebeside("playerview_sample");
        ADD_FAILURE() << "CRC 0x" << std::hex << crc << ", expected 0x" << golden << "; frame written to " << path;
    }
}

}  // namespace
