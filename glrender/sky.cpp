// Parallax skies and skyboxes.
#include "glrender/sky.h"

#include <algorithm>
#include <cmath>

#include "engine/internal.h"
#include "engine/tiles.h"
#include "glrender/bunch.h"
#include "glrender/coverage.h"
#include "glrender/fog.h"
#include "glrender/glapi.h"
#include "glrender/glstate.h"
#include "glrender/hightile.h"
#include "glrender/polydraw.h"
#include "platform/glcaps.h"
#include "platform/video.h"

namespace {

// The region beyond the plane line and beyond a second line, over sx1..sx2:
// split where the two lines cross so that each part takes the farther one.
// Floors take the lower of the two (larger y), ceilings the higher.
void clipbeyondboth(bool floor, float sx1, float a1, float a2, float b1, float b2, float sx2) {
    auto farther = [&](float a, float b) { return floor ? std::max(a, b) : std::min(a, b); };
    auto clip = [&](float xa, float ya, float xb, float yb) {
        if (floor)
            coverclip(xa, ya, xb, yb);
        else
            coverclip(xb, yb, xa, ya);
    };
    float da = a1 - b1, db = a2 - b2;
    if ((da < 0 && db > 0) || (da > 0 && db < 0)) {
        float t = da / (da - db);
        float xm = sx1 + (sx2 - sx1) * t, ym = a1 + (a2 - a1) * t;
        clip(sx1, farther(a1, b1), xm, ym);
        clip(xm, ym, sx2, farther(a2, b2));
    } else {
        clip(sx1, farther(a1, b1), sx2, farther(a2, b2));
    }
}

int32_t pow2atleast(int32_t h) {
    int32_t p = 1;
    while (p < h && p < (1 << 30)) p <<= 1;
    return p;
}

void classicsky(const sectorrecord& sec, bool floor, float sx1, float y1, float sx2, float y2) {
    int32_t base = drawtile;
    int32_t bits = std::clamp<int32_t>(skytilebits, 0, 8);
    int32_t pieces = 1 << bits;
    double w = double(1 << (tilesizelog2[base] & 15));
    double wfull = w * pieces;
    double h = std::max<int32_t>(tileheights[base], 1);
    double p = pow2atleast(int32_t(h));
    int32_t panx = floor ? sec.floorpanx : sec.ceilingpanx, pany = floor ? sec.floorpany : sec.ceilingpany;
    double vscale = double(pixelscale) * double(viewrange) / 4294967296.0;
    if (vscale == 0) vscale = 1e-9;
    double vbase = h / 2 + skyyoffset + pany * p / 256.0;  // v at the horizon row
    // The row where the picture ends (floors: v = h) or starts (ceilings: v = 0).
    double edge = polyhalfy + ((floor ? h : 0.0) - vbase) / vscale;

    // Beyond the picture: the colour of one texel.
    polydstepx = 0;
    polydstepy = (floor ? polyaspect : -polyaspect) / 262144.0;
    polyd0 = -polydstepy * polyhalfy;
    polyustepx = polyustepy = polyu0 = 0;
    double v = floor ? h - 1 : 0;
    polyvstepx = v * polydstepx;
    polyvstepy = v * polydstepy;
    polyv0 = v * polyd0;
    clipbeyondboth(floor, sx1, y1, y2, float(edge), float(edge), sx2);

    // The pieces, by view angle, at one fixed depth.
    double k = viewwidth * 0.0000001;
    double hx = polyhalfx != 0 ? polyhalfx : 1;
    double perpixel = double(viewrange) / (256.0 * hx);
    int32_t step = 1 << (11 - bits);
    int32_t i = (int32_t((sx1 - polyhalfx) * perpixel) + viewangle) >> (11 - bits);
    float xa = sx1;
    float slope = (y2 - y1) / (sx2 - sx1);
    auto line = [&](float x) { return y1 + slope * (x - sx1); };
    for (int32_t guard = 0; guard < 4096 && xa < sx2; guard++, i++) {
        drawtile = int16_t(polyvalidtile(base + skytileoffsets[positivemod(i, pieces)]));
        double xb = polyhalfx + (double(i + 1) * step - viewangle) / perpixel;
        bool last = xb >= sx2;
        if (last) xb = sx2;
        // u(x) = (a(x) - i step) wfull / 2048 + panx; v(y) as above.
        polydstepx = polydstepy = 0;
        polyd0 = k;
        double ustep = perpixel * wfull / 2048.0;
        polyustepx = k * ustep;
        polyustepy = 0;
        polyu0 = k * ((viewangle - polyhalfx * perpixel - double(i) * step) * wfull / 2048.0 + panx);
        polyvstepx = 0;
        polyvstepy = k * vscale;
        polyv0 = k * (vbase - polyhalfy * vscale);
        if (xb > xa) {
            if (floor)
                coverclip(xa, line(xa), float(xb), line(float(xb)));
            else
                coverclip(float(xb), line(float(xb)), xa, line(xa));
        }
        xa = float(xb);
        if (last) break;
    }
    drawtile = int16_t(base);
}

// One end of a skybox side face after the near-plane cut.
struct faceend {
    double depth, lateral, k, sx, f;
};

// The box reaches this far to each side of the camera and 8192 height
// units above and below it; its faces are drawn 512 times farther away
// than real geometry at the same place, so that they lie behind the world.
constexpr double kBoxHalf = 512, kBoxHeight = 8192, kFarther = 512;

bool projectface(double x1, double y1, double x2, double y2, faceend* a, faceend* b) {
    double d1 = x1 * polycosrange + y1 * polysinrange, d2 = x2 * polycosrange + y2 * polysinrange;
    double l1 = y1 * polycos - x1 * polysin, l2 = y2 * polycos - x2 * polysin;
    if (d1 < 1 && d2 < 1) return false;
    *a = {d1, l1, 0, 0, 0};
    *b = {d2, l2, 1, 0, 0};
    if (d1 < 1 || d2 < 1) {
        double k = (1 - d1) / (d2 - d1);
        faceend* e = d1 < 1 ? a : b;
        e->depth = 1;
        e->lateral = l1 + (l2 - l1) * k;
        e->k = k;
    }
    for (faceend* e : {a, b}) {
        e->sx = polyhalfx * e->lateral / e->depth + polyhalfx;
        e->f = polyxscale / e->depth;
    }
    return a->sx < b->sx;
}

// The planes of a side face: s = 64 k along its edge, t = 0 at its top
// edge and 64 at its bottom edge.
void setsideplanes(const faceend& a, const faceend& b) {
    double da = a.f * polyaspect / kFarther, db = b.f * polyaspect / kFarther;
    polydstepx = (da - db) / (a.sx - b.sx);
    polydstepy = 0;
    polyd0 = da - polydstepx * a.sx;
    polyustepx = (64 * b.k * db - 64 * a.k * da) / (b.sx - a.sx);
    polyustepy = 0;
    polyu0 = 64 * a.k * da - polyustepx * a.sx;
    // t = (z - (viewposz - 8192)) / 256, with z - viewposz = (y - polyhalfy) polyaspect / (512 d).
    double c = kBoxHeight / 256;
    polyvstepx = c * polydstepx;
    polyvstepy = polyaspect / (kFarther * 256);
    polyv0 = c * polyd0 - polyhalfy * polyvstepy;
}

// The planes of the down face (below the camera) or the up face.
void setcapplanes(bool down) {
    double dy = (down ? polyaspect : -polyaspect) / (kBoxHeight * kFarther);
    polyplane d{0, dy, -dy * polyhalfy};
    double vx = viewposx, vy = viewposy;
    if (down)
        polysetworldtexture(d, 1 / 16.0, 0, 32 - vx / 16, 0, 1 / 16.0, 32 - vy / 16, kFarther);
    else
        polysetworldtexture(d, 1 / 16.0, 0, 32 - vx / 16, 0, -1 / 16.0, 32 + vy / 16, kFarther);
}

void skybox(bool floor, float sx1, float y1, float sx2, float y2) {
    polyskypiece = 1;
    const double corners[4][2] = {{-kBoxHalf, -kBoxHalf}, {kBoxHalf, -kBoxHalf}, {kBoxHalf, kBoxHalf}, {-kBoxHalf, kBoxHalf}};
    auto line = [&](double x) { return float(y1 + (y2 - y1) * (x - sx1) / (sx2 - sx1)); };
    for (int32_t face = 0; face < 4; face++) {
        faceend a, b;
        const double* p = corners[face];
        const double* q = corners[(face + 1) & 3];
        if (!projectface(p[0], p[1], q[0], q[1], &a, &b)) continue;
        double xa = std::max<double>(a.sx, sx1), xb = std::min<double>(b.sx, sx2);
        if (!(xa < xb)) continue;
        auto fat = [&](double x) { return a.f + (b.f - a.f) * (x - a.sx) / (b.sx - a.sx); };
        float topa = float(polyhalfy - kBoxHeight * fat(xa)), topb = float(polyhalfy - kBoxHeight * fat(xb));
        float bota = float(polyhalfy + kBoxHeight * fat(xa)), botb = float(polyhalfy + kBoxHeight * fat(xb));
        float la = line(xa), lb = line(xb);
        // Floors: the down face below the bottom edge, then the side face
        // below the top edge; ceilings the other way round.
        polyskyface = floor ? 6 : 5;
        setcapplanes(floor);
        clipbeyondboth(floor, float(xa), la, lb, floor ? bota : topa, floor ? botb : topb, float(xb));
        polyskyface = face + 1;
        setsideplanes(a, b);
        clipbeyondboth(floor, float(xa), la, lb, floor ? topa : bota, floor ? topb : botb, float(xb));
    }
    polyskyface = floor ? 5 : 6;
    setcapplanes(!floor);
    if (floor)
        coverclip(sx1, y1, sx2, y2);
    else
        coverclip(sx2, y2, sx1, y1);
}

}  // namespace

void polydrawsky(int32_t sector, bool floor, float sx1, float y1, float sx2, float y2) {
    if (!(sx1 < sx2) || sector < 0 || sector >= sectorcount) return;
    const sectorrecord& sec = sectors[sector];
    if (rendermode == 3) polysetskyfog(drawtile, drawshade, sec.shadeadjust, drawpal, 0.005f);
    int32_t pieces = 1 << std::clamp<int32_t>(skytilebits, 0, 8);
    for (int32_t i = 1; i < pieces; i++)
        if (skytileoffsets[i] != skytileoffsets[i - 1]) polyskypiece = 1;
    polywholetile = 0;
    coverdrawmethod = 0;
    if (rendermode == 3 && bpp > 8 && usehightile && replfind(drawtile, drawpal, 1))
        skybox(floor, sx1, y1, sx2, y2);
    else
        classicsky(sec, floor, sx1, y1, sx2, y2);
    polyskypiece = 0;
    polyskyface = 0;
    if (rendermode == 3 && !glnofog && glapi.glEnable) glapi.glEnable(GL_FOG);
}
