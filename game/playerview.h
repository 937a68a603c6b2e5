// The player's view of each frame: the camera (eyes, a sprite looked
// through, the chase camera, a security camera), the world and the game's
// changes to the collected sprite copies, the portal views, the nearest
// mirror, the tilted classic view, the screen border and savegame thumbnails.
#pragma once
#include <cstdint>

struct gameplayer;

// Reserved tiles of the view.
constexpr int32_t THUMBNAILTILE = 9499;
constexpr int32_t TILTTILE = 9498;
constexpr int32_t PORTALTILE = 13;
constexpr int32_t MIRRORTILE = 560;
constexpr int32_t BORDERTILE = 1141;
constexpr int32_t BORDEREDGETILE = 3250;
constexpr int32_t BORDERCORNERTILE = 3251;

// 1 while the mirrored view is drawn.
extern uint8_t mirrorpass;
// Set by the savegame writer: the next view is drawn into the thumbnail tile.
extern uint8_t thumbnailpending;
// The clock at which the flash of a tile-1890 copy ends.
extern int32_t flashendclock;
// The visibility the view shows each player with, eased back after a flash;
// it follows the player's own viewshade whenever the world changes that.
extern int32_t viewvisibility[16];
// The tile last shown for each sprite (the view's own copy of the actors'
// displayed tiles, so that drawing leaves the world's state alone).
extern int16_t displayedtiles[16384];
// The camera screen whose camera is drawn into the scratch tile (-1 none);
// set by the camera screens' world code, read by the view.
extern int16_t activecamerascreen;

void renderplayerview(int32_t player, int32_t fraction);
void adjustvisiblesprites(int32_t x, int32_t y, int32_t angle, int32_t fraction);
void drawlinkedviews(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t horizon, int32_t fraction);
int32_t drawlinkedview(int32_t x, int32_t y, int32_t z, int32_t sprite, int32_t angle, int32_t horizon,
                       int32_t fraction);
void drawviewborder();
void placechasecamera(gameplayer& player, int32_t* x, int32_t* y, int32_t* z, int16_t* sector, int32_t angle,
                      int32_t horizon);

// The camera sprite's horizon as its vertical-velocity field holds it:
// negative values read as -100, values above 199 as 300.
int32_t camerahorizon(int32_t stored);

// How the first pass treats a copy by its tile.
enum class tileshading : uint8_t {
    sectorshade,      // takes the sector's shade unless wall-aligned, a living enemy or a player
    shade16,          // shade 16
    keep,             // left as it is
    respawnmarker,    // hidden unless respawn markers are on
    parental,         // hidden with the parental lock, else shade 16 (-127 in palette 6)
    rotations8,       // 8 rotations, then the sector's shade
    alwayssector,     // always the sector's shade
    sectorunless127,  // the sector's shade unless its shade is 127
};
// The rule of a tile.
tileshading tileshadingrule(int32_t tile);
// The view's reset at level start.
void resetplayerview();
