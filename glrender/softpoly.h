// The software polygon modes: convex polygons rasterised into the 8-bit
// frame (render mode 1 flat with outlines, mode 2 textured with an integer
// depth buffer), and the outline line drawer. No GL calls.
#pragma once
#include <cstdint>

// The three texture-mapping planes at a screen point (x, y): divisor
// d = x dstepx + y dstepy + d0, texel column S / d and row T / d.
struct polyplanes {
    double dstepx, dstepy, d0;
    double ustepx, ustepy, u0;
    double vstepx, vstepy, v0;
};

// Draws the current surface (drawtile, drawpal, drawshade) as the polygon of
// n points in true screen coordinates of the view window (viewframestart,
// viewwidth, viewheight), with the method word of the polygon drawer. With
// tilted clear the planes give the texture; with tilted set they are solved
// through the first three points and their divisors d and numerators S, T.
// mirror set flips the view window sideways (a mirror view).
void polysoftdrawpoly(int32_t n, const double* x, const double* y, const double* d, const double* S, const double* T,
                      int32_t tilted, const polyplanes& planes, int32_t mirror, int32_t method);

// The polygon drawer's call: n (at least 3) points in true screen
// coordinates of the view window, the divisor d and the two texture
// numerators u, v at each point, the method word; tilted is 0 when the view
// has neither pitch nor roll (the plane globals then hold exactly). A mirror
// view (polyrhalfxsigned negative) is flipped sideways.
void polyrasterise8(int32_t n, const double* x, const double* y, const double* d, const double* u, const double* v,
                    int32_t method, int32_t tilted);

// Draws a line of colour 31 into the view window of the 8-bit frame.
void polydrawedge8(double x0, double y0, double x1, double y1);

// 0 while pictures are drawn over the screen: render mode 2 then neither
// tests nor writes depth, as the GL screen tiles do.
extern int32_t polysoftdepthtest;

// The depth buffer of render mode 2 (65536 / d per pixel, larger is
// farther) and its entry count; null before the first textured polygon.
int32_t* polysoftdepthbuffer(int32_t* entries);
// Frees the depth buffer (tests, and the renderer's stop).
void polysoftreset();
