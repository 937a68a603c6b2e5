// PLACEHOLDER until the engine lifetime, screen drawing and pixel drawers are
// built: the few engine names the platform's video layer uses.
#pragma once
#include <cstdint>

// Byte offset of each row of the render target (up to the tallest mode).
extern int32_t rowoffsets[1601];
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
