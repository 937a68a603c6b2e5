// The status bar and the overlay, seen through a recorder of the screen
// tile and text calls: digits, clamps, frag rows, the tint, the chat prompt,
// the level clocks, and the menu and music keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/tiles.h"
#include "engine/world.h"
#include "game/cheats.h"
#include "game/gamerecords.h"
#include "game/gamesound.h"
#include "game/levelsetup.h"
#include "game/menurequests.h"
#include "game/overlay.h"
#include "game/playerview.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "game/statusbar.h"
#include "game/tics.h"
#include "online/playertable.h"
#include "online/session.h"
#include "platform/clock.h"
#include "platform/control.h"
#include "platform/events.h"
#include "tests/support/enginetables.h"
#include "tests/support/netcapture.h"

namespace {

// One recorded tile call. The tests compare x and y with values shifted left by 16, so a position
// of 104 pixels is recorded as 104 << 16.
struct tilecall {
    int32_t x, y, zoom, angle, tile, shade, pal, flags;
    int32_t cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
};
std::vector<tilecall> tiles;
std::vector<std::string> texts;

// Appends, so the vector keeps the drawing order. Tests that look at the first or last entry rest
// on that, and they clear the vector before a draw they want to see alone.
void recordtile(int32_t x, int32_t y, int32_t zoom, int32_t angle, int32_t tile, int32_t shade, int32_t pal,
                int32_t flags, int32_t cx1, int32_t cy1, int32_t cx2, int32_t cy2) {
    tiles.push_back({x, y, zoom, angle, tile, shade, pal, flags, cx1, cy1, cx2, cy2});
}
// Keeps the string alone. The text tests ask what was written, or that nothing was, and not where.
void recordtext(int32_t, int32_t, int32_t, int32_t, const char* text, int32_t) { texts.emplace_back(text); }

// The characters drawn with a font's tiles, in order.
std::string drawn(int32_t base, int32_t count = 128) {
    // A font draws character c with tile base + c, so the offset from the base is the character
    // itself: tile base + 53 adds "5". Tiles outside the count are passed over, which lets other
    // drawing happen in between.
    std::string s;
    for (const tilecall& t : tiles)
        if (t.tile >= base && t.tile < base + count) s += char(t.tile - base);
    return s;
}

// Copies the matching calls in drawing order, so front() is the first one drawn and back() the
// last.
std::vector<tilecall> calls(int32_t tile) {
    std::vector<tilecall> out;
    for (const tilecall& t : tiles)
        if (t.tile == tile) out.push_back(t);
    return out;
}

// The time of the fake clock. With a frequency of 1000 one count is one millisecond, and it moves
// only when a test adds to it.
uint64_t fakenow;
uint64_t counter() { return fakenow; }
uint64_t frequency() { return 1000; }
// Returns at once without moving the time. A loop that waits on fakeclock would therefore not end;
// steppingclock can use the same function because reading its counter moves the time.
void nosleep(uint32_t) {}
const clocksource_t fakeclock = {counter, frequency, nosleep};

class Hud : public ::testing::Test {
protected:
    // The status bar and overlay work on globals, so each test starts by giving them known values.
    // The recorders replace the screen calls here, before anything is drawn.
    void SetUp() override {
        tiles.clear();
        texts.clear();
        hudscreen = {recordtile, recordtext};
        resetplayerlist();
        gamesettings = settingsrecord{};
        gamesettings.playercount = 1;
        gamesettings.StatusBarScale = 100;
        gamesettings.ScreenSize = 8;
        std::memset(gameplayers, 0, sizeof gameplayers);
        // The fill above leaves 0, which is the index of a real sprite; -1 says that the player
        // has none.
        for (gameplayer& p : gameplayers) p.playersprite = -1;
        screenwidth = 320, screenheight = 200;
        // Fonts and digits 8 wide, the bar 34 high.
        for (int32_t c = 0; c < 128; c++) {
            tilewidths[BIGDIGITTILE + c] = 8;
            tilewidths[GAMEFONTTILE + c] = 8;
        }
        tilewidths[STATUSBARTILE] = 320, tileheights[STATUSBARTILE] = 34;
        editiondefinitions = 0;
        rendermode = 0;
        redrawstatusbar = 0;
        resetoverlay();
        clearuserquotes();
        support::capturenetpackets();
    }
    // The globals outlive the fixture. Tile sizes, the recorders or a fake clock left in place
    // would reach whichever test runs next in the same process.
    void TearDown() override {
        support::stopcapturingnetpackets();
        resethudscreen();
        std::memset(tilewidths, 0, sizeof tilewidths);
        std::memset(tileheights, 0, sizeof tileheights);
        ktPlayerCount = 0;
        networkplayers = 1;
        netresetstate();
        resetplayerlist();
        setclocksource(nullptr);
        resetclock();
    }
};

TEST_F(Hud, TheBarPatchIsClippedToItsRectangleInScreenPixels) {
    // Bar coordinates are in 320 by 200 units and the clip rectangle is in pixels with its last
    // column and row included. At 640x480, x 20 to 43 becomes 40 to 86 - 1 = 85. For y, 183 * 2.4
    // = 439.2 gives 439, and 194 * 2.4 = 465.6 gives 465 - 1 = 464.
    struct Case {
        int32_t width, height;
        int32_t x1, y1, x2, y2;
        int32_t cx1, cy1, cx2, cy2;
    } cases[] = {
        {320, 200, 0, 0, 320, 200, 0, 0, 319, 199},
        {640, 480, 0, 0, 320, 200, 0, 0, 639, 479},
        {640, 480, 20, 183, 43, 194, 40, 439, 85, 464},
    };
    for (const Case& c : cases) {
        screenwidth = c.width, screenheight = c.height;
        tiles.clear();
        drawstatusbarpatch(c.x1, c.y1, c.x2, c.y2);
        ASSERT_EQ(tiles.size(), 1u);
        EXPECT_EQ(tiles[0].tile, STATUSBARTILE);
        EXPECT_EQ((std::vector<int32_t>{tiles[0].cx1, tiles[0].cy1, tiles[0].cx2, tiles[0].cy2}),
                  (std::vector<int32_t>{c.cx1, c.cy1, c.cx2, c.cy2}))
            << c.width << "x" << c.height << " " << c.x1 << "," << c.y1;
    }
}

TEST_F(Hud, SmallDigitsWrapAt256AndPlaceByCount) {
    // The value is taken modulo 256, so 300 shows 44 and 256 still shows one digit, 0. Digits are
    // 4 apart and the start moves left by 4 for each one: from x 100, one digit starts at 104, two
    // at 100 and three at 96.
    struct Case {
        int32_t value;
        const char* text;
        int32_t firstx;
    } cases[] = {{5, "5", 104}, {42, "42", 100}, {255, "255", 96}, {256, "0", 104}, {300, "44", 100}};
    for (const Case& c : cases) {
        tiles.clear();
        drawsmalldigits(100, 50, c.value, 10);
        EXPECT_EQ(drawn(SMALLDIGITTILE), c.text) << c.value;
        ASSERT_FALSE(tiles.empty());
        EXPECT_EQ(tiles[0].x, c.firstx << 16) << c.value;
    }
}

TEST_F(Hud, WeaponColumnsClampTo99AndTheFirstColumnDoesNot) {
    // The entry at x 135 puts its label 7 to the left, at 128. The ammunition of 150 and the
    // maximum of 200 are both cut to 99, with two digits each from 135 and from 148.
    drawweaponentry(4, 135, 180, 150, 200, 12);
    // Label "5" (the tile after 3011 + 4), then ammunition 99 and maximum 99.
    std::vector<int32_t> xs;
    // Only the characters 0 to 9 are gathered, so other characters of the small font drawn between
    // the numbers do not disturb the comparison.
    std::string digits;
    for (const tilecall& t : tiles)
        if (t.tile >= SMALLDIGITTILE + '0' && t.tile <= SMALLDIGITTILE + '9')
            digits += char(t.tile - SMALLDIGITTILE), xs.push_back(t.x >> 16);
    EXPECT_EQ(digits, "59999");
    EXPECT_EQ(xs, (std::vector<int32_t>{128, 135, 139, 148, 152}));

    tiles.clear();
    // The first column has room for three digits, so 150 and 200 stay whole. The label 2 stands at
    // 89, the ammunition at 96, 100 and 104, and the maximum at 113, 117 and 121.
    drawweaponrow(1, 180, 150, 200, 12);
    xs.clear();
    digits.clear();
    for (const tilecall& t : tiles)
        if (t.tile >= SMALLDIGITTILE + '0' && t.tile <= SMALLDIGITTILE + '9')
            digits += char(t.tile - SMALLDIGITTILE), xs.push_back(t.x >> 16);
    EXPECT_EQ(digits, "2150200");
    EXPECT_EQ(xs, (std::vector<int32_t>{89, 96, 100, 104, 113, 117, 121}));
}

TEST_F(Hud, ANegativeFragDifferenceShowsZero) {
    gamesettings.playercount = 2;
    gamesettings.gametype = 0;
    // One frag less four suicides is -3, which must appear as a single 0 without a sign.
    gameplayers[0].frags = 1, gameplayers[0].suicides = 4;
    redrawstatusbar = 1;
    drawstatusbar();
    const int32_t fragsy = statusbary(217 - 34);
    std::string shown;
    // The row and the left limit of 270 select the frag field; big digits drawn elsewhere on the
    // bar must not be mixed into the string.
    for (const tilecall& t : tiles)
        if (t.tile >= BIGDIGITTILE && t.tile < BIGDIGITTILE + 128 && t.y == fragsy && t.x >= (270 << 16))
            shown += char(t.tile - BIGDIGITTILE);
    EXPECT_EQ(shown, "0");
}

TEST_F(Hud, FragRowsTakeOneRowPerFourPlayers) {
    for (int32_t players : {2, 4, 5, 12, 13, 16}) {
        tiles.clear();
        gamesettings.playercount = players;
        drawfragrows();
        // The rows use two tiles, so both are counted. The formula gives 1 row for 4 players, 2
        // for 5, 3 for 12, and 4 for 13 as well as 16.
        const size_t rows = calls(9412).size() + calls(2465).size();
        EXPECT_EQ(rows, size_t((players - 1) / 4 + 1)) << players;
        if (players == 16) {
            EXPECT_EQ(calls(2465).back().y, 24 << 16);
            EXPECT_EQ(calls(9412).front().x, 319);  // 319 sixteenths of a pixel: the left edge
        }
    }
}

TEST_F(Hud, TheLargerTintWinsAndEqualAmountsKeepTheWaterTint) {
    // The view palette offers a tint first, and the player's own replaces it only when its amount
    // is strictly larger: 8 against 8 keeps the blue, 9 wins with red 40. In the base palette the
    // comparison starts from 0, so an amount of 0 is considered but leaves the colour black, and
    // -1 is not considered.
    struct Case {
        int32_t viewpalette, amount, splash;
        overlaytint expected;
    } cases[] = {
        {VIEWPALETTE_WATER, 8, 0, {0, 0, 63, 8, true}},   // equal: the water tint stays
        {VIEWPALETTE_WATER, 9, 0, {40, 0, 0, 9, true}},   // larger: the player's tint
        {VIEWPALETTE_SPECIAL, 3, 0, {0, 63, 0, 8, true}},
        {VIEWPALETTE_BASE, 0, 0, {0, 0, 0, 0, true}},     // amount 0 is still considered
        {VIEWPALETTE_BASE, -1, 0, {0, 0, 0, 0, false}},
    };
    rendermode = 3;
    for (const Case& c : cases) {
        // Cleared before each choice so that no case depends on a tint shown by the one before.
        tintshown = 0;
        gameplayer& p = gameplayers[0];
        p.viewpalette = c.viewpalette;
        p.tintcount = c.amount;
        // Red is the only part of the player's tint that is set, so a result with red 40 can only
        // have come from the player.
        p.tintred = 40;
        p.splattercounter = c.splash;
        const overlaytint t = choosetint();
        EXPECT_EQ(t.r, c.expected.r) << c.amount;
        EXPECT_EQ(t.g, c.expected.g) << c.amount;
        EXPECT_EQ(t.b, c.expected.b) << c.amount;
        EXPECT_EQ(t.amount, c.expected.amount) << c.amount;
        EXPECT_EQ(t.considered, c.expected.considered) << c.amount;
    }
    // The green splash once the player's tint is over.
    tintshown = 0;
    // An amount of -1 takes the player's tint out of the choice. The splash counter of 96 then
    // gives half its value, 48, as the amount.
    gameplayers[0].tintcount = -1, gameplayers[0].splattercounter = 96;
    rendermode = 0;
    const overlaytint t = choosetint();
    EXPECT_EQ(t.g, 64);
    EXPECT_EQ(t.amount, 48);
}

TEST_F(Hud, WithFewerThanThreePlayersEnterSendsToEverybody) {
    gamesettings.playercount = 2;
    networkplayers = 2;
    networkmode = 1;
    std::strcpy(gamesettings.playernames[0], "ANNA");
    std::strcpy(typedmessage, "HELLO");
    gameplayers[0].modeflags = MODE_TYPE | MODE_SENDTOWHOM;
    lastscan = 28;  // the Enter that ended the line
    // One call must do the whole job: use up the Enter, skip the question of whom to send to, send
    // the line and close the prompt.
    runmessageprompt();
    EXPECT_EQ(lastscan, 0);
    EXPECT_TRUE(texts.empty());
    // The question could be drawn as text or with font tiles, so both recordings are searched.
    EXPECT_EQ(drawn(GAMEFONTTILE).find("SEND"), std::string::npos);
    ASSERT_EQ(netsentpackets.size(), 1u);
    const std::vector<uint8_t>& packet = netsentpackets[0].data;
    EXPECT_EQ(netsentpackets[0].peer, 1);
    // Stops the test before the indexing and the begin() + 2 below could run past a packet that is
    // too short.
    ASSERT_GE(packet.size(), 2u);
    EXPECT_EQ(packet[0], 4);
    EXPECT_EQ(packet[1], 255);
    EXPECT_EQ(std::string(packet.begin() + 2, packet.end()), "ANNA: HELLO");
    EXPECT_STREQ(userquotes[0], "ANNA: HELLO");
    // Both mode bits have to go. If one stayed, the prompt would still count as open in the next
    // frame.
    EXPECT_EQ(gameplayers[0].modeflags & (MODE_TYPE | MODE_SENDTOWHOM), 0);
    EXPECT_EQ(messagerecipient, -1);
}

TEST_F(Hud, TheMapLeftToItselfStartsAtThePlayerAndMovesByTheScrollInput) {
    ASSERT_TRUE(support::loadenginetables());
    gameplayer& p = gameplayers[0];
    // With the last place and angle equal to the present ones, interpolation gives the same point
    // for any fraction, so the expected centre is exactly 1000, 2000.
    p.x = p.lastx = 1000, p.y = p.lasty = 2000, p.ang = p.prevang = 0;
    viewplayer = 0;
    gamesettings.mapmode = 1;
    gamesettings.Messages = 1;
    // Holds one function for a single pass of the key handler. The bits lie in words of 32:
    // function 37 is bit 5 of word 1. Clearing the bit afterwards keeps the key from counting as
    // held in the next pass.
    auto press = [](int32_t function) {
        polledfunctionbits[function >> 5] |= 1u << (function & 31);
        handleingamekeys();
        polledfunctionbits[function >> 5] &= ~(1u << (function & 31));
    };
    // Following (the default), the scroll input moves nothing.
    gamesettings.mapscrollinput[0] = 64;
    drawoverlay(65536);
    EXPECT_EQ(gamesettings.mapcentre[0], 0);
    // The key lets the map go at the player's place and angle.
    press(gamefunc_Map_Follow_Mode);
    EXPECT_EQ(gamesettings.mapfollowmode, 1);
    EXPECT_EQ(p.quotenum, 84);
    EXPECT_EQ(gamesettings.mapcentre[0], 1000);
    EXPECT_EQ(gamesettings.mapcentre[1], 2000);
    // Forward at angle 0 moves along x; a turn of 40 turns it by 5.
    drawoverlay(65536);
    // The scroll input of 64 is added to the 1000 at which the map was let go. The y value stays,
    // since angle 0 points along x.
    EXPECT_EQ(gamesettings.mapcentre[0], 1064);
    EXPECT_EQ(gamesettings.mapcentre[1], 2000);
    // The forward input is zeroed so that the turn acts alone.
    gamesettings.mapscrollinput[0] = 0, gamesettings.mapscrollinput[1] = 40;
    drawoverlay(65536);
    EXPECT_EQ(gamesettings.mapcentre[2], 5);
    EXPECT_EQ(p.x, 1000);  // the player stays
    press(gamefunc_Map_Follow_Mode);
    EXPECT_EQ(gamesettings.mapfollowmode, 0);
    EXPECT_EQ(p.quotenum, 83);
}

TEST_F(Hud, RealTimeStopsAfterTheExitButtonButCountsItsFrame) {
    // The fake source has to be in place before the clock is reset and the counter set up, so that
    // both start from its time and not from the real one.
    setclocksource(&fakeclock);
    fakenow = 1000;
    resetclock();
    initperfcounter();
    gamesettings.realtimebase = 1;
    // This overlay adds no time of its own: 500 ms later the level time is exactly 500.
    drawoverlay(65536);
    fakenow += 500;
    drawoverlay(65536);
    EXPECT_EQ(gamesettings.realleveltime, 500);
    // The frame in which the exit button is pressed still counts, later ones don't.
    gameplayers[0].effectlock = 1;
    fakenow += 250;
    drawoverlay(65536);
    EXPECT_EQ(gamesettings.realleveltime, 750);
    // These 250 ms and the 250 after the lock is released are both left out. Releasing the lock
    // does not start the clock again, because levelclockstopped stays set.
    fakenow += 250;
    drawoverlay(65536);
    gameplayers[0].effectlock = 0;
    fakenow += 250;
    drawoverlay(65536);
    EXPECT_EQ(gamesettings.realleveltime, 750);
    EXPECT_EQ(gamesettings.realtotaltime, 750);
    EXPECT_EQ(gamesettings.levelclockstopped, 1);
}

TEST_F(Hud, LevelTimesPrintMinutesWithoutBound) {
    char line[64];
    // There is no hour field, so 200 minutes are printed as 200. The rest, 5007 ms, becomes
    // 05.007.
    formatmilliseconds(line, sizeof line, "Real Time", 200u * 60000 + 5 * 1000 + 7);
    EXPECT_STREQ(line, "Real Time: 200:05.007");
    // A minute has 1800 tics, which is 30 a second. The 45 tics beyond three minutes are 1.5
    // seconds, printed as 01.500.
    formattics(line, sizeof line, "Lvl Time", 1800 * 3 + 45);
    EXPECT_STREQ(line, "Lvl Time: 3:01.500");
}

TEST_F(Hud, ShiftOrAltBlocksTheMenuKeys) {
    // 42 and 54 are the scan codes of the two Shift keys, 56 and 184 those of the two Alt keys. 0
    // stands for no key held, the one case in which the view may change.
    for (int32_t scancode : {0, 42, 54, 56, 184}) {
        std::memset(keystate, 0, sizeof keystate);
        if (scancode) keystate[scancode] = 1;
        gameplayers[0].thirdpersonview = 0;
        polledfunctionbits[gamefunc_View_Mode / 32] |= 1u << (gamefunc_View_Mode % 32);
        handlemenurequests();
        const bool acted = gameplayers[0].thirdpersonview != 0;
        EXPECT_EQ(acted, scancode == 0) << scancode;
        // A request that was carried out has its button cleared, while a blocked one stays set.
        // The test therefore clears it itself, or it would run into the next case.
        EXPECT_EQ(CONTROL_ButtonState(gamefunc_View_Mode) != 0, scancode != 0) << scancode;
        CONTROL_ClearButton(gamefunc_View_Mode);
    }
    std::memset(keystate, 0, sizeof keystate);
}

TEST_F(Hud, NextTrackWrapsFrom43To0) {
    std::snprintf(levelmusicnames[0], MUSICNAMELENGTH, "intro.mid");
    std::snprintf(levelmusicnames[43], MUSICNAMELENGTH, "last.mid");
    // One step before the last track: the first request goes to 43 and the second wraps to 0. The
    // two tracks reached are the ones that get names.
    musictrack = 42;
    gamesettings.Messages = 1;
    for (const char* expected : {"PLAYING last.mid", "PLAYING intro.mid"}) {
        polledfunctionbits[gamefunc_Next_Track / 32] |= 1u << (gamefunc_Next_Track % 32);
        handlemenurequests();
        EXPECT_STREQ(currentsongtext, expected);
    }
    EXPECT_EQ(musictrack, 0);
    EXPECT_EQ(gameplayers[0].quotenum, 26);
    levelmusicnames[0][0] = levelmusicnames[43][0] = 0;
}

TEST_F(Hud, TheCameraOverlayShowsStaticOrTheFrame) {
    // temp[0] decides what is drawn: 1 fills the picture with 28 static tiles, 0 draws the frame
    // from five tiles of three kinds.
    spritestates[5].temp[0] = 1;
    gameclock = 8;
    drawcameraoverlay(5);
    EXPECT_EQ(calls(351).size(), 28u);
    EXPECT_EQ(calls(351)[0].flags, 2 + 16);
    tiles.clear();
    spritestates[5].temp[0] = 0;
    gameclock = 16;
    drawcameraoverlay(5);
    EXPECT_EQ(calls(2482).size(), 1u);
    EXPECT_EQ(calls(2483).size(), 3u);
    EXPECT_EQ(calls(2484).size(), 1u);
    gameclock = 0;
}

std::vector<int32_t> globalsounds;
int32_t recordglobalsound(int32_t n) {
    globalsounds.push_back(n);
    return 0;
}
// Only the global sound hook is set, the other three are null. It stands at namespace scope so
// that the address given to the game stays valid for the whole test.
const gamesoundhooks soundrecorder{nullptr, nullptr, recordglobalsound, nullptr};

TEST_F(Hud, EscapeOpensTheMenuWithTheNextSoundOfTheCycle) {
    // Opening the menu can stop the tics and change the clocks and the thumbnail's lock, so their
    // values are kept and put back at the end.
    const auto keptready = tickready;
    const auto keptclock = gameclock, keptchase = chasecameraclock, keptlimit = chasecameralimit;
    const auto keptlock = tilelocks[THUMBNAILTILE];
    // Puts the cycle at its start, so the first menu is sure to play 17. Sounds 38 and 200 follow
    // on the second and third opening.
    resetgamesounds();
    globalsounds.clear();
    setgamesoundhooks(&soundrecorder);
    gameplayers[0].viewsprite = -1;
    for (int32_t round = 0; round < 3; round++) {
        keystate[1] = 1;
        drawoverlay(65536);  // opens
        EXPECT_TRUE(gameplayers[0].modeflags & MODE_MENU);
        // The key is set again because the overlay that opened the menu has already handled the
        // first press. If closing made a sound, the list would hold more than three numbers.
        keystate[1] = 1;
        drawoverlay(65536);  // closes, silently
        EXPECT_FALSE(gameplayers[0].modeflags & MODE_MENU);
    }
    EXPECT_EQ(globalsounds, (std::vector<int32_t>{17, 38, 200}));
    setgamesoundhooks(nullptr);
    resetgamesounds();
    keystate[1] = 0;
    tickready = keptready;
    gameclock = keptclock, chasecameraclock = keptchase, chasecameralimit = keptlimit;
    tilelocks[THUMBNAILTILE] = keptlock;
}

TEST_F(Hud, TheWeaponAndTheMaskAreDrawnOnlyInTheEyesView) {
    constexpr int32_t body = 7, camera = 8;
    const spriterecord keptbody = sprites[body], keptcamera = sprites[camera];
    // The fixture does not reset the sprite table, so the two sprites used here are saved above,
    // filled from empty records, and put back at the end.
    sprites[body] = spriterecord{};
    sprites[body].picnum = 1405, sprites[body].status = 10, sprites[body].usertag = 100;
    sprites[body].scalex = sprites[body].scaley = 42;
    sprites[camera] = sprites[body];
    sprites[camera].picnum = 621;
    gameplayer& p = gameplayers[0];
    p.playersprite = body;
    p.viewsprite = -1;
    p.sector = -1;
    p.curweapon = 3;
    p.prevweapon = -1;
    p.underwatergear = 1;
    // Four cases leave the player's eyes in one way each. The map cases show that mode 1 keeps the
    // weapon and the mask and mode 2 hides them.
    struct Case {
        const char* what;
        int16_t viewsprite, thirdperson, democamera;
        uint8_t mapmode;
        bool weapon, mask;
    } cases[] = {
        {"the eyes' view", -1, 0, -1, 0, true, true},
        {"the overhead map over the view", -1, 0, -1, 1, true, true},
        {"the third-person view", -1, 1, -1, 0, false, false},
        {"through a camera", camera, 0, -1, 0, false, false},
        {"a demo camera", -1, 0, camera, 0, false, false},
        {"the full map", -1, 0, -1, 2, false, false},
    };
    for (const Case& c : cases) {
        p.viewsprite = c.viewsprite;
        p.thirdpersonview = c.thirdperson;
        gamesettings.democamerasprite = c.democamera;
        gamesettings.mapmode = c.mapmode;
        tiles.clear();
        drawoverlay(65536);
        EXPECT_EQ(!calls(2536).empty(), c.weapon) << c.what;
        EXPECT_EQ(calls(2581).size(), c.mask ? 3u : 0u) << c.what;
    }
    sprites[body] = keptbody, sprites[camera] = keptcamera;
}

}  // namespace

