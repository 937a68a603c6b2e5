// Walls, flat floors and ceilings.
#include "engine/fixedpoint.h"
#include "engine/internal.h"
#include "engine/walls.h"

#include <algorithm>
#include <vector>

#include "engine/geometry.h"
#include "engine/palette.h"
#include "engine/drawers.h"
#include "engine/sectorscan.h"
#include "engine/tiles.h"

// Turns the walls and flat planes of scan entries into screen rows, columns and pixels. Line
// functions project a plane's edge along an entry into one row per column, and the drawers use
// such rows as limits together with the clip arrays. Texture setup leaves its results in shared
// globals, so a wall needs setwalltexture before drawwallcolumns, which takes per-column depths
// and positions such as those prepwallcolumns stores. Flat planes sweep columns left to right,
// gather horizontal spans, and hand each finished span to a row drawer. Planes overwrite the
// shade, flag and panning globals, so wall setup does not survive a plane draw.
int16_t drawtile = 0;
int32_t drawshade = 0, drawpal = 0, drawflags = 0, drawshading = 0;
int32_t wallpanx = 0, wallpany = 0, wallvshift = 0, wallvscale = 0, wallvoffset = 0;
// Indexed by view column. prepwallcolumns writes just the columns of one entry, so values outside
// that entry are left over from earlier walls.
int32_t wallcolumnu[MAXXDIM], wallcolumndepth[MAXXDIM];
const uint8_t* planeremap = nullptr;
int32_t planeustep = 0, planevstep = 0;
// Texture position of the column just finished, before the row scale is applied. It must stay in
// step with the column sweep in drawflatplane, because spans are textured from their right end.
static int32_t planeucolumn = 0, planevcolumn = 0;

