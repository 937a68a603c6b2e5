// Writers of ART tile files and KVX voxel files.
#include "tests/support/artwriter.h"

#include "tests/support/support.h"

namespace support {

namespace {

// Builds tile and voxel test data in memory and turns it into file bytes. The texture builders
// start from sized, which gives width * height zero pixels, or none when either side is not above
// 0, and then set the colours. artfile lays a list of tiles out as bytes, and writeartfile stores
// them. The model builders fill a VoxelModel, kvxlevel converts one model into one mip level, and
// kvxfile joins finished levels with a palette.
ArtTile sized(int32_t width, int32_t height) {
    ArtTile t;
    t.width = int16_t(width);
    t.height = int16_t(height);
    t.pixels.assign(size_t(width > 0 && height > 0 ? width * height : 0), 0);
    return t;
}

// Xor-shifts and multiplications by odd constants, modulo 2^32, so different inputs give different
// results; 0 stays 0.
uint32_t hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

}  // namespace

std::vector<uint8_t> artfile(int32_t first, const std::vector<ArtTile>& tiles) {
    std::vector<uint8_t> out;
    int32_t n = int32_t(tiles.size());
    put32(out, 1);
    put32(out, uint32_t(n));
    put32(out, uint32_t(first));
    // The last tile number is inclusive: first 256 with 3 tiles gives 258.
    put32(out, uint32_t(first + n - 1));
    // Each field is written as an array over all tiles in the same order. No pixel length is
    // stored, so pixels must hold width * height bytes or the tiles after it shift.
    for (const ArtTile& t : tiles) put16(out, uint16_t(t.width));
    for (const ArtTile& t : tiles) put16(out, uint16_t(t.height));
    for (const ArtTile& t : tiles) put32(out, t.anim);
    for (const ArtTile& t : tiles) putbytes(out, t.pixels.data(), t.pixels.size());
    return out;
}

bool writeartfile(const std::string& path, int32_t first, const std::vector<ArtTile>& tiles) {
    return writefile(path, artfile(first, tiles));
}

ArtTile blanktile(int32_t width, int32_t height, uint8_t colour) {
    ArtTile t = sized(width, height);
    t.pixels.assign(t.pixels.size(), colour);
    return t;
}

ArtTile checkertile(int32_t width, int32_t height, int32_t cell, uint8_t a, uint8_t b) {
    ArtTile t = sized(width, height);
    for (int32_t x = 0; x < width; x++)
        for (int32_t y = 0; y < height; y++) t.pixels[size_t(x * height + y)] = ((x / cell + y / cell) & 1) ? b : a;
    return t;
}

ArtTile bricktile(int32_t width, int32_t height, int32_t brickw, int32_t brickh, uint8_t brick, uint8_t mortar) {
    ArtTile t = sized(width, height);
    for (int32_t x = 0; x < width; x++)
        for (int32_t y = 0; y < height; y++) {
            int32_t row = y / brickh;
            // Odd rows shift by half a brick: with brickw 8 the upright mortar falls at x = 7 in
            // even rows and at x = 3 in odd ones.
            int32_t bx = (x + (row & 1) * (brickw / 2)) % brickw;
            bool line = y % brickh == brickh - 1 || bx == brickw - 1;
            t.pixels[size_t(x * height + y)] = line ? mortar : brick;
        }
    return t;
}

ArtTile gradienttile(int32_t width, int32_t height, uint8_t first, int32_t count) {
    ArtTile t = sized(width, height);
    // The ramp step stays below count: height 64 and count 16 give 0 in the top row and 63 * 16 /
    // 64 = 15 in the last.
    for (int32_t x = 0; x < width; x++)
        for (int32_t y = 0; y < height; y++) t.pixels[size_t(x * height + y)] = uint8_t(first + y * count / height);
    return t;
}

ArtTile noisetile(int32_t width, int32_t height, uint32_t seed, uint8_t first, int32_t count) {
    ArtTile t = sized(width, height);
    // A pixel depends on the seed, its index and the colour range alone, so equal arguments repeat
    // the tile. count must not be 0.
    for (int32_t i = 0; i < width * height; i++)
        t.pixels[size_t(i)] = uint8_t(first + hash(seed * 0x9E3779B9u + uint32_t(i)) % uint32_t(count));
    return t;
}

VoxelModel boxmodel(int32_t xsize, int32_t ysize, int32_t zsize, uint8_t colour) {
    VoxelModel m{xsize, ysize, zsize, {}};
    m.voxels.assign(size_t(xsize * ysize * zsize), colour);
    return m;
}

VoxelModel ballmodel(int32_t radius, uint8_t colour) {
    int32_t n = 2 * radius;
    VoxelModel m{n, n, n, {}};
    m.voxels.assign(size_t(n * n * n), 255);
    for (int32_t x = 0; x < n; x++)
        for (int32_t y = 0; y < n; y++)
            for (int32_t z = 0; z < n; z++) {
                // Doubled coordinates keep voxel centres whole, and n is the doubled radius. With
                // radius 2, offsets (3, 1, 1) give 11 <= 16 and are filled, while (3, 3, 1) gives
                // 19 and stays empty.
                int32_t dx = 2 * x + 1 - n, dy = 2 * y + 1 - n, dz = 2 * z + 1 - n;
                if (dx * dx + dy * dy + dz * dz <= n * n) m.voxels[size_t((x * n + y) * n + z)] = colour;
            }
    return m;
}

std::vector<uint8_t> kvxlevel(const VoxelModel& m) {
    auto voxel = [&](int32_t x, int32_t y, int32_t z) -> uint8_t {
        // Outside the model counts as empty, so voxels on its border get their outer faces marked
        // as visible.
        if (x < 0 || y < 0 || z < 0 || x >= m.xsize || y >= m.ysize || z >= m.zsize) return 255;
        return m.voxels[size_t((x * m.ysize + y) * m.zsize + z)];
    };
    // Slab data per column, and each column's cell offsets within it.
    std::vector<std::vector<uint8_t>> columns(size_t(m.xsize));
    std::vector<std::vector<uint16_t>> cells(size_t(m.xsize));
    for (int32_t x = 0; x < m.xsize; x++) {
        for (int32_t y = 0; y < m.ysize; y++) {
            // Taken before the cell's slabs are appended, so an empty cell has the same offset as
            // the next one.
            cells[size_t(x)].push_back(uint16_t(columns[size_t(x)].size()));
            for (int32_t z = 0; z < m.zsize;) {
                if (voxel(x, y, z) == 255) {
                    z++;
                    continue;
                }
                // A slab's length is one byte, so longer runs are split: 300 voxels from z = 0
                // become slabs of 255 and 45.
                int32_t top = z;
                while (z < m.zsize && voxel(x, y, z) != 255 && z - top < 255) z++;
                uint8_t faces = 16 | 32;
                // One mask serves the whole slab: a side bit is set as soon as one of its voxels
                // has an empty neighbour there.
                for (int32_t k = top; k < z; k++) {
                    if (voxel(x - 1, y, k) == 255) faces |= 1;
                    if (voxel(x + 1, y, k) == 255) faces |= 2;
                    if (voxel(x, y - 1, k) == 255) faces |= 4;
                    if (voxel(x, y + 1, k) == 255) faces |= 8;
                }
                std::vector<uint8_t>& out = columns[size_t(x)];
                out.push_back(uint8_t(top));
                out.push_back(uint8_t(z - top));
                out.push_back(faces);
                for (int32_t k = top; k < z; k++) out.push_back(voxel(x, y, k));
            }
        }
        // The extra end offset lets the last cell's length be found by subtraction like the
        // others.
        cells[size_t(x)].push_back(uint16_t(columns[size_t(x)].size()));
    }
    std::vector<uint8_t> out;
    put32(out, uint32_t(m.xsize));
    put32(out, uint32_t(m.ysize));
    put32(out, uint32_t(m.zsize));
    put32(out, uint32_t(m.xsize * 128));
    put32(out, uint32_t(m.ysize * 128));
    put32(out, uint32_t(m.zsize * 128));
    // Column data starts after both tables, counted from the start of the x table: xsize 2 and
    // ysize 3 give 4 * 3 + 2 * 2 * 4 = 28.
    uint32_t offset = uint32_t(4 * (m.xsize + 1) + 2 * m.xsize * (m.ysize + 1));
    for (int32_t x = 0; x <= m.xsize; x++) {
        put32(out, offset);
        if (x < m.xsize) offset += uint32_t(columns[size_t(x)].size());
    }
    for (const auto& c : cells)
        for (uint16_t v : c) put16(out, v);
    for (const auto& c : columns) putbytes(out, c.data(), c.size());
    return out;
}

std::vector<uint8_t> kvxfile(const std::vector<std::vector<uint8_t>>& levels, const std::array<uint8_t, 768>& palette) {
    std::vector<uint8_t> out;
    for (const auto& level : levels) {
        put32(out, uint32_t(level.size()));
        putbytes(out, level.data(), level.size());
    }
    putbytes(out, palette.data(), palette.size());
    return out;
}

}  // namespace support
