// The classic renderer's frame and sector scan.
#include "engine/fixedpoint.h"
#include "engine/internal.h"
#include "engine/sectorscan.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/geometry.h"
#include "engine/rendertarget.h"
#include "engine/palette.h"
#include "engine/slopesky.h"
#include "engine/tiles.h"
#include "engine/walls.h"
#include "platform/clock.h"
#include "platform/video.h"

// Draws one camera's view in software, nearest walls first. renderworld sets the camera and the
// per-column open rows, then has gathersectorwalls turn the camera sector's walls into scan
// entries and link neighbouring ones into bunches. Its main loop picks a bunch that none of the
// others is found to hide and gives it to renderbunch, which draws it and narrows the open rows.
// Portals that still show free rows send renderbunch back to gathersectorwalls, which appends more
// bunches. The loop ends when no bunch or no open column is left. These file-level arrays carry
// the state between the steps and are refilled each frame.
int32_t viewposz = 0;
int16_t viewangle = 0, viewsector = 0;
int32_t viewhoriz = 0, viewcos = 0, viewsin = 0, viewcosrange = 0, viewsinrange = 0;
uint8_t* viewframestart = nullptr;
int32_t distanceshade = 512, skydistanceshade = 512;
int32_t viewshading = 0, skyviewshading = 0, spriteshading = 0, planeshading = 0;
int32_t viewtopbound = 0, viewbottombound = 0;
// Set once per frame from the planes of the camera's sector. Heights grow downward, so the camera
// is under the ceiling when viewposz >= ceilz.
static int32_t cameraunderceiling = 0, cameraoverfloor = 0;
int32_t showhidden = 0, automaprecording = 0;

// Rows still undrawn in each column, counted from the top of the view window. A column is closed
// once cliptop > clipbottom.
int16_t cliptop[MAXVIEWCOLUMNS], clipbottom[MAXVIEWCOLUMNS];
// Number of columns not yet closed. Code that closes a column must lower this exactly once,
// because renderworld stops at zero.
static int16_t opencolumns = 0;

// Parallel arrays, one slot per scan entry. scannext leads to the next entry to the right in the
// same bunch, and -1 ends the bunch.
int16_t scanwalls[MAXSCANS], scansectors[MAXSCANS], scannext[MAXSCANS];
// Columns and depths after cutting the wall to the screen edges; the scanview arrays below keep
// the uncut ends.
int32_t scanx1[MAXSCANS], scanx2[MAXSCANS], scandepth1[MAXSCANS], scandepth2[MAXSCANS];
int32_t scanviewx1[MAXSCANS], scanviewdepth1[MAXSCANS], scanviewx2[MAXSCANS], scanviewdepth2[MAXSCANS];
int32_t scancount = 0;
int16_t bunchheads[MAXSCANS], bunchtails[MAXSCANS];
int32_t bunchcount = 0;
static int16_t sectorstack[MAXSECTORSTACK];
int32_t sectorstackcount = 0;
// One bit per sector, set when the sector is scanned, not when it is drawn. Sector 13 is byte 1,
// bit 5.
uint8_t sectorsdrawn[(MAXSECTORS + 7) / 8];

spriterecord visiblesprites[MAXVISIBLESPRITES];
int32_t visiblespritecount = 0;
int16_t maskedwalls[MAXSCANS];
int32_t maskedwallcount = 0;

// Occlusion records in drawing order. Kind 0 has no rows; kinds 1 and 3 point to a copy of
// cliptop, 2 and 4 to a copy of clipbottom, starting at occluderstarts in occluderrows.
int32_t occluderscans[MAXOCCLUDERS], occluderstarts[MAXOCCLUDERS];
uint8_t occluderkinds[MAXOCCLUDERS];
int32_t occludercount = 0;
int16_t* occluderrows = nullptr;
int32_t occluderrowsused = 0;
static int32_t occluderrowscapacity = 0;

// Ceiling and floor lines of the bunch's own sector, filled for the whole bunch before its walls
// are drawn. The portal pair below holds the far sector's lines for one wall at a time.
int16_t walltoprows[MAXVIEWCOLUMNS], wallbottomrows[MAXVIEWCOLUMNS];
static int16_t portaltoprows[MAXVIEWCOLUMNS], portalbottomrows[MAXVIEWCOLUMNS];

int32_t mirrorminx = 0, mirrormaxx = 0, mirrortop = 0, mirrorbottom = 0;
int32_t voxeldepthmin = 0, voxeldepthmax = 0;