namespace {

// Per screen row, the first column of the row's open span.
std::vector<int32_t> planerowstart;
// Texture of the plane being drawn and its log2 width and height classes.
const uint8_t* planepixels = nullptr;
int32_t planewidthlog = 0, planeheightlog = 0;




// Both ends are inclusive, and a range with from beyond to writes nothing.
void fillrows(int16_t* rows, int32_t from, int32_t to, int32_t value) {
    for (int32_t x = from; x <= to; x++) rows[x] = int16_t(value);
}

// The rows of a plane line with heights a1, a2 (<< 7, relative to the
// camera) at the ends of an entry.
int32_t linerows(int16_t* rows, int32_t entry, int64_t a1, int64_t a2) {
    int32_t x1 = scanx1[entry], x2 = scanx2[entry];
    int64_t e1 = scandepth1[entry], e2 = scandepth2[entry];
    // The view bounds are scaled by the depth at each end, so heights can be compared with them
    // without first dividing by depth. Heights grow downwards, so a smaller value lies higher on
    // the screen.
    int64_t top1 = (int64_t(viewtopbound) * e1) >> 20, top2 = (int64_t(viewtopbound) * e2) >> 20;
    int64_t bottom1 = (int64_t(viewbottombound) * e1) >> 20, bottom2 = (int64_t(viewbottombound) * e2) >> 20;
    // Bits 1 and 2 mark the left and right ends above the view, bits 4 and 8 the same ends below
    // it. The callers get this mask back as the result.
    int32_t bits = (a1 < top1 ? 1 : 0) | (a2 < top2 ? 2 : 0) | (a1 > bottom1 ? 4 : 0) | (a2 > bottom2 ? 8 : 0);
    if ((bits & 3) == 3) {
        fillrows(rows, x1, x2, 0);
        return bits;
    }
    if ((bits & 12) == 12) {
        fillrows(rows, x1, x2, viewheight);
        return bits;
    }

    int32_t m = x1, w = x2;
    int64_t el = e1, er = e2, al = a1, ar = a2;
    // Where the line crosses a bound: the fraction (30 bits) along the
    // entry at which height minus bound changes sign, its depth, column and
    // height. The signs at the two ends differ, so the divisor is never 0.
    auto crossing = [&](int64_t b1, int64_t b2, int64_t* depth, int32_t* column, int64_t* height) {
        // The 128-bit type keeps the shift by 30 from overflowing for distant, tall entries.
        __int128 num = a1 - b1, den = (a1 - b1) - (a2 - b2);
        int64_t f = int64_t((num << 30) / den);
        *depth = e1 + (((e2 - e1) * f) >> 30);
        // The depth divides in the next step, so it is held at 1 or more. Columns follow
        // perspective and not the plain fraction: halfway between depths 1000 and 3000 the depth
        // is 2000, and 1500 / 2000 puts the crossing three quarters of the way across the columns.
        if (*depth < 1) *depth = 1;
        *column = x1 + int32_t(((((__int128)f * e2) >> 30) * (x2 - x1)) / *depth);
        *column = std::clamp(*column, x1, x2);
        *height = a1 + int64_t((((__int128)(a2 - a1)) * f) >> 30);
    };
    // Top first, then bottom. Both crossings are computed from the original ends, so trimming one
    // side does not disturb the other. A pair of 3 cannot occur here because both such cases have
    // returned above.
    for (int32_t side = 0; side < 2; side++) {
        int32_t pair = side == 0 ? (bits & 3) : (bits >> 2) & 3;
        if (pair == 0) continue;
        int64_t b1 = side == 0 ? top1 : bottom1, b2 = side == 0 ? top2 : bottom2;
        int32_t fill = side == 0 ? 0 : viewheight;
        int64_t depth, height;
        int32_t h;
        crossing(b1, b2, &depth, &h, &height);
        if (pair == 1) {
            fillrows(rows, x1, h, fill);
            m = h, el = depth, al = height;
        } else {
            fillrows(rows, h + 1, x2, fill);
            w = h, er = depth, ar = height;
        }
    }
    // The two trimmed parts have met or overlapped, so the fills have already covered each column
    // of the entry.
    if (m > w) return bits;

    // Entries of the scan are at least 256 deep; any depth divides safely.
    el = std::max<int64_t>(el, 1);
    er = std::max<int64_t>(er, 1);
    // Projects both remaining ends, then steps linearly in 16.16 rows, which is exact enough
    // because a straight edge stays straight on screen. The heights carry 7 fraction bits, and the
    // factor 16 brings the projected values to the scale of viewhoriz * 65536. The divisor counts
    // columns inclusively, so it is at least 1.
    int64_t d1 = (int64_t(viewscale) * al) / el, d2 = (int64_t(viewscale) * ar) / er;
    int64_t step = ((d2 - d1) * 16) / (w - m + 1);
    int64_t base = d1 * 16 + int64_t(viewhoriz) * 65536;
    for (int32_t x = m; x <= w; x++)
        rows[x] = int16_t(std::clamp<int64_t>((base + step * (x - m)) >> 16, 0, viewheight));
    return bits;
}

// Height of a sloped plane where the entry's wall meets the ray from the
// camera along (rx, ry).
int32_t slopeheightonray(int32_t sector, int32_t which, int32_t wall, int32_t rx, int32_t ry) {
    const wallrecord& p = walls[wall];
    const wallrecord& q = walls[p.nextpoint];
    int64_t ax = int64_t(p.x) - viewposx, ay = int64_t(p.y) - viewposy;
    int64_t dx = int64_t(q.x) - p.x, dy = int64_t(q.y) - p.y;
    // Cross products of the ray with the wall's start and direction give the fraction along the
    // wall as num / den. With 28 fraction bits, 1 << 27 is the wall's midpoint.
    int64_t num = rx * ay - ry * ax, den = dx * ry - dy * rx;
    int64_t t = num;
    // The division happens only when den is larger than an eighth of num, which excludes a zero
    // divisor and keeps the fraction to roughly eight wall lengths.
    if (std::abs(den) > std::abs(num >> 3)) t = int64_t(((__int128)num << 28) / den);
    int32_t x = low32(p.x + ((dx * t) >> 28)), y = low32(p.y + ((dy * t) >> 28));
    return which == 0 ? ceilingheightat(sector, x, y) : floorheightat(sector, x, y);
}

}  // namespace

