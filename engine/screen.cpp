// Screen drawing.
#include "engine/screen.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/drawers.h"
#include "engine/engine.h"
#include "engine/fixedpoint.h"
#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/tiles.h"
#include "engine/world.h"
#include "platform/font8x8.h"
#include "platform/glapi.h"
#include "platform/osd.h"
#include "platform/video.h"

// Draws flat graphics over the view (tiles, text, lines, pixels, console glyphs, the fade), clears
// it and saves screenshots. Text, lines and single pixels take one of two paths: in render mode 3
// they become GL primitives in the projection of setgl2dview, otherwise palette indices are
// written between lockframe and unlockframe, clipped to the target and addressed through
// rowoffsets. Permanent tiles also enter a shared ring when there are several frame buffers. A
// screenshot runs from captured pixels through the encoder chosen by captureformat into a
// temporary file, which then receives the first free numbered name.
uint8_t captureformat = 0;
float viewrollangle = 0.0f;

namespace {

// The small font's glyphs, three pixels wide ('#' lit) and five rows high,
// drawn in rows 1 to 5 of the cell; the fourth column is the gap. Lower
// case letters use the capitals.
struct smallglyph {
    char code;
    const char* rows[5];
};

constexpr smallglyph kSmallGlyphs[] = {
    {'!', {".#.", ".#.", ".#.", "...", ".#."}},
    {'"', {"#.#", "#.#", "...", "...", "..."}},
    {'#', {"#.#", "###", "#.#", "###", "#.#"}},
    {'$', {".##", "##.", ".#.", ".##", "##."}},
    {'%', {"#..", "..#", ".#.", "#..", "..#"}},
    {'&', {".#.", "#.#", ".#.", "#.#", ".##"}},
    {'\'', {".#.", ".#.", "...", "...", "..."}},
    {'(', {"..#", ".#.", ".#.", ".#.", "..#"}},
    {')', {"#..", ".#.", ".#.", ".#.", "#.."}},
    {'*', {"...", "#.#", ".#.", "#.#", "..."}},
    {'+', {"...", ".#.", "###", ".#.", "..."}},
    {',', {"...", "...", "...", ".#.", "#.."}},
    {'-', {"...", "...", "###", "...", "..."}},
    {'.', {"...", "...", "...", "...", ".#."}},
    {'/', {"..#", "..#", ".#.", "#..", "#.."}},
    {'0', {"###", "#.#", "#.#", "#.#", "###"}},
    {'1', {".#.", "##.", ".#.", ".#.", "###"}},
    {'2', {"##.", "..#", ".#.", "#..", "###"}},
    {'3', {"##.", "..#", ".#.", "..#", "##."}},
    {'4', {"#.#", "#.#", "###", "..#", "..#"}},
    {'5', {"###", "#..", "##.", "..#", "##."}},
    {'6', {".##", "#..", "###", "#.#", "###"}},
    {'7', {"###", "..#", ".#.", ".#.", ".#."}},
    {'8', {"###", "#.#", "###", "#.#", "###"}},
    {'9', {"###", "#.#", "###", "..#", "##."}},
    {':', {"...", ".#.", "...", ".#.", "..."}},
    {';', {"...", ".#.", "...", ".#.", "#.."}},
    {'<', {"..#", ".#.", "#..", ".#.", "..#"}},
    {'=', {"...", "###", "...", "###", "..."}},
    {'>', {"#..", ".#.", "..#", ".#.", "#.."}},
    {'?', {"##.", "..#", ".#.", "...", ".#."}},
    {'@', {"###", "#.#", "#.#", "#..", ".##"}},
    {'A', {".#.", "#.#", "###", "#.#", "#.#"}},
    {'B', {"##.", "#.#", "##.", "#.#", "##."}},
    {'C', {".##", "#..", "#..", "#..", ".##"}},
    {'D', {"##.", "#.#", "#.#", "#.#", "##."}},
    {'E', {"###", "#..", "##.", "#..", "###"}},
    {'F', {"###", "#..", "##.", "#..", "#.."}},
    {'G', {".##", "#..", "#.#", "#.#", ".##"}},
    {'H', {"#.#", "#.#", "###", "#.#", "#.#"}},
    {'I', {"###", ".#.", ".#.", ".#.", "###"}},
    {'J', {"..#", "..#", "..#", "#.#", ".#."}},
    {'K', {"#.#", "#.#", "##.", "#.#", "#.#"}},
    {'L', {"#..", "#..", "#..", "#..", "###"}},
    {'M', {"#.#", "###", "###", "#.#", "#.#"}},
    {'N', {"##.", "#.#", "#.#", "#.#", "#.#"}},
    {'O', {".#.", "#.#", "#.#", "#.#", ".#."}},
    {'P', {"##.", "#.#", "##.", "#..", "#.."}},
    {'Q', {".#.", "#.#", "#.#", "##.", ".##"}},
    {'R', {"##.", "#.#", "##.", "#.#", "#.#"}},
    {'S', {".##", "#..", ".#.", "..#", "##."}},
    {'T', {"###", ".#.", ".#.", ".#.", ".#."}},
    {'U', {"#.#", "#.#", "#.#", "#.#", "###"}},
    {'V', {"#.#", "#.#", "#.#", "#.#", ".#."}},
    {'W', {"#.#", "#.#", "###", "###", "#.#"}},
    {'X', {"#.#", "#.#", ".#.", "#.#", "#.#"}},
    {'Y', {"#.#", "#.#", ".#.", ".#.", ".#."}},
    {'Z', {"###", "..#", ".#.", "#..", "###"}},
    {'[', {"##.", "#..", "#..", "#..", "##."}},
    {'\\', {"#..", "#..", ".#.", "..#", "..#"}},
    {']', {".##", "..#", "..#", "..#", ".##"}},
    {'^', {".#.", "#.#", "...", "...", "..."}},
    {'_', {"...", "...", "...", "...", "###"}},
    {'`', {"#..", ".#.", "...", "...", "..."}},
    {'{', {"..#", ".#.", "##.", ".#.", "..#"}},
    {'|', {".#.", ".#.", ".#.", ".#.", ".#."}},
    {'}', {"#..", ".#.", ".##", ".#.", "#.."}},
    {'~', {"...", "##.", "..#", "...", "..."}},
};

// Packs each glyph row into a byte starting at bit 0x40, so the top row of 'A', ".#.", becomes
// 0x20 and the next, "#.#", 0x50. Bit 0x08, read as the fourth column, stays clear and makes the
// gap. Characters without an entry keep an empty cell.
constexpr std::array<std::array<uint8_t, 8>, 256> makesmallfont() {
    std::array<std::array<uint8_t, 8>, 256> font{};
    for (const smallglyph& g : kSmallGlyphs) {
        std::array<uint8_t, 8> cell{};
        for (int r = 0; r < 5; r++)
            for (int c = 0; c < 3; c++)
                if (g.rows[r][c] == '#') cell[r + 1] |= uint8_t(0x40 >> c);
        font[uint8_t(g.code)] = cell;
        if (g.code >= 'A' && g.code <= 'Z') font[uint8_t(g.code + 32)] = cell;
    }
    return font;
}

}  // namespace