namespace {

// Copies of the occlusion rows: room for as many full-width copies as a
// 320-column frame gets from the base size, whatever the frame's width.
constexpr int32_t kOccluderRowsBase = 0x50000;
// 1024 copies of 320 columns are 327680 rows, which is 0x50000, so the two limits meet at a width
// of 320.
constexpr int32_t kOccluderCopiesPerFrame = 1024;
std::vector<int16_t> occluderstore;

// Inputs of the last refreshviewtables.
int32_t tablexyratio = -1, tableviewwidth = -1, tableviewrange = -1;


bool sectordrawn(int32_t s) { return sectorsdrawn[s >> 3] & (1 << (s & 7)); }

// Ignores a sector that is already waiting, so duplicates don't use up the stack.
void pushsector(int32_t s) {
    if (sectorstackcount >= MAXSECTORSTACK) return;  // taken in later through its portal, if seen
    for (int32_t i = 0; i < sectorstackcount; i++)
        if (sectorstack[i] == s) return;
    sectorstack[sectorstackcount++] = int16_t(s);
}

// Turns a map point into view coordinates: a is the offset to the side, d the depth. Depth alone
// carries the viewrange factor, which puts the screen edges at a = -d and a = d. The products are
// 64-bit so that large distances don't overflow before the shift.
void transform(int32_t px, int32_t py, int32_t* a, int32_t* d) {
    int32_t dx = px - viewposx, dy = py - viewposy;
    *a = low32((-int64_t(dx) * viewsin + int64_t(dy) * viewcos) >> 6);
    *d = low32((int64_t(dx) * viewcosrange + int64_t(dy) * viewsinrange) >> 6);
}

// Appends a scan entry for wall w of sector s, its ends at view
// coordinates (a1, d1) and (a2, d2), when part of it faces the camera on
// screen and is not too near; nothing once the table is full.
void addscanentry(int32_t w, int32_t s, int32_t a1, int32_t d1, int32_t a2, int32_t d2) {
    if (scancount >= MAXSCANS) return;
    if (d1 < 256 && d2 < 256) return;
    // Keeps walls whose first end is left of the second as seen from the camera. Ends (-100, 1000)
    // and (200, 1000) give -300000 and pass; the same wall seen from behind gives 300000 and is
    // dropped.
    if (int64_t(a1) * d2 - int64_t(a2) * d1 >= 0) return;
    int32_t x1, x2, depth1, depth2;
    if (a1 >= -d1) {
        if (a1 > d1 || d1 == 0) return;
        // The rounding gives walls that share a corner separate columns. With halfviewwidth 160
        // and the corner at a = 0, the left wall ends at column 160 and the right one starts at
        // 161.
        x1 = halfviewwidth + low32(int64_t(a1) * halfviewwidth / d1) + (a1 >= 0 ? 1 : 0);
        x1 = std::min(x1, viewwidth - 1);
        depth1 = d1;
    } else {
        if (a2 < -d2) return;
        x1 = 0;
        // The left end is off screen, so find the depth where the wall crosses a = -d. From
        // (-2000, 1000) to (0, 2000), n is -3000 and depth1 is 1000 + 333 = 1333.
        int32_t n = d1 - d2 + a1 - a2;
        if (n == 0) return;
        depth1 = d1 + low32(int64_t(d1 + a1) * (d2 - d1) / n);
    }
    if (depth1 < 256) return;
    if (a2 <= d2) {
        if (a2 < -d2 || d2 == 0) return;
        x2 = halfviewwidth - 1 + low32(int64_t(a2) * halfviewwidth / d2) + (a2 >= 0 ? 1 : 0);
        x2 = std::min(x2, viewwidth - 1);
        depth2 = d2;
    } else {
        if (a1 > d1) return;
        x2 = viewwidth - 1;
        // The same cut at the right edge, where a = d.
        int32_t n = d1 - a1 - d2 + a2;
        if (n == 0) return;
        depth2 = d1 + low32(int64_t(d2 - d1) * (d1 - a1) / n);
    }
    // x1 > x2 means that the wall is too narrow to own a column.
    if (depth2 < 256 || x1 > x2) return;
    int32_t z = scancount++;
    scanwalls[z] = int16_t(w);
    scansectors[z] = int16_t(s);
    scanx1[z] = x1;
    scanx2[z] = x2;
    scandepth1[z] = depth1;
    scandepth2[z] = depth2;
    scanviewx1[z] = a1;
    scanviewdepth1[z] = d1;
    scanviewx2[z] = a2;
    scanviewdepth2[z] = d2;
    // A provisional link to the slot after this one. gathersectorwalls must close the loop and cut
    // the chain before anything follows it.
    scannext[z] = int16_t(z + 1);
}

// The pair 1, 0 reads as closed in later tests. The check first keeps a column that is already
// closed from being counted twice.
void closecolumn(int32_t x) {
    if (cliptop[x] <= clipbottom[x]) {
        cliptop[x] = 1;
        clipbottom[x] = 0;
        opencolumns--;
    }
}

// Stricter than the open test: a column with cliptop equal to clipbottom is still counted in
// opencolumns but has no free rows here.
bool anyfreerows(int32_t x1, int32_t x2) {
    for (int32_t x = x1; x <= x2; x++)
        if (cliptop[x] < clipbottom[x]) return true;
    return false;
}

// Call this after the open rows have been narrowed for the entry, since it copies them as they
// stand now.
void addoccluder(int32_t entry, uint8_t kind) {
    if (occludercount >= MAXOCCLUDERS) return;
    occluderscans[occludercount] = entry;
    occluderkinds[occludercount] = kind;
    occluderstarts[occludercount] = 0;
    if (kind != 0) {
        int32_t x1 = scanx1[entry], n = scanx2[entry] - x1 + 1;
        // With no room for the copy the record is dropped: occludercount has not moved, so the
        // slot just filled is reused.
        if (occluderrowsused + n >= occluderrowscapacity) return;
        const int16_t* source = (kind == 1 || kind == 3) ? cliptop : clipbottom;
        std::memcpy(occluderrows + occluderrowsused, source + x1, size_t(n) * sizeof(int16_t));
        occluderstarts[occludercount] = occluderrowsused;
        occluderrowsused += n;
    }
    occludercount++;
}

// Raises cliptop to rows[x] over x1..x2 where that is lower on screen.
void raisetops(int32_t x1, int32_t x2, const int16_t* rows) {
    // Closed columns are skipped, so each one lowers opencolumns a single time.
    for (int32_t x = x1; x <= x2; x++) {
        if (cliptop[x] > clipbottom[x] || rows[x] <= cliptop[x]) continue;
        cliptop[x] = rows[x];
        if (cliptop[x] > clipbottom[x]) opencolumns--;
    }
}

// Counterpart of raisetops for the bottom edge: clipbottom takes rows[x] where that is a smaller
// row number, which is higher on screen.
void lowerbottoms(int32_t x1, int32_t x2, const int16_t* rows) {
    for (int32_t x = x1; x <= x2; x++) {
        if (cliptop[x] > clipbottom[x] || rows[x] >= clipbottom[x]) continue;
        clipbottom[x] = rows[x];
        if (cliptop[x] > clipbottom[x]) opencolumns--;
    }
}

// Fills the gap with the last bunch, so bunch order is not kept and the last bunch's index
// changes. Any use of bunch b's head or tail must come before this call.
void removebunch(int32_t b) {
    bunchcount--;
    bunchheads[b] = bunchheads[bunchcount];
    bunchtails[b] = bunchtails[bunchcount];
}

// side(X) of wallinfront: which side of the line P->P+D a point lies on.
int32_t sideof(int32_t px, int32_t py, int32_t dx, int32_t dy, int32_t x, int32_t y) {
    // Callers need only the sign or zero. The shift makes cross products from 0 to 3 count as on
    // the line.
    return low32((int64_t(x - px) * dy - int64_t(dx) * (y - py)) >> 2);
}

int32_t signbit(int32_t v) { return v < 0 ? 1 : 0; }

}  // namespace

