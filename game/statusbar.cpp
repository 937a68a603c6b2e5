/*
 * Draws the heads-up display in units of a 320 x 200 screen: texts, numbers, the inventory strip,
 * frag rows and a small or full status bar. It also keeps the message list, the view palette and a
 * few network and cache displays. Tiles go out through the replaceable hudscreen table, and bar
 * parts first pass the layout functions that apply StatusBarScale. drawstatusbar is the main path:
 * it compares the viewed player with the values last shown, gathers the differences in a bit mask,
 * and for each changed part repaints the background under it before drawing the new value. Setting
 * redrawstatusbar forces a full repaint, needed whenever something else has painted over the bar.
 */
#include "game/statusbar.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "engine/palette.h"
#include "engine/screen.h"
#include "engine/tiles.h"
#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/gamesound.h"
#include "game/levelsetup.h"
#include "game/rts.h"
#include "game/scriptinterp.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "game/tics.h"
#include "online/netlayer.h"
#include "platform/cache.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/osd.h"

// The two functions that tiles and debugging texts are drawn with. Replacing an entry redirects
// that output without touching the layout code.
hudscreendrawing hudscreen = {drawscreentile, drawscreentext};

void resethudscreen() { hudscreen = {drawscreentile, drawscreentext}; }

// Entry 0 is the newest message, and userquotetimers runs in parallel: the timer of a text has the
// same index.
char userquotes[4][128];
int16_t userquotetimers[4];
char loadingline[128];

namespace {

// Last shown values of the full bar, refilled on every full redraw.
struct barcache {
    // In ammo and owned the index is the weapon number and 1..9 are used; amounts is indexed by
    // item number minus 1.
    int16_t frags[MAXPLAYERS];
    int32_t keys, health, armour, weapon;
    int32_t ammo[10], owned[10];
    int32_t item, item3, item4, item5;
    int32_t amounts[7];
};
barcache shown;

void tile(int32_t x, int32_t y, int32_t zoom, int32_t angle, int32_t t, int32_t shade, int32_t pal, int32_t flags,
          int32_t cx1, int32_t cy1, int32_t cx2, int32_t cy2) {
    hudscreen.tile(x, y, zoom, angle, t, shade, pal, flags, cx1, cy1, cx2, cy2);
}

// The clip edges are inclusive, hence the last pixel column and row rather than the screen size.
void screentile(int32_t x, int32_t y, int32_t zoom, int32_t angle, int32_t t, int32_t shade, int32_t pal, int32_t flags) {
    tile(x, y, zoom, angle, t, shade, pal, flags, 0, 0, screenwidth - 1, screenheight - 1);
}

// A tile placed through the layout transforms.
void bartile(int32_t x, int32_t y, int32_t t, int32_t shade, int32_t pal, int32_t flags) {
    screentile(statusbarx(x), statusbary(y), statusbarzoom(), 0, t, shade, pal, flags);
}

bool validtile(int32_t t) { return t >= 0 && t < MAXTILES; }
// An invalid tile counts as 0 wide, so measuring a text with odd characters never reads outside
// tilewidths.
int32_t width(int32_t t) { return validtile(t) ? tilewidths[t] : 0; }

bool cooperative() { return gamesettings.gametype == 1; }
bool multiplayer() { return gamesettings.playercount > 1; }

// Returns a reference into the player. Any number outside 1..6 ends at the boots, so callers check
// for 1..7 first; 0, no item chosen, would otherwise read as boots.
int16_t& itemamount(gameplayer& p, int32_t item) {
    switch (item) {
        case 1: return p.medkit;
        case 2: return p.steroids;
        case 3: return p.holocharge;
        case 4: return p.jetpackfuel;
        case 5: return p.nightvision;
        case 6: return p.scuba;
        default: return p.boots;
    }
}

// The cast picks the overload above, which would not bind to a const player. The amount is only
// read and returned by value, so the player stays unchanged.
int32_t itemamount(const gameplayer& p, int32_t item) { return itemamount(const_cast<gameplayer&>(p), item); }

// The on state of items 3 to 5.
int32_t itemon(const gameplayer& p, int32_t item) {
    switch (item) {
        case 3: return p.decoysprite >= 0;
        case 4: return p.jetpack;
        case 5: return p.nightvisionon;
        default: return 0;
    }
}

// Gives 0 when the player has no valid sprite. With sprite palette 1 the result is at least 1,
// even when usertag has dropped to 0 or below.
int32_t health(const gameplayer& p) {
    if (p.playersprite < 0 || p.playersprite >= MAXSPRITES) return 0;
    const spriterecord& s = sprites[p.playersprite];
    if (s.pal == 1 && s.usertag < 2) return 1;
    return s.usertag;
}

// The ammunition a weapon counts (weapon 10 shares weapon 5's).
int32_t ammoof(const gameplayer& p, int32_t w) {
    if (w == 10) w = 5;
    return (w >= 0 && w < MAXWEAPONS) ? p.ammo[w] : 0;
}

}  // namespace

