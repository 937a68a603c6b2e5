// Clipped movement and pushing out of walls.
#include "engine/clipmove.h"

#include <climits>

#include "engine/fixedpoint.h"
#include "engine/geometry.h"
#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/world.h"

namespace {

// A directed line that blocks from one side. A point is in front when (px - x1) * dy < (py - y1) *
// dx, so for a line from (0, 0) to (10, 0) the front is where y is above 0. Swapping the ends
// swaps the sides. hit is the wall or sprite index plus its HIT_ base, the value moveclipped
// reports.
struct clipline {
    int32_t x1, y1, x2, y2;
    int32_t hit;
};
// Shared by the functions below and rebuilt by each moveclipped, which also keeps indexes into it
// while it slides. Calls must therefore not overlap.
clipline cliplines[MAXCLIPLINES];
int32_t cliplinecount;


void addclipline(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t hit) {
    if (cliplinecount >= MAXCLIPLINES) return;
    cliplines[cliplinecount++] = {x1, y1, x2, y2, hit};
}

// Whether a height step between sector s and its neighbour n, sampled at
// (px, py), keeps an object at z out of n.
bool stepblocks(int32_t s, int32_t n, int32_t px, int32_t py, int32_t z, int32_t floordist) {
    // Smaller z is higher up. A floor blocks when it rises by more than 256 and z is not clear of
    // it by floordist: with sf 0, nf -4096 and floordist 1024, z from -5119 downwards is stopped.
    // A ceiling blocks when it drops by more than 256 and z is within 1023 of it or above it.
    // Parallaxed planes do not block.
    int32_t sc, sf, nc, nf;
    planeheightsat(s, px, py, &sc, &sf);
    planeheightsat(n, px, py, &nc, &nf);
    const sectorrecord& ns = sectors[n];
    if (nf < sf - 256 && !(ns.floorflags & PLANE_PARALLAX) && z >= nf - floordist + 1) return true;
    if (nc > sc + 256 && !(ns.ceilingflags & PLANE_PARALLAX) && z <= nc + 1023) return true;
    return false;
}

// The clip lines of the walls and sprites of every sector reachable within
// the square of half-size r around (mx, my); fills the sector list.
void makecliplines(int32_t x, int32_t y, int32_t z, int32_t dx, int32_t dy, int32_t mx, int32_t my, int32_t r,
                   int32_t walldist, int32_t floordist, uint32_t cliptype) {
    // The low half of cliptype is matched against wall flags and the high half against sprite
    // flags.
    const uint32_t wallmask = cliptype & 0xFFFF, spritemask = cliptype >> 16;
    const int32_t wd = walldist;
    // The list grows while it is walked: each passable wall adds the sector behind it, so the
    // count has to be read again on every turn.
    for (int32_t i = 0; i < sectorlistcount; i++) {
        int32_t s = sectorlist[i];
        const sectorrecord& sec = sectors[s];
        for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallsinsector; w++) {
            const wallrecord& a = walls[w];
            const wallrecord& b = walls[a.nextpoint];
            int32_t x1 = a.x, y1 = a.y, x2 = b.x, y2 = b.y, wdx = x2 - x1, wdy = y2 - y1;
            if (!squarecrossesline(mx, my, r, x1, y1, x2, y2)) continue;
            if ((x - x1) * wdy > (y - y1) * wdx) continue;  // behind the wall
            int32_t n = a.othersector;
            // A wall with a neighbour and none of the masked flags is open unless the height step
            // blocks. If it does, the wall gets clip lines like a solid one.
            if (n >= 0 && !(a.cstat & wallmask)) {
                int32_t px, py, pz;
                // The step is measured where the path meets the wall, since sloped planes differ
                // along it. A path that misses the wall is measured at the start point.
                if (!raymeetsline(x, y, z, dx, dy, 0, x1, y1, x2, y2, &px, &py, &pz)) px = x, py = y;
                if (!stepblocks(s, n, px, py, z, floordist)) {
                    addtosectorlist(n);
                    continue;
                }
            }
            // The signs follow the move, so each wall end gets just the two sides of its square of
            // half-width walldist that face the mover. Moving right with walldist 164, the upright
            // side stands at x1 - 164 and its front is on the left.
            int32_t sx = dx < 0 ? -wd : wd, sy = dy < 0 ? -wd : wd;
            // Shifts the wall itself towards its front by walldist on both axes. With 164, a wall
            // from (0, 0) to (1024, 0) becomes a line from (164, 164) to (1188, 164), and the end
            // squares cover the corners.
            int32_t ox = wdy > 0 ? -wd : wd, oy = wdx < 0 ? -wd : wd;
            int32_t hit = w + HIT_WALL;
            addclipline(x1 - sx, y1 - sx, x1 - sx, y1 + sx, hit);
            addclipline(x2 - sx, y2 - sx, x2 - sx, y2 + sx, hit);
            addclipline(x1 + sy, y1 - sy, x1 - sy, y1 - sy, hit);
            addclipline(x2 + sy, y2 - sy, x2 - sy, y2 - sy, hit);
            addclipline(x1 + ox, y1 + oy, x2 + ox, y2 + oy, hit);
        }

        for (int32_t j = firstinsector[s]; j >= 0; j = nextinsector[j]) {
            const spriterecord& spr = sprites[j];
            if (!(spr.cstat & spritemask)) continue;
            int32_t hit = j + HIT_SPRITE;
            int32_t top, bottom;
            switch (spr.cstat & SPRITE_ORIENTATION) {
            case 0x00: {
                int32_t px = spr.x, py = spr.y;
                if (px < mx - r || px > mx + r || py < my - r || py > my + r) break;
                spritezextent(spr, &top, &bottom);
                if (!(z < bottom + 1024 && top - floordist < z)) break;
                // The mover is treated as a point, so its own distance is added to the sprite's: a
                // walldist of 164 and a clipdist of 32 give a square of half-size 292, of which
                // the two sides facing the move are added.
                int32_t k = wd + spr.clipdist * 4;
                int32_t ka = dx < 0 ? -k : k, kb = dy < 0 ? -k : k;
                addclipline(px - ka, py - ka, px - ka, py + ka, hit);
                addclipline(px + kb, py - kb, px - kb, py - kb, hit);
                break;
            }
            case 0x10: {
                spritezextent(spr, &top, &bottom);
                if (!(z < bottom + 1024 && top - floordist < z)) break;
                int32_t x1, y1, x2, y2;
                wallspriteline(spr, &x1, &y1, &x2, &y2);
                if (boxtouchesline(mx, my, x1, y1, x2, y2, r) == 0) break;
                // Angles have 2048 units to the circle, so 256 and 768 are odd eighths of a turn.
                // The offsets push the sprite's ends out diagonally, clear of both its face and
                // its edge.
                int32_t e1 = mulshift<14>(sinetable[(spr.ang + 768) & 2047], wd);
                int32_t e2 = mulshift<14>(sinetable[(spr.ang + 256) & 2047], wd);
                // Finds the side the mover starts on and runs the line so that its front faces
                // that side. A one-sided sprite adds nothing when approached from the other.
                if ((y2 - y) * (x1 - x) < (y1 - y) * (x2 - x)) {
                    if (spr.cstat & SPRITE_ONESIDED) break;
                    addclipline(x2 - e1, y2 - e2, x1 - e2, y1 + e1, hit);
                } else {
                    addclipline(x1 + e1, y1 + e2, x2 + e2, y2 - e1, hit);
                }
                // A negative dot product means that the start lies beyond that end of the sprite,
                // so a short line closes the end. A start level with the sprite's length needs
                // neither.
                if ((y2 - y1) * (y - y1) + (x2 - x1) * (x - x1) < 0)
                    addclipline(x1 - e2, y1 + e1, x1 + e1, y1 + e2, hit);
                else if ((y1 - y2) * (y - y2) + (x1 - x2) * (x - x2) < 0)
                    addclipline(x2 + e2, y2 - e1, x2 - e1, y2 - e2, hit);
                break;
            }
            case 0x20: {
                if (!(z < spr.z + 1024 && spr.z - floordist < z)) break;
                if (!floorspritefaces(spr, z)) break;
                int32_t cx[4], cy[4], wx[4], wy[4];
                floorspritecorners(spr, cx, cy);
                // The widened corners are kept apart: the tests use the true outline, while the
                // lines added use the widened one.
                for (int32_t k = 0; k < 4; k++) wx[k] = cx[k], wy[k] = cy[k];
                widenfloorsprite(wx, wy, spr.ang, wd);
                // Corners A, B, C, D are 0, 1, 2, 3.
                if ((cy[1] - y) * (cx[0] - x) < (cy[0] - y) * (cx[1] - x) &&
                    boxtouchesline(mx, my, cx[1], cy[1], cx[0], cy[0], r))
                    addclipline(wx[1], wy[1], wx[0], wy[0], hit);
                else if ((cy[3] - y) * (cx[2] - x) < (cy[2] - y) * (cx[3] - x) &&
                         boxtouchesline(mx, my, cx[3], cy[3], cx[2], cy[2], r))
                    addclipline(wx[3], wy[3], wx[2], wy[2], hit);
                // The other pair of opposite edges. At most one edge of a pair is added, the one
                // that faces the start, so a mover off a corner meets two lines.
                if ((cx[1] - x) * (cy[2] - y) < (cy[1] - y) * (cx[2] - x) &&
                    boxtouchesline(mx, my, cx[2], cy[2], cx[1], cy[1], r))
                    addclipline(wx[2], wy[2], wx[1], wy[1], hit);
                else if ((cy[0] - y) * (cx[3] - x) < (cx[0] - x) * (cy[3] - y) &&
                         boxtouchesline(mx, my, cx[0], cy[0], cx[3], cy[3], r))
                    addclipline(wx[0], wy[0], wx[3], wy[3], hit);
                break;
            }
            default:
                break;
            }
        }
    }
}

