// Geometry queries over the world.
#include "engine/geometry.h"

#include <climits>
#include <vector>

#include "engine/fixedpoint.h"
#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/tiles.h"

// Answers spatial questions about the loaded map, and edits walls and slopes, directly on the
// shared sector, wall and sprite tables. Point tests and plane heights form the base, and the
// sector searches combine them. The search for the nearest ceiling and floor floods from one
// sector through open portals, collecting sectors in a global list that has to be restarted first,
// then tests the sprites of the sectors it reached. Coordinates are integers, z grows downwards, a
// full turn is 2048 angle units, and a sloped plane hinges on the line of its sector's first wall.
uint32_t randomstate;
int16_t sectorlist[MAXSECTORLIST];
int32_t sectorlistcount;

namespace {

bool validwall(int32_t w) { return w >= 0 && w < wallcount; }

// (a * b - c * d) >> n with 64-bit products, the low 32 bits kept.
int32_t crossshift(int32_t a, int32_t b, int32_t c, int32_t d, int n) {
    // The subtraction is unsigned because two products near 2^62 of opposite sign can differ by
    // 2^63, which signed arithmetic can't hold. The cast back restores the sign for the shift,
    // which rounds downwards: -1 >> 3 stays -1.
    uint64_t diff = uint64_t(int64_t(a) * b) - uint64_t(int64_t(c) * d);
    return int32_t(uint32_t(uint64_t(int64_t(diff) >> n)));
}

// The line of a sector's first wall: its start and direction.
struct firstline {
    int32_t x0, y0, dx, dy;
};
firstline firstwallline(const sectorrecord& s) {
    const wallrecord& a = walls[s.firstwall];
    const wallrecord& b = walls[a.nextpoint];
    return {a.x, a.y, b.x - a.x, b.y - a.y};
}

// How far a sloped plane lies from its stored height at (x, y); 0 on a
// first wall of zero length.
int32_t slopeoffset(const sectorrecord& s, int16_t slope, int32_t x, int32_t y) {
    firstline l = firstwallline(s);
    int32_t len = tablesqrt(uint32_t(l.dx * l.dx + l.dy * l.dy)) << 5;
    if (len == 0) return 0;
    // The cross product divided by the wall's length is the point's distance from the hinge line.
    // For a first wall from (0, 0) to (1024, 0) and a point at y 512 it is 524288, or 65536 after
    // the shift; with a root of 1024, len is 32768, so slope 4096 gives an offset of 8192.
    int32_t c = crossshift(y - l.y0, l.dx, x - l.x0, l.dy, 3);
    return int32_t(uint32_t(uint64_t((int64_t(slope) * c) / len)));
}

// Solves slopeoffset for the slope. The factor 256 makes up for the shifts by 3 and 5 there: a
// root of 1024, a rise of 8192 and a cross product of 524288 give 1024 * 8192 * 256 / 524288 =
// 4096.
void tiltplane(int32_t sector, int32_t x, int32_t y, int32_t z, bool floor) {
    if (!validsector(sector)) return;
    sectorrecord& s = sectors[sector];
    firstline l = firstwallline(s);
    int32_t c = (y - l.y0) * l.dx - (x - l.x0) * l.dy;
    // On the hinge line every slope leaves the height unchanged, so no slope can reach z, and the
    // division below would be by zero.
    if (c == 0) return;
    int32_t height = floor ? s.floorheight : s.ceilingheight;
    int64_t product = int64_t(tablesqrt(uint32_t(l.dx * l.dx + l.dy * l.dy))) * ((z - height) * 256);
    int16_t slope = int16_t(uint16_t(uint64_t(product / c)));
    int16_t& stored = floor ? s.floorslope : s.ceilingslope;
    uint16_t& flags = floor ? s.floorflags : s.ceilingflags;
    stored = slope;
    // The height queries look at the slope only when the flag is set, so flag and stored value
    // have to change together.
    if (slope != 0)
        flags |= PLANE_SLOPED;
    else
        flags &= uint16_t(~PLANE_SLOPED);
}

// A null z accepts any height. A bad sector makes pointinsector return -1, which counts as not
// holding the point, so callers needn't check the number first.
bool holdspoint(int32_t x, int32_t y, const int32_t* z, int32_t sector) {
    if (pointinsector(x, y, sector) != 1) return false;
    if (!z) return true;
    int32_t c, f;
    planeheightsat(sector, x, y, &c, &f);
    return c <= *z && *z <= f;
}

void searchsector(int32_t x, int32_t y, const int32_t* z, int16_t* sector) {
    int32_t s = *sector;
    if (validsector(s)) {
        if (holdspoint(x, y, z, s)) return;
        const sectorrecord& sec = sectors[s];
        // The first matching portal in wall order wins, which decides between neighbours that
        // overlap in plan.
        for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallsinsector; w++) {
            int32_t o = walls[w].othersector;
            if (o >= 0 && holdspoint(x, y, z, o)) {
                *sector = int16_t(o);
                return;
            }
        }
    }
    for (int32_t i = sectorcount - 1; i >= 0; i--)
        if (holdspoint(x, y, z, i)) {
            *sector = int16_t(i);
            return;
        }
    *sector = -1;
}

