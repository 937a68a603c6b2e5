// The polygon renderer's hand-over entry points that the engine calls in
// render modes 1 to 3. The masked walls, sprites and screen tiles are
// PLACEHOLDERS (they draw nothing) until they are built.
#pragma once
#include <cstdint>

// Draws the world of the current view (the engine's view globals).
void polydrawview();
void polydrawmaskwall(int32_t index);
void polydrawsprite(int32_t index);
void polydrawscreentile(int32_t x, int32_t y, int32_t zoom, int32_t angle, int32_t tile, int32_t shade, int32_t pal,
                        int32_t flags, int32_t cx1, int32_t cy1, int32_t cx2, int32_t cy2, int32_t hudid);
// Draws the engine's filled, textured 2D polygon of count points.
void polyfillpolygon(int32_t count);

// HUD placements of tile models: table 0 normal tiles, table 1 flipped ones.
struct hudplacement {
    float xadd, yadd, zadd;
    int16_t angle;  // 0 = no placement
    int16_t flags;
};
extern hudplacement tilehudplace[2][9500];
