// The 2D editing view: fixed 8-bit modes with a status area, a 16-colour
// palette and a top-down drawing of the map's walls with a grid, circles,
// clipped lines and text. No game code enters it.
#pragma once
#include <cstdint>

inline constexpr int32_t EDITSTATUSROWS = 144;   // the status area at the bottom
inline constexpr uint8_t EDITSTATUSCOLOUR = 8;
inline constexpr int32_t EDITMINWIDTH = 640, EDITMINHEIGHT = 480;

// What the view draws into: the locked video frame or memory of the caller.
struct editframe_t {
    uint8_t* pixels;
    int32_t pitch, width, height;
};

// The view's 16 colours (6-bit red, green, blue).
extern const uint8_t editpalette[16][3];
// The selected wall, -1 for none; startengine resets it.
extern int32_t editselectedwall;

// Forgets the selection (called by startengine).
void reseteditview();
// Sets a fixed mode of the view: kind 480 is 640 x 480 and kind 350 is
// 640 x 350 (graphicsmodestate becomes the kind); kind 0 takes the given
// size, held to at least 640 x 480 (graphicsmodestate 480). Sends the
// palette and fills the status area. 0, or -1 when no such mode can be set.
int32_t seteditviewmode(int32_t kind, int32_t width, int32_t height);
// Sends the 16 colours straight to the display, without fade or brightness.
void sendeditpalette();
// The locked video frame as an edit frame; null pixels when there is none.
editframe_t editvideoframe();

// Fills the status area (the frame's bottom 144 rows) with colour 8.
void editfillstatus(const editframe_t* frame);
// A line in whole pixels, clipped to the drawing area above the status area.
void editline(const editframe_t* frame, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t colour);
// A circle outline of the radius in pixels, clipped like lines.
void editcircle(const editframe_t* frame, int32_t cx, int32_t cy, int32_t radius, uint8_t colour);
// Text in the 8x8 font (or the small one); backcolour -1 draws no background.
// Callers keep it on screen; pixels off the frame are not written.
void edittext(const editframe_t* frame, int32_t x, int32_t y, uint8_t colour, int32_t backcolour, const char* text,
              int32_t smallfont);
// The map seen from above around (posx, posy): a point lies (x - posx) x
// zoom / 16384 pixels from the drawing area's centre. The grid lines lie
// 1 << gridshift units apart (none for gridshift 0, or when closer than 4
// pixels); walls are colour 7, portals 4 (5 with cstat bit 0), and the
// selected wall 15 while bit 3 of the game clock is set.
void editdrawmap(const editframe_t* frame, int32_t posx, int32_t posy, int32_t zoom, int32_t gridshift);
