// Walls, floors and ceilings of a bunch.
#include "glrender/bunch.h"

#include <algorithm>
#include <cmath>

#include "engine/geometry.h"
#include "engine/internal.h"
#include "engine/tiles.h"
#include "glrender/coverage.h"
#include "glrender/fog.h"
#include "glrender/glstate.h"
#include "glrender/polydraw.h"
#include "glrender/sectorvisit.h"
#include "glrender/sky.h"
#include "platform/glcaps.h"

namespace {

// One end of a segment after the near-plane cut.
struct segend {
    double depth, lateral;  // in the view's frame
    double x, y;            // world point
    double k;               // position along the wall, 0 at its start
    double sx;              // screen x
    double f;               // screen rows per height unit
    int32_t ceil, floor;    // the bunch sector's plane heights there
};

// The view's frame: depth = dx cosr + dy sinr, lateral = dy c - dx s.
struct viewframe {
    double cosr, sinr, c, s, det;
};

// Pairs the view's two directions with the determinant that inverts them: dx = (depth c - lateral
// sinr) / det and dy = (depth s + lateral cosr) / det. A zero determinant becomes 1e-30 so that
// the callers do not divide by zero.
viewframe frame() {
    viewframe v{polycosrange, polysinrange, polycos, polysin, 0};
    v.det = v.cosr * v.c + v.sinr * v.s;
    if (v.det == 0) v.det = 1e-30;
    return v;
}

// Smallest power of two not below h: 65 gives 128 and 64 stays 64. Zero and negative heights give
// 1, and the cap at 1 << 30 keeps the shift from overflowing.
int32_t pow2atleast(int32_t h) {
    int32_t p = 1;
    while (p < h && p < (1 << 30)) p <<= 1;
    return p;
}

void fogfor(int32_t tile, int32_t shade, int32_t visibility, int32_t pal) {
    if (rendermode == 3 && !glnofog) polysetfog(tile, shade, visibility, pal);
}

// Texture coordinates of a floor or ceiling as linear functions of world
// x and y: s = sx X + sy Y + s0 and t likewise.
struct worldtexture {
    double sx, sy, s0, tx, ty, t0;
};

// Builds the mapping, then applies stretch, swap, flips and pan in that order. The stretch has to
// come while t is still the axis across the first wall, and the pan comes last so that a flip does
// not mirror it.
worldtexture planetexture(const sectorrecord& sec, int32_t flags, int32_t tile, int32_t panx, int32_t pany,
                          int32_t slope) {
    double div = (flags & PLANE_DOUBLE) ? 8.0 : 16.0;
    worldtexture a{1 / div, 0, 0, 0, -1 / div, 0};
    if (flags & PLANE_ALIGNED) {
        const wallrecord& q = walls[std::clamp<int32_t>(sec.firstwall, 0, MAXWALLS - 1)];
        const wallrecord& n = walls[std::clamp<int32_t>(q.nextpoint, 0, MAXWALLS - 1)];
        double ux = double(n.x) - q.x, uy = double(n.y) - q.y, len = std::sqrt(ux * ux + uy * uy);
        // A first wall of no length has no direction, so the x axis stands in for it instead of a
        // division by zero.
        if (len > 0) {
            ux /= len;
            uy /= len;
        } else {
            ux = 1;
            uy = 0;
        }
        // s0 = ((X - Qx) ux + (Y - Qy) uy) / div; t0 = ((Y - Qy) ux - (X - Qx) uy) / div.
        a = {ux / div, uy / div, -(q.x * ux + q.y * uy) / div, -uy / div, ux / div, -(q.y * ux - q.x * uy) / div};
    }
    double stretch = 1.0;
    // The length along an incline that rises slope / 4096 per unit: a slope of 3072 is 0.75, and
    // sqrt(1 + 0.5625) stretches by 1.25.
    if ((flags & PLANE_ALIGNED) && (flags & PLANE_SLOPED)) stretch = std::sqrt(1.0 + std::pow(slope / 4096.0, 2));
    // The axis across the first wall is t before the swap.
    a.tx *= stretch;
    a.ty *= stretch;
    a.t0 *= stretch;
    // The pan on the stretched axis is divided by the stretch. That axis is t at first and s after
    // a swap, so the factor has to move with it.
    double panacross = 1.0 / stretch;
    worldtexture r = a;
    double spanfactor = 1.0, tpanfactor = panacross;
    if (flags & PLANE_SWAPXY) {
        r = {a.tx, a.ty, a.t0, a.sx, a.sy, a.s0};
        spanfactor = panacross;
        tpanfactor = 1.0;
    }
    if (flags & PLANE_FLIPX) r.sx = -r.sx, r.sy = -r.sy, r.s0 = -r.s0;
    if (flags & PLANE_FLIPY) r.tx = -r.tx, r.ty = -r.ty, r.t0 = -r.t0;
    // The low four bits hold the width's log, the high four the height's. With 0x76 the tile
    // counts as 64 by 128, so a panx of 128 shifts s by 64 * 128 / 256 = 32 when its factor is 1.
    uint8_t logs = tilesizelog2[tile];
    r.s0 += double(panx) * double(1 << (logs & 15)) / 256.0 * spanfactor;
    r.t0 += double(pany) * double(1 << (logs >> 4)) / 256.0 * tpanfactor;
    return r;
}

// Sets the planes of a floor or ceiling (not parallax) before its clip.
void setplaneplanes(int32_t s, bool floor, int32_t tile, const segend& e1, const segend& e2) {
    const sectorrecord& sec = sectors[s];
    int32_t flags = floor ? sec.floorflags : sec.ceilingflags;
    int32_t panx = floor ? sec.floorpanx : sec.ceilingpanx, pany = floor ? sec.floorpany : sec.ceilingpany;
    int32_t slope = floor ? sec.floorslope : sec.ceilingslope;
    worldtexture tex = planetexture(sec, flags, tile, panx, pany, slope);
    polyplane d;
    if (!(flags & PLANE_SLOPED)) {
        double height = floor ? sec.floorheight : sec.ceilingheight;
        // A level plane's divisor depends on the screen row alone: polyaspect (y - polyhalfy) /
        // (height - viewposz). With the eye exactly at the plane's height a tiny difference
        // replaces zero.
        double denom = height - viewposz;
        if (denom == 0) denom = 1e-6;
        double zs = polyaspect / denom;
        d = {0, zs, -zs * polyhalfy};
    } else {
        // The plane through three of its points: the two ends and the
        // start moved across the wall by the wall's own length.
        double x3 = e1.x + (e2.y - e1.y), y3 = e1.y - (e2.x - e1.x);
        // Only when both ends coincide. The determinant below is then still zero, so a and b stay
        // 0 and the plane is level at z1.
        if (x3 == e1.x && y3 == e1.y) x3 += 1;
        auto height = [&](double x, double y) {
            // The moved point can lie far outside the map, and converting a double beyond the
            // range of int32 is undefined, so it is clamped first.
            int32_t xi = int32_t(std::clamp(x, -2147483647.0, 2147483647.0));
            int32_t yi = int32_t(std::clamp(y, -2147483647.0, 2147483647.0));
            return double(floor ? floorheightat(s, xi, yi) : ceilingheightat(s, xi, yi));
        };
        double z1 = floor ? e1.floor : e1.ceil, z2 = floor ? e2.floor : e2.ceil, z3 = height(x3, y3);
        double ax = e2.x - e1.x, ay = e2.y - e1.y, bx = x3 - e1.x, by = y3 - e1.y;
        // Solves z = a x + b y + c from the height differences at the two other points; c then
        // follows from the first point.
        double det = ax * by - ay * bx;
        double a = 0, b = 0;
        if (det != 0) {
            a = ((z2 - z1) * by - (z3 - z1) * ay) / det;
            b = ((z3 - z1) * ax - (z2 - z1) * bx) / det;
        }
        d = polyplaneofsurface(a, b, z1 - a * e1.x - b * e1.y);
    }
    polysetworldtexture(d, tex.sx, tex.sy, tex.s0, tex.tx, tex.ty, tex.t0);
}

// Sets the wall planes for a part drawn with a tile anchored at anchorz.
void setwallplanes(const segend& e1, const segend& e2, int32_t tile, int32_t scalex, int32_t panx, int32_t scaley,
                   int32_t pany, double anchorz, bool topanchored, bool xflip, bool yflip) {
    // Along a wall the reciprocal of the depth is linear in screen x, and so is a texture
    // coordinate times it; the two ends therefore fix each plane. The ends must differ in sx,
    // which drawsegment checks before it calls.
    double d1 = polyaspect * e1.f, d2 = polyaspect * e2.f;
    polydstepx = (e1.f - e2.f) * polyaspect / (e1.sx - e2.sx);
    polyd0 = polyaspect * e1.f - polydstepx * e1.sx;
    polydstepy = 0;

    // k runs from 0 to 1 over the uncut wall, so a near-plane cut does not shift the pattern. A
    // scalex of 8 puts 64 texels across the whole wall, plus the pan.
    double s1 = 8.0 * scalex * (xflip ? 1 - e1.k : e1.k) + panx;
    double s2 = 8.0 * scalex * (xflip ? 1 - e2.k : e2.k) + panx;
    polyustepx = (s2 * d2 - s1 * d1) / (e2.sx - e1.sx);
    polyustepy = 0;
    polyu0 = s1 * d1 - polyustepx * e1.sx;

    int32_t h = tileheights[tile];
    int32_t p = pow2atleast(std::max(h, 1));
    int32_t pan = pany;
    if (topanchored) {
        // Takes the padding between the tile's height and the power of two out of a large pan. For
        // h = 96, p is 128 and e is 32 * 255 / 128 = 63, so a pany of 200 becomes 137 while 193
        // stays.
        int32_t e = (p - h) * 255 / p;
        if (pany > 256 - e) pan = pany - e;
    }
    double vs = scaley / 2048.0;
    // The vertical coordinate at the eye's height, in texels. Rows away from polyhalfy add the
    // scaled height through polyvstepy, and a flip negates the whole numerator, pan included.
    double c = (viewposz - anchorz) * vs + double(p) * pan / 256.0;
    double sign = yflip ? -1.0 : 1.0;
    polyvstepx = sign * c * polydstepx;
    polyvstepy = sign * polyaspect * vs;
    polyv0 = sign * (c * polyd0 - polyhalfy * polyaspect * vs);
}

// Cuts and projects one wall, then closes the floor below it, the ceiling above it and the wall
// parts in turn. The order matters: the walls take whatever the two planes left open, and the
// sector beyond can only be seen through what the walls leave.
void drawsegment(int32_t z, int32_t s) {
    int32_t w = scanwalls[z];
    const wallrecord& wal = walls[w];
    const wallrecord& nxt = walls[std::clamp<int32_t>(wal.nextpoint, 0, MAXWALLS - 1)];
    const sectorrecord& sec = sectors[s];
    int32_t ns = wal.othersector >= 0 && wal.othersector < sectorcount ? wal.othersector : -1;

    segend e1{}, e2{};
    double dx1 = double(wal.x) - viewposx, dy1 = double(wal.y) - viewposy;
    double dx2 = double(nxt.x) - viewposx, dy2 = double(nxt.y) - viewposy;
    double depth1 = dx1 * polycosrange + dy1 * polysinrange, depth2 = dx2 * polycosrange + dy2 * polysinrange;
    double lat1 = dy1 * polycos - dx1 * polysin, lat2 = dy2 * polycos - dx2 * polysin;
    if (depth1 < 1 && depth2 < 1) return;
    e1 = {depth1, lat1, double(wal.x), double(wal.y), 0, 0, 0, 0, 0};
    e2 = {depth2, lat2, double(nxt.x), double(nxt.y), 1, 0, 0, 0, 0};
    if (depth1 < 1 || depth2 < 1) {
        // One depth is below 1 and the other is not, so the divisor cannot be zero. Depths of -3
        // and 5 give k = 4 / 8 = 0.5. k counts from the wall's start whichever end is moved.
        double k = (1 - depth1) / (depth2 - depth1);
        segend& e = depth1 < 1 ? e1 : e2;
        e.depth = 1;
        e.lateral = lat1 + (lat2 - lat1) * k;
        e.x = wal.x + (double(nxt.x) - wal.x) * k;
        e.y = wal.y + (double(nxt.y) - wal.y) * k;
        e.k = k;
    }
    for (segend* e : {&e1, &e2}) {
        e->sx = polyhalfx * e->lateral / e->depth + polyhalfx;
        e->f = polyxscale / e->depth;
        planeheightsat(s, int32_t(e->x), int32_t(e->y), &e->ceil, &e->floor);
    }
    // Drops walls that run right to left or have no width on screen. Written as a negation, the
    // test also drops ends that are not numbers.
    if (!(e1.sx < e2.sx)) return;
    // A greater height lands lower on the screen, so heights grow downwards.
    auto screeny = [&](double height, const segend& e) { return (height - viewposz) * e.f + polyhalfy; };
    double cy1 = screeny(e1.ceil, e1), cy2 = screeny(e2.ceil, e2);
    double fy1 = screeny(e1.floor, e1), fy2 = screeny(e2.floor, e2);
    float sx1 = float(e1.sx), sx2 = float(e2.sx);

    // Floor.
    int32_t tile = polysurfacetile(sec.floorpic);
    drawtile = int16_t(tile);
    drawshade = sec.floorshade;
    drawpal = sec.floorpal;
    drawflags = sec.floorflags;
    if (!(sec.floorflags & PLANE_PARALLAX)) {
        setplaneplanes(s, true, tile, e1, e2);
        coverdrawmethod = (sec.floorflags >> 7) & 3;
        // With the eye at or below the floor its upper side cannot be seen. The area is still
        // closed, but nothing is drawn there.
        if (floorheightat(s, viewposx, viewposy) <= viewposz) coverdrawmethod = -1;
        fogfor(sec.ceilingpic, sec.ceilingshade, sec.shadeadjust, sec.ceilingpal);
        polywholetile = 0;
        coverclip(sx1, float(fy1), sx2, float(fy2));
        coverdrawmethod = 0;
    } else if (ns < 0 || !(sectors[ns].floorflags & PLANE_PARALLAX)) {
        // When the neighbour's floor is parallax too, nothing is closed here and the area stays
        // open for what lies behind the portal.
        polydrawsky(s, true, sx1, float(fy1), sx2, float(fy2));
    }

    // Ceiling.
    tile = polysurfacetile(sec.ceilingpic);
    drawtile = int16_t(tile);
    drawshade = sec.ceilingshade;
    drawpal = sec.ceilingpal;
    drawflags = sec.ceilingflags;
    if (!(sec.ceilingflags & PLANE_PARALLAX)) {
        setplaneplanes(s, false, tile, e1, e2);
        coverdrawmethod = (sec.ceilingflags >> 7) & 3;
        if (ceilingheightat(s, viewposx, viewposy) >= viewposz) coverdrawmethod = -1;
        polywholetile = 0;
        // Handing the ends over from right to left makes coverclip close the area above the line.
        coverclip(sx2, float(cy2), sx1, float(cy1));
        coverdrawmethod = 0;
    } else if (ns < 0 || !(sectors[ns].ceilingflags & PLANE_PARALLAX)) {
        polydrawsky(s, false, sx1, float(cy1), sx2, float(cy2));
    }

    // Walls.
    polywholetile = 1;
    coverdrawmethod = 0;
    auto solid = [&](int32_t picnum, double anchor, bool topanchored) {
        int32_t t = polysurfacetile(picnum);
        drawtile = int16_t(t);
        drawshade = wal.shade;
        drawpal = wal.pal;
        setwallplanes(e1, e2, t, wal.scalex, wal.panx, wal.scaley, wal.pany, anchor, topanchored,
                      wal.cstat & WALL_XFLIP, wal.cstat & WALL_YFLIP);
        fogfor(picnum, drawshade, sec.shadeadjust, sec.floorpal);
        // The line lies far above the screen, so everything still open between the two ends is
        // drawn and closed.
        coverclip(sx1, -10000.0f, sx2, -10000.0f);
    };
    bool bottomanchor = wal.cstat & WALL_ALIGNBOTTOM;
    if (ns < 0) {
        solid(wal.picnum, bottomanchor ? sec.floorheight : sec.ceilingheight, !bottomanchor);
    } else {
        const sectorrecord& nsec = sectors[ns];
        int32_t nc1, nf1, nc2, nf2;
        planeheightsat(ns, int32_t(e1.x), int32_t(e1.y), &nc1, &nf1);
        planeheightsat(ns, int32_t(e2.x), int32_t(e2.y), &nc2, &nf2);
        double ncy1 = screeny(nc1, e1), ncy2 = screeny(nc2, e2), nfy1 = screeny(nf1, e1), nfy2 = screeny(nf2, e2);

        // Masked walls are only noted here by their scan index. A one-way wall is not noted, since
        // it is drawn as solid below.
        if ((wal.cstat & WALL_MASKED) && !(wal.cstat & WALL_ONEWAY) && maskedwallcount < MAXSCANS)
            maskedwalls[maskedwallcount++] = int16_t(z);

        // The neighbour's ceiling is lower on screen at one end at least, so a wall part hangs
        // above the opening. Between two parallax ceilings it is left out.
        if ((cy1 < ncy1 || cy2 < ncy2) &&
            !((sec.ceilingflags & PLANE_PARALLAX) && (nsec.ceilingflags & PLANE_PARALLAX))) {
            int32_t t = polysurfacetile(wal.picnum);
            drawtile = int16_t(t);
            drawshade = wal.shade;
            drawpal = wal.pal;
            setwallplanes(e1, e2, t, wal.scalex, wal.panx, wal.scaley, wal.pany,
                          bottomanchor ? sec.ceilingheight : nsec.ceilingheight, bottomanchor,
                          wal.cstat & WALL_XFLIP, wal.cstat & WALL_YFLIP);
            fogfor(wal.picnum, drawshade, sec.shadeadjust, sec.floorpal);
            coverclip(sx2, float(ncy2), sx1, float(ncy1));
        }
        if ((nfy1 < fy1 || nfy2 < fy2) &&
            !((sec.floorflags & PLANE_PARALLAX) && (nsec.floorflags & PLANE_PARALLAX))) {
            // With the swap flag the picture, shade, palette, pans, vertical flip and alignment
            // come from the wall on the other side, while the scales and the horizontal flip stay
            // with this wall.
            const wallrecord& src = (wal.cstat & WALL_BOTTOMSWAP) && wal.otherwall >= 0 && wal.otherwall < MAXWALLS
                                        ? walls[wal.otherwall]
                                        : wal;
            bool srcbottom = src.cstat & WALL_ALIGNBOTTOM;
            int32_t t = polysurfacetile(src.picnum);
            drawtile = int16_t(t);
            drawshade = src.shade;
            drawpal = src.pal;
            setwallplanes(e1, e2, t, wal.scalex, src.panx, wal.scaley, src.pany,
                          srcbottom ? sec.ceilingheight : nsec.floorheight, !srcbottom, wal.cstat & WALL_XFLIP,
                          src.cstat & WALL_YFLIP);
            fogfor(src.picnum, drawshade, sec.shadeadjust, sec.floorpal);
            coverclip(sx1, float(nfy1), sx2, float(nfy2));
        }
        if (wal.cstat & WALL_ONEWAY)
            solid(wal.maskpicnum, bottomanchor ? sec.ceilingheight : nsec.ceilingheight, !bottomanchor);
    }

    // One bit per sector: sector 21 is bit 5 of byte 2. The visit comes after every clip of this
    // wall, so coveropen sees only what the opening itself leaves.
    if (ns >= 0 && !(sectorsdrawn[ns >> 3] & (1 << (ns & 7))) && coveropen(sx1, sx2)) polyvisitsector(ns);
}

}  // namespace