namespace {

// A clock that moves 10 ms each time it is read, so waiting loops end.
uint64_t steppingnow;
// The time is advanced before it is returned, so each read is later than the one before even
// though the sleep function does nothing.
uint64_t steppingcounter() { return steppingnow += 10; }
const clocksource_t steppingclock = {steppingcounter, frequency, nosleep};

}  // namespace

TEST_F(Hud, TheHostsQuitNoticeGoesToEveryOtherPlayerForEightTics) {
    setclocksource(&steppingclock);
    resetclock();
    starttimer();
    gamesettings.playercount = 3;
    networkplayers = 3;
    localplayer = masterplayer = 0;
    // Two other players times eight tics gives 16 packets. In mode 1 the local player sends; in
    // mode 0 sending depends on being the master, player 0.
    struct Case {
        int32_t mode, local;
        bool escape;
        size_t packets;
    } cases[] = {
        {1, 0, false, 16},  // both other players, eight times
        {0, 0, false, 16},  // master/slave: the master sends
        {0, 1, false, 0},   // ...and no one else
        {1, 0, true, 0},    // Escape held stops it after the first tic
    };
    for (const Case& c : cases) {
        netsentpackets.clear();
        networkmode = c.mode;
        localplayer = c.local;
        // Set for each case so that the check for 0 below proves the call itself stopped the tics.
        tickready = 1;
        keystate[1] = c.escape ? 1 : 0;
        sendhostquit();
        EXPECT_EQ(tickready, 0);
        ASSERT_EQ(netsentpackets.size(), c.packets) << c.mode << " " << c.local << " " << c.escape;
        for (const netpacket& p : netsentpackets) {
            EXPECT_NE(p.peer, c.local);
            EXPECT_EQ(p.data, std::vector<uint8_t>{127});
        }
    }
    // These globals are not set by name in TearDown, so the test puts them back itself.
    keystate[1] = 0;
    localplayer = 0;
    networkmode = 0;
    stoptimer();
}
