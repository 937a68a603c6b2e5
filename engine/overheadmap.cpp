// The textured overhead map; see overheadmap.h.
#include "engine/overheadmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/drawers.h"
#include "engine/engine.h"
#include "engine/fixedpoint.h"
#include "engine/geometry.h"
#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/sectorscan.h"
#include "engine/sprites.h"
#include "engine/tiles.h"
#include "engine/walls.h"
#include "engine/world.h"
#include "platform/video.h"

namespace {



// The map transform and the window bounds of the current call.
struct maptransform {
    // xvr and yvr are xv and yv scaled by yxratio for the screen's y. E and F are divided by the
    // zoom instead of multiplied, because they step through the texture per screen pixel.
    int32_t cx, cy, xv, yv, xvr, yvr, E, F;
    // In 1/4096 pixel; right and bottom reach the end of the last pixel, so viewright 319 gives
    // 1310719.
    int32_t left, top, right, bottom;
};
// renderoverheadmap fills this before anything is drawn. clippolygon reads left and top from it as
// well, so they must be set before it runs.
maptransform map;

// Rotates and scales about the map centre, then moves that to the middle of the screen with 12
// fraction bits: for a width of 320 the centre itself lands on 320 << 11 = 655360, which is 160
// pixels. The 64-bit differences keep far-apart coordinates from overflowing.
void transformpoint(int32_t px, int32_t py, int32_t* sx, int32_t* sy) {
    int64_t dx = int64_t(px) - map.cx, dy = int64_t(py) - map.cy;
    *sx = low32(((-dy * map.yv + dx * map.xv) >> 16) + (int64_t(screenwidth) << 11));
    *sy = low32(((dy * map.xvr + dx * map.yvr) >> 16) + (int64_t(screenheight) << 11));
}

// Bit 1 is below the window, 2 above, 4 right and 8 left; 0 means inside. clippolygon chooses its
// sides by these bits.
int32_t outcode(int32_t x, int32_t y) {
    return (y > map.bottom ? 1 : 0) | (y < map.top ? 2 : 0) | (x > map.right ? 4 : 0) | (x < map.left ? 8 : 0);
}

// Outcodes of a point folded into a polygon's: the low nibble ORs the
// codes, the high nibble ORs their complements.
inline int32_t foldcode(int32_t codes, int32_t code) { return codes | code | ((code ^ 15) << 4); }

// Working copy of the polygon for the clipper.
int32_t clipx[MAXPOLYPOINTS], clipy[MAXPOLYPOINTS], clipnext[MAXPOLYPOINTS];
uint8_t visited[MAXPOLYPOINTS];
int32_t exits[MAXPOLYPOINTS];

// One side of the window: signed distance (inside when positive).
struct clipside {
    int32_t axis;    // 0 x, 1 y
    int32_t bound;   // the coordinate of the side
    int32_t sense;   // 1: inside above the bound, -1: inside below it
};

// 64 bits, since the difference of two 32-bit values may not fit in 32. A point exactly on the
// side has distance 0 and counts as outside.
int64_t sidedistance(const clipside& side, int32_t x, int32_t y) {
    int64_t v = side.axis == 0 ? x : y;
    return side.sense > 0 ? v - side.bound : int64_t(side.bound) - v;
}

// The distance of two clip points along x plus along y, at most INT32_MAX.
int32_t clipdistance(int32_t a, int32_t b) {
    return int32_t(std::min<int64_t>(std::llabs(int64_t(clipx[a]) - clipx[b]) + std::llabs(int64_t(clipy[a]) - clipy[b]),
                                     INT32_MAX));
}

// Clips every loop against one side into clipx/clipy/clipnext and back;
// the new count, -1 when the points would not fit.
int32_t clipagainst(int32_t count, const clipside& side) {
    std::memset(visited, 0, size_t(count));
    int32_t n = 0, exitcount = 0;
    for (int32_t start = 0; start < count; start++) {
        if (visited[start]) continue;
        int32_t first = n, firstexit = exitcount;
        int32_t p = start;
        for (int32_t guard = 0; guard < count && !visited[p]; guard++) {
            visited[p] = 1;
            int32_t q = polypointnext[p];
            if (q < 0 || q >= count) return -1;
            int64_t dp = sidedistance(side, polypointx[p], polypointy[p]);
            int64_t dq = sidedistance(side, polypointx[q], polypointy[q]);
            bool pin = dp > 0, qin = dq > 0;
            if (pin) {
                if (n >= MAXPOLYPOINTS) return -1;
                clipx[n] = polypointx[p];
                clipy[n] = polypointy[p];
                n++;
            }
            if (pin != qin) {
                if (n >= MAXPOLYPOINTS) return -1;
                // Exactly one end is inside, so the divisor cannot be zero. With dp = 3 and dq =
                // -1 it is 4, and the new point lies 3/4 of the way from p to q.
                int64_t den = dp - dq;
                clipx[n] = low32(polypointx[p] + (int64_t(polypointx[q]) - polypointx[p]) * dp / den);
                clipy[n] = low32(polypointy[p] + (int64_t(polypointy[q]) - polypointy[p]) * dp / den);
                if (pin) exits[exitcount++] = n;
                n++;
            }
            p = q;
        }
        // Fewer than three points enclose nothing, so the loop's output and its exits are taken
        // back.
        if (n - first < 3) {
            n = first;
            exitcount = firstexit;
            continue;
        }
        for (int32_t i = first; i < n - 1; i++) clipnext[i] = i + 1;
        clipnext[n - 1] = first;
    }
    // Joins along the side that the cut made are re-paired where that
    // shortens them, which parts loops the side cut apart.
    for (int32_t i = 0; i < exitcount; i++)
        for (int32_t j = i + 1; j < exitcount; j++) {
            // Each exit is followed by the point where its loop comes back in, and that join runs
            // along the side. Take exits at 10 and 30 joined to 40 and 20: the lengths are 30 +
            // 10, but swapped they are 10 + 10, so the two links trade places.
            int32_t a = exits[i], b = exits[j];
            int32_t an = clipnext[a], bn = clipnext[b];
            if (int64_t(clipdistance(b, an)) + clipdistance(a, bn) < int64_t(clipdistance(a, an)) + clipdistance(b, bn)) {
                clipnext[a] = bn;
                clipnext[b] = an;
            }
        }
    std::memcpy(polypointx, clipx, size_t(n) * sizeof(int32_t));
    std::memcpy(polypointy, clipy, size_t(n) * sizeof(int32_t));
    std::memcpy(polypointnext, clipnext, size_t(n) * sizeof(int32_t));
    return n;
}

// Shell sort of the floor-sprite list by z, gaps 2^k - 1.
void sortbyz(int32_t count) {
    auto z = [](int32_t i) { return sprites[visiblesprites[i].parent].z; };
    // Builds the first gap: 10 entries give 1, 3, 7, and the passes then use 7, 3 and 1. The order
    // is rising z, and only the parent fields move.
    int32_t gap = 1;
    while (gap * 2 + 1 < count) gap = gap * 2 + 1;
    for (; gap > 0; gap >>= 1)
        for (int32_t i = gap; i < count; i++)
            for (int32_t j = i - gap; j >= 0 && z(j) > z(j + gap); j -= gap)
                std::swap(visiblesprites[j].parent, visiblesprites[j + gap].parent);
}

// The floor of seen sector s; its floor sprites join the list.
void drawsectorfloor(int32_t s, int32_t* spritecount) {
    const sectorrecord& sec = sectors[s];
    int32_t n = 0, loopstart = 0, codes = 0;
    int32_t x0 = 0, y0 = 0;
    if (sec.wallsinsector > MAXPOLYPOINTS) return;
    for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallsinsector; w++) {
        // A previous wall with a higher number marks the first wall of a loop, so the loop before
        // it is closed.
        if (previouswall(w) > w && n > loopstart) {
            polypointnext[n - 1] = loopstart;
            loopstart = n;
        }
        const wallrecord& p = walls[w];
        const wallrecord& prev = walls[previouswall(w)];
        const wallrecord& next = walls[p.nextpoint];
        int64_t cross = (int64_t(prev.x) - p.x) * (int64_t(next.y) - p.y) - (int64_t(prev.y) - p.y) * (int64_t(next.x) - p.x);
        // A cross product near zero means the point lies on the line through its neighbours and
        // adds no corner; halving also drops -1 and 1.
        if (cross / 2 == 0) continue;
        transformpoint(p.x, p.y, &polypointx[n], &polypointy[n]);
        polypointnext[n] = n + 1;
        codes = foldcode(codes, outcode(polypointx[n], polypointy[n]));
        n++;
    }
    if (n > loopstart) polypointnext[n - 1] = loopstart;
    // A missing high bit means each point lies beyond the same side. Two points both right of the
    // window give 0xB4 and are dropped; one more point inside makes it 0xF4, which is clipped.
    if (n == 0 || (codes & 0xF0) != 0xF0) return;
    // Saved before clipping rewrites the points, because the aligned texture below is anchored to
    // it.
    x0 = polypointx[0];
    y0 = polypointy[0];
    if (codes & 0x0F) {
        n = clippolygon(n, codes);
        if (n < 3) return;
    }

