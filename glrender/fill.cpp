// Concave polygon fill.
#include "glrender/fill.h"

#include <algorithm>
#include <vector>

#include "glrender/glapi.h"
#include "glrender/polydraw.h"

// Turns a 2D polygon held in shared arrays into GL triangle fans. The caller fills the points and
// next links first; polyfillconcave then works on its own copy of the links, drops points on
// straight runs, and draws one fan or a stack of trapezoids between neighbouring vertex rows.
// polyfilltrapezoid clamps to the x range polyfillconcave last stored, so that range must be set
// before it runs.
float polyfillx[MAXFILLPOINTS], polyfilly[MAXFILLPOINTS];
int32_t polyfillnext[MAXFILLPOINTS];
float polyfillminx = 0, polyfillmaxx = 0;

namespace {

// Work arrays, grown and never shrunk.
std::vector<int32_t> links, live;
// An edge's x on a band's two rows and halfway between; edges that meet at a vertex tie on its
// row, and xmid still orders them.
struct band {
    float xtop, xbottom, xmid;
};
std::vector<band> crossings;

void emit(float x, float y) {
    glapi.glTexCoord2f(float(x * polyustepx + y * polyustepy + polyu0), float(x * polyvstepx + y * polyvstepy + polyv0));
    glapi.glVertex2f(x, y);
}

}  // namespace

void polyfilltrapezoid(float tl, float tr, float top, float bl, float br, float bottom) {
    if (top == bottom) return;
    tl = std::clamp(tl, polyfillminx, polyfillmaxx);
    tr = std::clamp(tr, polyfillminx, polyfillmaxx);
    bl = std::clamp(bl, polyfillminx, polyfillmaxx);
    br = std::clamp(br, polyfillminx, polyfillmaxx);
    glapi.glBegin(GL_TRIANGLE_FAN);
    emit(tl, top);
    // A corner equal to its neighbour is left out, so a band that narrows to a point becomes a
    // triangle.
    if (tr != tl) emit(tr, top);
    emit(br, bottom);
    if (bl != br) emit(bl, bottom);
    glapi.glEnd();
}

void polyfillconcave(int32_t n) {
    if (n < 3 || n > MAXFILLPOINTS || !glapi.glBegin) return;
    if (links.size() < size_t(n + 16)) {
        links.resize(size_t(n + 16));
        live.resize(size_t(n + 16));
    }
    for (int32_t i = 0; i < n; i++) links[i] = polyfillnext[i] >= 0 && polyfillnext[i] < n ? polyfillnext[i] : -1;

    const float* x = polyfillx;
    const float* y = polyfilly;
    bool left = false, right = false, loops = false;
    for (int32_t i = 0; i < n; i++) {
        if (links[i] < 0) continue;
        // A link to a lower index before the last point means several loops or points out of
        // order, which one fan can't draw: links 1 2 0 4 5 3 set this at point 2.
        if (links[i] < i && i != n - 1) loops = true;
        for (int32_t guard = 0; guard < n; guard++) {
            int32_t j = links[i];
            if (j < 0) break;
            int32_t k = links[j];
            if (k < 0 || j == i || k == i) break;
            // Two halves of a cross product: (0,0), (4,0), (4,4) gives a = 16 and b = 0, a right
            // turn with y down. Equal halves mean a straight run, so j is dropped and i is tried
            // again with k.
            double a = (double(x[j]) - x[i]) * (double(y[k]) - y[j]);
            double b = (double(y[j]) - y[i]) * (double(x[k]) - x[j]);
            if (a == b) {
                links[i] = k;
                links[j] = -1;
                continue;
            }
            (a > b ? right : left) = true;
            break;
        }
    }
    if (!left && !right) return;

    int32_t count = 0;
    polyfillminx = 1e30f;
    polyfillmaxx = -1e30f;
    for (int32_t i = 0; i < n; i++) {
        if (links[i] < 0) continue;
        live[count++] = i;
        polyfillminx = std::min(polyfillminx, x[i]);
        polyfillmaxx = std::max(polyfillmaxx, x[i]);
    }
    if (count < 3) return;

    if (!(left && right) && !loops) {
        glapi.glBegin(GL_TRIANGLE_FAN);
        for (int32_t i = 0; i < count; i++) emit(x[live[i]], y[live[i]]);
        glapi.glEnd();
        return;
    }

    // Sweep: the rows of the vertices cut the polygon into bands; in each
    // band the edges crossing it, in x order, pair up by the even-odd rule.
    std::vector<float> rows;
    rows.reserve(size_t(count));
    for (int32_t i = 0; i < count; i++) rows.push_back(y[live[i]]);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (size_t r = 0; r + 1 < rows.size(); r++) {
        float ya = rows[r], yb = rows[r + 1], ym = (ya + yb) / 2;
        crossings.clear();
        for (int32_t c = 0; c < count; c++) {
            int32_t i = live[c], j = links[i];
            float y1 = y[i], y2 = y[j];
            if (y1 == y2) continue;  // horizontal edges bound no band
            if (std::min(y1, y2) > ya || std::max(y1, y2) < yb) continue;
            double slope = (double(x[j]) - x[i]) / (double(y2) - y1);
            auto at = [&](float yy) { return float(x[i] + slope * (double(yy) - y1)); };
            crossings.push_back({at(ya), at(yb), at(ym)});
        }
        // A square (0,0), (8,0), (8,8), (0,8) notched at (4,4) has middles 0, 2, 6, 8 in band 4 to
        // 8, giving two triangles.
        std::sort(crossings.begin(), crossings.end(), [](const band& a, const band& b) { return a.xmid < b.xmid; });
        for (size_t p = 0; p + 1 < crossings.size(); p += 2)
            polyfilltrapezoid(crossings[p].xtop, crossings[p + 1].xtop, ya, crossings[p].xbottom,
                              crossings[p + 1].xbottom, yb);
    }
}
