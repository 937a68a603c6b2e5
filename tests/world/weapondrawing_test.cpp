// The weapon and hand pictures seen through a recorder of the screen-tile
// calls: placement by raise, the weapon table, overlays that replace the
// weapon, the counters held to their tables, jitter, shrunk hands, the
// level-end fist and the diving mask.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "engine/palette.h"
#include "game/statusbar.h"
#include "tests/world/worldtest.h"
#include "world/weapondrawing.h"

namespace worldtest {
namespace {

// Holds the first eight arguments of a screen-tile call. The defaulted equality lets a test
// compare whole frames at once, so a difference in any of the eight fields counts.
struct tilecall {
    int32_t x, y, zoom, angle, tile, shade, pal, flags;
    bool operator==(const tilecall&) const = default;
};
// Shared by the recorder and the tests, in call order. It only grows until someone clears it:
// SetUp and frame() do so, while a test that calls a drawing function directly must clear it
// itself between calls.
std::vector<tilecall> drawn;

// Stands in for the real tile drawing. The last four arguments are dropped, so no test here
// notices a change in them.
void recordtile(int32_t x, int32_t y, int32_t zoom, int32_t angle, int32_t tile, int32_t shade, int32_t pal,
                int32_t flags, int32_t, int32_t, int32_t, int32_t) {
    drawn.push_back({x, y, zoom, angle, tile, shade, pal, flags});
}
void recordtext(int32_t, int32_t, int32_t, int32_t, const char*, int32_t) {}

// Keeps call order and duplicates, so a comparison also catches swapped layers or a picture drawn
// once too often.
std::vector<int32_t> tilesdrawnlist() {
    std::vector<int32_t> out;
    for (const tilecall& c : drawn) out.push_back(c.tile);
    return out;
}

// Returns the first match only, or null if the tile was not drawn. The pointer goes into drawn and
// is stale after the next frame(), so the tests look the tile up again each time.
const tilecall* find(int32_t tile) {
    for (const tilecall& c : drawn)
        if (c.tile == tile) return &c;
    return nullptr;
}

class WeaponDrawing : public WorldTest {
protected:
    void SetUp() override {
        // The base fixture and the rooms come first, because the player's sprite is created in
        // sector 0 further down.
        WorldTest::SetUp();
        loadrooms();
        drawn.clear();
        hudscreen = {recordtile, recordtext};
        resetweapondrawing();
        std::memset(currentinput, 0, sizeof currentinput);
        gamesettings.democamerasprite = -1;
        gamesettings.ScreenSize = 8;
        // Saved before the override so that TearDown can put the size back. The expected positions
        // count on 320 x 200, such as the 200 in the mask's y.
        savedwidth = screenwidth, savedheight = screenheight;
        screenwidth = 320, screenheight = 200;
        screenwide = 0;
        gameplayer& p = gameplayers[0];
        p.sector = 0;
        // The expected y values build on this horizon: (100 - offset) >> 4 gives the 6 subtracted
        // in the counter table test.
        p.horizon = 100;
        p.viewsprite = -1;
        // With -1 here the picture shown is that of curweapon, and 3 is the weapon tests get
        // unless they choose another.
        p.prevweapon = -1;
        p.curweapon = 3;
        const int32_t s = createsprite(0, 1000, 1000, 0, 1405, 0, 42, 36, 0, 0, 0, -1, STAT_PLAYER);
        // A fatal failure in SetUp keeps the test body from running, so no test uses a player
        // without a sprite.
        ASSERT_GE(s, 0);
        // Any value but 0 counts as alive; at 0 the weapon pictures normally vanish.
        sprites[s].usertag = 100;
        p.playersprite = int16_t(s);
    }
    void TearDown() override {
        // Takes the recorder out again before the base fixture is torn down.
        resethudscreen();
        resetweapondrawing();
        screenwide = 0;
        screenwidth = savedwidth, screenheight = savedheight;
        WorldTest::TearDown();
    }
    int32_t savedwidth = 0, savedheight = 0;
    static gameplayer& player() { return gameplayers[0]; }
    static spriterecord& body() { return sprites[gameplayers[0].playersprite]; }
    // One frame's weapon pictures.
    static std::vector<tilecall> frame() {
        // Clearing first limits the list to one frame. The result is a copy, so a test can keep
        // one frame and compare it with later ones.
        drawn.clear();
        drawplayerweapon();
        return drawn;
    }
};

TEST_F(WeaponDrawing, ARaiseOfNineEitherWaySitsEightyOneLower) {
    // Sway 0, no look: base x 2, drop 80; weapon 3 at rest draws tile 2536 at (170, 180).
    frame();
    ASSERT_NE(find(2536), nullptr);
    EXPECT_EQ(find(2536)->x, 170 * 65536);
    EXPECT_EQ(find(2536)->y, 180 * 65536);
    for (int16_t raise : {9, -9}) {
        player().weaponraise = raise;
        frame();
        ASSERT_NE(find(2536), nullptr);
        EXPECT_EQ(find(2536)->y, (180 + 81) * 65536) << raise;
    }
    // Being put away, the weapon in prevweapon is the one shown.
    player().prevweapon = 1;
    // weaponraise is still -9 from the loop's last pass and curweapon is still 3, so tile 2524 can
    // only come from prevweapon.
    frame();
    EXPECT_EQ(find(2536), nullptr);
    EXPECT_NE(find(2524), nullptr);
}

TEST_F(WeaponDrawing, EachWeaponDrawsItsPicturesInOrder) {
    // An empty list means nothing may be drawn: a counter past the weapon's last picture, as with
    // weapon 1 at 27, or a weapon without pictures, such as 12 or the out-of-range -2.
    struct Case {
        int16_t weapon, counter;
        std::vector<int32_t> tiles;
    } cases[] = {
        {0, 0, {}},
        {0, 7, {2522}},
        {0, 12, {2521}},
        {1, 2, {2526}},
        {1, 12, {2530, 2529}},
        {1, 27, {}},
        {2, 1, {2615, 2613}},
        {2, 3, {2615, 2616}},
        {2, 21, {2619}},
        {2, 31, {}},
        {3, 6, {2536, 2541, 2541, 2541, 2540}},
        {3, 9, {2536, 2542, 2542, 2537}},
        {4, 3, {2545, 2544}},
        {4, 9, {2544}},
        {5, 12, {2575}},
        {5, 40, {2575}},
        {6, 5, {2560, 2557}},
        {7, 2, {2510, 2510}},
        {7, 9, {2511, 2510}},
        {8, 2, {2566, 2563, 2563}},
        {9, 4, {2550, 2553}},
        {10, 3, {2572}},
        {10, 30, {2570}},
        {11, 0, {2558, 2554}},
        {12, 0, {}},
        {-2, 0, {}},
    };
    for (const Case& c : cases) {
        player().curweapon = c.weapon;
        player().weaponcounter = c.counter;
        frame();
        EXPECT_EQ(tilesdrawnlist(), c.tiles) << "weapon " << c.weapon << " counter " << c.counter;
    }
    // The second barrel of weapon 7 fires from the mirrored side; the first glow of 11 is in palette 2.
    player().curweapon = 7;
    player().weaponcounter = 2;
    frame();
    EXPECT_EQ(drawn[0].flags, 4 | 2);
    EXPECT_EQ(drawn[0].shade, -32);
    // Flag 4 marks the mirrored picture. With weaponaux at 1 the plain one comes first and the
    // mirrored one second.
    player().weaponaux = 1;
    frame();
    EXPECT_EQ(drawn[0].flags, 2);
    EXPECT_EQ(drawn[1].flags, 4 | 2);
    player().curweapon = 11;
    player().weaponcounter = 0;
    frame();
    EXPECT_EQ(drawn[0].pal, 2);
}

TEST_F(WeaponDrawing, HandOverlaysReplaceTheWeaponAndTheSplatter) {
    // Two blobs are kept pending throughout. The overlays must hide them, and they show up as the
    // two 1637 entries once the leg and the kick are drawn.
    player().splattercounter = 10;
    player().splatternumber = 2;
    struct Case {
        const char* what;
        int16_t gameplayer::*counter;
        int16_t value;
        int32_t tile;
    } cases[] = {
        {"level-end punch", &gameplayer::effectlock, 1, 1640},
        {"hand gesture", &gameplayer::handanim, 26, 2576},
        {"key card", &gameplayer::switchhand, 12, 2564},
    };
    // The member pointer lets one loop drive three different counters. Each goes back to 0 before
    // the next row, so only one overlay is active at a time.
    for (const Case& c : cases) {
        player().*c.counter = c.value;
        frame();
        EXPECT_EQ(tilesdrawnlist(), std::vector<int32_t>{c.tile}) << c.what;
        player().*c.counter = 0;
    }
    player().idlegesture = 2;
    frame();
    EXPECT_EQ(tilesdrawnlist(), std::vector<int32_t>{2325});
    player().idlegesture = 0;

    // The stomping leg and the quick kick come with the weapon and the splatter.
    player().stompcounter = 3;
    player().quickkick = 6;
    frame();
    EXPECT_EQ(tilesdrawnlist(), (std::vector<int32_t>{2521, 2522, 2536, 2537, 1637, 1637}));
    // Dead: nothing, unless the body's palette is 1.
    body().usertag = 0;
    EXPECT_TRUE(frame().empty());
    body().pal = 1;
    EXPECT_FALSE(frame().empty());
}

TEST_F(WeaponDrawing, CountersPastTheirTablesDrawTheNearestEntry) {
    // v = (horizon - offset) >> 4 = 6; the hand table's last entry is -16.
    struct Case {
        const char* what;
        int16_t handanim, switchhand;
        uint8_t idle;
        int32_t tile, y;
    } cases[] = {
        {"hand at its start value", 26, 0, 0, 2576, -8 - 6 + 240},
        {"hand above its start value", 40, 0, 0, 2576, -8 - 6 + 240},
        {"hand below 0", -3, 0, 0, 2577, 0 - 6 + 240},
        {"key card past 20", 0, 25, 0, 2565, -16 - 6 + 266},
        {"idle gesture past its last frame", 0, 0, 30, 2324, 0 - 6 + 180},
    };
    // Every row sets all three counters, two of them to 0, so exactly one overlay is drawn. For
    // example, handanim 40 gives the same y as 26: -8 - 6 + 240 = 226.
    for (const Case& c : cases) {
        player().handanim = c.handanim;
        player().switchhand = c.switchhand;
        player().idlegesture = c.idle;
        frame();
        ASSERT_EQ(drawn.size(), 1u) << c.what;
        EXPECT_EQ(drawn[0].tile, c.tile) << c.what;
        EXPECT_EQ(drawn[0].y, c.y * 65536) << c.what;
    }
}

TEST_F(WeaponDrawing, PaletteOneStopsTheJitterButNotTheThirdFlash) {
    struct Case {
        int16_t weapon, counter;
        bool shakes;
    } cases[] = {{3, 9, false}, {6, 1, false}, {9, 1, false}, {11, 2, false}, {3, 3, true}};
    std::srand(1);
    for (const Case& c : cases) {
        player().curweapon = c.weapon;
        player().weaponcounter = c.counter;
        for (uint8_t pal : {uint8_t(0), uint8_t(1)}) {
            body().pal = pal;
            const std::vector<tilecall> first = frame();
            bool differs = false;
            // One redraw could match by chance, so 30 are compared with the first. Palette 0 must
            // differ for every row, palette 1 only for weapon 3 at counter 3.
            for (int32_t n = 0; n < 30; n++) differs |= frame() != first;
            EXPECT_EQ(differs, pal == 0 || c.shakes) << "weapon " << c.weapon << " palette " << int(pal);
        }
    }
}

TEST_F(WeaponDrawing, AShrunkPlayerSwingsTwoHandsUnlessOnTheJetpack) {
    body().scalex = 30;
    // This speed moves the swing phase on by 10 a frame.
    body().velx = 20;
    player().splattercounter = 4;
    player().splatternumber = 1;
    const std::vector<tilecall> first = frame();
    EXPECT_EQ(tilesdrawnlist(), (std::vector<int32_t>{1640, 1640, 1637}));
    // Phase 10 after one frame; the arc is raised by 32 - 10.
    const int32_t s = sinetable[10];
    EXPECT_EQ(first[0].y, (22 - std::abs(s >> 8) + 258) * 65536);
    EXPECT_EQ(first[1].flags, 4 | 2);
    // This call also advances the phase from 10 to 20, which the jetpack check below relies on.
    EXPECT_NE(frame(), first);

    player().jetpack = 1;
    // On the jetpack the phase stays at 20 and the raise drops from 22 to 0, so repeated frames
    // are identical.
    const std::vector<tilecall> still = frame();
    EXPECT_EQ(frame(), still);
    EXPECT_EQ(still[0].y, (0 - std::abs(sinetable[20] >> 8) + 258) * 65536);
}

// The rows fit a sine index of (512 + 64 * effectlock) & 2047: 23 gives 1984 and 24 gives 0, hence
// zoom 65536. A counter of 40 that was not held at 32 would give index 1024 and also 65536,
// instead of the lower bound.
TEST_F(WeaponDrawing, TheLevelEndPunchZoomsBetweenItsBounds) {
    struct Case {
        int16_t effectlock;
        int32_t zoom;
    } cases[] = {
        {1, 40290},                               // far below the lower bound
        {16, 90612},                              // above the upper bound
        {23, 65536 - 4 * sinetable[1984]},        // inside
        {24, 65536},
        {40, 40290},                              // the counter is held at 32
    };
    for (const Case& c : cases) {
        player().effectlock = c.effectlock;
        frame();
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].zoom, c.zoom) << c.effectlock;
    }
}