// Each shade row is 256 bytes. A base shade of 5 with a scaled depth of 1024 adds 4, giving row 9
// at offset 2304. Results past either end take the first or last row. The palette map of drawpal
// must exist, which drawwallcolumns checks before calling.
const uint8_t* depthshaderow(int32_t depth) {
    int32_t shade = drawshade + (mulshift<16>(depth, drawshading) >> 8);
    shade = std::clamp<int32_t>(shade, 0, std::max<int32_t>(shadecount - 1, 0));
    return palettemaps[drawpal] + 256 * shade;
}

int32_t sectorshading(int32_t factor, int32_t sector) {
    uint8_t adjust = sectors[sector].shadeadjust;
    if (adjust == 0) return factor;
    // The adjustment is a multiplier in sixteenths that wraps at 256: 16 doubles the factor, 248
    // becomes 8 and halves it, and 240 becomes 0 and removes distance shading.
    return wrapmul(factor, (adjust + 16) & 255) >> 4;
}

void setwalltexture(const wallrecord& wall, int32_t picnum, int32_t scaley, int32_t zref, int32_t sector) {
    drawflags = wall.cstat;
    // A picture number outside the accepted range falls back to tile 0 before the animation offset
    // is added, so the offset lookup gets a bounded index.
    int32_t tile = picnum >= 0 && picnum < 9500 ? picnum : 0;
    drawtile = int16_t(tile + tileanimoffset(tile));
    drawshade = wall.shade;
    drawpal = palettemaps[wall.pal] ? wall.pal : 0;
    wallpanx = wall.panx;
    wallpany = wall.pany;
    int32_t drawn = validtile(drawtile);
    int32_t height = tileheights[drawn];
    // The texel row sits in the top bits of a 32-bit v. A power-of-two height with log class 6
    // gives shift 26, leaving 6 bits for 64 rows. Other heights get one more bit, and
    // drawwallcolumns passes the real height as the wrap limit.
    wallvshift = 32 - (tilesizelog2[drawn] >> 4) - (ispow2(height) ? 0 : 1);
    wallvscale = shiftby(scaley, wallvshift - 19);
    // This is the v value at the horizon row, from which drawwallcolumns steps to the first
    // visible row. Panning goes into the top byte, so one unit is 1/256 of the v range. The
    // unsigned shifts let v wrap as intended.
    wallvoffset = int32_t(uint32_t(wrapmul(viewposz - zref, wallvscale)) << 8) + int32_t(uint32_t(wallpany) << 24);
    // Step and offset must be negated together, otherwise the flipped texture would slide against
    // the wall as the camera moves.
    if (wall.cstat & WALL_YFLIP) {
        wallvscale = -wallvscale;
        wallvoffset = -wallvoffset;
    }
    drawshading = sectorshading(viewshading, sector);
}

int32_t flatlinerows(int16_t* rows, int32_t entry, int32_t height) {
    int64_t a = int64_t(height) << 7;
    return linerows(rows, entry, a, a);
}

// Sloped planes may have different heights at the two ends of an entry, and those are found
// separately. Along the sector's first wall a sloped plane keeps its plain height, so that wall
// takes the flat path.
int32_t planelinerows(int16_t* rows, int32_t entry, int32_t sector, int32_t which) {
    const sectorrecord& s = sectors[sector];
    uint16_t flags = which == 0 ? s.ceilingflags : s.floorflags;
    int32_t height = which == 0 ? s.ceilingheight : s.floorheight;
    int32_t wall = scanwalls[entry];
    if (!(flags & PLANE_SLOPED) || wall == s.firstwall) return flatlinerows(rows, entry, height - viewposz);

    int32_t h1, h2;
    // An entry touching the left edge of the view may have been cut there, so the wall's own
    // endpoint could lie off screen. The height is then taken where the left edge ray meets the
    // wall. The right end below mirrors this with the opposite ray.
    if (scanx1[entry] == 0)
        h1 = slopeheightonray(sector, which, wall, viewcos + viewsinrange, viewsin - viewcosrange);
    else
        h1 = which == 0 ? ceilingheightat(sector, walls[wall].x, walls[wall].y)
                        : floorheightat(sector, walls[wall].x, walls[wall].y);
    const wallrecord& q = walls[walls[wall].nextpoint];
    if (scanx2[entry] == viewwidth - 1)
        h2 = slopeheightonray(sector, which, wall, viewcos - viewsinrange, viewsin + viewcosrange);
    else
        h2 = which == 0 ? ceilingheightat(sector, q.x, q.y) : floorheightat(sector, q.x, q.y);
    return linerows(rows, entry, int64_t(h1 - viewposz) << 7, int64_t(h2 - viewposz) << 7);
}

