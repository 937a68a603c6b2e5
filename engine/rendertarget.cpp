// Mirror views and drawing the world into a tile.
#include "engine/rendertarget.h"

#include <algorithm>

#include "engine/drawers.h"
#include "engine/engine.h"
#include "engine/geometry.h"  // vectorangle
#include "engine/internal.h"
#include "engine/screen.h"
#include "engine/sectorscan.h"
#include "engine/tiles.h"
#include "engine/world.h"
#include "platform/video.h"

// Reflects the camera in a mirror wall and flips the finished picture to match, and redirects
// drawing into a tile's pixels. A mirror view is bracketed by two calls: beginmirror computes the
// camera and raises mirrorpending, and finishmirror flips columns if the flag has been cleared by
// then, otherwise it just lowers it. rendertotile pushes the target, view window and column limits
// on a small stack and points the shared frame variables at the tile; rendertoscreen pops the
// latest level, so successful calls must be paired.
uint8_t mirrorpending;

namespace {

// One level of rendertotile: the target it replaced.
struct savedtarget {
    uint8_t* frame;
    int32_t framepitch, drawerpitch;
    int32_t targetwidth, targetheight;
    int32_t left, top, right, bottom;
    int32_t viewrange, yxratio;
    int16_t tops[MAXXDIM], bottoms[MAXXDIM];  // column limits of the window's columns
    int32_t rows;                             // rows of the row table this level rewrote
};
constexpr int32_t MAXTARGETLEVELS = 4;
savedtarget levels[MAXTARGETLEVELS];
int32_t levelcount;
int32_t firstrendermode, firsttile;

}  // namespace

void beginmirror(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t horizon, int32_t wall, int32_t sector,
                 int32_t* mx, int32_t* my, int32_t* mangle) {
    (void)z, (void)horizon, (void)sector;
    if (wall < 0 || wall >= wallcount) return;
    const wallrecord& a = walls[wall];
    const wallrecord& b = walls[a.nextpoint];
    int32_t dx = b.x - a.x, dy = b.y - a.y;
    int32_t n = dx * dx + dy * dy;
    if (n == 0) return;
    // Twice the camera's projection on the wall, still scaled by the squared length n, which the
    // divisions below remove. For a wall from (0, 0) to (100, 0) and a camera at (30, 40), l2 is
    // 6000 and n 10000, giving the mirrored point (30, -40).
    int32_t l2 = ((x - a.x) * dx + (y - a.y) * dy) * 2;
    *mx = int32_t(uint32_t(uint64_t((int64_t(dx) * l2) / n))) + 2 * a.x - x;
    *my = int32_t(uint32_t(uint64_t((int64_t(dy) * l2) / n))) + 2 * a.y - y;
    *mangle = (2 * vectorangle(dx, dy) - angle) & 2047;
    mirrorpending = 1;
}

void finishmirror() {
    if (rendermode != 0) return;
    if (mirrorpending) {  // no world view took the mirror camera
        mirrorpending = 0;
        return;
    }
    const int32_t width = viewright - viewleft + 1;
    if (mirrorminx > 0) mirrorminx--;
    if (mirrormaxx < width - 2) mirrormaxx++;
    if (mirrormaxx < mirrorminx) return;
    const int32_t n = mirrormaxx - mirrorminx;
    // Columns mirrorminx to mirrormaxx land reversed from here on. In a view 320 wide, columns 100
    // to 149 go to 170 to 219. The two ranges can overlap, so each row passes through a copy.
    const int32_t destination = width - 1 - mirrormaxx;
    if (mirrorminx < 0 || destination < 0) return;
    const int32_t top = std::max(mirrortop, 0), bottom = std::min(mirrorbottom, viewheight);
    lockframe();
    if (framebuffer) {
        uint8_t copy[MAXXDIM + 1];
        for (int32_t row = top; row < bottom; row++) {
            uint8_t* line = framebuffer + rowoffsets[viewtop + row] + viewleft;
            // The copy starts one column right of the mirror's left edge; its
            // last column can lie one past the view, so it is read from the view's edge.
            for (int32_t k = 0; k <= n; k++) copy[k] = line[std::min(mirrorminx + 1 + k, width - 1)];
            // The last entry was read one column past mirrormaxx, outside the mirror, so its
            // neighbour is repeated instead.
            if (n > 0) copy[n] = copy[n - 1];
            for (int32_t k = 0; k <= n; k++) line[destination + k] = copy[n - k];
            tichandler();
        }
    }
    unlockframe();
}

