// Voxel models: readers, face mesher, texture atlas and drawing.
#include "glrender/voxels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <unordered_map>

#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/tiles.h"
#include "engine/world.h"
#include "glrender/glapi.h"
#include "glrender/hightile.h"
#include "platform/byteorder.h"
#include "platform/groupfile.h"
#include "platform/osd.h"
#include "platform/video.h"

// Turns voxel files into textured quad meshes and draws them in place of sprites. voxloadmodel
// reads a file and voxloadmemory picks the reader by extension; the reader fills a voxelscratch
// with solid cells and surface colours. voxmesh then merges visible faces into rectangles, packs
// them into one texture and builds the quads, after which the scratch is dropped. voxdraw uploads
// that texture once for each palette it meets, and the texels kept in the model let it do so again
// after voxfreetextures.
voxmodel* voxelmodels[4096];

namespace {

// Largest grid side and voxel count a file may give.
constexpr int32_t kMaxSide = 1024;
constexpr int64_t kMaxVoxels = int64_t(1) << 24;

// What one file gives before meshing.
struct voxelscratch {
    int32_t xs = 0, ys = 0, zs = 0;
    float px = 0, py = 0, pz = 0;
    // Also holds the hidden inside of the model; without it findrects would make faces on the
    // inner side of the shell.
    std::vector<uint8_t> solid;                   // one byte per voxel
    std::unordered_map<int32_t, uint32_t> colour;  // surface voxels
    // z runs fastest, then y, then x: with ys 3 and zs 10, cell (2, 1, 4) is (2 * 3 + 1) * 10 + 4
    // = 74. The limits in setsizes keep this within 32 bits.
    int32_t index(int32_t x, int32_t y, int32_t z) const { return (x * ys + y) * zs + z; }
    bool issolid(int32_t x, int32_t y, int32_t z) const {
        // Everything beyond the grid counts as empty, so voxels on its border get outer faces.
        if (x < 0 || y < 0 || z < 0 || x >= xs || y >= ys || z >= zs) return false;
        return solid[size_t(index(x, y, z))] != 0;
    }
};

// Returns false each time, so a reader can log and give up in one statement.
bool refuse(const char* kind, const char* why) {
    logprintf("Voxel model %s: %s\n", kind, why);
    return false;
}

// Must succeed before index or solid is used. The product is taken in 64 bits: 1024 x 1024 x 16 is
// just allowed, 1024 x 1024 x 17 is refused.
bool setsizes(voxelscratch& s, int32_t xs, int32_t ys, int32_t zs, const char* kind) {
    if (xs <= 0 || ys <= 0 || zs <= 0 || xs > kMaxSide || ys > kMaxSide || zs > kMaxSide ||
        int64_t(xs) * ys * zs > kMaxVoxels)
        return refuse(kind, "bad grid size");
    s.xs = xs, s.ys = ys, s.zs = zs;
    s.solid.assign(size_t(xs) * ys * zs, 0);
    return true;
}

// Packs the palette index above an 8-bit red, green and blue, so the upload can still remap by
// index. Index 5 with components 63, 0, 32 gives 0x05FC0080.
uint32_t palettecolour(const uint8_t* palette, uint8_t index) {
    const uint8_t* c = palette + index * 3;
    return uint32_t(index) << 24 | uint32_t(c[0] & 63) * 4 << 16 | uint32_t(c[1] & 63) * 4 << 8 | uint32_t(c[2] & 63) * 4;
}

// Infinities and NaN become 0, so a damaged pivot cannot spread into the vertex positions.
float getlefloat(const uint8_t* p) {
    uint32_t bits = getleu32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return std::isfinite(f) ? f : 0.0f;
}

// Reads a 32-byte header, n voxel records of 8 bytes, 4 skipped bytes per x, then a 16-bit voxel
// count per column. The records follow one another in column order, so v simply runs on from
// column to column.
bool kv6read(const uint8_t* d, size_t size, voxelscratch& s) {
    if (size < 32 || std::memcmp(d, "Kvxl", 4) != 0) return refuse("kv6", "not a KV6 file");
    if (!setsizes(s, getle32(d + 4), getle32(d + 8), getle32(d + 12), "kv6")) return false;
    s.px = getlefloat(d + 16), s.py = getlefloat(d + 20), s.pz = getlefloat(d + 24);
    int64_t n = getle32(d + 28);
    int64_t columns = int64_t(s.xs) * s.ys;
    int64_t counts = 32 + 8 * n + 4 * int64_t(s.xs);
    // Checked before any record or count is read; the sums are 64-bit, so a huge n cannot wrap
    // past the test.
    if (n < 0 || counts + 2 * columns > int64_t(size)) return refuse("kv6", "truncated");
    int64_t v = 0;
    for (int32_t x = 0; x < s.xs; x++)
        for (int32_t y = 0; y < s.ys; y++) {
            int32_t count = getleu16(d + counts + 2 * (int64_t(x) * s.ys + y));
            if (v + count > n) return refuse("kv6", "column counts exceed the voxel count");
            int32_t previous = -1;
            for (int32_t i = 0; i < count; i++, v++) {
                const uint8_t* rec = d + 32 + 8 * v;
                int32_t z = getleu16(rec + 4);
                if (z >= s.zs) return refuse("kv6", "voxel z outside the grid");
                // A clear 0x10 bit means the gap above this voxel is filled. After z 3, a voxel at
                // z 7 with the bit clear makes 4, 5 and 6 solid, without colours since they are
                // inside.
                if (!(rec[6] & 0x10) && previous >= 0)
                    for (int32_t k = previous + 1; k < z; k++) s.solid[size_t(s.index(x, y, k))] = 1;
                s.solid[size_t(s.index(x, y, z))] = 1;
                s.colour[s.index(x, y, z)] = getleu32(rec) & 0xFFFFFF;
                previous = z;
            }
        }
    return true;
}

// The file ends in a 768-byte palette, and the column data lies between the offset tables and it.
// Columns are read one after another from start; the offset table is used only for their lengths.
bool kvxread(const uint8_t* d, size_t size, voxelscratch& s) {
    if (size < 28 + 768) return refuse("kvx", "truncated");
    if (!setsizes(s, getle32(d + 4), getle32(d + 8), getle32(d + 12), "kvx")) return false;
    // The pivot has 8 fraction bits: 640 is 2.5 voxels.
    s.px = getle32(d + 16) / 256.0f, s.py = getle32(d + 20) / 256.0f, s.pz = getle32(d + 24) / 256.0f;
    int64_t offsets = 28 + 4 * (int64_t(s.xs) + 1);
    // The end of the 16-bit table, which has ys + 1 entries for each x. With xs 2 and ys 3 the
    // table begins at 40, takes 16 bytes and ends at 56. Testing start against end therefore
    // covers the table reads too.
    int64_t start = 32 + 6 * int64_t(s.xs) + 2 * int64_t(s.xs) * s.ys;
    int64_t end = int64_t(size) - 768;
    const uint8_t* palette = d + end;
    if (start > end) return refuse("kvx", "truncated");
    int64_t pos = start;
    for (int32_t x = 0; x < s.xs; x++)
        for (int32_t y = 0; y < s.ys; y++) {
            const uint8_t* o = d + offsets + 2 * (int64_t(x) * (s.ys + 1) + y);
            // The extra entry for each x lets the last column find its end in the same way as the
            // others.
            int32_t length = int32_t(getleu16(o + 2)) - int32_t(getleu16(o));
            if (length < 0 || pos + length > end) return refuse("kvx", "column outside the file");
            int64_t columnend = pos + length;
            int32_t previousend = -1;
            while (pos < columnend) {
                if (pos + 3 > columnend) return refuse("kvx", "slab outside its column");
                // A slab is three bytes, top, length and face bits, followed by one palette index
                // per voxel.
                int32_t top = d[pos], len = d[pos + 1], vis = d[pos + 2];
                if (pos + 3 + len > columnend) return refuse("kvx", "slab outside its column");
                if (top + len > s.zs) return refuse("kvx", "slab outside the grid");
                // previousend is one past the last slab, so filling starts right there. A slab at
                // 2 of length 3 ends at 5; if the next starts at 9 with the bit clear, 5 to 8
                // become solid.
                if (!(vis & 0x10) && previousend >= 0)
                    for (int32_t k = previousend; k < top; k++) s.solid[size_t(s.index(x, y, k))] = 1;
                for (int32_t k = 0; k < len; k++) {
                    s.solid[size_t(s.index(x, y, top + k))] = 1;
                    s.colour[s.index(x, y, top + k)] = palettecolour(palette, d[pos + 3 + k]);
                }
                previousend = top + len;
                pos += 3 + len;
            }
        }
    return true;
}

// Reads three sizes, one palette index per cell with 255 for empty, and the palette in the last
// 768 bytes. The format gives no pivot, so the grid's centre is used.
bool voxread(const uint8_t* d, size_t size, voxelscratch& s) {
    if (size < 12 + 768) return refuse("vox", "truncated");
    if (!setsizes(s, getle32(d), getle32(d + 4), getle32(d + 8), "vox")) return false;
    if (12 + s.solid.size() + 768 > size) return refuse("vox", "truncated");
    s.px = s.xs / 2.0f, s.py = s.ys / 2.0f, s.pz = s.zs / 2.0f;
    const uint8_t* cells = d + 12;
    const uint8_t* palette = d + size - 768;
    // The cells lie in the same order as index(). All of solid is filled before the next loop,
    // which looks at neighbours on every side.
    for (size_t i = 0; i < s.solid.size(); i++) s.solid[i] = cells[i] != 255;
    for (int32_t x = 0; x < s.xs; x++)
        for (int32_t y = 0; y < s.ys; y++)
            for (int32_t z = 0; z < s.zs; z++) {
                int32_t i = s.index(x, y, z);
                if (cells[i] == 255) continue;
                // A voxel with six solid neighbours shows no face, so it gets no colour entry.
                bool inside = x > 0 && y > 0 && z > 0 && x < s.xs - 1 && y < s.ys - 1 && z < s.zs - 1;
                if (inside && s.issolid(x - 1, y, z) && s.issolid(x + 1, y, z) && s.issolid(x, y - 1, z) &&
                    s.issolid(x, y + 1, z) && s.issolid(x, y, z - 1) && s.issolid(x, y, z + 1))
                    continue;
                s.colour[i] = palettecolour(palette, cells[i]);
            }
    return true;
}

// One face rectangle of a slice: direction, slice, start and extent along
// the slice's two axes.
struct facerect {
    int32_t dir, slice, u0, v0, du, dv;
    // Set by placeall; the corner includes the one-texel border.
    int32_t tx = 0, ty = 0;  // block position in the texture
};

// Axes of each direction: the normal axis, the two in-slice axes, the sign.
struct dirinfo {
    int32_t axis, uaxis, vaxis, sign;
};
// Two entries per axis, the negative side first. Entry 3 is the +y side, with u along x and v
// along z.
constexpr dirinfo kDirs[6] = {{0, 1, 2, -1}, {0, 1, 2, 1}, {1, 0, 2, -1}, {1, 0, 2, 1}, {2, 0, 1, -1}, {2, 0, 1, 1}};

// Covers each visible face exactly once. Rectangles may join faces of different colours, since
// colour is kept in the texture and not in the quad.
void findrects(const voxelscratch& s, std::vector<facerect>& out) {
    const int32_t size[3] = {s.xs, s.ys, s.zs};
    for (int32_t d = 0; d < 6; d++) {
        const dirinfo& di = kDirs[d];
        int32_t nu = size[di.uaxis], nv = size[di.vaxis];
        for (int32_t slice = 0; slice < size[di.axis]; slice++) {
            std::vector<uint8_t> visible(size_t(nu) * nv);
            for (int32_t v = 0; v < nv; v++)
                for (int32_t u = 0; u < nu; u++) {
                    int32_t p[3];
                    p[di.axis] = slice, p[di.uaxis] = u, p[di.vaxis] = v;
                    int32_t q[3] = {p[0], p[1], p[2]};
                    q[di.axis] += di.sign;
                    // A face shows where its voxel is solid and the next one in the facing
                    // direction is not.
                    visible[size_t(v) * nu + u] = s.issolid(p[0], p[1], p[2]) && !s.issolid(q[0], q[1], q[2]);
                }
            // Runs along u, row by row along v; a run with the same ends in the
            // next row grows its rectangle.
            std::vector<size_t> open;
            for (int32_t v = 0; v <= nv; v++) {
                // Collects the rectangles that reach this row. Only these can grow in the next
                // one, so a gap of one row starts a new rectangle.
                std::vector<size_t> next;
                int32_t u = 0;
                while (v < nv && u < nu) {
                    if (!visible[size_t(v) * nu + u]) {
                        u++;
                        continue;
                    }
                    int32_t u0 = u;
                    while (u < nu && visible[size_t(v) * nu + u]) u++;
                    size_t found = SIZE_MAX;
                    for (size_t r : open)
                        if (out[r].u0 == u0 && out[r].du == u - u0) found = r;
                    if (found != SIZE_MAX) {
                        out[found].dv++;
                    } else {
                        out.push_back({d, slice, u0, v, u - u0, 1});
                        found = out.size() - 1;
                    }
                    next.push_back(found);
                }
                open.swap(next);
            }
        }
    }
}

// Block size of a rectangle in the texture: the longer side along x.
int32_t blockw(const facerect& r) { return std::max(r.du, r.dv) + 2; }
// Both sizes include a one-texel border on every side: du 3 and dv 7 give a block of 9 by 5.
int32_t blockh(const facerect& r) { return std::min(r.du, r.dv) + 2; }

// Doubles the shorter side, or the width when they are equal, so sides stay powers of two: 32 x
// 32, 64 x 32, 64 x 64.
void growtexture(int32_t& w, int32_t& h) {
    if (h < w) h *= 2;
    else w *= 2;
}

// Tries random spots for each block and, when one block finds none, doubles the texture and places
// all of them again. texw and texh return the final size; false means the size limit was passed.
bool placeall(std::vector<facerect>& rects, int32_t& texw, int32_t& texh) {
    std::vector<size_t> order(rects.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    // Large blocks go first, while there is still unbroken room for them; small ones fit into the
    // gaps.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return blockw(rects[a]) * blockh(rects[a]) > blockw(rects[b]) * blockh(rects[b]);
    });
    // The fixed seed makes the same model pack the same way on every load.
    uint32_t seed = 1;
    auto random15 = [&]() {
        seed = seed * 214013 + 2531011;
        return int32_t(seed >> 16 & 0x7FFF);
    };
    for (;;) {
        if (int64_t(texw) * texh > (int64_t(1) << 26)) return false;
        std::vector<uint8_t> used(size_t(texw) * texh);
        auto isfree = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
            if (x < 0 || y < 0 || x + w > texw || y + h > texh) return false;
            for (int32_t j = y; j < y + h; j++)
                for (int32_t i = x; i < x + w; i++)
                    if (used[size_t(j) * texw + i]) return false;
            return true;
        };
        bool all = true;
        for (size_t k : order) {
            facerect& r = rects[k];
            int32_t w = blockw(r), h = blockh(r);
            bool placed = false;
            if (w <= texw && h <= texh) {
                int64_t attempts = int64_t(texw) * texh;
                for (int64_t a = 0; a < attempts && !placed; a++) {
                    // Scales 15 random bits to the positions that fit: with texw 32 and w 5 there
                    // are 28, and the largest value 32767 gives 32767 * 28 >> 15 = 27, so the
                    // block stays inside.
                    int32_t x = int32_t(int64_t(random15()) * (texw - w + 1) >> 15);
                    int32_t y = int32_t(int64_t(random15()) * (texh - h + 1) >> 15);
                    if (!isfree(x, y, w, h)) continue;
                    while (isfree(x, y - 1, w, h)) y--;
                    while (isfree(x - 1, y, w, h)) x--;
                    // By now the block has slid up and then left as far as it could, which closes
                    // gaps around the random spot. Its border is marked as used too, so neighbours
                    // never share texels.
                    for (int32_t j = y; j < y + h; j++) std::memset(&used[size_t(j) * texw + x], 1, size_t(w));
                    r.tx = x, r.ty = y;
                    placed = true;
                }
            }
            if (!placed) {
                all = false;
                break;
            }
        }
        if (all) return true;
        growtexture(texw, texh);
    }
}

