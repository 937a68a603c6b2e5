// PLACEHOLDER until sloped planes and parallax skies are built: the two
// plane drawers the bunch drawing calls. Replaced by the real module.
#pragma once
#include <cstdint>

// Draws a sloped ceiling (which 0) or floor (1) of a sector over columns x1..x2 (here: nothing).
void drawslopedplane(int32_t x1, int32_t x2, int32_t sector, int32_t which);
// Draws a parallax sky ceiling or floor over a bunch, entry its head (here: nothing).
void drawparallaxplane(int32_t entry, int32_t which, int32_t bunch);

// Parallax sky settings of the level: tile offsets of the pieces, log2 of
// the pieces per turn, mode (0, 1 or 2), vertical offset and scale (16.16).
extern int16_t skytileoffsets[256];
extern int32_t skytilebits;
extern uint8_t skymode;
extern int32_t skyyoffset;
extern int32_t skyyscale;
