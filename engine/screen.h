// Screen drawing: screen tiles and their permanent queue, text in the 8x8 and
// small fonts, lines, clears, single pixels, the GL 2D view and screenshots.
#pragma once
#include <array>
#include <cstdint>

#include "platform/osd.h"

// Screenshot format: 0 TGA, non-zero PCX.
extern uint8_t captureformat;
// Roll angle of the GL view in radians.
extern float viewrollangle;
// The small font: 256 glyphs of 8 rows, bits 6 to 3 the 4 pixels of a row.
extern const std::array<std::array<uint8_t, 8>, 256> smallfont;

// Screen-tile flags.
constexpr int32_t SCREENTILE_TRANSLUCENT = 0x01;
constexpr int32_t SCREENTILE_320X200 = 0x02;     // position and zoom in 320 x 200 units
constexpr int32_t SCREENTILE_YFLIP = 0x04;
constexpr int32_t SCREENTILE_WHOLESCREEN = 0x08;  // not held to the view window
constexpr int32_t SCREENTILE_TOPLEFT = 0x10;      // the origin is the tile's top left
constexpr int32_t SCREENTILE_BLENDREVERSE = 0x20;  // translucency table read the other way
constexpr int32_t SCREENTILE_OPAQUE = 0x40;
constexpr int32_t SCREENTILE_PERMANENT = 0x80;  // kept for the later display pages

// Draws a tile (x, y, zoom 16.16; angle 0..2047; clip rectangle inclusive
// in pixels; flags SCREENTILE_*).
void drawscreentile(int32_t x, int32_t y, int32_t zoom, int32_t angle, int32_t picnum, int32_t shade, int32_t pal,
                    int32_t flags, int32_t clipx1, int32_t clipy1, int32_t clipx2, int32_t clipy2);
// Draws text with its top left at x, y in the 8x8 font or the small font;
// a negative backcolour draws no background. Clipped to the render target.
void drawscreentext(int32_t x, int32_t y, int32_t colour, int32_t backcolour, const char* text, int32_t small);
// Draws a line between 20.12 points inside the view window.
void drawscreenline(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour);
// Clear the whole screen (only while the graphics mode is set), or the view window, to colour 0.
void clearscreen();
void clearviewwindow();
// One pixel of the render target; reads outside it (and in OpenGL) answer 0.
int32_t getscreenpixel(int32_t x, int32_t y);
void putscreenpixel(int32_t x, int32_t y, int32_t colour);
// Switches GL to the 2D projection of the whole window (OpenGL modes only).
void setgl2dview();
// Sets the roll of the GL view (2048 units per turn).
void setviewroll(int32_t angle);
// Marks the GL textures of a tile for re-upload: palette pal (all when
// negative), kinds by bit 0 and bit 4.
void discardtiletextures(int32_t tile, int32_t pal, int32_t kinds);
// Saves the screen as the template's name with a four-digit number and the
// ".tga" or ".pcx" ending; never replaces a file. 0, or -1 when no name is
// free, the template has no "." with four characters before it, or the file
// can't be written.
int32_t savescreenshot(const char* nametemplate, int32_t inverse);
// Starts the screenshot numbers at 0 again, as at process start.
void resetscreenshotcounter();

// The console drawn by the screen: its text in the 8x8 font, in the
// palette's brightest colour, through the polygon renderer's printer when it
// can, else as GL points in the OpenGL mode, else into the locked frame. The
// engine installs it as the console's screen drawing.
extern const osdcallbacks_t screenconsoledrawing;
// Draws the fade over the whole OpenGL frame (nothing while there is none).
void drawglfade();
