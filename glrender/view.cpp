// The view entry of the polygon renderer and the engine's filled 2D polygon.
#include <algorithm>
#include <cmath>

#include "engine/geometry.h"
#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/screen.h"
#include "glrender/bunch.h"
#include "glrender/coverage.h"
#include "glrender/fill.h"
#include "glrender/glapi.h"
#include "glrender/glstate.h"
#include "glrender/polydraw.h"
#include "glrender/polyrender.h"
#include "glrender/sectorvisit.h"
#include "glrender/textures.h"
#include "platform/video.h"

namespace {

// Draws one view from front to back and fills textured 2D polygons. For a view, polydrawview has
// setviewconstants turn the camera into shared scale, pitch and roll values, then
// initvisibleregion uses them to set the area coverage starts with, so the two must run in that
// order. The view's sector gives the first wall bunches, and nearestbunch, polydrawbunch and
// removebunch then take turns until no bunch is left or the coverage overflows. polyfillpolygon
// stands apart and reads the plane gradients and polygon points set before the call.
void setviewconstants() {
    polyxscale = double(viewscale) / 131072.0;
    polywidthrange = double(viewwidth) * double(viewrange) / 33554432.0;
    polycos = float(viewcos) / 262144.0f;
    polysin = float(viewsin) / 262144.0f;
    polycosrange = float(double(viewrange) * polycos / 65536.0);
    polysinrange = float(double(viewrange) * polysin / 65536.0);
    polyhalfx = halfviewwidth;
    polyhalfy = viewheight >> 1;
    polyrhalfx = polyhalfx != 0 ? 1.0 / (polyhalfx * 1024.0) : 0.0;
    polyrhalfxsigned = polyrhalfx;
    polyaspect = double(xyratio) * double(viewrange) * 1.25 / 4294967296.0;
    polyfogdensity = double(float(viewshading)) * polyaspect * 0.0000768;
    double d = polyhalfy - viewhoriz;
    double len = std::sqrt(polyhalfx * polyhalfx + d * d);
    // The pitch comes from how far the horizon lies from the middle row: with polyhalfx 160,
    // polyhalfy 100 and viewhoriz 220, d is -120 and len 200, giving sine -0.6 and cosine 0.8.
    polypitchsin = len != 0 ? d / len : 0.0;
    polypitchcos = std::sqrt(1.0 - polypitchsin * polypitchsin);
    polyrollcos = std::cos(double(viewrollangle));
    polyrollsin = std::sin(double(viewrollangle));
    // A roll this close to level or upside down is snapped to exactly 0 and 1 or -1, so rounding
    // in sin and cos leaves no slight tilt.
    if (std::fabs(polyrollsin) < 0.001) {
        polyrollsin = 0.0;
        polyrollcos = polyrollcos > 0 ? 1.0 : -1.0;
    }
    // Read here while still set; polydrawview clears the flag later in the same pass.
    if (mirrorpending) polyrollsin = -polyrollsin;
}

// The last bunch moves into the freed slot, so the list keeps no order and an index held across
// this call may name another bunch.
void removebunch(int32_t b) {
    bunchcount--;
    bunchheads[b] = bunchheads[bunchcount];
    bunchtails[b] = bunchtails[bunchcount];
}

// Needs at least one bunch. Bunch 0 starts as the candidate; a result of 0 from polybunchorder
// makes c the new candidate, a negative one leaves c untested for a later try.
int32_t nearestbunch() {
    static uint8_t tested[MAXSCANS];
    int32_t n = bunchcount;
    std::fill(tested, tested + n, 0);
    int32_t nearest = 0;
    tested[0] = 1;
    auto test = [&](int32_t c) {
        int32_t r = polybunchorder(c, nearest);
        if (r < 0) return false;
        tested[c] = 1;
        if (r == 0) {
            tested[nearest] = 1;
            nearest = c;
            return true;
        }
        return false;
    };
    for (int32_t i = 1; i < n; i++) test(i);
    // Bunches that had no order against an earlier candidate are tried again, from the start after
    // each change. If 1 cannot be compared with 0 but 2 replaces 0, then 1 is now tested against
    // 2. Each change marks one more bunch tested, so the loop ends.
    for (int32_t i = 0; i < n; i++) {
        if (tested[i]) continue;
        if (test(i)) i = -1;
    }
    return nearest;
}

// The visible region: the view window's corners turned back from the
// tilted screen into level screen space, cut at the near plane. False when
// nothing of it is in front of the camera.
bool initvisibleregion() {
    double w = viewright - viewleft, h = viewbottom - viewtop;
    const double corners[4][2] = {{-1, -1}, {w + 3, -1}, {w + 3, h + 3}, {-1, h + 3}};
    double cx[4], cy[4], cz[4];
    for (int32_t i = 0; i < 4; i++) {
        // Roll is undone first, then pitch, with the screen plane polyhalfx in front of the eye.
        // Without either, cz equals polyhalfx and the corner projects back onto itself.
        double xp = corners[i][0] - polyhalfx, yp = corners[i][1] - polyhalfy;
        double r = polyrollcos * yp - polyrollsin * xp;
        cx[i] = polyrollsin * yp + polyrollcos * xp;
        cy[i] = polypitchcos * r + polypitchsin * polyhalfx;
        cz[i] = polypitchcos * polyhalfx - polypitchsin * r;
    }
    // Keep the corners in front of the near plane Z = 1 and the crossings
    // of the edges with it, projected onto the screen.
    double qx[8], qy[8];
    int32_t m = 0;
    for (int32_t i = 0; i < 4; i++) {
        int32_t j = (i + 1) & 3;
        if (cz[i] >= 1) {
            double k = polyhalfx / cz[i];
            qx[m] = cx[i] * k + polyhalfx;
            qy[m] = cy[i] * k + polyhalfy;
            m++;
        }
        if ((cz[i] >= 1) != (cz[j] >= 1)) {
            // The two ends lie on different sides of Z = 1, so the divisor is not zero. From cz 3
            // to -1, t is (1 - 3) / (-1 - 3) = 0.5.
            double t = (1 - cz[i]) / (cz[j] - cz[i]);
            double k = polyhalfx;  // Z = 1 at the cut
            qx[m] = (cx[i] + (cx[j] - cx[i]) * t) * k + polyhalfx;
            qy[m] = (cy[i] + (cy[j] - cy[i]) * t) * k + polyhalfy;
            m++;
        }
    }
    if (m < 3) return false;
    coverinit(qx, qy, m);
    return true;
}

}  // namespace

