// The polygon drawer and the per-view GL set-up.
#include "glrender/polydraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/tiles.h"
#include "glrender/glapi.h"
#include "glrender/glstate.h"
#include "glrender/hightile.h"
#include "glrender/models.h"
#include "glrender/softpoly.h"
#include "glrender/textures.h"
#include "platform/glcaps.h"
#include "platform/video.h"

// Turns one convex polygon in level screen space into software spans or GL triangle fans, and
// prepares the GL viewport and projection those fans rely on. Callers first write the mapping
// planes and the current surface into globals, since polydrawpoly receives only points and a
// method. It evaluates the planes at each point, applies pitch and roll, then sends mode 3 to GL
// and other modes to polyrasterise8. The GL branch takes its texture from polybindsurface and its
// brightness from polyshadefactor. polysetupframe must come before a view's GL polygons, because
// emitvertex makes coordinates for that projection.
double polyxscale = 0, polywidthrange = 0, polyhalfx = 0, polyhalfy = 0, polyrhalfx = 0, polyrhalfxsigned = 0;
double polyaspect = 0, polyfogdensity = 0;
double polypitchsin = 0, polypitchcos = 1, polyrollcos = 1, polyrollsin = 0;
int32_t polyredbluecount = 0, polyredblueclears = 0;

double polydstepx = 0, polydstepy = 0, polyd0 = 0;
double polyustepx = 0, polyustepy = 0, polyu0 = 0;
double polyvstepx = 0, polyvstepy = 0, polyv0 = 0;

int32_t polywholetile = 0, polyskypiece = 0, polyskyface = 0;
float polyviewtop = -1.0f, polyviewright = -1.0f, polyviewbottom = -1.0f;

