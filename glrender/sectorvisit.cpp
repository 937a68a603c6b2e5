// The polygon renderer's visible-sector scan.
#include "glrender/sectorvisit.h"

#include "engine/internal.h"
#include "glrender/glstate.h"
#include "glrender/polydraw.h"

// Turns sectors into the screen segments and bunches that are drawn later. polyvisitsector works
// through a stack of sectors; scansector collects each one's sprites, projects its walls, keeps
// those facing the camera and links them into left-to-right chains. Results are appended to shared
// tables, and the sectorsdrawn bits keep a sector from being scanned twice. polybunchorder then
// compares two finished bunches through those tables.
double scanleftx[MAXSCANS], scanrightx[MAXSCANS];
int32_t polyscanoverflow = 0;

namespace {

int16_t stack[MAXSECTORS];
int32_t stackcount = 0;

bool drawn(int32_t s) { return sectorsdrawn[s >> 3] & (1 << (s & 7)); }

// A sector already waiting is not added again, so the entries stay distinct. Sectors already
// scanned are sorted out when they are popped.
void push(int32_t s) {
    if (s < 0 || s >= sectorcount || stackcount >= MAXSECTORS) return;
    for (int32_t i = 0; i < stackcount; i++)
        if (stack[i] == s) return;
    stack[stackcount++] = int16_t(s);
}

// Turns a map point into view space: l is the sideways distance and d the depth. The subtraction
// and products are done in 64 bits so that distant points do not overflow.
void project(int32_t px, int32_t py, int64_t* l, int64_t* d) {
    int64_t x = int64_t(px) - viewposx, y = int64_t(py) - viewposy;
    *l = (int64_t(viewcos) * y - int64_t(viewsin) * x) / 64;
    *d = (int64_t(viewsinrange) * y + int64_t(viewcosrange) * x) / 64;
}

void collectsprites(int32_t s) {
    for (int32_t i = firstinsector[s]; i >= 0; i = nextinsector[i]) {
        const spriterecord& sp = sprites[i];
        if ((sp.cstat & SPRITE_INVISIBLE) && !showhidden) continue;
        if (sp.scalex == 0 || sp.scaley == 0 || visiblespritecount >= MAXVISIBLESPRITES) continue;
        // Sprites with no orientation bits are dropped when their position is not in front of the
        // camera. Other orientations are kept, as part of them may still reach into view.
        if ((sp.cstat & SPRITE_ORIENTATION) == 0 &&
            !(float(sp.y - viewposy) * polysin + float(sp.x - viewposx) * polycos > 0))
            continue;
        visiblesprites[visiblespritecount] = sp;
        // The entry is a copy, so parent is overwritten with the index that leads back to the real
        // sprite.
        visiblesprites[visiblespritecount].parent = int16_t(i);
        visiblespritecount++;
    }
}

void scansector(int32_t s) {
    collectsprites(s);
    sectorsdrawn[s >> 3] |= uint8_t(1 << (s & 7));
    const sectorrecord& sec = sectors[s];
    int32_t first = scancount, loopstart = scancount, firstbunch = bunchcount;
    int64_t l1 = 0, d1 = 0, l2 = 0, d2 = 0;
    int32_t end = sec.firstwall + sec.wallsinsector;
    for (int32_t w = sec.firstwall; w < end; w++) {
        if (w < 0 || w >= MAXWALLS) break;
        const wallrecord& wal = walls[w];
        if (wal.nextpoint < 0 || wal.nextpoint >= MAXWALLS) continue;
        const wallrecord& nxt = walls[wal.nextpoint];

        if (wal.othersector >= 0 && wal.othersector < sectorcount && !(wal.cstat & WALL_ONEWAY) &&
            !drawn(wal.othersector)) {
            double x1 = double(wal.x) - viewposx, y1 = double(wal.y) - viewposy;
            double x2 = double(nxt.x) - viewposx, y2 = double(nxt.y) - viewposy;
            double c = y2 * x1 - x2 * y1;
            // c is twice the area of the triangle of camera and wall, so this tests the distance
            // to the wall's line against the square root of 260, about 16 units. A wall 200 long
            // at distance 10 gives 4,000,000 against 10,400,000 and passes; at distance 20 it
            // gives 16,000,000 and fails.
            if (c * c <= 260.0 * ((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1))) push(wal.othersector);
        }

        // The previous wall's end is this wall's start, so its projection is reused. The first
        // wall of a loop has to project its own.
        if (w != sec.firstwall && walls[w - 1].nextpoint == w) {
            l1 = l2;
            d1 = d2;
        } else {
            project(wal.x, wal.y, &l1, &d1);
        }
        project(nxt.x, nxt.y, &l2, &d2);

        // Keeps walls with an end in front whose first point lies left of the second.
        // Cross-multiplying compares l/d without dividing by a depth that may be zero.
        if ((d1 >= 1 || d2 >= 1) && l1 * d2 < d1 * l2) {
            // With polyhalfx 160, l = -50 at depth 100 gives x = 80.
            double left = d1 >= 1 ? polyhalfx * double(l1) / double(d1) + polyhalfx : -1e32;
            double right = d2 >= 1 ? polyhalfx * double(l2) / double(d2) + polyhalfx : 1e32;
            if (right > left) {
                if (scancount >= MAXSCANS) {
                    polyscanoverflow = 1;
                } else {
                    int32_t z = scancount++;
                    scansectors[z] = int16_t(s);
                    scanwalls[z] = int16_t(w);
                    scanleftx[z] = left;
                    scanrightx[z] = right;
                    scannext[z] = int16_t(z + 1);
                }
            }
        }
        // A wall pointing backwards closes its loop, so the last segment is linked to the loop's
        // first. The cutting pass removes the link if the two walls do not really meet.
        if (wal.nextpoint < w) {
            if (scancount > loopstart) scannext[scancount - 1] = int16_t(loopstart);
            loopstart = scancount;
        }
    }

    // Cut the segments into chains that follow each other left to right.
    static uint8_t haspredecessor[MAXSCANS];
    for (int32_t i = first; i < scancount; i++) haspredecessor[i] = 0;
    for (int32_t i = first; i < scancount; i++) {
        int32_t j = scannext[i];
        if (j < first || j >= scancount) {
            scannext[i] = -1;
            continue;
        }
        // A link survives only if the walls share a corner and the next segment does not start
        // left of this one's end. Otherwise the next one heads a new bunch.
        if (walls[scanwalls[i]].nextpoint != scanwalls[j] || scanrightx[i] > scanleftx[j]) {
            bunchheads[bunchcount++] = int16_t(j);
            scannext[i] = -1;
        }
    }
    for (int32_t i = first; i < scancount; i++)
        if (scannext[i] >= 0) haspredecessor[scannext[i]] = 1;
    // A loop the map left open has a chain without a cut before it.
    for (int32_t b = firstbunch; b < bunchcount; b++) haspredecessor[bunchheads[b]] = 1;
    for (int32_t i = first; i < scancount; i++)
        if (!haspredecessor[i]) bunchheads[bunchcount++] = int16_t(i);

    for (int32_t b = firstbunch; b < bunchcount; b++) {
        int32_t z = bunchheads[b];
        // The step limit ends the walk even if a chain runs in a circle.
        for (int32_t steps = 0; scannext[z] >= 0 && steps < MAXSCANS; steps++) z = scannext[z];
        bunchtails[b] = int16_t(z);
    }
}

}  // namespace