// The clip line that the move from (ax, ay) to (*bx, *by) crosses nearest;
// the goal is pulled back to just in front of it. -1 when none is crossed.
int32_t nearestcrossing(int32_t ax, int32_t ay, int32_t* bx, int32_t* by) {
    int32_t found = -1;
    for (int32_t i = cliplinecount - 1; i >= 0; i--) {
        const clipline& l = cliplines[i];
        int32_t dx = l.x2 - l.x1, dy = l.y2 - l.y1;
        int32_t mx = *bx - ax, my = *by - ay;
        // Positive in front of the line and proportional to the distance from it. A start exactly
        // on a line counts as not in front, which is why moveclipped calls keepaway before it goes
        // on.
        int32_t s = (ay - l.y1) * dx - (ax - l.x1) * dy;
        if (s <= 0) continue;                                      // start not in front
        if ((*bx - l.x1) * dy < (*by - l.y1) * dx) continue;       // goal still in front
        if ((l.x1 - ax) * my < (l.y1 - ay) * mx) continue;         // passes beyond the first end
        if ((l.x2 - ax) * my >= (l.y2 - ay) * mx) continue;        // passes beyond the second end
        if (my * dx == mx * dy) continue;                          // parallel
        // s / h is the share of the move at which it meets the line. From (50, 10) to (50, -10)
        // across a line from (0, 0) to (100, 0), s is 1000 and h is 2000, halfway. That point lies
        // on the line, so k is lowered until rounding leaves the point strictly in front.
        int32_t h = mx * dy - my * dx;
        int32_t cx = ax, cy = ay;
        bool infront = false;
        for (int32_t k = s, n = 0; n < 256; n++, k--) {
            cx = ax + muldiv(mx, k, h);
            cy = ay + muldiv(my, k, h);
            if ((cx - l.x1) * dy < (cy - l.y1) * dx) {
                infront = true;
                break;
            }
        }
        // No point in front was found near the crossing, so the move is cancelled. Nothing can be
        // nearer than the start, so the search ends.
        if (!infront) {
            *bx = ax;
            *by = ay;
            return i;
        }
        // The goal is shortened at once, so later lines are tested against what is left of the
        // move. Of equally near lines, the one tested first stays.
        if (absvalue(cx - ax) + absvalue(cy - ay) < absvalue(*bx - ax) + absvalue(*by - ay)) {
            *bx = cx;
            *by = cy;
            found = i;
        }
    }
    return found;
}

