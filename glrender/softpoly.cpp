// The software polygon modes; see softpoly.h.
#include "glrender/softpoly.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/tiles.h"
#include "glrender/polydraw.h"
#include "platform/video.h"

// Rasterises convex polygons into the 8-bit frame without GL, and draws clipped outline lines. The
// divisor and the two texture numerators of a polygon become planes over the screen; its sides are
// walked into a left and a right column per row, and the rows are then filled flat or textured.
// Textured rows share one depth buffer laid out like the frame, made on first use and made anew
// when the frame size changes. Tile, shade, palette and view window come from globals, which must
// be set before a call.
int32_t polysoftdepthtest = 1;

namespace {

int32_t* depthbuffer = nullptr;
int32_t depthentries = 0;
int32_t depthpitch = 0, depthheight = 0;

// The depth buffer at the current frame size; false when it cannot be had.
bool ensuredepthbuffer() {
    if (depthbuffer && depthpitch == framepitch && depthheight == screenheight) return true;
    std::free(depthbuffer);
    // Pointer and count are cleared before the returns that can fail, so polysoftdepthbuffer does
    // not hand out freed memory and the next call tries again.
    depthbuffer = nullptr;
    depthentries = 0;
    if (framepitch <= 0 || screenheight <= 0) return false;
    int64_t entries = int64_t(framepitch) * screenheight;
    depthbuffer = static_cast<int32_t*>(std::malloc(size_t(entries) * sizeof(int32_t)));
    if (!depthbuffer) return false;
    // A new buffer starts at the farthest depth, so nothing reads unset memory.
    std::fill(depthbuffer, depthbuffer + entries, 2147483647);
    depthentries = int32_t(entries);
    depthpitch = framepitch;
    depthheight = screenheight;
    return true;
}

bool ispow2(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }
// Rounds up and keeps exact powers: 48 gives 64, 64 gives 64, and 1 or less gives 1.
int32_t nextpow2(int32_t v) {
    int32_t p = 1;
    while (p < v && p < (1 << 30)) p <<= 1;
    return p;
}

// A value linear over the screen. The divisor and both numerators are linear there but their
// quotients are not, so the planes are kept apart and divided at sample points.
struct plane {
    double x, y, c;
    double at(double px, double py) const { return px * x + py * y + c; }
};

// The plane through three points with values v[0..2]; false when the points
// lie on a line.
bool solveplane(const double* px, const double* py, const double* v, plane* out) {
    double ax = px[1] - px[0], ay = py[1] - py[0], bx = px[2] - px[0], by = py[2] - py[0];
    // Cramer's rule on the differences from point 0. det is twice the triangle's signed area, so a
    // value near 0 means the points are in line.
    double det = ax * by - bx * ay;
    if (std::fabs(det) < 1e-12) return false;
    double dv1 = v[1] - v[0], dv2 = v[2] - v[0];
    out->x = (dv1 * by - dv2 * ay) / det;
    out->y = (ax * dv2 - bx * dv1) / det;
    out->c = v[0] - out->x * px[0] - out->y * py[0];
    return true;
}

// The texel of the tile at a 16.16 texture position, with the addressing
// the polygon's method and the tile's size call for. Rows past a height that
// is not a power of two, and columns past a width masked to the next power
// of two, fold back into the tile.
struct texaddress {
    const uint8_t* pixels;
    int32_t width, height;
    int32_t rowmask;
    int32_t colmask;  // 0: modulo the width
    uint8_t at(int64_t s, int64_t t) const {
        int32_t col;
        if (colmask) {
            // The mask wraps negative columns too. For width 48 it is 63 and column 50 becomes 2;
            // one subtraction is enough because the next power of two is less than twice the
            // width.
            col = int32_t((s >> 16) & colmask);
            if (col >= width) col -= width;
        } else {
            // The remainder keeps the sign of the dividend: -1 % 48 is -1, which becomes column
            // 47.
            int64_t c = (s >> 16) % width;
            col = int32_t(c < 0 ? c + width : c);
        }
        // With height 48 the mask is 63, so the picture repeats every 64 rows and rows 48 to 63
        // show rows 0 to 15 again.
        int32_t row = int32_t((t >> 16) & rowmask);
        if (row >= height) row -= height;
        // Pixels are stored column after column, hence the column times the height.
        return pixels[size_t(col) * size_t(height) + size_t(row)];
    }
};

constexpr double kCoordLimit = 1 << 20;

inline int32_t fixx(double x) {
    x = std::clamp(x, -kCoordLimit, kCoordLimit);
    return (int32_t(x * 16384.0) + 8192) >> 14;
}

// A divisor may be as small as 1e-9, so the product is clamped before conversion; the difference
// of two results then still fits int64_t.
inline int64_t fix16(double v) {
    constexpr double kLimit = 9.0e15;
    return int64_t(std::clamp(v * 65536.0, -kLimit, kLimit));
}

// Divisors too small for 65536 / d to fit, zero and negative ones included, get the farthest
// depth. A d of 2 gives 32768.
inline int32_t depthof(double d) {
    if (d <= 65536.0 / 2147483647.0) return 2147483647;
    return int32_t(std::min(65536.0 / d, 2147483647.0));
}

// The x where each edge of one side crosses the row centres from row
// first to row last (exclusive), walking the points from the top one to the
// bottom one in direction step.
void walkside(int32_t n, const double* x, const double* y, int32_t top, int32_t bottom, int32_t step, int32_t first,
              int32_t last, int32_t* out) {
    int32_t i = top;
    while (i != bottom) {
        int32_t j = (i + step + n) % n;
        double ya = y[i], yb = y[j];
        // Level edges add no rows. In a convex polygon the remaining edges join up, so each row
        // gets a value; a gap would leave an entry from an earlier polygon.
        if (yb > ya) {
            // Both ends are cut alike, so joining edges share no row: 10.2 to 13.7 takes rows 10
            // to 12, and the next edge starts at 13.
            int32_t r0 = std::max(first, int32_t(ya)), r1 = std::min(last, int32_t(yb));
            double slope = (x[j] - x[i]) / (yb - ya);
            for (int32_t r = r0; r < r1; r++) out[r - first] = fixx(x[i] + (r + 0.5 - ya) * slope);
        }
        i = j;
    }
}

}  // namespace

