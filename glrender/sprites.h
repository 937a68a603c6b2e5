// Masked walls and sprites of the polygon renderer's masked pass: flat
// face, wall and floor sprites, or the models and voxels bound to a tile.
#pragma once
#include <cstdint>

// Draws entry index of the frame's masked-wall list: the wall's mask tile
// in the opening between its two sectors.
void polydrawmaskwall(int32_t index);
// Draws entry index of the masked pass's sorted sprite list.
void polydrawsprite(int32_t index);
// 1 when the tile's texture in the palette has see-through texels, or
// cannot be had; 0 when it is fully opaque.
int32_t polytexturehasalpha(int32_t tile, int32_t palette);