const std::array<std::array<uint8_t, 8>, 256> smallfont = makesmallfont();

namespace {


// While rendertotile is active these are the tile's dimensions, so the clipping below holds for a
// tile as well as for the screen.
int32_t targetcolumns() { return std::min(targetwidth, MAXXDIM); }
int32_t targetrows() { return std::min(targetheight, MAXYDIM); }

bool glmode() { return rendermode == 3; }

// A palette colour as the GL draws it: through the brightness curve unless
// the display gamma is the program's.
void glpalettecolour(int32_t colour) {
    const uint8_t* curve = gammatables[hardwaregamma ? 0 : clampint(brightness, 0, 15)];
    const uint8_t* c = currentpalette[colour & 255];
    glapi.glColor4ub(curve[c[0]], curve[c[1]], curve[c[2]], 255);
}

// Uses the same brightness curve as glpalettecolour, so that a cleared background matches the same
// colour drawn as points. GL wants fractions here: a curve value of 51 becomes 0.2.
void glclearcolour(int32_t colour) {
    const uint8_t* curve = gammatables[hardwaregamma ? 0 : clampint(brightness, 0, 15)];
    const uint8_t* c = currentpalette[colour & 255];
    glapi.glClearColor(curve[c[0]] / 255.0f, curve[c[1]] / 255.0f, curve[c[2]] / 255.0f, 0.0f);
}

// The half moves the point to the pixel's centre; whole coordinates lie on pixel corners, where
// rounding could light a neighbour.
void glpoint(int32_t x, int32_t y) { glapi.glVertex2f(float(x) + 0.5f, float(y) + 0.5f); }

// Screenshot counter: the number tried first for the next file name.
int16_t screenshotcounter = 0;

}  // namespace