// Tile size and animation offsets of a sprite's tile (nothing for a tile out of range).
struct spritetile {
    int32_t width, height, ax, ay;
};
spritetile tileof(const spriterecord& s) {
    if (s.picnum < 0 || s.picnum >= MAXTILES) return {0, 0, 0, 0};
    uint32_t anim = tileanims[s.picnum];
    // Bits 8-15 and 16-23 of the animation word are signed offsets, so a byte of 0xF8 means -8.
    return {tilewidths[s.picnum], tileheights[s.picnum], int8_t(uint8_t(anim >> 8)), int8_t(uint8_t(anim >> 16))};
}

// Moves the wall's start point, one step of movewallpoint.
void setwallstart(int32_t wall, int32_t x, int32_t y) {
    walls[wall].x = x;
    walls[wall].y = y;
}

}  // namespace

void planeheightsat(int32_t sector, int32_t x, int32_t y, int32_t* ceilz, int32_t* floorz) {
    if (!validsector(sector)) {
        *ceilz = INT32_MIN;
        *floorz = INT32_MAX;
        return;
    }
    const sectorrecord& s = sectors[sector];
    *ceilz = s.ceilingheight;
    *floorz = s.floorheight;
    // A slope value left in a plane without the sloped flag has no effect.
    if (s.ceilingflags & PLANE_SLOPED) *ceilz += slopeoffset(s, s.ceilingslope, x, y);
    if (s.floorflags & PLANE_SLOPED) *floorz += slopeoffset(s, s.floorslope, x, y);
}

int32_t ceilingheightat(int32_t sector, int32_t x, int32_t y) {
    if (!validsector(sector)) return INT32_MIN;
    const sectorrecord& s = sectors[sector];
    if (!(s.ceilingflags & PLANE_SLOPED)) return s.ceilingheight;
    return s.ceilingheight + slopeoffset(s, s.ceilingslope, x, y);
}

int32_t floorheightat(int32_t sector, int32_t x, int32_t y) {
    if (!validsector(sector)) return INT32_MAX;
    const sectorrecord& s = sectors[sector];
    if (!(s.floorflags & PLANE_SLOPED)) return s.floorheight;
    return s.floorheight + slopeoffset(s, s.floorslope, x, y);
}

void tiltceilingto(int32_t sector, int32_t x, int32_t y, int32_t z) { tiltplane(sector, x, y, z, false); }
void tiltfloorto(int32_t sector, int32_t x, int32_t y, int32_t z) { tiltplane(sector, x, y, z, true); }

