// Screen tiles, HUD models and text; see screentiles.h.
#include "glrender/screentiles.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/engine.h"
#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/screen.h"
#include "engine/tiles.h"
#include "glrender/glapi.h"
#include "glrender/glstate.h"
#include "glrender/models.h"
#include "glrender/polydraw.h"
#include "glrender/polyrender.h"
#include "glrender/softpoly.h"
#include "platform/font8x8.h"
#include "platform/glcaps.h"
#include "platform/video.h"

// Draws pictures and text over the screen. A tile goes first to drawhudmodel, and the flat path
// runs when that returns false: it scales the position, builds four corners and their texture
// planes, cuts them to the clip rectangle and passes the polygon to polydrawpoly. Both paths hand
// their settings over in the renderer's shared globals, so each saves those beforehand and puts
// them back after the draw. Text is drawn in GL alone, from a font texture built on first use and
// kept.
int32_t polyhuddepthframe = -1;

namespace {

// The palette colour through the brightness curve unless the display gamma is ours.
void palettecolour(int32_t index, uint8_t rgb[3]) {
    // The mask keeps the lookup in range for a background of -1 too, which reads entry 255;
    // polyprinttext then leaves that colour unused.
    index &= 255;
    for (int32_t c = 0; c < 3; c++) {
        uint8_t v = currentpalette[index][c];
        rgb[c] = hardwaregamma ? v : gammatables[std::clamp(brightness, 0, 15)][v];
    }
}

// The font texture: the 8x8 font in rows 0-63, the small font in rows 64-127,
// 32 x 8 cells of 8 x 8 each. False when it cannot be made.
bool makefonttexture() {
    if (polyfonttexture) return true;
    if (!glapi.glGenTextures) return false;
    GLuint name = 0;
    glapi.glGenTextures(1, &name);
    uint8_t* texels = static_cast<uint8_t*>(std::calloc(256 * 128, 1));
    // Either the texture name or the buffer may be missing, so the one that was obtained is
    // released before giving up.
    if (!name || !texels) {
        if (name) glapi.glDeleteTextures(1, &name);
        std::free(texels);
        return false;
    }
    for (int32_t g = 0; g < 256; g++) {
        // Glyph 65 lands in column 1, row 2 of the cells: cx = 8, cy = 16.
        int32_t cx = (g % 32) * 8, cy = (g / 32) * 8;
        for (int32_t r = 0; r < 8; r++)
            for (int32_t c = 0; c < 8; c++)
                if (font8x8[size_t(g)][size_t(r)] & (0x80 >> c)) texels[(cy + r) * 256 + cx + c] = 255;
        // The small glyph sits inside its 8 x 8 source: rows 1 to 6, and four columns starting at
        // bit 0x20. It is moved to the top left corner of its cell, which is why polyprinttext can
        // start both fonts at the cell's corner.
        for (int32_t r = 0; r < 6; r++)
            for (int32_t c = 0; c < 4; c++)
                if (smallfont[size_t(g)][size_t(r + 1)] & (0x20 >> c)) texels[(64 + cy + r) * 256 + cx + c] = 255;
    }
    glapi.glBindTexture(GL_TEXTURE_2D, name);
    // An alpha-only texture carries the glyph's shape, and the colour comes from glColor4ub, so
    // one texture serves text of any colour.
    glapi.glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, 256, 128, 0, GL_ALPHA, GL_UNSIGNED_BYTE, texels);
    // Only level 0 is uploaded. GL's default minifying filter expects mipmaps and would leave the
    // texture incomplete.
    glapi.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glapi.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    std::free(texels);
    polyfonttexture = name;
    return true;
}