// Finds the texture column and depth for each column of an entry. The exact perspective division
// runs at every fourth column, and the three between are interpolated, so errors stay small while
// most divisions are saved.
void prepwallcolumns(int32_t entry, int32_t wall) {
    int32_t x1 = scanx1[entry], x2 = scanx2[entry];
    int32_t a1 = scanviewx1[entry], d1 = scanviewdepth1[entry];
    int32_t a2 = scanviewx2[entry], d2 = scanviewdepth2[entry];
    int32_t xr = walls[wall].scalex * 8;
    int32_t c = x1 - halfviewwidth;
    int32_t n = mulshift<5>(a1, viewwidth) + mulshift<2>(-(d1 >> 2), c);
    // The steps cover four columns, not one, so the tail below halves or quarters them.
    int32_t stepn = -(d1 >> 2);
    int32_t m = mulshift<11>(a1 - a2, viewwidth) + mulshift<2>((d2 - d1) >> 8, c);
    int32_t stepm = (d2 - d1) >> 8;
    int32_t s0 = mulshift<19>(d1, pixelscale);
    // ds keeps three more fraction bits than s0, and the shift by 21 in exact removes those along
    // with the 18 bits of t. At t = 2^18 the sum therefore reaches the depth of the far end.
    int32_t ds = mulshift<16>(d2 - d1, pixelscale);

    // The position along the wall (2^18 = all of it) of the current n, m;
    // a column where m is 0 keeps the previous position.
    int32_t t = 0;
    auto exact = [&](int32_t x, int64_t* product) {
        if (m != 0) t = low32((int64_t(n) << 12) / m);
        *product = int64_t(t) * xr;
        wallcolumndepth[x] = mulshift<21>(ds, t) + s0;
        wallcolumnu[x] = low32(*product >> 18);
    };
    int64_t p0, p4;
    int32_t x = x1;
    exact(x, &p0);
    while (x + 4 <= x2) {
        n += stepn;
        m += stepm;
        exact(x + 4, &p4);
        // Averages are taken on the unshifted products to keep their fractions. Exact positions of
        // 100 and 108 give 102, 104 and 106 between them.
        int64_t mid = (p0 + p4) >> 1;
        wallcolumnu[x + 2] = low32(mid >> 18);
        wallcolumnu[x + 1] = low32((p0 + mid) >> 19);
        wallcolumnu[x + 3] = low32((p4 + mid) >> 19);
        int32_t dm = (wallcolumndepth[x] + wallcolumndepth[x + 4]) >> 1;
        wallcolumndepth[x + 2] = dm;
        wallcolumndepth[x + 1] = (wallcolumndepth[x] + dm) >> 1;
        wallcolumndepth[x + 3] = (dm + wallcolumndepth[x + 4]) >> 1;
        p0 = p4;
        x += 4;
    }
    // Zero to three columns remain. A pair is handled first with half steps, then a last single
    // column is computed exactly.
    if (x + 2 <= x2) {
        n += stepn >> 1;
        m += stepm >> 1;
        int64_t p2;
        exact(x + 2, &p2);
        wallcolumnu[x + 1] = low32((p0 + p2) >> 19);
        wallcolumndepth[x + 1] = (wallcolumndepth[x] + wallcolumndepth[x + 2]) >> 1;
        p0 = p2;
        x += 2;
    }
    if (x + 1 <= x2) {
        n += stepn >> 2;
        m += stepm >> 2;
        int64_t p1;
        exact(x + 1, &p1);
    }

    // Rounding can push the end columns just outside the wall's texture range. They are corrected
    // before flipping, since the flip mirrors positions within 0 to xr - 1: with xr 64, position 0
    // becomes 63.
    if (wallcolumnu[x1] < 0) wallcolumnu[x1] = 0;
    if (xr != 0 && wallcolumnu[x2] > xr - 1) wallcolumnu[x2] = xr - 1;
    if (walls[wall].cstat & WALL_XFLIP)
        for (int32_t i = x1; i <= x2; i++) wallcolumnu[i] = (xr - 1) - wallcolumnu[i];
}