// Counts, by parity, the walls that cross the point's horizontal line on its lower-x side; an odd
// count means inside. Only bit 31 of acc matters, since each step folds in a sign. In a square
// from 0 to 1024 with the point at (512, 512), the wall at x 0 gives b1 = -512 and flips the bit,
// the wall at x 1024 gives 512 and doesn't, so the result is 1.
int32_t pointinsector(int32_t x, int32_t y, int32_t sector) {
    if (!validsector(sector)) return -1;
    const sectorrecord& s = sectors[sector];
    uint32_t acc = 0;
    for (int32_t w = s.firstwall; w < s.firstwall + s.wallsinsector; w++) {
        const wallrecord& a = walls[w];
        const wallrecord& b = walls[a.nextpoint];
        int32_t a1 = a.y - y, a2 = b.y - y;
        // Zero counts as positive here, so horizontal walls are skipped and a corner level with
        // the point isn't counted twice. In an upright square, points on the low x and y edges are
        // outside and those on the high edges inside.
        if ((a1 ^ a2) >= 0) continue;
        int32_t b1 = a.x - x, b2 = b.x - x;
        // The wall's ends lie on both sides in x, so the sign of the cross product, corrected by
        // the wall's direction, tells on which side it crosses.
        if ((b1 ^ b2) < 0)
            acc ^= uint32_t(a2) ^ uint32_t(b1 * a2 - b2 * a1);
        else
            acc ^= uint32_t(b1);
    }
    return int32_t(acc >> 31);
}

void findsector(int32_t x, int32_t y, int16_t* sector) { searchsector(x, y, nullptr, sector); }
void findsectorz(int32_t x, int32_t y, int32_t z, int16_t* sector) { searchsector(x, y, &z, sector); }

int32_t findwallsector(int32_t wall) {
    if (!validwall(wall) || sectorcount <= 0) return -1;
    int32_t other = walls[wall].otherwall;
    // The wall on the far side of a portal already names this wall's sector, which saves the
    // search.
    if (other != -1 && validwall(other)) return walls[other].othersector;
    int32_t d = sectorcount >> 1;
    if (sectorcount > 3) {
        // Halving steps bring d near the owner, and the two linear walks below correct the rest.
        // This relies on sectors holding their walls in ascending order. With 16 sectors d starts
        // at 8 and moves by 4, 2 and 1, so it stays within 1..15.
        for (int32_t e = d;;) {
            int32_t f = e >> 1;
            if (sectors[d].firstwall < wall)
                d += f;
            else
                d -= f;
            if (e < 4) break;
            e = f;
        }
    }
    while (d >= 0 && wall < sectors[d].firstwall) d--;
    if (d < 0) return -1;
    while (d < sectorcount && wall >= sectors[d].firstwall + sectors[d].wallsinsector) d++;
    return d < sectorcount ? d : -1;
}

int32_t adjacentsectorz(int32_t sector, int32_t z, int32_t usefloor, int32_t below) {
    if (!validsector(sector)) return -1;
    const sectorrecord& s = sectors[sector];
    int32_t best = below == 1 ? INT32_MAX : INT32_MIN, found = -1;
    for (int32_t w = s.firstwall; w < s.firstwall + s.wallsinsector; w++) {
        int32_t n = walls[w].othersector;
        if (n < 0) continue;
        int32_t h = usefloor == 1 ? sectors[n].floorheight : sectors[n].ceilingheight;
        // Both comparisons are strict: a height equal to z never counts, and the first of several
        // equal neighbours is kept. Stored heights are compared, without slopes. For z 0 and
        // heights -4096, 2048 and 8192, below 1 picks 2048 and above picks -4096.
        bool take = below == 1 ? (z < h && h < best) : (best < h && h < z);
        if (take) {
            best = h;
            found = n;
        }
    }
    return found;
}

int32_t previouswall(int32_t wall) {
    if (!validwall(wall)) return wall;
    // Within a loop the previous wall is usually the one stored just before; only a loop's first
    // wall needs the walk below.
    if (wall > 0 && walls[wall - 1].nextpoint == wall) return wall - 1;
    int32_t w = wall;
    // The step limit ends the walk when a broken chain of nextpoints never comes back to the wall.
    for (int32_t steps = 0; steps < MAXWALLS; steps++) {
        int32_t next = walls[w].nextpoint;
        if (next == wall) return w;
        if (!validwall(next)) break;
        w = next;
    }
    return wall;
}