    // Only reached when the floor touches the window, but ahead of the parallax return, so sprites
    // over a sky floor still show. One-sided sprites that are also y-flipped stay out.
    for (int32_t i = firstinsector[s]; i >= 0 && *spritecount < MAXVISIBLESPRITES; i = nextinsector[i]) {
        uint16_t cstat = sprites[i].cstat;
        constexpr uint16_t kFacingDown = SPRITE_ONESIDED | SPRITE_YFLIP;
        if ((cstat & SPRITE_ORIENTATION) == SPRITE_FLOOR && (cstat & kFacingDown) != kFacingDown)
            visiblesprites[(*spritecount)++].parent = int16_t(i);
    }
    sectorsdrawn[s >> 3] |= uint8_t(1 << (s & 7));
    if (sec.floorflags & PLANE_PARALLAX) return;

    drawflags = sec.floorflags;
    drawpal = palettemaps[sec.floorpal] ? sec.floorpal : 0;
    planeremap = palettemaps[drawpal];
    int32_t tile = validtile(sec.floorpic);
    marktiledrawn(tile);
    if (tilewidths[tile] < 1 || tileheights[tile] < 1) return;
    tile += tileanimoffset(tile);
    if (tile < 0 || tile >= MAXTILES) return;
    // The row drawers need at least two texels each way.
    if (tilewidths[tile] < 2 || tileheights[tile] < 2 || !planeremap) return;
    if (!tilepixels[tile]) fetchtile(tile);
    if (!tilepixels[tile]) return;
    drawtile = int16_t(tile);
    drawshade = clamprange(0, sec.floorshade, shadecount - 1);
    fillmode = 0;