// Sets *pal in every case, so callers can use it without checking the result. Unknown numbers get
// the base palette and 0; the four listed palettes return 1.
int32_t palettesource(int32_t palette, const uint8_t** pal) {
    switch (palette) {
        case VIEWPALETTE_WATER: *pal = waterpalette; return 1;
        case VIEWPALETTE_SPECIAL: *pal = specialpalette; return 1;
        case 3: *pal = lookuppalette3; return 1;
        case 4: *pal = lookuppalette4; return 1;
        default: *pal = &basepalette[0][0]; return 0;
    }
}

int32_t statusbartile() {
    if (!editiondefinitions) return STATUSBARTILE;
    return (!multiplayer() || cooperative()) ? 9401 : 9410;
}

// A 16.16 factor: 100 percent gives 65536, 50 percent gives 32768.
int32_t statusbarzoom() { return 65536 * gamesettings.StatusBarScale / 100; }

// The bar starts at the left edge with ScreenSize 4 and is centred otherwise. Centred at 50
// percent, x = 0 lands at (320 - 160) / 2 = 80 and x = 320 at 240, both in 16.16. The 64-bit
// product matters: at 100 percent, x * 65536 * s passes the 32-bit range from x = 328 on.
int32_t statusbarx(int32_t x) {
    int32_t s = gamesettings.StatusBarScale;
    int32_t scaled = int32_t(int64_t(x) * 65536 * s / 100);
    if (gamesettings.ScreenSize == 4) return scaled;
    return int32_t((int64_t(320) * 65536 - int64_t(320) * 65536 * s / 100) / 2) + scaled;
}

// Scales about the bottom edge, so y = 200 stays at 200 for every scale and the bar shrinks
// downwards. At 50 percent y = 172 becomes 86 - 100 + 200 = 186.
int32_t statusbary(int32_t y) {
    int32_t s = gamesettings.StatusBarScale;
    return int32_t(int64_t(y) * 65536 * s / 100 - int64_t(200) * 65536 * s / 100 + int64_t(200) * 65536);
}

// The clamp keeps the zoom above zero and the bar no wider than the 320 units of the layout.
void setstatusbarscale(int32_t percent) {
    gamesettings.StatusBarScale = percent < 10 ? 10 : percent > 100 ? 100 : percent;
    updateviewwindow();
}

int32_t inventoryicon(int32_t item) {
    static constexpr int32_t icons[8] = {0, 2460, 2469, 2470, 2467, 2461, 2468, 2463};
    return (item >= 1 && item <= 7) ? icons[item] : 0;
}

// Turns a raw amount into the number shown beside the percent sign. Items 2, 4 and 6 round up, so
// a last remainder still shows as 1: jetpack fuel 1 gives 16 / 16 = 1 and 1600 gives 1615 / 16 =
// 100. Items 5 and 7 round down.
int32_t inventoryshownvalue(const gameplayer& p, int32_t item) {
    int32_t a = (item >= 1 && item <= 7) ? itemamount(p, item) : 0;
    switch (item) {
        case 1: return a;
        case 2: return (a + 3) / 4;
        case 3: return (a + 15) / 24;
        case 4: return (a + 15) / 16;
        case 5: return a / 12;
        case 6: return (a + 63) / 64;
        case 7: return a / 2;
        default: return 0;
    }
}

// --- Texts ---

int32_t drawgametext(int32_t x, int32_t y, const char* text, int32_t shade, int32_t flags) {
    if (!text) return x;
    // One advance rule serves both measuring and drawing, otherwise centred text would drift.
    // Digits other than 1 take a fixed 8 units, so changing numbers keep their place; other
    // characters overlap by one unit.
    auto advance = [](unsigned char c) {
        if (c == ' ') return 5;
        if (c >= '0' && c <= '9' && c != '1') return 8;
        return width(GAMEFONTTILE + c) - 1;
    };
    // x = 160 is a request for centring, not a position, so text cannot start exactly at the
    // middle of the screen.
    if (x == 160) {
        int32_t w = 0;
        for (const char* t = text; *t; t++) {
            unsigned char c = uint8_t(*t);
            if (c != ' ' && (c < 33 || c > 126)) break;
            w += advance(c);
        }
        x -= w / 2;
    }
    for (const char* t = text; *t; t++) {
        unsigned char c = uint8_t(*t);
        // The text ends at the first character outside the font, at the same place where the
        // measuring loop stopped. The returned x is the position after the last character drawn.
        if (c != ' ' && (c < 33 || c > 126)) break;
        if (c != ' ') screentile(x << 16, y << 16, 65536, 0, GAMEFONTTILE + c, shade, 0, flags);
        x += advance(c);
    }
    return x;
}

