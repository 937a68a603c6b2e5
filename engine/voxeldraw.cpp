// Voxel models in the classic renderer; see voxeldraw.h.
#include "engine/voxeldraw.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/drawers.h"
#include "engine/fixedpoint.h"
#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/sectorscan.h"
#include "engine/sprites.h"
#include "engine/tiles.h"
#include "engine/walls.h"
#include "platform/byteorder.h"
#include "platform/glcaps.h"
#include "platform/video.h"

namespace {

// Column limits of the voxel sprite being drawn: first row and the row
// below the last, per view column, relative to the view's top.
int32_t voxeltoprows[MAXXDIM], voxelbottomrows[MAXXDIM];
// First column of each run of equal limits across one cell, and its end.
int32_t runstarts[MAXXDIM + 1];

constexpr int32_t kLevelHeader = 24;  // six int32: sizes and pivots


// The depth reciprocal of a depth term; the index is kept inside the table
// (entry 0 is not a reciprocal), so extreme model scales cannot read past it.
inline int64_t depthrecip(int32_t depth) {
    // Depths below 16384, negative ones included, use entry 1, and the top is held at entry 65535.
    // A depth of 1048576 picks entry 64.
    int32_t i = depth >> 14;
    return depthreciprocals[i < 1 ? 1 : (i > 65535 ? 65535 : i)];
}

// Multiples of the lateral and depth change per cell. They grow to the largest model drawn and are
// kept between calls, which saves allocating for each model.
std::vector<int32_t> gxsteps, gysteps;

// The sprite's depth lies beyond the record's wall as seen from the camera.
bool recordapplies(int32_t record, const spriterecord& sprite, int32_t depth) {
    int32_t z = occluderscans[record];
    // A sprite no deeper than either end of the wall is in front of it. Between the two depths the
    // side of the wall decides: with ends at 1000 and 3000, a sprite at 2000 is covered when it
    // stands on the far side and not when it is on the near side.
    if (depth <= scandepth1[z] && depth <= scandepth2[z]) return false;
    if (spriteonnearside(sprite.x, sprite.y, scanwalls[z]))
        return depth > scandepth1[z] && depth > scandepth2[z];
    return true;
}

// Column limits from the view window, narrowed by the occlusion records;
// false when the sprite is hidden everywhere.
bool setvoxellimits(const spriterecord& sprite, int32_t depth) {
    // Keeps both x and viewleft + x within the MAXXDIM entries of the column tables.
    int32_t columns = std::min(viewwidth, MAXXDIM - std::max(viewleft, 0));
    if (columns <= 0) return false;
    for (int32_t x = 0; x < columns; x++) {
        voxeltoprows[x] = columntop[viewleft + x] - viewtop;
        voxelbottomrows[x] = columnbottom[viewleft + x] - viewtop;
    }
    for (int32_t r = occludercount - 1; r >= 0; r--) {
        int32_t z = occluderscans[r];
        int32_t x1 = std::max(scanx1[z], 0), x2 = std::min(scanx2[z], columns - 1);
        if (x1 > x2 || !recordapplies(r, sprite, depth)) continue;
        switch (occluderkinds[r]) {
            case 0:
                // This kind hides whole columns. Covering the full width ends the work here;
                // otherwise a bottom row of 0 leaves nothing to draw in a column whose top is not
                // above the view.
                if (x1 == 0 && x2 == columns - 1) return false;
                for (int32_t x = x1; x <= x2; x++) voxelbottomrows[x] = 0;
                break;
            case 1:
            case 3: {
                // The stored rows begin at the scan's own first column, not at the clipped x1, so
                // the pointer is shifted to be indexed by view column. With a start of 100 and
                // scanx1 of 20, rows[25] is entry 105. These kinds hide what lies above their
                // rows.
                const int16_t* rows = occluderrows + occluderstarts[r] - scanx1[z];
                for (int32_t x = x1; x <= x2; x++) voxeltoprows[x] = std::max<int32_t>(voxeltoprows[x], rows[x]);
                break;
            }
            case 2:
            case 4: {
                // Same indexing as above, but these kinds hide what lies below, so they pull the
                // bottom limit up.
                const int16_t* rows = occluderrows + occluderstarts[r] - scanx1[z];
                for (int32_t x = x1; x <= x2; x++)
                    voxelbottomrows[x] = std::min<int32_t>(voxelbottomrows[x], rows[x]);
                break;
            }
            default: break;
        }
    }
    for (int32_t x = 0; x < columns; x++)
        if (voxeltoprows[x] < voxelbottomrows[x]) return true;
    return false;
}

// Corner offsets of a pass, from the side of the model the camera sees.
void cornerterms(int32_t s, int32_t gxinc, int32_t gyinc, int32_t* l1, int32_t* e1, int32_t* l2, int32_t* e2) {
    // s is the sign in y plus three times the sign in x, from -4 to 4. For 0 the outputs keep the
    // previous pass's values, which is why the caller clears them before the first pass.
    if (s == 0) return;
    switch (s) {
        // First the left edge's corner, then the right edge's. One cell along x adds (gxinc,
        // gyinc) to lateral and depth, one along y adds (gyinc, -gxinc), and the opposite corner
        // adds both. For s = 4 the left edge is the x corner and the right edge the y corner.
        case 1: case 4: *l1 = gxinc; *e1 = gyinc; break;
        case -4: case -1: *l1 = gyinc; *e1 = -gxinc; break;
        case -3: case -2: *l1 = gxinc + gyinc; *e1 = gyinc - gxinc; break;
        default: *l1 = 0; *e1 = 0; break;
    }
    switch (s) {
        case -4: case -3: *l2 = gxinc; *e2 = gyinc; break;
        case 3: case 4: *l2 = gyinc; *e2 = -gxinc; break;
        case -1: case 2: *l2 = gxinc + gyinc; *e2 = gyinc - gxinc; break;
        default: *l2 = 0; *e2 = 0; break;
    }
}

}  // namespace

