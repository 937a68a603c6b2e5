// PLACEHOLDER until the GL renderer's screen tiles and text are built: the
// text printer the console's default drawing tries first.
#pragma once
#include <cstdint>

// Draws text at pixel x, y in a palette colour (background -1 for none), in
// the 8x8 font (font 0) or the small font; 0 when it drew, -1 when the GL
// renderer cannot (the caller then draws the text itself).
int polyprinttext(int32_t x, int32_t y, int16_t colour, int16_t backcolour, const char* text, int32_t font);