// Keeps the side of an axis-aligned bound: coordinate axis (0 x, 1 y) at
// least bound (keepabove) or at most bound. n points in, the count out.
int32_t clipaxis(double* x, double* y, int32_t n, int32_t axis, double bound, bool keepabove) {
    // One pass of the loop can add two points, so stopping at 14 keeps the count within 16. The
    // result is written back into x and y, which must have room for the added points.
    double ox[16], oy[16];
    int32_t m = 0;
    for (int32_t i = 0; i < n && m < 14; i++) {
        int32_t j = (i + 1) % n;
        double a = axis ? y[i] : x[i], b = axis ? y[j] : x[j];
        bool ina = keepabove ? a >= bound : a <= bound, inb = keepabove ? b >= bound : b <= bound;
        if (ina) ox[m] = x[i], oy[m++] = y[i];
        if (ina != inb) {
            // One end is inside and the other outside, so a and b differ and the division is
            // defined. With bound 0, a = -10 and b = 30, t is 0.25.
            double t = (bound - a) / (b - a);
            ox[m] = x[i] + (x[j] - x[i]) * t;
            oy[m++] = y[i] + (y[j] - y[i]) * t;
        }
    }
    std::memcpy(x, ox, sizeof(double) * size_t(m));
    std::memcpy(y, oy, sizeof(double) * size_t(m));
    return m;
}

// The plane of a value given at three corners.
void planethrough(const double* x, const double* y, const double* v, double* stepx, double* stepy, double* base) {
    double ax = x[1] - x[0], ay = y[1] - y[0], bx = x[2] - x[0], by = y[2] - y[0];
    // Twice the signed area of the triangle. It is zero when the corners lie on one line, as at
    // zoom 0, and the plane then becomes the constant v[0].
    double det = ax * by - bx * ay;
    if (det == 0.0) {
        *stepx = *stepy = 0.0;
        *base = v[0];
        return;
    }
    // Solves for the two slopes by Cramer's rule. Corners (0,0), (10,0), (0,20) with values 0, 5,
    // 0 give stepx = 5 * 20 / 200 = 0.5 and stepy = 0.
    double dv1 = v[1] - v[0], dv2 = v[2] - v[0];
    *stepx = (dv1 * by - dv2 * ay) / det;
    *stepy = (ax * dv2 - bx * dv1) / det;
    *base = v[0] - *stepx * x[0] - *stepy * y[0];
}

// The full-screen projection of the screen-tile and HUD vertex form.
void loadscreenprojection() {
    // Replaces whichever matrix is current, so GL_PROJECTION must be selected first. Element 11
    // copies z into w, which makes GL divide x and y by depth; element 5 stretches y by the
    // screen's shape, 1.6 for 320 x 200.
    float m[16] = {};
    m[0] = 1.0f;
    m[5] = float(screenwidth) / float(std::max(screenheight, 1));
    m[10] = 1.0001f;
    m[11] = 1.0f;
    m[14] = -0.0001f;
    glapi.glLoadMatrixf(m);
}

// A full turn is 2048 steps and the mask wraps negative angles too: -1 reads entry 2047. The
// cosine is the same table a quarter turn, 512 steps, ahead.
double sine(int32_t angle) { return sinetable[angle & 2047]; }
double cosine(int32_t angle) { return sinetable[(angle + 512) & 2047]; }

