// The textured overhead map: the floors of the seen sectors and the floor
// sprites standing in them, seen from above, clipped to the view window.
#pragma once
#include <cstdint>

// Draws the map centred on (cx, cy), scaled by zoom and turned so that the
// angle points up. Leaves viewposx and viewposy holding fill origins.
void renderoverheadmap(int32_t cx, int32_t cy, int32_t zoom, int32_t angle);

// Clips the loops of the polygon in polypointx, polypointy, polypointnext
// (count points) against the view window's sides flagged in the outcodes
// (bit 0 bottom, 1 top, 2 right, 3 left); the new count, 0 when fewer than
// 3 points remain or the polygon outgrows the point arrays.
int32_t clippolygon(int32_t count, int32_t outcodes);