int32_t polysurfacetile(int32_t picnum) {
    int32_t tile = polyvalidtile(picnum);
    // The animation offset can lead out of the tile table, so the sum is checked again.
    return polyvalidtile(tile + polytileanimoffset(tile));
}

polyplane polyplaneofsurface(double a, double b, double c) {
    // (z - viewposz) d = polyaspect (y - polyhalfy) on the surface, with
    // z - viewposz = a dx + b dy + e and dx d, dy d linear in screen x.
    viewframe v = frame();
    // With d = k / depth, depth times d is the constant k and lateral times d is k (x / hx - 1).
    // Putting both through the inverse of the view's frame gives the two planes below.
    double k = polyaspect * polyxscale, hx = polyhalfx != 0 ? polyhalfx : 1;
    double e = a * viewposx + b * viewposy + c - viewposz;
    // e is the plane's height above or below the eye; zero means that the eye lies in the plane.
    if (e == 0) e = 1e-6;
    polyplane dxd{-v.sinr * k / (hx * v.det), 0, (v.c * k + v.sinr * k) / v.det};
    polyplane dyd{v.cosr * k / (hx * v.det), 0, (v.s * k - v.cosr * k) / v.det};
    return {(-a * dxd.dx - b * dyd.dx) / e, polyaspect / e,
            (-polyaspect * polyhalfy - a * dxd.c - b * dyd.c) / e};
}