// A tile bound to a model with a HUD placement in the table the flags pick
// is drawn as that model; true when it was handled (drawn or hidden).
bool drawhudmodel(int32_t sx, int32_t sy, int32_t zoom, int32_t angle, int32_t tile, int32_t shade, int32_t pal,
                  int32_t flags, int32_t hudmodelid) {
    if (rendermode != 3 || !usemodels || !modelsinited) return false;
    const tilemodel& tm = tilemodelmap[tile];
    if (tm.model < 0 || tm.frame < 0) return false;
    const hudplacement& p = tilehudplace[(flags & 4) ? 1 : 0][tile];
    // An angle of zero marks an entry without a placement, and the tile is then drawn flat.
    if (p.angle == 0) return false;
    // A hidden tile counts as handled; returning false would bring up the flat picture instead.
    if (p.flags & 1) return true;
    if (!glapi.glBegin) return true;

    const double savedpitchsin = polypitchsin, savedpitchcos = polypitchcos;
    const double savedrollcos = polyrollcos, savedrollsin = polyrollsin, savedaspect = polyaspect;
    const int32_t savedrange = viewrange, savedshade = drawshade, savedpal = drawpal, savedflags = drawflags;
    // The divisor is 2^30: 16 fraction bits of the zoom and 14 of the sine table. A table value of
    // 16384 at zoom 65536 gives 1.0.
    const double c = cosine(angle) * zoom / 1073741824.0, s = sine(angle) * zoom / 1073741824.0;
    polypitchsin = 0.0;
    polypitchcos = 1.0;
    polyrollcos = c;
    polyrollsin = s;
    polyaspect = 1.0;
    viewrange = 65536;
    drawshade = shade;
    drawpal = pal;

    double X = p.xadd, Y = p.yadd, Z = p.zadd;
    // With placement flag 2 the model stays at its own offsets and ignores the tile's screen
    // position.
    if (!(p.flags & 2)) {
        double px = sx / 65536.0, py = sy / 65536.0;
        if (flags & 16) {
            double k = ((flags & 8) && !(flags & 2)) ? 1.0 : xyratio / 65536.0;
            double ox = tilewidths[tile] / 2 + int8_t((tileanims[tile] >> 8) & 255);
            double oy = tileheights[tile] / 2 + int8_t((tileanims[tile] >> 16) & 255);
            px += oy * s * k - ox * c * k;
            py -= ox * s + oy * c;
        }
        // Turns the position into half-screens, so that the centre becomes 1 and subtracting 1
        // below makes it 0. In the 320 x 200 screen, x = 240 gives 1.5 and so adds 0.5.
        if (flags & 2) {
            px /= 160.0;
            py /= 100.0;
        } else {
            px /= std::max(screenwidth / 2, 1);
            py /= std::max(screenheight / 2, 1);
        }
        X += px - 1.0;
        Y += py - 1.0;
    }
    if (flags & 4) {
        X = -X;
        Y = -Y;
    }
    spriterecord copy{};
    // Z runs along the view direction and X across it, so the model turns with the camera and
    // keeps its place on screen. Facing along x, a Z of 0.5 puts it 8192 units ahead of the
    // camera.
    copy.x = int32_t((polycos * Z - polysin * X) * 16384.0 + viewposx);
    copy.y = int32_t((polysin * Z + polycos * X) * 16384.0 + viewposy);
    copy.z = int32_t(Y * 16384.0 * 0.8 + viewposz);
    copy.picnum = int16_t(tile);
    copy.shade = int8_t(shade);
    copy.pal = uint8_t(pal);
    copy.scalex = copy.scaley = 32;
    copy.ang = int16_t(p.angle + viewangle);
    // Only the 256 HUD entries past the sprites' own hold HUD animation state.
    copy.parent = int16_t(hudmodelid >= 0 && hudmodelid < 256 ? hudmodelid + MAXSPRITES : -1);
    // Translates the tile flags into the model's: 1 stays, 4 becomes 8 and 32 becomes 0x200. Flags
    // 37 give 0x209.
    drawflags = (flags & 1) | ((flags & 4) ? 8 : 0) | ((flags & 32) ? 0x200 : 0);

    glapi.glMatrixMode(GL_PROJECTION);
    if ((flags & 2) && !(flags & 8)) {
        // GL counts rows from the bottom, so the lower edge is flipped. With ydim 480 and
        // viewbottom 399 the viewport starts at row 80.
        glapi.glViewport(viewleft, ydim - viewbottom - 1, viewright - viewleft + 1, viewbottom - viewtop + 1);
        polyloadviewprojection();
    } else {
        glapi.glViewport(0, 0, xdim, ydim);
        polyviewleft = -1.0f;
        loadscreenprojection();
    }
    // The GL projection now belongs to neither the view nor the 2D drawing:
    // both set theirs again.
    polyviewleft = -1.0f;
    polyviewtop = 0.0f;
    glapi.glMatrixMode(GL_MODELVIEW);
    glapi.glLoadIdentity();
    if (p.flags & 8) {
        glapi.glDisable(GL_DEPTH_TEST);
    } else {
        glapi.glEnable(GL_DEPTH_TEST);
        // The depth buffer is cleared for the first depth-tested HUD model of a frame and then
        // left alone. The world no longer hides these models, while several of them in one frame
        // still hide each other correctly.
        if (framecount != polyhuddepthframe) {
            glapi.glClear(GL_DEPTH_BUFFER_BIT);
            polyhuddepthframe = framecount;
        }
    }
    modeldrawbykind(&copy);

    polypitchsin = savedpitchsin, polypitchcos = savedpitchcos;
    polyrollcos = savedrollcos, polyrollsin = savedrollsin, polyaspect = savedaspect;
    viewrange = savedrange, drawshade = savedshade, drawpal = savedpal, drawflags = savedflags;
    return true;
}

}  // namespace