void invalidateviewtables() { tablexyratio = tableviewwidth = tableviewrange = -1; }

void refreshviewtables() {
    // While the row tables don't exist, tablexyratio keeps its old value, so a later call still
    // fills them.
    if (xyratio != tablexyratio && planerowrecip && planerowscale) {
        tablexyratio = xyratio;
        int64_t divisor = int64_t(xyratio) * 320;
        int32_t entries = planerowcentre * 2;
        for (int32_t i = 0; i < entries && divisor != 0; i++) {
            int32_t d = i - planerowcentre + 1;
            // The centre row has no reciprocal. Its scale is 2^43 / divisor, twice the 2^42 /
            // divisor of the row next to it, as if it lay half a row away.
            if (d == 0) {
                planerowscale[i] = low32((int64_t(1) << 43) / divisor);
                continue;
            }
            int32_t r = (1 << 28) / d;
            planerowrecip[i] = r;
            planerowscale[i] = low32((int64_t(r < 0 ? -r : r) << 14) / divisor);
        }
    }
    if (viewwidth != tableviewwidth || viewrange != tableviewrange) {
        tableviewwidth = viewwidth;
        tableviewrange = viewrange;
        int32_t columns = std::clamp(viewwidth, 0, MAXVIEWCOLUMNS);
        if (columns > 0) {
            // Table entries per column in 16.16. With viewrange 65536 and 320 columns the step is
            // just under one entry.
            int64_t step = (int64_t(viewrange) * 320 * ((int64_t(1) << 32) / columns)) >> 32;
            // Centres the view on entry 640; in the same example the columns run from about entry
            // 480 to 800.
            int64_t p = int64_t(640) * 65536 - ((step * columns) >> 1);
            for (int32_t x = 0; x < columns; x++, p += step) {
                // Field-of-view factors beyond the arctangent table take its ends.
                int64_t i = std::clamp<int64_t>(p >> 16, 0, 1278);
                int32_t a = arctantable[i], b = arctantable[i + 1];
                // Interpolates between two neighbouring entries by the low 16 bits of p.
                columnangles[x] = int16_t((a + (((b - a) * int32_t(p & 0xFFFF)) >> 16)) >> 6);
            }
            // Starts at 1 because zero has no reciprocal; entry 0 is left as it was.
            for (int32_t i = 1; i < 65536; i++) depthreciprocals[i] = low32((int64_t(viewwidth) << 20) / i);
        }
        voxeldepthmin = viewwidth * 2100;
        voxeldepthmax = 0x3FF00000;
        int64_t wanted = std::max<int64_t>(kOccluderRowsBase, int64_t(kOccluderCopiesPerFrame) * columns);
        // The assignment may move the storage, so the pointer and the capacity are taken again
        // right after it.
        occluderstore.assign(size_t(wanted), 0);
        occluderrows = occluderstore.data();
        occluderrowscapacity = int32_t(wanted);
    }
}

