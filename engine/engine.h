// PLACEHOLDER until the engine lifetime, screen drawing and pixel drawers are
// built: the few engine names the platform's video layer uses, and the
// graphics mode and view window the renderer draws into.
#pragma once
#include <cstdint>

// Largest render target: columns and rows.
constexpr int32_t MAXXDIM = 2560;
constexpr int32_t MAXYDIM = 1600;

// Byte offset of each row of the render target (up to the tallest mode).
extern int32_t rowoffsets[MAXYDIM + 1];
// Bytes from a pixel to the one below it, for the span and column drawers.
extern int32_t drawerpitch;
// 0 classic software renderer, 1 and 2 software polygon modes, 3 OpenGL.
extern int32_t rendermode;
// Screenshot format: 0 TGA, 1 PCX.
extern int32_t captureformat;

// Selects a rendering mode within what the video mode allows; returns 0.
int selectrendermode(int32_t mode);
// The rendering mode in force.
int32_t currentrendermode();
// Clears the view window (in OpenGL the colour buffer).
void clearviewwindow();

// The engine's video mode: size, pixel aspect (16.16), wider or taller than
// 4:3, and 200 while the 3D graphics mode is set.
extern int32_t screenwidth, screenheight, pixelratio;
extern uint8_t screenwide, screentall;
extern int32_t graphicsmodestate;
// The 3D view window (inclusive bounds) and its sizes.
extern int32_t viewleft, viewtop, viewright, viewbottom;
extern int32_t viewwidth, viewheight, halfviewwidth, viewwidthrecip;
// The view's aspect: field-of-view factor and vertical stretch (16.16) and
// what is derived from them.
extern int32_t viewrange, viewrangerecip, yxratio, xyratio, viewscale, pixelscale, viewheightscale;
// Per screen column: first drawable row and the row below the last one.
extern int16_t columntop[MAXXDIM], columnbottom[MAXXDIM];
// Per-row plane tables of 4 x screenheight entries, and the horizon's index.
extern int32_t* planerowrecip;
extern int32_t* planerowscale;
extern int32_t planerowcentre;
// Column angles of the view and the voxel drawer's depth reciprocals.
extern int16_t columnangles[MAXXDIM];
extern int32_t depthreciprocals[65536];
// The camera's position (the overhead map also passes texture origins here).
extern int32_t viewposx, viewposy;
// 1 from a presented frame until the next world view starts.
extern int32_t beforeworldview;

// Sets a video mode and the engine's graphics mode on it; 0 or -1.
int setgraphicsmode(int32_t fullscreen, int32_t width, int32_t height, int32_t bpp, int32_t force);
// Sets the view window and the column limits; the aspect becomes the default.
void setviewwindow(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Sets the field-of-view factor and the vertical stretch.
void setviewaspect(int32_t range, int32_t yx);
// The aspect the screen's shape calls for.
void setdefaultaspect();
