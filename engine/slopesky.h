// Sloped floors and ceilings (drawn column by column with a per-pixel
// reciprocal of depth) and parallax skies (wall columns whose texture
// column follows the view angle) of the classic renderer.
#pragma once
#include <cstdint>

#include "engine/engine.h"

// Sky settings the game sets for each level: column mode (0 linear in the
// screen column, 1 by the column's angle, 2 that and curved as a cylinder),
// vertical offset in texels, vertical scale (16.16), the tile offset of
// each sky piece and log2 of the pieces per turn.
extern uint8_t skymode;
extern int32_t skyyoffset;
extern int32_t skyyscale;
extern int16_t skytileoffsets[256];
extern int32_t skytilebits;

// Sky texture columns and depths per view column.
extern int32_t skycolumnu[MAXXDIM], skycolumndepth[MAXXDIM];

// Remap rows of the sloped plane being drawn, by screen row plus a column offset.
constexpr int32_t SLOPESHADEROWS = 2056;
extern const uint8_t* slopeshaderows[SLOPESHADEROWS];

// Draws a sloped ceiling (which 0) or floor (1) of a sector over view
// columns x1..x2 within the column limits, when the camera is on its
// visible side at the camera's own x, y.
void drawslopedplane(int32_t x1, int32_t x2, int32_t sector, int32_t which);
// Draws the parallax sky of the ceiling (which 0) or floor (1) of a bunch's
// sector over the walls of the bunch that do not lead into another sky.
void drawparallaxplane(int32_t entry, int32_t which, int32_t bunch);