int32_t* polysoftdepthbuffer(int32_t* entries) {
    if (entries) *entries = depthentries;
    return depthbuffer;
}

void polysoftreset() {
    std::free(depthbuffer);
    depthbuffer = nullptr;
    depthentries = depthpitch = depthheight = 0;
}

void polysoftdrawpoly(int32_t n, const double* xin, const double* yin, const double* d, const double* S,
                      const double* T, int32_t tilted, const polyplanes& planes, int32_t mirror, int32_t method) {
    if (n < 3 || n > 64 || method < 0 || !viewframestart || viewwidth <= 0 || viewheight <= 0) return;
    int32_t tile = drawtile >= 0 && drawtile < MAXTILES ? drawtile : 0;
    const uint8_t* pixels = tilepixels[tile];
    int32_t width = tilewidths[tile], height = tileheights[tile];
    int32_t pal = drawpal >= 0 && drawpal < MAXPALETTES && palettemaps[drawpal] ? drawpal : 0;
    if (!pixels || width <= 0 || height <= 0 || !palettemaps[pal] || shadecount <= 0) return;
    const bool textured = rendermode == 2;
    if (textured && !ensuredepthbuffer()) return;
    int32_t blend = method & 3;
    // Without a blend table the translucent methods fall back to plain masked drawing.
    if (!blendtable && blend >= 2) blend = 1;

    // Planes at the points as given, mirrored with the points when the view is.
    plane pd, pu, pv;
    if (tilted) {
        if (!solveplane(xin, yin, d, &pd) || !solveplane(xin, yin, S, &pu) || !solveplane(xin, yin, T, &pv)) return;
    } else {
        pd = {planes.dstepx, planes.dstepy, planes.d0};
        pu = {planes.ustepx, planes.ustepy, planes.u0};
        pv = {planes.vstepx, planes.vstepy, planes.v0};
    }
    double x[64], y[64];
    for (int32_t i = 0; i < n; i++) {
        // Flipping x reverses the winding, so the points are taken backwards; the side walks below
        // need step 1 to lead down the right side.
        int32_t k = mirror ? n - 1 - i : i;
        x[i] = mirror ? viewwidth - xin[k] : xin[k];
        y[i] = yin[k];
    }
    if (mirror) {
        for (plane* p : {&pd, &pu, &pv}) {
            // Putting viewwidth - x for x negates the slope and adds slope times viewwidth to the
            // constant, which must be done while the old slope is still there.
            p->c += p->x * viewwidth;
            p->x = -p->x;
        }
    }

    const int32_t shade = std::clamp<int32_t>(drawshade, 0, shadecount - 1);
    const uint8_t* remap = palettemaps[pal] + size_t(shade) * 256;

    int32_t top = 0, bottom = 0;
    for (int32_t i = 1; i < n; i++) {
        if (y[i] < y[top]) top = i;
        if (y[i] > y[bottom]) bottom = i;
    }
    int32_t first = std::max(0, int32_t(std::clamp(y[top], -kCoordLimit, kCoordLimit)));
    int32_t last = std::min(viewheight, int32_t(std::clamp(y[bottom], -kCoordLimit, kCoordLimit)));
    if (first >= last) return;
    static int32_t leftx[MAXYDIM], rightx[MAXYDIM];
    walkside(n, x, y, top, bottom, -1, first, last, leftx);
    walkside(n, x, y, top, bottom, 1, first, last, rightx);

    const ptrdiff_t base = framebuffer ? viewframestart - framebuffer : -1;
    texaddress tex{pixels, width, height, nextpow2(height) - 1, 0};
    // For column 100 of a tile 48 wide, method bit 4 gives 100 & 63 = 36, while the modulo gives
    // 100 % 48 = 4.
    if (ispow2(width) && ispow2(height)) tex.colmask = width - 1;
    else if ((method & 4) && !ispow2(width)) tex.colmask = nextpow2(width) - 1;
    const uint8_t flat = remap[pixels[0]];

    for (int32_t r = first; r < last; r++) {
        int32_t xl = std::max(0, leftx[r - first]), xr = std::min(viewwidth, rightx[r - first]);
        if (xl >= xr) continue;
        uint8_t* row = viewframestart + rowoffsets[r];
        if (!textured) {
            std::fill(row + xl, row + xr, flat);
            continue;
        }
        if (base < 0) return;
        ptrdiff_t depthrow = base + rowoffsets[r];
        if (depthrow < 0 || depthrow + xr > depthentries) continue;
        int32_t* zrow = depthbuffer + depthrow;
        const double cy = r + 0.5;
        // True divisions are made only at the ends of each run, with straight steps between. The
        // last run may be shorter, so the steps divide by count, not 16.
        for (int32_t c0 = xl; c0 < xr; c0 += 16) {
            int32_t c1 = std::min(c0 + 16, xr), count = c1 - c0;
            double d0 = std::max(pd.at(c0 + 0.5, cy), 1e-9), d1 = std::max(pd.at(c1 + 0.5, cy), 1e-9);
            int64_t s = fix16(pu.at(c0 + 0.5, cy) / d0), t = fix16(pv.at(c0 + 0.5, cy) / d0);
            int64_t ds = (fix16(pu.at(c1 + 0.5, cy) / d1) - s) / count;
            int64_t dt = (fix16(pv.at(c1 + 0.5, cy) / d1) - t) / count;
            int64_t z = depthof(d0), dz = (int64_t(depthof(d1)) - z) / count;
            for (int32_t c = c0; c < c1; c++, s += ds, t += dt, z += dz) {
                uint8_t texel = tex.at(s, t);
                int32_t depth = int32_t(z);
                // Solid polygons overwrite texel 255 and nearer depths alike, so among them the
                // order of drawing decides.
                if (blend == 0) {
                    row[c] = remap[texel];
                    if (polysoftdepthtest) zrow[c] = depth;
                    continue;
                }
                // Texel 255 is a hole and leaves the depth alone. Equal depth passes, so a surface
                // lying on another still shows.
                if (texel == 255 || (polysoftdepthtest && depth > zrow[c])) continue;
                uint8_t colour = remap[texel];
                if (blend == 2) colour = blendtable[size_t(row[c]) * 256 + colour];
                else if (blend == 3) colour = blendtable[size_t(colour) * 256 + row[c]];
                row[c] = colour;
                if (polysoftdepthtest) zrow[c] = depth;
            }
        }
    }
    if (!textured && blend != 0)
        for (int32_t i = 0; i < n; i++) polydrawedge8(x[i], y[i], x[(i + 1) % n], y[(i + 1) % n]);
}