void polydrawview() {
    if (rendermode == 0) return;
    lockframe();
    viewframestart = framebuffer ? framebuffer + ptrdiff_t(framepitch) * viewtop + viewleft : nullptr;
    bool gl = rendermode == 3 && glapi.glBegin;
    if (gl) {
        polysetupframe();
        glapi.glEnable(GL_TEXTURE_2D);
        glapi.glEnable(GL_DEPTH_TEST);
        // Coverage decides what is visible in this pass, so the depth test lets everything
        // through.
        glapi.glDepthFunc(GL_ALWAYS);
        glapi.glDepthRange(0.00001, 1.0);
        if (glredbluemode) {
            polyredbluecount++;
            // The colour buffer is cleared once for each frame buffer, with all channels unmasked
            // first because glClear obeys the colour mask.
            if (polyredblueclears < framebuffercount) {
                polyredblueclears++;
                glapi.glColorMask(1, 1, 1, 1);
                glapi.glClear(GL_COLOR_BUFFER_BIT);
            }
            int32_t h = viewbottom - viewtop + 1, w = viewright - viewleft + 17;
            // Odd and even passes draw the two eyes, red or green and blue, with the camera moved
            // sideways in opposite directions. This comes before the sector search, which uses the
            // moved position.
            if (polyredbluecount & 1) {
                glapi.glViewport(viewleft - 16, ydim - viewbottom - 1, w, h);
                glapi.glColorMask(1, 0, 0, 1);
                viewposx += viewsin / 1024;
                viewposy -= viewcos / 1024;
            } else {
                glapi.glViewport(viewleft, ydim - viewbottom - 1, w, h);
                glapi.glColorMask(0, 1, 1, 1);
                viewposx -= viewsin / 1024;
                viewposy += viewcos / 1024;
            }
            // The eye's viewport is not the one the frame set-up keeps.
            polyviewleft = -1.0f;
        }
    }

    setviewconstants();
    bool drawn = initvisibleregion();
    if (drawn) {
        bunchcount = 0;
        scancount = 0;
        maskedwallcount = 0;
        visiblespritecount = 0;
        polyscanoverflow = 0;

        // A value of 4096 or more names the sector outright and skips the search: 4101 means
        // sector 5. Otherwise a failed search keeps the old sector.
        if (viewsector >= 4096) {
            viewsector = int16_t(viewsector - 4096);
        } else {
            int16_t s = viewsector;
            findsector(viewposx, viewposy, &s);
            if (s >= 0) viewsector = s;
        }
        if (viewsector >= 0 && viewsector < sectorcount) {
            polyvisitsector(viewsector);
            // For a mirror, bunch 0 is drawn ahead of the nearest-first loop, after the sign of
            // polyrhalfxsigned has been turned.
            if (mirrorpending) {
                polyrhalfxsigned = -polyrhalfx;
                mirrorpending = 0;
                if (bunchcount > 0) {
                    polydrawbunch(0);
                    removebunch(0);
                }
            } else {
                polyrhalfxsigned = polyrhalfx;
            }
            while (bunchcount > 0 && !coveroverflow) {
                int32_t b = nearestbunch();
                polydrawbunch(b);
                removebunch(b);
            }
        }
        // Later drawing is depth tested, and its range sits 0.00001 nearer: depth 0.5 was stored
        // as 0.500005 and now maps to 0.499995, so a surface in the same plane passes.
        if (gl) {
            glapi.glDepthFunc(GL_LEQUAL);
            glapi.glDepthRange(0.0, 0.99999);
        }
    }
    unlockframe();
}

