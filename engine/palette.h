// PLACEHOLDER until the palettes are built: the faded palette that the video
// layer shows and the fade it re-applies after a mode set.
#pragma once
#include <cstdint>

// The palette as sent to the display: red, green, blue and a spare byte.
extern uint8_t fadedpalette[256][4];
// The colour the display fades towards and the fade strength (0..252).
extern uint8_t fadecolor[3];
extern uint8_t fadeamount;
// Brightness level 0..15.
extern int32_t brightness;

// Shows the palette blended towards a colour (components and level 0..63).
void fadepalette(int32_t r, int32_t g, int32_t b, int32_t level);
