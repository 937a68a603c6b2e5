// Texture precaching of a level's tiles and the tile preview.
#pragma once
#include <cstdint>

// Requests the texture of a tile (palette 0; kind bit 0 the clamped one) for
// the precache and, with kind nonzero, loads the palette-0 skins of the
// tile's model. The header's new request count, or 0 outside the OpenGL
// mode, before the palette exists or without a header.
int32_t polyprecachetile(int32_t tile, int32_t kind);
// Loads the next part of the requested textures: 1 while more remains.
int32_t polyprecachestep(int32_t* done, int32_t* total);
// Forgets every request.
void polyprecachereset();

// Draws the tile's texture at screen pixel (x, y), scaled down to fit a
// size x size square; 0, or -1 outside the OpenGL mode.
int32_t polydrawtilepreview(int32_t x, int32_t y, int32_t tile, int32_t size);