// Draws columns using the tile, shade and v values left by setwalltexture. Rows are half open,
// from top up to but excluding bottom, and are further cut by cliptop and clipbottom, which are
// read but not changed here.
void drawwallcolumns(int32_t x1, int32_t x2, const int16_t* toprows, const int16_t* bottomrows,
                     const int32_t* depths, const int32_t* us) {
    // The arrays hold view columns: a view wider than the screen (drawn
    // into a tile) keeps all of its columns.
    x2 = std::min(x2, std::min(viewwidth, MAXXDIM) - 1);
    if (x1 < 0 || x1 > x2) return;
    int32_t tile = drawtile;
    if (tile < 0 || tile >= MAXTILES) return;
    marktiledrawn(tile);
    int32_t width = tilewidths[tile], height = tileheights[tile];
    if (width < 1 || height < 1) return;
    if (toprows[x1] > viewheight && toprows[x2] > viewheight) return;
    if (bottomrows[x1] < 0 && bottomrows[x2] < 0) return;
    // Loading may leave the tile without pixels, so the pointer is read again and checked
    // afterwards.
    if (!tilepixels[tile]) fetchframetile(tile);
    const uint8_t* pixels = tilepixels[tile];
    if (!pixels || !palettemaps[drawpal]) return;

    int32_t hb = tilesizelog2[tile] >> 4;
    // A tile one texel high has log class 1, not 0: its columns are found by
    // multiplying and its v range of two rows wraps back to the one texel.
    bool pow2w = ispow2(width), pow2h = ispow2(height) && height > 1;
    uint32_t shift = uint32_t(wallvshift) & 31;
    drawershift = int32_t(shift);
    int32_t pitch = drawerpitch;
    // The columns go to the drawer in batches of adjacent columns.
    columnrun runs[MAXCOLUMNRUNS];
    int32_t count = 0;
    // A power-of-two height needs no limit because v wraps by 32-bit overflow. Zero tells the
    // drawer so.
    const uint32_t wrap = pow2h ? 0 : uint32_t(height);
    for (int32_t x = x1; x <= x2; x++) {
        int32_t top = std::max<int32_t>(toprows[x], cliptop[x]);
        int32_t bottom = std::min<int32_t>(bottomrows[x], clipbottom[x]);
        // Fully hidden columns take no slot, so runs in a batch can have gaps between them.
        if (top >= bottom) continue;
        int32_t depth = depths[x];
        columnrun& run = runs[count++];
        run.shaderow = depthshaderow(depth);
        run.texture = walltexturecolumn(pixels, us[x] + wallpanx, width, height, hb, pow2w, pow2h);
        run.step = uint32_t(depth) * uint32_t(wallvscale);
        run.v = run.step * uint32_t(top - viewhoriz + 1) + uint32_t(wallvoffset);
        run.dest = viewframestart + ptrdiff_t(top) * pitch + x;
        run.top = top;
        run.bottom = bottom;
        // Emptying the batch as soon as it is full keeps the next index inside the array.
        if (count == MAXCOLUMNRUNS) {
            drawcolumnruns(runs, count, columnkind::opaque, wrap);
            count = 0;
        }
    }
    drawcolumnruns(runs, count, columnkind::opaque, wrap);
    tichandler();
}

