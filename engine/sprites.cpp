// Sprites and masked walls; see sprites.h.
#include "engine/sprites.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/drawers.h"
#include "engine/fixedpoint.h"
#include "engine/geometry.h"
#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/tiles.h"
#include "engine/voxeldraw.h"
#include "engine/walls.h"
#include "platform/glcaps.h"
#include "platform/video.h"

// Pointers into visiblesprites, sorted nearest first by rendermasked and drawn from the end, so
// far sprites come first. The depth and column arrays below run in step with it: whatever moves an
// entry here has to move the same index there, or a sprite is drawn with another's depth and
// position.
spriterecord* visiblespriteorder[MAXVISIBLESPRITES];
int32_t visiblespriteordercount = 0;

namespace {

// With visiblespriteorder: each entry's view depth, screen column (8
// fractional bits) and height key.
int32_t visiblespritedepth[MAXVISIBLESPRITES];
// Computed in rendermasked as viewwidth * (d + a) * 128 / d. A sprite straight ahead in a
// 320-column view has a = 0 and gets 320 * 128 = 40960, which is column 160 with 8 fractional
// bits.
int32_t visiblespritex[MAXVISIBLESPRITES];
// Written only for runs of sprites with equal depth while they are being ordered. Later
// compactions of the list do not move it, so its contents mean nothing once sorting is done.
int32_t visiblespritezkey[MAXVISIBLESPRITES];

// Column limits of the sprite or masked wall being drawn: first row and the
// row limit per view column, relative to the view's top.
int16_t masktoprows[MAXXDIM], maskbottomrows[MAXXDIM];

// The int8_t cast makes the byte signed, so a stored 0xFF is an offset of -1 rather than 255.
inline int32_t tilexoffset(int32_t tile) { return int8_t((tileanims[tile] >> 8) & 255); }
inline int32_t tileyoffset(int32_t tile) { return int8_t((tileanims[tile] >> 16) & 255); }

// Sets one bit per parent sprite: parent 13 is bit 5 of byte 1. The sprite drawers call it after
// their occlusion test, so a sprite that is fully hidden is not recorded.
void markspriteseen(const spriterecord& sprite) {
    if (automaprecording && validsprite(sprite.parent))
        seensprites[sprite.parent >> 3] |= uint8_t(1 << (sprite.parent & 7));
}

// 32 - the log2 class of the height, one less when the height is not a power of two.
int32_t vshiftof(int32_t tile) { return 32 - (tilesizelog2[tile] >> 4) - (ispow2(tileheights[tile]) ? 0 : 1); }

// The column limit tables are indexed by screen column and hold screen rows, while the mask rows
// are relative to the view, so the view's left edge is added going in and its top subtracted
// coming out. The minimum keeps the index inside the tables.
inline int32_t viewcolumnlimit(int32_t x, bool bottom) {
    int32_t c = std::min(viewleft + x, MAXXDIM - 1);
    return bottom ? columnbottom[c] - viewtop : columntop[c] - viewtop;
}

// Signed side of a point against a wall's line: positive on the side the
// camera sees the wall from, negative beyond it.
int64_t wallside(int32_t wall, int64_t x, int64_t y) {
    // The cross product of the wall's direction and the offset to the point, in 64 bits so large
    // map distances do not overflow. For a wall from (0,0) to (10,0) the point (5,3) gives 10 * 3
    // - 0 = 30. Zero means exactly on the line, and callers differ in how they treat that.
    const wallrecord& p = walls[wall];
    const wallrecord& q = walls[p.nextpoint];
    return (int64_t(q.x) - p.x) * (y - p.y) - (int64_t(q.y) - p.y) * (x - p.x);
}

// Applies occlusion record r over columns ox1..ox2 of a primitive covering
// x1..x2; false when a solid record covers all of it. A raise or lower that
// covers x1..x2 settles its kind.
bool applyrecord(int32_t r, int32_t ox1, int32_t ox2, int32_t x1, int32_t x2, uint8_t* settled) {
    // The rows of a record are stored from its own first column, so subtracting scanx1[z] from the
    // base lets rows[x] take a view column directly. That holds only for columns inside the
    // record, which is why callers intersect ox1..ox2 with the record's range first.
    int32_t z = occluderscans[r];
    bool whole = ox1 <= x1 && ox2 >= x2;
    const int16_t* rows = occluderrows + occluderstarts[r] - scanx1[z];
    switch (occluderkinds[r]) {
        // A solid record over the full width ends the search at once. Over part of the width it
        // sets the row limit to 0, which leaves no rows below the view's top in those columns, and
        // the remaining columns stay as they were.
        case 0:
            if (whole) return false;
            for (int32_t x = ox1; x <= ox2; x++) maskbottomrows[x] = 0;
            break;
        case 1:
            for (int32_t x = ox1; x <= ox2; x++) masktoprows[x] = std::max(masktoprows[x], rows[x]);
            // Bit 2 notes a raise across the full width and bit 4 below a lower across the full
            // width. The caller passes the flags back through kindsettled to skip further records
            // of that kind.
            if (whole) *settled |= 2;
            break;
        case 2:
            for (int32_t x = ox1; x <= ox2; x++) maskbottomrows[x] = std::min(maskbottomrows[x], rows[x]);
            if (whole) *settled |= 4;
            break;
        default: break;
    }
    return true;
}

// Solid records are never reported as settled, so they are still examined after both a raise and a
// lower have covered the primitive and can still hide it.
inline bool kindsettled(int32_t r, uint8_t settled) {
    return (occluderkinds[r] == 1 && (settled & 2)) || (occluderkinds[r] == 2 && (settled & 4));
}

// Tells whether at least one column keeps a row after clipping. Callers test it before marking the
// sprite seen or fetching its texture, since partial records can close all columns without a
// single one covering the whole width.
bool anyopen(int32_t x1, int32_t x2) {
    for (int32_t x = x1; x <= x2; x++)
        if (masktoprows[x] < maskbottomrows[x]) return true;
    return false;
}

// A sprite's occlusion by the records of a frame, for sprites with one
// depth (face and floor sprites): false when it is hidden.
bool clipbyrecords(const spriterecord& sprite, int32_t depth, int32_t x1, int32_t x2, bool floorsprite) {
    // Walks the records from the highest index down and narrows masktoprows and maskbottomrows,
    // which the caller must already have filled for x1..x2.
    uint8_t settled = 0;
    for (int32_t r = occludercount - 1; r >= 0; r--) {
        int32_t z = occluderscans[r];
        int32_t ox1 = std::max(x1, scanx1[z]), ox2 = std::min(x2, scanx2[z]);
        if (ox1 > ox2 || kindsettled(r, settled)) continue;
        // With wall ends at depths 1000 and 3000, a sprite at 800 is in front and the record is
        // skipped, one at 4000 is beyond both ends and is clipped, and one at 2000 is decided by
        // which side of the wall's line it stands on.
        if (depth <= scandepth1[z] && depth <= scandepth2[z]) continue;
        bool beyond = depth > scandepth1[z] && depth > scandepth2[z];
        if (floorsprite) {
            int64_t side = wallside(scanwalls[z], sprite.x, sprite.y);
            // A floor sprite lying exactly on the wall's line is clipped only when it belongs to
            // the sector on the wall's other side, as then it is seen through that wall.
            bool applies = beyond || side < 0 || (side == 0 && walls[scanwalls[z]].othersector == sprite.sector);
            if (!applies) continue;
        } else if (spriteonnearside(sprite.x, sprite.y, scanwalls[z]) && !beyond) {
            // A face sprite exactly on the line counts as in front, because spriteonnearside also
            // accepts zero; it is clipped only when it is deeper than both ends of the wall.
            continue;
        }
        if (!applyrecord(r, ox1, ox2, x1, x2, &settled)) return false;
    }
    return true;
}

// Column drawing of masked walls and sprites, shared by both variants.
void drawcolumns(int32_t x1, int32_t x2, bool translucent) {
    // Everything but the range comes from shared state: drawtile, drawpal, the wallv terms,
    // wallpanx, the mask rows, and wallcolumnu and wallcolumndepth per column. Callers must have
    // set all of it for x1..x2 before they get here.
    int32_t tile = drawtile;
    if (tile < 0 || tile >= MAXTILES) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, std::min(viewwidth, MAXXDIM) - 1);
    if (x1 > x2) return;
    marktiledrawn(tile);
    int32_t width = tilewidths[tile], height = tileheights[tile];
    if (width < 1 || height < 1) return;
    // A quick rejection that looks at the two end columns only. The per-column test in the loop
    // below is what actually skips empty columns.
    if (masktoprows[x1] > viewheight && masktoprows[x2] > viewheight) return;
    if (maskbottomrows[x1] < 0 && maskbottomrows[x2] < 0) return;
    // Fetching may still leave the tile without pixels, so the pointer is read after the attempt
    // and tested before use.
    if (!tilepixels[tile]) fetchframetile(tile);
    const uint8_t* pixels = tilepixels[tile];
    if (!pixels || !palettemaps[drawpal] || !viewframestart) return;
    if (translucent && !drawerblendtable) return;

