// Screen tiles (pictures drawn over the screen, or their HUD models) and
// text in the polygon renderer's modes.
#pragma once
#include <cstdint>

// Draws a screen tile: position (16.16) of its centre or (flag 16) its
// top-left corner, zoom (16.16), angle, tile, shade, palette, flags (1
// translucent, 2 in the 320 x 200 screen, 4 mirrored vertically, 8 whole
// screen or no aspect, 16 corner, 32 more transparent, 64 opaque), the
// inclusive clip rectangle and the HUD model identifier.
void polydrawscreentile(int32_t sx, int32_t sy, int32_t zoom, int32_t angle, int32_t tile, int32_t shade, int32_t pal,
                        int32_t flags, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t hudmodelid);

// Draws text at pixel x, y in a palette colour (background -1 for none), in
// the 8x8 font (font 0) or the small font; 0 when it drew, -1 when the GL
// renderer cannot (the caller then draws the text itself).
int polyprinttext(int32_t x, int32_t y, int16_t colour, int16_t backcolour, const char* text, int32_t font);

// The GL frame count of the last depth clear made for a HUD model.
extern int32_t polyhuddepthframe;
