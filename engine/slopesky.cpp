// Sloped floors and ceilings, parallax skies; see slopesky.h.
#include "engine/slopesky.h"

#include <algorithm>

#include "engine/drawers.h"
#include "engine/fixedpoint.h"
#include "engine/geometry.h"
#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/sectorscan.h"
#include "engine/tiles.h"
#include "engine/walls.h"
#include "engine/world.h"

uint8_t skymode = 2;
int32_t skyyoffset = 0;
int32_t skyyscale = 65536;
int16_t skytileoffsets[256];
int32_t skytilebits = 0;
int32_t skycolumnu[MAXXDIM];

namespace {

// Sky texture depths per view column.
int32_t skycolumndepth[MAXXDIM];

// Remap rows of the sloped plane being drawn, by screen row plus a column offset.
constexpr int32_t SLOPESHADEROWS = 2056;

// The remap row of a sloped plane's depth term.
const uint8_t* slopeshaderow(const uint8_t* remap, int32_t depthterm) {
    int32_t shade = drawshade + mulshift<32>(fastreciprocal(depthterm), drawshading);
    return remap + 256 * clamprange(0, shade, shadecount - 1);
}

// Texture columns and depths of the sky over columns x1..x2.
void skycolumns(int32_t x1, int32_t x2, int32_t widthlog) {
    int32_t shift = (11 - widthlog - skytilebits) & 31;
    int32_t depth = mulshift<16>(pixelscale, viewrange);
    int32_t step = mulshift<16>(viewwidthrecip, viewrange);
    for (int32_t x = x1; x <= x2; x++) {
        if (skymode == 0)
            skycolumnu[x] = ((((x - halfviewwidth) * int64_t(step)) >> 23) + viewangle) & 2047;
        else
            skycolumnu[x] = (viewangle + columnangles[x]) & 2047;
        skycolumnu[x] >>= shift;
        skycolumndepth[x] = skymode == 2 ? mulshift<14>(sinetable[(columnangles[x] + 512) & 2047], depth) : depth;
    }
}

// Draws the sky run x1..x2 in sub-runs of one sky piece each.
void drawskyrun(int32_t x1, int32_t x2, int32_t skytile, int32_t widthlog, int32_t which) {
    x1 = std::max(x1, 0);
    x2 = std::min(x2, std::min(viewwidth, MAXXDIM) - 1);
    if (x1 > x2) return;
    skycolumns(x1, x2, widthlog);
    const int16_t* tops = which == 0 ? cliptop : wallbottomrows;
    const int16_t* bottoms = which == 0 ? walltoprows : clipbottom;
    auto piece = [&](int32_t x) { return skytileoffsets[(skycolumnu[x] >> widthlog) & 255]; };
    for (int32_t a = x1; a <= x2;) {
        int32_t b = a;
        while (b < x2 && piece(b + 1) == piece(a)) b++;
        drawtile = int16_t(validtile(skytile + piece(a)));
        drawwallcolumns(a, b, tops, bottoms, skycolumndepth, skycolumnu);
        a = b + 1;
    }
}

}  // namespace