    int32_t hb = tilesizelog2[tile] >> 4;
    // A tile one texel high has log class 1, not 0: its columns are found by
    // multiplying and its v range of two rows wraps back to the one texel.
    bool pow2w = ispow2(width), pow2h = ispow2(height) && height > 1;
    uint32_t shift = uint32_t(wallvshift) & 31;
    setupcolumnpixels(int32_t(shift));
    int32_t pitch = drawerpitch;
    // The columns go to the drawer in batches of adjacent columns.
    columnrun runs[MAXCOLUMNRUNS];
    int32_t count = 0;
    // The drawer gets 0 when the height is a power of two, and the real height otherwise. A height
    // of one also passes its real height because pow2h excludes it.
    const uint32_t wrap = pow2h ? 0 : uint32_t(height);
    const columnkind kind = translucent ? columnkind::translucent : columnkind::masked;
    for (int32_t x = x1; x <= x2; x++) {
        // The view's column limits are applied again here because a masked wall's rows come from
        // the sector planes and have not been held to them, unlike those of face and floor
        // sprites.
        int32_t top = std::max<int32_t>(masktoprows[x], viewcolumnlimit(x, false));
        int32_t bottom = std::min<int32_t>(maskbottomrows[x], viewcolumnlimit(x, true));
        if (top >= bottom) continue;
        int32_t depth = wallcolumndepth[x];
        columnrun& run = runs[count++];
        run.shaderow = depthshaderow(depth);
        run.texture = walltexturecolumn(pixels, wallcolumnu[x] + wallpanx, width, height, hb, pow2w, pow2h);
        run.step = uint32_t(depth) * uint32_t(wallvscale);
        // The texture position of the first drawn row, counted from the horizon: at top =
        // viewhoriz - 1 the factor is 0 and v equals wallvoffset. Unsigned arithmetic lets it wrap
        // modulo 2^32, and negative steps of flipped sprites work the same way.
        run.v = run.step * uint32_t(top - viewhoriz + 1) + uint32_t(wallvoffset);
        run.dest = viewframestart + ptrdiff_t(top) * pitch + x;
        run.top = top;
        run.bottom = bottom;
        // A full batch is drawn at once so the array cannot overrun; the call after the loop draws
        // the remainder.
        if (count == MAXCOLUMNRUNS) {
            drawcolumnruns(runs, count, kind, wrap);
            count = 0;
        }
    }
    drawcolumnruns(runs, count, kind, wrap);
    tichandler();
}

// The vertical texture state of face and wall sprites, from the sprite's
// top and bottom z.
void setspritevertical(int32_t tile, int32_t scaley, int32_t topz, int32_t bottomz, bool yflip) {
    // The scale is divided by scaley, so scaley must not be 0; rendervisiblesprite drops such
    // sprites beforehand. With a shift of 26 and scaley 64 the scale is 65536 / 64 = 1024. A
    // flipped sprite steps backwards through the texture and is anchored at its bottom z instead
    // of its top.
    wallvshift = vshiftof(tile);
    wallvscale = int32_t((int64_t(1) << (wallvshift - 10)) / scaley);
    if (yflip) {
        wallvscale = -wallvscale;
        wallvoffset = shiftby(wrapmul(viewposz - bottomz, wallvscale), 8);
    } else {
        wallvoffset = shiftby(wrapmul(viewposz - topz, wallvscale), 8);
    }
}

// Bottom and top z of a face or wall sprite of a tile height, from its y offset.
void spritezrange(const spriterecord& sprite, int32_t height, int32_t yoff, int32_t* topz, int32_t* bottomz) {
    // z grows downwards and one texel is scaley * 4 units high. With scaley 64, height 32, no
    // offset and z = 0 the sprite spans -8192..0, or -4096..4096 when centred. An odd centred
    // height moves down by a further half texel, scaley * 2.
    int32_t scaley = sprite.scaley;
    int32_t bottom = sprite.z - wrapmul(wrapmul(scaley, yoff), 4);
    if (sprite.cstat & SPRITE_CENTRED) {
        bottom += wrapmul(wrapmul(scaley, height), 2);
        if (height & 1) bottom += scaley * 2;
    }
    *bottomz = bottom;
    *topz = bottom - wrapmul(wrapmul(scaley, height), 4);
}

// Projects the sprite to an upright box at one depth, cuts its rows by the sector's flat planes,
// clips it by the occlusion records, then fills the column arrays and hands them to the column
// drawer. The box edges L, R, T and B carry 8 fractional bits. Depth must be positive, which the
// caller guarantees by requiring more than 1024.
void drawfacesprite(const spriterecord& sprite, int32_t tile, int32_t depth, int32_t screenx, int32_t xoff,
                    int32_t yoff) {
    int32_t width = tilewidths[tile], height = tileheights[tile];
    int64_t k = (int64_t(viewscale) << 19) / depth;
    int64_t xs = (int64_t(sprite.scalex) << 16) * xyratio >> 16;
    int64_t W = int64_t((__int128(int64_t(width) * xs) * k) >> 30);
    int64_t H = int64_t((__int128(int64_t(sprite.scaley) * height) * k) >> 14);
    // For tiles under 2048 texels wide the first test means W must be at least 1, which also
    // protects the division by W further down. The second drops sprites squeezed to about a row
    // per 128 texels: a 64-texel tile needs H of at least 130, just over half a row.
    if (W <= (width >> 11) || H / 2 <= height) return;
    if (W > INT32_MAX / 2 || H > INT32_MAX / 2) return;

    // The box is centred on the sprite's column, and an odd width is moved right by half a texel.
    // The tile's x offset moves it left, or right when mirrored, so the offset mirrors along with
    // the picture.
    int64_t L = screenx - W / 2;
    if (width & 1) L += (xs * k) >> 31;
    int64_t shift = int64_t((__int128(xs * xoff) * k) >> 30);
    L += (sprite.cstat & SPRITE_XFLIP) ? shift : -shift;
    int64_t T = ((int64_t(sprite.z - viewposz) * k) >> 16) - ((int64_t(sprite.scaley) * yoff * k) >> 14) +
                (int64_t(viewhoriz) << 8) - H;
    if (sprite.cstat & SPRITE_CENTRED) {
        T += H / 2;
        if (height & 1) T += (int64_t(sprite.scaley) * k) >> 15;
    }
    int64_t R = L + W - 1, B = T + H - 1;
    // Top and bottom within the same row give equal values once the fraction bits are filled, and
    // the sprite is dropped.
    if ((T | 255) >= (B | 255)) return;

    // Columns run from the one after L's to the one holding R. A sprite with L = 2570 and R = 2700
    // lies inside column 10, which gives x1 = 11 and x2 = 10, and nothing is drawn.
    int32_t x1 = int32_t(std::max<int64_t>((L >> 8) + 1, 0));
    int32_t x2 = int32_t(std::min<int64_t>(R >> 8, std::min(viewwidth, MAXXDIM) - 1));
    if (x1 > x2) return;

    // Within the sprite's sector's planes where they are flat.
    int64_t toplimit = INT64_MIN, bottomlimit = INT64_MAX;
    // Flat planes limit the rows to the sector's ceiling and floor, with one row of slack each
    // way. Under a sloped or parallax ceiling the limit is the view's top row, and over such a
    // floor the sprite's own bottom stands.
    if (validsector(sprite.sector)) {
        const sectorrecord& s = sectors[sprite.sector];
        if (!(s.ceilingflags & (PLANE_SLOPED | PLANE_PARALLAX)))
            toplimit = viewhoriz - 1 + ((int64_t(s.ceilingheight - viewposz) * k) >> 24);
        else
            toplimit = 0;
        if (!(s.floorflags & (PLANE_SLOPED | PLANE_PARALLAX)))
            bottomlimit = viewhoriz + 1 + ((int64_t(s.floorheight - viewposz) * k) >> 24);
    }
    // Clamped to the 16-bit range because the mask rows are stored as int16_t; a sprite close to
    // the camera can reach far outside it.
    int32_t top = int32_t(std::clamp<int64_t>(std::max(toplimit, T >> 8), -32768, 32767));
    int32_t bottom = int32_t(std::clamp<int64_t>(std::min(bottomlimit, B >> 8), -32768, 32767));
    if (top >= bottom) return;
    for (int32_t x = x1; x <= x2; x++) {
        masktoprows[x] = int16_t(std::max(top, viewcolumnlimit(x, false)));
        maskbottomrows[x] = int16_t(std::min(bottom, viewcolumnlimit(x, true)));
    }
    if (!clipbyrecords(sprite, depth, x1, x2, false) || !anyopen(x1, x2)) return;

    markspriteseen(sprite);
    int32_t topz, bottomz;
    spritezrange(sprite, height, yoff, &topz, &bottomz);
    drawflags = 0;
    drawtile = int16_t(tile);
    drawshading = validsector(sprite.sector) ? sectorshading(viewshading, sprite.sector) : viewshading;
    wallpanx = wallpany = 0;
    setspritevertical(tile, sprite.scaley, topz, bottomz, sprite.cstat & SPRITE_YFLIP);

    // Texels per column with 16 fractional bits: a 64-texel tile with W = 32768, which is 128
    // columns, steps by 32768, half a texel. The start is measured from L to the first drawn
    // column, so a sprite cut off at the left edge begins at the right texel; a mirrored one is
    // measured from R and steps backwards.
    int64_t step = (int64_t(width) << 24) / W;
    int64_t u;
    if (sprite.cstat & SPRITE_XFLIP) {
        u = ((int64_t(x1) << 8) - R) * -step >> 8;
        step = -step;
    } else {
        u = ((int64_t(x1) << 8) - L) * step >> 8;
    }
    // A face sprite faces the view squarely, so one depth serves all its columns.
    int32_t columndepth = mulshift<19>(pixelscale, depth);
    for (int32_t x = x1; x <= x2; x++, u += step) {
        wallcolumnu[x] = low32(u >> 16);
        wallcolumndepth[x] = columndepth;
    }
    if (sprite.cstat & SPRITE_TRANSLUCENT)
        drawtranslucentcolumns(x1, x2);
    else
        drawmaskedcolumns(x1, x2);
}

