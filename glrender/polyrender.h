// The polygon renderer's hand-over entry points that the engine calls in
// render modes 1 to 3 (the masked walls and sprites are in sprites.h, the
// screen tiles and text in screentiles.h).
#pragma once
#include <cstdint>

// Draws the world of the current view (the engine's view globals).
void polydrawview();
// Draws the engine's filled, textured 2D polygon of count points.
void polyfillpolygon(int32_t count);

// HUD placements of tile models: table 0 normal tiles, table 1 flipped ones.
struct hudplacement {
    float xadd, yadd, zadd;
    int16_t angle;  // 0 = no placement
    int16_t flags;
};
extern hudplacement tilehudplace[2][9500];
