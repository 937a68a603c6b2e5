// Drawing the world from another camera: mirror views, and redirecting the
// drawing into a tile.
#pragma once
#include <cstdint>

// The camera (x, y, angle) reflected in the wall's line into mx, my and
// mangle; z, horizon and sector are not used. Nothing for a bad wall or one of no length.
void beginmirror(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t horizon, int32_t wall, int32_t sector,
                 int32_t* mx, int32_t* my, int32_t* mangle);
// Flips the mirror's columns of the finished view left to right (classic renderer only).
void finishmirror();

// Redirects drawing into a tile whose pixels exist: the view is ysize wide
// and xsize high and lands transposed in the tile (view row r is tile column
// r). Levels nest up to 4 deep; a bad tile or size or a fifth level changes nothing.
void rendertotile(int32_t tile, int32_t xsize, int32_t ysize);
// Undoes the latest rendertotile; nothing when none is active.
void rendertoscreen();
