// PLACEHOLDER until the polygon renderer is built: its hand-over entry points
// (which draw nothing here), and the start and stop calls the engine makes.
#pragma once
#include <cstdint>

// Hand-over of the classic renderer's primitives in render modes 1 to 3.
void polydrawview();
void polydrawmaskwall(int32_t index);
void polydrawsprite(int32_t index);
void polydrawscreentile(int32_t x, int32_t y, int32_t zoom, int32_t angle, int32_t tile, int32_t shade, int32_t pal,
                        int32_t flags, int32_t cx1, int32_t cy1, int32_t cx2, int32_t cy2, int32_t hudid);
void polyfillpolygon(int32_t count);

// 2 when the polygon renderer's fog is linear.
extern int32_t polyfogmode;

// -1 once the 2D projection is set, so that the next 3D frame sets its own.
extern int32_t polyviewtop;

// HUD placements of tile models: table 0 normal tiles, table 1 flipped ones.
struct hudplacement {
    float xadd, yadd, zadd;
    int16_t angle;  // 0 = no placement
    int16_t flags;
};
extern hudplacement tilehudplace[2][9500];
