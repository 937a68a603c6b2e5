// Masked walls and sprites; see sprites.h.
#include "glrender/sprites.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/engine.h"
#include "engine/geometry.h"
#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/sprites.h"
#include "engine/tiles.h"
#include "engine/world.h"
#include "glrender/fog.h"
#include "glrender/glstate.h"
#include "glrender/models.h"
#include "glrender/polydraw.h"
#include "glrender/textures.h"
#include "glrender/voxels.h"
#include "platform/glcaps.h"

namespace {

// The mask tile never drawn as a masked wall.
constexpr int32_t kNoMaskTile = 664;

// The offset is a signed byte: 0xF0 in bits 8 to 15 means -16. The row offset below sits in bits
// 16 to 23.
inline int32_t tilexoffset(int32_t tile) { return int8_t((tileanims[tile] >> 8) & 255); }
inline int32_t tileyoffset(int32_t tile) { return int8_t((tileanims[tile] >> 16) & 255); }

// Camera space of a point relative to the camera: depth and lateral offset.
struct campoint {
    float depth, lateral;
};
// Depth uses the range-scaled sine and cosine and lateral the plain ones, so callers project with
// lateral * polyhalfx / depth + polyhalfx: lateral equal to depth lands on the right border, minus
// depth on the left.
campoint tocamera(float dx, float dy) {
    return {dy * polysinrange + dx * polycosrange, dy * polycos - dx * polysin};
}

// Clips a segment with ends a and b against depth 1, giving the fractions
// t0 and t1 along it where the kept part starts and ends.
void nearclip(campoint* a, campoint* b, float* t0, float* t1) {
    // Both fractions refer to the unclipped segment, so the ends are saved before either is moved.
    // At least one end must have depth 1 or more, which callers check first; otherwise the
    // division may be by zero.
    const campoint oa = *a, ob = *b;
    *t0 = 0.0f;
    *t1 = 1.0f;
    // With depths -1 and 3 the kept part starts at t0 = 2 / 4 = 0.5.
    if (oa.depth < 1.0f) {
        *t0 = (1.0f - oa.depth) / (ob.depth - oa.depth);
        a->lateral = oa.lateral + (ob.lateral - oa.lateral) * *t0;
        a->depth = 1.0f;
    }
    if (ob.depth < 1.0f) {
        *t1 = (1.0f - oa.depth) / (ob.depth - oa.depth);
        b->lateral = oa.lateral + (ob.lateral - oa.lateral) * *t1;
        b->depth = 1.0f;
    }
}

// Keeps the part of a polygon on one side of the line through (ax, ay) and
// (bx, by), ax < bx: below it on screen (larger y) when below is set, else
// above it.
int32_t clipline(double* x, double* y, int32_t n, double ax, double ay, double bx, double by, bool below) {
    // Each point adds at most two to the output, so stopping at 14 keeps within 16. The caller's
    // arrays need room for the result too, since it is copied back over them.
    double ox[16], oy[16];
    int32_t m = 0;
    // This needs ax and bx to differ; polydrawmaskwall makes sure by rejecting walls whose sx1 is
    // not less than sx2.
    const double slope = (by - ay) / (bx - ax);
    auto side = [&](int32_t i) {
        double f = y[i] - (ay + (x[i] - ax) * slope);
        return below ? f : -f;
    };
    for (int32_t i = 0; i < n && m < 14; i++) {
        int32_t j = (i + 1) % n;
        double si = side(i), sj = side(j);
        // Points on the line itself count as kept. Fewer than 3 points at the end means nothing is
        // left to draw.
        if (si >= 0) ox[m] = x[i], oy[m++] = y[i];
        if ((si >= 0) != (sj >= 0)) {
            // The signs differ here, so the divisor is not zero. Distances 3 and -1 cut at 3 / 4
            // of the edge.
            double t = si / (si - sj);
            ox[m] = x[i] + (x[j] - x[i]) * t;
            oy[m++] = y[i] + (y[j] - y[i]) * t;
        }
    }
    std::memcpy(x, ox, sizeof(double) * size_t(m));
    std::memcpy(y, oy, sizeof(double) * size_t(m));
    return m;
}

bool nomodel(const spriterecord& s) {
    return s.parent >= 0 && s.parent < MAXSPRITEEXTRAS && (spriteextras[s.parent].flags & SPRITEEXTRA_NOMODEL);
}

// Draws an upright rectangle facing the viewer. The whole picture has one depth, so it is dropped
// at depth 1 instead of clipped, and its divisor is constant over the screen.
void drawfacesprite(const spriterecord& s, int32_t tile, int32_t xoff, int32_t yoff, int32_t method) {
    const float dx = float(s.x - viewposx), dy = float(s.y - viewposy);
    const campoint p = tocamera(dx, dy);
    if (p.depth <= 1.0f) return;
    const double r = 1.0 / p.depth;
    const double f = viewwidth * r / 160.0;
    // Screen pixels per texel across and down.
    const double w = s.scalex * f, h = s.scaley * f * yxratio / 65536.0;
    const int32_t tw = tilewidths[tile], th = tileheights[tile];
    double cx = p.lateral * polyhalfx * r + polyhalfx - xoff * w;
    // An odd width is moved half a texel, so 5 columns lie 2 to the left and 3 to the right of the
    // sprite's point.
    if (tw & 1) cx += w / 2;
    const double by = (s.z - viewposz) * polyxscale * r + polyhalfy - yoff * h;
    double left = cx - tw * w / 2, right = cx + tw * w / 2;
    const double H = th * h;
    // Bit 0x80 centres the picture on the sprite's point; otherwise the picture stands on it.
    double top = (s.cstat & 0x80) ? by - H / 2 : by - H, bottom = (s.cstat & 0x80) ? by + H / 2 : by;

    polydstepx = polydstepy = 0.0;
    polyd0 = r * polywidthrange;
    polyustepy = polyvstepx = 0.0;
    // Bit 4 starts the columns at the right edge and lets them run left. The 0.001 margin on each
    // side keeps the texture position just inside the tile at the very edges, so no column from
    // the opposite side shows.
    if (s.cstat & 4) {
        polyustepx = tw * polyd0 / (left - right - 0.002);
        polyu0 = -(right + 0.001) * polyustepx;
    } else {
        polyustepx = tw * polyd0 / (right - left + 0.002);
        polyu0 = -(left - 0.001) * polyustepx;
    }
    if (s.cstat & 8) {
        polyvstepy = th * polyd0 / (top - bottom - 0.002);
        polyv0 = -(bottom + 0.001) * polyvstepy;
    } else {
        polyvstepy = th * polyd0 / (bottom - top + 0.002);
        polyv0 = -(top - 0.001) * polyvstepy;
    }
    // The edges move only after the texture planes are fixed, so the picture is cut at the ceiling
    // or floor, not squeezed. Sloped planes are left out, as one height does not describe them.
    if (s.sector >= 0 && s.sector < sectorcount) {
        const sectorrecord& sec = sectors[s.sector];
        if (!(sec.ceilingflags & (PLANE_PARALLAX | PLANE_SLOPED)))
            top = std::max(top, (sec.ceilingheight - viewposz) * polyxscale * r + polyhalfy);
        if (!(sec.floorflags & (PLANE_PARALLAX | PLANE_SLOPED)))
            bottom = std::min(bottom, (sec.floorheight - viewposz) * polyxscale * r + polyhalfy);
    }
    double x[4] = {left, right, right, left}, y[4] = {top, top, bottom, bottom};
    polydrawpoly(4, x, y, method);
}

// Draws a flat upright picture that stands at its own angle. The ends are clipped in camera space,
// then the texture planes are solved from the two projected ends. It changes s.z in the caller's
// record, so a second call with the same record would apply the offset again.
void drawwallsprite(spriterecord& s, int32_t tile, int32_t xoff, int32_t yoff, int32_t method) {
    if (s.cstat & 4) xoff = -xoff;
    if (s.cstat & 8) yoff = -yoff;
    const int32_t tw = tilewidths[tile], th = tileheights[tile];
    // World movement per texel along the picture, at a right angle to the sprite's angle. With
    // table peak 16384 and scalex 64 that is 16 units per texel.
    const float ex = sinetable[s.ang & 2047] * s.scalex / 65536.0f;
    const float ey = sinetable[(s.ang - 512) & 2047] * s.scalex / 65536.0f;
    const float dx = float(s.x - viewposx), dy = float(s.y - viewposy);
    const float x1 = dx - float(tw / 2 + xoff) * ex, y1 = dy - float(tw / 2 + xoff) * ey;
    const float x2 = x1 + tw * ex, y2 = y1 + tw * ey;
    campoint a = tocamera(x1, y1), b = tocamera(x2, y2);
    if (a.depth <= 1.0f && b.depth <= 1.0f) return;
    float t0, t1;
    nearclip(&a, &b, &t0, &t1);

    // One texel is 4 * scaley height units and z grows downwards, so a positive offset raises the
    // picture.
    s.z -= 4 * yoff * s.scaley;
    // Moves the bottom down by half the height to centre the picture. For 5 rows it is 10 + 2 = 12
    // times scaley, which is 3 texels below the point and 2 above.
    if (s.cstat & 0x80) {
        s.z += th * 2 * s.scaley;
        if (th & 1) s.z += 2 * s.scaley;
    }
    const double zbottom = s.z, ztop = double(s.z) - 4.0 * th * s.scaley;
    double sx1 = a.lateral * polyhalfx / a.depth + polyhalfx, sx2 = b.lateral * polyhalfx / b.depth + polyhalfx;
    // A picture seen exactly edge-on has no width, and the planes below divide by sx1 - sx2.
    if (sx1 == sx2) return;
    const double q1 = polyxscale / a.depth, q2 = polyxscale / b.depth;
    double top1 = (ztop - viewposz) * q1 + polyhalfy, top2 = (ztop - viewposz) * q2 + polyhalfy;
    double bottom1 = (zbottom - viewposz) * q1 + polyhalfy, bottom2 = (zbottom - viewposz) * q2 + polyhalfy;
    if (top1 == bottom1) return;

    const double A = polyaspect;
    // One over depth is linear along the screen, so the plane follows from its values q1 * A at
    // sx1 and q2 * A at sx2.
    polydstepx = (q1 - q2) * A / (sx1 - sx2);
    polyd0 = q1 * A - sx1 * polydstepx;
    // The clip fractions become the texture ends: if near clipping removed the first quarter,
    // columns start at 0.25 * tw instead of 0.
    double u0 = t0, u1 = t1;
    if (s.cstat & 4) u0 = 1.0 - u0, u1 = 1.0 - u1;
    polyustepx = (u0 * q1 - q2 * u1) * A * tw / (sx1 - sx2);
    polyu0 = u0 * q1 * A * tw - sx1 * polyustepx;
    // Scales the row plane so that it is 0 along the top edge and th times the divisor along the
    // bottom edge; the flipped case swaps the two edges.
    const double k = ((sx1 * polydstepx + polyd0) * th) / ((top1 - bottom1) * (sx1 - sx2));
    if (s.cstat & 8) {
        polyvstepx = (bottom2 - bottom1) * k;
        polyvstepy = (sx1 - sx2) * k;
        polyv0 = -(sx1 * polyvstepx) - bottom1 * polyvstepy;
    } else {
        polyvstepx = (top1 - top2) * k;
        polyvstepy = (sx2 - sx1) * k;
        polyv0 = -(sx1 * polyvstepx) - top1 * polyvstepy;
    }
    polydstepy = polyustepy = 0.0;

    if (s.sector >= 0 && s.sector < sectorcount) {
        const sectorrecord& sec = sectors[s.sector];
        if (!(sec.ceilingflags & PLANE_PARALLAX) && ztop < sec.ceilingheight) {
            top1 = (sec.ceilingheight - viewposz) * q1 + polyhalfy;
            top2 = (sec.ceilingheight - viewposz) * q2 + polyhalfy;
        }
        if (!(sec.floorflags & PLANE_PARALLAX) && sec.floorheight < zbottom) {
            bottom1 = (sec.floorheight - viewposz) * q1 + polyhalfy;
            bottom2 = (sec.floorheight - viewposz) * q2 + polyhalfy;
        }
    }
    // The ends are in reverse order when the picture is seen from behind, where bit 0x40 hides it.
    // Swapping keeps the point order; the texture planes depend only on screen position and need
    // no change.
    if (sx2 < sx1) {
        if (s.cstat & 0x40) return;
        std::swap(sx1, sx2);
        std::swap(top1, top2);
        std::swap(bottom1, bottom2);
    }
    double x[4] = {sx1, sx2, sx2, sx1}, y[4] = {top1, top2, bottom2, bottom1};
    polydrawpoly(4, x, y, method);
}

// Draws a picture lying level at the sprite's height. The corners are built in the world, clipped,
// then projected; the texture planes come from the world position of corner 0, not from the
// clipped points.
void drawfloorsprite(const spriterecord& s, int32_t tile, int32_t xoff, int32_t yoff, int32_t method) {
    // With bit 0x40 only one side shows: the upper side when bit 8 is clear, the lower side when
    // it is set. z grows downwards, so viewposz > s.z means the camera is below.
    if ((s.cstat & 0x40) && ((viewposz > s.z) == !(s.cstat & 8))) return;
    if (s.cstat & 4) xoff = -xoff;
    if (s.cstat & 8) yoff = -yoff;
    const int32_t tw = tilewidths[tile], th = tileheights[tile];
    const double height = double(s.z) - viewposz;
    // At eye level the picture is a line, and polydstepy below divides by height.
    if (height == 0.0) return;
    const double sn = sinetable[s.ang & 2047] / 16384.0, cs = sinetable[(s.ang + 512) & 2047] / 16384.0;
    const double rx = sn, ry = -cs, fx = cs, fy = sn;
    const double R = (tw / 2 + xoff) * s.scalex / 4.0, L = (tw / 2 - xoff) * s.scalex / 4.0;
    const double U = (th / 2 + yoff) * s.scaley / 4.0, D = (th / 2 - yoff) * s.scaley / 4.0;
    const double px = double(s.x) - viewposx, py = double(s.y) - viewposy;
    double kx[4] = {px + R * rx + U * fx, px - L * rx + U * fx, px - L * rx - D * fx, px + R * rx - D * fx};
    double ky[4] = {py + R * ry + U * fy, py - L * ry + U * fy, py - L * ry - D * fy, py + R * ry - D * fy};
    // Corner 0 is the texture origin and must be saved before the swap, which would put another
    // corner in its place.
    const double k1x = kx[0], k1y = ky[0];
    // From below, the corners go round the other way on screen; swapping them restores the order.
    if (s.z < viewposz) {
        std::swap(kx[0], kx[3]), std::swap(ky[0], ky[3]);
        std::swap(kx[1], kx[2]), std::swap(ky[1], ky[2]);
    }

    // Clip against depth 1 in camera space.
    double cd[4], cl[4], od[8], ol[8];
    for (int32_t i = 0; i < 4; i++) {
        campoint c = tocamera(float(kx[i]), float(ky[i]));
        cd[i] = c.depth, cl[i] = c.lateral;
    }
    int32_t n = 0;
    // Cutting four corners by one line leaves at most five points, within the arrays of 8. New
    // points get depth exactly 1.
    for (int32_t i = 0; i < 4; i++) {
        int32_t j = (i + 1) & 3;
        if (cd[i] >= 1.0) od[n] = cd[i], ol[n++] = cl[i];
        if ((cd[i] >= 1.0) != (cd[j] >= 1.0)) {
            double t = (1.0 - cd[i]) / (cd[j] - cd[i]);
            od[n] = 1.0;
            ol[n++] = cl[i] + (cl[j] - cl[i]) * t;
        }
    }
    if (n < 3) return;
    double x[8], y[8];
    for (int32_t i = 0; i < n; i++) {
        x[i] = ol[i] * polyhalfx / od[i] + polyhalfx;
        y[i] = height * polyxscale / od[i] + polyhalfy;
    }

    // On the plane, a screen point of depth Z and lateral offset B lies at the
    // world offset whose camera coordinates are (Z / range, B); texture
    // coordinates are linear in those, and Z = aspect * xscale / d.
    const double A = polyaspect;
    polydstepx = 0.0;
    // A point at depth Z is height * polyxscale / Z rows from polyhalfy, so 1 / Z depends on the
    // row alone.
    polydstepy = A / height;
    polyd0 = -polydstepy * polyhalfy;
    const double c = polycos, sv = polysin, g = c * c + sv * sv;
    const double range = viewrange / 65536.0;
    auto plane = [&](double dirx, double diry, double unit, double flip, double* stepx, double* stepy,
                     double* base) {
        // value = (offset - K1) . dir / unit, with offset = ((a c - b s), (a s + b c)) / g.
        double alpha = (c * dirx + sv * diry) / (g * unit), beta = (c * diry - sv * dirx) / (g * unit);
        double gamma = -(k1x * dirx + k1y * diry) / unit;
        // Mirrors the coordinate within the tile: with flip 64, column 10 becomes 54.
        if (flip != 0.0) alpha = -alpha, beta = -beta, gamma = flip - gamma;
        // Multiplying a coordinate by the divisor cancels the depth, since Z times d is this
        // constant; that leaves planes linear in the screen position.
        const double scale = A * polyxscale;
        *stepx = scale * beta / polyhalfx;
        *stepy = gamma * polydstepy;
        *base = scale * (alpha / range - beta) + gamma * polyd0;
    };
    plane(-rx, -ry, s.scalex / 4.0, (s.cstat & 4) ? tw : 0.0, &polyustepx, &polyustepy, &polyu0);
    plane(-fx, -fy, s.scaley / 4.0, 0.0, &polyvstepx, &polyvstepy, &polyv0);
    polydrawpoly(n, x, y, method);
}

}  // namespace