// Two flag bits are for this function and are not passed on: 0x10000 picks shade 26, and 256
// places the text through the status bar layout. Only the low eight bits reach the tile drawing.
// Letters are drawn in upper case, and x = 160 has no special meaning here.
void drawminitext(int32_t x, int32_t y, const char* text, int32_t palette, int32_t flags) {
    if (!text) return;
    // Has to be read before the next line removes the bit.
    const int32_t shade = (flags & 0x10000) ? 26 : 0;
    flags &= ~0x10000;
    for (const char* t = text; *t; t++) {
        int32_t c = std::toupper(uint8_t(*t));
        if (c == ' ') {
            x += 5;
            continue;
        }
        if (flags & 256)
            screentile(statusbarx(x), statusbary(y), statusbarzoom(), 0, MINIFONTTILE + c, shade, palette, flags & 255);
        else
            screentile(x << 16, y << 16, 65536, 0, MINIFONTTILE + c, shade, palette, flags & 255);
        x += 4;
    }
}

void drawminitextdark(int32_t x, int32_t y, const char* text, int32_t palette, int32_t flags) {
    drawminitext(x, y, text, palette, flags | 0x10000);
}

// Draws at most count characters, for texts that appear letter by letter. Note that y comes before
// x. Centring measures only the characters drawn, so a growing centred line moves left as it
// grows. Unlike drawgametext it uses full tile widths and does not stop at characters outside the
// font.
void drawgametextcount(int32_t y, int32_t x, const char* text, int32_t shade, int32_t count) {
    if (!text) return;
    int32_t n = int32_t(std::strlen(text));
    if (n > count) n = count;
    if (x == 160) {
        int32_t w = 0;
        for (int32_t i = 0; i < n; i++) w += uint8_t(text[i]) == ' ' ? 5 : width(GAMEFONTTILE + uint8_t(text[i]));
        x -= w / 2;
    }
    for (int32_t i = 0; i < n; i++) {
        unsigned char c = uint8_t(text[i]);
        if (c == ' ') {
            x += 5;
            continue;
        }
        screentile(x << 16, y << 16, 65536, 0, GAMEFONTTILE + c, shade, 0, 26);
        x += width(GAMEFONTTILE + c);
    }
}

// Takes y before x, the reverse of drawgametext, to which it passes them; x = 160 therefore
// centres the number.
void drawnumbertext(int32_t y, int32_t x, int32_t value, int32_t shade) {
    char text[16];
    std::snprintf(text, sizeof text, "%" PRId32, value);
    drawgametext(x, y, text, shade, 26);
}

// Centres loadingline at height 100. Its spacing is its own: all digits, 1 included, take 8 units,
// and other characters their full width.
void drawloadingline() {
    auto advance = [](unsigned char c) {
        if (c == ' ') return 5;
        return (c >= '0' && c <= '9') ? 8 : int32_t(width(GAMEFONTTILE + c));
    };
    int32_t w = 0;
    for (const char* t = loadingline; *t; t++) w += advance(uint8_t(*t));
    int32_t x = 160 - w / 2;
    for (const char* t = loadingline; *t; t++) {
        unsigned char c = uint8_t(*t);
        if (c != ' ') screentile(x << 16, 100 << 16, 65536, 0, GAMEFONTTILE + c, 14, 2, 26);
        x += advance(c);
    }
}

// Puts a message on top of the list and drops the oldest. text must not point into userquotes,
// because the entries move before it is read. Null gives an empty message, and longer texts are
// cut to 127 characters.
void adduserquote(const char* text) {
    // Runs from the oldest entry to the newest, so each one is copied before it is overwritten.
    for (int32_t i = 3; i > 0; i--) {
        std::memcpy(userquotes[i], userquotes[i - 1], sizeof userquotes[i]);
        userquotetimers[i] = userquotetimers[i - 1];
    }
    std::snprintf(userquotes[0], sizeof userquotes[0], "%s", text ? text : "");
    logprintf("%s\n", userquotes[0]);
    redrawborder = 1;
    userquotetimers[0] = 180;
}

// Only the timers are cleared; the texts stay in userquotes.
void clearuserquotes() {
    for (int16_t& t : userquotetimers) t = 0;
}

// Records the palette for any player, but touches the screen only when that player is the one
// being viewed.
void setplayerpalette(gameplayer* player, int32_t palette) {
    if (!player) return;
    // Kept before the field is overwritten, since the OpenGL branch depends on the change and not
    // just on the new value.
    const int32_t previous = player->viewpalette;
    player->viewpalette = palette;
    if (player != &gameplayers[viewplayer]) return;
    const uint8_t* pal;
    const int32_t tinted = palettesource(palette, &pal);
    if (rendermode != 3) {
        applybrightness(gamesettings.ScreenGamma / 4, pal, 0);
        return;
    }
    // The OpenGL mode shows the base, water and special palettes as tints.
    const bool tintpalette = palette >= VIEWPALETTE_BASE && palette <= VIEWPALETTE_SPECIAL;
    // Between two tint palettes the loaded colours are already right, so clearing the fade is
    // enough. Coming from palette 3 to water, the base colours have to be loaded again first, as
    // palette 3 had replaced them.
    const bool wastint = previous >= VIEWPALETTE_BASE && previous <= VIEWPALETTE_SPECIAL;
    if (tintpalette && wastint)
        fadepalette(0, 0, 0, 0);
    else if (tintpalette)
        applybrightness(gamesettings.ScreenGamma / 4, &basepalette[0][0], 0);
    else
        applybrightness(gamesettings.ScreenGamma / 4, pal, 0);
    (void)tinted;
}