    int32_t o = map.F, t = map.E, m = map.E, u = map.F, l = map.cx, v = map.cy;
    // Aligned floors turn the texture to the direction of the sector's first wall; a first wall of
    // no length leaves no direction, so the floor is skipped.
    if (sec.floorflags & PLANE_ALIGNED) {
        const wallrecord& w0 = walls[sec.firstwall];
        const wallrecord& w1 = walls[w0.nextpoint];
        int64_t dx = int64_t(w1.x) - w0.x, dy = int64_t(w1.y) - w0.y;
        int32_t length = tablesqrt(uint32_t(dx * dx + dy * dy));
        if (length == 0) return;
        int64_t k = (int64_t(1) << 20) / length;
        int32_t M1 = low32(((int64_t(low32((dy * map.F + dx * map.E) >> 10))) * k) >> 10);
        int32_t M2 = low32(((int64_t(low32((dx * map.F - dy * map.E) >> 10))) * k) >> 10);
        int64_t half = int64_t(screenheight) << 11;
        int32_t y0r = low32((((int64_t(y0) - half) * xyratio) >> 16) + half);
        int64_t X = (int64_t(screenwidth) << 7) - (x0 >> 4), Y = (y0r >> 4) - (int64_t(screenheight) << 7);
        int32_t A = low32((X * M2 - Y * M1) >> 28), B = low32((Y * M2 + X * M1) >> 28);
        // Stretches the texture across the slope by the root of slope squared plus 4096 squared:
        // slope 0 gives 4096, which the shift by 12 cancels, and slope 4096 gives about 5793, or
        // 1.41 times.
        int64_t slope = sec.floorslope;
        int64_t Ls = tablesqrt(uint32_t(slope * slope + (int64_t(1) << 24)));
        o = M2;
        m = M1;
        t = low32((-int64_t(M1) * Ls) >> 12);
        u = low32((-int64_t(M2) * Ls) >> 12);
        l = A;
        v = low32((int64_t(B) * Ls) >> 12);
    }
    int32_t wl = tilesizelog2[tile] & 15, hl = tilesizelog2[tile] >> 4;
    // The exponents bring the steps to the tile's size: a width of 64 has log 6 and K = 2, and
    // PLANE_DOUBLE makes it 3, which doubles the step and halves the texture.
    int32_t K = 8 - wl, L = 8 - hl;
    if (sec.floorflags & PLANE_DOUBLE) {
        K++;
        L++;
    }
    if (sec.floorflags & PLANE_SWAPXY) {
        std::swap(o, t);
        int32_t nl = -v, nv = -l, nm = -u, nu = -m;
        l = nl, v = nv, m = nm, u = nu;
    }
    if (sec.floorflags & PLANE_FLIPX) o = -o, l = -l, m = -m;
    if (sec.floorflags & PLANE_FLIPY) t = -t, u = -u, v = -v;
    rowustep = shiftby(o, K);
    rowvstep = shiftby(t, L);
    planeustep = shiftby(m, K);
    planevstep = shiftby(u, L);
    // The pan takes the top eight bits, so 128 adds half the 32-bit range; the unsigned cast keeps
    // that shift from overflowing.
    viewposx = shiftby(l, K + 20) + int32_t(uint32_t(sec.floorpanx) << 24);
    viewposy = shiftby(v, L + 20) - int32_t(uint32_t(sec.floorpany) << 24);
    planetexture = tilepixels[tile];
    drawerushift = wl;
    drawershift = hl;
    fillscreenpolygon(n);
}