int32_t polytexturehasalpha(int32_t tile, int32_t palette) {
    // A texture that cannot be found or loaded counts as having alpha. The answer is 0 only when
    // the picture at the end of the fallback chain exists with flag 8 clear.
    pth* header = pthfind(polyvalidtile(tile), palette, 0, 0, 1);
    if (!header || !pthload(header)) return 1;
    while (header->fallback) header = header->fallback;
    return header->pic[0] && !(header->pic[0]->flags & 8) ? 0 : 1;
}

// Draws the masked wall as the part of its opening that both sectors leave free. The globals are
// set from the wall, the texture planes are solved from the clipped ends, and the other sector's
// outline is then cut by this sector's ceiling and floor.
void polydrawmaskwall(int32_t index) {
    if (index < 0 || index >= maskedwallcount || index >= MAXSCANS) return;
    const int32_t e = maskedwalls[index];
    if (e < 0 || e >= MAXSCANS) return;
    const int32_t wi = scanwalls[e], si = scansectors[e];
    if (wi < 0 || wi >= wallcount || si < 0 || si >= sectorcount) return;
    const wallrecord& w = walls[wi];
    const int32_t oi = w.othersector;
    if (w.nextpoint < 0 || w.nextpoint >= wallcount || oi < 0 || oi >= sectorcount) return;
    const wallrecord& w2 = walls[w.nextpoint];
    const sectorrecord& s = sectors[si];
    const sectorrecord& o = sectors[oi];

    // z grows downwards, so the larger ceiling height is the lower ceiling, and the smaller floor
    // height the higher floor.
    const double top = std::max(s.ceilingheight, o.ceilingheight);
    const double bottom = std::min(s.floorheight, o.floorheight);
    int32_t t = uint16_t(w.maskpicnum) < MAXTILES ? w.maskpicnum : 0;
    t = polyvalidtile(t + polytileanimoffset(t));
    drawtile = int16_t(t);
    if (t == kNoMaskTile) return;
    drawshade = w.shade;
    drawpal = w.pal;
    drawflags = int16_t(w.cstat);

    campoint a = tocamera(float(w.x - viewposx), float(w.y - viewposy));
    campoint b = tocamera(float(w2.x - viewposx), float(w2.y - viewposy));
    if (a.depth < 1.0f && b.depth < 1.0f) return;
    float t0, t1;
    nearclip(&a, &b, &t0, &t1);
    // Plane heights are taken at the clipped ends, so that sloped edges match the projected
    // columns sx1 and sx2.
    int32_t ex[2], ey[2];
    for (int32_t i = 0; i < 2; i++) {
        float f = i ? t1 : t0;
        ex[i] = int32_t(w.x + (w2.x - w.x) * f);
        ey[i] = int32_t(w.y + (w2.y - w.y) * f);
    }
    int32_t sc[2], sf[2], oc[2], of[2];
    for (int32_t i = 0; i < 2; i++) {
        planeheightsat(si, ex[i], ey[i], &sc[i], &sf[i]);
        planeheightsat(oi, ex[i], ey[i], &oc[i], &of[i]);
    }
    const double sx1 = a.lateral * polyhalfx / a.depth + polyhalfx, sx2 = b.lateral * polyhalfx / b.depth + polyhalfx;
    // Rejects walls seen from behind or edge-on, and gives clipline the left-to-right line it
    // needs.
    if (!(sx1 < sx2)) return;

    const float q1 = float(polyxscale) / a.depth, q2 = float(polyxscale) / b.depth;
    const double A = polyaspect;
    polydstepx = (q1 - q2) * A / (sx1 - sx2);
    polydstepy = 0.0;
    polyd0 = q1 * A - sx1 * polydstepx;
    polyustepx = (q1 * t0 - q2 * t1) * A * 8.0 * w.scalex / (sx1 - sx2);
    polyustepy = 0.0;
    // The wall spans 8 * scalex columns. Panning adds panx times the divisor plane; it reaches the
    // step only after polyu0 has used the step without it.
    polyu0 = q1 * t0 * A * 8.0 * w.scalex - sx1 * polyustepx + w.panx * polyd0;
    polyustepx += w.panx * polydstepx;
    // Bit 4 hangs the texture from the bottom of the opening instead of the top.
    const double z0 = (w.cstat & 4) ? bottom : top;
    const double y1 = (z0 - viewposz) * q1 + polyhalfy, y2 = (z0 - viewposz) * q2 + polyhalfy;
    // Panning counts in 256ths of a power-of-two height. If a tile 48 high has a stored log of 5,
    // 32 is doubled to 64, and pany 128 moves it 32 rows.
    double h = double(1 << (tilesizelog2[t] >> 4));
    if (h < tileheights[t]) h *= 2;
    // Gives scaley / 2048 rows per height unit, so with scaley 8 one row covers 256 units.
    const double k = ((sx1 * polydstepx + polyd0) * w.scaley) / ((sx2 - sx1) * q1 * 2048.0);
    const double p = w.pany * h / 256.0;
    polyvstepx = (y1 - y2) * k;
    polyvstepy = (sx2 - sx1) * k;
    polyv0 = p * polyd0 - (sx1 * polyvstepx + y1 * polyvstepy);
    polyvstepx += p * polydstepx;
    polyvstepy += p * polydstepy;
    // Mirrors the columns about the middle of the wall, panning included: with panx 0 and scalex
    // 8, column 10 becomes 54.
    if (w.cstat & 8) {
        const double m = (w.panx + 4.0 * w.scalex) * 2.0;
        polyustepx = m * polydstepx - polyustepx;
        polyustepy = m * polydstepy - polyustepy;
        polyu0 = m * polyd0 - polyu0;
    }
    if (w.cstat & 0x100) {
        polyvstepx = -polyvstepx;
        polyvstepy = -polyvstepy;
        polyv0 = -polyv0;
    }

    int32_t method = POLY_MASKED;
    if (w.cstat & 0x80) method = (w.cstat & 0x200) ? POLY_TRANS33 : POLY_TRANS66;
    polywholetile = 1;
    if (rendermode == 3) polysetfog(w.picnum, drawshade, s.shadeadjust, s.floorpal);

    auto row = [&](double height, double q) { return (height - viewposz) * q + polyhalfy; };
    double x[16] = {sx1, sx2, sx2, sx1};
    // Sloped planes of the two sectors may cross along the wall, so taking the lower ceiling at
    // each end is not enough. Clipping the outline finds the crossing, adding up to one point for
    // each line.
    double y[16] = {row(oc[0], q1), row(oc[1], q2), row(of[1], q2), row(of[0], q1)};
    int32_t n = clipline(x, y, 4, sx1, row(sc[0], q1), sx2, row(sc[1], q2), true);
    if (n >= 3) n = clipline(x, y, n, sx1, row(sf[0], q1), sx2, row(sf[1], q2), false);
    if (n >= 3) polydrawpoly(n, x, y, method | POLY_COVERED);
}