void movewallpoint(int32_t wall, int32_t x, int32_t y) {
    if (!validwall(wall)) return;
    setwallstart(wall, x, y);
    int32_t steps = 0;
    int32_t w = wall;
    bool solid = false;
    while (steps++ < MAXWALLS) {
        int32_t other = walls[w].otherwall;
        if (!validwall(other)) {
            solid = true;
            break;
        }
        // The far side of a portal runs the opposite way, so it ends at the shared point and the
        // wall after it starts there. Repeating this circles the point until it returns to the
        // first wall.
        w = walls[other].nextpoint;
        if (w == wall || !validwall(w)) break;
        setwallstart(w, x, y);
    }
    // A full circle has moved everything. A solid wall cuts it short, and the walls beyond can
    // only be reached by going round the other way.
    if (!solid) return;
    w = wall;
    while (steps++ < MAXWALLS) {
        // The previous wall ends at the shared point, so its far side starts there. The step count
        // carries on from the first walk, bounding both together.
        int32_t other = walls[previouswall(w)].otherwall;
        if (!validwall(other) || other == wall) break;
        w = other;
        setwallstart(w, x, y);
    }
}

int32_t boxtouchesline(int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r) {
    // The ends are taken relative to the box's low corner, so the box spans 0 to l on both axes.
    int32_t u1 = x1 + r - x, u2 = x2 + r - x, v1 = y1 + r - y, v2 = y2 + r - y, l = r * 2;
    if ((u1 < 0 && u2 < 0) || (u1 >= l && u2 >= l) || (v1 < 0 && v2 < 0) || (v1 >= l && v2 >= l)) return 0;
    int32_t dx = x2 - x1, dy = y2 - y1;
    // One corner is enough: the one reaching furthest across the line from the centre's side,
    // chosen by the signs of dx and dy. For a box of half-size 10 at (0, 0) and a line from (-100,
    // 5) to (100, 5), the centre is on the back, p is (20 - 15) * 200 = 1000 and q is 0, so the
    // result is 2.
    if ((y - y1) * dx >= (x - x1) * dy) {
        int32_t p = dx > 0 ? -(v1 * dx) : (l - v1) * dx;
        int32_t q = dy < 1 ? -(u1 * dy) : (l - u1) * dy;
        return p < q ? 1 : 0;
    }
    int32_t p = dx > 0 ? (l - v1) * dx : -(v1 * dx);
    int32_t q = dy < 1 ? (l - u1) * dy : -(u1 * dy);
    return p < q ? 0 : 2;
}

int32_t boxtoucheswall(int32_t x, int32_t y, int32_t wall, int32_t r) {
    if (!validwall(wall)) return 0;
    const wallrecord& a = walls[wall];
    const wallrecord& b = walls[a.nextpoint];
    return boxtouchesline(x, y, a.x, a.y, b.x, b.y, r);
}

int32_t squarecrossesline(int32_t cx, int32_t cy, int32_t r, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    int32_t left = cx - r, right = cx + r, top = cy - r, bottom = cy + r;
    if (x1 < left && x2 < left) return 0;
    if (x1 > right && x2 > right) return 0;
    if (y1 < top && y2 < top) return 0;
    if (y1 > bottom && y2 > bottom) return 0;
    int32_t dx = x2 - x1, dy = y2 - y1;
    // Picks the square's corner that lies furthest towards the back of the line; if that one isn't
    // behind it, none is.
    int32_t bx = dy < 1 ? left : right;
    int32_t by = dx > 0 ? top : bottom;
    return (by - y1) * dx < (bx - x1) * dy ? 1 : 0;
}

