// Sloped floors and ceilings (drawn column by column with a per-pixel
// reciprocal of depth) and parallax skies (wall columns whose texture
// column follows the view angle) of the classic renderer.
#pragma once
#include <cstdint>

#include "engine/engine.h"

// Draws a sloped ceiling (which 0) or floor (1) of a sector over view
// columns x1..x2 within the column limits, when the camera is on its
// visible side at the camera's own x, y.
void drawslopedplane(int32_t x1, int32_t x2, int32_t sector, int32_t which);
// Draws the parallax sky of the ceiling (which 0) or floor (1) of a bunch's
// sector over the walls of the bunch that do not lead into another sky.
void drawparallaxplane(int32_t entry, int32_t which, int32_t bunch);
