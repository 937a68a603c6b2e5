// Tracing and line of sight.
#include "engine/trace.h"

#include "engine/clipmove.h"
#include "engine/fixedpoint.h"
#include "engine/geometry.h"
#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/tiles.h"
#include "engine/world.h"

// Answers three questions about a line through the sector map: what a ray hits first, which tagged
// thing is nearest, and whether two points see each other. The queries share one global sector
// list: they start it with one sector and append the neighbour when the line passes a portal,
// rereading the count as it grows, so one query must not run inside another. traceray keeps its
// nearest hit in the caller's slots through tracestate, findnearesttag shortens its segment with
// its finds before trying sprites, and lineofsight stops at the first blocker. Heights grow
// downward, so a ceiling has the smaller z.
int32_t traceallsprites;
// findnearesttag resets this and the three below on entry, so read them before calling it again.
int16_t tagfoundsector = -1;
int16_t tagfoundwall = -1;
int16_t tagfoundsprite = -1;
int32_t tagfounddistance;

namespace {


// Ranks hits without a square root. Points on one ray from the same origin sort the same way by
// this sum as by true distance.
int32_t manhattan(int32_t dx, int32_t dy) { return absvalue(dx) + absvalue(dy); }

int32_t tilewidthof(const spriterecord& s) { return s.picnum >= 0 && s.picnum < MAXTILES ? tilewidths[s.picnum] : 0; }

// Where the segment from (x, y, z) to (xe, ye, ze) crosses the wall's
// segment; 0 when it doesn't.
int32_t segmentcrosses(int32_t x, int32_t y, int32_t z, int32_t xe, int32_t ye, int32_t ze, int32_t x1, int32_t y1,
                       int32_t x2, int32_t y2, int32_t* ix, int32_t* iy, int32_t* iz) {
    int32_t vx = xe - x, vy = ye - y;
    // Cramer's rule: t / den is the fraction along the segment, u / den the fraction along the
    // wall. From (0, 0) to (100, 0) against a wall from (50, -50) to (50, 50), den is -10000 and t
    // and u are both -5000, so the crossing is halfway, at (50, 0). den is 0 for parallel lines.
    int32_t den = (y1 - y2) * vx - vy * (x1 - x2);
    if (den == 0) return 0;
    int32_t t = (x1 - x) * (y1 - y2) - (y1 - y) * (x1 - x2);
    int32_t u = (y1 - y) * vx - (x1 - x) * vy;
    if (den > 0) {
        // Zero is accepted and den is not, so a wall owns its first point but not its last, and a
        // corner shared by two walls in sequence counts once. The other branch mirrors the signs
        // for a negative den.
        if (t < 0 || t >= den || u < 0 || u >= den) return 0;
    } else {
        if (t > 0 || t <= den || u > 0 || u <= den) return 0;
    }
    int32_t f = shiftdiv<24>(t, den);
    *ix = x + mulshift<24>(vx, f);
    *iy = y + mulshift<24>(vy, f);
    *iz = z + mulshift<24>(ze - z, f);
    return 1;
}

// A face sprite seen along (vx, vy, vz) from (x, y, z): the point on the ray
// nearest the sprite when the ray passes within its width and height.
bool raymeetsfacesprite(const spriterecord& spr, int32_t x, int32_t y, int32_t z, int32_t vx, int32_t vy, int32_t vz,
                        int32_t* ix, int32_t* iy, int32_t* iz) {
    // t / n is the fraction of the ray vector at the point closest to the sprite's centre. t <= 0
    // means the sprite is beside or behind the start.
    int32_t t = (spr.y - y) * vy + (spr.x - x) * vx;
    int32_t n = vx * vx + vy * vy;
    if (t <= 0 || n == 0) return false;
    int32_t hz = z + muldiv(vz, t, n);
    int32_t top, bottom;
    spritezextent(spr, &top, &bottom);
    if (hz < top || hz > bottom) return false;
    // (px, py) has the length of the ray's sideways miss, turned onto the ray's direction. The
    // limit is w * w / 128: a tile 64 wide at scale 64 gives w = 4096 and a limit of 131072, so
    // the ray may miss the centre by about 362 units.
    int32_t c = (spr.y - y) * vx - (spr.x - x) * vy;
    int32_t px = muldiv(vx, c, n), py = muldiv(vy, c, n);
    int32_t w = tilewidthof(spr) * spr.scalex;
    if (px * px + py * py > ((w * w) >> 7)) return false;
    *ix = x + muldiv(vx, t, n);
    *iy = y + muldiv(vy, t, n);
    *iz = hz;
    return true;
}

// The ray plus pointers to the caller's result slots. The best hit so far lives in those slots, so
// they need a far starting point before the first comparison.
struct tracestate {
    int32_t x, y, z, vx, vy, vz;
    int16_t *hitsector, *hitwall, *hitsprite;
    int32_t *hitx, *hity, *hitz;