void findzbounds(int32_t x, int32_t y, int32_t z, int32_t sector, int32_t* ceilz, int32_t* ceilhit, int32_t* floorz,
                 int32_t* floorhit, int32_t walldist, uint32_t cliptype) {
    (void)cliptype;  // blocking is always the wall's and sprite's bit 0
    if (!validsector(sector)) {
        *ceilz = INT32_MIN;
        *floorz = INT32_MAX;
        *ceilhit = *floorhit = -1;
        return;
    }
    planeheightsat(sector, x, y, ceilz, floorz);
    *ceilhit = *floorhit = sector + HIT_SECTOR;
    startsectorlist(sector);

    // Two distances are in use: sectors within reach are listed so that their sprites get tested,
    // but only those within near can change the plane heights.
    const int32_t reach = walldist + 1025, near = walldist + 1;
    // The list grows while this loop runs, so it spreads from portal to portal. Sectors already
    // listed aren't added again, which ends it.
    for (int32_t i = 0; i < sectorlistcount; i++) {
        const sectorrecord& s = sectors[sectorlist[i]];
        for (int32_t w = s.firstwall; w < s.firstwall + s.wallsinsector; w++) {
            const wallrecord& a = walls[w];
            int32_t n = a.othersector;
            if (n < 0) continue;
            const wallrecord& b = walls[a.nextpoint];
            if ((x - a.x) * (b.y - a.y) > (y - a.y) * (b.x - a.x)) continue;  // behind the wall
            if (!squarecrossesline(x, y, reach, a.x, a.y, b.x, b.y)) continue;
            if (a.cstat & WALL_BLOCKING) continue;
            const sectorrecord& ns = sectors[n];
            // A portal is passable only where z keeps more than 768 from the neighbour's stored
            // ceiling and floor; a parallax plane sets no limit. With a floor at 0, z -8192 passes
            // and z -500 doesn't.
            if (!((ns.ceilingflags & PLANE_PARALLAX) || ns.ceilingheight + 768 < z)) continue;
            if (!((ns.floorflags & PLANE_PARALLAX) || z < ns.floorheight - 768)) continue;
            // This comes before the nearer test, since a sprite beyond a more distant portal may
            // still reach the point.
            addtosectorlist(n);
            if (!squarecrossesline(x, y, near, a.x, a.y, b.x, b.y)) continue;
            int32_t c, f;
            planeheightsat(n, x, y, &c, &f);
            if (c > *ceilz) {
                *ceilz = c;
                *ceilhit = n + HIT_SECTOR;
            }
            if (f < *floorz) {
                *floorz = f;
                *floorhit = n + HIT_SECTOR;
            }
        }
    }

    for (int32_t i = 0; i < sectorlistcount; i++) {
        for (int32_t j = firstinsector[sectorlist[i]]; j >= 0; j = nextinsector[j]) {
            const spriterecord& spr = sprites[j];
            if (!(spr.cstat & SPRITE_BLOCKING)) continue;
            int32_t top, bottom;
            switch (spr.cstat & SPRITE_ORIENTATION) {
            case 0x00: {
                // The sprite's half-width and the caller's distance add up to one square: clipdist
                // 32 and walldist 128 give 257.
                int32_t k = spr.clipdist * 4 + 1 + walldist;
                if (absvalue(spr.x - x) > k || absvalue(spr.y - y) > k) continue;
                spritezextent(spr, &top, &bottom);
                break;
            }
            case 0x10: {
                int32_t x1, y1, x2, y2;
                wallspriteline(spr, &x1, &y1, &x2, &y2);
                if (boxtouchesline(x, y, x1, y1, x2, y2, walldist + 1) == 0) continue;
                spritezextent(spr, &top, &bottom);
                break;
            }
            case 0x20: {
                if (!floorspritefaces(spr, z)) continue;
                int32_t cx[4], cy[4];
                floorspritecorners(spr, cx, cy);
                // The corners are widened before being made relative to the point, because
                // origininquad tests against (0, 0).
                widenfloorsprite(cx, cy, spr.ang, walldist + 4);
                for (int32_t k = 0; k < 4; k++) {
                    cx[k] -= x;
                    cy[k] -= y;
                }
                if (!origininquad(cx, cy)) continue;
                top = bottom = spr.z;
                break;
            }
            default:
                continue;
            }
            // Only a sprite wholly above z can lower the ceiling and only one wholly below can
            // raise the floor; one that spans z changes neither. On equal heights the earlier hit
            // stays.
            if (bottom < z && bottom > *ceilz) {
                *ceilz = bottom;
                *ceilhit = j + HIT_SPRITE;
            }
            if (top > z && top < *floorz) {
                *floorz = top;
                *floorhit = j + HIT_SPRITE;
            }
        }
    }
}

