// Concave polygon fill: the engine's filled, textured 2D polygons (possibly
// concave, possibly several loops) as GL triangle fans with affine texture
// coordinates from the numerator planes.
#pragma once
#include <cstdint>

// The polygon: points in screen pixels and the next point of each point's
// loop (the last point of a loop links back to its first).
extern float polyfillx[], polyfilly[];
extern int32_t polyfillnext[];
constexpr int32_t MAXFILLPOINTS = 4096;
// The polygon's smallest and largest x, to which trapezoid corners are held.
extern float polyfillminx, polyfillmaxx;

// Draws the polygon of n points by the even-odd rule; the caller sets
// texture, colour and blending.
void polyfillconcave(int32_t n);
// Draws one trapezoid between two rows as a fan of 3 or 4 points.
void polyfilltrapezoid(float topleft, float topright, float top, float bottomleft, float bottomright, float bottom);