// Returns a new model that the caller must release with voxfree, or null when the faces do not fit
// the largest texture.
voxmodel* voxmesh(const voxelscratch& s, int32_t indexed) {
    std::vector<facerect> rects;
    findrects(s, rects);
    int32_t maxw = 0, maxh = 0;
    int64_t area = 0;
    for (const facerect& r : rects) {
        maxw = std::max(maxw, blockw(r)), maxh = std::max(maxh, blockh(r));
        area += int64_t(blockw(r)) * blockh(r);
    }
    // The start size holds the largest block in each direction and leaves at least an eighth of
    // the block area spare. For an area of 1000, 32 x 32 fails since 8 * 1024 is below 9000, and
    // 64 x 32 is tried.
    int32_t texw = 32, texh = 32;
    while (texw < maxw) texw *= 2;
    while (texh < maxh) texh *= 2;
    while (8 * int64_t(texw) * texh < 9 * area) growtexture(texw, texh);
    if (!placeall(rects, texw, texh)) {
        refuse("mesh", "texture too large");
        return nullptr;
    }

    voxmodel* m = new voxmodel;
    m->kind = 1;
    m->xsize = s.xs, m->ysize = s.ys, m->zsize = s.zs;
    m->pivotx = s.px, m->pivoty = s.py, m->pivotz = s.pz;
    m->indexed = indexed;
    m->texwidth = texw, m->texheight = texh;
    m->texels.assign(size_t(texw) * texh, 0);
    std::memset(m->textures, 0, sizeof m->textures);
    std::stable_sort(rects.begin(), rects.end(), [](const facerect& a, const facerect& b) { return a.dir < b.dir; });
    m->quads.reserve(rects.size());
    // firstquad[d] is where direction d begins and firstquad[d + 1] where it ends. A direction
    // without quads gets the same start as the next, and the loop after the quads fills the rest
    // up to entry 6 with the total.
    int32_t lastdir = -1;
    for (const facerect& r : rects) {
        while (lastdir < r.dir) m->firstquad[++lastdir] = int32_t(m->quads.size());
        const dirinfo& di = kDirs[r.dir];
        bool turned = r.du < r.dv;  // the block's x runs along v
        // Texels: one per face, then the border repeating the edge.
        int32_t bw = blockw(r), bh = blockh(r);
        for (int32_t j = 0; j < bh; j++)
            for (int32_t i = 0; i < bw; i++) {
                // Clamping repeats the edge texels in the border: for bw 9, i 0 and 1 both read
                // face 0, and 7 and 8 both read face 6.
                int32_t a = std::clamp(i - 1, 0, bw - 3), b = std::clamp(j - 1, 0, bh - 3);
                int32_t u = r.u0 + (turned ? b : a), v = r.v0 + (turned ? a : b);
                int32_t p[3];
                p[di.axis] = r.slice, p[di.uaxis] = u, p[di.vaxis] = v;
                auto it = s.colour.find(s.index(p[0], p[1], p[2]));
                // A visible voxel without a colour gets grey; in an indexed model the top byte
                // counts instead, as palette index 128.
                m->texels[size_t(r.ty + j) * texw + r.tx + i] = it != s.colour.end() ? it->second : 0x80808080u;
            }
        // Corners in order (u0,v0) (u1,v0) (u1,v1) (u0,v1), reversed for the
        // negative directions, so every quad winds the same way seen from outside.
        int32_t plane = r.slice + (di.sign > 0 ? 1 : 0);
        int32_t us[4] = {r.u0, r.u0 + r.du, r.u0 + r.du, r.u0};
        int32_t vs[4] = {r.v0, r.v0, r.v0 + r.dv, r.v0 + r.dv};
        voxquad q{};
        for (int32_t c = 0; c < 4; c++) {
            // For the y directions u and v are x and z, which turn the opposite way round, so
            // there the test flips: direction 1 (+x) keeps the order and direction 3 (+y) reverses
            // it.
            int32_t k = (di.sign > 0) == (r.dir != 2 && r.dir != 3) ? c : 3 - c;
            int32_t p[3];
            p[di.axis] = plane, p[di.uaxis] = us[k], p[di.vaxis] = vs[k];
            int32_t du = us[k] - r.u0, dv = vs[k] - r.v0;
            voxcorner& vc = q.corner[c];
            vc.x = int16_t(p[0]), vc.y = int16_t(p[1]), vc.z = int16_t(p[2]);
            // The added 1 steps over the border, and a turned block swaps the two extents.
            vc.u = int16_t(r.tx + 1 + (turned ? dv : du));
            vc.v = int16_t(r.ty + 1 + (turned ? du : dv));
        }
        m->quads.push_back(q);
    }
    while (lastdir < 6) m->firstquad[++lastdir] = int32_t(m->quads.size());
    m->quadcount = int32_t(m->quads.size());
    return m;
}

}  // namespace

