// Screen-span coverage.
#include "glrender/coverage.h"

#include <algorithm>
#include <utility>

#include "glrender/polydraw.h"

// Keeps the open part of the view as a list of spans sorted by screen x, which starts and ends at
// head node 0. coverinit builds the list from a convex polygon and has to run before the first
// clip; each coverclip then cuts the spans where its line enters, leaves or crosses them, draws
// the pieces beyond the line and moves or closes their boundaries. Tags record which line set a
// boundary, so that neighbours cut apart needlessly can be joined again. The last node only marks
// the right end and is not a span.
coverspan coverspans[MAXCOVERSPANS];
// First free node, linked on through next; -1 when the list is empty.
int32_t coverfreelist = -1;
// The tag for boundaries set by the clip in progress. It starts above the tags coverinit hands out
// and moves on after each completed clip.
int32_t covernexttag = 0;
int32_t coverdrawmethod = 0;
int32_t coveroverflow = 0;

namespace {

// Length of the free list, kept in step by coversplit and coverrelease so that a clip can tell
// beforehand whether its cuts will fit.
int32_t freecount = 0;
// A clip cuts one span at most four times.
constexpr int32_t kSplitsPerSpan = 4;

// Height at x of the line from a at l to b at r. An interval of no width gives a instead of
// dividing by zero.
float along(float a, float b, float l, float r, float x) { return r == l ? a : a + (b - a) * (x - l) / (r - l); }

void drawpiece(int32_t n, const float* x, const float* y) {
    double dx[4], dy[4];
    for (int32_t i = 0; i < n; i++) {
        dx[i] = x[i];
        dy[i] = y[i];
    }
    polydrawpoly(n, dx, dy, coverdrawmethod < 0 ? -1 : coverdrawmethod + POLY_COVERED);
}

// The boundary lines stay as they were; the tags alone mark a span as closed. As all closed spans
// carry the same pair, neighbours among them merge.
void closespan(coverspan& s) { s.toptag = s.bottomtag = -1; }

// A place to cut a span: kind is -1 for an end of the clip line, 0 where it crosses the upper
// boundary and 1 where it crosses the lower one.
struct splitpoint {
    float x;
    int32_t kind;
};

}  // namespace

int32_t coversplit(int32_t node) {
    if (coverfreelist < 0) return -1;
    int32_t n = coverfreelist;
    // Read before the copy below, which overwrites the new node's links.
    coverfreelist = coverspans[n].next;
    freecount--;
    coverspans[n] = coverspans[node];
    coverspans[n].prev = node;
    coverspans[n].next = coverspans[node].next;
    coverspans[coverspans[node].next].prev = n;
    coverspans[node].next = n;
    return n;
}

// Must not be given the head, from which all walks over the list start.
void coverrelease(int32_t node) {
    coverspan& s = coverspans[node];
    coverspans[s.prev].next = s.next;
    coverspans[s.next].prev = s.prev;
    s.next = coverfreelist;
    coverfreelist = node;
    freecount++;
}

void coverinit(const double* x, const double* y, int32_t n) {
    coveroverflow = 0;
    int32_t count = 1;  // the head
    auto append = [&](double nx, double top, double bottom) {
        // A point no further right than the last node replaces it, so no span of zero width
        // arises. The head is never replaced.
        if (count > 1 && nx <= coverspans[count - 1].x) count--;
        coverspan& s = coverspans[count++];
        s.x = float(nx);
        s.top0 = float(top);
        s.bottom0 = float(bottom);
    };
    auto edge = [&](int32_t a, int32_t b, double at) {
        return x[b] == x[a] ? y[b] : y[a] + (y[b] - y[a]) * (at - x[a]) / (x[b] - x[a]);
    };
    coverspans[0] = {};
    if (n >= 3) {
        int32_t d = 0;
        // From the leftmost point u follows the upper chain forwards and l the lower chain
        // backwards. The square (0,0), (10,0), (10,10), (0,10) gives a node at 0 with boundaries 0
        // and 10, then an end node at 10.
        for (int32_t i = 1; i < n; i++)
            if (x[i] < x[d]) d = i;
        coverspans[count++] = {float(x[d]), float(y[d]), 0, float(y[d]), 0, 0, 0, -1, 0, 0};
        int32_t u = d, l = d, meet = d;
        for (int32_t steps = 0; steps < 2 * n; steps++) {
            int32_t un = (u + 1) % n, ln = (l + n - 1) % n;
            if (un == ln) {
                meet = un;
                break;
            }
            // The chains ended on a vertical right side whose two points are already in the list,
            // so there is no last point to add.
            if (un == l || ln == u) {
                meet = -1;
                break;
            }
            if (x[un] < x[ln]) {
                u = un;
                append(x[u], y[u], edge(l, ln, x[u]));
            } else if (x[ln] < x[un]) {
                l = ln;
                append(x[l], edge(u, un, x[l]), y[l]);
            } else {
                u = un;
                l = ln;
                append(x[u], y[u], y[l]);
            }
        }
        if (meet >= 0 && x[meet] > coverspans[count - 1].x) append(x[meet], y[meet], y[meet]);
    }
    // Each right end is taken from the next node's left end, so neighbouring spans share their
    // corners. Every node gets a tag of its own, which keeps polygon sides of different slope from
    // being merged.
    for (int32_t j = 0; j < count; j++) {
        coverspan& s = coverspans[j];
        int32_t next = j + 1 < count ? j + 1 : 0;
        s.top1 = coverspans[next].top0;
        s.bottom1 = coverspans[next].bottom0;
        s.toptag = s.bottomtag = j;
        s.next = next;
        s.prev = j - 1;
        s.splitkind = -1;
    }
    coverspans[0].prev = count - 1;
    covernexttag = count;
    coverfreelist = -1;
    freecount = 0;
    // Filled from the top down, so the lowest free index is handed out first.
    for (int32_t j = MAXCOVERSPANS - 1; j >= count; j--) {
        coverspans[j].next = coverfreelist;
        coverfreelist = j;
        freecount++;
    }
}