// The scan entry a wall sprite borrows, kept aside while it is used.
struct scanentry {
    // One value from each of the parallel scan arrays. The initialisers in savescanentry and
    // drawwallsprite are positional, so a change to the order of these fields must be made there
    // too.
    int16_t wall, sector, next;
    int32_t x1, x2, depth1, depth2, viewx1, viewdepth1, viewx2, viewdepth2;
};
scanentry savescanentry(int32_t z) {
    return {scanwalls[z],     scansectors[z],    scannext[z],   scanx1[z],         scanx2[z],        scandepth1[z],
            scandepth2[z],    scanviewx1[z],     scanviewdepth1[z], scanviewx2[z], scanviewdepth2[z]};
}
void loadscanentry(int32_t z, const scanentry& e) {
    scanwalls[z] = e.wall;
    scansectors[z] = e.sector;
    scannext[z] = e.next;
    scanx1[z] = e.x1;
    scanx2[z] = e.x2;
    scandepth1[z] = e.depth1;
    scandepth2[z] = e.depth2;
    scanviewx1[z] = e.viewx1;
    scanviewdepth1[z] = e.viewdepth1;
    scanviewx2[z] = e.viewx2;
    scanviewdepth2[z] = e.viewdepth2;
}

// Clips a segment with view coordinates (a1, d1)-(a2, d2) to the view's
// side edges as the wall scan does; false when nothing of it is seen.
bool clipsegment(int32_t a1, int32_t d1, int32_t a2, int32_t d2, int32_t* x1, int32_t* x2, int32_t* depth1,
                 int32_t* depth2) {
    // The view spans -d <= a <= d, so a compared with d tells whether an end lies past a side
    // edge. An end inside projects straight to its column; an end outside moves to the edge, with
    // its depth taken where the segment crosses it.
    if (a1 >= -d1) {
        if (a1 > d1 || d1 == 0) return false;
        // Left ends round up and right ends stop one column earlier, so segments sharing an end do
        // not overlap. With halfviewwidth 160, a = 50 and d = 100, a segment starting there begins
        // at 160 + 80 + 1 = 241, and one ending there stops at 240. The extra 1 for a >= 0 is
        // needed as division truncates towards zero.
        int64_t x = halfviewwidth + (int64_t(a1) * halfviewwidth) / d1 + (a1 >= 0 ? 1 : 0);
        *x1 = int32_t(std::min<int64_t>(x, viewwidth - 1));
        *depth1 = d1;
    } else {
        if (a2 < -d2) return false;
        *x1 = 0;
        // The crossing with the left edge, where a = -d. From (-300, 100) to (100, 300), d1 + a1
        // is -200 and n is -600, so the depth is 100 + 200 / 3, truncated to 166.
        int64_t n = int64_t(d1) - d2 + a1 - a2;
        if (n == 0) return false;
        *depth1 = low32(d1 + (int64_t(d1 + a1) * (d2 - d1)) / n);
    }
    // Ends nearer than 256 after clipping reject the whole segment, here and for the right end
    // below. This also keeps the divisions by scandepth1 and scandepth2 in spritewallcolumns away
    // from zero.
    if (*depth1 < 256) return false;
    if (a2 <= d2) {
        if (a2 < -d2 || d2 == 0) return false;
        int64_t x = halfviewwidth - 1 + (int64_t(a2) * halfviewwidth) / d2 + (a2 >= 0 ? 1 : 0);
        *x2 = int32_t(std::min<int64_t>(x, viewwidth - 1));
        *depth2 = d2;
    } else {
        if (a1 > d1) return false;
        *x2 = viewwidth - 1;
        int64_t n = int64_t(d1) - a1 - d2 + a2;
        if (n == 0) return false;
        *depth2 = low32(d1 + (int64_t(d2 - d1) * (d1 - a1)) / n);
    }
    if (*depth2 < 256) return false;
    return *x1 <= *x2;
}

// Perspective-correct texture columns of the wall sprite in entry z: the
// position along the sprite exactly every fourth column, the columns
// between at midpoints; then the inverse depth interpolated across.
void spritewallcolumns(int32_t z, int32_t width, bool mirrored) {
    // The fraction along the sprite at a column is n / m, both linear in the column, so they are
    // stepped rather than recomputed. stepn and stepm cover four columns, which is why the tail
    // uses half of them for two columns and a quarter for one.
    int32_t x1 = scanx1[z], x2 = scanx2[z];
    int32_t a1 = scanviewx1[z], d1 = scanviewdepth1[z], a2 = scanviewx2[z], d2 = scanviewdepth2[z];
    int32_t c = x1 - halfviewwidth;
    int32_t n = mulshift<5>(a1, viewwidth) + mulshift<2>(-(d1 >> 2), c);
    int32_t stepn = -(d1 >> 2);
    int32_t m = mulshift<11>(a1 - a2, viewwidth) + mulshift<2>((d2 - d1) >> 8, c);
    int32_t stepm = (d2 - d1) >> 8;
    int32_t t = 0;
    auto exact = [&](int32_t x) {
        // The fraction t has 18 fractional bits: at a quarter of the way, 65536, a 64-texel tile
        // gives 65536 * 64 >> 18 = texel 16. When m is 0 the fraction of the previous exact column
        // is kept instead of dividing.
        if (m != 0) t = low32((int64_t(n) * fastreciprocal(m)) >> 18);
        int64_t product = int64_t(t) * width;
        wallcolumnu[x] = low32(product >> 18);
        return product;
    };
    int64_t p0 = exact(x1), p4;
    int32_t x = x1;
    while (x + 4 <= x2) {
        n += stepn;
        m += stepm;
        p4 = exact(x + 4);
        int64_t mid = (p0 + p4) >> 1;
        wallcolumnu[x + 2] = low32(mid >> 18);
        wallcolumnu[x + 1] = low32((p0 + mid) >> 19);
        wallcolumnu[x + 3] = low32((p4 + mid) >> 19);
        p0 = p4;
        x += 4;
    }
    // Up to three columns remain after the steps of four: a pair is handled first, then a single
    // one.
    if (x + 2 <= x2) {
        n += stepn >> 1;
        m += stepm >> 1;
        int64_t p2 = exact(x + 2);
        wallcolumnu[x + 1] = low32((p0 + p2) >> 19);
        x += 2;
    }
    if (x + 1 <= x2) {
        n += stepn >> 2;
        m += stepm >> 2;
        exact(x + 1);
    }
    // Rounding can carry the end columns just outside the tile, so they are pulled back in.
    // Mirroring comes afterwards and maps 0..width - 1 onto itself, so the clamped ends stay
    // valid.
    if (wallcolumnu[x1] < 0) wallcolumnu[x1] = 0;
    if (wallcolumnu[x2] > width - 1) wallcolumnu[x2] = width - 1;
    if (mirrored)
        for (int32_t i = x1; i <= x2; i++) wallcolumnu[i] = (width - 1) - wallcolumnu[i];

    // Inverse depth, unlike depth, changes linearly across the screen, so it is interpolated and
    // each column's value turned back by a reciprocal.
    int32_t k1 = low32((int64_t(viewscale) << 19) / scandepth1[z]);
    int32_t k2 = low32((int64_t(viewscale) << 19) / scandepth2[z]);
    int32_t kstep = (k2 - k1) / (x2 - x1 + 1);
    for (int32_t i = x1, k = k1; i <= x2; i++, k += kstep) wallcolumndepth[i] = shiftby(fastreciprocal(k), 2);
}