// Clips to the view window and not the screen, so a weapon does not paint over the border or the
// bar. Orientation bit 4 also turns the tile by 1024, half a circle, and bit 2 is added for every
// call.
void drawweapontile(int32_t x, int32_t y, int32_t t, int32_t shade, int32_t orientation, int32_t palette) {
    tile(x << 16, y << 16, 65536, (orientation & 4) ? 1024 : 0, t, shade, palette, orientation | 2, viewleft, viewtop,
         viewright, viewbottom);
}

// Draws tile 1640 in the floor palette of the viewed player's sector, or palette 0 when the sector
// number is out of range.
void drawweapontilesectorpal(int32_t x, int32_t y, int32_t shade, int32_t orientation) {
    const int32_t sector = gameplayers[viewplayer].sector;
    const int32_t pal = (sector >= 0 && sector < MAXSECTORS) ? sectors[sector].floorpal : 0;
    drawweapontile(x, y, 1640, shade, orientation, pal);
}

// Tests the sprite the script is currently running for, which may be none; the range check comes
// first for that reason.
bool isinventoryitemsprite() {
    if (scriptsprite < 0 || scriptsprite >= MAXSPRITES) return false;
    switch (sprites[scriptsprite].picnum) {
        case 53: case 55: case 56: case 57: case 59: case 61: case 1348: return true;
        default: return false;
    }
}

// --- Digits ---

int32_t drawbigdigits(int32_t x, int32_t y, int32_t value, int32_t flags) {
    // Centres the number on x. Glyph tiles are indexed by character code, not digit value, so a
    // minus sign goes the same way as the digits. Two digits 10 units wide measure 22 with their
    // gaps and start at x - 11. The result is the x after the last digit.
    char text[16];
    std::snprintf(text, sizeof text, "%" PRId32, value);
    int32_t w = 0;
    for (const char* t = text; *t; t++) w += width(BIGDIGITTILE + uint8_t(*t)) + 1;
    int32_t cx = x - w / 2;
    for (const char* t = text; *t; t++) {
        const int32_t c = BIGDIGITTILE + uint8_t(*t);
        bartile(cx, y, c, -16, 0, flags);
        cx += width(c) + 1;
    }
    return cx;
}

// Shows only the low eight bits, which limits the text to three digits; 300 would show as 44. The
// start depends on the length so that the last digit always stands at x + 4.
void drawsmalldigits(int32_t x, int32_t y, int32_t value, int32_t flags) {
    char text[8];
    std::snprintf(text, sizeof text, "%d", int(uint32_t(value) & 255));
    const int32_t n = int32_t(std::strlen(text));
    int32_t cx = n == 1 ? x + 4 : n == 2 ? x : x - 4;
    for (const char* t = text; *t; t++, cx += 4) bartile(cx, y, SMALLDIGITTILE + uint8_t(*t), 0, 0, flags);
}

namespace {

// xs needs one position for each character of text; the callers pick the table row by the length
// of the text.
void digitsat(const char* text, const int32_t* xs, int32_t y, int32_t shade) {
    for (int32_t i = 0; text[i]; i++) bartile(xs[i], y, SMALLDIGITTILE + uint8_t(text[i]), shade, 0, 138);
}

void weaponlabel(int32_t weapon, int32_t labelx, int32_t y, int32_t shade) {
    // Weapon 9 is passed as -1 and shows "0".
    bartile(labelx, y, 3011 + weapon, shade - 10, 7, 138);
}

}  // namespace

// label, separators and numbers of one row in the first weapon column, with fixed x positions and
// room for three digits.
void drawweaponrow(int32_t weapon, int32_t y, int32_t ammo, int32_t max, int32_t shade) {
    weaponlabel(weapon, 89, y, shade);
    bartile(92, y, 3020, shade, 0, 138);
    bartile(109, y, 3021, shade, 0, 138);
    char a[16], m[16];
    // The limits do more than tidy the display: with 0..999 the text has one to three characters,
    // and its length minus 1 is the table row used below. Ammo 50 takes the second row of right, x
    // = 100 and 104; the current amount always ends at 104.
    std::snprintf(a, sizeof a, "%" PRId32, ammo < 0 ? 0 : ammo > 999 ? 999 : ammo);
    std::snprintf(m, sizeof m, "%" PRId32, max < 0 ? 0 : max > 999 ? 999 : max);
    static constexpr int32_t right[3][3] = {{104}, {100, 104}, {96, 100, 104}};
    static constexpr int32_t left[3][3] = {{121}, {113, 117}, {113, 117, 121}};
    digitsat(a, right[std::strlen(a) - 1], y, shade);
    digitsat(m, left[std::strlen(m) - 1], y, shade);
}