void drawmapfloorsprite(int32_t index) {
    const spriterecord& sp = sprites[index];
    if (sp.scalex == 0 || sp.scaley == 0) return;
    int32_t base = validtile(sp.picnum);
    int32_t w = tilewidths[base], h = tileheights[base];
    int32_t xo = int8_t((tileanims[base] >> 8) & 255) + sp.xoffset;
    int32_t yo = int8_t((tileanims[base] >> 16) & 255) + sp.yoffset;
    if (sp.cstat & SPRITE_XFLIP) xo = -xo;
    if (sp.cstat & SPRITE_YFLIP) yo = -yo;
    int64_t ex = int64_t((w >> 1) + xo) * sp.scalex, ey = int64_t((h >> 1) + yo) * sp.scaley;
    int64_t s = sinetable[sp.ang & 2047], c = sinetable[(sp.ang + 512) & 2047];
    int64_t ww = int64_t(w) * sp.scalex, hh = int64_t(h) * sp.scaley;
    // Corner 0 is set off from the sprite's position by the half size and offsets; 1 follows along
    // the width, 2 and 3 add the height step to 1 and 0.
    int64_t p0x = sp.x + ((s * ex) >> 16) + ((c * ey) >> 16), p0y = sp.y + ((s * ey) >> 16) - ((c * ex) >> 16);
    int64_t p1x = p0x - ((s * ww) >> 16), p1y = p0y + ((c * ww) >> 16);
    int64_t stepx = -((c * hh) >> 16), stepy = -((s * hh) >> 16);
    int64_t p2x = p1x + stepx, p2y = p1y + stepy;
    int64_t p3x = p0x + stepx, p3y = p0y + stepy;

    int32_t codes = 0;
    transformpoint(low32(p0x), low32(p0y), &polypointx[0], &polypointy[0]);
    transformpoint(low32(p1x), low32(p1y), &polypointx[1], &polypointy[1]);
    transformpoint(low32(p2x), low32(p2y), &polypointx[2], &polypointy[2]);
    // The fourth screen corner comes from the other three, which keeps the shape an exact
    // parallelogram: for x of 0, 10 and 14 it is 14 + 0 - 10 = 4.
    polypointx[3] = polypointx[2] + polypointx[0] - polypointx[1];
    polypointy[3] = polypointy[2] + polypointy[0] - polypointy[1];
    for (int32_t i = 0; i < 4; i++) {
        polypointnext[i] = (i + 1) & 3;
        codes = foldcode(codes, outcode(polypointx[i], polypointy[i]));
    }
    if ((codes & 0xF0) != 0xF0) return;
    int32_t x0 = polypointx[0], y0 = polypointy[0];
    int32_t n = 4;
    if (codes & 0x0F) {
        n = clippolygon(n, codes);
        if (n < 3) return;
    }

    int32_t tile = base + tileanimoffset(base);
    if (tile < 0 || tile >= MAXTILES) return;
    marktiledrawn(tile);
    if (tilewidths[tile] < 2 || tileheights[tile] < 2) return;
    if (!tilepixels[tile]) fetchtile(tile);
    if (!tilepixels[tile]) return;
    int32_t width = tilewidths[tile];

    int32_t shade = sp.shade + 6;
    if (sp.sector >= 0 && sp.sector < sectorcount) {
        const sectorrecord& sec = sectors[sp.sector];
        shade += (sec.ceilingflags & PLANE_PARALLAX) ? sec.ceilingshade : sec.floorshade;
    }
    drawshade = clamprange(0, shade, shadecount - 1);
    drawpal = palettemaps[sp.pal] ? sp.pal : 0;
    if (!palettemaps[drawpal]) return;
    rowshaderow = palettemaps[drawpal] + 256 * drawshade;
    bool translucent = sp.cstat & SPRITE_TRANSLUCENT;
    if (translucent && !drawerblendtable) return;
    fillmode = translucent ? 2 : 1;
    if (translucent) drawerblendreverse = (sp.cstat & SPRITE_BLENDREVERSE) ? 1 : 0;
    drawflags = (translucent ? PLANE_TRANSLUCENT : 0) + ((sp.cstat & SPRITE_BLENDREVERSE) ? PLANE_MASKED : 0);
    drawtile = int16_t(tile);

    int64_t dx1 = p1x - p0x, dy1 = p1y - p0y, dx2 = p3x - p0x, dy2 = p3y - p0y;
    int64_t len1 = dx1 * dx1 + dy1 * dy1, len2 = dx2 * dx2 + dy2 * dy2;
    if (len1 == 0 || len2 == 0) return;
    // Divides by the squared length, once to normalise the edge and once to turn distance into a
    // share of the tile: an edge of 1024 has 2^20 squared and k1 = 1024.
    int64_t k1 = (int64_t(1) << 30) / len1, k2 = (int64_t(1) << 30) / len2;
    int64_t E = map.E, F = map.F;
    int32_t Su = low32((int64_t(low32((dy1 * F + dx1 * E) >> 10)) * k1) >> 10);
    int32_t Pu = low32((int64_t(low32((dx1 * F - dy1 * E) >> 10)) * k1) >> 10);
    int32_t Pv = low32((int64_t(low32((dx2 * F - dy2 * E) >> 10)) * k2) >> 10);
    int32_t Sv = low32((int64_t(low32(((-dy2) * F - dx2 * E) >> 10)) * k2) >> 10);
    int32_t wl = tilesizelog2[tile] & 15, hl = tilesizelog2[tile] >> 4;
    // Tile widths off a power of two round up: width 48 goes from log 5 to 6, and the steps shrink
    // to 48/64 to match.
    if (!ispow2(width)) {
        wl++;
        Su = low32((int64_t(Su) * width) >> wl);
        Pu = low32((int64_t(Pu) * width) >> wl);
    }
    int64_t half = int64_t(screenheight) << 11;
    int32_t y0r = low32((((int64_t(y0) - half) * xyratio) >> 16) + half);
    int64_t X = (x0 >> 4) - (int64_t(screenwidth) << 7), Y = (int64_t(screenheight) << 7) - (y0r >> 4);
    int32_t Ou = low32((Y * Su - X * Pu) >> 28), Ov = low32((X * Pv + Y * Sv) >> 28);
    if (sp.cstat & SPRITE_XFLIP) Pu = -Pu, Su = -Su, Ou = -Ou;

    const uint8_t* block = texelblock(tile, wl, hl);
    if (!block) return;
    rowustep = int32_t(uint32_t(Pu) << 2);
    rowvstep = int32_t(uint32_t(Pv) << 2);
    planeustep = int32_t(uint32_t(Su) << 2);
    planevstep = int32_t(uint32_t(Sv) << 2);
    viewposx = int32_t(uint32_t(Ou) << 22);
    viewposy = int32_t(uint32_t(Ov) << 22);
    planetexture = block;
    drawerushift = wl;
    drawershift = hl;
    fillscreenpolygon(n);
}

}  // namespace