// Draws a tile at once or leaves it to the queue, then records permanent tiles when there is more
// than one frame buffer. Positions and zoom are 16.16 fixed point, 65536 being full size; a zoom
// of 16 or less draws nothing.
void drawscreentile(int32_t x, int32_t y, int32_t zoom, int32_t angle, int32_t picnum, int32_t shade, int32_t pal,
                    int32_t flags, int32_t clipx1, int32_t clipy1, int32_t clipx2, int32_t clipy2) {
    if (clipx2 < clipx1 || clipy2 < clipy1 || zoom <= 16) return;
    if (picnum < 0 || picnum >= MAXTILES) return;
    // An animated tile is replaced by its current frame here, so the queue stores the frame and
    // not the base tile. The range and size are tested again because the offset may lead to
    // another tile number.
    if ((tileanims[picnum] & 0xFF) > 63) picnum += tileanimoffset(picnum);
    if (picnum < 0 || picnum >= MAXTILES || tilewidths[picnum] < 1 || tileheights[picnum] < 1) return;

    // Such a tile is not drawn by this call. The same conditions guarantee that the early return
    // further down is not taken, so it does reach the queue.
    const bool later = (flags & SCREENTILE_PERMANENT) && framebuffercount >= 2 && beforeworldview == 0;
    if (!later) {
        lockframe();
        rasterscreentile(x, y, zoom, angle, picnum, shade, pal, flags, clipx1, clipy1, clipx2, clipy2, hudmodelid);
        unlockframe();
    }

    // A centred, unscaled, unrotated opaque tile whose clip rectangle spans the screen is taken to
    // hide everything queued before it. The queue is cleared before the tile itself is added, so
    // the new entry survives.
    if ((flags & SCREENTILE_OPAQUE) && !(flags & SCREENTILE_TRANSLUCENT) && clipx1 < 1 && clipy1 < 1 && clipx2 >= screenwidth - 1 &&
        clipy2 >= screenheight - 1 && x == 160 * 65536 && y == 100 * 65536 && zoom == 65536 && angle == 0)
        clearscreentilequeue();

    if (!(flags & SCREENTILE_PERMANENT) || framebuffercount <= 1) return;

    // A full ring drops its oldest entry to take the new one.
    int32_t next = (screentilequeuetail + 1) % SCREENTILEQUEUESIZE;
    // One slot always stays free, so head equal to tail means an empty ring and not a full one. In
    // a ring of 4 with head 0 and tail 3, next is 0 and head moves on to 1.
    if (next == screentilequeuehead) screentilequeuehead = (screentilequeuehead + 1) % SCREENTILEQUEUESIZE;

    queuedscreentile& n = screentilequeue[screentilequeuetail];
    n.x = x;
    n.y = y;
    n.zoom = zoom;
    n.angle = int16_t(angle);
    n.picnum = int16_t(picnum);
    // The entry's fields are narrower than the parameters: shade is clamped to the signed byte
    // range, while a palette outside 0 to 255 becomes 0 instead of wrapping to an unrelated one.
    n.shade = int8_t(clampint(shade, -128, 127));
    n.pal = uint8_t(pal >= 0 && pal < 256 ? pal : 0);
    n.flags = uint8_t(flags);
    // The low seven bits count frame buffers and bit 128 records that beforeworldview was set.
    // With two buffers the value is 2, or 130 with the mark, which is why the loop below masks
    // with 127.
    n.pagesleft = uint8_t(framebuffercount + (beforeworldview ? 128 : 0));
    n.clipx1 = clipx1;
    n.clipy1 = clipy1;
    n.clipx2 = clipx2;
    n.clipy2 = clipy2;
    n.hudmodelid = hudmodelid;

    if (flags & SCREENTILE_OPAQUE) {
        // Older live entries that the new opaque tile covers are dropped.
        const int32_t nw = tilewidths[n.picnum], nh = tileheights[n.picnum];
        const int32_t nx = n.x >> 16, ny = n.y >> 16;
        for (int32_t i = screentilequeuehead; i != screentilequeuetail; i = (i + 1) % SCREENTILEQUEUESIZE) {
            queuedscreentile& q = screentilequeue[i];
            if (!(q.pagesleft & 127)) continue;
            // An old entry may only go if its clip rectangle lies within the new one; otherwise
            // part of it could still show outside the new tile's clipping.
            if (q.clipx1 < n.clipx1 || q.clipy1 < n.clipy1 || q.clipx2 > n.clipx2 || q.clipy2 > n.clipy2) continue;
            const int32_t qw = tilewidths[q.picnum], qh = tileheights[q.picnum];
            bool hidden = q.x == n.x && q.y == n.y && q.zoom == n.zoom && q.angle == n.angle && qw <= nw && qh <= nh;
            // With both tiles unscaled and unrotated, their rectangles can be compared in whole
            // pixels. An old 20 by 20 tile at (10, 10) ends at 30 and is hidden by a 64 by 64 tile
            // at (0, 0).
            if (!hidden && n.zoom == 65536 && n.angle == 0 && q.zoom == 65536 && q.angle == 0) {
                const int32_t qx = q.x >> 16, qy = q.y >> 16;
                hidden = qx >= nx && qy >= ny && qx + qw <= nx + nw && qy + qh <= ny + nh;
            }
            // A zero count marks the entry dead in place, so the ring needs no compaction and the
            // order of the others holds.
            if (hidden) q.pagesleft = 0;
        }
    }
    // Moved last, so the loop above stops before the new entry and can't compare it with itself.
    screentilequeuetail = next;
}

// Offers the text to the polygon renderer first, whose result 0 means it has been drawn, then
// falls back to GL points or to the frame. A negative background leaves the unlit pixels of each
// cell as they were.
void drawscreentext(int32_t x, int32_t y, int32_t colour, int32_t backcolour, const char* text, int32_t small) {
    if (!text) return;
    if (backcolour < 0) backcolour = -1;
    if (polyrenderer.printtext(x, y, int16_t(colour), int16_t(backcolour), text, small) == 0) return;

    const int32_t advance = small ? 4 : 8;
    // Small glyphs start at bit 0x40 and one pixel to the left of x. At x = 100 the third small
    // character therefore begins at 100 + 4 * 2 - 1 = 107.
    const int32_t left = small ? -1 : 0;
    const uint8_t firstbit = small ? 0x40 : 0x80;
    if (glmode()) {
        if (!glapi.glBegin) return;
        setgl2dview();
        glapi.glBegin(GL_POINTS);
        // The first pass plots the lit pixels in the text colour, the second the unlit ones in the
        // background colour, so the colour is set once per pass and not for each point.
        for (int32_t pass = 0; pass < 2; pass++) {
            if (pass == 1 && backcolour < 0) break;
            glpalettecolour(pass == 0 ? colour : backcolour);
            for (int32_t i = 0; text[i]; i++) {
                const auto& glyph = small ? smallfont[uint8_t(text[i])] : font8x8[uint8_t(text[i])];
                for (int32_t r = 0; r < 8; r++)
                    for (int32_t c = 0; c < advance; c++)
                        if (((glyph[r] & (firstbit >> c)) != 0) == (pass == 0))
                            glpoint(x + advance * i + left + c, y + r);
            }
        }
        glapi.glEnd();
        return;
    }

    lockframe();
    if (framebuffer) {
        const int32_t columns = targetcolumns(), rows = targetrows();
        for (int32_t i = 0; text[i]; i++) {
            const auto& glyph = small ? smallfont[uint8_t(text[i])] : font8x8[uint8_t(text[i])];
            const int32_t gx = x + advance * i + left;
            // Cells advance to the right, so the first one beyond the right edge ends the text,
            // while one wholly left of the screen is merely skipped.
            if (gx >= columns) break;
            if (gx + advance <= 0) continue;
            for (int32_t r = 0; r < 8; r++) {
                const int32_t py = y + r;
                if (py < 0 || py >= rows) continue;
                uint8_t* line = framebuffer + rowoffsets[py];
                for (int32_t c = 0; c < advance; c++) {
                    const int32_t px = gx + c;
                    if (px < 0 || px >= columns) continue;
                    if (glyph[r] & (firstbit >> c))
                        line[px] = uint8_t(colour);
                    else if (backcolour >= 0)
                        line[px] = uint8_t(backcolour);
                }
            }
        }
    }
    unlockframe();
}