// The screen column of a world point, clamped to the view.
int32_t pointcolumn(int64_t x, int64_t y) {
    // A point beside or behind the camera has no projection, so it goes to the left or right edge
    // by the sign of its sideways distance.
    int64_t dx = x - viewposx, dy = y - viewposy;
    int64_t a = ((-dx) * viewsin + dy * viewcos) >> 6;
    int64_t d = (dx * viewcosrange + dy * viewsinrange) >> 6;
    if (d <= 0) return a < 0 ? 0 : viewwidth - 1;
    int64_t column = halfviewwidth + (a * halfviewwidth) / d;
    return int32_t(std::clamp<int64_t>(column, 0, viewwidth - 1));
}

void drawwallsprite(const spriterecord& sprite, int32_t tile, int32_t xoff, int32_t yoff) {
    int32_t width = tilewidths[tile], height = tileheights[tile];
    // Mirroring the picture also mirrors its offset about the sprite's position.
    if (sprite.cstat & SPRITE_XFLIP) xoff = -xoff;
    if (sprite.cstat & SPRITE_YFLIP) yoff = -yoff;
    int64_t dirx = int64_t(sinetable[sprite.ang & 2047]) * sprite.scalex;
    int64_t diry = int64_t(sinetable[(sprite.ang - 512) & 2047]) * sprite.scalex;
    int64_t half = (width >> 1) + xoff;
    int64_t ex1 = sprite.x - ((dirx * half) >> 16), ey1 = sprite.y - ((diry * half) >> 16);
    int64_t ex2 = ex1 + ((dirx * width) >> 16), ey2 = ey1 + ((diry * width) >> 16);

    auto transform = [](int64_t px, int64_t py, int32_t* a, int32_t* d) {
        int64_t dx = px - viewposx, dy = py - viewposy;
        *a = low32(((-dx) * viewsin + dy * viewcos) >> 6);
        *d = low32((dx * viewcosrange + dy * viewsinrange) >> 6);
    };
    int32_t a1, d1, a2, d2;
    transform(ex1, ey1, &a1, &d1);
    transform(ex2, ey2, &a2, &d2);
    if (d1 <= 0 && d2 <= 0) return;
    // True when the sprite is seen from behind or exactly edge on. The ends are then swapped, in
    // map and view coordinates alike, so the first end is the left one from here on; the occlusion
    // test relies on that when it keeps one side of a crossing.
    bool back = int64_t(a1) * d2 - int64_t(a2) * d1 >= 0;
    if (back) {
        if (sprite.cstat & SPRITE_ONESIDED) return;
        std::swap(a1, a2);
        std::swap(d1, d2);
        std::swap(ex1, ex2);
        std::swap(ey1, ey2);
    }
    int32_t x1, x2, depth1, depth2;
    if (!clipsegment(a1, d1, a2, d2, &x1, &x2, &depth1, &depth2)) return;

    // The sprite borrows the last scan entry for the row and column
    // routines; the frame's own entry there is back in place while the
    // occlusion records, which may refer to it, are consulted.
    constexpr int32_t z = SPRITESCANENTRY;
    const scanentry saved = savescanentry(z), own = {-1, sprite.sector, -1, x1, x2, depth1, depth2, a1, d1, a2, d2};
    // Nothing may return between this load and the restore below, or the frame's own entry would
    // stay overwritten. The same holds for the second pair around spritewallcolumns.
    loadscanentry(z, own);

    int32_t topz, bottomz;
    spritezrange(sprite, height, yoff, &topz, &bottomz);
    // Only the row limits use the clipped heights. The texture is still placed by topz and
    // bottomz, so a sprite reaching through the floor is cut off there instead of squashed.
    int32_t cliptopz = topz, clipbottomz = bottomz;
    if (validsector(sprite.sector)) {
        int32_t ceilz, floorz;
        planeheightsat(sprite.sector, sprite.x, sprite.y, &ceilz, &floorz);
        if (!(sectors[sprite.sector].ceilingflags & PLANE_PARALLAX)) cliptopz = std::max(cliptopz, ceilz);
        if (!(sectors[sprite.sector].floorflags & PLANE_PARALLAX)) clipbottomz = std::min(clipbottomz, floorz);
    }
    flatlinerows(masktoprows, z, cliptopz - viewposz);
    flatlinerows(maskbottomrows, z, clipbottomz - viewposz);
    loadscanentry(z, saved);

    // Occlusion: records wholly nearer apply; records neither wholly nearer
    // nor wholly farther are decided by the two segments' geometry.
    int32_t nearer = std::min(depth1, depth2), farther = std::max(depth1, depth2);
    uint8_t settled = 0;
    bool hidden = false;
    for (int32_t r = occludercount - 1; r >= 0 && !hidden; r--) {
        int32_t e = occluderscans[r];
        int32_t ox1 = std::max(x1, scanx1[e]), ox2 = std::min(x2, scanx2[e]);
        if (ox1 > ox2 || kindsettled(r, settled)) continue;
        // A record whose nearest end is at least as deep as the sprite's farthest end cannot cover
        // it. One that is nearer at both ends than the whole sprite skips the geometry below and
        // applies directly.
        if (farther <= std::min(scandepth1[e], scandepth2[e])) continue;
        if (nearer <= std::max(scandepth1[e], scandepth2[e])) {
            int32_t w = scanwalls[e];
            int64_t s1 = wallside(w, ex1, ey1), s2 = wallside(w, ex2, ey2);
            if (!((s1 < 0 && s2 > 0) || (s1 > 0 && s2 < 0))) {
                if (!(s1 < 0 || s2 < 0)) continue;  // both ends on the near side
            } else {
                // The sprite straddles the wall's line: where does the wall
                // lie against the sprite's line?
                const wallrecord& p = walls[w];
                const wallrecord& q = walls[p.nextpoint];
                auto spriteside = [&](int64_t x, int64_t y) { return (ex2 - ex1) * (y - ey1) - (ey2 - ey1) * (x - ex1); };
                int64_t t1 = spriteside(p.x, p.y), t2 = spriteside(q.x, q.y);
                int64_t tc = spriteside(viewposx, viewposy);
                if (!((t1 < 0 && t2 > 0) || (t1 > 0 && t2 < 0))) {
                    int64_t tw = t1 != 0 ? t1 : t2;
                    // The whole wall lies on one side of the sprite's line, so it hides the sprite
                    // only when it is on the camera's side of that line.
                    if (!((tw < 0) == (tc < 0) && tw != 0)) continue;
                } else if (wallside(w, sprite.x, sprite.y) == 0) {
                    // The sprite's position is exactly on the wall's line, so the sector decides:
                    // it is clipped only when it belongs to the sector on the wall's other side.
                    if (walls[w].othersector != sprite.sector) continue;
                } else {
                    // The segments cross: keep the part where the sprite is behind.
                    int64_t den = s1 - s2;
                    // The signs of s1 and s2 differ here, so den is not zero. With s1 = -30 and s2
                    // = 10, den is -40 and the crossing lies three quarters of the way from the
                    // first end.
                    int64_t ix = ex1 + int64_t(__int128(ex2 - ex1) * s1 / den);
                    int64_t iy = ey1 + int64_t(__int128(ey2 - ey1) * s1 / den);
                    int32_t cx = pointcolumn(ix, iy);
                    // A negative s1 puts the left end behind the wall, so the record covers the
                    // columns up to the crossing, otherwise those from it. The narrowed range then
                    // goes to applyrecord, which judges from it whether the whole sprite is
                    // covered.
                    if (s1 < 0)
                        ox2 = std::min(ox2, cx);
                    else
                        ox1 = std::max(ox1, cx);
                    if (ox1 > ox2) continue;
                }
            }
        }
        if (!applyrecord(r, ox1, ox2, x1, x2, &settled)) hidden = true;
    }
    if (!hidden && anyopen(x1, x2)) {
        markspriteseen(sprite);
        drawflags = 0;
        drawtile = int16_t(tile);
        drawshading = validsector(sprite.sector) ? sectorshading(viewshading, sprite.sector) : viewshading;
        wallpanx = wallpany = 0;
        setspritevertical(tile, sprite.scaley, topz, bottomz, sprite.cstat & SPRITE_YFLIP);
        loadscanentry(z, own);
        // Being seen from behind and being flipped each mirror the picture, so together they
        // cancel out.
        spritewallcolumns(z, width, back != bool(sprite.cstat & SPRITE_XFLIP));
        loadscanentry(z, saved);
        if (sprite.cstat & SPRITE_TRANSLUCENT)
            drawtranslucentcolumns(x1, x2);
        else
            drawmaskedcolumns(x1, x2);
    }
}