// The narrower form for the other two columns, placed relative to x. Amounts stop at 99 because
// the tables hold two digits at most: at x = 135, ammo 7 stands at 139 and 120 shows as 99 at 135
// and 139.
void drawweaponentry(int32_t weapon, int32_t x, int32_t y, int32_t ammo, int32_t max, int32_t shade) {
    weaponlabel(weapon, x - 7, y, shade);
    bartile(x - 7 + 3, y, 3020, shade, 0, 138);
    bartile(x + 9, y, 3021, shade, 0, 138);
    char a[8], m[8];
    std::snprintf(a, sizeof a, "%" PRId32, ammo < 0 ? 0 : ammo > 99 ? 99 : ammo);
    std::snprintf(m, sizeof m, "%" PRId32, max < 0 ? 0 : max > 99 ? 99 : max);
    const int32_t ax[2][2] = {{x + 4}, {x, x + 4}};
    const int32_t mx[2][2] = {{x + 13}, {x + 13, x + 17}};
    digitsat(a, ax[std::strlen(a) - 1], y, shade);
    digitsat(m, mx[std::strlen(m) - 1], y, shade);
}

// Erases part of the bar by drawing the whole bar tile again, clipped to the given rectangle. The
// corners are in unscaled bar units and go through the same transforms as the contents, so the
// patch stays under its number at any scale.
void drawstatusbarpatch(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const int32_t t = statusbartile();
    const int32_t h = tileheights[t];
    // The clip rectangle is in screen pixels: the layout's 320 x 200 units scaled to the screen.
    auto px = [](int32_t v) { return int32_t(int64_t(v) * screenwidth / (int64_t(320) << 16)); };
    auto py = [](int32_t v) { return int32_t(int64_t(v) * screenheight / (int64_t(200) << 16)); };
    // On a 640 pixel wide screen at 100 percent, x1 = 20 becomes pixel 40. The far edges lose one
    // pixel because the clip rectangle includes its last column and row.
    const int32_t cx1 = px(statusbarx(x1)), cy1 = py(statusbary(y1));
    const int32_t cx2 = px(statusbarx(x2)) - 1, cy2 = py(statusbary(y2)) - 1;
    tile(statusbarx((320 - width(t)) / 2), statusbary(200 - h), statusbarzoom(), 0, t, 4, 0, 218, cx1, cy1, cx2, cy2);
}

// Four players share a row: highest player 3 needs 3 / 4 + 1 = 1 row, player 4 needs two. Gaps in
// the numbering keep their cells, as the place follows from the player number.
void drawfragrows() {
    const int32_t g = highestplayer();
    const int32_t rows = g / 4 + 1;
    for (int32_t r = 0; r < rows; r++) {
        if (editiondefinitions)
            screentile(((320 - width(9412)) / 2) << 16, (8 * r) << 16, 65536, 0, 9412, 0, 0, 154);
        else
            screentile(319, (8 * r) << 16, 65600, 0, r == 0 ? 9412 : 2465, 0, 0, 218);
    }
    for (int32_t i = firstplayer(); i >= 0; i = nextplayerinorder(i)) {
        const gameplayer& p = gameplayers[i];
        // The first ten characters of the name.
        char name[11];
        const size_t n = strnlen(gamesettings.playernames[i], sizeof name - 1);
        std::memcpy(name, gamesettings.playernames[i], n);
        name[n] = 0;
        const int32_t pal = (p.playersprite >= 0 && p.playersprite < MAXSPRITES) ? sprites[p.playersprite].pal : 0;
        // i & 3 is the column and i & 28 is four times the row, which gives 8 units per row.
        // Player 5 lands at x = 21 + 73 = 94, y = 2 + 8 = 10.
        const int32_t x = 21 + 73 * (i & 3), y = 2 + 2 * (i & 28);
        drawminitext(x, y, name, pal, 154);
        char frags[16];
        std::snprintf(frags, sizeof frags, "%2d", int(p.frags - p.suicides));
        drawminitext(x + 46, y, frags, pal, 154);
    }
}

// Shows the items the player has, 22 units each, as a centred row: three items start at 160 - 33 =
// 127. With the mini bar the row moves right to clear it, and with the full bar it moves up.
void drawinventorystrip(const gameplayer& p) {
    int32_t count = 0;
    for (int32_t item = 1; item <= 7; item++)
        if (itemamount(p, item) > 0) count++;
    int32_t x = 160 - 11 * count;
    if (gamesettings.ScreenSize == 4) x += multiplayer() ? 56 : 65;
    const int32_t y = gamesettings.ScreenSize > 4 ? 154 : 172;
    for (int32_t item = 1; item <= 7; item++) {
        if (itemamount(p, item) <= 0) continue;
        const int32_t ix = x + (item == 2 ? 1 : item == 3 ? 2 : 0), iy = y - (item == 7 ? 1 : 0);
        tile(ix << 16, iy << 16, 65536, 0, inventoryicon(item), 0, 0, 18, viewleft, viewtop, viewright, viewbottom);
        x += 22;
        // x has already advanced by 22, so x - 2 puts the selection mark 20 units right of the
        // start of the chosen item's cell.
        if (p.curitem == item)
            tile((x - 2) << 16, (y + 19) << 16, 65536, 1024, 20, -32, 0, 18, viewleft, viewtop, viewright, viewbottom);
    }
}