namespace {

// Clips the segment to lo <= a <= hi, b being the other coordinate; false
// when nothing of it is left.
bool clipsegment(int64_t& a1, int64_t& b1, int64_t& a2, int64_t& b2, int64_t lo, int64_t hi) {
    // Once this test has passed, an end outside a limit has its other end on the far side of or
    // exactly on that limit. The two a values then differ, so the division in moveto can't be by
    // zero.
    if ((a1 < lo && a2 < lo) || (a1 > hi && a2 > hi)) return false;
    auto moveto = [](int64_t& pa, int64_t& pb, int64_t qa, int64_t qb, int64_t at) {
        // The product of two differences of 32-bit coordinates can exceed 64 bits, hence the wider
        // type. b is changed first because the formula needs the old a. Moving (0, 0) of a segment
        // to (100, 50) up to a = 20 gives b = 20 * 50 / 100 = 10.
        pb += int64_t(__int128(at - pa) * (qb - pb) / (qa - pa));
        pa = at;
    };
    if (a1 < lo) moveto(a1, b1, a2, b2, lo);
    if (a1 > hi) moveto(a1, b1, a2, b2, hi);
    if (a2 < lo) moveto(a2, b2, a1, b1, lo);
    if (a2 > hi) moveto(a2, b2, a1, b1, hi);
    return true;
}

}  // namespace

// Coordinates are in 1/4096 of a pixel. The colour goes through the first palette map when one is
// loaded. The frame path clips to the view window and the column limits; the GL path passes the
// ends on as they are.
void drawscreenline(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour) {
    const uint8_t c = palettemaps[0] ? palettemaps[0][colour & 255] : uint8_t(colour);
    if (glmode()) {
        if (!glapi.glBegin) return;
        setgl2dview();
        glapi.glBegin(GL_LINES);
        glpalettecolour(c);
        glapi.glVertex2f(float(x1) / 4096.0f, float(y1) / 4096.0f);
        glapi.glVertex2f(float(x2) / 4096.0f, float(y2) / 4096.0f);
        glapi.glEnd();
        return;
    }

    int64_t ax = x1, ay = y1, bx = x2, by = y2;
    if (!clipsegment(ax, ay, bx, by, viewleft12, viewright12)) return;
    // The same helper clips the rows with the coordinates exchanged, working on the ends already
    // moved by the column clip.
    if (!clipsegment(ay, ax, by, bx, viewtop12, viewbottom12)) return;

    lockframe();
    if (framebuffer) {
        const int32_t columns = targetcolumns(), rows = targetrows();
        auto plot = [&](int64_t col, int64_t row) {
            // The target bounds come first because the column number is used as an index into
            // columntop and columnbottom on the next line.
            if (col < 0 || col >= columns || row < 0 || row >= rows) return;
            if (row < columntop[col] || row >= columnbottom[col]) return;
            framebuffer[rowoffsets[row] + col] = c;
        };
        int64_t dx = bx - ax, dy = by - ay;
        // Steps along the longer axis so that the line has no gaps: rows for a steep line, columns
        // otherwise. The ends are swapped to make that axis increase. A line of no length meets
        // neither branch and draws nothing.
        if ((dx < 0 ? -dx : dx) < (dy < 0 ? -dy : dy)) {
            if (dy < 0) {
                std::swap(ax, bx);
                std::swap(ay, by);
                dx = -dx;
                dy = -dy;
            }
            const int64_t step = (dx << 12) / dy;
            // Advances x to the centre of the first row before stepping. From (0, 4096) to (4096,
            // 12288) the step is 2048 and the y distance 2047, so px starts at 1023; rows 1 and 2
            // are plotted in column 0, and the row of the end point is left out.
            int64_t px = ax + ((((2047 - ay) & 4095) * step) >> 12);
            for (int64_t row = (ay + 2048) >> 12, end = (by + 2048) >> 12; row < end; row++, px += step)
                plot(px >> 12, row);
        } else if (dx != 0) {
            if (dx < 0) {
                std::swap(ax, bx);
                std::swap(ay, by);
                dx = -dx;
                dy = -dy;
            }
            // The same stepping with the axes exchanged. dx is positive here, so the division is
            // defined, and equal lengths in both directions also come this way.
            const int64_t step = (dy << 12) / dx;
            int64_t py = ay + ((((2047 - ax) & 4095) * step) >> 12);
            for (int64_t col = (ax + 2048) >> 12, end = (bx + 2048) >> 12; col < end; col++, py += step)
                plot(col, py >> 12);
        }
    }
    unlockframe();
}

