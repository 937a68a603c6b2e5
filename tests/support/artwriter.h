// Writers of ART tile files and KVX voxel files, with a few procedurally
// drawn textures and voxel models.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace support {

// One tile: pixels column by column (pixel (x, y) at x * height + y).
struct ArtTile {
    int16_t width = 0;
    int16_t height = 0;
    uint32_t anim = 0;
    std::vector<uint8_t> pixels;
    uint8_t at(int32_t x, int32_t y) const { return pixels[size_t(x * height + y)]; }
};

// An ART file holding tiles first .. first + tiles.size() - 1.
std::vector<uint8_t> artfile(int32_t first, const std::vector<ArtTile>& tiles);
bool writeartfile(const std::string& path, int32_t first, const std::vector<ArtTile>& tiles);

// Textures. Colours are palette indices.
ArtTile blanktile(int32_t width, int32_t height, uint8_t colour);
ArtTile checkertile(int32_t width, int32_t height, int32_t cell, uint8_t a, uint8_t b);
// Bricks of brickw x brickh with a one-pixel mortar line, rows offset by half a brick.
ArtTile bricktile(int32_t width, int32_t height, int32_t brickw, int32_t brickh, uint8_t brick, uint8_t mortar);
// Horizontal bands running through a ramp of colours first .. first + count - 1.
ArtTile gradienttile(int32_t width, int32_t height, uint8_t first, int32_t count);
// Reproducible noise: every pixel a colour from first .. first + count - 1.
ArtTile noisetile(int32_t width, int32_t height, uint32_t seed, uint8_t first = 0, int32_t count = 256);

// A voxel model: colour of voxel (x, y, z) at (x * ysize + y) * zsize + z, 255 empty.
struct VoxelModel {
    int32_t xsize = 0, ysize = 0, zsize = 0;
    std::vector<uint8_t> voxels;
};
VoxelModel boxmodel(int32_t xsize, int32_t ysize, int32_t zsize, uint8_t colour);
// A sphere of the given radius in a cube of 2 * radius.
VoxelModel ballmodel(int32_t radius, uint8_t colour);
// One mip level: sizes, pivot at the centre, x and cell offset tables, slabs.
std::vector<uint8_t> kvxlevel(const VoxelModel& model);
// A KVX file: each level as its byte count and bytes, then a 768-byte palette.
std::vector<uint8_t> kvxfile(const std::vector<std::vector<uint8_t>>& levels, const std::array<uint8_t, 768>& palette);

}  // namespace support
