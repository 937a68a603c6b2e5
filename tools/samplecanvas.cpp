// The sample game's drawing surface.
#include "tools/samplecanvas.h"

#include <algorithm>
#include <cstdlib>

#include "platform/font8x8.h"

namespace support {

// Paints indexed-colour shapes and text into a row-by-row byte buffer, then converts it to an
// ArtTile. Shapes and lettering reach the buffer through set() or fill(), which both clip, so
// drawing may run past any edge. There is no blending: later calls overwrite earlier ones, and
// drawing in TRANSPARENT cuts holes. outline() and mirror() rework whatever has been painted so
// far, so call them after the shapes they should affect, and tile() last, since it returns a
// separate copy.
Canvas::Canvas(int32_t width, int32_t height, uint8_t fill)
    : width_(width), height_(height), rows_(size_t(width * height), fill) {}

// Outside the canvas reads as TRANSPARENT, which lets outline() look at neighbours of border
// pixels without its own bounds checks.
uint8_t Canvas::get(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return TRANSPARENT;
    return rows_[size_t(y * width_ + x)];
}

void Canvas::set(int32_t x, int32_t y, uint8_t c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    rows_[size_t(y * width_ + x)] = c;
}

// Both corners are inclusive: (1,1) to (3,2) paints 3 by 2 pixels. Corners given in reverse order
// paint nothing.
void Canvas::fill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t c) {
    // The clamping is the only bounds check here, as the pixels are written directly rather than
    // through set().
    for (int32_t y = std::max(y1, 0); y <= std::min(y2, height_ - 1); y++)
        for (int32_t x = std::max(x1, 0); x <= std::min(x2, width_ - 1); x++) rows_[size_t(y * width_ + x)] = c;
}

// A side lying off the canvas disappears; it is not moved to the border.
void Canvas::frame(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t c) {
    fill(x1, y1, x2, y1, c);
    fill(x1, y2, x2, y2, c);
    fill(x1, y1, x1, y2, c);
    fill(x2, y1, x2, y2, c);
}

void Canvas::disc(int32_t cx, int32_t cy, int32_t r, uint8_t c) { ellipse(cx, cy, r, r, c); }

void Canvas::ellipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry, uint8_t c) {
    // A radius below 1 still leaves one pixel, so tiny details don't vanish.
    if (rx < 1 || ry < 1) {
        set(cx, cy, c);
        return;
    }
    for (int32_t y = -ry; y <= ry; y++)
        for (int32_t x = -rx; x <= rx; x++)
            if (x * x * ry * ry + y * y * rx * rx <= rx * rx * ry * ry + (rx * ry)) set(cx + x, cy + y, c);
}

void Canvas::ring(int32_t cx, int32_t cy, int32_t r, int32_t thickness, uint8_t c) {
    int32_t inner = std::max(r - thickness, 0);
    for (int32_t y = -r; y <= r; y++)
        for (int32_t x = -r; x <= r; x++) {
            int32_t d = x * x + y * y;
            // Keeps the band between two rounded circles: r 4 and thickness 1 give 12 < d <= 20.
            // The rim is slightly fuller than that of disc(), which stops at d <= 17 for the same
            // radius.
            if (d <= r * r + r && d > inner * inner + inner) set(cx + x, cy + y, c);
        }
}

void Canvas::line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t c, int32_t thickness) {
    // Stepping along the longer axis leaves no gaps. Equal end points give 0 steps, hence the
    // guards against dividing by zero below.
    int32_t steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    for (int32_t i = 0; i <= steps; i++) {
        int32_t x = steps ? x1 + (x2 - x1) * i / steps : x1;
        int32_t y = steps ? y1 + (y2 - y1) * i / steps : y1;
        if (thickness <= 1)
            set(x, y, c);
        else
            fill(x - thickness / 2, y - thickness / 2, x + (thickness - 1) / 2, y + (thickness - 1) / 2, c);
    }
}

// Even-odd fill: a pixel is inside if an odd number of edges lie to its right, so overlapping
// parts of a self-crossing outline become holes. The last point joins the first. Unlike fill(),
// right and bottom edges are excluded: a square from (0,0) to (4,4) paints 0 to 3 each way.
void Canvas::polygon(const std::vector<std::pair<int32_t, int32_t>>& points, uint8_t c) {
    size_t n = points.size();
    for (int32_t y = 0; y < height_; y++) {
        for (int32_t x = 0; x < width_; x++) {
            bool inside = false;
            for (size_t i = 0, j = n - 1; i < n; j = i++) {
                int32_t xi = points[i].first, yi = points[i].second, xj = points[j].first, yj = points[j].second;
                // Skips horizontal edges, which also keeps yj - yi nonzero, and counts a vertex
                // shared by two edges consistently.
                if ((yi > y) == (yj > y)) continue;
                // x left of the edge's crossing of row y.
                int64_t lhs = int64_t(x - xi) * (yj - yi), rhs = int64_t(xj - xi) * (y - yi);
                // Multiplying instead of dividing keeps the test exact; the comparison flips when
                // yj - yi is negative.
                if (yj > yi ? lhs < rhs : lhs > rhs) inside = !inside;
            }
            if (inside) set(x, y, c);
        }
    }
}

