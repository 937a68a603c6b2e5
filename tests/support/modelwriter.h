// Writers of model files: MD2 and MD3 models, and KV6, KVX and VOX voxel
// grids, each with a layout small enough to read in a test.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace support {

// An MD2 of named frames, each placing its vertices (byte x, y, z; scale 1,
// translate 0), one GL command list, and skin names (64 bytes each).
struct md2file {
    int32_t version = 8;
    int32_t vertexcount = 3;
    std::vector<std::string> framenames = {"frame0"};
    std::vector<std::array<uint8_t, 3>> positions;  // per frame and vertex; empty: (i, i, i)
    std::vector<int32_t> glcmds;                    // raw words; empty: one strip of every vertex
    std::vector<std::string> skins = {"skin.tga"};
};
std::vector<uint8_t> makemd2(const md2file& file);

// An MD3 of named frames and surfaces; every surface is one triangle fan of
// vertexcount vertices whose positions move by frame index x 64 units (1.0).
struct md3surfacefile {
    std::string name = "body";
    int32_t vertexcount = 3;
    std::vector<int32_t> triangles;  // empty: (0, i, i + 1) for every i
};
struct md3file {
    std::vector<std::string> framenames = {"idle0", "idle1"};
    int32_t tagcount = 0;
    std::vector<md3surfacefile> surfaces = {md3surfacefile{}};
};
std::vector<uint8_t> makemd3(const md3file& file);

// A voxel grid: palette index per voxel (255 empty), x slowest, z fastest.
struct voxelgrid {
    int32_t xs = 0, ys = 0, zs = 0;
    std::vector<uint8_t> cells;
    uint8_t& at(int32_t x, int32_t y, int32_t z) { return cells[size_t((x * ys + y) * zs + z)]; }
};
// A grid of the given size filled with one colour.
voxelgrid solidgrid(int32_t xs, int32_t ys, int32_t zs, uint8_t colour);
// Palette of the voxel files: colour i is (i / 4, 63 - i / 4, i % 64).
std::array<uint8_t, 768> voxelpalette();

std::vector<uint8_t> makevox(const voxelgrid& grid);
// KVX: each column's runs of non-empty voxels become slabs (visibility 0x3F).
std::vector<uint8_t> makekvx(const voxelgrid& grid);
// KV6: every non-empty voxel is stored, colour 0x10000 x index + 0x100 x
// index + index, visibility 0x3F.
std::vector<uint8_t> makekv6(const voxelgrid& grid);

}  // namespace support