namespace {

// Weapon entry shades by state.
int32_t weaponshade(const gameplayer& p, int32_t w, int32_t shownweapon) {
    // Lower shades are brighter. In the default case a held weapon gets -6, an owned one 12 and a
    // missing one 21. w is the row and shownweapon the weapon displayed in it, which can differ
    // for row 6. Row 5 also counts as held with weapon 10, which uses the same ammunition, and
    // looks missing when that has run out.
    const int32_t held = p.curweapon == shownweapon;
    const int32_t notowned = !p.ownedweapons[shownweapon];
    switch (w) {
        case 1: return held ? -8 : 12;
        case 4: return notowned * 9 - 19 * held + 12;
        case 5: {
            const int32_t empty = notowned || p.ammo[5] <= 0;
            const int32_t held5 = p.curweapon == 5 || p.curweapon == 10;
            return empty * 9 - 19 * held5 + 12;
        }
        default: return (notowned - 2 * held) * 9 + 12;
    }
}

// t is the change mask of drawstatusbar: bit 2 << w for weapons 1 to 8, 0x10000 for weapon 9,
// while 1024 asks for all rows.
void drawweaponlist(const gameplayer& p, int32_t t, int32_t h) {
    const int32_t y = 216 - h;
    static constexpr int32_t patchx[3][2] = {{88, 125}, {127, 156}, {158, 191}};
    static constexpr int32_t patchy[3][2] = {{178, 184}, {184, 190}, {190, 196}};
    static constexpr int32_t basex[3] = {0, 135, 166};
    for (int32_t w = 1; w <= 9; w++) {
        // Three columns of three rows: weapon 5 gives column 1, row 1, so its patch covers x 127
        // to 156 and y 184 to 190.
        const int32_t column = (w - 1) / 3, row = (w - 1) % 3;
        const bool changed = t == -1 || (t & ((w == 9 ? 0x10000 : (2 << w)) | 1024));
        if (!changed) continue;
        if (t != -1) drawstatusbarpatch(patchx[column][0], patchy[row][0], patchx[column][1], patchy[row][1]);
        // Row 6 shows weapon 11 while bit 0x800 is set. This local hides the cache of the same
        // name, which is out of reach inside the loop.
        int32_t shown = w;
        if (w == 6 && (p.altweaponbits & 0x800)) shown = 11;
        if (shown >= MAXWEAPONS) shown = w;
        const int32_t shade = weaponshade(p, w, shown);
        const int32_t label = w == 9 ? -1 : w;
        const int32_t rowy = y + 6 * row;
        if (column == 0)
            drawweaponrow(label, rowy, p.ammo[shown], maxammo[shown], shade);
        else
            drawweaponentry(label, basex[column], rowy, p.ammo[shown], maxammo[shown], shade);
    }
}

// The shade helpers of the mini text take the shade through the palette
// argument: the "%" and state words are shaded, so draw them here directly.
void shadedminitext(int32_t x, int32_t y, const char* text, int32_t shade, int32_t flags) {
    // Always places the text through the bar layout, so bit 256 in flags has no effect. Each
    // character advances 4 units and a space would be drawn as a tile, so pass single words.
    for (const char* t = text; *t; t++, x += 4)
        screentile(statusbarx(x), statusbary(y), statusbarzoom(), 0, MINIFONTTILE + std::toupper(uint8_t(*t)), shade,
                   0, flags & 255);
}

// Items 1 and 2 have no state and draw nothing. The three x positions differ because the words are
// 2, 3 and 4 letters long.
void itemstate(const gameplayer& p, int32_t onx, int32_t offx, int32_t autox, int32_t y, int32_t flags) {
    const int32_t item = p.curitem;
    if (item == 6 || item == 7) shadedminitext(autox, y, "AUTO", 2, flags);
    if (item >= 3 && item <= 5) {
        if (itemon(p, item))
            shadedminitext(onx, y, "ON", 0, flags);
        else
            shadedminitext(offx, y, "OFF", 2, flags);
    }
}

// Keeps no cache and draws everything on each call, so nothing needs to be erased first. The box
// for the item appears only while one is chosen.
void drawminibar(const gameplayer& p) {
    bartile(5, 172, 30, 0, 21, 26);
    if (p.curitem) bartile(69, 170, 33, 0, 21, 26);
    drawbigdigits(20, 183, health(p), 26);
    bartile(37, 172, 31, 0, 21, 26);
    drawbigdigits(53, 183, ammoof(p, p.curweapon), 26);
    if (p.curitem >= 1 && p.curitem <= 7) {
        bartile(73, 179, inventoryicon(p.curitem), 0, 0, 26);
        shadedminitext(104, 190, "%", 6, 282);
        drawsmalldigits(96, 194, inventoryshownvalue(p, p.curitem), 10);
        itemstate(p, 100, 96, 91, 180, 282);
    }
}

}  // namespace