int32_t vectorangle(int32_t dx, int32_t dy) {
    if (dx == 0 && dy == 0) return 0;
    if (dx == 0) return dy > 0 ? 512 : 1536;
    if (dy == 0) return dx > 0 ? 0 : 1024;
    if (dx == dy) return dx > 0 ? 256 : 1280;
    if (dx == -dy) return dx < 0 ? 768 : 1792;
    // Magnitudes in 64 bits so that -2^31 keeps the quotient within the table.
    int64_t ax = dx < 0 ? -int64_t(dx) : dx, ay = dy < 0 ? -int64_t(dy) : dy;
    // The smaller component is divided by the larger, and equal ones have returned above, so q
    // stays within -159..159 and the index within 481..799. For (200, 100) q is 80 and the index
    // 720. A negative dx turns the result by half a circle.
    if (ax > ay) {
        int32_t q = int32_t(int64_t(dy) * 160 / dx);
        return ((arctantable[640 + q] >> 6) - 1024 * (dx < 0)) & 2047;
    }
    // For steep vectors the ratio is inverted, so the table angle is subtracted through the index
    // and a quarter turn of 512 added.
    int32_t q = int32_t(int64_t(dx) * 160 / dy);
    return ((arctantable[640 - q] >> 6) - 1024 * (dy < 0) + 512) & 2047;
}

void rotatexy(int32_t cx, int32_t cy, int32_t x, int32_t y, int32_t angle, int32_t* outx, int32_t* outy) {
    // The cosine is the sine a quarter turn further on. Angle 512 takes (cx + 100, cy) to about
    // (cx, cy + 100).
    int32_t c = sinetable[(angle + 512) & 2047], s = sinetable[angle & 2047];
    int32_t rx = x - cx, ry = y - cy;
    *outx = cx + crossshift(rx, c, ry, s, 14);
    *outy = cy + dmulshift<14>(ry, c, rx, s);
}

int32_t enginerandom() {
    // The state wraps at 2^32 and only its upper half is returned. From state 0 the first two
    // results are 0 and 420.
    randomstate = randomstate * 27584621u + 1u;
    return int32_t(randomstate >> 16);
}

int32_t wallloopindex(int32_t sector, int32_t wall) {
    if (!validsector(sector)) return -1;
    const sectorrecord& s = sectors[sector];
    if (wall < s.firstwall || wall >= s.firstwall + s.wallsinsector) return -1;
    int32_t loops = 0;
    // A wall whose nextpoint lies behind it closes a loop. With loops 10-13 and 14-16, wall 13 is
    // still in loop 0, as only walls before it are counted, and wall 15 is in loop 1.
    for (int32_t w = s.firstwall; w < wall; w++)
        if (walls[w].nextpoint < w) loops++;
    return loops;
}

