// Parallax skies and skyboxes: what a parallax floor or ceiling shows beyond
// a segment's plane line, through the span coverage.
#pragma once
#include <cstdint>

// Fills the open area below the floor line (floor set) or above the
// ceiling line from sx1 to sx2 (line values y1, y2 at the ends) with the
// sky of the sector's plane; drawtile, drawshade and drawpal hold the
// plane's animated tile, shade and palette.
void polydrawsky(int32_t sector, bool floor, float sx1, float y1, float sx2, float y2);