void Canvas::text(int32_t x, int32_t y, const std::string& s, uint8_t c, int32_t scale) {
    for (size_t i = 0; i < s.size(); i++) {
        // The cast keeps characters above 127 from becoming negative indexes where char is signed.
        const auto& g = font8x8[uint8_t(s[i])];
        for (int32_t r = 0; r < 8; r++)
            for (int32_t b = 0; b < 8; b++)
                if (g[size_t(r)] & (0x80 >> b))
                    fill(x + int32_t(i) * 8 * scale + b * scale, y + r * scale, x + int32_t(i) * 8 * scale + b * scale + scale - 1,
                         y + r * scale + scale - 1, c);
    }
}

// The top left pixel is bit 14 and the bottom right bit 0; '1' packs to 0x2C97.
uint16_t glyph3x5(char c) {
    // Rows top to bottom, three bits each, packed as r0 r1 r2 r3 r4 from bit 14 down.
    auto g = [](int a, int b, int d, int e, int f) { return uint16_t(a << 12 | b << 9 | d << 6 | e << 3 | f); };
    switch (c) {
        case '0': return g(7, 5, 5, 5, 7);
        case '1': return g(2, 6, 2, 2, 7);
        case '2': return g(7, 1, 7, 4, 7);
        case '3': return g(7, 1, 3, 1, 7);
        case '4': return g(5, 5, 7, 1, 1);
        case '5': return g(7, 4, 7, 1, 7);
        case '6': return g(7, 4, 7, 5, 7);
        case '7': return g(7, 1, 1, 2, 2);
        case '8': return g(7, 5, 7, 5, 7);
        case '9': return g(7, 5, 7, 1, 7);
        case 'A': return g(2, 5, 7, 5, 5);
        case 'B': return g(6, 5, 6, 5, 6);
        case 'C': return g(3, 4, 4, 4, 3);
        case 'D': return g(6, 5, 5, 5, 6);
        case 'E': return g(7, 4, 6, 4, 7);
        case 'F': return g(7, 4, 6, 4, 4);
        case 'G': return g(3, 4, 5, 5, 3);
        case 'H': return g(5, 5, 7, 5, 5);
        case 'I': return g(7, 2, 2, 2, 7);
        case 'J': return g(1, 1, 1, 5, 2);
        case 'K': return g(5, 5, 6, 5, 5);
        case 'L': return g(4, 4, 4, 4, 7);
        case 'M': return g(5, 7, 7, 5, 5);
        case 'N': return g(6, 5, 5, 5, 5);
        case 'O': return g(2, 5, 5, 5, 2);
        case 'P': return g(6, 5, 6, 4, 4);
        case 'Q': return g(2, 5, 5, 6, 3);
        case 'R': return g(6, 5, 6, 5, 5);
        case 'S': return g(3, 4, 2, 1, 6);
        case 'T': return g(7, 2, 2, 2, 2);
        case 'U': return g(5, 5, 5, 5, 7);
        case 'V': return g(5, 5, 5, 5, 2);
        case 'W': return g(5, 5, 7, 7, 5);
        case 'X': return g(5, 5, 2, 5, 5);
        case 'Y': return g(5, 5, 2, 2, 2);
        case 'Z': return g(7, 1, 2, 4, 7);
        case ':': return g(0, 2, 0, 2, 0);
        case '/': return g(1, 1, 2, 4, 4);
        case '-': return g(0, 0, 7, 0, 0);
        case '%': return g(5, 1, 2, 4, 5);
        case '.': return g(0, 0, 0, 0, 2);
        // Lower case, spaces and other unlisted characters are blank, but smalltext() still
        // advances past them.
        default: return 0;
    }
}

void Canvas::smalltext(int32_t x, int32_t y, const std::string& s, uint8_t c) {
    for (size_t i = 0; i < s.size(); i++) {
        uint16_t g = glyph3x5(s[i]);
        for (int32_t r = 0; r < 5; r++)
            for (int32_t b = 0; b < 3; b++)
                if (g & (1 << ((4 - r) * 3 + (2 - b)))) set(x + int32_t(i) * 4 + b, y + r, c);
    }
}

void Canvas::outline(uint8_t c) {
    // Results go to a copy while get() reads the old pixels; otherwise new outline pixels would
    // alter later tests in the same pass.
    std::vector<uint8_t> out = rows_;
    for (int32_t y = 0; y < height_; y++)
        for (int32_t x = 0; x < width_; x++) {
            if (get(x, y) != TRANSPARENT) continue;
            bool edge = false;
            for (int32_t d = 0; d < 4 && !edge; d++) {
                static constexpr int32_t dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
                uint8_t n = get(x + dx[d], y + dy[d]);
                // Pixels already in colour c don't count, so repeating the call with the same
                // colour doesn't thicken the outline. Diagonal neighbours aren't checked, leaving
                // corners open.
                edge = n != TRANSPARENT && n != c;
            }
            if (edge) out[size_t(y * width_ + x)] = c;
        }
    rows_ = out;
}

void Canvas::mirror() {
    for (int32_t y = 0; y < height_; y++) std::reverse(rows_.begin() + y * width_, rows_.begin() + (y + 1) * width_);
}

ArtTile Canvas::tile() const {
    ArtTile t{int16_t(width_), int16_t(height_), 0, std::vector<uint8_t>(size_t(width_ * height_))};
    // ArtTile pixels run column by column: on a canvas 2 wide and 3 high, pixel (1,0) moves from
    // index 1 to index 3.
    for (int32_t x = 0; x < width_; x++)
        for (int32_t y = 0; y < height_; y++) t.pixels[size_t(x * height_ + y)] = rows_[size_t(y * width_ + x)];
    return t;
}

}  // namespace support