// The floor sprite being drawn: its texture terms and row starts.
struct floorspritestate {
    // Filled once by drawfloorsprite and read for each row. At column s a texture coordinate is
    // its pan plus (column term * s + base) times the row's depth factor, which is derived from
    // heightref. Being one shared object, it holds a single floor sprite at a time.
    int32_t upan, vpan, ucolumn, vcolumn, ubase, vbase, heightref;
    int32_t ushift, vshift;
    const uint8_t* pixels;
    bool translucent;
};
floorspritestate floorsprite;
// The column where each row's current span began. An entry is valid only while its row is inside
// the interval covered by the previous column in drawfloorspriterows.
int32_t floorrowstart[MAXXDIM * 2];
constexpr int32_t kMaxFloorRows = MAXXDIM * 2;

// A polygon corner as forward distance, sideways distance and height relative to the camera.
struct corner {
    int64_t f, l, z;
};

// Sutherland-Hodgman against one side, with side(c) >= 0 inside.
template <typename Side>
int32_t clipcorners(corner* in, int32_t count, corner* out, Side side) {
    // The input and output arrays must differ. A convex polygon gains at most one corner per side,
    // so the sprite's four corners become at most eight after four passes, within the arrays of
    // 16.
    int32_t n = 0;
    for (int32_t i = 0; i < count; i++) {
        const corner& a = in[i];
        const corner& b = in[(i + 1) % count];
        int64_t va = side(a), vb = side(b);
        if (va >= 0) out[n++] = a;
        if ((va >= 0) != (vb >= 0)) {
            // The two values have opposite inside states, so va - vb cannot be zero. With va = 3
            // and vb = -1 the new corner lies three quarters of the way from a to b. The fraction
            // keeps 30 bits, hence the 128-bit products.
            int64_t frac = int64_t((__int128(va) << 30) / (va - vb));
            out[n++] = {a.f + int64_t((__int128(b.f - a.f) * frac) >> 30), a.l + int64_t((__int128(b.l - a.l) * frac) >> 30),
                        a.z + int64_t((__int128(b.z - a.z) * frac) >> 30)};
        }
    }
    return n;
}

// Edge gradients of a floor sprite edge; false when it is too short.
bool edgegradient(int64_t df, int64_t dl, int64_t* pf, int64_t* pl) {
    // Each gradient is the edge divided by its squared length, so its product with an offset along
    // the edge gives the fraction covered. The test also rejects an L of zero or less, and it
    // keeps both quotients within 32 bits.
    int32_t L = low32((df * df + dl * dl) >> 8);
    if ((std::llabs(df) >> 13) >= L || (std::llabs(dl) >> 13) >= L) return false;
    *pf = low32((df << 18) / L);
    *pl = low32((dl << 18) / L);
    return true;
}