namespace {

// The modes the frame set-up saw last.
int32_t lastredbluemode = 0, lastpolygonmode = 0;

// Room for a polygon after the cuts of a padded wall texture.
constexpr int32_t kMaxPoints = 64;

// A screen point with d, the scaled reciprocal of depth, and the undivided numerators s and t. All
// three are linear across the screen, so cuts may interpolate them directly; s / d and t / d are
// not.
struct vertex {
    double x, y, d, s, t;
};

// Tests the sign of the area with y running down the screen: (0,0), (1,0), (0,1) passes. A polygon
// of zero area fails both forms of the test, so it is never drawn.
bool clockwise(int32_t n, const double* x, const double* y) {
    if (n == 3) return (y[2] - y[1]) * (x[0] - x[1]) < (x[2] - x[1]) * (y[0] - y[1]);
    double sum = 0;
    for (int32_t i = 0; i < n; i++) {
        int32_t a = (i + n - 2) % n, b = (i + n - 1) % n;
        sum += (x[a] - x[i]) * y[b];
    }
    return sum > 0;
}

// Keeps the part of the polygon where (s' - c * d) has the sign of side
// (s' = the vertex's own u numerator, so the test is u' >= c or u' <= c
// evaluated perspective-correct); the cut points are interpolated in screen space.
int32_t cutpolygon(const vertex* in, int32_t n, vertex* out, double c, double side, double scale, double offset) {
    int32_t m = 0;
    // Multiplying the test u' >= c through by d avoids a division and keeps the value linear on
    // screen; it relies on d being positive.
    auto value = [&](const vertex& v) { return side * ((v.s * scale - offset * v.d) - c * v.d); };
    // One edge can add two points, so stopping at 63 leaves room for the last pair in an array of
    // kMaxPoints.
    for (int32_t i = 0; i < n && m < kMaxPoints - 1; i++) {
        const vertex& a = in[i];
        const vertex& b = in[(i + 1) % n];
        double fa = value(a), fb = value(b);
        if (fa >= 0) out[m++] = a;
        if ((fa >= 0) != (fb >= 0)) {
            // The fraction of the edge at which the value reaches zero: fa = 3 and fb = -1 give
            // 0.75.
            double k = fa / (fa - fb);
            out[m++] = {a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k, a.d + (b.d - a.d) * k, a.s + (b.s - a.s) * k,
                        a.t + (b.t - a.t) * k};
        }
    }
    return m;
}

// The GL estimates texture derivatives over blocks of 2 x 2 pixels, which
// reach up to a pixel and a half past a polygon's edge. Near the line where
// the polygon's plane runs off to infinity (its horizon) the plane's 1/depth
// there is close to zero or below it, so those estimates have no bound, and
// the work of an anisotropic filter grows with them (Mesa's software
// rasterizer spent up to minutes on one block of a far floor in a rolled
// view). Polygons this close to their horizon are drawn without
// anisotropic filtering; at that distance the texture is its smallest mip
// level either way.
constexpr double kHorizonMargin = 3.0;

// Pixels of true screen space between the polygon and its plane's horizon;
// infinite for a plane of one depth.
double horizondistance(const vertex* v, int32_t m) {
    double best = 0, a = 0, b = 0;
    for (int32_t i = 1; i + 1 < m; i++) {
        double x1 = v[i].x - v[0].x, y1 = v[i].y - v[0].y, d1 = v[i].d - v[0].d;
        double x2 = v[i + 1].x - v[0].x, y2 = v[i + 1].y - v[0].y, d2 = v[i + 1].d - v[0].d;
        double det = x1 * y2 - x2 * y1;
        // Solves d = a x + b y + constant from the fan triangle of largest area, because a sliver
        // would give an unreliable gradient.
        if (std::fabs(det) <= best) continue;
        best = std::fabs(det);
        a = (d1 * y2 - d2 * y1) / det;
        b = (x1 * d2 - x2 * d1) / det;
    }
    double slope = std::hypot(a, b);
    if (!(best > 0) || !(slope > 0)) return HUGE_VAL;
    double nearest = HUGE_VAL;
    // d is zero on the horizon and changes by slope per pixel, so d / slope is the distance: d = 6
    // with slope 2 is 3 pixels.
    for (int32_t i = 0; i < m; i++) nearest = std::min(nearest, v[i].d / slope);
    return nearest;
}

// Turns the bound texture's anisotropic filtering off for one polygon and
// gives the texture its own value back afterwards.
class anisotropyoff {
public:
    explicit anisotropyoff(bool wanted) {
        if (!wanted || glcaps.anisotropylimit <= 1.0f || !glapi.glGetTexParameterfv) return;
        glapi.glGetTexParameterfv(GL_TEXTURE_2D, kTextureMaxAnisotropy, &saved);
        if (saved > 1.0f) glapi.glTexParameterf(GL_TEXTURE_2D, kTextureMaxAnisotropy, 1.0f);
    }
    // Acts on whatever texture is bound at that moment, so the binding must not change during the
    // object's life. saved stays 0 when the constructor returned early, and then nothing is
    // restored.
    ~anisotropyoff() {
        if (saved > 1.0f) glapi.glTexParameterf(GL_TEXTURE_2D, kTextureMaxAnisotropy, saved);
    }
    anisotropyoff(const anisotropyoff&) = delete;
    anisotropyoff& operator=(const anisotropyoff&) = delete;

private:
    GLfloat saved = 0.0f;
};

// Undoes the projection: 1 / d gives the depth, and x and y are scaled by it so that the
// perspective divide lands on the same pixel. GL then interpolates the texture
// perspective-correct. Only x takes the signed factor, which flips the picture sideways in a
// mirror view.
void emitvertex(const vertex& v, double texu, double texv) {
    double w = 1.0 / v.d;
    glapi.glTexCoord2d(texu, texv);
    glapi.glVertex3d((v.x - polyhalfx) * w * polyrhalfxsigned, (polyhalfy - v.y) * w * polyrhalfx, w / 1024.0);
}

}  // namespace