// Works out the sprite's limits, height, shading and angle, then hands over to drawvoxelmodel. The
// limits have to be set first, because drawvoxelmodel reads them from the shared column arrays and
// does not compute them.
void drawvoxelsprite(const spriterecord& sprite, int32_t depth, int32_t model) {
    if (model < 0 || model >= MAXVOXELS || !voxelmips[model][0]) return;
    if (!setvoxellimits(sprite, depth)) return;

    // A copy without a parent (made by the game) stands for itself.
    bool hasparent = sprite.parent >= 0 && sprite.parent < MAXSPRITES;
    int32_t parentpic = hasparent ? sprites[sprite.parent].picnum : sprite.picnum;
    // The number indexes tileanims below, so one outside the table falls back to tile 0.
    if (parentpic < 0 || parentpic >= MAXTILES) parentpic = 0;
    int32_t angleoffset = hasparent ? spriteextras[sprite.parent].angleoffset : 0;

    // Both branches give the same value, since 65536 is 1.0 in 16.16.
    int64_t scale = voxelscale[model] == 65536 ? int64_t(sprite.scaley) << 16 : int64_t(sprite.scaley) * voxelscale[model];
    int32_t z = sprite.z;
    // Lifts the model by its scaled vertical pivot. At scaley 64 and model scale 1.0, a pivot of
    // 8192 (32 voxels with 8 fraction bits) lifts it by 8192, or 256 height units per voxel.
    if (!(sprite.cstat & SPRITE_CENTRED)) z -= low32((int64_t(getle32(voxelmips[model][0] + 20)) * scale) >> 22);
    // The tile's offset is a signed byte, so 0xFE means -2. It is added to the sprite's own
    // offset, and a positive sum raises the model.
    int32_t yoffset = int8_t((tileanims[parentpic] >> 16) & 255) + sprite.yoffset;
    z -= low32((int64_t(yoffset) * scale) >> 14);

    bool insector = sprite.sector >= 0 && sprite.sector < sectorcount;
    drawshading = insector ? sectorshading(viewshading, sprite.sector) : viewshading;
    // One bit per parent sprite: parent 13 sets bit 5 of byte 1.
    if (automaprecording && hasparent) seensprites[sprite.parent >> 3] |= uint8_t(1 << (sprite.parent & 7));
    drawvoxelmodel(sprite.x, sprite.y, z, (sprite.ang + angleoffset + 1536) & 2047, sprite.scalex, sprite.scaley, model,
                   sprite.shade, sprite.pal);
}

