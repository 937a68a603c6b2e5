// PLACEHOLDER until sloped planes and parallax skies are built; see slopesky.h.
#include "engine/slopesky.h"

void drawslopedplane(int32_t, int32_t, int32_t, int32_t) {}
void drawparallaxplane(int32_t, int32_t, int32_t) {}

int16_t skytileoffsets[256];
int32_t skytilebits = 0;
uint8_t skymode = 2;
int32_t skyyoffset = 0;
int32_t skyyscale = 65536;
