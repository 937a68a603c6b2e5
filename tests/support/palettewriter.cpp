// Writers of "palette.dat" and "tables.dat".
#include "tests/support/palettewriter.h"

#include <algorithm>
#include <cmath>

#include "tests/support/support.h"

namespace support {

uint8_t nearestpalettecolour(const std::array<uint8_t, 768>& colours, int32_t r, int32_t g, int32_t b) {
    int32_t best = 0, bestdistance = INT32_MAX;
    for (int32_t i = 0; i < 256; i++) {
        int32_t dr = r - colours[3 * i], dg = g - colours[3 * i + 1], db = b - colours[3 * i + 2];
        int32_t d = 30 * dr * dr + 59 * dg * dg + 11 * db * db;
        if (d < bestdistance) {
            bestdistance = d;
            best = i;
        }
    }
    return uint8_t(best);
}

PaletteData palettefromcolours(const std::array<uint8_t, 768>& colours, int32_t shadecount) {
    PaletteData p;
    p.colours = colours;
    p.shadecount = int16_t(shadecount);
    p.shades.resize(size_t(256 * shadecount));
    for (int32_t s = 0; s < shadecount; s++)
        for (int32_t i = 0; i < 256; i++) {
            int32_t keep = shadecount - s;
            p.shades[size_t(s * 256 + i)] =
                nearestpalettecolour(colours, colours[3 * i] * keep / shadecount, colours[3 * i + 1] * keep / shadecount,
                                     colours[3 * i + 2] * keep / shadecount);
        }
    p.blend.resize(65536);
    for (int32_t a = 0; a < 256; a++)
        for (int32_t b = a; b < 256; b++) {
            uint8_t c = nearestpalettecolour(colours, (colours[3 * a] + colours[3 * b]) / 2,
                                             (colours[3 * a + 1] + colours[3 * b + 1]) / 2,
                                             (colours[3 * a + 2] + colours[3 * b + 2]) / 2);
            p.blend[size_t(a * 256 + b)] = c;
            p.blend[size_t(b * 256 + a)] = c;
        }
    return p;
}

PaletteData makepalette(int32_t shadecount) {
    // Hues of ramps 1..15 as red, green, blue weights out of 4.
    constexpr int32_t hues[15][3] = {{4, 0, 0}, {4, 2, 0}, {4, 4, 0}, {2, 4, 0}, {0, 4, 0}, {0, 4, 2}, {0, 4, 4}, {0, 2, 4},
                                     {0, 0, 4}, {2, 0, 4}, {4, 0, 4}, {4, 0, 2}, {4, 3, 2}, {3, 2, 1}, {2, 3, 4}};
    std::array<uint8_t, 768> colours{};
    for (int32_t i = 0; i < 16; i++) colours[3 * i] = colours[3 * i + 1] = colours[3 * i + 2] = uint8_t(i * 63 / 15);
    for (int32_t ramp = 1; ramp < 16; ramp++)
        for (int32_t i = 0; i < 16; i++) {
            int32_t level = (i + 1) * 63 / 16;
            for (int32_t c = 0; c < 3; c++) {
                // Light entries lift towards white.
                int32_t v = level * hues[ramp - 1][c] / 4 + (i > 11 ? (i - 11) * (63 - level * hues[ramp - 1][c] / 4) / 5 : 0);
                colours[size_t(3 * (ramp * 16 + i) + c)] = uint8_t(v > 63 ? 63 : v);
            }
        }
    colours[765] = 63;
    colours[766] = 0;
    colours[767] = 63;
    return palettefromcolours(colours, shadecount);
}

std::vector<uint8_t> palettefile(const PaletteData& palette) {
    std::vector<uint8_t> out;
    putbytes(out, palette.colours.data(), 768);
    put16(out, uint16_t(palette.shadecount));
    putbytes(out, palette.shades.data(), palette.shades.size());
    putbytes(out, palette.blend.data(), palette.blend.size());
    return out;
}

bool writepalettefile(const std::string& path, const PaletteData& palette) { return writefile(path, palettefile(palette)); }

int16_t sineentry(int32_t i) { return int16_t(std::lround(16384.0 * std::sin(2.0 * M_PI * i / 2048.0))); }

namespace {

// The angle of slope s / 160 in angle units (2048 to the turn).
double slopeangle(double s) { return std::atan(s / 160.0) * 2048.0 / (2.0 * M_PI); }

// The largest distance from r to the angles of [lo, hi].
double worsterror(double lo, double hi, int32_t r) { return std::max(std::abs(lo - r), std::abs(hi - r)); }

}  // namespace

int16_t arctanentry(int32_t index) {
    // vectorangle truncates its slope to q = trunc(160 x slope) and takes
    // (entry 640 + q) >> 6; loading mirrors stored entry i to entry 1279 - i
    // negated. So stored entry i answers for two slope ranges: q = 639 - i
    // as -entry (q = 0 covers both signs), and q = i - 640 as the entry. Of
    // the values whose two answers come within 0.05 units of the least worst
    // error over every angle of their ranges, the one nearest the angle of
    // slope q itself is stored: the view's column angles interpolate the
    // table, and slopes just either side of an axis both answer the axis.
    const int32_t q = 639 - index, m = 640 - index;
    const double poslo = q == 0 ? -slopeangle(1) : slopeangle(q), poshi = slopeangle(q + 1);
    const double neglo = -slopeangle(m + 1), neghi = -slopeangle(m);
    const double nominal = -slopeangle(q) * 64.0;
    // v = -(64 r + c): the positive answer is r; the negative one is -r for
    // c = 0 and -r - 1 for c in 1..63.
    auto errorof = [&](int32_t r, int32_t c) {
        return std::max(worsterror(poslo, poshi, r), worsterror(neglo, neghi, c == 0 ? -r : -r - 1));
    };
    const int32_t rlo = int32_t(std::floor(poslo)) - 2, rhi = int32_t(std::ceil(poshi)) + 2;
    double least = 1e30;
    for (int32_t r = rlo; r <= rhi; r++)
        for (int32_t c = 0; c < 64; c++) least = std::min(least, errorof(r, c));
    int32_t best = 0;
    double bestdistance = 1e30;
    for (int32_t r = rlo; r <= rhi; r++)
        for (int32_t c = 0; c < 64; c++) {
            int32_t v = -(64 * r + c);
            if (errorof(r, c) <= least + 0.05 && std::abs(v - nominal) < bestdistance) {
                best = v;
                bestdistance = std::abs(v - nominal);
            }
        }
    return int16_t(best);
}

std::vector<uint8_t> tablesfile() {
    std::vector<uint8_t> out;
    for (int32_t i = 0; i < 2048; i++) put16(out, uint16_t(sineentry(i)));
    for (int32_t i = 0; i < 640; i++) put16(out, uint16_t(arctanentry(i)));
    return out;
}

bool writetablesfile(const std::string& path) { return writefile(path, tablesfile()); }

}  // namespace support