namespace {

void drawflatplane(int32_t x1, int32_t x2, int32_t sector, bool floor) {
    const sectorrecord& s = sectors[sector];
    uint8_t pal = floor ? s.floorpal : s.ceilingpal;
    planeremap = palettemaps[pal] ? palettemaps[pal] : palettemaps[drawpal];
    if (!planeremap) return;
    // Heights grow downwards, so hr is negative when the camera is on the visible side of the
    // plane. A positive value means the plane is seen from behind and is not drawn.
    int32_t hr = floor ? viewposz - s.floorheight : s.ceilingheight - viewposz;
    if (hr > 0) return;

    int32_t tile = validtile(floor ? s.floorpic : s.ceilingpic);
    marktiledrawn(tile);
    if (tilewidths[tile] < 1 || tileheights[tile] < 1) return;
    // The base tile was marked and size checked above. The animated tile can be another size, so
    // its index and dimensions are tested again before its pixels are used.
    tile += tileanimoffset(tile);
    if (tile < 0 || tile >= MAXTILES) return;
    // The row drawers address a power-of-two block inside the tile: a size
    // of 1 has none, so such a plane is left undrawn.
    if (tilewidths[tile] < 2 || tileheights[tile] < 2) return;
    if (!tilepixels[tile]) fetchframetile(tile);
    if (!tilepixels[tile]) return;
    planepixels = tilepixels[tile];
    planewidthlog = tilesizelog2[tile] & 15;
    planeheightlog = tilesizelog2[tile] >> 4;

    drawshade = floor ? s.floorshade : s.ceilingshade;
    drawflags = floor ? s.floorflags : s.ceilingflags;
    int32_t factor = sectorshading(planeshading, sector);
    uint8_t panx = floor ? s.floorpanx : s.ceilingpanx, pany = floor ? s.floorpany : s.ceilingpany;

    // By default the texture is fixed to world axes and the world origin. The shift by 20 makes
    // the position wrap every 4096 units, which is one repeat for a tile of log class 8, where the
    // size shifts below are 0.
    int32_t h = viewsin, g = viewsin, e = viewcos, f = viewcos;
    int32_t l = int32_t(uint32_t(viewposx) << 20), mterm = -int32_t(uint32_t(viewposy) << 20);
    // Aligned planes turn the texture with the sector's first wall and start it at that wall's
    // first point. s1 and s2 combine the wall's direction with the view's, and k is the reciprocal
    // of the wall length. A zero length uses 1024 to avoid dividing by zero.
    if (drawflags & PLANE_ALIGNED) {
        const wallrecord& w0 = walls[s.firstwall];
        const wallrecord& w1 = walls[w0.nextpoint];
        int32_t dx = w1.x - w0.x, dy = w1.y - w0.y;
        int32_t len = tablesqrt(uint32_t(dx) * uint32_t(dx) + uint32_t(dy) * uint32_t(dy));
        int32_t k = len == 0 ? 1024 : (1 << 20) / len;
        int32_t s1 = low32((int64_t(low32((-int64_t(dy) * viewcos + int64_t(dx) * viewsin) >> 10)) * k) >> 10);
        int32_t s2 = low32((int64_t(low32((int64_t(dy) * viewsin + int64_t(dx) * viewcos) >> 10)) * k) >> 10);
        int32_t ex = int32_t(uint32_t(w0.x - viewposx) << 6), ey = int32_t(uint32_t(w0.y - viewposy) << 6);
        int32_t kk = low32((int64_t(ex) * viewcos + int64_t(ey) * viewsin) >> 14);
        int32_t nn = low32((-int64_t(ex) * viewsin + int64_t(ey) * viewcos) >> 14);
        h = s1;
        f = s2;
        g = -s1;
        e = -s2;
        l = wrapmul(s1, nn) - wrapmul(s2, kk);
        mterm = -wrapmul(s1, kk) - wrapmul(s2, nn);
    }
    int32_t bterm = mulshift<16>(g, viewrangerecip);
    int32_t cterm = mulshift<16>(f, viewrangerecip);
    // Swapping must come before the flips and size shifts, because those are applied to the final
    // u and v axes.
    if (drawflags & PLANE_SWAPXY) {
        std::swap(l, mterm);
        int32_t b = bterm;
        bterm = -cterm;
        cterm = -b;
        std::swap(h, e);
    }
    bool flipu = drawflags & PLANE_FLIPX, flipv = drawflags & PLANE_FLIPY;
    int32_t wsh = 8 - planewidthlog + ((drawflags & PLANE_DOUBLE) ? 1 : 0);
    int32_t hsh = 8 - planeheightlog + ((drawflags & PLANE_DOUBLE) ? 1 : 0);
    wallpanx = shiftby(flipu ? -l : l, wsh) + int32_t(uint32_t(panx) << 24);
    wallpany = shiftby(flipv ? -mterm : mterm, hsh) + int32_t(uint32_t(pany) << 24);

    int32_t bigu = shiftby(flipu ? -h : h, wsh);
    int32_t bigv = shiftby(flipv ? -e : e, hsh);
    // The plane's height is multiplied in once here, and the row drawers multiply by the row scale
    // later. Each row's texture step is thus the product of one value per plane and one per row.
    planeustep = mulshift<16>(bigu, hr);
    planevstep = mulshift<16>(bigv, hr);
    // Both starting terms are for column x1 - 1, since the sweep advances the position only at the
    // end of each column.
    int32_t vterm = wrapmul(bigv, x1 - 1) + wrapmul(shiftby(flipv ? -bterm : bterm, hsh) - bigv, halfviewwidth);
    int32_t uterm = wrapmul(bigu, x1 - 1) - wrapmul(bigu + shiftby(flipu ? -cterm : cterm, wsh), halfviewwidth);
    planevcolumn = mulshift<16>(vterm, hr);
    planeucolumn = mulshift<16>(uterm, hr);
    int32_t shading = mulshift<10>(factor, hr);
    // hr is not positive here, so the sign is dropped to make shading grow with distance.
    drawshading = shading < 0 ? -shading : shading;

    // The buffer grows to the tallest view drawn and is kept between planes. Old entries do no
    // harm because a row's start is written before its span is ended.
    if (planerowstart.size() < size_t(viewheight) + 1) planerowstart.resize(size_t(viewheight) + 1);
    int32_t* starts = planerowstart.data();
    bool masked = drawflags & (PLANE_MASKED | PLANE_TRANSLUCENT);
    auto endrows = [&](int32_t from, int32_t to, int32_t endx) {
        for (int32_t y = from; y < to; y++) masked ? drawplanerowmasked(endx, y) : drawplanerow(endx, y);
    };
    auto startrows = [&](int32_t from, int32_t to, int32_t x) {
        for (int32_t y = from; y < to; y++) starts[y] = x;
    };

    // Rows [top, bottom) covered at the previous column.
    int32_t top = 0, bottom = 0;
    // Each row has at most one open span. A column closes rows it no longer covers and opens the
    // newly covered ones, so unchanged rows continue without work.
    for (int32_t x = x1; x <= x2; x++) {
        int32_t t, b;
        if (floor) {
            t = std::max<int32_t>(cliptop[x], wallbottomrows[x]);
            b = clipbottom[x];
        } else {
            t = cliptop[x];
            b = std::min<int32_t>(walltoprows[x], clipbottom[x]);
        }
        // The limits keep row numbers within the start buffer and the view.
        t = std::max(t, 0);
        b = std::min(b, viewheight);
        if (t >= b) {
            endrows(top, bottom, x - 1);
            top = bottom = 0;
        } else if (top >= bottom || b <= top || t >= bottom) {
            endrows(top, bottom, x - 1);
            startrows(t, b, x);
            top = t;
            bottom = b;
        } else {
            // Only the differences are handled. Going from rows 10 to 49 to rows 12 to 54 ends
            // rows 10 and 11 at the previous column and starts rows 50 to 54 here.
            endrows(top, std::min(t, bottom), x - 1);
            endrows(std::max(b, top), bottom, x - 1);
            startrows(t, top, x);
            startrows(bottom, b, x);
            top = t;
            bottom = b;
        }
        // Must follow the endrows calls of this column, which need the position of column x - 1.
        // After the loop it matches x2 for the final call.
        planeucolumn += planeustep;
        planevcolumn += planevstep;
    }
    endrows(top, bottom, x2);
    tichandler();
}

// The plane row scale of a screen row; rows beyond the table (a horizon
// far outside the view, or a view taller than the screen) take its ends.
int32_t rowscale(int32_t row) {
    int64_t i = int64_t(row) + planerowcentre - viewhoriz;
    i = std::clamp<int64_t>(i, 0, int64_t(planerowcentre) * 2 - 1);
    return planerowscale[i];
}

}  // namespace

