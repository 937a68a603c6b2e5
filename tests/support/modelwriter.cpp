/*
 * Turns small descriptions of models and voxel grids into the complete bytes of a file, held in
 * memory. The MD2 writer works out its offsets before writing, while the MD3 writer leaves zeros
 * in its header and patches them as each block begins. The voxel writers share one cell order and
 * treat 255 as empty; VOX and KVX append the palette from voxelpalette, whereas KV6 stores a
 * colour with each voxel. Sizes are taken as given, so a grid must hold xs * ys * zs cells.
 */
#include "tests/support/modelwriter.h"

#include <cstring>

#include "tests/support/support.h"

namespace support {

namespace {

// Fills a field of fixed width, padded with zeros. A name as long as the field or longer is cut
// and ends without a zero byte.
void putname(std::vector<uint8_t>& out, const std::string& name, size_t length) {
    std::vector<uint8_t> field(length, 0);
    std::memcpy(field.data(), name.data(), std::min(name.size(), length));
    out.insert(out.end(), field.begin(), field.end());
}

void putfloat(std::vector<uint8_t>& out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put32(out, bits);
}

// Overwrites four bytes already in the buffer, lowest first, so at + 3 must lie inside it.
void setle32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> makemd2(const md2file& f) {
    // A frame is scale and translate (24 bytes), a 16-byte name, and 4 bytes per vertex: 52 bytes
    // for three vertices.
    int32_t framesize = 40 + 4 * f.vertexcount;
    std::vector<int32_t> glcmds = f.glcmds;
    if (glcmds.empty()) {
        // A positive count opens a triangle strip and a zero ends the list. Texture coordinates
        // travel as raw float bits because the list is made of integer words. Three vertices take
        // 1 + 9 + 1 = 11 words.
        glcmds.push_back(f.vertexcount);
        for (int32_t i = 0; i < f.vertexcount; i++) {
            float s = float(i) / 4, t = 0.5f;
            int32_t si, ti;
            std::memcpy(&si, &s, 4), std::memcpy(&ti, &t, 4);
            glcmds.insert(glcmds.end(), {si, ti, i});
        }
        glcmds.push_back(0);
    }
    int32_t frames = int32_t(f.framenames.size()), skins = int32_t(f.skins.size());
    // The header is 68 bytes. With one skin and one frame of three vertices, frames start at 132,
    // GL commands at 184, and the default list ends the file at 228.
    int32_t ofsskins = 68, ofsframes = ofsskins + 64 * skins, ofsglcmds = ofsframes + frames * framesize;
    int32_t ofsend = ofsglcmds + 4 * int32_t(glcmds.size());
    std::vector<uint8_t> out;
    putbytes(out, "IDP2", 4);
    // The counts of texture coordinates and triangles are 0, so their offsets can share the
    // position of the skins.
    for (int32_t v : {f.version, 64, 64, framesize, skins, f.vertexcount, 0, 0, int32_t(glcmds.size()), frames,
                      ofsskins, ofsskins, ofsskins, ofsframes, ofsglcmds, ofsend})
        put32(out, uint32_t(v));
    for (const std::string& s : f.skins) putname(out, s, 64);
    for (int32_t fr = 0; fr < frames; fr++) {
        for (int i = 0; i < 3; i++) putfloat(out, 1.0f);
        for (int i = 0; i < 3; i++) putfloat(out, 0.0f);
        putname(out, f.framenames[size_t(fr)], 16);
        for (int32_t v = 0; v < f.vertexcount; v++) {
            // Positions run frame after frame. A list that is too short falls back to the vertex
            // number on all three axes for the remainder.
            size_t k = size_t(fr * f.vertexcount + v);
            for (int a = 0; a < 3; a++) put8(out, k < f.positions.size() ? f.positions[k][size_t(a)] : uint8_t(v));
            put8(out, 0);
        }
    }
    for (int32_t w : glcmds) put32(out, uint32_t(w));
    return out;
}

std::vector<uint8_t> makemd3(const md3file& f) {
    int32_t frames = int32_t(f.framenames.size());
    std::vector<uint8_t> out;
    putbytes(out, "IDP3", 4);
    put32(out, 15);
    putname(out, "model", 64);
    // The last four words are the offsets of frames, tags, surfaces and end, at bytes 92 to 104.
    // They stay zero until setle32 fills them in.
    for (int32_t v : {0, frames, f.tagcount, int32_t(f.surfaces.size()), 0, 0, 0, 0, 0}) put32(out, uint32_t(v));
    setle32(out, 92, uint32_t(out.size()));
    for (int32_t i = 0; i < frames; i++) {
        for (int k = 0; k < 10; k++) putfloat(out, 0.0f);
        putname(out, f.framenames[size_t(i)], 16);
    }
    setle32(out, 96, uint32_t(out.size()));
    // Tags are stored as a full set for each frame, hence the product.
    for (int32_t i = 0; i < f.tagcount * frames; i++) {
        putname(out, "tag", 64);
        for (int k = 0; k < 12; k++) putfloat(out, 0.0f);
    }
    setle32(out, 100, uint32_t(out.size()));
    for (const md3surfacefile& s : f.surfaces) {
        std::vector<int32_t> tris = s.triangles;
        // A fan of n vertices gives n - 2 triangles: four vertices make (0, 1, 2) and (0, 2, 3).
        if (tris.empty())
            for (int32_t i = 1; i + 1 < s.vertexcount; i++) tris.insert(tris.end(), {0, i, i + 1});
        int32_t tricount = int32_t(tris.size() / 3);
        // These offsets count from the start of the surface, whose header is 108 bytes. Three
        // vertices, one triangle and two frames put shaders at 120, texture coordinates at 188,
        // positions at 212 and the end at 260.
        int32_t ofstris = 108, ofsshaders = ofstris + 12 * tricount, ofsst = ofsshaders + 68;
        int32_t ofsxyz = ofsst + 8 * s.vertexcount, ofsend = ofsxyz + 8 * s.vertexcount * frames;
        putbytes(out, "IDP3", 4);
        putname(out, s.name, 64);
        for (int32_t v : {0, frames, 1, s.vertexcount, tricount, ofstris, ofsshaders, ofsst, ofsxyz, ofsend})
            put32(out, uint32_t(v));
        for (int32_t t : tris) put32(out, uint32_t(t));
        // The 68 bytes are a 64-byte name and a 4-byte shader index, which the padding leaves at
        // 0.
        putname(out, "shader", 68);
        for (int32_t v = 0; v < s.vertexcount; v++) putfloat(out, float(v) / 4), putfloat(out, 0.5f);
        for (int32_t fr = 0; fr < frames; fr++)
            for (int32_t v = 0; v < s.vertexcount; v++) {
                // Coordinates are in 1/64 units: vertex 2 of frame 1 is stored as (192, 0, 64),
                // which is (3, 0, 1).
                put16(out, uint16_t(64 * (v + fr))), put16(out, uint16_t(64 * (v % 2))), put16(out, uint16_t(64 * fr));
                put16(out, 0);
            }
    }
    setle32(out, 104, uint32_t(out.size()));
    return out;
}

voxelgrid solidgrid(int32_t xs, int32_t ys, int32_t zs, uint8_t colour) {
    voxelgrid g{xs, ys, zs, std::vector<uint8_t>(size_t(xs * ys * zs), colour)};
    return g;
}

// Components stay within 0 to 63; colour 200 is (50, 13, 8).
std::array<uint8_t, 768> voxelpalette() {
    std::array<uint8_t, 768> p{};
    for (int i = 0; i < 256; i++) {
        p[size_t(i * 3)] = uint8_t(i / 4), p[size_t(i * 3 + 1)] = uint8_t(63 - i / 4), p[size_t(i * 3 + 2)] = uint8_t(i % 64);
    }
    return p;
}

// Empty cells are written too, as 255, so the cells go out unchanged.
std::vector<uint8_t> makevox(const voxelgrid& g) {
    std::vector<uint8_t> out;
    put32(out, uint32_t(g.xs)), put32(out, uint32_t(g.ys)), put32(out, uint32_t(g.zs));
    out.insert(out.end(), g.cells.begin(), g.cells.end());
    auto p = voxelpalette();
    out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<uint8_t> makekvx(const voxelgrid& g) {
    std::vector<std::vector<uint8_t>> columns;
    for (int32_t x = 0; x < g.xs; x++)
        for (int32_t y = 0; y < g.ys; y++) {
            std::vector<uint8_t> c;
            for (int32_t z = 0; z < g.zs;) {
                if (g.cells[size_t((x * g.ys + y) * g.zs + z)] == 255) {
                    z++;
                    continue;
                }
                int32_t top = z;
                while (z < g.zs && g.cells[size_t((x * g.ys + y) * g.zs + z)] != 255) z++;
                // A slab is its top, its length and the visibility, then its colours. The column
                // 255, 7, 7, 255, 9 gives (1, 2, 0x3F, 7, 7) and (4, 1, 0x3F, 9). Top and length
                // must each fit a byte.
                c.insert(c.end(), {uint8_t(top), uint8_t(z - top), 0x3F});
                for (int32_t k = top; k < z; k++) c.push_back(g.cells[size_t((x * g.ys + y) * g.zs + k)]);
            }
            columns.push_back(c);
        }
    std::vector<uint8_t> body;
    // The pivot has 8 fraction bits, so size * 128 is the middle in x and y, and zs * 256 is the
    // full height.
    for (int32_t v : {g.xs, g.ys, g.zs, g.xs * 128, g.ys * 128, g.zs * 256}) put32(body, uint32_t(v));
    // Offsets count from the start of the x table, so the first one skips both tables: a 2 by 3
    // grid gives 12 + 16 = 28.
    uint32_t xoffset = uint32_t(4 * (g.xs + 1) + 2 * g.xs * (g.ys + 1));
    size_t at = 0;
    // One entry more than there are slices marks where the last slice ends.
    for (int32_t x = 0; x <= g.xs; x++) {
        put32(body, xoffset);
        if (x < g.xs)
            for (int32_t y = 0; y < g.ys; y++) xoffset += uint32_t(columns[at++].size());
    }
    at = 0;
    for (int32_t x = 0; x < g.xs; x++) {
        // Column offsets restart in each x slice and are 16 bits wide, so the slabs of one slice
        // must stay below 65536 bytes.
        uint16_t offset = 0;
        for (int32_t y = 0; y <= g.ys; y++) {
            put16(body, offset);
            if (y < g.ys) offset = uint16_t(offset + columns[at++].size());
        }
    }
    for (const auto& c : columns) body.insert(body.end(), c.begin(), c.end());
    std::vector<uint8_t> out;
    // The size leaves out both itself and the palette.
    put32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    auto p = voxelpalette();
    out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<uint8_t> makekv6(const voxelgrid& g) {
    std::vector<uint8_t> voxels;
    std::vector<uint16_t> counts;
    int32_t n = 0;
    for (int32_t x = 0; x < g.xs; x++)
        for (int32_t y = 0; y < g.ys; y++) {
            uint16_t count = 0;
            for (int32_t z = 0; z < g.zs; z++) {
                uint8_t c = g.cells[size_t((x * g.ys + y) * g.zs + z)];
                if (c == 255) continue;
                // Repeating the index in three bytes makes a grey: 5 becomes 0x050505.
                put32(voxels, uint32_t(c) * 0x10101u);
                put16(voxels, uint16_t(z)), put8(voxels, 0x3F), put8(voxels, 0);
                count++, n++;
            }
            // Empty columns get a count as well, which keeps the counts in step with the x, y
            // order of the voxels.
            counts.push_back(count);
        }
    std::vector<uint8_t> out;
    putbytes(out, "Kvxl", 4);
    put32(out, uint32_t(g.xs)), put32(out, uint32_t(g.ys)), put32(out, uint32_t(g.zs));
    putfloat(out, g.xs / 2.0f), putfloat(out, g.ys / 2.0f), putfloat(out, float(g.zs));
    put32(out, uint32_t(n));
    out.insert(out.end(), voxels.begin(), voxels.end());
    for (int32_t x = 0; x < g.xs; x++) put32(out, 0);
    for (uint16_t c : counts) put16(out, c);
    return out;
}

}  // namespace support