// kind is the extension with its dot, in any case. Null means an unknown kind, a refused file or a
// mesh that found no texture. KV6 colours are direct, so only that reader clears indexed.
voxmodel* voxloadmemory(const char* kind, const uint8_t* data, size_t size) {
    voxelscratch s;
    bool ok;
    int32_t indexed = 1;
    if (!strcasecmp(kind, ".vox")) ok = voxread(data, size, s);
    else if (!strcasecmp(kind, ".kvx")) ok = kvxread(data, size, s);
    else if (!strcasecmp(kind, ".kv6")) ok = kv6read(data, size, s), indexed = 0;
    else return nullptr;
    return ok ? voxmesh(s, indexed) : nullptr;
}

voxmodel* voxloadmodel(const char* filename) {
    size_t length = filename ? std::strlen(filename) : 0;
    if (length < 4) return nullptr;
    const char* kind = filename + length - 4;
    // Tested before the file is opened, so other names cost no file access.
    if (strcasecmp(kind, ".vox") && strcasecmp(kind, ".kvx") && strcasecmp(kind, ".kv6")) return nullptr;
    int32_t handle = grpopen(filename, 0);
    if (handle < 0) return nullptr;
    int32_t size = grplength(handle);
    std::vector<uint8_t> data(size_t(std::max(size, 0)));
    // An empty file passes here and is refused by the reader's own size check.
    bool ok = size >= 0 && grpread(handle, data.data(), size) == size;
    grpclose(handle);
    if (!ok) return nullptr;
    return voxloadmemory(kind, data.data(), data.size());
}