void drawflatceiling(int32_t x1, int32_t x2, int32_t sector) { drawflatplane(x1, x2, sector, false); }
void drawflatfloor(int32_t x1, int32_t x2, int32_t sector) { drawflatplane(x1, x2, sector, true); }

// Draws one finished span from its right end: the destination and the u and v values all belong to
// endx, so no step back to the start is needed.
void drawplanerow(int32_t endx, int32_t row) {
    int32_t start = planerowstart[size_t(row)];
    if (endx < start) return;
    int32_t k = rowscale(row);
    drawerustep = wrapmul(k, planeustep);
    drawervstep = wrapmul(k, planevstep);
    drawerpalette = planeremap;
    drawertexture = planepixels;
    drawerushift = planewidthlog;
    drawershift = planeheightlog;
    int32_t shade = drawshade + (mulshift<16>(k, drawshading) >> 8);
    shade = std::clamp<int32_t>(shade, 0, std::max<int32_t>(shadecount - 1, 0));
    uint32_t u = uint32_t(wrapmul(k, planeucolumn) + wallpanx);
    uint32_t v = uint32_t(wrapmul(k, planevcolumn) + wallpany);
    // The shade goes in as a byte offset into the palette set above, 256 bytes per row.
    rowpixels(viewframestart + ptrdiff_t(row) * drawerpitch + endx, endx - start, u, v, shade * 256);
}