// Sets the draw globals, then tries a model or voxel in render mode 3, and otherwise draws the
// tile by its orientation: facing, wall or floor.
void polydrawsprite(int32_t index) {
    if (index < 0 || index >= visiblespriteordercount || index >= MAXVISIBLESPRITES) return;
    spriterecord* entry = visiblespriteorder[index];
    if (!entry || entry->parent < 0 || entry->picnum < 0) return;
    spriterecord& s = *entry;
    // Tiles past the tile table draw tile 0, for every table read below.
    if (s.picnum >= MAXTILES) s.picnum = 0;
    const int32_t picnum = s.picnum;
    const int32_t orientation = (s.cstat >> 4) & 3;
    drawshade = s.shade;
    drawpal = s.pal;
    drawflags = int16_t(s.cstat);
    int32_t tile = picnum, xoff = 0, yoff = 0;
    // Orientation 3 uses its tile number directly as a voxel number, so it takes no animation or
    // offsets.
    if (orientation != 3) {
        if ((tileanims[tile] >> 6) & 3) tile = polyvalidtile(tile + polytileanimoffset(tile));
        xoff = tilexoffset(tile) + s.xoffset;
        yoff = tileyoffset(tile) + s.yoffset;
    }
    drawtile = int16_t(tile);
    int32_t method = POLY_MASKED | POLY_CLAMP;
    if (s.cstat & 2) method = ((s.cstat & 0x200) ? POLY_TRANS33 : POLY_TRANS66) | POLY_CLAMP;
    const bool sectorok = s.sector >= 0 && s.sector < sectorcount;
    if (rendermode == 3)
        polysetfog(picnum, drawshade, sectorok ? sectors[s.sector].shadeadjust : 0, sectorok ? sectors[s.sector].floorpal : 0);

    // Models and voxels are looked up by picnum, not the animated tile. If a model or a tile's
    // voxel reports failure, the flat sprite is drawn instead; orientation 3 returns whatever
    // voxdraw reports.
    if (rendermode == 3 && !nomodel(s)) {
        const tilemodel& tm = tilemodelmap[picnum];
        if (usemodels && tm.model >= 0 && tm.frame >= 0) {
            if (modeldrawbykind(&s)) return;
        } else if (usevoxels && orientation != 3 && tilevoxel[picnum] >= 0 && tilevoxel[picnum] < MAXVOXELS &&
                   voxelmodels[tilevoxel[picnum]]) {
            if (voxdraw(voxelmodels[tilevoxel[picnum]], &s)) return;
        } else if (orientation == 3 && picnum < MAXVOXELS && voxelmodels[picnum]) {
            voxdraw(voxelmodels[picnum], &s);
            return;
        }
    }
    // The drawers below divide by spans derived from these sizes.
    if (tilewidths[tile] <= 0 || tileheights[tile] <= 0) return;
    polywholetile = 0;
    method |= POLY_COVERED;
    switch (orientation) {
        case 0: drawfacesprite(s, tile, xoff, yoff, method); break;
        case 1: drawwallsprite(s, tile, xoff, yoff, method); break;
        case 2: drawfloorsprite(s, tile, xoff, yoff, method); break;
        default: break;
    }
}