void polyrasterise8(int32_t n, const double* x, const double* y, const double* d, const double* u, const double* v,
                    int32_t method, int32_t tilted) {
    const polyplanes planes{polydstepx, polydstepy, polyd0, polyustepx, polyustepy,
                            polyu0,     polyvstepx, polyvstepy, polyv0};
    polysoftdrawpoly(n, x, y, d, u, v, tilted, planes, polyrhalfxsigned < 0 ? 1 : 0, method);
}

void polydrawedge8(double x0, double y0, double x1, double y1) {
    if (x0 == x1 && y0 == y1) return;
    if (!viewframestart || viewwidth <= 0 || viewheight <= 0) return;
    // Clip the segment to the view window (Liang-Barsky).
    double t0 = 0.0, t1 = 1.0, dx = x1 - x0, dy = y1 - y0;
    // For each border p is the movement towards it and q the distance to it; negative p enters,
    // positive p leaves. From x -10 to 30, the left border gives t0 = -10 / -40 = 0.25.
    auto clip = [&](double p, double q) {
        if (p == 0.0) return q >= 0.0;
        double r = q / p;
        if (p < 0.0) {
            if (r > t1) return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0) return false;
            t1 = std::min(t1, r);
        }
        return true;
    };
    if (!clip(-dx, x0) || !clip(dx, viewwidth - x0) || !clip(-dy, y0) || !clip(dy, viewheight - y0)) return;
    double ax = x0 + t0 * dx, ay = y0 + t0 * dy, bx = x0 + t1 * dx, by = y0 + t1 * dy;
    auto plot = [](int32_t col, int32_t row) {
        // Clipping keeps points exactly on the right and bottom borders, one past the last pixel,
        // so each pixel is tested again.
        if (col >= 0 && col < viewwidth && row >= 0 && row < viewheight) viewframestart[rowoffsets[row] + col] = 31;
    };
    if (std::fabs(dx) >= std::fabs(dy)) {
        int32_t i0 = int32_t(ax + 0.5), i1 = int32_t(bx + 0.5), step = i1 >= i0 ? 1 : -1;
        double slope = dy / dx;
        // Starts at the centre of column i0 instead of ax, in 16.16 with a half added for
        // rounding. The step sign turns the slope round when walking left.
        int64_t v = int64_t((ay + (i0 - ax) * slope) * 65536.0) + 32768, dv = int64_t(slope * step * 65536.0);
        for (int32_t i = i0;; i += step, v += dv) {
            plot(i, int32_t(v >> 16));
            if (i == i1) break;
        }
    } else {
        int32_t i0 = int32_t(ay + 0.5), i1 = int32_t(by + 0.5), step = i1 >= i0 ? 1 : -1;
        double slope = dx / dy;
        int64_t v = int64_t((ax + (i0 - ay) * slope) * 65536.0) + 32768, dv = int64_t(slope * step * 65536.0);
        for (int32_t i = i0;; i += step, v += dv) {
            plot(int32_t(v >> 16), i);
            if (i == i1) break;
        }
    }
}
