// Voxel models in the classic renderer: the voxel branch of the sprite pass
// and the slab renderer that draws a model's visible faces as solid blocks.
#pragma once
#include <cstdint>

#include "engine/engine.h"
#include "engine/world.h"

// Draws a sorted sprite copy at view depth `depth` as voxel model `model`:
// clips it by the frame's occlusion records, places it on its pivot and
// draws it. Nothing for a model outside the slots or without level-0 data.
void drawvoxelsprite(const spriterecord& sprite, int32_t depth, int32_t model);

// Draws model `model` at (x, y, z) turned by angle (2048 per turn), with the
// sprite scales xscale, yscale, shade and palette, within voxeltoprows and
// voxelbottomrows. Uses drawshading for the distance shading.
void drawvoxelmodel(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t xscale, int32_t yscale, int32_t model,
                    int32_t shade, int32_t pal);