void coverclip(float x0, float y0, float x1, float y1) {
    if (x0 == x1 || coveroverflow) return;
    bool below = x0 < x1;
    if (below) {
        // Raises the line by a hundredth of a row, so the closed area slightly overlaps the edge.
        y0 -= 0.01f;
        y1 -= 0.01f;
    } else {
        // The rest of the clip counts on x0 < x1; below remembers the direction.
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    float slope = (y1 - y0) / (x1 - x0);
    auto line = [&](float x) { return y0 + slope * (x - x0); };

    for (int32_t i = coverspans[0].next; i != 0 && coverspans[i].next != 0;) {
        int32_t after = coverspans[i].next;
        coverspan& span = coverspans[i];
        if (span.toptag < 1 || span.x >= x1 || coverspans[after].x <= x0) {
            i = after;
            continue;
        }
        // Checked before the span is touched, so no span is left half cut. Spans to the left that
        // this clip has already handled keep their changes.
        if (freecount < kSplitsPerSpan) {
            coveroverflow = 1;
            return;
        }
        float l = span.x, r = coverspans[after].x;
        // Marks left by an earlier clip would be taken for crossings of this line.
        span.splitkind = -1;
        coverspans[after].splitkind = -1;

        // Split points strictly inside the span.
        splitpoint points[4];
        int32_t count = 0;
        auto openside = [&](float x, float y) {
            // An end of the line needs a cut only if open area lies on the line's closing side
            // there.
            return below ? y < along(span.bottom0, span.bottom1, l, r, x) : y > along(span.top0, span.top1, l, r, x);
        };
        if (x0 > l && x0 < r && openside(x0, y0)) points[count++] = {x0, -1};
        splitpoint crossings[2];
        int32_t ncross = 0;
        for (int32_t kind = 0; kind < 2; kind++) {
            float b0 = kind == 0 ? span.top0 : span.bottom0, b1 = kind == 0 ? span.top1 : span.bottom1;
            float bslope = (b1 - b0) / (r - l);
            float denom = slope - bslope;
            // Parallel lines have no crossing. For a line from 5 to 15 over x 0 to 10 and a level
            // boundary at 10, the crossing is at (10 - 5) / 1 = 5.
            if (denom == 0) continue;
            // line(x) = b0 + bslope (x - l)
            float cx = (b0 - bslope * l - y0 + slope * x0) / denom;
            if (cx > l && cx < r && cx > x0 && cx < x1) crossings[ncross++] = {cx, kind};
        }
        if (ncross == 2 && crossings[1].x < crossings[0].x) std::swap(crossings[0], crossings[1]);
        for (int32_t c = 0; c < ncross; c++) points[count++] = crossings[c];
        if (x1 > l && x1 < r && openside(x1, y1)) points[count++] = {x1, -1};
        std::sort(points, points + count, [](const splitpoint& a, const splitpoint& b) { return a.x < b.x; });

        // Cut, then handle every piece.
        int32_t current = i;
        for (int32_t p = 0; p < count; p++) {
            coverspan& c = coverspans[current];
            float cr = coverspans[c.next].x;
            // A point on an existing edge would make a piece of no width.
            if (points[p].x <= c.x || points[p].x >= cr) continue;
            float t = along(c.top0, c.top1, c.x, cr, points[p].x);
            float b = along(c.bottom0, c.bottom1, c.x, cr, points[p].x);
            // The copy keeps the old right end; the left piece then ends, and the right piece
            // starts, at the interpolated heights.
            int32_t n = coversplit(current);
            coverspans[current].top1 = t;
            coverspans[current].bottom1 = b;
            coverspan& fresh = coverspans[n];
            fresh.x = points[p].x;
            fresh.top0 = t;
            fresh.bottom0 = b;
            fresh.splitkind = points[p].kind;
            current = n;
        }

        for (int32_t piece = i; piece != after; piece = coverspans[piece].next) {
            coverspan& s = coverspans[piece];
            float pl = s.x, pr = coverspans[s.next].x;
            // A piece reaching past an end of the line was not cut there because nothing was open
            // on the closing side.
            if (!(x0 <= pl && pr <= x1)) continue;
            float ya = line(pl), yb = line(pr);
            auto classify = [](int32_t kind, float y, float top, float bottom) {
                // At a cut made on a boundary the stored kind decides, since rounding can put the
                // computed height slightly off it. The result is -1 at or above the top, 1 at or
                // below the bottom, and 0 between them or when both hold.
                bool above = kind == 0 || y <= top + 0.01f;
                bool under = kind == 1 || y >= bottom - 0.01f;
                if (above == under) return 0;
                return above ? -1 : 1;
            };
            int32_t left = classify(s.splitkind, ya, s.top0, s.bottom0);
            int32_t right = classify(coverspans[s.next].splitkind, yb, s.top1, s.bottom1);
            // Two three-way results in one number: 0 is above the span at both ends, 4 inside at
            // both, 8 below at both. Left inside and right above gives 4 + 0 - 3 = 1.
            int32_t kase = 4 + left + 3 * right;
            float px[4], py[4];
            auto quad = [&](float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy, int32_t n) {
                px[0] = ax, py[0] = ay, px[1] = bx, py[1] = by, px[2] = cx, py[2] = cy, px[3] = dx, py[3] = dy;
                drawpiece(n, px, py);
            };
            auto full = [&]() {
                quad(pl, s.top0, pr, s.top1, pr, s.bottom1, pl, s.bottom0, 4);
                closespan(s);
            };
            if (!below) {
                // Closing above the line: 0 leaves the span alone, a line that leaves through the
                // top closes a triangle at the other end, and 8 closes everything.
                switch (kase) {
                    case 0: break;
                    case 1:
                    case 2:
                        quad(pl, s.top0, pr, s.top1, pl, ya, 0, 0, 3);
                        s.top0 = ya;
                        s.toptag = covernexttag;
                        break;
                    case 3:
                    case 6:
                        quad(pl, s.top0, pr, s.top1, pr, yb, 0, 0, 3);
                        s.top1 = yb;
                        s.toptag = covernexttag;
                        break;
                    case 4:
                    case 5:
                    case 7:
                        quad(pl, s.top0, pr, s.top1, pr, yb, pl, ya, 4);
                        s.top0 = ya;
                        s.top1 = yb;
                        s.toptag = covernexttag;
                        break;
                    default: full(); break;
                }
            } else {
                // The mirrored cases for closing below the line: 0 closes everything, and 8 leaves
                // the span alone.
                switch (kase) {
                    case 0: full(); break;
                    case 1:
                    case 3:
                    case 4:
                        quad(pl, ya, pr, yb, pr, s.bottom1, pl, s.bottom0, 4);
                        s.bottom0 = ya;
                        s.bottom1 = yb;
                        s.bottomtag = covernexttag;
                        break;
                    case 2:
                    case 5:
                        quad(pl, s.bottom0, pr, yb, pr, s.bottom1, 0, 0, 3);
                        s.bottom1 = yb;
                        s.bottomtag = covernexttag;
                        break;
                    case 6:
                    case 7:
                        quad(pl, ya, pr, s.bottom1, pl, s.bottom0, 0, 0, 3);
                        s.bottom0 = ya;
                        s.bottomtag = covernexttag;
                        break;
                    default: break;
                }
            }
        }
        i = after;
    }

    // Only now, so that all pieces cut by one line carry the same tag and can merge.
    covernexttag++;
    for (int32_t i = coverspans[0].next; i != 0 && coverspans[i].next != 0;) {
        coverspan& s = coverspans[i];
        if (s.toptag >= 0 && s.bottom0 <= s.top0 && s.bottom1 <= s.top1) closespan(s);
        int32_t next = s.next;
        // Equal tags on both sides mean the same two straight lines, so one span can describe
        // both. The walk stays on the merged span to try its next neighbour too.
        if (coverspans[next].next != 0 && s.toptag == coverspans[next].toptag &&
            s.bottomtag == coverspans[next].bottomtag) {
            s.top1 = coverspans[next].top1;
            s.bottom1 = coverspans[next].bottom1;
            coverrelease(next);
            continue;
        }
        i = next;
    }
}

int32_t coveropen(float xa, float xb) {
    for (int32_t i = coverspans[0].next; i != 0 && coverspans[i].next != 0; i = coverspans[i].next) {
        const coverspan& s = coverspans[i];
        // The end node never gets here; its tag from coverinit would make it look open.
        if (s.toptag >= 0 && s.x < xb && coverspans[s.next].x > xa) return 1;
    }
    return 0;
}