// C++ remainders take the sign of a, hence the correction: -1 mod 8 gives 7. A b of zero or less
// yields 0.
int32_t positivemod(int32_t a, int32_t b) {
    if (b <= 0) return 0;
    int32_t r = a % b;
    return r < 0 ? r + b : r;
}

// A quotient too large for 32 bits keeps its low 32 bits instead of saturating.
int32_t muldiv64(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return 0;
    return int32_t(uint32_t(int64_t(a) * b / c));
}

int32_t fixmul16(int32_t a, int32_t b) { return int32_t(uint32_t((int64_t(a) * b) >> 16)); }

// Negates in unsigned arithmetic to avoid signed overflow; INT32_MIN therefore comes back
// unchanged, still negative.
int32_t absint(int32_t a) { return a < 0 ? int32_t(0u - uint32_t(a)) : a; }

// Values beyond the int32 range saturate at its ends. Halves follow the current rounding mode, by
// default to the even neighbour, so 2.5 stores 2.
void storerounded(int32_t* target, double value) {
    double r = std::nearbyint(value);
    *target = r >= 2147483647.0 ? INT32_MAX : r <= -2147483648.0 ? INT32_MIN : int32_t(r);
}

int32_t polyclampshade(int32_t a) { return std::clamp(drawshade + (a >> 8), 0, std::max(shadecount - 1, 0)); }

void polymarktiledrawn(int32_t tile) {
    tile = polyvalidtile(tile);
    // Raises lower lock values to 199 but leaves 200 and above alone, so a stronger lock is not
    // weakened.
    if (tilelocks[tile] < 200) tilelocks[tile] = 199;
    tilesdrawn[tile >> 3] |= uint8_t(1 << (tile & 7));
}

int32_t polyvalidtile(int32_t tile) { return tile >= 0 && tile < MAXTILES ? tile : 0; }

int32_t polytileanimoffset(int32_t tile) {
    uint32_t word = tileanims[polyvalidtile(tile)];
    // Bits 0-5 hold the frame count n, bits 6-7 the kind, and bits 24-27 how far the clock is
    // shifted down, each step halving the speed.
    int32_t n = int32_t(word & 63), kind = int32_t((word >> 6) & 3);
    if (kind == 0 || n == 0) return 0;
    int32_t c = animclock >> ((word >> 24) & 15);
    switch (kind) {
        case 1: {
            // Runs up and back without repeating the ends: n = 3 gives 0, 1, 2, 3, 2, 1.
            int32_t r = positivemod(c, 2 * n);
            return r >= n ? 2 * n - r : r;
        }
        case 2: return positivemod(c, n + 1);
        default: return -positivemod(c, n + 1);
    }
}

float polyshadefactor() {
    int32_t n = std::max<int32_t>(shadecount, 1);
    int32_t s = std::clamp(drawshade, 0, n - 1);
    // With shaded textures the shade is already part of the texture polybindsurface requests, so a
    // factor of 1 keeps it from being applied twice. Tiles with a replacement or a model still
    // take the factor below: shade 8 of 32 gives 0.75.
    if (rendermode == 3 && polyshadedtextures) {
        int32_t tile = polyvalidtile(drawtile);
        bool replaced = usehightile && replfind(tile, drawpal, 0) != nullptr;
        bool model = usemodels && modelsinited && tilemodelmap[tile].model >= 0;
        if (!replaced && !model) return 1.0f;
    }
    return float(n - s) / float(n);
}

// Finds and loads the header but makes no GL binding; the caller binds the picture it picks. The
// shade stays 0 unless shaded textures are on, and setting 1 also adds the drawshading term before
// clamping.
pth* polybindsurface(int32_t flags) {
    int32_t shade = 0;
    if (polyshadedtextures) {
        shade = drawshade;
        if (polyshadedtextures == 1) shade += drawshading >> 11;
        shade = std::min(std::max(shade, 0), std::max<int32_t>(shadecount - 1, 0));
    }
    pth* header = pthfind(polyvalidtile(drawtile), drawpal, shade, flags, 1);
    if (!header || !pthload(header)) return nullptr;
    while (header->fallback) header = header->fallback;
    return header;
}