void rendertotile(int32_t tile, int32_t xsize, int32_t ysize) {
    drawheldback();
    if (levelcount >= MAXTARGETLEVELS) return;
    if (tile < 0 || tile >= MAXTILES || !tilepixels[tile]) return;
    // The limits are crossed because the view is transposed: xsize becomes its height and ysize
    // its width.
    if (xsize < 1 || ysize < 1 || xsize > MAXYDIM || ysize > MAXXDIM) return;

    savedtarget& level = levels[levelcount];
    // Render mode and texture discarding concern the outermost level alone, so nested levels leave
    // these two values as they are.
    if (levelcount == 0) {
        firstrendermode = rendermode;
        firsttile = tile;
    }
    level.frame = framebuffer;
    level.framepitch = framepitch;
    level.drawerpitch = drawerpitch;
    level.targetwidth = targetwidth;
    level.targetheight = targetheight;
    level.left = viewleft, level.top = viewtop, level.right = viewright, level.bottom = viewbottom;
    level.viewrange = viewrange, level.yxratio = yxratio;
    for (int32_t x = viewleft; x <= viewright && x < MAXXDIM; x++) {
        level.tops[x] = columntop[x];
        level.bottoms[x] = columnbottom[x];
    }
    level.rows = xsize;
    levelcount++;

    // Tile columns are the view's rows: ysize bytes from one to the next.
    framebuffer = tilepixels[tile];
    // With ysize 64, view column 5 of row 2 is byte 2 * 64 + 5 = 133, which is row 5 of tile
    // column 2.
    framepitch = ysize;
    setupdrawerpitch(ysize);
    for (int32_t i = 0; i <= xsize; i++) rowoffsets[i] = i * ysize;
    tilewidths[tile] = int16_t(xsize);
    tileheights[tile] = int16_t(ysize);
    targetwidth = ysize;
    targetheight = xsize;
    rendermode = 0;
    drawingoffscreen = 1;
    setviewwindow(0, 0, ysize - 1, xsize - 1);
    setviewaspect(65536, 65536);
}

void rendertoscreen() {
    drawheldback();
    if (levelcount == 0) return;
    const savedtarget& level = levels[--levelcount];
    if (levelcount == 0) {
        rendermode = firstrendermode;
        // The tile's pixels have changed, so its textures of both kinds are marked for every
        // palette.
        discardtiletextures(firsttile, -1, 0x11);
        drawingoffscreen = 0;
    }
    targetwidth = level.targetwidth;
    targetheight = level.targetheight;
    setviewwindow(level.left, level.top, level.right, level.bottom);
    if (level.viewrange != 0 && level.yxratio != 0) setviewaspect(level.viewrange, level.yxratio);
    // Comes after setviewwindow so that the saved limits win over whatever that call leaves in the
    // columns.
    for (int32_t x = level.left; x <= level.right && x < MAXXDIM; x++) {
        columntop[x] = level.tops[x];
        columnbottom[x] = level.bottoms[x];
    }
    framebuffer = level.frame;
    framepitch = level.framepitch;
    setupdrawerpitch(level.drawerpitch);
    // Inclusive, as in rendertotile, which wrote rows + 1 entries.
    for (int32_t i = 0; i <= level.rows; i++) rowoffsets[i] = i * level.drawerpitch;
}