// Clearing each name makes voxdraw upload again at the next use. The model must not be null here,
// unlike in voxfree.
void voxfreetextures(voxmodel* model) {
    for (uint32_t& t : model->textures)
        if (t) {
            if (glapi.glDeleteTextures) glapi.glDeleteTextures(1, &t);
            t = 0;
        }
}

// Leaves voxelmodels alone, so an entry that points to this model must be cleared by the caller.
void voxfree(voxmodel* model) {
    if (!model) return;
    voxfreetextures(model);
    delete model;
}

// Palette and brightness are baked into the texels. voxdraw keeps the result per palette, so a new
// brightness shows only once voxfreetextures has dropped the old textures.
uint32_t voxuploadtexture(const uint32_t* texels, int32_t width, int32_t height, int32_t indexed) {
    int32_t level = hardwaregamma ? 0 : std::clamp(brightness, 0, 15);
    // A palette without its own table falls back to table 0; colours that are not indexed ignore
    // the remap.
    const uint8_t* remap = palettemaps[drawpal & 255] ? palettemaps[drawpal & 255] : palettemaps[0];
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (size_t i = 0; i < size_t(width) * height; i++) {
        uint32_t c = texels[i];
        uint8_t* o = &rgba[i * 4];
        if (indexed) {
            uint8_t index = uint8_t(c >> 24);
            if (remap) index = remap[index];
            for (int32_t k = 0; k < 3; k++) o[k] = gammatables[level][(basepalette[index][k] & 63) * 4];
        } else {
            o[0] = gammatables[level][c >> 16 & 255];
            o[1] = gammatables[level][c >> 8 & 255];
            o[2] = gammatables[level][c & 255];
        }
        o[3] = 255;
    }
    GLuint name = 0;
    glapi.glGenTextures(1, &name);
    glapi.glBindTexture(GL_TEXTURE_2D, name);
    // Nearest filtering keeps each voxel face a sharp square of one colour.
    glapi.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glapi.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glapi.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return name;
}