void renderworld(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t horizon, int32_t sector) {
    viewposz = z;
    // The mask wraps any angle into one turn: 2048 becomes 0 and -1 becomes 2047.
    viewangle = int16_t(angle & 2047);
    viewposy = y;
    viewposx = x;
    beforeworldview = 0;

    // Screen row of the horizon. With viewscale 65536 and a height of 200, horizon 100 gives row
    // 100 and horizon 120 gives row 120.
    viewhoriz = mulshift<16>(horizon - 100, viewscale) + (viewheight >> 1);
    viewtopbound = -(pixelscale * viewhoriz);
    viewbottombound = (viewheight - viewhoriz) * pixelscale;

    int32_t k = mulshift<16>(viewrangerecip, viewscale);
    skyviewshading = mulshift<16>(skydistanceshade, k);
    if (rendermode == 0) {
        viewshading = mulshift<16>(distanceshade, k);
    } else {
        int64_t divisor = polyrenderer.fogmode() == 2 ? 1680 : 1100;
        viewshading = low32((int64_t(distanceshade) * 4 * viewwidth) / divisor);
    }
    spriteshading = mulshift<16>(xyratio, viewshading);
    planeshading = mulshift<8>(spriteshading, 320);

    // Still the caller's value, with the 4096 of a forced sector included. The classic path
    // resolves it after the polygon renderer has run.
    viewsector = int16_t(sector);
    animclock = gameclock;
    viewcos = sinetable[(viewangle + 512) & 2047];
    viewsin = sinetable[viewangle & 2047];
    // Scaled copies that transform uses for depth; viewcos and viewsin stay unscaled for the
    // sideways offset.
    viewcosrange = mulshift<16>(viewcos, viewrange);
    viewsinrange = mulshift<16>(viewsin, viewrange);

    refreshviewtables();

    std::memset(sectorsdrawn, 0, size_t((sectorcount + 7) / 8));
    // Clamped here because the check that rejects a width beyond the tables comes only after the
    // polygon renderer's call.
    int32_t columns = std::clamp(viewwidth, 0, MAXVIEWCOLUMNS);
    for (int32_t i = 0; i < columns; i++) {
        int32_t c = std::clamp(viewleft + i, 0, MAXXDIM - 1);
        cliptop[i] = int16_t(columntop[c] - viewtop);
        clipbottom[i] = int16_t(columnbottom[c] - viewtop);
    }

    polyrenderer.drawview();
    if (rendermode != 0) return;
    // Nothing can be drawn without a view the column tables cover, or
    // before a graphics mode made the row tables.
    if (viewwidth < 1 || viewwidth > MAXVIEWCOLUMNS || viewheight < 1 || viewheight > 32767 || !planerowscale)
        return;

    // Each return from here on must unlock the frame first.
    lockframe();
    if (!framebuffer) {
        unlockframe();
        return;
    }
    viewframestart = framebuffer + ptrdiff_t(framepitch) * viewtop + viewleft;
    // Must be set before the first closecolumn, which counts down from it.
    opencolumns = int16_t(viewwidth);
    scancount = bunchcount = maskedwallcount = occludercount = occluderrowsused = visiblespritecount = 0;
    sectorstackcount = 0;

    // If the search finds no sector, the caller's guess is used. A forced sector skips the search:
    // 4101 means sector 5.
    if (sector < 4096) {
        findsector(x, y, &viewsector);
        if (viewsector < 0) viewsector = int16_t(sector);
    } else {
        viewsector = int16_t(sector - 4096);
    }
    if (viewsector < 0 || viewsector >= sectorcount) {
        unlockframe();
        return;
    }

    int32_t ceilz, floorz;
    planeheightsat(viewsector, x, y, &ceilz, &floorz);
    cameraunderceiling = viewposz >= ceilz ? 1 : 0;
    cameraoverfloor = viewposz <= floorz ? 1 : 0;

    // The scan decides what is visible; the pixels may be drawn at its end.
    begindeferreddrawing();
    gathersectorwalls(viewsector);

    // One-shot request: limits this view to the columns spanned by the portal walls of the first
    // scan, then records the area in the mirror variables.
    if (mirrorpending) {
        mirrorpending = 0;
        // The span starts inside out, so the first portal wall sets both ends. With no portal wall
        // it stays that way, and the two loops below close the columns of any view wider than one.
        mirrorminx = viewwidth - 1;
        mirrormaxx = 0;
        for (int32_t i = scancount - 1; i >= 0; i--) {
            if (walls[scanwalls[i]].othersector < 0) continue;
            mirrorminx = std::min(mirrorminx, scanx1[i]);
            mirrormaxx = std::max(mirrormaxx, scanx2[i]);
        }
        for (int32_t i = 0; i < mirrorminx; i++) closecolumn(i);
        for (int32_t i = mirrormaxx + 1; i < viewwidth; i++) closecolumn(i);
        // Bunch 0 is drawn here without being compared with the others.
        if (bunchcount > 0) {
            renderbunch(0);
            removebunch(0);
        }
        int32_t lo = std::clamp(mirrorminx, 0, viewwidth - 1), hi = std::clamp(mirrormaxx, 0, viewwidth - 1);
        // Read after the first bunch has narrowed the columns, and from the two outer columns
        // only.
        mirrortop = std::min(cliptop[lo], cliptop[hi]);
        mirrorbottom = std::max(clipbottom[lo], clipbottom[hi]);
    }

    static uint8_t flagged[MAXSCANS];
    // Each round draws one bunch. In both passes below, result 0 means that bunch j is nearer than
    // the current choice, and a negative result means that the two have no order.
    while (bunchcount > 0 && opencolumns > 0) {
        std::memset(flagged, 0, size_t(bunchcount));
        flagged[0] = 1;
        int32_t closest = 0;
        for (int32_t j = 1; j < bunchcount; j++) {
            int32_t r = comparebunches(j, closest);
            if (r < 0) continue;
            flagged[j] = 1;
            if (r == 0) {
                flagged[closest] = 1;
                closest = j;
            }
        }
        // A bunch that didn't overlap an earlier choice may overlap the new one. Say A spans
        // columns 0 to 50, C 90 to 150 and B 40 to 100: C has no order with A, but once B replaces
        // A, C must be tested against B. Each change of choice restarts the pass and flags one
        // more bunch, so it ends.
        for (int32_t j = 0; j < bunchcount; j++) {
            if (flagged[j]) continue;
            int32_t r = comparebunches(j, closest);
            if (r < 0) continue;
            flagged[j] = 1;
            if (r == 0) {
                flagged[closest] = 1;
                closest = j;
                j = -1;
            }
        }
        renderbunch(closest);
        // Has to run before removebunch, which overwrites this bunch's head.
        if (automaprecording)
            for (int32_t z = bunchheads[closest]; z >= 0; z = scannext[z])
                seenwalls[scanwalls[z] >> 3] |= uint8_t(1 << (scanwalls[z] & 7));
        removebunch(closest);
    }

    // The masked pass that follows draws these records with its own.
    holddeferreddrawing();
    unlockframe();
}