void polydrawscreentile(int32_t sx, int32_t sy, int32_t zoom, int32_t angle, int32_t tile, int32_t shade, int32_t pal,
                        int32_t flags, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t hudmodelid) {
    // A tile number out of range is drawn as tile 0 rather than dropped. This must come before the
    // size tables are read.
    if (tile < 0 || tile >= MAXTILES) tile = 0;
    if (rendermode == 0 || tilewidths[tile] <= 0 || tileheights[tile] <= 0) return;
    if (drawhudmodel(sx, sy, zoom, angle, tile, shade, pal, flags, hudmodelid)) return;
    const bool gl = rendermode == 3;
    if (gl && !glapi.glBegin) return;
    if (!gl && !framebuffer) return;

    // The early returns all lie above this point, so from here on the code must reach the
    // restoring lines at the end.
    const int16_t savedtile = drawtile;
    const int32_t savedshade = drawshade, savedpal = drawpal;
    uint8_t* const savedstart = viewframestart;
    const int32_t savedwidth = viewwidth, savedheight = viewheight;
    const double savedhalfx = polyhalfx, savedrhalfx = polyrhalfx, savedsigned = polyrhalfxsigned;
    const double savedhalfy = polyhalfy, savedpitchsin = polypitchsin, savedpitchcos = polypitchcos;
    const double savedrollcos = polyrollcos, savedrollsin = polyrollsin;
    drawtile = int16_t(tile);
    drawshade = shade;
    drawpal = pal;
    polyhalfx = screenwidth / 2;
    polyrhalfx = polyrhalfxsigned = 1.0 / (std::max(polyhalfx, 1.0) * 1024.0);
    polyhalfy = screenheight / 2;
    viewframestart = framebuffer;
    viewwidth = screenwidth;
    viewheight = screenheight;
    // No pitch and no roll: the corners computed below are already screen pixels and must not be
    // turned again.
    polypitchsin = polyrollsin = 0.0;
    polypitchcos = polyrollcos = 1.0;

    if (gl) {
        glapi.glViewport(0, 0, xdim, ydim);
        polyviewleft = -1.0f;
        glapi.glMatrixMode(GL_PROJECTION);
        // Pushed here and popped after the draw, so the projection in force before the call comes
        // back.
        glapi.glPushMatrix();
        loadscreenprojection();
        glapi.glMatrixMode(GL_MODELVIEW);
        glapi.glLoadIdentity();
        glapi.glDisable(GL_DEPTH_TEST);
        glapi.glDisable(GL_ALPHA_TEST);
        glapi.glEnable(GL_TEXTURE_2D);
    }

    // Flag 64 wins over translucency, and 32 counts only together with 1: flags 1 give
    // POLY_TRANS66, 33 give POLY_TRANS33, and 32 alone stays masked.
    int32_t method = (flags & 64) ? POLY_OPAQUE : !(flags & 1) ? POLY_MASKED : (flags & 32) ? POLY_TRANS33 : POLY_TRANS66;
    method |= POLY_CLAMP;
    const int32_t width = tilewidths[tile], height = tileheights[tile];
    double ox = 0.0, oy = 0.0;
    if (!(flags & 16)) {
        // The pivot, measured from the tile's top left corner. The tile's offsets are signed
        // bytes: a width of 64 with the byte 0xFE gives 32 - 2 = 30. With flag 16 the pivot stays
        // at the corner itself.
        ox = width / 2 + int8_t((tileanims[tile] >> 8) & 255);
        oy = height / 2 + int8_t((tileanims[tile] >> 16) & 255);
    }
    if (flags & 4) oy = height - oy;

    // 64 bits are needed: an x of 320 on a screen 1920 wide gives 160 * 65536 * 1920, about 20
    // billion, before the division.
    int64_t x = sx, y = sy, z = zoom;
    if (flags & 2) {
        const int64_t t = std::max<int64_t>((int64_t(pixelratio) * 200) >> 16, 1);
        int64_t scale;
        if (!(flags & 8)) {
            if (!screenwide) {
                scale = viewscale;
                // viewwidth already holds the screen's width by now, so the view's own width must
                // come from savedwidth. The last term is the middle of the clip rectangle in
                // 16.16: x1 = 0 and x2 = 319 give 160.5.
                x = (x - 160 * 65536) * savedwidth / 320 + int64_t(x1 + x2 + 2) * 32768;
            } else {
                scale = viewheightscale;
                x = (x - 160 * 65536) * savedheight / t + int64_t(x1 + x2 + 2) * 32768;
            }
            y = (((y - 100 * 65536) * scale) >> 16) + int64_t(y1 + y2 + 2) * 32768;
        } else {
            if (!screenwide) {
                // Flag 8 scales to the whole screen and centres on it instead of on the clip
                // rectangle. At width 640, x = 80 gives -160 + 320.5 = 160.5.
                scale = int64_t(yxratio) * screenwidth / 320;
                x = (x - 160 * 65536) * screenwidth / 320 + int64_t(screenwidth + 1) * 32768;
            } else {
                scale = int64_t(yxratio) * screenheight / t;
                x = (x - 160 * 65536) * screenheight / t + int64_t(screenwidth + 1) * 32768;
            }
            y = (((y - 100 * 65536) * scale) >> 16) + int64_t(screenheight + 1) * 32768;
        }
        z = (z * scale) >> 16;
    }

    const double c = cosine(angle) * double(z) / 1073741824.0, s = sine(angle) * double(z) / 1073741824.0;
    const double k = ((flags & 8) && !(flags & 2)) ? 1.0 : xyratio / 65536.0;
    const double cp = c * k, sp = s * k;
    double px[16], py[16];
    // Steps back from the pivot along the tile's turned axes to its top left corner; the others
    // follow clockwise, and corner 2 completes the parallelogram. A 64 x 32 tile, unturned at
    // scale 1 with its pivot (32,16) at (100,100), runs from (68,84) to (132,116).
    px[0] = double(x) / 65536.0 - ox * cp + oy * sp;
    py[0] = double(y) / 65536.0 - ox * s - oy * c;
    px[1] = px[0] + width * cp, py[1] = py[0] + width * s;
    px[3] = px[0] - height * sp, py[3] = py[0] + height * c;
    px[2] = px[1] + px[3] - px[0], py[2] = py[1] + py[3] - py[0];

    // Affine mapping through corners 0, 1 and 3.
    const double cx[3] = {px[0], px[1], px[3]}, cy[3] = {py[0], py[1], py[3]};
    // Mirroring swaps the texture rows and leaves the corners in order. The small margin keeps the
    // coordinate below the tile's size, within its last texel.
    const double top = (flags & 4) ? height - 0.0001 : 0.0, bottom = (flags & 4) ? 0.0 : height - 0.0001;
    const double u[3] = {0.0, width - 0.0001, 0.0}, v[3] = {top, top, bottom};
    polydstepx = polydstepy = 0.0;
    // A constant depth plane means no perspective, so the u and v planes hold plain texel
    // coordinates.
    polyd0 = 1.0;
    planethrough(cx, cy, u, &polyustepx, &polyustepy, &polyu0);
    planethrough(cx, cy, v, &polyvstepx, &polyvstepy, &polyv0);

    int32_t n = 4;
    n = clipaxis(px, py, n, 0, x1, true);
    // The rectangle includes its last pixel, hence the + 1. Fewer than three points means nothing
    // is left, and the remaining cuts and the draw are skipped.
    if (n >= 3) n = clipaxis(px, py, n, 0, x2 + 1.0, false);
    if (n >= 3) n = clipaxis(px, py, n, 1, y1, true);
    if (n >= 3) n = clipaxis(px, py, n, 1, y2 + 1.0, false);
    if (n >= 3) {
        if (gl && !glnofog) glapi.glDisable(GL_FOG);
        polywholetile = 0;
        polysoftdepthtest = 0;
        polydrawpoly(n, px, py, method);
        polysoftdepthtest = 1;
        if (gl && !glnofog) glapi.glEnable(GL_FOG);
    }

    if (gl) {
        glapi.glMatrixMode(GL_PROJECTION);
        glapi.glPopMatrix();
        glapi.glMatrixMode(GL_MODELVIEW);
    }
    drawtile = savedtile, drawshade = savedshade, drawpal = savedpal;
    viewframestart = savedstart, viewwidth = savedwidth, viewheight = savedheight;
    polyhalfx = savedhalfx, polyrhalfx = savedrhalfx, polyrhalfxsigned = savedsigned;
    polyhalfy = savedhalfy, polypitchsin = savedpitchsin, polypitchcos = savedpitchcos;
    polyrollcos = savedrollcos, polyrollsin = savedrollsin;
}