// Returns 0 for this sprite orientation before any GL state is touched, and 1 once the model is
// drawn.
int32_t voxdraw(voxmodel* m, const spriterecord* sprite) {
    if ((sprite->cstat & 0x30) == 0x20) return 0;
    // The factors in eye units per voxel: a voxel of a model at scale 64 is
    // 12.8 world units wide.
    float horizontal = sprite->scalex * 0.8f / 64.0f * m->scale * m->basescale / 64.0f;
    float vertical = sprite->scaley / 64.0f * m->scale * m->basescale / 64.0f;
    float z = float(sprite->z);
    // Shifts z by the sprite's tile size: scaley 64 and a tile 32 high add 64 * 32 * 2 = 4096.
    if (sprite->cstat & 0x80) z += float(sprite->scaley) * float(tileheights[uint16_t(sprite->picnum) % MAXTILES]) * 2.0f;
    z -= m->zadd * 16384.0f;
    int32_t ang = sprite->ang;
    if (sprite->parent >= 0 && sprite->parent < MAXSPRITEEXTRAS) ang += spriteextras[sprite->parent].angleoffset;
    mdloadmodelview(float(sprite->x), float(sprite->y), z, ang, horizontal, vertical, 0);

    bool front = sprite->cstat & 0x400;
    // The slightly shorter depth range pulls the model towards the viewer. The matching block
    // after drawing puts back the function and range polydrawview sets at its end.
    if (front) {
        glapi.glDepthFunc(GL_LESS);
        glapi.glDepthRange(0.0, 0.9999);
    }
    glapi.glPushAttrib(GL_POLYGON_BIT);
    // A mirrored view reverses the winding on screen, so the front side must change with it or the
    // outer faces would be culled.
    glapi.glFrontFace(mdmirrorview ? GL_CCW : GL_CW);
    glapi.glEnable(GL_CULL_FACE);
    glapi.glCullFace(GL_BACK);
    glapi.glEnable(GL_TEXTURE_2D);
    float alpha = 1.0f;
    if (sprite->cstat & 2) alpha = sprite->cstat & 0x200 ? 0.33f : 0.66f;
    float colour[3];
    mdshadecolour(m->shade + drawshade, colour);
    glapi.glColor4f(colour[0], colour[1], colour[2], alpha);
    if (sprite->cstat & 2) glapi.glEnable(GL_BLEND);
    else glapi.glDisable(GL_BLEND);

    uint32_t& texture = m->textures[drawpal & 255];
    // Uploaded on the first draw with this palette; later draws reuse the name.
    if (!texture) texture = voxuploadtexture(m->texels.data(), m->texwidth, m->texheight, m->indexed);
    glapi.glBindTexture(GL_TEXTURE_2D, texture);

    // Corners relative to the reference point, each moved 1/256 voxel
    // outwards; the grid's y runs to the right and its z down, model space's
    // y to the left and its z up.
    const float rx = m->pivotx, ry = m->pivoty, rz = m->pivotz + m->zsize / 2.0f;
    const float tu = 1.0f / m->texwidth, tv = 1.0f / m->texheight;
    glapi.glBegin(GL_QUADS);
    for (const voxquad& q : m->quads) {
        // The average of the corners, used to tell which way is outwards. Along the quad's normal
        // all corners equal it, so they move only within the plane: x from 2 to 5 becomes
        // 1.99609375 to 5.00390625, and neighbouring quads overlap enough to hide cracks.
        float cx = 0, cy = 0, cz = 0;
        for (const voxcorner& c : q.corner) cx += c.x / 4.0f, cy += c.y / 4.0f, cz += c.z / 4.0f;
        for (const voxcorner& c : q.corner) {
            float p[3] = {c.x + (c.x > cx ? 1 : c.x < cx ? -1 : 0) / 256.0f,
                          c.y + (c.y > cy ? 1 : c.y < cy ? -1 : 0) / 256.0f,
                          c.z + (c.z > cz ? 1 : c.z < cz ? -1 : 0) / 256.0f};
            // Turning both y and z round is a rotation, not a mirroring, so the winding made in
            // voxmesh still holds.
            p[0] -= rx, p[1] = ry - p[1], p[2] = rz - p[2];
            glapi.glTexCoord2f(c.u * tu, c.v * tv);
            glapi.glVertex3fv(p);
        }
    }
    glapi.glEnd();

    glapi.glDisable(GL_CULL_FACE);
    glapi.glPopAttrib();
    if (front) {
        glapi.glDepthFunc(GL_LEQUAL);
        glapi.glDepthRange(0.0, 0.99999);
    }
    // Undoes mdloadmodelview, so whatever is drawn next starts from an identity matrix.
    glapi.glMatrixMode(GL_MODELVIEW);
    glapi.glLoadIdentity();
    return 1;
}