void drawfloorsprite(const spriterecord& sprite, int32_t tile, int32_t depth, int32_t xoff, int32_t yoff) {
    int32_t width = tilewidths[tile], height = tileheights[tile];
    if (sprite.cstat & SPRITE_ONESIDED) {
        // z grows downwards, so a larger camera z is below the sprite. A one-sided sprite is
        // visible from above, or from below when flipped vertically.
        bool below = viewposz > sprite.z;
        if (below != bool(sprite.cstat & SPRITE_YFLIP)) return;
    }
    if (sprite.cstat & SPRITE_XFLIP) xoff = -xoff;
    if (sprite.cstat & SPRITE_YFLIP) yoff = -yoff;

    int64_t dx = int64_t(sprite.x) - viewposx, dy = int64_t(sprite.y) - viewposy;
    int64_t f0 = (dx * viewcos + dy * viewsin) >> 10, l0 = (dy * viewcos - dx * viewsin) >> 10;
    int32_t angle = (sprite.ang - viewangle) & 2047;
    int64_t sa = sinetable[angle], ca = sinetable[(angle + 512) & 2047];
    int64_t ex = int64_t(sprite.scalex) * ((width >> 1) + xoff), ey = int64_t(sprite.scaley) * ((height >> 1) + yoff);
    int64_t wl = int64_t(width) * sprite.scalex, hl = int64_t(height) * sprite.scaley;
    corner c[4];
    // The corners go round the rectangle: 0 to 1 runs along the tile's width, 0 to 3 along its
    // height, and 2 is opposite 0. They are already turned into view space.
    c[0] = {f0 + ((sa * ex + ca * ey) >> 12), l0 + ((sa * ey - ca * ex) >> 12), 0};
    c[1] = {c[0].f + ((-(sa * wl)) >> 12), c[0].l + ((ca * wl) >> 12), 0};
    int64_t stepf = (-(ca * hl)) >> 12, stepl = (-(sa * hl)) >> 12;
    c[2] = {c[1].f + stepf, c[1].l + stepl, 0};
    c[3] = {c[0].f + stepf, c[0].l + stepl, 0};

    int64_t zt = (int64_t(sprite.z - viewposz) * yxratio) / 81920;
    // At eye level the sprite is seen exactly edge on and covers no rows.
    if (zt == 0) return;
    for (corner& k : c) k.z = zt;

    // Texture gradients, from the origin corner along the two edges.
    bool flipped = sprite.cstat & SPRITE_XFLIP;
    // A horizontally flipped sprite takes its texture origin from the other end of the width edge,
    // with u running back towards corner 0.
    const corner& o = flipped ? c[1] : c[0];
    const corner& u1 = flipped ? c[0] : c[1];
    const corner& v1 = flipped ? c[2] : c[3];
    int64_t pf1, pl1, pf2, pl2;
    if (!edgegradient(u1.f - o.f, u1.l - o.l, &pf1, &pl1) || !edgegradient(v1.f - o.f, v1.l - o.l, &pf2, &pl2)) return;
    int32_t ushift = tilesizelog2[tile] & 15, vshift = tilesizelog2[tile] >> 4;
    // A width that is not a power of two is addressed as rows of the next power, with the
    // gradients scaled down to match. With a class of 6 and width 100, ushift becomes 7 and u
    // covers 100 / 128 of its range.
    if (!ispow2(width)) {
        pf1 = low32((pf1 * width) >> (ushift + 1));
        pl1 = low32((pl1 * width) >> (ushift + 1));
        ushift++;
    }
    if (ushift < 1 || vshift < 1 || ushift + vshift > 30) return;
    int64_t F0 = o.f << 12, L0 = o.l << 12, Z0 = o.z << 12;
    floorspritestate& fs = floorsprite;
    // Minus the gradient's product with the origin corner, so the texture coordinate is zero
    // exactly at that corner.
    fs.upan = low32(-((pf1 * F0 + pl1 * L0) >> 6));
    fs.vpan = low32(-((pf2 * F0 + pl2 * L0) >> 6));
    fs.ucolumn = low32((int64_t(viewrange) * pl1) >> 16);
    fs.vcolumn = low32((int64_t(viewrange) * pl2) >> 16);
    // Moves the reference from the view's centre to column 0: ucolumn * s + ubase equals pf1 *
    // halfviewwidth + ucolumn * (s - halfviewwidth).
    fs.ubase = wrapmul(low32(pf1) - fs.ucolumn, halfviewwidth);
    fs.vbase = wrapmul(low32(pf2) - fs.vcolumn, halfviewwidth);
    fs.heightref = low32((int64_t(viewrangerecip) * Z0) >> 16);
    fs.ushift = ushift;
    fs.vshift = vshift;

    // To the screen: forward scaled by the view range, clipped to the view.
    for (corner& k : c) k.f = (k.f * viewrange) >> 16;
    // Reverses the direction the corners go round for a sprite above the camera. Like the scaling
    // of f just above, it must follow the texture terms, because o, u1 and v1 are references into
    // this array.
    if (zt < 0) std::swap(c[1], c[3]);
    corner a[16], b[16];
    // The four sides in turn are left, right, top and bottom of the view. The last two come from
    // the row formula viewhoriz + z * halfviewwidth / f, multiplied out by f so that nothing is
    // divided before clipping.
    int32_t n = clipcorners(c, 4, a, [](const corner& k) { return k.l + k.f; });
    n = clipcorners(a, n, b, [](const corner& k) { return k.f - k.l; });
    n = clipcorners(b, n, a, [](const corner& k) { return k.z * halfviewwidth + k.f * viewhoriz; });
    n = clipcorners(a, n, b, [](const corner& k) { return -(k.z * halfviewwidth + k.f * (viewhoriz - viewheight)); });
    if (n < 3) return;

    int64_t sx[16], sy[16];
    int64_t half = int64_t(viewwidth) << 15;
    for (int32_t i = 0; i < n; i++) {
        // Clipping can leave a corner at the camera itself, so f is held to at least 1 before it
        // divides.
        int64_t f = std::max<int64_t>(b[i].f, 1);
        sx[i] = std::clamp<int64_t>(int64_t(__int128(b[i].l) * half / f) + half, 0, int64_t(viewwidth) << 16);
        sy[i] = std::clamp<int64_t>(int64_t(__int128(b[i].z) * half / f) + (int64_t(viewhoriz) << 16), 0,
                                    int64_t(viewheight) << 16);
    }
    // Edges going right make one chain, edges going left the other; the
    // winding on the screen says which is the top.
    __int128 area = 0;
    for (int32_t i = 0; i < n; i++) {
        int32_t j = (i + 1) % n;
        area += __int128(sx[i]) * sy[j] - __int128(sx[j]) * sy[i];
    }
    int64_t minx = sx[0], maxx = sx[0];
    for (int32_t i = 1; i < n; i++) {
        minx = std::min(minx, sx[i]);
        maxx = std::max(maxx, sx[i]);
    }
    // Columns from the first at or after the left extreme to the last before the right one: a
    // polygon from 10.0 to 12.0 covers columns 10 and 11.
    int32_t x1 = int32_t((minx + 0xFFFF) >> 16), x2 = int32_t((maxx + 0xFFFF) >> 16) - 1;
    x2 = std::min(x2, std::min(viewwidth, MAXXDIM) - 1);
    if (x1 > x2) return;
    // Columns start closed, so one that is missed by an edge chain stays closed instead of keeping
    // rows from an earlier sprite.
    for (int32_t x = x1; x <= x2; x++) {
        masktoprows[x] = int16_t(viewheight);
        maskbottomrows[x] = 0;
    }
    for (int32_t i = 0; i < n; i++) {
        int32_t j = (i + 1) % n;
        // A vertical edge bounds no columns, and its width would be the divisor of the slope.
        if (sx[i] == sx[j]) continue;
        bool right = sx[j] > sx[i];
        // Rows grow downwards, so a positive area means the corners run clockwise on the screen,
        // and then the edges going right are the upper ones.
        bool top = right == (area > 0);
        int64_t xa = right ? sx[i] : sx[j], ya = right ? sy[i] : sy[j];
        int64_t xb = right ? sx[j] : sx[i], yb = right ? sy[j] : sy[i];
        int64_t slope = int64_t((__int128(yb - ya) << 16) / (xb - xa));
        int32_t from = std::max<int32_t>(int32_t((xa + 0xFFFF) >> 16), x1);
        int32_t to = std::min<int32_t>(int32_t((xb + 0xFFFF) >> 16) - 1, x2);
        for (int32_t x = from; x <= to; x++) {
            int64_t y = ya + int64_t((__int128((int64_t(x) << 16) - xa) * slope) >> 16);
            int16_t row = int16_t(std::clamp<int64_t>((y + 0xFFFF) >> 16, 0, viewheight));
            if (top)
                masktoprows[x] = row;
            else
                maskbottomrows[x] = row;
        }
    }
    for (int32_t x = x1; x <= x2; x++) {
        masktoprows[x] = int16_t(std::max<int32_t>(masktoprows[x], viewcolumnlimit(x, false)));
        maskbottomrows[x] = int16_t(std::min<int32_t>(maskbottomrows[x], viewcolumnlimit(x, true)));
    }
    if (!clipbyrecords(sprite, depth, x1, x2, true) || !anyopen(x1, x2)) return;

    markspriteseen(sprite);
    drawflags = sprite.cstat;
    drawtile = int16_t(tile);
    marktiledrawn(tile);
    if (!tilepixels[tile]) fetchframetile(tile);
    if (!tilepixels[tile] || !palettemaps[drawpal] || !viewframestart) return;
    fs.translucent = sprite.cstat & SPRITE_TRANSLUCENT;
    if (fs.translucent && !drawerblendtable) return;
    // A padded block is shared: the rows recorded over it are drawn first.
    if ((size_t(1) << (ushift + vshift)) > size_t(tilewidths[tile]) * size_t(tileheights[tile])) drawdeferred();
    fs.pixels = texelblock(tile, ushift, vshift);
    if (!fs.pixels) return;
    int32_t factor = mulshift<16>(spriteshading, viewrange);
    drawshading = validsector(sprite.sector) ? sectorshading(factor, sprite.sector) : factor;
    drawfloorspriterows(x1, x2);
    tichandler();
}

// The early pass of the OpenGL mode: a texture whose first picture has no
// see-through texels (flag 8 clear) can be drawn in any order.
bool drawnunordered(int32_t tile, int32_t pal) {
    return polyrenderer.opaquetexture(validtile(tile), pal) != 0;
}

// Scratch memory for texelblock that grows when needed and is reused by the next padded tile, so a
// returned pointer into it holds that tile only until the next padded call.
uint8_t* paddedblock = nullptr;
size_t paddedsize = 0;

}  // namespace

// Gives a block that can be addressed with the full range of both shifts. A 100 by 64 tile has
// 6400 texels; with shifts 7 and 6 the block is 8192, so the tile is copied and the other 1792
// bytes are filled with 255. A tile that is already large enough is returned itself, without a
// copy.
const uint8_t* texelblock(int32_t tile, int32_t ushift, int32_t vshift) {
    if (tile < 0 || tile >= MAXTILES || !tilepixels[tile] || ushift < 0 || vshift < 0 || ushift + vshift > 26)
        return nullptr;
    size_t size = size_t(tilewidths[tile]) * size_t(tileheights[tile]);
    size_t block = size_t(1) << (ushift + vshift);
    if (block <= size) return tilepixels[tile];
    if (paddedsize < block) {
        // The result goes into a separate variable because a failed realloc leaves the old block
        // allocated; paddedblock and paddedsize then still agree.
        uint8_t* grown = static_cast<uint8_t*>(std::realloc(paddedblock, block));
        if (!grown) return nullptr;
        paddedblock = grown;
        paddedsize = block;
    }
    std::memcpy(paddedblock, tilepixels[tile], size);
    std::memset(paddedblock + size, 255, block - size);
    return paddedblock;
}

// An index outside the wall array counts as near, and so does a point exactly on the line.
int32_t spriteonnearside(int32_t x, int32_t y, int32_t wall) {
    if (wall < 0 || wall >= MAXWALLS) return 1;
    return wallside(wall, x, y) >= 0;
}

void drawmaskedcolumns(int32_t x1, int32_t x2) { drawcolumns(x1, x2, false); }

void drawtranslucentcolumns(int32_t x1, int32_t x2) {
    // Leading columns whose window is empty are skipped.
    x1 = std::max(x1, 0);
    while (x1 <= x2 && x1 < viewwidth && masktoprows[x1] >= maskbottomrows[x1]) x1++;
    drawcolumns(x1, x2, true);
}