void polydrawpoly(int32_t n, const double* xs, const double* ys, int32_t method) {
    if (method == -1 || n < 3) return;
    // Tested on the level points, before pitch and roll move them.
    if (!clockwise(n, xs, ys)) return;

    if (drawtile < 0 || drawtile >= MAXTILES) drawtile = 0;
    int32_t tile = drawtile;
    polymarktiledrawn(tile);
    bool missing = false;
    if (!tilepixels[tile]) fetchtile(tile);
    if (!tilepixels[tile]) {
        // The software modes need the tile's own pixels. GL goes on, as a replacement picture may
        // exist without them; the blend becomes masked while the clamp and coverage bits survive.
        if (rendermode != 3) return;
        missing = true;
        method = (method & ~3) | POLY_MASKED;
    }
    if (drawpal < 0 || drawpal >= MAXPALETTES || !palettemaps[drawpal]) drawpal = 0;

    vertex v[kMaxPoints];
    n = std::min(n, kMaxPoints);
    bool tilted = !(polypitchcos == 1.0 && polyrollcos == 1.0);
    for (int32_t i = 0; i < n; i++) {
        double x = xs[i], y = ys[i];
        // The planes are defined in level screen space, so they are evaluated before the point is
        // tilted.
        double d = x * polydstepx + y * polydstepy + polyd0;
        double s = x * polyustepx + y * polyustepy + polyu0;
        double t = x * polyvstepx + y * polyvstepy + polyv0;
        if (tilted) {
            double yp = y - polyhalfy;
            // e is the point's depth after pitch, in units where the screen plane lies at
            // polyhalfx. The software modes drop the whole polygon when any point comes nearer
            // than 1.
            double e = yp * polypitchsin + polyhalfx * polypitchcos;
            double z = yp * polypitchcos - polyhalfx * polypitchsin;
            if (rendermode != 3 && e < 1) return;
            double k = polyhalfx / e;
            double xp = x - polyhalfx;
            x = k * (xp * polyrollcos - z * polyrollsin) + polyhalfx;
            y = k * (xp * polyrollsin + z * polyrollcos) + polyhalfy;
            // The depth changed by e / polyhalfx, so its reciprocal scales by k. Scaling s and t
            // alike leaves s / d and t / d, and with them the texture position, unchanged.
            d *= k;
            s *= k;
            t *= k;
        }
        v[i] = {x, y, d, s, t};
    }
    int32_t m = 0;
    // Drops points equal to their predecessor, and afterwards last points equal to the first, so
    // no edge has zero length. Fewer than three survivors enclose no area.
    for (int32_t i = 0; i < n; i++) {
        if (m > 0 && v[i].x == v[m - 1].x && v[i].y == v[m - 1].y) continue;
        v[m++] = v[i];
    }
    while (m > 1 && v[m - 1].x == v[0].x && v[m - 1].y == v[0].y) m--;
    if (m < 3) return;

    if (rendermode != 3) {
        double px[kMaxPoints], py[kMaxPoints], pd[kMaxPoints], pu[kMaxPoints], pv[kMaxPoints];
        for (int32_t i = 0; i < m; i++) {
            px[i] = v[i].x;
            py[i] = v[i].y;
            pd[i] = v[i].d;
            pu[i] = v[i].s;
            pv[i] = v[i].t;
        }
        polyrasterise8(m, px, py, pd, pu, pv, method, tilted ? 1 : 0);
        return;
    }
    if (!glapi.glBegin) return;

    if (polyskypiece) method |= POLY_CLAMP;
    int32_t flags = (usehightile ? 2 : 0) | ((method & POLY_CLAMP) ? 1 : 0) | (polyskyface ? 4 : 0);
    pth* header = polybindsurface(flags);
    // polyskyface is the face plus one, so 1 to 6 select pictures 0 to 5; other surfaces use
    // picture 0.
    pthpic* pic = header ? header->pic[polyskyface ? std::clamp(polyskyface - 1, 0, 5) : 0] : nullptr;
    glapi.glBindTexture(GL_TEXTURE_2D, pic ? pic->glpic : 0);

    int32_t blend = method & 3;
    if (blend == POLY_OPAQUE) {
        glapi.glDisable(GL_BLEND);
        glapi.glDisable(GL_ALPHA_TEST);
    } else {
        float cut = 0.32f;
        if (header && header->repldef && header->repldef->alphacut >= 0) cut = header->repldef->alphacut;
        // Overrides even the replacement's own cut. With GL_GREATER and 0, only fully transparent
        // fragments are discarded.
        if (usegoodalpha || missing) cut = 0.0f;
        glapi.glEnable(GL_BLEND);
        glapi.glEnable(GL_ALPHA_TEST);
        glapi.glAlphaFunc(GL_GREATER, cut);
    }

    float f = polyshadefactor();
    float r = f, g = f, b = f;
    // A replacement made for another palette stands in for drawpal here, so the palette's tint
    // colours it instead.
    if (header && (header->flags & 2) && header->repldef && header->repldef->palnum != drawpal) {
        const repltint& tint = hightiletints[drawpal & 255];
        r *= float(tint.r) / 255.0f;
        g *= float(tint.g) / 255.0f;
        b *= float(tint.b) / 255.0f;
    }
    float alpha = blend == POLY_TRANS66 ? 0.66f : blend == POLY_TRANS33 ? 0.33f : 1.0f;
    glapi.glColor4f(r, g, b, alpha);

    // Without a picture texture 0 is bound; the coordinates then only need
    // to be finite.
    double scalex = header ? header->scalex : 1.0, scaley = header ? header->scaley : 1.0;
    double sizx = pic && pic->sizx > 0 ? pic->sizx : std::max<int32_t>(tilewidths[tile], 1);
    double sizy = pic && pic->sizy > 0 ? pic->sizy : std::max<int32_t>(tileheights[tile], 1);
    double sx = scalex / sizx, sy = scaley / sizy;

    glapi.glDepthMask(GL_TRUE);
    // Must follow the texture binding, and lives until the function returns, so it covers both
    // drawing paths below.
    const anisotropyoff filter(pic && horizondistance(v, m) < kHorizonMargin);
    if (!polywholetile || !pic || pic->tsizx >= pic->sizx || pic->tsizx <= 0) {
        glapi.glBegin(GL_TRIANGLE_FAN);
        for (int32_t i = 0; i < m; i++) emitvertex(v[i], v[i].s / v[i].d * sx, v[i].t / v[i].d * sy);
        glapi.glEnd();
        return;
    }

    // Padded texture: the picture repeats every tsizx texels only inside
    // one texture, so the polygon is cut at every repeat.
    double tsizx = pic->tsizx, offset = (sizx - tsizx) / 2;
    double lo = 1e300, hi = -1e300;
    for (int32_t i = 0; i < m; i++) {
        double u = scalex * v[i].s / v[i].d - offset;
        lo = std::min(lo, u);
        hi = std::max(hi, u);
    }
    double kfirst = std::floor(lo / tsizx), klast = std::floor(hi / tsizx);
    if (klast - kfirst > 4096) klast = kfirst + 4096;  // a runaway plane
    for (double k = kfirst; k <= klast; k++) {
        vertex a[kMaxPoints], c[kMaxPoints];
        // The first cut keeps u from the start of repeat k, the second keeps u up to its end,
        // leaving one strip that samples a single copy of the picture.
        int32_t na = cutpolygon(v, m, a, k * tsizx, 1.0, scalex, offset);
        if (na < 3) continue;
        int32_t nc = cutpolygon(a, na, c, (k + 1) * tsizx, -1.0, scalex, offset);
        if (nc < 3) continue;
        glapi.glBegin(GL_TRIANGLE_FAN);
        for (int32_t i = 0; i < nc; i++) {
            double u = scalex * c[i].s / c[i].d - offset;
            emitvertex(c[i], (u - k * tsizx + offset) / sizx, c[i].t / c[i].d * sy);
        }
        glapi.glEnd();
    }
}