// Changing the first wall also changes the line the sector's sloped planes hinge on, while the
// stored slopes stay as they are.
void makefirstwall(int32_t sector, int32_t wall) {
    if (!validsector(sector)) return;
    const sectorrecord& s = sectors[sector];
    int32_t first = s.firstwall, count = s.wallsinsector;
    if (wall < first || wall >= first + count) return;
    if (wallcount + count > MAXWALLS) return;  // no room for the scratch copy

    // The loops as index ranges, each closed by a wall whose nextpoint lies behind it.
    struct loop {
        int32_t start, end;  // inclusive
    };
    std::vector<loop> loops;
    int32_t start = first;
    for (int32_t w = first; w < first + count; w++)
        if (walls[w].nextpoint < w || w == first + count - 1) {
            loops.push_back({start, w});
            start = w + 1;
        }

    // New order: the wall's loop from the wall round, then the other loops.
    std::vector<int32_t> order;
    std::vector<loop> newloops;
    for (const loop& l : loops)
        if (wall >= l.start && wall <= l.end) {
            // Loop ranges in the new order are positions from 0, not wall numbers. For loops 10-13
            // and 14-16 and wall 15, the order becomes 15, 16, 14, 10, 11, 12, 13 and the ranges
            // 0-2 and 3-6.
            newloops.push_back({int32_t(order.size()), int32_t(order.size()) + l.end - l.start});
            for (int32_t w = wall; w <= l.end; w++) order.push_back(w);
            for (int32_t w = l.start; w < wall; w++) order.push_back(w);
        }
    for (const loop& l : loops)
        if (!(wall >= l.start && wall <= l.end)) {
            newloops.push_back({int32_t(order.size()), int32_t(order.size()) + l.end - l.start});
            for (int32_t w = l.start; w <= l.end; w++) order.push_back(w);
        }

    std::vector<int32_t> newindex(static_cast<size_t>(count));
    // Inverts the order, from old wall to new number: in that example wall 15 becomes 10, wall 14
    // becomes 12 and wall 10 becomes 13.
    for (int32_t k = 0; k < count; k++) newindex[size_t(order[size_t(k)] - first)] = first + k;

    // The unused end of the wall table holds the reordered copy, so no wall is overwritten before
    // it has been read; wallcount doesn't change.
    wallrecord* scratch = walls + wallcount;
    for (int32_t k = 0; k < count; k++) scratch[k] = walls[order[size_t(k)]];
    for (const loop& l : newloops)
        for (int32_t k = l.start; k <= l.end; k++) scratch[k].nextpoint = int16_t(first + (k == l.end ? l.start : k + 1));
    for (int32_t k = 0; k < count; k++) {
        int32_t o = scratch[k].otherwall;
        // Portals between two walls of this same sector have both ends renumbered here, through
        // the map.
        if (o >= first && o < first + count) scratch[k].otherwall = int16_t(newindex[size_t(o - first)]);
    }
    for (int32_t k = 0; k < count; k++) walls[first + k] = scratch[k];
    for (int32_t k = 0; k < count; k++) {
        int32_t o = walls[first + k].otherwall;
        // Walls of other sectors still point at the old numbers, so each partner is redirected to
        // the wall's new place.
        if (validwall(o) && (o < first || o >= first + count)) walls[o].otherwall = int16_t(first + k);
    }
}

void startsectorlist(int32_t sector) {
    sectorlist[0] = int16_t(sector);
    sectorlistcount = 1;
}

void addtosectorlist(int32_t sector) {
    // A full list drops the sector silently, so a query then covers only the sectors already
    // listed.
    if (sectorlistcount >= MAXSECTORLIST || sectorlisted(sector)) return;
    sectorlist[sectorlistcount++] = int16_t(sector);
}

int32_t sectorlisted(int32_t sector) {
    for (int32_t i = 0; i < sectorlistcount; i++)
        if (sectorlist[i] == sector) return 1;
    return 0;
}

void spritezextent(const spriterecord& sprite, int32_t* top, int32_t* bottom) {
    spritetile t = tileof(sprite);
    int32_t h = t.height * sprite.scaley;
    int32_t z = sprite.z;
    // The full height is h * 4 in z units, so h * 2 moves the bottom down by half. Tile height 64,
    // scaley 64 and z 0 give -16384 to 0, or -8192 to 8192 when centred.
    if (sprite.cstat & SPRITE_CENTRED) z += h * 2;
    if (t.ay != 0) z -= t.ay * sprite.scaley * 4;
    *bottom = z;
    *top = z - h * 4;
}

