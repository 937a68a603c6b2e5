// Walls, floors and ceilings of a bunch: each segment's floor and ceiling in
// front of its wall, the wall or the parts of a portal above and below its
// opening, and the visit of the sector behind an open portal. Every surface
// is one boundary line handed to the span coverage.
#pragma once
#include <cstdint>

// One plane over level screen space: value = x * dx + y * dy + c.
struct polyplane {
    double dx, dy, c;
};

// Draws every segment of a bunch, left to right.
void polydrawbunch(int32_t bunch);

// Sets the divisor plane and makes the two texture numerator planes of
// texture coordinates that are linear in world x and y:
// s = sx X + sy Y + s0, t = tx X + ty Y + t0 (exact for any surface, whose
// divisor is the view's aspect over its depth, divided by farther for a
// surface drawn that many times farther away).
void polysetworldtexture(const polyplane& d, double sx, double sy, double s0, double tx, double ty, double t0,
                         double farther = 1.0);
// The divisor plane of the world plane z = a X + b Y + c (heights).
polyplane polyplaneofsurface(double a, double b, double c);
// The tile drawn for a surface's tile number: clamped to the tile table,
// then animated.
int32_t polysurfacetile(int32_t picnum);
