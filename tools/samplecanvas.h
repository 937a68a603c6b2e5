// A small drawing surface for the sample game's tiles: shapes, outlines
// and text in the console font, in palette indices, 255 transparent.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/artwriter.h"

namespace support {

// Colour `level` (0 dark .. 15 light) of palette ramp `ramp` (0 grey, 1 red,
// 2 orange, 3 yellow, 5 green, 7 cyan, 9 blue, 10 violet, 13 skin, 14 brown).
constexpr uint8_t rampcolour(int32_t ramp, int32_t level) {
    return uint8_t(ramp * 16 + (level < 0 ? 0 : level > 15 ? 15 : level));
}
constexpr uint8_t TRANSPARENT = 255;

class Canvas {
public:
    Canvas(int32_t width, int32_t height, uint8_t fill = TRANSPARENT);
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    uint8_t get(int32_t x, int32_t y) const;
    void set(int32_t x, int32_t y, uint8_t c);
    void fill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t c);  // inclusive
    void frame(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t c);
    void disc(int32_t cx, int32_t cy, int32_t r, uint8_t c);
    void ring(int32_t cx, int32_t cy, int32_t r, int32_t thickness, uint8_t c);
    void ellipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry, uint8_t c);
    void line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t c, int32_t thickness = 1);
    // A filled polygon (even-odd rule).
    void polygon(const std::vector<std::pair<int32_t, int32_t>>& points, uint8_t c);
    // Text in the 8x8 console font, scaled, with its top left at x, y.
    void text(int32_t x, int32_t y, const std::string& s, uint8_t c, int32_t scale = 1);
    // Text in the 3x5 digit font (digits, letters A-Z, a few signs).
    void smalltext(int32_t x, int32_t y, const std::string& s, uint8_t c);
    // Width of text in the 3x5 font.
    static int32_t smalltextwidth(const std::string& s) { return int32_t(s.size()) * 4 - 1; }
    // Draws a one-pixel border of colour c around every opaque area (on transparent pixels).
    void outline(uint8_t c);
    // Mirrors left to right.
    void mirror();
    ArtTile tile() const;

private:
    int32_t width_, height_;
    std::vector<uint8_t> rows_;  // row by row
};

// The 3x5 glyph of a character: five rows, bits 2..0 left to right; 0 when none.
uint16_t glyph3x5(char c);

}  // namespace support