int32_t clippolygon(int32_t count, int32_t outcodes) {
    if (count < 3 || count > MAXPOLYPOINTS) return 0;
    const clipside sides[4] = {
        {0, map.left, 1},
        {1, map.top, 1},
        {0, int32_t((int64_t(viewright) + 1) << 12), -1},
        {1, int32_t((int64_t(viewbottom) + 1) << 12), -1},
    };
    // 0x0A holds the left and top bits, 0x05 right and bottom. Each pair is cut together even if
    // just one bit is set, and a count under three stops the work.
    if (outcodes & 0x0A) {
        count = clipagainst(count, sides[0]);
        if (count >= 3) count = clipagainst(count, sides[1]);
    }
    if (count >= 3 && (outcodes & 0x05)) {
        count = clipagainst(count, sides[2]);
        if (count >= 3) count = clipagainst(count, sides[3]);
    }
    return count >= 3 ? count : 0;
}

void renderoverheadmap(int32_t cx, int32_t cy, int32_t zoom, int32_t angle) {
    beforeworldview = 0;
    std::memset(sectorsdrawn, 0, sizeof(sectorsdrawn));
    angle &= 2047;
    int32_t zs = int32_t(uint32_t(zoom) << 8);
    // Zero would divide below; returning here also leaves the frame unlocked, but sectorsdrawn has
    // already been cleared.
    if (zs == 0) return;
    int64_t c1 = sinetable[(-512 - angle) & 2047], c2 = sinetable[(-angle) & 2047];
    map.cx = cx;
    map.cy = cy;
    map.xv = low32((c2 * zs) >> 8);
    map.yv = low32((c1 * zs) >> 8);
    map.xvr = mulshift<16>(map.xv, yxratio);
    map.yvr = mulshift<16>(map.yv, yxratio);
    map.E = low32((c1 << 28) / zs);
    map.F = low32((c2 << 28) / zs);
    map.left = viewleft << 12;
    map.top = viewtop << 12;
    map.right = (viewright << 12) + 4095;
    map.bottom = (viewbottom << 12) + 4095;

    lockframe();
    int32_t spritecount = 0;
    // The floors go first, gathering sprites as they are drawn, because a floor drawn later could
    // cover a sprite.
    for (int32_t s = 0; s < sectorcount; s++)
        if (seensectors[s >> 3] & (1 << (s & 7))) drawsectorfloor(s, &spritecount);

    sortbyz(spritecount);
    // The list is in rising z, so the walk from the end draws the largest z first and smaller ones
    // over it.
    for (int32_t i = spritecount - 1; i >= 0; i--) drawmapfloorsprite(visiblesprites[i].parent);
    unlockframe();
}