namespace {

// Fills rows top .. bottom - 1, columns left .. right - 1 of the target with 0.
void clearrect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, targetcolumns());
    bottom = std::min(bottom, targetrows());
    lockframe();
    // An empty width must be caught here, since fill would run past its end if right were less
    // than left. An empty height simply gives the loop no rows.
    if (framebuffer && left < right)
        for (int32_t row = top; row < bottom; row++) {
            uint8_t* p = framebuffer + rowoffsets[row] + left;
            std::fill(p, p + (right - left), uint8_t(0));
        }
    unlockframe();
}

}  // namespace

void clearscreen() {
    // In any other graphics mode state the call leaves the screen untouched.
    if (graphicsmodestate != 200) return;
    if (glmode()) {
        if (!glapi.glClear) return;
        glapi.glViewport(0, 0, xdim, ydim);
        glclearcolour(0);
        glapi.glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    clearrect(0, 0, targetcolumns(), targetrows());
    tichandler();
}

// The view's right and bottom edges are inclusive while clearrect excludes its own, hence the
// added ones. glClear takes no rectangle, so the GL path isn't confined to the view window.
void clearviewwindow() {
    if (glmode()) {
        if (!glapi.glClear) return;
        glclearcolour(0);
        glapi.glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    clearrect(viewleft, viewtop, viewright + 1, viewbottom + 1);
    tichandler();
}

// Gives 0 in GL mode, outside the target and without a frame. As 0 is also a palette index,
// callers can't tell these cases from a real pixel.
int32_t getscreenpixel(int32_t x, int32_t y) {
    if (glmode() || x < 0 || y < 0 || x >= targetcolumns() || y >= targetrows()) return 0;
    lockframe();
    int32_t colour = framebuffer ? framebuffer[rowoffsets[y] + x] : 0;
    unlockframe();
    return colour;
}

void putscreenpixel(int32_t x, int32_t y, int32_t colour) {
    if (glmode()) {
        if (!glapi.glBegin) return;
        setgl2dview();
        glapi.glBegin(GL_POINTS);
        glpalettecolour(colour);
        glpoint(x, y);
        glapi.glEnd();
        return;
    }
    // The frame path needs its own bounds test before indexing rowoffsets, whereas GL discards
    // points outside the viewport by itself.
    if (x < 0 || y < 0 || x >= targetcolumns() || y >= targetrows()) return;
    lockframe();
    if (framebuffer) framebuffer[rowoffsets[y] + x] = uint8_t(colour);
    unlockframe();
}

// Sets up pixel coordinates with (0, 0) at the top left and y growing downward, provided the
// polygon renderer agrees to it. Depth test, texturing and blending are left off and the old
// matrices are not kept, unlike in drawglyphs, which puts its changes back.
void setgl2dview() {
    if (bpp <= 8 || !glapi.glViewport || !polyrenderer.take2dprojection()) return;
    glapi.glViewport(0, 0, xdim, ydim);
    glapi.glMatrixMode(GL_PROJECTION);
    glapi.glLoadIdentity();
    glapi.glOrtho(0, xdim, ydim, 0, -1, 1);
    glapi.glMatrixMode(GL_MODELVIEW);
    glapi.glLoadIdentity();
    glapi.glDisable(GL_DEPTH_TEST);
    glapi.glDisable(GL_TEXTURE_2D);
    glapi.glDisable(GL_BLEND);
}

// A full turn is 2048 units, so 512 becomes a quarter turn, about 1.571 radians.
void setviewroll(int32_t angle) { viewrollangle = angle == 0 ? 0.0f : float(angle) * float(M_PI) / 1024.0f; }

// A negative palette means all 256. In kinds, bit 1 selects texture kind 0 and bit 16 kind 1, so
// 0x11 marks both. With 8 bits per pixel or fewer there is nothing to mark.
void discardtiletextures(int32_t tile, int32_t pal, int32_t kinds) {
    if (bpp <= 8 || tile < 0 || tile >= MAXTILES) return;
    const int32_t first = pal < 0 ? 0 : std::min(pal, 255), last = pal < 0 ? 255 : first;
    for (int32_t p = first; p <= last; p++)
        for (int32_t kind = 0; kind < 2; kind++) {
            if (!(kinds & (kind == 0 ? 1 : 16))) continue;
            polyrenderer.marktexture(tile, p, kind);
        }
}

namespace {

// Low byte first whatever the machine's own order, as both formats require: 640 is written as
// 0x80, 0x02.
void put16(std::vector<uint8_t>& out, int32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// A TGA of the indices (rows top first) with the faded palette, or of RGB
// rows bottom first, as stored.
std::vector<uint8_t> encodetga(const std::vector<uint8_t>& pixels, int32_t w, int32_t h, bool truecolour,
                               int32_t glstride) {
    std::vector<uint8_t> out;
    out.push_back(0);                    // no image id
    out.push_back(truecolour ? 0 : 1);   // colour map type
    out.push_back(truecolour ? 2 : 1);   // image type
    put16(out, 0);                       // first map entry
    put16(out, truecolour ? 0 : 256);    // map entries
    out.push_back(truecolour ? 0 : 24);  // map entry bits
    put16(out, 0);
    put16(out, 0);
    put16(out, w);
    put16(out, h);
    out.push_back(truecolour ? 24 : 8);
    out.push_back(0);  // rows bottom up
    if (truecolour) {
        // GL delivers rows bottom first, the order this header announces, so they are copied in
        // sequence. glstride steps over the padding at the end of each row, and the three bytes
        // are reversed because TGA stores blue first.
        for (int32_t row = 0; row < h; row++) {
            const uint8_t* p = pixels.data() + size_t(row) * glstride;
            for (int32_t x = 0; x < w; x++) {
                out.push_back(p[3 * x + 2]);
                out.push_back(p[3 * x + 1]);
                out.push_back(p[3 * x]);
            }
        }
        return out;
    }
    for (int32_t i = 0; i < 256; i++) {
        out.push_back(fadedpalette[i][2]);
        out.push_back(fadedpalette[i][1]);
        out.push_back(fadedpalette[i][0]);
    }
    // The captured indices are top first, so the rows are written backwards to agree with the same
    // header byte.
    for (int32_t row = h - 1; row >= 0; row--) {
        const uint8_t* p = pixels.data() + size_t(row) * w;
        out.insert(out.end(), p, p + w);
    }
    return out;
}

// One PCX scan line of one plane: runs of up to 63, a lone byte below 0xC0
// as itself, then a pad byte 0 when the width is odd.
void pcxline(std::vector<uint8_t>& out, const uint8_t* p, int32_t w, int32_t step) {
    for (int32_t x = 0; x < w;) {
        uint8_t v = p[size_t(x) * step];
        int32_t run = 1;
        while (x + run < w && run < 63 && p[size_t(x + run) * step] == v) run++;
        // A byte with its top two bits set is read as a run count, so a lone value of 0xC0 or more
        // needs a count of one. The bytes 5 5 5 200 become 0xC3, 5, 0xC1, 200.
        if (run > 1 || v >= 0xC0) out.push_back(uint8_t(0xC0 + run));
        out.push_back(v);
        x += run;
    }
    if (w & 1) out.push_back(0);
}

// Writes a 128-byte header and then the rows top first: one plane for indices, or the red, green
// and blue planes of each row in turn for true colour. The palette of an indexed image follows the
// pixels.
std::vector<uint8_t> encodepcx(const std::vector<uint8_t>& pixels, int32_t w, int32_t h, bool truecolour,
                               int32_t glstride) {
    std::vector<uint8_t> out = {10, 5, 1, 8};
    put16(out, 0);
    put16(out, 0);
    // PCX stores the last coordinates and not the sizes, so a width of 640 is written as 639.
    put16(out, w - 1);
    put16(out, h - 1);
    put16(out, 72);
    put16(out, 72);
    out.resize(out.size() + 48 + 1, 0);  // EGA palette, reserved byte
    out.push_back(truecolour ? 3 : 1);
    // Bytes per plane line, rounded up to even: 641 gives 642. It has to agree with the pad byte
    // that pcxline adds.
    put16(out, (w + 1) & ~1);
    put16(out, 1);
    out.resize(128, 0);
    for (int32_t row = 0; row < h; row++) {
        if (truecolour) {
            // GL rows come bottom first but PCX wants the top row first, so they are read from the
            // end.
            const uint8_t* p = pixels.data() + size_t(h - 1 - row) * glstride;
            for (int32_t plane = 0; plane < 3; plane++) pcxline(out, p + plane, w, 3);
        } else {
            pcxline(out, pixels.data() + size_t(row) * w, w, 1);
        }
    }
    if (!truecolour) {
        // PCX readers look for this marker byte ahead of the 768 palette bytes at the end of the
        // file.
        out.push_back(12);
        for (int32_t i = 0; i < 256; i++)
            for (int32_t c = 0; c < 3; c++) out.push_back(fadedpalette[i][c]);
    }
    return out;
}

// Writes the bytes whole into a new temporary file beside the name; the
// temporary name, or empty when it can't be written (nothing is left then).
std::string writetemporary(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The temporary file goes into the target's own folder because neither a hard link nor a
    // rename can cross file systems.
    const size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    for (int attempt = 0; attempt < 100; attempt++) {
        const std::string temp =
            folder + ".screenshot-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
        // O_EXCL makes the open fail rather than reuse an existing file. A taken name leads to the
        // next attempt, up to 100 of them; other errors give up at once.
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::string();
        }
        bool ok = writeall(fd, bytes.data(), bytes.size());
        // The close comes first in the expression so that it also runs after a failed write. Its
        // own result counts too, since some write errors are reported only at that point.
        ok = ::close(fd) == 0 && ok;
        if (ok) return temp;
        ::unlink(temp.c_str());
        return std::string();
    }
    return std::string();
}

// Gives the written temporary file its name unless that name exists:
// 1 done, 0 the name exists, -1 failure.
int32_t nametemporary(const std::string& temp, const std::string& name) {
    // link fails when the name exists, so testing and naming are a single step and no other
    // process can slip in between. The rename below covers file systems without hard links and
    // keeps the same guarantee through RENAME_NOREPLACE.
    if (::link(temp.c_str(), name.c_str()) == 0) return 1;
    if (errno == EEXIST) return 0;
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return 1;
    return errno == EEXIST ? 0 : -1;
}

}  // namespace

void resetscreenshotcounter() { screenshotcounter = 0; }

// Returns 0 once a file is saved and -1 otherwise. The four characters before the template's last
// dot give way to the number and the three after it to the extension, so "capt0000.tga" with
// counter 7 yields "capt0007.tga", or "capt0007.pcx" when captureformat is set.
int32_t savescreenshot(const char* nametemplate, int32_t inverse) {
    if (!nametemplate) return -1;
    const std::string pattern(nametemplate);
    const size_t dot = pattern.rfind('.');
    const size_t slash = pattern.rfind('/');
    // The four characters must belong to the file name itself and not to its folder: in
    // "shots/ab.tga" the slash is at 5 and the dot at 8, less than 10, so it is refused.
    if (dot == std::string::npos || dot < 4 || (slash != std::string::npos && dot < slash + 5)) return -1;

    const int32_t w = screenwidth, h = screenheight;
    if (w < 1 || h < 1) return -1;
    const bool truecolour = glmode();
    std::vector<uint8_t> pixels;
    int32_t glstride = 0;
    if (truecolour) {
        if (!glapi.glReadPixels) return -1;
        // Rounds each row up to a multiple of four bytes: a width of 321 needs 963 bytes and takes
        // 964.
        glstride = (3 * w + 3) & ~3;  // rows of the default pack alignment
        pixels.assign(size_t(glstride) * h, 0);
        glapi.glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    } else {
        lockframe();
        if (framebuffer) {
            pixels.resize(size_t(w) * h);
            // Copied row by row because frame rows may lie further apart than w bytes, while the
            // encoders expect indices packed without gaps.
            for (int32_t row = 0; row < h; row++)
                std::copy_n(framebuffer + rowoffsets[row], w, pixels.begin() + ptrdiff_t(row) * w);
        }
        unlockframe();
        if (pixels.empty()) return -1;
        // Exchanges the indices within each group of sixteen, 0 with 15 and 7 with 8, in these two
        // mode states alone.
        if (inverse && (graphicsmodestate == 480 || graphicsmodestate == 350))
            for (uint8_t& p : pixels) p ^= 15;
    }
    const std::vector<uint8_t> bytes =
        captureformat ? encodepcx(pixels, w, h, truecolour, glstride) : encodetga(pixels, w, h, truecolour, glstride);

    // Every number is tried from the counter on. The file is written whole
    // first and only ever given a name that is free, so an existing
    // screenshot is never replaced.
    const std::string head = pattern.substr(0, dot - 4);
    const std::string tail = pattern.size() > dot + 4 ? pattern.substr(dot + 4) : std::string();
    const std::string temp = writetemporary(pattern, bytes);
    if (temp.empty()) return -1;
    // The counter outlives the call, so taken numbers are not tried again next time. Beyond 9999
    // each call ends in -1 until resetscreenshotcounter is called.
    for (; screenshotcounter <= 9999; screenshotcounter++) {
        char number[8];
        std::snprintf(number, sizeof number, "%04d", int(screenshotcounter));
        const std::string name = head + number + (captureformat ? ".pcx" : ".tga") + tail;
        int32_t r = nametemporary(temp, name);
        if (r == 0) continue;
        ::unlink(temp.c_str());  // a linked copy keeps the file; a renamed one is gone already
        if (r < 0) return -1;
        OSD_Print("Saved screenshot to %s\n", name.c_str());
        screenshotcounter++;
        return 0;
    }
    ::unlink(temp.c_str());
    return -1;
}

// --- The console's drawing and the OpenGL fade ---

namespace {

constexpr int32_t kPrintLimit = 1023;

// Palette index of the console text, looked up at the first draw after
// each fit of the console to the screen.
int32_t drawcolour = -1;
int32_t colourfit = -1;

// The lowest index wins a tie because only a larger sum replaces the best. Starting from -1 lets
// an entirely black palette yield index 0.
int32_t brightestcolour() {
    int32_t best = 0, bestsum = -1;
    for (int32_t i = 0; i < 256; i++) {
        int32_t sum = fadedpalette[i][0] + fadedpalette[i][1] + fadedpalette[i][2];
        if (sum > bestsum) {
            bestsum = sum;
            best = i;
        }
    }
    return best;
}

// Draws a run of glyphs with its first cell's top left at pixel (px, py):
// through the polygon renderer's printer when it can, else as GL points in
// the OpenGL rendering mode, else into the locked frame, clipped to the screen.
void drawglyphs(int32_t px, int32_t py, const char* text, int32_t length) {
    if (OSD_FitCount() != colourfit) {
        colourfit = OSD_FitCount();
        drawcolour = -1;
    }
    if (drawcolour < 0) drawcolour = brightestcolour();
    length = std::min(length, kPrintLimit);
    char run[kPrintLimit + 1];
    int32_t n = 0;
    // The length is tested before the character is read, as consoledrawchar passes a single
    // character with no terminator. The copy supplies the terminator, since printtext is given no
    // length. Text beyond kPrintLimit is cut off.
    while (n < length && text[n]) {
        run[n] = text[n];
        n++;
    }
    run[n] = 0;
    if (polyrenderer.printtext(px, py, int16_t(drawcolour), -1, run, 0) == 0) return;
    if (rendermode == 3) {
        if (!glapi.glBegin) return;
        const uint8_t* rgb = fadedpalette[drawcolour];
        // The console can be drawn in the midst of other GL work, so the enable flags, the current
        // colour and both matrices are saved here and put back after the points.
        glapi.glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
        glapi.glDisable(GL_TEXTURE_2D);
        glapi.glDisable(GL_DEPTH_TEST);
        glapi.glDisable(GL_ALPHA_TEST);
        glapi.glDisable(GL_BLEND);
        glapi.glMatrixMode(GL_PROJECTION);
        glapi.glPushMatrix();
        glapi.glLoadIdentity();
        glapi.glOrtho(0, xdim, ydim, 0, -1, 1);
        glapi.glMatrixMode(GL_MODELVIEW);
        glapi.glPushMatrix();
        glapi.glLoadIdentity();
        glapi.glColor4ub(rgb[0], rgb[1], rgb[2], 255);
        glapi.glBegin(GL_POINTS);
        for (int32_t i = 0; i < n; i++)
            for (int32_t r = 0; r < 8; r++)
                for (int32_t c = 0; c < 8; c++)
                    if (font8x8[uint8_t(run[i])][r] & (0x80 >> c))
                        glapi.glVertex2f(float(px + 8 * i + c) + 0.5f, float(py + r) + 0.5f);
        glapi.glEnd();
        glapi.glPopMatrix();
        glapi.glMatrixMode(GL_PROJECTION);
        glapi.glPopMatrix();
        glapi.glMatrixMode(GL_MODELVIEW);
        glapi.glPopAttrib();
        return;
    }
    // No lock is taken here, so the caller must already hold the frame; without one there is
    // nothing to draw into.
    if (!framebuffer) return;
    for (int32_t i = 0; i < n; i++) {
        for (int32_t r = 0; r < 8; r++) {
            int32_t y = py + r;
            if (y < 0 || y >= ydim) continue;
            uint8_t bits = font8x8[uint8_t(run[i])][r];
            for (int32_t c = 0; c < 8; c++) {
                int32_t x = px + 8 * i + c;
                if ((bits & (0x80 >> c)) && x >= 0 && x < xdim)
                    framebuffer[int64_t(y) * framepitch + x] = uint8_t(drawcolour);
            }
        }
    }
}

// Cells are 8 by 8 pixels with a margin of 4 at the left and top, so column 2 of row 1 starts at
// pixel (20, 12).
void consoledrawchar(int32_t x, int32_t y, char ch, int32_t, int32_t) { drawglyphs(8 * x + 4, 8 * y + 4, &ch, 1); }

void consoledrawtext(int32_t x, int32_t y, const char* text, int32_t length, int32_t, int32_t) {
    drawglyphs(8 * x + 4, 8 * y + 4, text, length);
}

// Sits two pixels lower than the text of its row, and a nonzero over selects '#' instead of the
// underscore.
void consoledrawcursor(int32_t x, int32_t y, int32_t over, int32_t) {
    char ch = over ? '#' : '_';
    drawglyphs(8 * x + 4, 8 * y + 6, &ch, 1);
}

}  // namespace

const osdcallbacks_t screenconsoledrawing = {
    .drawchar = consoledrawchar,
    .drawtext = consoledrawtext,
    .drawcursor = consoledrawcursor,
    .columns = nullptr,
    .rows = nullptr,
    .drawbackdrop = nullptr,
    .time = nullptr,
    .onshow = nullptr,
};

// Lays one blended quad over the whole viewport, with fadeamount as its alpha. Under identity
// matrices the corners at -1 and 1 are the viewport's edges. The blend function isn't set here, so
// the current one applies, and the changed enable flags stay as they are afterwards.
void drawglfade() {
    if (fadeamount == 0 || !glapi.glBegin) return;
    glapi.glMatrixMode(GL_PROJECTION);
    glapi.glPushMatrix();
    glapi.glLoadIdentity();
    glapi.glMatrixMode(GL_MODELVIEW);
    glapi.glPushMatrix();
    glapi.glLoadIdentity();
    glapi.glDisable(GL_DEPTH_TEST);
    glapi.glDisable(GL_ALPHA_TEST);
    glapi.glDisable(GL_TEXTURE_2D);
    glapi.glEnable(GL_BLEND);
    glapi.glColor4ub(fadecolor[0], fadecolor[1], fadecolor[2], fadeamount);
    glapi.glBegin(GL_QUADS);
    glapi.glVertex2i(-1, -1);
    glapi.glVertex2i(1, -1);
    glapi.glVertex2i(1, 1);
    glapi.glVertex2i(-1, 1);
    glapi.glEnd();
    // Each matrix mode has its own stack, so the mode must be selected before its pop. Projection
    // remains the current mode on return, and code that follows must choose the one it needs.
    glapi.glMatrixMode(GL_MODELVIEW);
    glapi.glPopMatrix();
    glapi.glMatrixMode(GL_PROJECTION);
    glapi.glPopMatrix();
}