TEST_F(WeaponDrawing, TheSplatterIsHeldToItsBlobTable) {
    player().curweapon = 12;  // draws no weapon
    // With no weapon drawn, the number of calls is the number of blobs: 1000 is cut to 64 and -5
    // gives none.
    player().splattercounter = 3;
    player().splatternumber = 1000;
    frame();
    EXPECT_EQ(drawn.size(), 64u);
    player().splatternumber = -5;
    EXPECT_TRUE(frame().empty());
}

TEST_F(WeaponDrawing, TheMaskNeedsTheDivingGear) {
    // A fixed height makes the expected y computable: 200 - 50 - 8 = 142, or 150 when screenwide
    // is set.
    tileheights[2581] = 50;
    drawmaskoverlay();
    EXPECT_TRUE(drawn.empty());
    player().underwatergear = 1;
    // The floor palette of the player's sector must reappear as the palette of all three strips.
    sectors[0].floorpal = 3;
    for (uint8_t wide : {uint8_t(0), uint8_t(1)}) {
        screenwide = wide;
        drawn.clear();
        drawmaskoverlay();
        const int32_t y = (200 - 50 - (wide ? 0 : 8)) * 65536;
        // Two strips lie one pixel apart on the left; the right one is turned by 1024 and has flag
        // 4 added, 18 | 4 = 22.
        EXPECT_EQ(drawn, (std::vector<tilecall>{{44 * 65536, y, 65536, 0, 2581, 0, 3, 18},
                                                {43 * 65536, y, 65536, 0, 2581, 0, 3, 18},
                                                {277 * 65536, y, 65536, 1024, 2581, 0, 3, 22}}));
    }
}

}  // namespace
}  // namespace worldtest