void polyvisitsector(int32_t sector) {
    if (sector < 0 || sector >= sectorcount) return;
    if (automaprecording) seensectors[sector >> 3] |= uint8_t(1 << (sector & 7));
    stackcount = 0;
    push(sector);
    while (stackcount > 0) {
        int32_t s = stack[--stackcount];
        // Asking for a sector that was already scanned adds nothing to the tables.
        if (drawn(s)) continue;
        scansector(s);
    }
}

int32_t polybunchorder(int32_t b1, int32_t b2) {
    int32_t h1 = bunchheads[b1], h2 = bunchheads[b2];
    double a = scanleftx[h1], b = scanleftx[h2];
    if (a >= scanrightx[bunchtails[b2]] || b >= scanrightx[bunchtails[b1]]) return -1;
    // Walks along the bunch that starts farther left until a segment reaches the other's left end,
    // so the two compared overlap. b1's segment is passed first in both cases, which keeps the
    // meaning of the result.
    if (a >= b) {
        int32_t i = h2;
        while (a >= scanrightx[i] && scannext[i] >= 0) i = scannext[i];
        return wallinfront(h1, i);
    }
    int32_t i = h1;
    while (b >= scanrightx[i] && scannext[i] >= 0) i = scannext[i];
    return wallinfront(i, h2);
}
