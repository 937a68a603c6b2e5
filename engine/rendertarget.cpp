// PLACEHOLDER until mirror views and drawing into a tile are built; see rendertarget.h.
#include "engine/rendertarget.h"

#include <vector>

#include "engine/drawers.h"
#include "engine/engine.h"
#include "engine/tiles.h"
#include "platform/video.h"

uint8_t mirrorpending = 0;

namespace {
struct target {
    uint8_t* frame;
    int32_t pitch, left, top, right, bottom, mode, tile, width, height;
    std::vector<int16_t> tops, bottoms;
};
std::vector<target> targets;
}  // namespace

void rendertotile(int32_t tile, int32_t xsize, int32_t ysize) {
    if (tile < 0 || tile >= MAXTILES || !tilepixels[tile] || xsize < 1 || ysize < 1 || ysize > MAXXDIM ||
        int64_t(xsize) * ysize > int64_t(tilewidths[tile]) * tileheights[tile])
        return;
    target t{framebuffer, framepitch, viewleft, viewtop, viewright, viewbottom, rendermode, tile,
             targetwidth, targetheight, {}, {}};
    for (int32_t x = viewleft; x <= viewright && x < MAXXDIM; x++) {
        t.tops.push_back(columntop[x]);
        t.bottoms.push_back(columnbottom[x]);
    }
    targets.push_back(std::move(t));
    framebuffer = tilepixels[tile];
    framepitch = drawerpitch = ysize;
    for (int32_t i = 0; i <= xsize && i <= MAXYDIM; i++) rowoffsets[i] = i * ysize;
    targetwidth = ysize;  // what the drawing routines clip to
    targetheight = xsize;
    tilewidths[tile] = int16_t(xsize);
    tileheights[tile] = int16_t(ysize);
    rendermode = 0;
    drawingoffscreen = 1;
    setviewwindow(0, 0, ysize - 1, xsize - 1);
    setviewaspect(65536, 65536);
}

void rendertoscreen() {
    if (targets.empty()) return;
    target t = std::move(targets.back());
    targets.pop_back();
    if (targets.empty()) {
        rendermode = t.mode;
        drawingoffscreen = 0;
    }
    setviewwindow(t.left, t.top, t.right, t.bottom);
    for (int32_t x = t.left, i = 0; x <= t.right && x < MAXXDIM; x++, i++) {
        columntop[x] = t.tops[size_t(i)];
        columnbottom[x] = t.bottoms[size_t(i)];
    }
    framebuffer = t.frame;
    framepitch = drawerpitch = t.pitch;
    targetwidth = t.width;
    targetheight = t.height;
    for (int32_t i = 0; i <= screenheight && i <= MAXYDIM; i++) rowoffsets[i] = i * framepitch;
}