// Steps a point one unit at a time until it is strictly in front of the line.
void keepaway(int32_t* x, int32_t* y, const clipline& l) {
    // The steps follow (-dy, dx), which points to the front of the line, and take the two axes in
    // turn. For a line along x, stepx is 0 and just the y steps move the point.
    int32_t dx = l.x2 - l.x1, dy = l.y2 - l.y1;
    int32_t stepx = signof(-dy), stepy = signof(dx);
    bool ynext = absvalue(dy) >= absvalue(dx);
    // A bound only against arithmetic that wrapped; a real line is left within a few steps.
    for (int32_t n = 0; n < 65536; n++) {
        if ((*x - l.x1) * dy < (*y - l.y1) * dx) return;
        if (ynext)
            *y += stepy;
        else
            *x += stepx;
        ynext = !ynext;
    }
}

// Takes the sector for a point that left the sector list: among the sectors
// holding it, one whose planes enclose z, else the one nearest in z.
int16_t sectorbyheight(int32_t x, int32_t y, int32_t z) {
    int16_t found = -1;
    int32_t best = INT32_MAX;
    // The first sector that encloses z wins, searching from the highest index down. Otherwise the
    // smallest gap counts: a floor at 0 and z at 500 give 500, and a tie keeps the higher index.
    // The result is -1 when no sector holds the point.
    for (int32_t i = sectorcount - 1; i >= 0; i--) {
        if (pointinsector(x, y, i) != 1) continue;
        int32_t c, f;
        planeheightsat(i, x, y, &c, &f);
        if (c <= z && z <= f) return int16_t(i);
        int32_t d = z > f ? z - f : c - z;
        if (d < best) {
            best = d;
            found = int16_t(i);
        }
    }
    return found;
}

}  // namespace