    int32_t bestdistance() const { return manhattan(*hitx - x, *hity - y); }
    bool nearer(int32_t px, int32_t py) const { return manhattan(px - x, py - y) < bestdistance(); }
    // Accepts a tie, unlike nearer. Sprites use this one, so a sprite lying exactly on a wall wins
    // over the wall that was taken first.
    bool notfarther(int32_t px, int32_t py) const { return manhattan(px - x, py - y) <= bestdistance(); }
    // Writes the three numbers together, so a nearer hit of one kind clears the farther hit of
    // another.
    void take(int32_t sector, int32_t wall, int32_t sprite, int32_t px, int32_t py, int32_t pz) {
        *hitsector = int16_t(sector);
        *hitwall = int16_t(wall);
        *hitsprite = int16_t(sprite);
        *hitx = px;
        *hity = py;
        *hitz = pz;
    }

    // One plane of sector s, flat or sloped; floor planes are met going down.
    void plane(int32_t s, bool floor) {
        const sectorrecord& sec = sectors[s];
        uint16_t flags = floor ? sec.floorflags : sec.ceilingflags;
        int32_t h = floor ? sec.floorheight : sec.ceilingheight;
        int32_t px, py, pz;
        if (!(flags & PLANE_SLOPED)) {
            if (floor ? !(vz > 0 && z <= h) : !(vz < 0 && h <= z)) return;
            int32_t d = h - z;
            // Keeps d / vz below 2, so the quotient with 30 fraction bits fits in 32 bits. With vz
            // = 1000, a plane 1500 away is met at 1.5 vectors, while one 3000 away is skipped.
            if ((absvalue(d) >> 1) >= absvalue(vz)) return;
            int32_t i = shiftdiv<30>(d, vz);
            px = x + mulshift<30>(vx, i);
            py = y + mulshift<30>(vy, i);
            pz = h;
        } else {
            // A sloped plane hinges on the sector's first wall, where its height is h. k scales
            // the slope by the wall's length, so a first wall of length 0 has to be left out
            // before the division.
            const wallrecord& a = walls[sec.firstwall];
            const wallrecord& b = walls[a.nextpoint];
            int32_t dx = b.x - a.x, dy = b.y - a.y;
            int32_t len = tablesqrt(uint32_t(dx * dx + dy * dy));
            if (len == 0) return;
            int32_t k = muldiv(floor ? sec.floorslope : sec.ceilingslope, 32768, len);
            int32_t j1 = k * dx, j2 = -(k * dy);
            // num is the gap between plane and start height, den the rate at which the ray closes
            // it, both with 8 extra bits. With slope 0 they become (h - z) * 256 and vz * 256, the
            // flat case again.
            int32_t den = vz * 256 - dmulshift<15>(vy, j1, vx, j2);
            if (den == 0) return;
            int32_t num = dmulshift<15>(y - a.y, j1, x - a.x, j2) + (h - z) * 256;
            if ((num ^ den) < 0 || (absvalue(num) >> 1) >= absvalue(den)) return;
            int32_t i = shiftdiv<30>(num, den);
            px = x + mulshift<30>(vx, i);
            py = y + mulshift<30>(vy, i);
            pz = z + mulshift<30>(vz, i);
        }
        // The plane was treated as endless, so the hit counts when it falls inside the sector's
        // outline and beats the best so far.
        if (pointinsector(px, py, s) == 1 && nearer(px, py)) take(s, -1, -1, px, py, pz);
    }
};

}  // namespace