void polysetworldtexture(const polyplane& d, double sx, double sy, double s0, double tx, double ty, double t0,
                         double farther) {
    viewframe v = frame();
    double k = polyaspect * polyxscale / farther, hx = polyhalfx != 0 ? polyhalfx : 1;
    // World offsets from the camera times d.
    polyplane dxd{-v.sinr * k / (hx * v.det), 0, (v.c * k + v.sinr * k) / v.det};
    polyplane dyd{v.cosr * k / (hx * v.det), 0, (v.s * k - v.cosr * k) / v.det};
    polydstepx = d.dx;
    polydstepy = d.dy;
    polyd0 = d.c;
    // g is the coordinate at the camera. Its numerator is g times the divisor plus the offsets'
    // planes, and as those do not change with the row, only g reaches the y step.
    double g = sx * viewposx + sy * viewposy + s0;
    polyustepx = g * d.dx + sx * dxd.dx + sy * dyd.dx;
    polyustepy = g * d.dy;
    polyu0 = g * d.c + sx * dxd.c + sy * dyd.c;
    g = tx * viewposx + ty * viewposy + t0;
    polyvstepx = g * d.dx + tx * dxd.dx + ty * dyd.dx;
    polyvstepy = g * d.dy;
    polyv0 = g * d.c + tx * dxd.c + ty * dyd.c;
}

void polydrawbunch(int32_t bunch) {
    if (bunch < 0 || bunch >= bunchcount) return;
    int32_t z = bunchheads[bunch];
    if (z < 0 || z >= scancount) return;
    int32_t s = scansectors[z];
    if (s < 0 || s >= sectorcount) return;
    // The sector of the first scan serves for the whole bunch. The step limit ends the walk even
    // if the links form a ring, and an overflow of the coverage stops it early.
    for (int32_t steps = 0; z >= 0 && z < scancount && steps < MAXSCANS; steps++, z = scannext[z]) {
        if (coveroverflow) return;
        drawsegment(z, s);
    }
}
