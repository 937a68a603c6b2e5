// The polygon drawer and the per-view GL set-up: the view constants and
// texture-mapping planes every drawing module of the polygon renderer shares,
// the drawer of one convex polygon in level screen space, the surface's
// texture and colour, and the small routines the drawing code shares.
#pragma once
#include <cstdint>

struct pth;

// --- View constants, computed by polydrawview at the start of every view ---
// (polycos, polysin, polycosrange and polysinrange live in glstate.h.)
extern double polyxscale;        // viewscale / 2^17
extern double polywidthrange;    // viewwidth * viewrange / 2^25
extern double polyhalfx;         // the focal length in pixels
extern double polyhalfy;         // the horizon row of level screen space
extern double polyrhalfx;        // 1 / (polyhalfx * 1024)
extern double polyrhalfxsigned;  // polyrhalfx, negated in a mirror view
extern double polyaspect;        // xyratio * viewrange * 1.25 / 2^32
extern double polyfogdensity;    // the view's fog scale
extern double polypitchsin, polypitchcos;
extern double polyrollcos, polyrollsin;

// Red-blue glasses mode: frames drawn in it (the parity picks the eye) and
// full colour clears since it was switched on.
extern int32_t polyredbluecount, polyredblueclears;

// --- Texture-mapping planes, written by whoever draws next ---
// At a screen point (x, y): d = x dstepx + y dstepy + d0 and the texture
// coordinates in tile texels s = (x ustepx + y ustepy + u0) / d,
// t = (x vstepx + y vstepy + v0) / d.
extern double polydstepx, polydstepy, polyd0;
extern double polyustepx, polyustepy, polyu0;
extern double polyvstepx, polyvstepy, polyv0;

// 1 for wall parts: padded textures are cut at every repeat of the picture.
extern int32_t polywholetile;
// 1 while sky pieces are drawn (clamped textures); skybox face plus one.
extern int32_t polyskypiece, polyskyface;

// The view window the GL viewport was last set for (polyviewleft is in
// glstate.h); -1 in one of them makes the next view set it again.
extern float polyviewtop, polyviewright, polyviewbottom;

// Drawing methods: bits 0-1 blend (0 opaque, 1 masked, 2 at 0.66, 3 at
// 0.33), bit 2 clamp the texture, bit 3 drawn through the span coverage.
constexpr int32_t POLY_OPAQUE = 0, POLY_MASKED = 1, POLY_TRANS66 = 2, POLY_TRANS33 = 3;
constexpr int32_t POLY_CLAMP = 4, POLY_COVERED = 8;

// Draws one convex polygon of n points given in level screen space with
// the current surface (drawtile, drawpal, drawshade) and the planes; method
// -1 draws nothing. Only polygons running clockwise on screen are drawn.
void polydrawpoly(int32_t n, const double* x, const double* y, int32_t method);
// The texture header (end of its fallback chain, loaded) that serves the
// current surface with these request flags (1 clamped, 2 replacement
// wanted, 4 skybox); its pic list holds the pictures. Null when none.
pth* polybindsurface(int32_t flags);
// Per-view GL set-up: red-blue and polygon-mode changes, the viewport and
// the projection of the view window.
void polysetupframe();
// Loads the projection of the view window into the current GL matrix.
void polyloadviewprojection();
// The colour factor of the current surface's shade.
float polyshadefactor();

// --- Routines the drawing code shares ---
// a mod b in 0 .. b-1 for b > 0, negative a included.
int32_t positivemod(int32_t a, int32_t b);
// a * b / c with a 64-bit product (0 when c is 0).
int32_t muldiv64(int32_t a, int32_t b, int32_t c);
// The 64-bit product shifted right by 16.
int32_t fixmul16(int32_t a, int32_t b);
int32_t absint(int32_t a);
// Stores a double rounded to the nearest int32.
void storerounded(int32_t* target, double value);
// drawshade + (a >> 8) kept within 0 .. shadecount - 1.
int32_t polyclampshade(int32_t a);
// Marks a tile drawn this frame and keeps its cache block in use.
void polymarktiledrawn(int32_t tile);
// The animation offset of a tile at the engine's animation clock.
int32_t polytileanimoffset(int32_t tile);
// A tile number kept within the tile table: anything outside 0..9499 is tile 0.
int32_t polyvalidtile(int32_t tile);

// Restores every value of this module to its start (tests).
void polydrawreset();
