// The status bar and the HUD: the full and mini bars with their change
// cache, the game's three fonts and digit helpers, the user-quote lines,
// the inventory strip, the frag rows, a player's palette and the small
// debugging displays of the main loop.
#pragma once
#include <cstdint>

struct gameplayer;

// Where the game's screen drawing goes: the engine's screen tile and text
// calls by default; tests install recorders.
struct hudscreendrawing {
    void (*tile)(int32_t x, int32_t y, int32_t zoom, int32_t angle, int32_t tile, int32_t shade, int32_t pal,
                 int32_t flags, int32_t cx1, int32_t cy1, int32_t cx2, int32_t cy2);
    void (*text)(int32_t x, int32_t y, int32_t colour, int32_t backcolour, const char* text, int32_t small);
};
extern hudscreendrawing hudscreen;
// Puts back the engine's calls.
void resethudscreen();

// Tiles of the bar.
constexpr int32_t STATUSBARTILE = 2462;
constexpr int32_t GAMEFONTTILE = 2789;
constexpr int32_t MINIFONTTILE = 3039;
constexpr int32_t BIGDIGITTILE = 2424;
constexpr int32_t SMALLDIGITTILE = 2962;

// The four user-quote lines (newest first) and their timers.
extern char userquotes[4][128];
extern int16_t userquotetimers[4];

// Draws the status bar of the viewed player.
void drawstatusbar();
void drawfragrows();
void drawinventorystrip(const gameplayer& player);
// Big-digit number centred on layout x; returns the end x.
int32_t drawbigdigits(int32_t x, int32_t y, int32_t value, int32_t flags);
void drawsmalldigits(int32_t x, int32_t y, int32_t value, int32_t flags);
void drawweaponrow(int32_t weapon, int32_t y, int32_t ammo, int32_t max, int32_t shade);
void drawweaponentry(int32_t weapon, int32_t x, int32_t y, int32_t ammo, int32_t max, int32_t shade);
// Redraws the bar's picture clipped to a layout rectangle (right and bottom exclusive).
void drawstatusbarpatch(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// The 320 x 200 layout, scaled by StatusBarScale, in 16.16 screen units.
int32_t statusbarx(int32_t x);
int32_t statusbary(int32_t y);
int32_t statusbarzoom();
// Clamps to 10..100, stores StatusBarScale and recomputes the view window.
void setstatusbarscale(int32_t percent);
// The bar's tile in use (the extended art has its own).
int32_t statusbartile();

// Texts.
int32_t drawgametext(int32_t x, int32_t y, const char* text, int32_t shade, int32_t flags);
void drawminitext(int32_t x, int32_t y, const char* text, int32_t palette, int32_t flags);
void drawminitextdark(int32_t x, int32_t y, const char* text, int32_t palette, int32_t flags);
void drawgametextcount(int32_t y, int32_t x, const char* text, int32_t shade, int32_t count);
void drawnumbertext(int32_t y, int32_t x, int32_t value, int32_t shade);
// The level-setup message line.
extern char loadingline[128];
void drawloadingline();

void adduserquote(const char* text);
void clearuserquotes();

// Stores the player's palette and shows it when it is the viewed player.
void setplayerpalette(gameplayer* player, int32_t palette);

void drawweapontile(int32_t x, int32_t y, int32_t tile, int32_t shade, int32_t orientation, int32_t palette);
void drawweapontilesectorpal(int32_t x, int32_t y, int32_t shade, int32_t orientation);

bool isinventoryitemsprite();

void drawsyncindicator();
void drawcachelocks();
// The host's quit notice to the other players (a multiplayer host leaving).
void sendhostquit();
void introvideoframesound(int32_t frame);

// The value an inventory item (1..7) shows, and its icon tile.
int32_t inventoryshownvalue(const gameplayer& player, int32_t item);
int32_t inventoryicon(int32_t item);
