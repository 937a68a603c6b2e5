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
    classicsky(sec, floor, sx1, y1, sx2, y2);
    polyskypiece = 0;
    polyskyface = 0;
    if (rendermode == 3 && !glnofog && glapi.glEnable) glapi.glEnable(GL_FOG);
}