// Works through the stack until it is empty, appending to the scan, bunch and sprite arrays.
// Earlier bunches keep their indexes, so renderbunch can call this while it is drawing one.
void gathersectorwalls(int32_t start) {
    if (start < 0 || start >= sectorcount) return;
    // Marks the start sector alone, not the ones reached through a portal at the camera.
    if (automaprecording) seensectors[start >> 3] |= uint8_t(1 << (start & 7));
    pushsector(start);

    while (sectorstackcount > 0) {
        int32_t s = sectorstack[--sectorstackcount];
        // A sector pushed again before it was taken in is scanned once.
        if (sectordrawn(s)) continue;

        for (int32_t i = firstinsector[s]; i >= 0; i = nextinsector[i]) {
            const spriterecord& spr = sprites[i];
            if ((spr.cstat & SPRITE_INVISIBLE) && !showhidden) continue;
            if (spr.scalex == 0 || spr.scaley == 0 || visiblespritecount >= MAXVISIBLESPRITES) continue;
            // Sprites with no orientation bits are dropped when they lie level with the camera or
            // behind it; others are kept whatever their position.
            if ((spr.cstat & SPRITE_ORIENTATION) == 0 &&
                (spr.y - viewposy) * viewsin + (spr.x - viewposx) * viewcos <= 0)
                continue;
            // A copy, whose parent field is replaced by the sprite's index so that the original
            // can be found again.
            visiblesprites[visiblespritecount] = spr;
            visiblesprites[visiblespritecount].parent = int16_t(i);
            visiblespritecount++;
        }

        // Set before the walls are read, so a portal leading back here doesn't push this sector
        // again.
        sectorsdrawn[s >> 3] |= uint8_t(1 << (s & 7));
        int32_t firstentry = scancount, loopstart = scancount, firstbunch = bunchcount;
        const sectorrecord& sec = sectors[s];
        int32_t a1 = 0, d1 = 0, a2 = 0, d2 = 0;
        for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallsinsector; w++) {
            const wallrecord& wal = walls[w];
            const wallrecord& nxt = walls[wal.nextpoint];

            if (wal.othersector >= 0 && !(wal.cstat & WALL_ONEWAY) && !sectordrawn(wal.othersector)) {
                int32_t dx1 = wal.x - viewposx, dy1 = wal.y - viewposy;
                int32_t dx2 = nxt.x - viewposx, dy2 = nxt.y - viewposy;
                int32_t c = dy2 * dx1 - dx2 * dy1;
                int64_t ex = int64_t(dx2) - dx1, ey = int64_t(dy2) - dy1;
                // Tests whether the camera is within about 5.6 units of the wall's line, since c
                // is that distance times the wall's length. At 5 units 25/32 of the squared length
                // passes; at 6 units 36/32 fails. The wall's own entry may be dropped as too near,
                // so the sector behind it is taken in directly.
                if (c >= -0x40000 && c < 0x40000 && ((int64_t(c) * c) >> 5) <= ex * ex + ey * ey)
                    pushsector(wal.othersector);
            }

            // The previous wall's end is this wall's start, so its transformed point is reused.
            bool shared = w != sec.firstwall && walls[w - 1].nextpoint == w;
            if (shared) {
                a1 = a2;
                d1 = d2;
            } else {
                transform(wal.x, wal.y, &a1, &d1);
            }
            transform(nxt.x, nxt.y, &a2, &d2);

            addscanentry(w, s, a1, d1, a2, d2);

            // A nextpoint that goes back ends a wall loop, as when walls 4 to 7 close with 7
            // pointing to 4. The loop's last entry is linked to its first, making a ring.
            if (wal.nextpoint < w) {
                if (scancount > loopstart) scannext[scancount - 1] = int16_t(loopstart);
                loopstart = scancount;
            }
        }
        // A last loop whose closing wall does not point back still closes.
        if (scancount > loopstart) scannext[scancount - 1] = int16_t(loopstart);

        // Cuts each ring into bunches. A link stays only when the walls really join and the next
        // one begins further right; otherwise n heads a bunch and z ends one. Columns can't keep
        // rising around a ring, so at least one link is always cut.
        for (int32_t z = firstentry; z < scancount; z++) {
            int32_t n = scannext[z];
            if (walls[scanwalls[z]].nextpoint == scanwalls[n] && scanx2[z] < scanx1[n]) continue;
            bunchheads[bunchcount++] = int16_t(n);
            scannext[z] = -1;
        }
        // The tails are looked up after the cutting, when each chain ends in -1.
        for (int32_t b = firstbunch; b < bunchcount; b++) {
            int32_t z = bunchheads[b];
            while (scannext[z] >= 0) z = scannext[z];
            bunchtails[b] = int16_t(z);
        }
    }
}