int32_t traceray(int32_t x, int32_t y, int32_t z, int32_t sector, int32_t vx, int32_t vy, int32_t vz,
                 int16_t* hitsector, int16_t* hitwall, int16_t* hitsprite, int32_t* hitx, int32_t* hity,
                 int32_t* hitz, uint32_t cliptype) {
    *hitsector = *hitwall = *hitsprite = -1;
    // On this path the hit numbers are already -1, but the hit coordinates keep whatever the
    // caller had in them.
    if (!validsector(sector)) return -1;
    *hitx = *hity = 0x1FFFFFFF;
    *hitz = z;
    tracestate t{x, y, z, vx, vy, vz, hitsector, hitwall, hitsprite, hitx, hity, hitz};
    const uint32_t wallmask = cliptype & 0xFFFF, spritemask = cliptype >> 16;

    startsectorlist(sector);
    for (int32_t i = 0; i < sectorlistcount; i++) {
        int32_t s = sectorlist[i];
        t.plane(s, false);
        t.plane(s, true);

        const sectorrecord& sec = sectors[s];
        for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallsinsector; w++) {
            const wallrecord& a = walls[w];
            const wallrecord& b = walls[a.nextpoint];
            if ((b.x - x) * (a.y - y) > (b.y - y) * (a.x - x)) continue;  // seen from behind
            int32_t ix, iy, iz;
            if (!raymeetsline(x, y, z, vx, vy, vz, a.x, a.y, b.x, b.y, &ix, &iy, &iz)) continue;
            // Applies to portals too, so a sector reached just beyond the best hit is not added to
            // the list.
            if (!t.nearer(ix, iy)) continue;
            int32_t n = a.othersector;
            // A portal lets the ray through when it shares no bit with the wall mask and the ray's
            // height lies strictly between the neighbour's ceiling and floor at the crossing.
            // Otherwise the wall itself is the hit, reported with the sector the ray is leaving.
            if (n >= 0 && !(a.cstat & wallmask)) {
                int32_t c, f;
                planeheightsat(n, ix, iy, &c, &f);
                if (c < iz && iz < f) {
                    addtosectorlist(n);
                    continue;
                }
            }
            t.take(s, w, -1, ix, iy, iz);
        }

        for (int32_t j = firstinsector[s]; j >= 0; j = nextinsector[j]) {
            const spriterecord& spr = sprites[j];
            // traceallsprites bypasses the mask, so sprites without a matching cstat bit are
            // tested too.
            if (!traceallsprites && !(spr.cstat & spritemask)) continue;
            int32_t ix, iy, iz;
            switch (spr.cstat & SPRITE_ORIENTATION) {
            case 0x00:
                if (raymeetsfacesprite(spr, x, y, z, vx, vy, vz, &ix, &iy, &iz) && t.notfarther(ix, iy))
                    t.take(s, -1, j, ix, iy, iz);
                break;
            case 0x10: {
                int32_t x1, y1, x2, y2;
                wallspriteline(spr, &x1, &y1, &x2, &y2);
                if ((spr.cstat & SPRITE_ONESIDED) && (x2 - x) * (y1 - y) > (y2 - y) * (x1 - x)) break;
                if (!raymeetsline(x, y, z, vx, vy, vz, x1, y1, x2, y2, &ix, &iy, &iz)) break;
                int32_t top, bottom;
                spritezextent(spr, &top, &bottom);
                if (top < iz && iz < bottom && t.notfarther(ix, iy)) t.take(s, -1, j, ix, iy, iz);
                break;
            }
            case 0x20: {
                int32_t dz = spr.z - z;
                // A ray without vertical motion, or one moving away from the sprite's height,
                // can't meet its plane. With dz = 4096 and vz = 8192 the ray gets there after half
                // its vector.
                if (vz == 0 || (dz ^ vz) < 0 || !floorspritefaces(spr, z)) break;
                ix = x + muldiv(vx, dz, vz);
                iy = y + muldiv(vy, dz, vz);
                int32_t cx[4], cy[4];
                floorspritecorners(spr, cx, cy);
                // Moves the corners so that the hit point becomes the origin, which is the point
                // origininquad tests.
                for (int32_t k = 0; k < 4; k++) {
                    cx[k] -= ix;
                    cy[k] -= iy;
                }
                if (origininquad(cx, cy) && t.notfarther(ix, iy)) t.take(s, -1, j, ix, iy, spr.z);
                break;
            }
            default:
                break;
            }
        }
    }
    return 0;
}