void drawplanerowmasked(int32_t endx, int32_t row) {
    int32_t start = planerowstart[size_t(row)];
    if (endx <= start) return;
    int32_t k = rowscale(row);
    rowustep = wrapmul(k, planeustep);
    rowvstep = wrapmul(k, planevstep);
    drawertexture = planepixels;
    drawerushift = planewidthlog;
    drawershift = planeheightlog;
    int32_t shade = drawshade + (mulshift<16>(k, drawshading) >> 8);
    shade = std::clamp<int32_t>(shade, 0, std::max<int32_t>(shadecount - 1, 0));
    rowshaderow = planeremap + 256 * shade;
    // The position is known at endx, but this drawer begins at the left, so u and v are moved back
    // by the span length times the step. Unsigned arithmetic keeps the wrap well defined.
    uint32_t u = uint32_t(wrapmul(k, planeucolumn) + wallpanx) - uint32_t(rowustep) * uint32_t(endx - start);
    uint32_t v = uint32_t(wrapmul(k, planevcolumn) + wallpany) - uint32_t(rowvstep) * uint32_t(endx - start);
    uint8_t* dest = viewframestart + ptrdiff_t(row) * drawerpitch + start;
    // The pixel count travels in the upper 16 bits.
    int32_t count = (endx - start) << 16;
    if (drawflags & PLANE_TRANSLUCENT) {
        // With translucency on, the masked flag selects the reversed blend, and a plane with the
        // masked flag alone takes the other branch.
        drawerblendreverse = (drawflags & PLANE_MASKED) ? 1 : 0;
        translucentrowpixels(dest, count, u, v);
    } else {
        maskedrowpixels(dest, count, u, v);
    }
}