// Tests the second wall's ends against the first wall's line, and swaps the roles if they lie on
// both sides. A wall wholly on the camera's side of the other's line is the nearer one.
int32_t wallinfront(int32_t s1, int32_t s2) {
    const wallrecord& p = walls[scanwalls[s1]];
    const wallrecord& q = walls[p.nextpoint];
    const wallrecord& r = walls[scanwalls[s2]];
    const wallrecord& t = walls[r.nextpoint];

    int32_t dx = q.x - p.x, dy = q.y - p.y;
    int32_t t1 = sideof(p.x, p.y, dx, dy, r.x, r.y), t2 = sideof(p.x, p.y, dx, dy, t.x, t.y);
    // An end lying on the line takes the side of the other end, so walls that meet at a corner can
    // still be ordered.
    if (t1 == 0) {
        if (t2 == 0) return -1;
        t1 = t2;
    }
    if (t2 == 0) t2 = t1;
    if (signbit(t1) == signbit(t2)) {
        int32_t c = sideof(p.x, p.y, dx, dy, viewposx, viewposy);
        return signbit(c) == signbit(t1) ? 1 : 0;
    }

    dx = t.x - r.x;
    dy = t.y - r.y;
    int32_t u1 = sideof(r.x, r.y, dx, dy, p.x, p.y), u2 = sideof(r.x, r.y, dx, dy, q.x, q.y);
    if (u1 == 0) {
        if (u2 == 0) return -1;
        u1 = u2;
    }
    if (u2 == 0) u2 = u1;
    if (signbit(u1) != signbit(u2)) return -2;
    int32_t c = sideof(r.x, r.y, dx, dy, viewposx, viewposy);
    return signbit(c) != signbit(u1) ? 1 : 0;
}