void drawvoxelmodel(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t xs, int32_t ys, int32_t model, int32_t shade,
                    int32_t pal) {
    // Mip 0 must be present because it stands in for missing levels, and at least one shade must
    // exist for the clamp of the shade index below.
    if (model < 0 || model >= MAXVOXELS || !voxelmips[model][0] || viewwidth <= 0 || shadecount < 1) return;
    const uint8_t* remap = palettemaps[pal & 255] ? palettemaps[pal & 255] : palettemaps[0];
    if (!remap) return;

    // One remap row for the whole model, from its distance.
    int32_t m = absvalue(dmulshift<6>(y - viewposy, viewsin, x - viewposx, viewcos));
    int32_t shadeindex = shade + (mulshift<21>(drawshading, m) >> 8);
    const uint8_t* shaderow = remap + 256 * clamprange(0, shadeindex, shadecount - 1);

    // Mip level by distance.
    int32_t threshold = wrapmul(std::min(xs, ys), 0x140000) >> 6;
    int32_t level = 0;
    while (m >= threshold && level < 5) {
        threshold = wrapmul(threshold, 2);
        level++;
    }
    level = std::min(level, 4);
    if (novoxmips) level = 0;
    const uint8_t* data = voxelmips[model][level] ? voxelmips[model][level] : voxelmips[model][0];
    // The level also sets the voxel size below, so it has to drop to 0 together with the data.
    if (!voxelmips[model][level]) level = 0;

    if (voxelscale[model] == 65536) {
        // Doubles the voxel size for each level, so that a coarser mip covers the same space. A
        // scale of 64 at level 1 becomes 64 << 9 = 32768. The other branch gives the same result
        // for a model scale of 1.0.
        xs = int32_t(uint32_t(xs) << (level + 8));
        ys = int32_t(uint32_t(ys) << (level + 8));
    } else {
        xs = mulshift<8>(int32_t(uint32_t(xs) << level), voxelscale[model]);
        ys = mulshift<8>(int32_t(uint32_t(ys) << level), voxelscale[model]);
    }

    // Screen scales of one voxel across and up.
    int64_t across = int64_t(viewwidth) << 8;
    int32_t X = low32(int64_t(mulshift<16>(xyratio, xs)) * viewscale / across);
    int32_t Y = low32(int64_t(mulshift<16>(viewrangerecip, viewscale)) * ys / across);
    // Both values are divisors in the next step, so a model too small to have a screen scale ends
    // here.
    if (X == 0 || Y == 0) return;
    int32_t Xr = int32_t((int64_t(1) << 30) / X), Yr = int32_t((int64_t(1) << 30) / Y);

    int32_t xsize = getle32(data), ysize = getle32(data + 4);
    int32_t xpivot = getle32(data + 12), ypivot = getle32(data + 16), zpivot = getle32(data + 20);
    const uint8_t* xoffsets = data + kLevelHeader;
    // The column table has xsize + 1 entries of four bytes, so for xsize 32 the cell table begins
    // 156 bytes into the level.
    const uint8_t* celloffsets = xoffsets + 4 * (int64_t(xsize) + 1);

    // The camera in the model's grid.
    int32_t ca = sinetable[(angle + 512) & 2047], sa = sinetable[angle & 2047];
    int32_t tx = mulshift<16>(viewposx - x, Xr), ty = mulshift<16>(viewposy - y, Xr);
    int32_t backx = (dmulshift<10>(ca, tx, sa, ty) + xpivot) >> 8;
    int32_t backy = (dmulshift<10>(ca, ty, -sa, tx) + ypivot) >> 8;
    // backx and backy may lie outside the model and tell which side the camera sees. The clamped
    // pair is the cell where the passes meet.
    int32_t cbackx = clamprange(0, backx, xsize - 1), cbacky = clamprange(0, backy, ysize - 1);

    // Lateral and depth steps of one cell along x and y.
    int32_t J = mulshift<14>(ca, X), K = mulshift<14>(sa, X);
    int32_t ox = x - dmulshift<18>(xpivot, J, -ypivot, K) - viewposx;
    int32_t oy = y - dmulshift<18>(ypivot, J, xpivot, K) - viewposy;
    int32_t cv = mulshift<16>(viewcos, Yr), sv = mulshift<16>(viewsin, Yr);
    int32_t gxstart = wrapmul(oy, cv) - wrapmul(ox, sv), gystart = wrapmul(ox, cv) + wrapmul(oy, sv);
    int32_t gxinc = dmulshift<10>(K, cv, -J, sv), gyinc = dmulshift<10>(K, sv, J, cv);
    // Sized by the longer side, because both tables are indexed by x cells as well as y cells.
    size_t steps = size_t(std::max(xsize, ysize)) + 1;
    if (gxsteps.size() < steps) {
        gxsteps.resize(steps);
        gysteps.resize(steps);
    }
    for (size_t n = 0; n < steps; n++) {
        gxsteps[n] = wrapmul(int32_t(n), gxinc);
        gysteps[n] = wrapmul(int32_t(n), gyinc);
    }

    int32_t dz = viewposz - z;
    // Keeps dz / ys below 1024 in size, so the quotient with 21 fraction bits fits in 32 bits.
    if ((absvalue(dz) >> 10) >= absvalue(ys)) return;
    // The eye's height in the model, with 32768 per voxel. The pivot has 8 fraction bits, hence
    // the factor 128: 16 voxels are 4096, and 4096 * 128 = 16 * 32768.
    int32_t syoff = shiftdiv<21>(dz, ys) + wrapmul(zpivot, 128);
    int32_t yoff = (absvalue(gxinc) + absvalue(gyinc)) >> 1;

    lockframe();
    // The lock is released on this path too, so that each lockframe has its unlockframe.
    if (!framebuffer) {
        unlockframe();
        return;
    }
    uint8_t* frame = framebuffer + int64_t(framepitch) * viewtop + viewleft;
    drawershaderow = shaderow;
    int32_t l1 = 0, e1 = 0, l2 = 0, e2 = 0;

    // Eight passes from the model's edges towards the camera's cell; the
    // camera's own cell is drawn by each of the last four.
    struct pass {
        int32_t xfrom, xto, xstep, yfrom, yto, ystep;
    };
    // Later cells paint over earlier ones, so the order is what hides the far parts. The first
    // four passes cover the quadrants around the camera's cell, the last four its row and column.
    const pass passes[8] = {
        {0, cbackx - 1, 1, 0, cbacky - 1, 1},
        {xsize - 1, cbackx + 1, -1, 0, cbacky - 1, 1},
        {0, cbackx - 1, 1, ysize - 1, cbacky + 1, -1},
        {xsize - 1, cbackx + 1, -1, ysize - 1, cbacky + 1, -1},
        {0, cbackx, 1, cbacky, cbacky, 1},
        {xsize - 1, cbackx, -1, cbacky, cbacky, 1},
        {cbackx, cbackx, 1, 0, cbacky, 1},
        {cbackx, cbackx, 1, ysize - 1, cbacky, -1},
    };
    for (const pass& p : passes) {
        int32_t xstep = p.xstep, ystep = p.ystep;
        // Skips empty ranges, such as 0 to -1 when cbackx is 0. The loops below stop when they
        // equal the last index, so an empty range would run past it.
        if ((p.xto - p.xfrom) * xstep < 0 || (p.yto - p.yfrom) * ystep < 0) continue;
        int32_t x0 = p.xfrom, y0 = p.yfrom;

        cornerterms(signof(y0 - backy) + 3 * signof(x0 - backx), gxinc, gyinc, &l1, &e1, &l2, &e2);
        // Face bits turned towards the camera: 1 or 2 for the x side, 4 or 8 for the y side. A
        // pass with x0 < backx and y0 >= backy gets 6, and with the bit for top or bottom 22 or
        // 38.
        int32_t mside = (1 << (x0 < backx ? 1 : 0)) + (1 << (y0 < backy ? 3 : 2));
        int32_t mtop = mside + 16, mbottom = mside + 32;
        int32_t dl = mulshift<16>(gyinc, viewrangerecip), de = gxinc;
        if (ystep < 0) {
            dl = -dl;
            de = -de;
        }
        int32_t loff = mulshift<16>(l2 - l1, viewrangerecip);
        int32_t l1scaled = mulshift<16>(l1, viewrangerecip);

        for (int32_t cx = x0;; cx += xstep) {
            // Column offsets count from the start of the offset table, not from the level's
            // header.
            const uint8_t* columndata = xoffsets + getle32(xoffsets + 4 * int64_t(cx));
            const uint8_t* cells = celloffsets + 2 * int64_t(cx) * (int64_t(ysize) + 1);
            int32_t lat = mulshift<16>(gxstart + gysteps[size_t(y0)] + gxsteps[size_t(cx)], viewrangerecip) + l1scaled;
            int32_t dep = gystart - gxsteps[size_t(y0)] + gysteps[size_t(cx)];
            for (int32_t cy = y0;; cy += ystep) {
                const uint8_t* slab = columndata + getleu16(cells + 2 * cy);
                // A cell's slabs end where the next cell's begin, which is why each column holds
                // ysize + 1 offsets.
                const uint8_t* slabend = columndata + getleu16(cells + 2 * (cy + 1));
                if (dep > voxeldepthmin && dep < voxeldepthmax && slab < slabend) {
                    int32_t lx = low32((depthrecip(dep + e1) * (lat >> 3)) >> 32) + halfviewwidth;
                    int32_t rx = low32((depthrecip(dep + e2) * ((lat + loff) >> 3)) >> 32) + halfviewwidth;
                    lx = std::max(lx, 0);
                    rx = std::min(rx, viewwidth);
                    if (rx > lx) {
                        // Reciprocals for the cell's near and far depth, yoff being half its
                        // extent in depth.
                        int64_t r1 = depthrecip(dep - yoff), r2 = depthrecip(dep + yoff);
                        // Runs of columns that share their limits, so no
                        // column is drawn past its own (a wall's edge may
                        // cross the cell).
                        int32_t runs = 0;
                        for (int32_t c = lx; c < rx; c++)
                            if (c == lx || voxeltoprows[c] != voxeltoprows[c - 1] ||
                                voxelbottomrows[c] != voxelbottomrows[c - 1])
                                runstarts[runs++] = c;
                        // The closing entry gives the last run its end. With lx = 10, rx = 14 and
                        // limits that change at column 12, the entries are 10, 12 and 14, making
                        // two runs.
                        runstarts[runs] = rx;
                        // A slab is its top, its length and its face bits, one byte each, followed
                        // by one colour per voxel, so the next slab starts 3 + length bytes on.
                        for (; slab < slabend; slab += 3 + slab[1]) {
                            int32_t h = slab[1], faces = slab[2];
                            // Top and bottom of the slab relative to the eye. Wholly above, its
                            // underside can show; across eye level, just its sides; wholly below,
                            // its top. The far depth is used for the edge of the face that lies
                            // farther away.
                            int32_t j = wrapmul(slab[0], 32768) - syoff, k = j + wrapmul(h, 32768);
                            int32_t z1, z2;
                            if (k < 0) {
                                if (!(faces & mbottom)) continue;
                                z1 = low32((r1 * j) >> 32) + viewhoriz;
                                z2 = low32((r2 * k) >> 32) + viewhoriz;
                            } else if (j < 0) {
                                if (!(faces & mside)) continue;
                                z1 = low32((r1 * j) >> 32) + viewhoriz;
                                z2 = low32((r1 * k) >> 32) + viewhoriz;
                            } else {
                                if (!(faces & mtop)) continue;
                                z1 = low32((r2 * j) >> 32) + viewhoriz;
                                z2 = low32((r1 * k) >> 32) + viewhoriz;
                            }
                            int32_t step = 0;
                            // step is the number of colours per screen row in 16.16: 8 voxels over
                            // 32 rows give 16384, a quarter colour per row. A single voxel keeps
                            // step 0 and repeats its one colour.
                            if (h != 1) {
                                if (z2 - z1 >= 1024)
                                    step = int32_t((int64_t(h) << 16) / (z2 - z1));
                                else if (z2 > z1)
                                    step = (h * lowreciprocals[z2 - z1]) >> 8;
                            }
                            for (int32_t run = 0; run < runs; run++) {
                                int32_t c = runstarts[run];
                                int32_t top = voxeltoprows[c], bottom = voxelbottomrows[c];
                                int32_t row = z1, start = 0;
                                if (h == 1) {
                                    row = std::max(row, top);
                                } else if (row < top) {
                                    // Skips the colours of the rows cut off at the top, so the
                                    // rest stays in place. Five hidden rows at step 16384 start
                                    // the slab at 81920, or 1.25 colours in.
                                    start = wrapmul(top - row, step);
                                    row = top;
                                }
                                // Zero or negative when the run's limits hide the slab or it
                                // covers no row, and then nothing is drawn.
                                int32_t n = std::min(z2, bottom) - row;
                                if (n > 0)
                                    drawslab(frame + int64_t(row) * framepitch + c, runstarts[run + 1] - c, n, slab + 3,
                                             uint32_t(start), step);
                            }
                        }
                    }
                }
                lat += dl;
                dep -= de;
                if (cy == p.yto) break;
            }
            if (cx == p.xto) break;
        }
    }
    unlockframe();
}