int32_t findnearesttag(int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle, int16_t* unused1,
                       int16_t* unused2, int16_t* unused3, int32_t* unused4, int32_t range, int32_t tagmask) {
    (void)unused1, (void)unused2, (void)unused3, (void)unused4;
    tagfoundsector = tagfoundwall = tagfoundsprite = -1;
    tagfounddistance = 0;
    if (!validsector(sector)) return 0;

    // A full turn is 2048 steps, so adding 512 turns the sine table into a cosine table.
    const int32_t c = sinetable[(angle + 512) & 2047], s = sinetable[angle & 2047];
    const int32_t vx = mulshift<14>(c, range), vy = mulshift<14>(s, range);
    int32_t ex = x + vx, ey = y + vy, ez = 0;
    const bool lotags = tagmask & 1, hitags = tagmask & 2;
    auto tagged = [&](int16_t lotag, int16_t hitag) { return (lotags && lotag != 0) || (hitags && hitag != 0); };

    startsectorlist(sector);
    for (int32_t i = 0; i < sectorlistcount; i++) {
        const sectorrecord& sec = sectors[sectorlist[i]];
        for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallsinsector; w++) {
            const wallrecord& a = walls[w];
            const wallrecord& b = walls[a.nextpoint];
            int32_t n = a.othersector;
            bool goodsector = n >= 0 && tagged(sectors[n].lotag, sectors[n].hitag);
            bool goodwall = tagged(a.lotag, a.hitag);
            if (!goodsector && !goodwall && n < 0) continue;
            if ((b.x - x) * (a.y - y) > (b.y - y) * (a.x - x)) continue;  // seen from behind
            int32_t ix, iy, iz;
            if (!segmentcrosses(x, y, z, ex, ey, ez, a.x, a.y, b.x, b.y, &ix, &iy, &iz)) continue;
            if (goodsector || goodwall) {
                if (goodsector) tagfoundsector = int16_t(n);
                if (goodwall) tagfoundwall = int16_t(w);
                // The segment now ends at this find, so a later wall has to be nearer to count. A
                // sector or wall number set earlier stays when the nearer find is of the other
                // kind. The distance is the offset projected on the view direction: at angle 0, a
                // crossing 300 units away gives 300.
                ex = ix, ey = iy, ez = iz;
                tagfounddistance = dmulshift<14>(iy - y, s, ix - x, c);
            }
            if (n >= 0) addtosectorlist(n);
        }
    }

    // Runs after the walls, when the segment already ends at the nearest tagged one, so a sprite
    // behind it loses the comparison. The ray is level here (vz is 0), and sprites of whatever
    // orientation are tested as face sprites.
    for (int32_t i = 0; i < sectorlistcount; i++) {
        for (int32_t j = firstinsector[sectorlist[i]]; j >= 0; j = nextinsector[j]) {
            const spriterecord& spr = sprites[j];
            if (!tagged(spr.lotag, spr.hitag)) continue;
            int32_t ix, iy, iz;
            if (!raymeetsfacesprite(spr, x, y, z, vx, vy, 0, &ix, &iy, &iz)) continue;
            if (manhattan(ix - x, iy - y) >= manhattan(ex - x, ey - y)) continue;
            tagfoundsprite = int16_t(j);
            tagfounddistance = dmulshift<14>(ix - x, c, iy - y, s);
            ex = ix, ey = iy;
        }
    }
    return 0;
}

int32_t lineofsight(int32_t x1, int32_t y1, int32_t z1, int32_t sector1, int32_t x2, int32_t y2, int32_t z2,
                    int32_t sector2) {
    // With equal x and y there is no direction in which to cross a wall, so just the sectors are
    // compared, not the heights.
    if (x1 == x2 && y1 == y2) return sector1 == sector2 ? 1 : 0;
    if (!validsector(sector1)) return 0;
    const int32_t dx = x2 - x1, dy = y2 - y1;
    startsectorlist(sector1);
    for (int32_t i = 0; i < sectorlistcount; i++) {
        int32_t s = sectorlist[i];
        const sectorrecord& sec = sectors[s];
        for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallsinsector; w++) {
            const wallrecord& a = walls[w];
            const wallrecord& b = walls[a.nextpoint];
            int32_t ax = a.x - x1, ay = a.y - y1, ex = a.x - b.x, ey = a.y - b.y;
            int32_t den = ex * dy - ey * dx;
            // Leaves out walls that are parallel to the line or face away from it.
            if (den <= 0) continue;
            int32_t t = ay * ex - ey * ax;
            // The unsigned comparison rejects negative values and values of den or more in one
            // test, since -1 turns into 4294967295.
            if (uint32_t(ax * dy - ay * dx) >= uint32_t(den) || uint32_t(t) >= uint32_t(den)) continue;
            int32_t n = a.othersector;
            if (n < 0 || (a.cstat & WALL_ONEWAY)) return 0;
            int32_t f = shiftdiv<24>(t, den);
            int32_t cx = x1 + mulshift<24>(dx, f), cy = y1 + mulshift<24>(dy, f);
            int32_t cz = z1 + mulshift<24>(z2 - z1, f);
            int32_t c, fl;
            // The line must clear the opening on both sides of the portal, because the two sectors
            // may have different ceilings and floors at the same point.
            planeheightsat(s, cx, cy, &c, &fl);
            if (!(c < cz && cz < fl)) return 0;
            planeheightsat(n, cx, cy, &c, &fl);
            if (!(c < cz && cz < fl)) return 0;
            addtosectorlist(n);
        }
    }
    // Reaching the loop's end means no crossed wall blocked the line. The target's sector must
    // still be among those the line entered.
    return sectorlisted(sector2);
}