void polyfillpolygon(int32_t n) {
    if (n < 3 || n > std::min<int32_t>(MAXPOLYPOINTS, MAXFILLPOINTS) || !glapi.glBegin) return;
    // The overhead map's four gradients: u and v per screen column and row.
    int32_t& graduy = planeustep;
    int32_t& gradvy = planevstep;
    // graduy and gradvy are references, so the 16.16 scaling changes planeustep and planevstep
    // themselves; both must be set anew before each call.
    graduy = int32_t(uint32_t((int64_t(graduy) * xyratio) >> 16));
    gradvy = int32_t(uint32_t((int64_t(gradvy) * xyratio) >> 16));
    const double p = 1.0 / 4294967296.0, w = screenwidth, h = screenheight;
    polyustepy = graduy * p;
    polyustepx = rowustep * p;
    polyvstepx = rowvstep * p;
    polyvstepy = -gradvy * p;
    // The offsets put viewposx and -viewposy, as fractions of 2^32, at the screen's centre: adding
    // half the width and height times the steps cancels the subtracted half.
    polyu0 = viewposx * p - (h * polyustepy + w * polyustepx) / 2;
    polyv0 = -(h * polyvstepy + w * polyvstepx) / 2 - viewposy * p;
    for (int32_t i = 0; i < n; i++) {
        // Points carry 12 fraction bits, so 8192 becomes pixel 2.0.
        polyfillx[i] = float(polypointx[i]) * (1.0f / 4096.0f);
        polyfilly[i] = float(polypointy[i]) * (1.0f / 4096.0f);
        polyfillnext[i] = polypointnext[i];
    }
    if (polyviewtop != -1.0f) setgl2dview();

    glapi.glEnable(GL_ALPHA_TEST);
    glapi.glEnable(GL_TEXTURE_2D);
    drawtile = int16_t(polyvalidtile(drawtile));
    if (drawpal < 0 || drawpal >= MAXPALETTES || !palettemaps[drawpal]) drawpal = 0;
    pth* header = polybindsurface(usehightile ? 2 : 0);
    pthpic* pic = header ? header->pic[0] : nullptr;
    glapi.glBindTexture(GL_TEXTURE_2D, pic ? pic->glpic : 0);
    // Bits 7 and 8 choose the blending: flags 256 give 2 and alpha 0.66, 384 give 3 and alpha
    // 0.33, while 0 and 1 stay opaque.
    int32_t translucency = (drawflags >> 7) & 3;
    float alpha = 1.0f;
    if (translucency >= 2) {
        alpha = translucency == 2 ? 0.66f : 0.33f;
        glapi.glEnable(GL_BLEND);
    } else {
        glapi.glDisable(GL_BLEND);
    }
    float f = polyshadefactor();
    glapi.glColor4f(f, f, f, alpha);
    polyfillconcave(n);
}
