// Writers of "palette.dat" and "tables.dat": a procedurally chosen palette
// with its shade rows and translucency table, and the project's own sine
// and arctangent tables.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace support {

struct PaletteData {
    std::array<uint8_t, 768> colours{};  // 256 x red, green, blue, 6-bit
    int16_t shadecount = 0;
    std::vector<uint8_t> shades;         // shadecount rows of 256 colour indices
    std::vector<uint8_t> blend;          // 65536: entry a * 256 + b blends a and b
};

// 16 ramps of 16 colours (greys, then hues from dark to light), colour 255
// magenta; shade row s darkens each colour by s / shadecount towards black;
// the translucency table holds the nearest colour of each pair's average.
PaletteData makepalette(int32_t shadecount = 32);
// The colours with shade rows and translucency table made from them.
PaletteData palettefromcolours(const std::array<uint8_t, 768>& colours, int32_t shadecount);
// Index of the nearest colour (weighted 30, 59, 11), the lowest index on ties.
uint8_t nearestpalettecolour(const std::array<uint8_t, 768>& colours, int32_t r, int32_t g, int32_t b);

std::vector<uint8_t> palettefile(const PaletteData& palette);
bool writepalettefile(const std::string& path, const PaletteData& palette);

// Sine entry i = round(16384 sin(2 pi i / 2048)).
int16_t sineentry(int32_t i);
// Stored arctangent entry i (0..639) = round(64 * the angle of slope (i - 639) / 160,
// 2048 per turn); after the load's mirroring entry 640 + q is the angle of slope q / 160.
int16_t arctanentry(int32_t index);
// "tables.dat": 2048 sines, then arctangent entries 0..639.
std::vector<uint8_t> tablesfile();
bool writetablesfile(const std::string& path);

}  // namespace support
