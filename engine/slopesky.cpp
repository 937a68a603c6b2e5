// PLACEHOLDER until sloped planes and parallax skies are built; see slopesky.h.
#include "engine/slopesky.h"

void drawslopedplane(int32_t, int32_t, int32_t, int32_t) {}
void drawparallaxplane(int32_t, int32_t, int32_t) {}