int32_t comparebunches(int32_t b1, int32_t b2) {
    int32_t l1 = scanx1[bunchheads[b1]], r1 = scanx2[bunchtails[b1]];
    int32_t l2 = scanx1[bunchheads[b2]], r2 = scanx2[bunchtails[b2]];
    // Column ranges are inclusive: 0 to 99 and 100 to 199 do not overlap.
    if (l1 >= r2 + 1 || l2 >= r1 + 1) return -1;
    // The bunch starting further left is walked to its first segment that reaches the other's left
    // column. The overlap just tested guarantees that one exists, so the walk can't run off the
    // chain.
    if (l1 >= l2) {
        int32_t i = bunchheads[b2];
        while (scanx2[i] < l1) i = scannext[i];
        return wallinfront(bunchheads[b1], i);
    }
    int32_t i = bunchheads[b1];
    while (scanx2[i] < l2) i = scannext[i];
    return wallinfront(i, bunchheads[b2]);
}

namespace {

// Draws the bunch's ceiling (which 0) or floor (1) of the kind its flags say.
void drawplane(int32_t b, int32_t head, int32_t x1, int32_t x2, int32_t s, int32_t which, int32_t flags) {
    // The parallax flag wins when a plane is also marked as sloped.
    if (flags & PLANE_PARALLAX)
        drawparallaxplane(head, which, b);
    else if (flags & PLANE_SLOPED)
        drawslopedplane(x1, x2, s, which);
    else if (which)
        drawflatfloor(x1, x2, s);
    else
        drawflatceiling(x1, x2, s);
}

}  // namespace