void drawslopedplane(int32_t x1, int32_t x2, int32_t sector, int32_t which) {
    if (sector < 0 || sector >= sectorcount || !viewframestart) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, std::min(viewwidth, MAXXDIM) - 1);
    if (x1 > x2 || viewheight > SLOPESHADEROWS - 8) return;
    const sectorrecord& s = sectors[sector];
    bool ceiling = which == 0;
    int32_t here = ceiling ? ceilingheightat(sector, viewposx, viewposy) : floorheightat(sector, viewposx, viewposy);
    if (ceiling ? viewposz <= here : viewposz >= here) return;

    uint16_t flags = ceiling ? s.ceilingflags : s.floorflags;
    uint8_t pal = ceiling ? s.ceilingpal : s.floorpal;
    drawflags = flags;
    drawshade = ceiling ? s.ceilingshade : s.floorshade;
    drawpal = palettemaps[pal] ? pal : 0;
    const uint8_t* remap = palettemaps[drawpal];
    int32_t tile = validtile(ceiling ? s.ceilingpic : s.floorpic);
    tile += tileanimoffset(tile);
    if (tile < 0 || tile >= MAXTILES || !remap) return;
    drawtile = int16_t(tile);
    marktiledrawn(tile);
    // The sloped drawer addresses a power-of-two block of at least two texels each way.
    if (tilewidths[tile] < 2 || tileheights[tile] < 2) return;
    if (!tilepixels[tile]) fetchframetile(tile);
    if (!tilepixels[tile]) return;
    int32_t wl = tilesizelog2[tile] & 15, hl = tilesizelog2[tile] >> 4;

    // The slope's gradient along the first wall's normal.
    const wallrecord& w0 = walls[s.firstwall];
    const wallrecord& w1 = walls[w0.nextpoint];
    int32_t x0 = w0.x, y0 = w0.y;
    int32_t wx = w1.x - w0.x, wy = w1.y - w0.y;
    int32_t il = fastreciprocal(tablesqrt(uint32_t(int64_t(wx) * wx + int64_t(wy) * wy)));
    int32_t slope = ceiling ? s.ceilingslope : s.floorslope;
    int32_t ss = mulshift<21>(slope, il);
    int32_t gx = wrapmul(ss, wx), gy = wrapmul(ss, wy);

    // Screen terms and the depth term per column.
    int64_t R = viewwidth > 0 ? (int64_t(1) << 32) / viewwidth : 0;
    int32_t a = -low32((int64_t(viewsin) * R) >> 19);
    int32_t b = low32((int64_t(viewcos) * R) >> 19);
    int32_t c = low32(int64_t(x1 - halfviewwidth) * R);
    int32_t d = mulshift<16>(viewcos << 4, viewrangerecip) - mulshift<27>(c, viewsin);
    int32_t e = mulshift<16>(viewsin << 4, viewrangerecip) + mulshift<27>(c, viewcos);
    int32_t p9 = int32_t(uint32_t(pixelscale) << 9);
    int32_t I = mulshift<10>(1 - viewhoriz, p9) - dmulshift<17>(e, gx, -d, gy);
    int32_t N = -dmulshift<25>(b, gx, -a, gy);

    // Texture axes.
    int32_t F = d, E = e, K = a, J = b;
    int32_t w = int32_t(uint32_t(viewposx) << 8), A = -int32_t(uint32_t(viewposy) << 8);
    if (flags & PLANE_ALIGNED) {
        int32_t nx = mulshift<14>(wx, il), ny = mulshift<14>(wy, il);
        int32_t L2 = tablesqrt(uint32_t(int64_t(slope) * slope + (int64_t(1) << 24)));
        int32_t ex = int32_t(uint32_t(x0 - viewposx) << 8), ey = -int32_t(uint32_t(y0 - viewposy) << 8);
        F = dmulshift<16>(e, ny, d, nx);
        E = mulshift<12>(dmulshift<16>(-e, nx, d, ny), L2);
        K = dmulshift<16>(b, ny, a, nx);
        J = mulshift<12>(dmulshift<16>(-b, nx, a, ny), L2);
        w = dmulshift<16>(-ex, nx, ey, ny);
        A = mulshift<12>(dmulshift<16>(ex, ny, ey, nx), L2);
    }
    if (flags & PLANE_SWAPXY) {
        std::swap(w, A);
        int32_t f = F;
        F = -E;
        E = -f;
        int32_t j = J;
        J = -K;
        K = -j;
    }

    int32_t height = ceiling ? s.ceilingheight : s.floorheight;
    int32_t P = dmulshift<9>(viewposy - y0, gx, -(viewposx - x0), gy) + wrapmul(height - viewposz, 256);
    int32_t sh1 = 8 - wl, sh2 = 8 - hl;
    if (flags & PLANE_DOUBLE) {
        sh1++;
        sh2++;
    }
    bool fx = flags & PLANE_FLIPX, fy = flags & PLANE_FLIPY;
    int32_t V = shiftby(mulshift<20>(fx ? -F : F, P), sh1), S = shiftby(mulshift<28>(fx ? -K : K, P), sh1);
    int32_t W = shiftby(mulshift<20>(fy ? -E : E, -P), sh2), U = shiftby(mulshift<28>(fy ? -J : J, -P), sh2);
    uint32_t ubase = uint32_t(shiftby(fx ? -w : w, sh1 + 12)) + (uint32_t(ceiling ? s.ceilingpanx : s.floorpanx) << 24);
    uint32_t vbase = uint32_t(shiftby(fy ? -A : A, sh2 + 12)) + (uint32_t(ceiling ? s.ceilingpany : s.floorpany) << 24);

    drawshading = mulshift<16>(mulshift<13>(sectorshading(viewshading, sector), P), pixelscale);

    // Remap rows by screen row plus a column offset that follows the depth
    // term's change across columns, so one entry serves one depth. The
    // offset is kept inside the table: past it, entries serve nearby depths.
    int32_t ac = mulshift<16>(viewscale, N);
    int32_t o0 = ac > 0 ? 4 : SLOPESHADEROWS - 12 - viewheight;
    int32_t omax = SLOPESHADEROWS - viewheight;
    int32_t rowstep = p9 >> 16;
    int32_t filledlo = 0, filledhi = -1, refindex = 0, refterm = 0;

    // The remap rows stay as they are until the plane is drawn, which the
    // deferred drawing of a world view may leave until the view's end.
    const uint8_t** slopeshaderows = frametable(SLOPESHADEROWS);
    setupslopecolumnpixels(wl | (hl << 8), tilepixels[tile], -drawerpitch);
    // The columns between two tic handler calls are drawn as one batch; the
    // remap rows they read stay as they are until the plane is done.
    sloperun runs[16];
    int32_t count = 0;
    for (int32_t x = x1; x <= x2; x++) {
        int32_t top = ceiling ? cliptop[x] : std::max(cliptop[x], wallbottomrows[x]);
        int32_t bottom = ceiling ? std::min(clipbottom[x], walltoprows[x]) : clipbottom[x];
        top = std::max(top, 0);
        bottom = std::min(bottom, viewheight);
        if (top < bottom) {
            int32_t offset = int32_t(std::clamp<int64_t>(o0 + int64_t(x - x1) * ac / 32768, 0, omax));
            int32_t z = low32((int64_t(p9) * (bottom - 1)) >> 16) + (I >> 6);
            int32_t lo = top + offset, hi = bottom - 1 + offset;
            if (filledlo > filledhi) {
                refindex = lo;
                refterm = mulshift<16>(p9, top) + (I >> 6);
                filledlo = lo;
                filledhi = lo - 1;
            }
            for (int32_t i = std::min(filledlo, hi + 1) - 1; i >= lo; i--)
                slopeshaderows[i] = slopeshaderow(remap, refterm + wrapmul(i - refindex, rowstep));
            for (int32_t i = std::max(filledhi, lo - 1) + 1; i <= hi; i++)
                slopeshaderows[i] = slopeshaderow(remap, refterm + wrapmul(i - refindex, rowstep));
            filledlo = std::min(filledlo, lo);
            filledhi = std::max(filledhi, hi);
            uint8_t* dest = viewframestart + ptrdiff_t(bottom - 1) * drawerpitch + x;
            runs[count++] = {dest, bottom - 1, bottom - top, &slopeshaderows[hi], z, (-rowstep * 8) >> 3,
                             V >> 10, W >> 10, ubase, vbase};
        }
        I += N;
        V += S;
        W += U;
        if ((x & 15) == 0 || count == 16) {
            drawsloperuns(runs, count);
            count = 0;
        }
        if ((x & 15) == 0) tichandler();
    }
    drawsloperuns(runs, count);
}