int32_t raymeetsline(int32_t x, int32_t y, int32_t z, int32_t vx, int32_t vy, int32_t vz, int32_t x1, int32_t y1,
                     int32_t x2, int32_t y2, int32_t* ix, int32_t* iy, int32_t* iz) {
    // t / den is the distance along the ray in units of its vector, and u / den the position along
    // the segment. For a ray from (0, 0) by (10, 0) and a segment from (20, -5) to (20, 5), den is
    // -100, t is -200 and u is -50: two vectors away and halfway up. The first end counts and the
    // second does not, so a corner shared by two walls is met once. On a 0 result the outputs are
    // left alone.
    int32_t den = vx * (y1 - y2) - vy * (x1 - x2);
    if (den == 0) return 0;
    int32_t t = (x1 - x) * (y1 - y2) - (y1 - y) * (x1 - x2);
    int32_t u = (y1 - y) * vx - (x1 - x) * vy;
    if (den > 0) {
        if (t < 0 || u < 0 || u >= den) return 0;
    } else {
        if (t > 0 || u > 0 || u <= den) return 0;
    }
    // The ray is unbounded, so the fraction may pass 2^31; keep it whole.
    int64_t f = (int64_t(t) * 65536) / den;
    *ix = x + int32_t(uint32_t(uint64_t((__int128(vx) * f) >> 16)));
    *iy = y + int32_t(uint32_t(uint64_t((__int128(vy) * f) >> 16)));
    *iz = z + int32_t(uint32_t(uint64_t((__int128(vz) * f) >> 16)));
    return 1;
}