// The array is column by column: clip x is viewheight * x, clip y viewwidth * y and clip w
// viewheight * z. After the divide y has gained viewwidth / viewheight, which makes up for
// emitvertex scaling both axes by polyhalfx.
void polyloadviewprojection() {
    float m[16] = {};
    m[0] = float(viewheight);
    m[2] = 1.0f;
    m[5] = float(viewwidth);
    m[6] = 1.0f;
    m[10] = 1.0f;
    m[11] = float(viewheight);
    m[14] = -1.0f;
    glapi.glLoadMatrixf(m);
}

void polysetupframe() {
    // Leaving a red-blue mode restores all colour channels and invalidates the stored window, so
    // this has to precede the viewport comparison below.
    if (glredbluemode < lastredbluemode) {
        polyviewleft = -1.0f;
        glapi.glColorMask(1, 1, 1, 1);
    } else if (glredbluemode != lastredbluemode) {
        polyredblueclears = 0;
    }
    lastredbluemode = glredbluemode;

    if (glpolygonmode != lastpolygonmode) {
        lastpolygonmode = glpolygonmode;
        glapi.glPolygonMode(GL_FRONT_AND_BACK, glpolygonmode == 1 ? GL_LINE : glpolygonmode == 2 ? GL_POINT : GL_FILL);
    }
    // Runs on every call while lines or points are shown, not just on a change: the view is
    // cleared to white and drawn untextured.
    if (glpolygonmode) {
        glapi.glClearColor(1, 1, 1, 0);
        glapi.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glapi.glDisable(GL_TEXTURE_2D);
    }

    if (float(viewleft) != polyviewleft || float(viewtop) != polyviewtop || float(viewright) != polyviewright ||
        float(viewbottom) != polyviewbottom) {
        polyviewleft = float(viewleft);
        polyviewtop = float(viewtop);
        polyviewright = float(viewright);
        polyviewbottom = float(viewbottom);
        // GL counts rows from the bottom and the window edges are inclusive: ydim 480 with rows 0
        // to 399 gives y = 80 and height 400.
        glapi.glViewport(viewleft, ydim - viewbottom - 1, viewright - viewleft + 1, viewbottom - viewtop + 1);
        glapi.glMatrixMode(GL_PROJECTION);
        polyloadviewprojection();
        glapi.glMatrixMode(GL_MODELVIEW);
        glapi.glLoadIdentity();
        if (!glnofog) glapi.glEnable(GL_FOG);
    }
}

// Touches variables only, no GL state. The cosines return to 1, which polydrawpoly reads as an
// untilted view, and the -1 edges make the next polysetupframe set the viewport.
void polydrawreset() {
    polyxscale = polywidthrange = polyhalfx = polyhalfy = polyrhalfx = polyrhalfxsigned = 0;
    polyaspect = polyfogdensity = 0;
    polypitchsin = 0;
    polypitchcos = polyrollcos = 1;
    polyrollsin = 0;
    polyredbluecount = polyredblueclears = 0;
    polydstepx = polydstepy = polyd0 = polyustepx = polyustepy = polyu0 = polyvstepx = polyvstepy = polyv0 = 0;
    polywholetile = polyskypiece = polyskyface = 0;
    polyviewleft = polyviewtop = polyviewright = polyviewbottom = -1.0f;
    lastredbluemode = lastpolygonmode = 0;
}