void drawparallaxplane(int32_t entry, int32_t which, int32_t bunch) {
    (void)bunch;
    if (entry < 0 || entry >= MAXSCANS) return;
    int32_t sector = scansectors[entry];
    if (sector < 0 || sector >= sectorcount) return;
    const sectorrecord& s = sectors[sector];
    bool ceiling = which == 0;

    int32_t savedhoriz = viewhoriz;
    if (skyyscale != 65536)
        viewhoriz = mulshift<16>(viewhoriz - viewheight / 2, skyyscale) + viewheight / 2;

    drawshading = sectorshading(skyviewshading, sector);
    int32_t tile = validtile(ceiling ? s.ceilingpic : s.floorpic);
    tile = validtile(tile + tileanimoffset(tile));
    uint8_t pal = ceiling ? s.ceilingpal : s.floorpal;
    drawpal = palettemaps[pal] ? pal : 0;
    drawshade = ceiling ? s.ceilingshade : s.floorshade;
    wallpanx = ceiling ? s.ceilingpanx : s.floorpanx;
    wallpany = ceiling ? s.ceilingpany : s.floorpany;
    int32_t theight = tileheights[tile];
    int32_t widthlog = tilesizelog2[tile] & 15;
    wallvshift = 32 - (tilesizelog2[tile] >> 4) - (ispow2(theight) ? 0 : 1);
    wallvoffset = int32_t(uint32_t(wallpany) << 24) + shiftby((theight >> 1) + skyyoffset, wallvshift);
    wallvscale = shiftby(8, wallvshift - 19);

    // Sky falls on the walls that are solid, one-way, or lead into a
    // sector whose plane is not a sky; a wall into a sky ends the run.
    int32_t runstart = -1, last = entry;
    for (int32_t z = entry, guard = 0; z >= 0 && z < MAXSCANS && guard < MAXSCANS; z = scannext[z], guard++) {
        const wallrecord& wall = walls[scanwalls[z]];
        int32_t t = wall.othersector;
        bool sky = t >= 0 && t < sectorcount && !(wall.cstat & WALL_ONEWAY) &&
                   ((ceiling ? sectors[t].ceilingflags : sectors[t].floorflags) & PLANE_PARALLAX);
        if (!sky) {
            if (runstart < 0) runstart = scanx1[z];
        } else if (runstart >= 0) {
            drawskyrun(runstart, scanx1[z] - 1, tile, widthlog, which);
            runstart = -1;
        }
        last = z;
    }
    if (runstart >= 0) drawskyrun(runstart, scanx2[last], tile, widthlog, which);
    viewhoriz = savedhoriz;
}