void drawstatusbar() {
    gameplayer& p = gameplayers[viewplayer];
    // Comes before the ScreenSize test, so the strip also appears when no bar is shown.
    if (p.invbartimer > 0) drawinventorystrip(p);
    if (gamesettings.ScreenSize <= 3) return;
    // In the OpenGL mode every frame is a full redraw, which leaves the change mask to the other
    // modes.
    if (rendermode == 3) redrawstatusbar = 1;

    const bool deathmatch = multiplayer() && !cooperative();
    if (deathmatch) {
        bool changed = redrawstatusbar != 0;
        for (int32_t i = firstplayer(); i >= 0; i = nextplayerinorder(i))
            if (gameplayers[i].frags != shown.frags[i]) changed = true;
        if (changed) drawfragrows();
        // The local player's entry is skipped on purpose: the full bar still needs the old value
        // below to notice a change and set 0x8000.
        for (int32_t i = firstplayer(); i >= 0; i = nextplayerinorder(i))
            if (i != localplayer) shown.frags[i] = gameplayers[i].frags;
    }

    if (gamesettings.ScreenSize == 4) {
        drawminibar(p);
        return;
    }

    const int32_t h = tileheights[statusbartile()];
    // The mask of parts to redraw: 1 health, 2 armour, 4 to 0x200 weapons 1 to 8, 0x10000 weapon
    // 9, 0x400 the current weapon's ammunition, 0x800 to 0x2000 the item, 0x4000 keys, 0x8000
    // frags. -1 has every bit set and also means that the background is painted whole.
    int32_t t = 0;
    if (redrawstatusbar) {
        t = -1;
        redrawstatusbar = 0;
    } else {
        if (shown.frags[localplayer] != gameplayers[localplayer].frags) t |= 0x8000;
        if (shown.keys != p.keycards) t |= 0x4000;
        if (shown.health != health(p)) t |= 1;
        if (shown.armour != p.armor) t |= 2;
        if (shown.weapon != p.curweapon) t |= 0x107fc;
        // A change to weapon 3 sets 16 + 1024. The added 1024 refreshes the large ammunition
        // number and makes drawweaponlist redraw all its rows.
        for (int32_t v = 1; v <= 9; v++)
            if (shown.ammo[v] != p.ammo[v] || shown.owned[v] != p.ownedweapons[v])
                t |= v == 9 ? 0x10400 : (2 << v) + 1024;
        if (shown.item != p.curitem) t |= 0x3800;
        if (shown.item3 != itemon(p, 3) || shown.item4 != p.jetpack || shown.item5 != p.nightvisionon) t |= 0x3000;
        for (int32_t i = 0; i < 7; i++)
            if (shown.amounts[i] != itemamount(p, i + 1)) t |= 0x2000;
        // Nothing differs, so what is on the screen stays as it is.
        if (t == 0) return;
    }
    // Refill the cache.
    shown.frags[localplayer] = gameplayers[localplayer].frags;
    shown.keys = p.keycards, shown.health = health(p), shown.armour = p.armor, shown.weapon = p.curweapon;
    for (int32_t v = 1; v <= 9; v++) shown.ammo[v] = p.ammo[v], shown.owned[v] = p.ownedweapons[v];
    shown.item = p.curitem, shown.item3 = itemon(p, 3), shown.item4 = p.jetpack, shown.item5 = p.nightvisionon;
    for (int32_t i = 0; i < 7; i++) shown.amounts[i] = itemamount(p, i + 1);

    // After this the bar is empty, which is why the sections below skip their own patches when t
    // is -1.
    if (t == -1) {
        drawstatusbarpatch(0, 0, 320, 200);
        if (deathmatch && !editiondefinitions) bartile(278, 206 - h, 2458, 0, 0, 154);
    }
    if (deathmatch) {
        if (t & 0x8000) {
            if (t != -1) drawstatusbarpatch(276, 217 - h, 299, 227 - h);
            // The score can go below zero through suicides, but the bar shows 0 then; drawfragrows
            // shows the negative number.
            const int32_t f = gameplayers[localplayer].frags - gameplayers[localplayer].suicides;
            drawbigdigits(287, 217 - h, f < 0 ? 0 : f, 154);
        }
    } else if (t & 0x4000) {
        if (t != -1) drawstatusbarpatch(275, 218 - h, 299, 230 - h);
        if (p.keycards & 4) bartile(275, 216 - h, 2471, 0, 23, 154);
        if (p.keycards & 2) bartile(288, 216 - h, 2471, 0, 21, 154);
        if (p.keycards & 1) bartile(281, 223 - h, 2471, 0, 0, 154);
    }
    // 0x103fc holds the weapon bits without 0x400, which has its own section further down.
    if (t & 0x103fc) drawweaponlist(p, t, h);
    if (t & 1) {
        if (t != -1) drawstatusbarpatch(20, 217 - h, 43, 228 - h);
        drawbigdigits(32, 217 - h, health(p), 154);
    }
    if (t & 2) {
        if (t != -1) drawstatusbarpatch(52, 217 - h, 75, 228 - h);
        drawbigdigits(64, 217 - h, p.armor, 154);
    }
    if (t & 0x400) {
        if (t != -1) drawstatusbarpatch(196, 217 - h, 219, 228 - h);
        // With weapon 0 or a holstered weapon the place is still patched above but stays blank.
        if (p.curweapon >= 0 && p.curweapon < MAXWEAPONS && p.curweapon != 0 && !p.holstered)
            drawbigdigits(208, 217 - h, ammoof(p, p.curweapon), 154);
    }
    if (t & 0x3800) {
        // When just an amount changed, only the digits are replaced. Fuel running down sets 0x2000
        // and takes the small patch; switching the jetpack on sets 0x3000, so icon and state word
        // are drawn again too.
        const bool valuesonly = (t & 0x2000) && !(t & 0x1800) && t != -1;
        if (t != -1) {
            if (valuesonly)
                drawstatusbarpatch(250, 224 - h, 261, 230 - h);
            else
                drawstatusbarpatch(231, 213 - h, 265, 231 - h);
        }
        if (p.curitem >= 1 && p.curitem <= 7) {
            if (!valuesonly) {
                bartile(231, 213 - h, inventoryicon(p.curitem), 0, 0, 154);
                shadedminitext(262, 224 - h, "%", 6, 410);
                itemstate(p, 258, 254, 249, 214 - h, 410);
            }
            if (t & 0x2000) drawsmalldigits(254, 228 - h, inventoryshownvalue(p, p.curitem), 138);
        }
    }
}