// Draws one row from floorrowstart[row] to endx, both included. The row's distance factor c is
// fixed along it, so u and v advance by constant steps.
void drawfloorspriterow(int32_t endx, int32_t row) {
    int32_t s = floorrowstart[row];
    if (endx < s || !planerowrecip) return;
    const floorspritestate& fs = floorsprite;
    int32_t index = std::clamp(row + planerowcentre - viewhoriz, 0, 4 * screenheight - 1);
    int32_t c = mulshift<20>(planerowrecip[index], fs.heightref);
    uint32_t u = uint32_t(fs.upan + mulshift<14>(wrapmul(fs.ucolumn, s) + fs.ubase, c));
    uint32_t v = uint32_t(fs.vpan + mulshift<14>(wrapmul(fs.vcolumn, s) + fs.vbase, c));
    rowustep = mulshift<14>(fs.ucolumn, c);
    rowvstep = mulshift<14>(fs.vcolumn, c);
    int32_t shade = drawshade + (low32((std::llabs(int64_t(c)) * drawshading) >> 28) >> 8);
    rowshaderow = palettemaps[drawpal] + 256 * clamprange(0, shade, shadecount - 1);
    uint8_t* dest = viewframestart + ptrdiff_t(row) * drawerpitch + s;
    drawertexture = fs.pixels;
    drawerushift = fs.ushift;
    drawershift = fs.vshift;
    // The length is passed as the last column's distance from the first, with 16 fractional bits:
    // columns 10 to 14 pass 4 << 16.
    if (fs.translucent)
        translucentrowpixels(dest, (endx - s) << 16, u, v);
    else
        maskedrowpixels(dest, (endx - s) << 16, u, v);
}

void drawfloorspriterows(int32_t x1, int32_t x2) {
    // Columns to rows: each row's span runs from the column where the row
    // entered the covered interval to the column before it left it.
    int32_t rows = std::min(viewheight, kMaxFloorRows);
    int32_t top = 0, bottom = -1;  // rows covered by the previous column
    for (int32_t x = x1; x <= x2; x++) {
        int32_t t = std::max<int32_t>(masktoprows[x], 0), b = std::min<int32_t>(maskbottomrows[x], rows) - 1;
        // A closed column ends all open spans at the column before it. Resetting to an empty
        // interval makes the next open column start all its rows afresh.
        if (t > b) {
            for (int32_t y = top; y <= bottom; y++) drawfloorspriterow(x - 1, y);
            top = 0;
            bottom = -1;
            continue;
        }
        if (top > bottom) {
            for (int32_t y = t; y <= b; y++) floorrowstart[y] = x;
        } else {
            // The first two loops draw the rows that left the interval at its top and bottom; the
            // other two note the start of rows that entered it. Going from rows 10..20 to 12..25,
            // rows 10 and 11 are drawn up to x - 1 and rows 21 to 25 start at x. The bounds also
            // hold when the intervals do not touch.
            for (int32_t y = top; y < std::min(t, bottom + 1); y++) drawfloorspriterow(x - 1, y);
            for (int32_t y = std::max(b + 1, top); y <= bottom; y++) drawfloorspriterow(x - 1, y);
            for (int32_t y = t; y < std::min(top, b + 1); y++) floorrowstart[y] = x;
            for (int32_t y = std::max(bottom + 1, t); y <= b; y++) floorrowstart[y] = x;
        }
        top = t;
        bottom = b;
    }
    for (int32_t y = top; y <= bottom; y++) drawfloorspriterow(x2, y);
}

// The index must be below visiblespriteordercount, so callers may lower that count only after
// drawing the last entry.
void rendervisiblesprite(int32_t i) {
    if (i < 0 || i >= visiblespriteordercount) return;
    if (rendermode != 0) {
        polyrenderer.sethightile(0);
        polyrenderer.drawsprite(i);
        polyrenderer.sethightile(1);
        return;
    }
    const spriterecord& sprite = *visiblespriteorder[i];
    if (sprite.scalex == 0 || sprite.scaley == 0) return;
    int32_t kind = sprite.cstat & SPRITE_ORIENTATION;
    int32_t tile = validtile(sprite.picnum);
    bool nomodel = validsprite(sprite.parent) && (spriteextras[sprite.parent].flags & SPRITEEXTRA_NOMODEL);
    if (kind == SPRITE_VOXEL) {
        drawvoxelsprite(sprite, visiblespritedepth[i], sprite.picnum);
        return;
    }
    // The voxel is looked up by the tile before its animation offset is added, so an animated
    // sprite keeps one voxel throughout.
    if (usevoxels && tilevoxel[tile] != -1 && !nomodel) {
        drawvoxelsprite(sprite, visiblespritedepth[i], tilevoxel[tile]);
        return;
    }
    tile = validtile(tile + tileanimoffset(tile));
    if (tilewidths[tile] <= 0 || tileheights[tile] <= 0 || sprite.parent < 0) return;

    // A palette without a remap table falls back to palette 0.
    drawpal = palettemaps[sprite.pal] ? sprite.pal : 0;
    drawshade = sprite.shade;
    if (sprite.cstat & SPRITE_TRANSLUCENT) drawerblendreverse = (sprite.cstat & SPRITE_BLENDREVERSE) ? 1 : 0;
    int32_t xoff = tilexoffset(tile) + sprite.xoffset, yoff = tileyoffset(tile) + sprite.yoffset;
    switch (kind) {
        case SPRITE_FACE:
            if (visiblespritedepth[i] > 1024)
                drawfacesprite(sprite, tile, visiblespritedepth[i], visiblespritex[i], xoff, yoff);
            break;
        case SPRITE_WALL: drawwallsprite(sprite, tile, xoff, yoff); break;
        default: drawfloorsprite(sprite, tile, visiblespritedepth[i], xoff, yoff); break;
    }
}

// The index must be below maskedwallcount, so the count is lowered only after the wall is drawn.
void rendermaskedwall(int32_t m) {
    if (m < 0 || m >= maskedwallcount) return;
    if (rendermode != 0) {
        polyrenderer.drawmaskwall(m);
        return;
    }
    int32_t z = maskedwalls[m];
    int32_t w = scanwalls[z], s = scansectors[z];
    const wallrecord& wall = walls[w];
    int32_t t = wall.othersector;
    if (!validsector(s) || !validsector(t)) return;
    int32_t x1 = scanx1[z], x2 = scanx2[z];

    // The opening between the two sectors' planes.
    static int16_t rows[MAXXDIM];
    planelinerows(masktoprows, z, s, 0);
    planelinerows(rows, z, t, 0);
    // The opening is bounded by the lower of the two ceilings and the higher of the two floors,
    // which in rows is the larger top and the smaller bottom.
    for (int32_t x = x1; x <= x2; x++) masktoprows[x] = std::max(masktoprows[x], rows[x]);
    planelinerows(maskbottomrows, z, s, 1);
    planelinerows(rows, z, t, 1);
    for (int32_t x = x1; x <= x2; x++) maskbottomrows[x] = std::min(maskbottomrows[x], rows[x]);

    prepwallcolumns(z, w);
    // As z grows downwards, the smaller floor height is the higher floor and the larger ceiling
    // height the lower ceiling, so the texture is anchored to the edges of the opening.
    int32_t zref = (wall.cstat & WALL_ALIGNBOTTOM) ? std::min(sectors[s].floorheight, sectors[t].floorheight)
                                                   : std::max(sectors[s].ceilingheight, sectors[t].ceilingheight);
    setwalltexture(wall, wall.maskpicnum, wall.scaley, zref, s);

    // Records of walls in front of this one clip it.
    for (int32_t r = occludercount - 1; r >= 0; r--) {
        int32_t e = occluderscans[r];
        int32_t ox1 = std::max(x1, scanx1[e]), ox2 = std::min(x2, scanx2[e]);
        if (ox1 > ox2 || wallinfront(e, z) != 0) continue;
        // The flags are fresh for each record, so no kind is skipped here and all records in front
        // are applied.
        uint8_t settled = 0;
        if (!applyrecord(r, ox1, ox2, x1, x2, &settled)) return;
    }
    if (wall.cstat & WALL_TRANSLUCENT) {
        drawerblendreverse = (wall.cstat & WALL_BLENDREVERSE) ? 1 : 0;
        drawtranslucentcolumns(x1, x2);
    } else {
        drawmaskedcolumns(x1, x2);
    }
}

