// The console's 8x8 font: one glyph of eight rows per character code.
#pragma once
#include <array>
#include <cstdint>

// Row r of character c is font8x8[c][r], top row first; bit 7 is the leftmost
// pixel. Codes without a glyph (control characters, 127 and above) are blank.
extern const std::array<std::array<uint8_t, 8>, 256> font8x8;