int32_t moveclipped(int32_t* x, int32_t* y, int32_t* z, int16_t* sector, int32_t xvel, int32_t yvel, int32_t walldist,
                    int32_t ceildist, int32_t floordist, uint32_t cliptype) {
    (void)ceildist;
    // Without a velocity or a valid sector nothing is changed, and 0 means no hit.
    if ((xvel | yvel) == 0 || !validsector(*sector)) return 0;

    const int32_t x0 = *x, y0 = *y, z0 = *z;
    // Velocities carry 14 fraction bits: 163840 moves the point by 10 units.
    const int32_t gx = x0 + (xvel >> 14), gy = y0 + (yvel >> 14);
    const int32_t dx = gx - x0, dy = gy - y0;
    const int32_t mx = (x0 + gx) >> 1, my = (y0 + gy) >> 1;
    // The square is centred on the middle of the move, and its half-size is the full length plus
    // the walldist and a margin, so it covers the path and the slides that follow.
    const int32_t r = tablesqrt(uint32_t(dx * dx + dy * dy)) + walldist + 1032;
    cliplinecount = 0;
    startsectorlist(*sector);
    makecliplines(x0, y0, z0, dx, dy, mx, my, r, walldist, floordist, cliptype);

    int32_t px = x0, py = y0, goalx = gx, goaly = gy, vx = xvel, vy = yvel;
    int32_t history[3], historycount = 0;
    int32_t hit = 0;
    // Each try goes as far as the nearest line and then aims along it with what is left, up to
    // three times.
    for (int32_t tries = 3;;) {
        int32_t hx = goalx, hy = goaly;
        int32_t crossed = nearestcrossing(px, py, &hx, &hy);
        if (crossed >= 0) {
            const clipline& l = cliplines[crossed];
            int32_t ldx = l.x2 - l.x1, ldy = l.y2 - l.y1;
            int32_t n = ldx * ldx + ldy * ldy;
            int32_t ngx = hx, ngy = hy;
            if (n > 0) {
                // The rest of the move projected onto the line.
                int32_t t = (goaly - hy) * ldy + (goalx - hx) * ldx;
                int32_t i = (absvalue(t) >> 11) < n ? shiftdiv<20>(t, n) : 0;
                ngx = hx + mulshift<20>(ldx, i);
                ngy = hy + mulshift<20>(ldy, i);
            }
            // The sign tells which way the original velocity runs along this line. If it differs
            // from that for a line met earlier, the two slides would work against each other, and
            // the move ends here.
            int32_t along = dmulshift<6>(ldx, xvel, ldy, yvel);
            for (int32_t k = 0; k < historycount; k++) {
                const clipline& e = cliplines[history[k]];
                if ((along ^ dmulshift<6>(e.x2 - e.x1, xvel, e.y2 - e.y1, yvel)) < 0) {
                    // Wedged in a corner: stay at the point this slide reached.
                    *x = hx;
                    *y = hy;
                    findsector(hx, hy, sector);
                    return int32_t(int16_t(uint16_t(hit)));
                }
            }
            // The next search ignores lines the point is not strictly in front of, so without this
            // step the slide could pass through the line just met.
            keepaway(&hx, &hy, l);
            vx = int32_t(uint32_t(ngx - hx) << 14);
            vy = int32_t(uint32_t(ngy - hy) << 14);
            if (historycount < 3) history[historycount++] = crossed;
            // Just the first line met is reported, not those touched while sliding.
            if (tries == 3) hit = l.hit;
            goalx = ngx;
            goaly = ngy;
        }
        tries--;
        px = hx;
        py = hy;
        if ((vx | vy) == 0 || crossed < 0 || tries <= 0) break;
    }

    *x = px;
    *y = py;
    // The sectors gathered for this move are tried before the search of the whole map, which has
    // to choose by height where sectors overlap.
    for (int32_t i = 0; i < sectorlistcount; i++)
        if (pointinsector(px, py, sectorlist[i]) == 1) {
            *sector = sectorlist[i];
            // The low 16 bits are returned as a signed value, so a hit of 49152 would come back as
            // -16384.
            return int32_t(int16_t(uint16_t(hit)));
        }
    *sector = sectorbyheight(px, py, z0);
    return int32_t(int16_t(uint16_t(hit)));
}