void wallspriteline(const spriterecord& sprite, int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2) {
    spritetile t = tileof(sprite);
    int32_t xo = t.ax + sprite.xoffset;
    // Mirroring the picture moves its offset to the other side.
    if (sprite.cstat & SPRITE_XFLIP) xo = -xo;
    int32_t dax = sinetable[sprite.ang & 2047] * sprite.scalex;
    int32_t day = sinetable[(sprite.ang - 512) & 2047] * sprite.scalex;
    // The sprite's position lies k texels along the segment from its first end. At scalex 64,
    // where the sine is 16384, a texel is 16 units, so a 64-wide tile spans 1024.
    int32_t k = (t.width >> 1) + xo;
    *x1 = sprite.x - mulshift<16>(k, dax);
    *y1 = sprite.y - mulshift<16>(k, day);
    *x2 = *x1 + mulshift<16>(t.width, dax);
    *y2 = *y1 + mulshift<16>(t.width, day);
}

void floorspritecorners(const spriterecord& sprite, int32_t cx[4], int32_t cy[4]) {
    spritetile t = tileof(sprite);
    int32_t xo = t.ax + sprite.xoffset;
    if (sprite.cstat & SPRITE_XFLIP) xo = -xo;
    int32_t yo = t.ay + sprite.yoffset;
    if (sprite.cstat & SPRITE_YFLIP) yo = -yo;
    int32_t s = sinetable[sprite.ang & 2047], c = sinetable[(sprite.ang + 512) & 2047];
    int32_t p = ((t.width >> 1) + xo) * sprite.scalex;
    int32_t q = ((t.height >> 1) + yo) * sprite.scaley;
    int32_t w = sprite.scalex * t.width, h = t.height * sprite.scaley;
    // The corners follow each other round the outline: 1 is one width from 0, while 2 and 3 are
    // one height from 1 and 0. origininquad depends on this order, as it joins neighbouring
    // entries.
    cx[0] = sprite.x + dmulshift<16>(p, s, q, c);
    cy[0] = sprite.y + crossshift(q, s, p, c, 16);
    cx[1] = cx[0] - mulshift<16>(w, s);
    cy[1] = cy[0] + mulshift<16>(w, c);
    cx[2] = cx[1] - mulshift<16>(h, c);
    cy[2] = cy[1] - mulshift<16>(h, s);
    cx[3] = cx[0] - mulshift<16>(h, c);
    cy[3] = cy[0] - mulshift<16>(h, s);
}

void widenfloorsprite(int32_t cx[4], int32_t cy[4], int32_t angle, int32_t distance) {
    // An eighth of a turn from the sprite's angle points along a diagonal. Distance 100 moves each
    // coordinate by about 70. The angle and corner order have to be those of floorspritecorners,
    // or corners would move inwards.
    int32_t e1 = (sinetable[(angle + 256) & 2047] * distance) >> 14;
    int32_t e2 = (sinetable[(angle - 256) & 2047] * distance) >> 14;
    cx[0] += e1, cy[0] += e2;
    cx[1] -= e2, cy[1] += e1;
    cx[2] -= e1, cy[2] -= e2;
    cx[3] += e2, cy[3] -= e1;
}

int32_t origininquad(const int32_t cx[4], const int32_t cy[4]) {
    int32_t inside = 0;
    for (int32_t i = 0; i < 4; i++) {
        int32_t j = (i + 1) & 3;
        int32_t px = cx[i], py = cy[i], qx = cx[j], qy = cy[j];
        // Only edges that cross the horizontal axis count, and each one crossing on the positive x
        // side flips the result.
        if ((py ^ qy) >= 0) continue;
        if ((px ^ qx) < 0) {
            // Compares signs in place of dividing to find where the edge crosses the axis.
            if ((qy * px < py * qx) != (py < qy)) inside ^= 1;
        } else if (px >= 0) {
            inside ^= 1;
        }
    }
    return inside;
}

int32_t floorspritefaces(const spriterecord& sprite, int32_t z) {
    if (!(sprite.cstat & SPRITE_ONESIDED)) return 1;
    // Unflipped, the sprite faces points level with it or above; flipped, only those below.
    return (sprite.z < z) == ((sprite.cstat & SPRITE_YFLIP) != 0) ? 1 : 0;
}