// Projects and sorts the visible sprites, then draws them together with the masked walls from far
// to near. It consumes both lists: each ends up empty, so they have to be filled again before the
// next call.
void rendermasked() {
    // Depths and screen columns; face sprites nearer than 1024 and sprites
    // whose column would overflow are dropped.
    int32_t count = std::clamp(visiblespritecount, 0, MAXVISIBLESPRITES);
    for (int32_t i = 0; i < count; i++) visiblespriteorder[i] = &visiblesprites[i];
    // Goes backwards so that the entry moved into a dropped sprite's place, taken from the end of
    // the list, has already been projected.
    for (int32_t i = count - 1; i >= 0; i--) {
        const spriterecord& sp = *visiblespriteorder[i];
        int64_t dx = int64_t(sp.x) - viewposx, dy = int64_t(sp.y) - viewposy;
        int32_t d = low32((dx * viewcosrange + dy * viewsinrange) >> 6);
        int32_t a = low32((dy * viewcos - dx * viewsin) >> 6);
        int64_t s = int64_t(d) + a;
        bool keep = true;
        int32_t x = 0;
        if (d <= 1024) {
            // Wall, floor and voxel sprites stay; their column (read only by
            // the masked-wall test) is where their position projects,
            // clamped to the view, or the view's edge beside the camera.
            keep = (sp.cstat & SPRITE_ORIENTATION) != SPRITE_FACE;
            int64_t last = int64_t(std::max(viewwidth - 1, 0)) << 8;
            if (d > 0)
                x = int32_t(std::clamp<int64_t>((int64_t(viewwidth) * s * 128) / d, 0, last));
            else
                x = a < 0 ? 0 : a > 0 ? int32_t(last) : halfviewwidth << 8;
        } else if (((std::llabs(s) * viewwidth) >> 24) < d) {
            // The test above keeps |s| * viewwidth / d under 2^24, so the product with 128 fits in
            // 32 bits.
            x = low32((int64_t(viewwidth) * s * 128) / d);
        } else {
            keep = false;
        }
        if (!keep) {
            count--;
            visiblespriteorder[i] = visiblespriteorder[count];
            visiblespritedepth[i] = visiblespritedepth[count];
            visiblespritex[i] = visiblespritex[count];
            continue;
        }
        visiblespritedepth[i] = d;
        visiblespritex[i] = x;
    }
    visiblespriteordercount = count;

    auto exchange = [](int32_t a, int32_t b) {
        std::swap(visiblespriteorder[a], visiblespriteorder[b]);
        std::swap(visiblespritedepth[a], visiblespritedepth[b]);
        std::swap(visiblespritex[a], visiblespritex[b]);
        std::swap(visiblespritezkey[a], visiblespritezkey[b]);
    };
    // Shell sort by depth with gaps 2^k - 1.
    int32_t gap = 1;
    while (gap * 2 + 1 < count) gap = gap * 2 + 1;
    // Sorts by ascending depth. For 10 sprites the gaps are 7, 3 and 1; halving a gap of the form
    // 2^k - 1 gives the next smaller one.
    for (; gap > 0; gap >>= 1)
        for (int32_t i = gap; i < count; i++)
            for (int32_t j = i - gap; j >= 0 && visiblespritedepth[j] > visiblespritedepth[j + gap]; j -= gap)
                exchange(j, j + gap);

    // Equal depths: the height key nearer the camera, then the smaller
    // status, is drawn later.
    for (int32_t first = 0; first < count;) {
        int32_t end = first + 1;
        while (end < count && visiblespritedepth[end] == visiblespritedepth[first]) end++;
        if (end - first >= 2) {
            for (int32_t i = first; i < end; i++) {
                const spriterecord& sp = *visiblespriteorder[i];
                // Floor sprites are compared by their own z, the others by the middle of their
                // height. A camera level with some part of such a sprite counts as at distance
                // zero.
                int32_t key = sp.z;
                if ((sp.cstat & SPRITE_ORIENTATION) != SPRITE_FLOOR) {
                    int32_t tile = validtile(sp.picnum);
                    int32_t H = wrapmul(wrapmul(tileheights[tile], sp.scaley), 4);
                    key = sp.z - wrapmul(wrapmul(tileyoffset(tile) + sp.yoffset, sp.scaley), 4);
                    if (!(sp.cstat & SPRITE_CENTRED)) key -= H / 2;
                    if (std::llabs(int64_t(key) - viewposz) < H / 2) key = viewposz;
                }
                visiblespritezkey[i] = key;
            }
            for (int32_t h = first + 1; h < end; h++)
                for (int32_t m = first; m < h; m++)
                    if (std::llabs(int64_t(visiblespritezkey[h]) - viewposz) <
                        std::llabs(int64_t(visiblespritezkey[m]) - viewposz))
                        exchange(m, h);
            // Running after the height pass, this makes status the stronger key. The height order
            // stands as it is where the whole group has one status.
            for (int32_t h = first + 1; h < end; h++)
                for (int32_t m = first; m < h; m++)
                    if (visiblespriteorder[h]->status < visiblespriteorder[m]->status) exchange(m, h);
        }
        first = end;
    }

    lockframe();
    if (rendermode == 0 && framebuffer)
        viewframestart = framebuffer + int64_t(framepitch) * viewtop + viewleft;
    else if (rendermode == 0)
        viewframestart = nullptr;
    // This local hides the global wall array for the rest of the function, hence ::walls below.
    int32_t walls = std::clamp(maskedwallcount, 0, MAXSCANS);
    maskedwallcount = walls;
    // Far to near order is kept per pixel by the deferred drawing.
    if (rendermode == 0) begindeferreddrawing();

    // Opaque sprites and walls are drawn at once and removed, leaving only those that need
    // sorting. The rest move down in order, and the counts change after each loop because the draw
    // functions check their index against them.
    if (rendermode == 3) {
        int32_t kept = 0;
        for (int32_t i = 0; i < count; i++) {
            const spriterecord& sp = *visiblespriteorder[i];
            if (!(sp.cstat & SPRITE_TRANSLUCENT) && drawnunordered(sp.picnum, sp.pal)) {
                rendervisiblesprite(i);
                continue;
            }
            visiblespriteorder[kept] = visiblespriteorder[i];
            visiblespritedepth[kept] = visiblespritedepth[i];
            visiblespritex[kept] = visiblespritex[i];
            kept++;
        }
        count = visiblespriteordercount = kept;
        kept = 0;
        for (int32_t m = 0; m < walls; m++) {
            const wallrecord& wall = ::walls[scanwalls[maskedwalls[m]]];
            if (!(wall.cstat & WALL_TRANSLUCENT) && drawnunordered(wall.maskpicnum, wall.pal)) {
                rendermaskedwall(m);
                continue;
            }
            maskedwalls[kept++] = maskedwalls[m];
        }
        walls = maskedwallcount = kept;
    }

    // Far to near: a sprite beyond the nearest masked wall's line is drawn
    // before it, with every sprite behind that wall within its columns.
    static uint8_t drawn[MAXVISIBLESPRITES];
    while (count > 0) {
        if (maskedwallcount == 0) {
            for (int32_t i = count - 1; i >= 0; i--) rendervisiblesprite(i);
            count = 0;
            break;
        }
        int32_t m = maskedwallcount - 1, z = maskedwalls[m], w = scanwalls[z];
        const spriterecord& last = *visiblespriteorder[count - 1];
        // The farthest sprite is behind the last masked wall's line, so it is drawn before that
        // wall and the same wall is tried against the next sprite.
        if (wallside(w, last.x, last.y) < 0) {
            rendervisiblesprite(count - 1);
            visiblespriteordercount = --count;
            continue;
        }
        // The farthest sprite is in front of this wall, but nearer ones may still be behind it
        // where the wall runs at an angle. Those within its columns are drawn first, then the
        // wall, then the list is closed up in order.
        for (int32_t i = count - 2; i >= 0; i--) {
            drawn[i] = 0;
            int32_t column = visiblespritex[i] >> 8;
            const spriterecord& sp = *visiblespriteorder[i];
            if (column >= scanx1[z] && column <= scanx2[z] && wallside(w, sp.x, sp.y) < 0) {
                rendervisiblesprite(i);
                drawn[i] = 1;
            }
        }
        drawn[count - 1] = 0;
        int32_t kept = 0;
        for (int32_t i = 0; i < count; i++) {
            if (drawn[i]) continue;
            visiblespriteorder[kept] = visiblespriteorder[i];
            visiblespritedepth[kept] = visiblespritedepth[i];
            visiblespritex[kept] = visiblespritex[i];
            kept++;
        }
        count = visiblespriteordercount = kept;
        rendermaskedwall(m);
        maskedwallcount--;
    }
    // The sprites are gone, so the remaining walls are drawn from the end of their list.
    while (maskedwallcount > 0) {
        rendermaskedwall(maskedwallcount - 1);
        maskedwallcount--;
    }
    visiblespriteordercount = 0;
    visiblespritecount = 0;
    // Deferred drawing has to finish while the frame is still locked, since its columns point into
    // the frame buffer.
    finishdeferreddrawing();
    unlockframe();
}
