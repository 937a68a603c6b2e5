// Texture precaching and the tile preview; see precache.h.
#include "glrender/precache.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/palette.h"
#include "engine/screen.h"
#include "engine/tiles.h"
#include "glrender/glapi.h"
#include "glrender/glstate.h"
#include "glrender/models.h"
#include "glrender/textures.h"
#include "platform/video.h"

// Queues tile textures for loading ahead of use, loads model skins at once, and draws a single
// tile as a flat preview. Requests gather through polyprecachetile, polyprecachestep then works
// them off a part at a time, and polyprecachereset drops them. The preview is independent of that
// queue: it finds and loads its own texture when called.
int32_t polyprecachetile(int32_t tile, int32_t kind) {
    if (rendermode != 3 || !palettemaps[0] || tile < 0 || tile >= MAXTILES) return 0;
    int32_t flags = (kind & 1) | (usehightile ? 2 : 0);
    int32_t count = pthprecacherequest(tile, flags);
    if (kind == 0 || !modelsinited) return count;
    int32_t model = tilemodelmap[tile].model;
    // A tile can name a model whose slot is null after deletion, so index and pointer are both
    // checked before use.
    if (model < 0 || model >= int32_t(modellist.size()) || !modellist[size_t(model)]) return count;
    modelrec* m = modellist[size_t(model)];
    if (m->kind == 3) {
        md3model* md3 = static_cast<md3model*>(m);
        // MD3 skins are chosen per surface, so each surface is fetched; an MD2 model needs only
        // surface 0, and voxel models fetch nothing here.
        for (size_t s = 0; s < md3->surfaces.size(); s++) fetchmodelskin(md3, 0, 0, int32_t(s));
    } else if (m->kind == 2) {
        fetchmodelskin(static_cast<md2model*>(m), 0, 0, 0);
    }
    return count;
}

int32_t polyprecachestep(int32_t* done, int32_t* total) { return pthprecachestep(done, total); }

void polyprecachereset() { pthprecachereset(); }

// Sets no matrix, so the caller's must already map vertex units to screen pixels. A result of 0
// also covers the cases where nothing could be drawn.
int32_t polydrawtilepreview(int32_t x, int32_t y, int32_t tile, int32_t size) {
    if (rendermode != 3 || graphicsmodestate != 200) return -1;
    if (tile < 0 || tile >= MAXTILES) return 0;
    int32_t w = tilewidths[tile], h = tileheights[tile];
    if (w <= 0 || h <= 0) return 0;
    // The longer side becomes size and the other keeps the proportion, at least 1 pixel: 128 x 32
    // in size 64 becomes 64 x 16. Smaller tiles are not enlarged, and a size of 0 or less means no
    // limit.
    if (size > 0 && (w > size || h > size)) {
        if (w >= h) {
            h = std::max(1, int32_t(int64_t(h) * size / w));
            w = size;
        } else {
            w = std::max(1, int32_t(int64_t(w) * size / h));
            h = size;
        }
    }
    pth* header = pthfind(tile, 0, 0, 1 | (usehightile ? 2 : 0), 1);
    if (!header || !pthload(header)) return 0;
    while (header->fallback) header = header->fallback;
    pthpic* pic = header->pic[0];
    if (!pic || pic->sizx <= 0 || pic->sizy <= 0) return 0;

    // Only the picture's part of a padded texture is shown: 48 texels of 64 end at 0.75.
    float su = float(pic->tsizx) / float(pic->sizx), sv = float(pic->tsizy) / float(pic->sizy);
    float x0 = float(x), y0 = float(y), x1 = float(x + w), y1 = float(y + h);
    glapi.glDisable(GL_ALPHA_TEST);
    if (pic->flags & 8) {
        // See-through texels show palette colour 255 beneath them.
        uint8_t rgb[3];
        // Without hardware gamma the brightness has to be in the colour itself, so it goes through
        // the gamma table.
        for (int32_t c = 0; c < 3; c++)
            rgb[c] = hardwaregamma ? currentpalette[255][c] : gammatables[std::clamp(brightness, 0, 15)][currentpalette[255][c]];
        glapi.glDisable(GL_TEXTURE_2D);
        glapi.glDisable(GL_BLEND);
        glapi.glColor4ub(rgb[0], rgb[1], rgb[2], 255);
        glapi.glBegin(GL_TRIANGLE_FAN);
        glapi.glVertex2f(x0, y0);
        glapi.glVertex2f(x1, y0);
        glapi.glVertex2f(x1, y1);
        glapi.glVertex2f(x0, y1);
        glapi.glEnd();
    }
    // Needed after the backing rectangle, which switched texturing and blending off; the tile is
    // then blended over it.
    glapi.glEnable(GL_TEXTURE_2D);
    glapi.glEnable(GL_BLEND);
    glapi.glBindTexture(GL_TEXTURE_2D, pic->glpic);
    glapi.glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glapi.glBegin(GL_TRIANGLE_FAN);
    glapi.glTexCoord2f(0.0f, 0.0f);
    glapi.glVertex2f(x0, y0);
    glapi.glTexCoord2f(su, 0.0f);
    glapi.glVertex2f(x1, y0);
    glapi.glTexCoord2f(su, sv);
    glapi.glVertex2f(x1, y1);
    glapi.glTexCoord2f(0.0f, sv);
    glapi.glVertex2f(x0, y1);
    glapi.glEnd();
    return 0;
}