int32_t pushawayfromwalls(int32_t* x, int32_t* y, int32_t* z, int16_t* sector, int32_t walldist, int32_t ceildist,
                          int32_t floordist) {
    (void)ceildist;
    // Returns 0 once a whole pass needs no push, and -1 for a bad sector or a point that cannot be
    // freed.
    if (!validsector(*sector)) return -1;
    // At most 32 pushes over all passes, so walls that push the point back and forth cannot keep
    // the loop running.
    int32_t budget = 32;
    bool forward = true;
    for (;;) {
        // The list starts afresh on each pass, because the pushes may have moved the point into
        // another sector.
        startsectorlist(*sector);
        bool moved = false;
        for (int32_t i = 0; i < sectorlistcount; i++) {
            int32_t s = sectorlist[i];
            const sectorrecord& sec = sectors[s];
            for (int32_t k = 0; k < sec.wallsinsector; k++) {
                // Alternate passes take the walls in opposite order, so the same wall does not
                // have the last word each time in a narrow place.
                int32_t w = forward ? sec.firstwall + k : sec.firstwall + sec.wallsinsector - 1 - k;
                if (boxtoucheswall(*x, *y, w, walldist - 4) != 1) continue;
                const wallrecord& a = walls[w];
                const wallrecord& b = walls[a.nextpoint];
                int32_t dx = b.x - a.x, dy = b.y - a.y;
                int32_t n = a.othersector;
                if (n >= 0 && !(a.cstat & WALL_BLOCKING)) {
                    // The heights are compared at the point of the wall nearest the object.
                    int32_t t = (*y - a.y) * dy + (*x - a.x) * dx;
                    int32_t len = dx * dx + dy * dy;
                    // The nearest point as a share of the wall with 30 fraction bits, held to the
                    // two ends: t at a quarter of len gives 1 << 28.
                    int32_t f = t < 1 ? 0 : t >= len ? (1 << 30) : shiftdiv<30>(t, len);
                    int32_t px = a.x + mulshift<30>(dx, f), py = a.y + mulshift<30>(dy, f);
                    if (!stepblocks(s, n, px, py, *z, floordist)) {
                        addtosectorlist(n);
                        continue;
                    }
                }
                int32_t angle = vectorangle(dx, dy);
                // The wall's direction turned by a quarter circle, towards the same side that
                // keepaway steps to.
                int32_t stepx = sinetable[(angle - 1024) & 2047] >> 11, stepy = sinetable[(angle + 512) & 2047] >> 11;
                int32_t steps = 0;
                // Moves at least once and at most 16 steps for one wall. If it still touches after
                // that, the next pass takes it up again.
                do {
                    *x += stepx;
                    *y += stepy;
                    steps++;
                } while (boxtoucheswall(*x, *y, w, walldist - 4) != 0 && steps < 16);
                moved = true;
                if (--budget < 1) return -1;
                findsector(*x, *y, sector);
                // Pushed out of every sector: as stuck as it gets.
                if (*sector < 0) return -1;
            }
        }
        // Reached after each full pass, and a pass that pushed is followed by another, because
        // leaving one wall may have brought the point against one already checked.
        forward = !forward;
        if (!moved) return 0;
    }
}
