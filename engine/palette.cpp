// PLACEHOLDER until the palettes are built; see palette.h.
#include "engine/palette.h"

#include "platform/video.h"

uint8_t fadedpalette[256][4];
uint8_t fadecolor[3];
uint8_t fadeamount = 0;
int32_t brightness = 0;

void fadepalette(int32_t r, int32_t g, int32_t b, int32_t level) {
    fadecolor[0] = uint8_t((r < 63 ? r : 63) * 4);
    fadecolor[1] = uint8_t((g < 63 ? g : 63) * 4);
    fadecolor[2] = uint8_t((b < 63 ? b : 63) * 4);
    fadeamount = uint8_t((level < 63 ? level : 63) * 4);
    applypalette();
}
