// The software polygon modes: rasterising the polygon drawer's polygons into
// the 8-bit frame buffer (render modes 1 and 2).
#pragma once
#include <cstdint>

// Draws a convex polygon of n (at least 3) points in true screen
// coordinates of the view window into the 8-bit frame, with the current
// surface (drawtile, drawpal, drawshade) and the method word. d, u and v are
// the divisor and the two texture numerators at each point; tilted is 0 when
// the view has neither pitch nor roll (the plane globals then hold exactly).
void polyrasterise8(int32_t n, const double* x, const double* y, const double* d, const double* u, const double* v,
                    int32_t method, int32_t tilted);
