// The 2D editing view: its modes, palette and top-down drawing.
#include "engine/editview.h"

#include <cstdlib>
#include <cstring>

#include "engine/engine.h"
#include "engine/screen.h"
#include "engine/world.h"
#include "platform/clock.h"
#include "platform/font8x8.h"
#include "platform/video.h"

// The sixteen colours of the EGA adapter.
const uint8_t editpalette[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63}, {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

// Index into walls of the wall editdrawmap highlights; -1, like any value outside 0 to wallcount -
// 1, highlights none.
int32_t editselectedwall = -1;

namespace {

// These colours are indices into editpalette: dark grey for the grid, then light grey, white, dark
// red and dark magenta for walls.
constexpr uint8_t kGridColour = 8;
constexpr uint8_t kWallColour = 7, kSelectedColour = 15, kPortalColour = 4, kBlockingPortalColour = 5;
// Largest radius editcircle accepts, which bounds its loop.
constexpr int64_t kMostCircleSteps = 1 << 20;

// Rows of the drawing area (above the status area).
int32_t arearows(const editframe_t* f) { return f->height > EDITSTATUSROWS ? f->height - EDITSTATUSROWS : 0; }

// A pitch of at least the width keeps rows from overlapping, which the row fills and plot rely on.
bool usable(const editframe_t* f) { return f && f->pixels && f->width > 0 && f->height > 0 && f->pitch >= f->width; }

// Drops pixels outside the frame's width or the given rows. Lines and circles pass arearows to
// stay off the status area; edittext passes the full height, so it can write there.
void plot(const editframe_t* f, int64_t x, int64_t y, int32_t rows, uint8_t colour) {
    if (x >= 0 && x < f->width && y >= 0 && y < rows) f->pixels[size_t(y) * size_t(f->pitch) + size_t(x)] = colour;
}

// Clips a segment to 0..xmax, 0..ymax (Cohen-Sutherland); false when none of it is inside.
bool clipsegment(int64_t& x1, int64_t& y1, int64_t& x2, int64_t& y2, int64_t xmax, int64_t ymax) {
    // One bit per side crossed: 1 left, 2 right, 4 above, 8 below. Zero means inside; a bit shared
    // by both ends means the segment misses the area.
    auto outcode = [&](int64_t x, int64_t y) {
        return (x < 0 ? 1 : x > xmax ? 2 : 0) | (y < 0 ? 4 : y > ymax ? 8 : 0);
    };
    // Each round moves one outside end onto one edge, so the bound of 8 only guards against
    // endless looping.
    for (int32_t round = 0; round < 8; round++) {
        int32_t c1 = outcode(x1, y1), c2 = outcode(x2, y2);
        if (!(c1 | c2)) return true;
        if (c1 & c2) return false;
        int32_t c = c1 ? c1 : c2;
        int64_t x, y;
        // The divisor cannot be zero: this end lies beyond an edge that the other end does not, so
        // their coordinates differ. The 128-bit product avoids overflow. For example, (-10, 0) to
        // (10, 20) cut at x = 0 gives y = 0 + 20 * 10 / 20 = 10.
        if (c & 12) {
            y = (c & 8) ? ymax : 0;
            x = x1 + int64_t(__int128(x2 - x1) * (y - y1) / (y2 - y1));
        } else {
            x = (c & 2) ? xmax : 0;
            y = y1 + int64_t(__int128(y2 - y1) * (x - x1) / (x2 - x1));
        }
        if (c == c1) {
            x1 = x;
            y1 = y;
        } else {
            x2 = x;
            y2 = y;
        }
    }
    return false;
}

void drawline(const editframe_t* f, int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint8_t colour) {
    const int32_t rows = arearows(f);
    if (!usable(f) || rows <= 0) return;
    // Clipping first keeps the step count within the area's size, however far away the ends are.
    if (!clipsegment(x1, y1, x2, y2, f->width - 1, rows - 1)) return;
    // Bresenham with dy held negative, so one error term serves every direction. From (0, 0) to
    // (3, 1), err starts at 2 and the pixels are (0, 0), (1, 0), (2, 1), (3, 1).
    int64_t dx = std::llabs(x2 - x1), dy = -std::llabs(y2 - y1);
    int64_t sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1, err = dx + dy;
    for (;;) {
        plot(f, x1, y1, rows, colour);
        if (x1 == x2 && y1 == y2) break;
        int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
}

}  // namespace

void reseteditview() { editselectedwall = -1; }

void sendeditpalette() {
    // The other 240 entries are black; the view draws none of them.
    uint8_t palette[256][4] = {};
    // Scales 6-bit levels to 8 bits: 21, 42 and 63 become 84, 168 and 252.
    for (int32_t i = 0; i < 16; i++)
        for (int32_t c = 0; c < 3; c++) palette[i][c] = uint8_t(editpalette[i][c] * 4);
    applypalette(palette);
}

// Without an 8-bit framebuffer the result has null pixels, which usable rejects, so drawing into
// it does nothing.
editframe_t editvideoframe() {
    if (!framebuffer || bpp != 8) return {nullptr, 0, 0, 0};
    return {framebuffer, framepitch, xdim, ydim};
}

// Kinds 480 and 350 force a width of 640 and ignore the given size; kind 0 raises the given size
// to the minimum. Another kind, or a failed mode change, returns -1.
int32_t seteditviewmode(int32_t kind, int32_t width, int32_t height) {
    if (kind == 480 || kind == 350) {
        width = 640;
        height = kind;
    } else if (kind == 0) {
        if (width < EDITMINWIDTH) width = EDITMINWIDTH;
        if (height < EDITMINHEIGHT) height = EDITMINHEIGHT;
    } else {
        return -1;
    }
    if (setdisplaymode(width, height, 8, 0, 0) < 0) return -1;
    // Kind 0 is recorded as 480 too, whatever its real height.
    graphicsmodestate = kind == 350 ? 350 : 480;
    screenwidth = xdim;
    screenheight = ydim;
    sendeditpalette();
    lockframe();
    // Taken between lockframe and unlockframe, as the frame's pointer and pitch are used directly
    // below.
    editframe_t frame = editvideoframe();
    if (frame.pixels) {
        for (int32_t y = 0; y < frame.height; y++)
            std::memset(frame.pixels + size_t(y) * size_t(frame.pitch), 0, size_t(frame.width));
        editfillstatus(&frame);
    }
    unlockframe();
    return 0;
}

void editfillstatus(const editframe_t* f) {
    if (!usable(f)) return;
    for (int32_t y = arearows(f); y < f->height; y++)
        std::memset(f->pixels + size_t(y) * size_t(f->pitch), EDITSTATUSCOLOUR, size_t(f->width));
}

void editline(const editframe_t* f, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t colour) {
    drawline(f, x1, y1, x2, y2, colour);
}

void editcircle(const editframe_t* f, int32_t cx, int32_t cy, int32_t radius, uint8_t colour) {
    const int32_t rows = arearows(f);
    if (!usable(f) || rows <= 0 || radius < 0 || radius > kMostCircleSteps) return;
    // Nothing to do when the circle lies wholly off the area.
    if (int64_t(cx) + radius < 0 || int64_t(cx) - radius >= f->width || int64_t(cy) + radius < 0 ||
        int64_t(cy) - radius >= rows)
        return;
    // Midpoint circle: walks one octant until x < y, mirroring each point eight ways. Radius 3
    // visits (3, 0), (3, 1), (2, 2); radius 0 plots just the centre.
    int64_t x = radius, y = 0, err = 1 - x;
    while (x >= y) {
        const int64_t px[8] = {cx + x, cx + y, cx - y, cx - x, cx - x, cx - y, cx + y, cx + x};
        const int64_t py[8] = {cy + y, cy + x, cy + x, cy + y, cy - y, cy - x, cy - x, cy - y};
        for (int32_t i = 0; i < 8; i++) plot(f, px[i], py[i], rows, colour);
        y++;
        if (err < 0) {
            err += 2 * y + 1;
        } else {
            x--;
            err += 2 * (y - x) + 1;
        }
    }
}

// A negative backcolour leaves the pixels around the glyph strokes untouched.
void edittext(const editframe_t* f, int32_t x, int32_t y, uint8_t colour, int32_t backcolour, const char* text,
              int32_t smallfont) {
    if (!usable(f) || !text) return;
    const int32_t advance = smallfont ? 4 : 8;
    // Small glyphs use bits 6 to 3 of each row, with bit 6 drawn one pixel left of x.
    const int32_t left = smallfont ? -1 : 0;
    const uint8_t firstbit = smallfont ? 0x40 : 0x80;
    for (int64_t i = 0; text[i]; i++) {
        // The cast keeps characters above 127 from becoming negative indices.
        const auto& glyph = smallfont ? ::smallfont[uint8_t(text[i])] : font8x8[uint8_t(text[i])];
        const int64_t gx = x + advance * i + left;
        for (int32_t r = 0; r < 8; r++)
            for (int32_t c = 0; c < advance; c++) {
                const bool set = (glyph[size_t(r)] & (firstbit >> c)) != 0;
                if (set || backcolour >= 0)
                    plot(f, gx + c, int64_t(y) + r, f->height, set ? colour : uint8_t(backcolour));
            }
    }
}

void editdrawmap(const editframe_t* f, int32_t posx, int32_t posy, int32_t zoom, int32_t gridshift) {
    const int32_t rows = arearows(f);
    if (!usable(f) || rows <= 0 || zoom <= 0) return;
    const int64_t cx = f->width / 2, cy = rows / 2;
    // Zoom 16384 is one pixel per world unit; at 2048, 1024 units span 128 pixels. Differences are
    // taken in 64 bits.
    auto screenx = [&](int64_t x) { return cx + (((x - posx) * zoom) >> 14); };
    auto screeny = [&](int64_t y) { return cy + (((y - posy) * zoom) >> 14); };

    if (gridshift > 0 && gridshift < 31) {
        const int64_t spacing = int64_t(1) << gridshift;
        // Skips the grid when its lines would be under 4 pixels apart.
        if ((spacing * zoom) >> 14 >= 4) {
            // World coordinates at the area's edges, widened by one spacing.
            const int64_t left = posx - ((cx << 14) / zoom) - spacing, right = posx + ((cx << 14) / zoom) + spacing;
            const int64_t top = posy - ((cy << 14) / zoom) - spacing, bottom = posy + ((cy << 14) / zoom) + spacing;
            // Rounds down to a multiple of spacing, also for negatives: left -300 with spacing 256
            // gives remainder 212 and a start of -512.
            for (int64_t gx = left - (((left % spacing) + spacing) % spacing); gx <= right; gx += spacing)
                drawline(f, screenx(gx), 0, screenx(gx), rows - 1, kGridColour);
            for (int64_t gy = top - (((top % spacing) + spacing) % spacing); gy <= bottom; gy += spacing)
                drawline(f, 0, screeny(gy), f->width - 1, screeny(gy), kGridColour);
        }
    }

    // The selected wall last, so the other side of a portal does not hide it.
    auto drawwall = [&](int32_t w, uint8_t colour) {
        const wallrecord& a = walls[w];
        // A wall whose nextpoint is out of range has no second end and is skipped.
        if (a.nextpoint < 0 || a.nextpoint >= wallcount) return;
        const wallrecord& b = walls[a.nextpoint];
        drawline(f, screenx(a.x), screeny(a.y), screenx(b.x), screeny(b.y), colour);
    };
    for (int32_t w = 0; w < wallcount && w < MAXWALLS; w++) {
        const wallrecord& a = walls[w];
        drawwall(w, a.othersector < 0 ? kWallColour : (a.cstat & 1) ? kBlockingPortalColour : kPortalColour);
    }
    // Blinks the highlight: shown for 8 counts of gameclock, then the wall's ordinary colour for
    // 8.
    if (editselectedwall >= 0 && editselectedwall < wallcount && (gameclock & 8)) drawwall(editselectedwall, kSelectedColour);
}