// Draws the planes first, then the walls from left to right. Each wall narrows the open rows to
// its opening or closes its columns, so what is drawn later stays behind it.
void renderbunch(int32_t b) {
    int32_t head = bunchheads[b], tail = bunchtails[b];
    int32_t s = scansectors[head];
    const sectorrecord& sec = sectors[s];

    int32_t ceilingbits = 15, floorbits = 15;
    for (int32_t z = head; z >= 0; z = scannext[z]) {
        // A bit survives only if every wall of the bunch reports it. The ceiling is skipped when
        // both low bits survive, the floor when both bits of 12 do.
        ceilingbits &= planelinerows(walltoprows, z, s, 0);
        floorbits &= planelinerows(wallbottomrows, z, s, 1);
    }
    int32_t x1 = scanx1[head], x2 = scanx2[tail];
    if ((ceilingbits & 3) != 3) drawplane(b, head, x1, x2, s, 0, sec.ceilingflags);
    if ((floorbits & 12) != 12) drawplane(b, head, x1, x2, s, 1, sec.floorflags);

    for (int32_t z = head; z >= 0 && opencolumns >= 0; z = scannext[z]) {
        int32_t zx1 = scanx1[z], zx2 = scanx2[z];
        int32_t w = scanwalls[z];
        const wallrecord& wal = walls[w];
        if (!anyfreerows(zx1, zx2)) {
            addoccluder(z, 0);
            continue;
        }
        // Remembers the record counts so that the records added for this wall can be taken back if
        // its portal turns out to be hidden.
        int32_t keptcount = occludercount, keptrows = occluderrowsused;
        bool prepared = false;
        auto drawpart = [&](const int16_t* top, const int16_t* bottom) {
            // An entry may draw an upper, a lower and a full part; the column values are prepared
            // once, and only if a part is drawn.
            if (!prepared) {
                prepwallcolumns(z, w);
                prepared = true;
            }
            drawwallcolumns(zx1, zx2, top, bottom, wallcolumndepth, wallcolumnu);
        };

        int32_t t = wal.othersector;
        if (t >= 0) {
            const sectorrecord& far = sectors[t];
            const wallrecord& nxt = walls[wal.nextpoint];
            int32_t c1, f1, c2, f2, tc1, tf1, tc2, tf2, tcv, tfv;
            planeheightsat(s, wal.x, wal.y, &c1, &f1);
            planeheightsat(s, nxt.x, nxt.y, &c2, &f2);
            planeheightsat(t, wal.x, wal.y, &tc1, &tf1);
            planeheightsat(t, nxt.x, nxt.y, &tc2, &tf2);
            planeheightsat(t, viewposx, viewposy, &tcv, &tfv);
            if ((wal.cstat & (WALL_MASKED | WALL_ONEWAY)) == WALL_MASKED && maskedwallcount < MAXSCANS)
                maskedwalls[maskedwallcount++] = int16_t(z);

            // Between two parallax ceilings there is no upper part, no narrowing and no record.
            if (!((sec.ceilingflags & PLANE_PARALLAX) && (far.ceilingflags & PLANE_PARALLAX))) {
                // Heights grow downward, so this means that the far ceiling is nowhere lower than
                // this one. There is no upper part to draw, and the opening starts at this
                // sector's own ceiling line.
                if (tc1 <= c1 && tc2 <= c2 && cameraunderceiling) {
                    raisetops(zx1, zx2, walltoprows);
                } else {
                    planelinerows(portaltoprows, z, t, 0);
                    // Where the far ceiling drops below this floor, the upper part stops at the
                    // floor line.
                    if (tc1 > f1 || tc2 > f2)
                        for (int32_t x = zx1; x <= zx2; x++)
                            portaltoprows[x] = std::min(portaltoprows[x], wallbottomrows[x]);
                    int32_t zref = (wal.cstat & WALL_ALIGNBOTTOM) ? sec.ceilingheight : far.ceilingheight;
                    setwalltexture(wal, wal.picnum, wal.scaley, zref, s);
                    drawpart(walltoprows, portaltoprows);
                    if (tc1 >= c1 && tc2 >= c2) {
                        raisetops(zx1, zx2, portaltoprows);
                    } else {
                        // The two ceiling lines may cross, so each column takes the lower one on
                        // screen: rows 40 and 30 give 40.
                        for (int32_t x = zx1; x <= zx2; x++)
                            portaltoprows[x] = std::max(walltoprows[x], portaltoprows[x]);
                        raisetops(zx1, zx2, portaltoprows);
                    }
                }
                // Sprites clipped to their own sector's planes need the copy
                // only where the far ceiling can show above this one; models
                // are not, so for them it is always kept.
                addoccluder(z, (tc1 < c1 || tc2 < c2 || viewposz < tcv) ? 1 : 3);
            }

            if (!((sec.floorflags & PLANE_PARALLAX) && (far.floorflags & PLANE_PARALLAX))) {
                // Mirrors the ceiling case: the far floor is nowhere higher, so the opening ends
                // at this sector's own floor line.
                if (tf1 >= f1 && tf2 >= f2 && cameraoverfloor) {
                    lowerbottoms(zx1, zx2, wallbottomrows);
                } else {
                    planelinerows(portalbottomrows, z, t, 1);
                    if (tf1 < c1 || tf2 < c2)
                        for (int32_t x = zx1; x <= zx2; x++)
                            portalbottomrows[x] = std::max(portalbottomrows[x], walltoprows[x]);
                    const wallrecord* source = &wal;
                    // The lower part then takes its picture and alignment from the wall on the
                    // other side but keeps this wall's scaley.
                    if ((wal.cstat & WALL_BOTTOMSWAP) && wal.otherwall >= 0) source = &walls[wal.otherwall];
                    int32_t zref = (source->cstat & WALL_ALIGNBOTTOM) ? sec.ceilingheight : far.floorheight;
                    setwalltexture(*source, source->picnum, wal.scaley, zref, s);
                    drawpart(portalbottomrows, wallbottomrows);
                    if (tf1 <= f1 && tf2 <= f2) {
                        lowerbottoms(zx1, zx2, portalbottomrows);
                    } else {
                        for (int32_t x = zx1; x <= zx2; x++)
                            portalbottomrows[x] = std::min(wallbottomrows[x], portalbottomrows[x]);
                        lowerbottoms(zx1, zx2, portalbottomrows);
                    }
                }
                addoccluder(z, (tf1 > f1 || tf2 > f2 || viewposz > tfv) ? 2 : 4);
            }

            if (opencolumns < 0) return;
            if (!(wal.cstat & WALL_ONEWAY)) {
                // A sector already scanned has its bunches in the list or drawn, so it is not
                // gathered twice.
                if (!sectordrawn(t)) {
                    if (anyfreerows(zx1, zx2)) {
                        gathersectorwalls(t);
                    } else {
                        // No row is left behind the portal, so this wall's records are replaced by
                        // a single one of kind 0.
                        occludercount = keptcount;
                        occluderrowsused = keptrows;
                        addoccluder(z, 0);
                    }
                }
                continue;
            }
        }

        int32_t zref;
        int32_t picnum = wal.picnum;
        // Solid walls and one-way portals both end up here. A one-way portal shows maskpicnum over
        // its remaining opening.
        if (t < 0) {
            zref = (wal.cstat & WALL_ALIGNBOTTOM) ? sec.floorheight : sec.ceilingheight;
        } else {
            zref = (wal.cstat & WALL_ALIGNBOTTOM) ? sec.ceilingheight : sectors[t].ceilingheight;
            picnum = wal.maskpicnum;
        }
        setwalltexture(wal, picnum, wal.scaley, zref, s);
        drawpart(walltoprows, wallbottomrows);
        // Nothing behind this wall can show, so its columns are closed for the rest of the frame.
        for (int32_t x = zx1; x <= zx2; x++) closecolumn(x);
        addoccluder(z, 0);
    }
}