int polyprinttext(int32_t x, int32_t y, int16_t colour, int16_t backcolour, const char* text, int32_t font) {
    uint8_t fore[3], back[3];
    palettecolour(colour, fore);
    palettecolour(backcolour, back);
    if (rendermode != 3 || graphicsmodestate != 200 || !text) return -1;
    if (!makefonttexture()) return -1;

    // The 2D projection is set again: a mode change or a HUD model may have
    // left another one behind the flag that says it is set.
    polyviewtop = 0.0f;
    setgl2dview();
    glapi.glDisable(GL_ALPHA_TEST);
    glapi.glDisable(GL_FOG);
    // Text leaves the depth buffer untouched; writing is turned on again after the last glyph.
    glapi.glDepthMask(GL_FALSE);
    const bool small = font != 0;
    const int32_t height = small ? 6 : 8, width = small ? 4 : 8;
    const int32_t length = int32_t(std::strlen(text));
    // The background is one untextured quad behind the whole string, so it has to be drawn before
    // the glyphs.
    if (backcolour >= 0) {
        glapi.glDisable(GL_TEXTURE_2D);
        glapi.glColor4ub(back[0], back[1], back[2], 255);
        glapi.glBegin(GL_QUADS);
        glapi.glVertex2i(x, y);
        glapi.glVertex2i(x + length * width, y);
        glapi.glVertex2i(x + length * width, y + height);
        glapi.glVertex2i(x, y + height);
        glapi.glEnd();
    }
    glapi.glEnable(GL_TEXTURE_2D);
    glapi.glEnable(GL_BLEND);
    glapi.glBindTexture(GL_TEXTURE_2D, polyfonttexture);
    glapi.glColor4ub(fore[0], fore[1], fore[2], 255);
    // The glyph's share of the 256 x 128 texture: 8/256 by 8/128, or 4/256 by 6/128 for the small
    // font.
    const float du = small ? 1.0f / 64 : 1.0f / 32, dv = small ? 3.0f / 64 : 1.0f / 16;
    glapi.glBegin(GL_QUADS);
    for (int32_t i = 0; i < length; i++, x += width) {
        // Where char is signed, bytes above 127 would be negative without the cast and pick a cell
        // outside the texture. For glyph 65, u is 1/32 and v is 2/16, or 10/16 in the small font.
        int32_t g = uint8_t(text[i]);
        float u = float(g % 32) / 32.0f, v = float((small ? 8 : 0) + g / 32) / 16.0f;
        glapi.glTexCoord2f(u, v);
        glapi.glVertex2i(x, y);
        glapi.glTexCoord2f(u + du, v);
        glapi.glVertex2i(x + width, y);
        glapi.glTexCoord2f(u + du, v + dv);
        glapi.glVertex2i(x + width, y + height);
        glapi.glTexCoord2f(u, v + dv);
        glapi.glVertex2i(x, y + height);
    }
    glapi.glEnd();
    glapi.glDepthMask(GL_TRUE);
    return 0;
}