// --- Debugging displays ---

namespace {
// The next step to compare, counted on without wrapping; only the access to the rings is masked to
// 256 entries.
int32_t synccheckindex;
uint8_t outofsync;
}  // namespace

// Compares each step once every player's value for it has arrived, and stops at the first step
// where one is still waiting. outofsync is cleared per step, so the notice reflects the latest
// compared step and disappears when the players agree again.
void drawsyncindicator() {
    if (networkplayers < 2) return;
    for (;;) {
        bool ready = true;
        for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p))
            if (syncend[p] <= synccheckindex) ready = false;
        if (!ready) break;
        const uint8_t master = syncring[masterplayer][synccheckindex & 255];
        outofsync = 0;
        for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p))
            if (syncring[p][synccheckindex & 255] != master) outofsync = 1;
        synccheckindex++;
    }
    if (nextplayerinorder(masterplayer) < 0) outofsync = 0;
    if (outofsync) hudscreen.text(4, 130, 31, -1, "Sync...", 1);
}

// Lists cache entries with a lock of 200 or more, then the RTS lumps 1 to 10 under the same limit,
// one line every 6 units down.
void drawcachelocks() {
    int32_t count = 0;
    const cacheentry_t* entries = cachetable(&count);
    int32_t y = 0;
    char line[96];
    for (int32_t i = 0; i < count && entries; i++) {
        if (!entries[i].lock || *entries[i].lock < 200) continue;
        std::snprintf(line, sizeof line, "Locked- %" PRId32 ": Leng:%" PRId32 ", Lock:%d", i, entries[i].length,
                      int(*entries[i].lock));
        hudscreen.text(0, y, 31, -1, line, 1);
        y += 6;
    }
    for (int32_t lump = 1; lump <= 10; lump++) {
        if (RTS_LumpLock(lump) <= 199) continue;
        std::snprintf(line, sizeof line, "RTS Locked %d:", int(lump));
        hudscreen.text(0, y, 31, -1, line, 1);
        y += 6;
    }
}

// The host's quit notice: the tics stop, and for up to eight tics (fewer
// when Escape is held) every other player in the game gets the one-byte
// packet 127, so the peers hear the host is gone before its session ends.
void sendhostquit() {
    constexpr int32_t kEscapeScan = 1;
    constexpr uint8_t kQuitNotice = 127;
    tickready = 0;
    for (int32_t n = 0; n < 8; n++) {
        const int32_t start = gameclock;
        while (gameclock - start < 4) {
            // Cleared on every turn of the wait, so input gathered while events are pumped does
            // not pile up.
            localinput = {};
            pumpevents();
            receivegamepackets();
        }
        // Escape is tested after the wait and before sending, so the pass that it ends sends
        // nothing more.
        if (keystate[kEscapeScan]) break;
        // In network mode 0 only the master sends the notice; other machines just wait out the
        // passes.
        if (networkmode == 0 && localplayer != masterplayer) continue;
        for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p)) {
            if (p == localplayer) continue;
            netqueuepacket(p, &kQuitNotice, 1);
            netflushpeer(p, 10);
        }
    }
}

// Tests for exact frame numbers, so the caller has to report each frame once: a skipped frame
// loses its sound and a repeated one starts it again.
void introvideoframesound(int32_t frame) {
    if (frame == 1) playglobalsound(244);
    if (frame == 70) playglobalsound(14);
}
