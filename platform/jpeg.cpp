// JPEG decoder: markers, Huffman tables, sequential and progressive scans,
// the Arai-Agui-Nakajima inverse DCT and the colour conversion.
#include "platform/jpeg.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Zig-zag position -> natural (row-major) position within a block.
constexpr uint8_t zigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Fixed point of the prescaled quantisation tables and the transform.
constexpr int32_t SCALEBITS = 12;
constexpr int32_t CONSTBITS = 14;
constexpr int64_t DEQUANTLIMIT = int64_t(1) << 26;  // well above any coefficient of real data

// Tables built once: the AAN prescale factors and the colour conversion.
struct tables {
    double factors[64];  // s(u) s(v), natural order
    int32_t crred[256], cbblue[256], crgreen[256], cbgreen[256];
    bool made = false;
};
tables shared;

void maketables() {
    if (shared.made) return;
    for (int32_t u = 0; u < 8; u++) {
        for (int32_t v = 0; v < 8; v++) {
            // s(0) = 1, s(k) = sqrt(2) cos(k pi / 16): the scaling that the
            // AAN flow graph leaves out of its multiplications.
            auto s = [](int32_t k) { return k == 0 ? 1.0 : std::sqrt(2.0) * std::cos(k * M_PI / 16.0); };
            shared.factors[u * 8 + v] = s(u) * s(v);
        }
    }
    for (int32_t i = 0; i < 256; i++) {
        int32_t c = i - 128;
        shared.crred[i] = (1470104 * c + (1 << 19)) >> 20;
        shared.cbblue[i] = (1858077 * c + (1 << 19)) >> 20;
        shared.crgreen[i] = -748830 * c;
        shared.cbgreen[i] = -360857 * c + (1 << 19);
    }
    shared.made = true;
}

inline uint8_t clampbyte(int64_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// One Huffman table: a 9-bit lookup for short codes and the canonical code
// ranges for the longer ones.
struct huffman {
    bool defined = false;
    uint8_t fastlength[512];  // 0: longer than 9 bits, or no code
    uint8_t fastsymbol[512];
    int32_t maxcode[18];      // largest code of each length, -1 when none
    int32_t valueoffset[18];  // symbol index minus first code of each length
    uint8_t symbols[256];
};

// Builds a table from the 16 counts and the symbols; -1 when the counts
// over-fill the code space or name more than 256 symbols.
int32_t buildhuffman(huffman& h, const uint8_t counts[16], const uint8_t* symbols, int32_t total) {
    if (total > 256) return -1;
    std::copy(symbols, symbols + total, h.symbols);
    std::fill(h.fastlength, h.fastlength + 512, 0);
    int32_t code = 0, index = 0;
    for (int32_t length = 1; length <= 16; length++) {
        int32_t n = counts[length - 1];
        h.valueoffset[length] = index - code;
        for (int32_t i = 0; i < n; i++, code++, index++) {
            if (code >= (1 << length)) return -1;
            if (length <= 9) {
                int32_t first = code << (9 - length), span = 1 << (9 - length);
                for (int32_t j = 0; j < span; j++) {
                    h.fastlength[first + j] = uint8_t(length);
                    h.fastsymbol[first + j] = h.symbols[index];
                }
            }
        }
        h.maxcode[length] = n ? code - 1 : -1;
        code <<= 1;
    }
    h.maxcode[17] = INT32_MAX;
    h.defined = true;
    return 0;
}

struct component {
    int32_t id = 0;
    int32_t h = 1, v = 1;   // sampling factors
    int32_t quant = 0;
    int32_t dctable = 0, actable = 0;
    int32_t predictor = 0;
    int64_t samplewidth = 0, sampleheight = 0;  // samples inside the picture
    int64_t blockswide = 0, blockshigh = 0;     // blocks inside the picture
    int64_t arraywide = 0, arrayhigh = 0;       // blocks of the MCU-padded arrays
    int16_t* coefficients = nullptr;            // arraywide x arrayhigh blocks of 64
};

struct decoder {
    const uint8_t* data;
    int64_t length;
    const picdest* dest;

    int64_t quant[4][64];  // prescaled, natural order
    huffman dc[4], ac[4];

    bool haveframe = false, progressive = false;
    int64_t width = 0, height = 0;
    int32_t ncomponents = 0;
    component components[4];
    int32_t hmax = 1, vmax = 1;
    int64_t mcuswide = 0, mcushigh = 0;
    int32_t restartinterval = 0;
    bool coefficientmode = false;
    bool firstscan = true;

    // Scan state.
    int32_t scancount = 0;
    component* scan[4];
    int32_t ss = 0, se = 0, ah = 0, al = 0;
    int32_t eobrun = 0;

    // Bit reader, most significant bit first. After the data end or a
    // marker it feeds zero bits, counted as phantom; consuming one of them
    // marks the scan as exhausted.
    int64_t position = 0;
    uint64_t bits = 0;
    int32_t bitcount = 0;
    int32_t phantom = 0;
    bool atmarker = false;
    bool broken = false;  // exhausted, or a code that names nothing

    decoder(const uint8_t* source, int64_t size, const picdest* destination)
        : data(source), length(size), dest(destination) {
        std::fill(&quant[0][0], &quant[0][0] + 4 * 64, 0);
    }
    decoder(const decoder&) = delete;
    decoder& operator=(const decoder&) = delete;
    ~decoder() {
        for (component& c : components) std::free(c.coefficients);
    }
};

void fillbits(decoder& d) {
    while (d.bitcount <= 56) {
        uint32_t byte = 0;
        if (!d.atmarker && d.position < d.length) {
            byte = d.data[d.position];
            if (byte == 0xFF) {
                uint32_t next = d.position + 1 < d.length ? d.data[d.position + 1] : 0xD9;
                if (next == 0x00) {
                    d.position += 2;
                } else {
                    d.atmarker = true;
                    byte = 0;
                }
            } else {
                d.position++;
            }
        } else {
            d.atmarker = d.atmarker || d.position >= d.length;
        }
        if (d.atmarker) d.phantom += 8;
        d.bits |= uint64_t(byte) << (56 - d.bitcount);
        d.bitcount += 8;
    }
}

inline void consume(decoder& d, int32_t n) {
    d.bits <<= n;
    d.bitcount -= n;
    if (d.bitcount < d.phantom) d.broken = true;
}

// n bits (0..16) as an unsigned value.
inline int32_t getbits(decoder& d, int32_t n) {
    if (n == 0) return 0;
    if (d.bitcount < n) fillbits(d);
    int32_t v = int32_t(d.bits >> (64 - n));
    consume(d, n);
    return v;
}

// A coded magnitude of n bits as a signed value (T.81 F.2.2.1).
inline int32_t extend(decoder& d, int32_t n) {
    int32_t v = getbits(d, n);
    return v < (1 << (n - 1)) ? v - (1 << n) + 1 : v;
}

// The next Huffman symbol; -1 (and the scan broken) for a code that the
// table does not hold.
int32_t decodesymbol(decoder& d, const huffman& h) {
    if (d.bitcount < 32) fillbits(d);
    uint32_t peek = uint32_t(d.bits >> (64 - 9));
    if (h.fastlength[peek]) {
        int32_t symbol = h.fastsymbol[peek];
        consume(d, h.fastlength[peek]);
        return symbol;
    }
    uint32_t code16 = uint32_t(d.bits >> 48);
    for (int32_t length = 10; length <= 16; length++) {
        int32_t code = int32_t(code16 >> (16 - length));
        if (code <= h.maxcode[length]) {
            consume(d, length);
            return h.symbols[(h.valueoffset[length] + code) & 255];
        }
    }
    d.broken = true;
    return -1;
}

void resetbits(decoder& d) {
    d.bits = 0;
    d.bitcount = 0;
    d.phantom = 0;
    d.atmarker = false;
}

// After a restart interval: align to the next byte, skip an RSTn marker
// that stands there, reset the predictors and the end-of-band run.
void restart(decoder& d) {
    resetbits(d);
    if (d.position + 1 < d.length && d.data[d.position] == 0xFF) {
        int64_t p = d.position;
        while (p + 1 < d.length && d.data[p + 1] == 0xFF) p++;
        if (p + 1 < d.length && d.data[p + 1] >= 0xD0 && d.data[p + 1] <= 0xD7) d.position = p + 2;
    }
    for (int32_t i = 0; i < d.scancount; i++) d.scan[i]->predictor = 0;
    d.eobrun = 0;
}

// Position of the next marker that is not a restart marker, from the
// current position on.
int64_t nextmarker(const decoder& d, int64_t p) {
    while (p + 1 < d.length) {
        if (d.data[p] == 0xFF) {
            uint32_t m = d.data[p + 1];
            if (m != 0x00 && m != 0xFF && (m < 0xD0 || m > 0xD7)) return p;
            if (m != 0xFF) {
                p += 2;
                continue;
            }
        }
        p++;
    }
    return d.length;
}

// ---------------------------------------------------------------- block decoders

// A whole block of a sequential scan into zig-zag-free natural order.
void decodesequential(decoder& d, component& c, int16_t block[64]) {
    std::fill(block, block + 64, int16_t(0));
    int32_t s = decodesymbol(d, d.dc[c.dctable]);
    if (s < 0 || s > 15) {
        d.broken = true;
        return;
    }
    int32_t diff = s ? extend(d, s) : 0;
    c.predictor += diff;
    block[0] = int16_t(c.predictor);
    const huffman& table = d.ac[c.actable];
    for (int32_t k = 1; k < 64;) {
        int32_t rs = decodesymbol(d, table);
        if (rs < 0) return;
        int32_t run = rs >> 4, size = rs & 15;
        if (size == 0) {
            if (run != 15) return;  // end of block
            k += 16;
            continue;
        }
        k += run;
        if (k > 63) {
            d.broken = true;
            return;
        }
        block[zigzag[k]] = int16_t(extend(d, size));
        k++;
    }
}

void decodedcfirst(decoder& d, component& c, int16_t block[64]) {
    int32_t s = decodesymbol(d, d.dc[c.dctable]);
    if (s < 0 || s > 15) {
        d.broken = true;
        return;
    }
    c.predictor += s ? extend(d, s) : 0;
    block[0] = int16_t(c.predictor * (1 << d.al));
}

void decodedcrefine(decoder& d, int16_t block[64]) {
    if (getbits(d, 1)) block[0] = int16_t(block[0] | (1 << d.al));
}

void decodeacfirst(decoder& d, component& c, int16_t block[64]) {
    if (d.eobrun > 0) {
        d.eobrun--;
        return;
    }
    const huffman& table = d.ac[c.actable];
    for (int32_t k = d.ss; k <= d.se;) {
        int32_t rs = decodesymbol(d, table);
        if (rs < 0) return;
        int32_t run = rs >> 4, size = rs & 15;
        if (size == 0) {
            if (run < 15) {
                d.eobrun = (1 << run) - 1 + getbits(d, run);
                return;
            }
            k += 16;
            continue;
        }
        k += run;
        if (k > d.se) {
            d.broken = true;
            return;
        }
        block[zigzag[k]] = int16_t(extend(d, size) * (1 << d.al));
        k++;
    }
}

// One correction bit for a coefficient that is already non-zero.
inline void refinecoefficient(decoder& d, int16_t& coefficient) {
    if (getbits(d, 1) && (coefficient & (1 << d.al)) == 0)
        coefficient = int16_t(coefficient + (coefficient >= 0 ? (1 << d.al) : -(1 << d.al)));
}

void decodeacrefine(decoder& d, component& c, int16_t block[64]) {
    const huffman& table = d.ac[c.actable];
    const int32_t plus = 1 << d.al;
    int32_t k = d.ss;
    if (d.eobrun == 0) {
        for (; k <= d.se; k++) {
            int32_t rs = decodesymbol(d, table);
            if (rs < 0) return;
            int32_t run = rs >> 4, size = rs & 15;
            int32_t value = 0;
            if (size) {
                if (size != 1) {
                    d.broken = true;
                    return;
                }
                value = getbits(d, 1) ? plus : -plus;
            } else if (run != 15) {
                d.eobrun = (1 << run) + getbits(d, run);
                break;
            }
            // Pass run zero coefficients (refining the non-zero ones on the
            // way), then place the new one.
            for (; k <= d.se; k++) {
                int16_t& coefficient = block[zigzag[k]];
                if (coefficient != 0) {
                    refinecoefficient(d, coefficient);
                } else {
                    if (run == 0) {
                        if (value) coefficient = int16_t(value);
                        break;
                    }
                    run--;
                }
            }
            if (d.broken) return;
        }
    }
    if (d.eobrun > 0) {
        for (; k <= d.se; k++) {
            int16_t& coefficient = block[zigzag[k]];
            if (coefficient != 0) refinecoefficient(d, coefficient);
        }
        d.eobrun--;
    }
}

// ---------------------------------------------------------------- transform

inline int64_t fixmul(int64_t x, int64_t constant) { return (x * constant + (1 << (CONSTBITS - 1))) >> CONSTBITS; }
constexpr int64_t C1_414 = 23170;  // sqrt(2)
constexpr int64_t C1_847 = 30274;  // 2 cos(pi / 8)
constexpr int64_t C1_082 = 17734;  // 2 (cos(pi / 8) - cos(3 pi / 8))
constexpr int64_t C2_613 = 42813;  // 2 (cos(pi / 8) + cos(3 pi / 8))

// The AAN one-dimensional inverse transform over eight values at a stride.
inline void idct8(int64_t* p, int32_t stride) {
    int64_t d0 = p[0], d1 = p[stride], d2 = p[2 * stride], d3 = p[3 * stride];
    int64_t d4 = p[4 * stride], d5 = p[5 * stride], d6 = p[6 * stride], d7 = p[7 * stride];
    // Even part.
    int64_t t10 = d0 + d4, t11 = d0 - d4;
    int64_t t13 = d2 + d6, t12 = fixmul(d2 - d6, C1_414) - t13;
    int64_t e0 = t10 + t13, e3 = t10 - t13, e1 = t11 + t12, e2 = t11 - t12;
    // Odd part.
    int64_t z13 = d5 + d3, z10 = d5 - d3, z11 = d1 + d7, z12 = d1 - d7;
    int64_t o7 = z11 + z13;
    int64_t o11 = fixmul(z11 - z13, C1_414);
    int64_t z5 = fixmul(z10 + z12, C1_847);
    int64_t o10 = fixmul(z12, C1_082) - z5;
    int64_t o12 = z5 - fixmul(z10, C2_613);
    int64_t o6 = o12 - o7, o5 = o11 - o6, o4 = o10 + o5;
    p[0] = e0 + o7, p[7 * stride] = e0 - o7;
    p[stride] = e1 + o6, p[6 * stride] = e1 - o6;
    p[2 * stride] = e2 + o5, p[5 * stride] = e2 - o5;
    p[4 * stride] = e3 + o4, p[3 * stride] = e3 - o4;
}

// Dequantises and transforms one block into 8 x 8 samples at a row stride.
void transformblock(const int16_t block[64], const int64_t quant[64], uint8_t* out, int64_t stride) {
    int64_t w[64];
    for (int32_t i = 0; i < 64; i++) w[i] = std::clamp(int64_t(block[i]) * quant[i], -DEQUANTLIMIT, DEQUANTLIMIT);
    for (int32_t row = 0; row < 8; row++) {
        int64_t* r = w + row * 8;
        if (!(r[1] | r[2] | r[3] | r[4] | r[5] | r[6] | r[7])) {
            std::fill(r + 1, r + 8, r[0]);  // a row of only its first coefficient is flat
            continue;
        }
        idct8(r, 1);
    }
    for (int32_t column = 0; column < 8; column++) idct8(w + column, 8);
    // The 2-D transform leaves a gain of 8; with the prescale's fraction bits
    // that is one shift, then the level shift of 128.
    constexpr int32_t shift = SCALEBITS + 3;
    for (int32_t y = 0; y < 8; y++) {
        for (int32_t x = 0; x < 8; x++) {
            int64_t v = ((w[y * 8 + x] + (int64_t(1) << (shift - 1))) >> shift) + 128;
            out[y * stride + x] = clampbyte(v);
        }
    }
}

// ---------------------------------------------------------------- output

// Sample rows of one MCU row for every component.
struct mcurow {
    std::vector<uint8_t> samples[4];
    int64_t stride[4];
};

void makemcurow(const decoder& d, mcurow& row) {
    for (int32_t i = 0; i < d.ncomponents; i++) {
        const component& c = d.components[i];
        row.stride[i] = c.arraywide * 8;
        row.samples[i].assign(size_t(row.stride[i] * c.v * 8), 0);
    }
}

// Converts the samples of MCU row y to pixels inside the destination.
void outputmcurow(const decoder& d, const mcurow& row, int64_t mcuy) {
    const picdest& dest = *d.dest;
    const int64_t top = mcuy * d.vmax * 8;
    const int64_t rows = std::min<int64_t>({int64_t(d.vmax) * 8, d.height - top, dest.height - top});
    const int64_t columns = std::min<int64_t>(d.width, dest.width);
    for (int64_t dy = 0; dy < rows; dy++) {
        const uint8_t* line[4];
        for (int32_t i = 0; i < d.ncomponents; i++) {
            const component& c = d.components[i];
            line[i] = row.samples[i].data() + (dy * c.v / d.vmax) * row.stride[i];
        }
        for (int64_t x = 0; x < columns; x++) {
            uint32_t r, g, b;
            int32_t y = line[0][x * d.components[0].h / d.hmax];
            if (d.ncomponents == 1) {
                r = g = b = uint32_t(y);
            } else {
                int32_t cb = line[1][x * d.components[1].h / d.hmax];
                int32_t cr = line[2][x * d.components[2].h / d.hmax];
                r = clampbyte(y + shared.crred[cr]);
                g = clampbyte(y + ((shared.cbgreen[cb] + shared.crgreen[cr]) >> 20));
                b = clampbyte(y + shared.cbblue[cb]);
            }
            dest.put(x, top + dy, 0xFF000000u | r << 16 | g << 8 | b);
        }
    }
}

// Number of MCU rows that reach into the destination.
int64_t visiblemcurows(const decoder& d) {
    int64_t rows = std::min<int64_t>(d.height, d.dest->height);
    return std::min<int64_t>(d.mcushigh, (rows + d.vmax * 8 - 1) / (d.vmax * 8));
}
int64_t visibleblockcolumns(const decoder& d, const component& c) {
    int64_t columns = std::min<int64_t>(d.width, d.dest->width);
    int64_t samples = (columns * c.h + d.hmax - 1) / d.hmax;
    return std::min<int64_t>(c.arraywide, (samples + 7) / 8);
}

// Transforms the stored coefficients of every block that reaches the
// destination and writes the pixels.
void outputcoefficients(const decoder& d) {
    mcurow row;
    makemcurow(d, row);
    const int64_t mcurows = visiblemcurows(d);
    for (int64_t my = 0; my < mcurows; my++) {
        for (int32_t i = 0; i < d.ncomponents; i++) {
            const component& c = d.components[i];
            const int64_t columns = visibleblockcolumns(d, c);
            for (int32_t v = 0; v < c.v; v++) {
                int64_t by = my * c.v + v;
                for (int64_t bx = 0; bx < columns; bx++) {
                    const int16_t* block = c.coefficients + (by * c.arraywide + bx) * 64;
                    transformblock(block, d.quant[c.quant], row.samples[i].data() + v * 8 * row.stride[i] + bx * 8,
                                   row.stride[i]);
                }
            }
        }
        outputmcurow(d, row, my);
    }
}

// ---------------------------------------------------------------- segments

// The frame header; -1 for one this decoder does not take.
int32_t readframe(decoder& d, const uint8_t* p, int64_t size, bool progressive) {
    if (size < 6) return -1;
    int32_t precision = p[0];
    d.height = p[1] << 8 | p[2];
    d.width = p[3] << 8 | p[4];
    d.ncomponents = p[5];
    if (precision != 8) return -1;
    if (d.ncomponents != 1 && d.ncomponents != 3) return -1;
    if (size < 6 + 3 * d.ncomponents) return -1;
    if (!picturesizeok(d.width, d.height)) return -1;
    d.hmax = d.vmax = 1;
    for (int32_t i = 0; i < d.ncomponents; i++) {
        component& c = d.components[i];
        c.id = p[6 + 3 * i];
        c.h = p[7 + 3 * i] >> 4;
        c.v = p[7 + 3 * i] & 15;
        c.quant = p[8 + 3 * i];
        if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || c.quant > 3) return -1;
        for (int32_t j = 0; j < i; j++)
            if (d.components[j].id == c.id) return -1;
        d.hmax = std::max(d.hmax, c.h);
        d.vmax = std::max(d.vmax, c.v);
    }
    if (d.ncomponents == 1) d.components[0].h = d.components[0].v = d.hmax = d.vmax = 1;  // one block per MCU
    d.mcuswide = (d.width + 8 * d.hmax - 1) / (8 * d.hmax);
    d.mcushigh = (d.height + 8 * d.vmax - 1) / (8 * d.vmax);
    for (int32_t i = 0; i < d.ncomponents; i++) {
        component& c = d.components[i];
        c.samplewidth = (d.width * c.h + d.hmax - 1) / d.hmax;
        c.sampleheight = (d.height * c.v + d.vmax - 1) / d.vmax;
        c.blockswide = (c.samplewidth + 7) / 8;
        c.blockshigh = (c.sampleheight + 7) / 8;
        c.arraywide = d.mcuswide * c.h;
        c.arrayhigh = d.mcushigh * c.v;
    }
    d.progressive = progressive;
    d.haveframe = true;
    return 0;
}

int32_t readhuffman(decoder& d, const uint8_t* p, int64_t size) {
    while (size > 0) {
        if (size < 17) return -1;
        int32_t tableclass = p[0] >> 4, id = p[0] & 15;
        if (tableclass > 1 || id > 3) return -1;
        int32_t total = 0;
        for (int32_t i = 0; i < 16; i++) total += p[1 + i];
        if (size < 17 + total) return -1;
        huffman& h = tableclass == 0 ? d.dc[id] : d.ac[id];
        if (buildhuffman(h, p + 1, p + 17, total) < 0) return -1;
        p += 17 + total;
        size -= 17 + total;
    }
    return 0;
}

int32_t readquant(decoder& d, const uint8_t* p, int64_t size) {
    while (size > 0) {
        int32_t wide = p[0] >> 4, id = p[0] & 15;
        if (wide > 1 || id > 3) return -1;
        int64_t need = 1 + 64 * (wide + 1);
        if (size < need) return -1;
        for (int32_t k = 0; k < 64; k++) {
            int32_t q = wide ? (p[1 + 2 * k] << 8 | p[2 + 2 * k]) : p[1 + k];
            int32_t natural = zigzag[k];
            d.quant[id][natural] = std::llround(q * shared.factors[natural] * (1 << SCALEBITS));
        }
        p += need;
        size -= need;
    }
    return 0;
}

int32_t allocatecoefficients(decoder& d) {
    int64_t total = 0;
    for (int32_t i = 0; i < d.ncomponents; i++) total += d.components[i].arraywide * d.components[i].arrayhigh;
    if (total * 64 * 2 > 4 * PICTURE_MAXBYTES) return -1;
    for (int32_t i = 0; i < d.ncomponents; i++) {
        component& c = d.components[i];
        c.coefficients = static_cast<int16_t*>(std::calloc(size_t(c.arraywide * c.arrayhigh), 64 * sizeof(int16_t)));
        if (!c.coefficients) return -1;
    }
    d.coefficientmode = true;
    return 0;
}

// Decodes one block of the current scan into its stored coefficients.
void decodestoredblock(decoder& d, component& c, int64_t bx, int64_t by) {
    int16_t* block = c.coefficients + (by * c.arraywide + bx) * 64;
    if (!d.progressive) {
        decodesequential(d, c, block);
    } else if (d.ss == 0) {
        if (d.ah == 0)
            decodedcfirst(d, c, block);
        else
            decodedcrefine(d, block);
    } else if (d.ah == 0) {
        decodeacfirst(d, c, block);
    } else {
        decodeacrefine(d, c, block);
    }
}

// Counts MCUs for the restart interval; true when the scan may go on.
bool aftermcu(decoder& d, int64_t& count, int64_t remaining) {
    if (d.broken) return false;
    if (d.restartinterval && ++count == d.restartinterval && remaining > 0) {
        count = 0;
        restart(d);
    }
    return true;
}

// Sequential picture with all components in its first scan: decoded MCU row
// by MCU row straight into the destination.
void decodestraight(decoder& d) {
    mcurow row;
    makemcurow(d, row);
    const int64_t mcurows = visiblemcurows(d);
    int16_t block[64];
    int64_t count = 0;
    const int64_t totalmcus = d.mcuswide * d.mcushigh;
    for (int64_t my = 0; my < mcurows; my++) {
        for (int64_t mx = 0; mx < d.mcuswide; mx++) {
            for (int32_t i = 0; i < d.scancount; i++) {
                component& c = *d.scan[i];
                int32_t index = int32_t(&c - d.components);
                for (int32_t v = 0; v < c.v; v++) {
                    for (int32_t h = 0; h < c.h; h++) {
                        decodesequential(d, c, block);
                        int64_t bx = mx * c.h + h;
                        if (bx * 8 * d.hmax / c.h < d.dest->width)
                            transformblock(block, d.quant[c.quant],
                                           row.samples[index].data() + v * 8 * row.stride[index] + bx * 8,
                                           row.stride[index]);
                    }
                }
            }
            if (!aftermcu(d, count, totalmcus - (my * d.mcuswide + mx + 1))) return;
        }
        outputmcurow(d, row, my);
    }
}

// Any other scan: adds to the stored coefficients.
void decodeintostore(decoder& d) {
    int64_t count = 0;
    if (d.scancount == 1) {
        component& c = *d.scan[0];
        const int64_t total = c.blockswide * c.blockshigh;
        for (int64_t by = 0; by < c.blockshigh; by++) {
            for (int64_t bx = 0; bx < c.blockswide; bx++) {
                decodestoredblock(d, c, bx, by);
                if (!aftermcu(d, count, total - (by * c.blockswide + bx + 1))) return;
            }
        }
        return;
    }
    const int64_t total = d.mcuswide * d.mcushigh;
    for (int64_t my = 0; my < d.mcushigh; my++) {
        for (int64_t mx = 0; mx < d.mcuswide; mx++) {
            for (int32_t i = 0; i < d.scancount; i++) {
                component& c = *d.scan[i];
                for (int32_t v = 0; v < c.v; v++)
                    for (int32_t h = 0; h < c.h; h++) decodestoredblock(d, c, mx * c.h + h, my * c.v + v);
            }
            if (!aftermcu(d, count, total - (my * d.mcuswide + mx + 1))) return;
        }
    }
}

// A scan header and its entropy-coded data. Returns 1 when the picture is
// complete, 0 to go on with the next marker, -1 for a refused scan.
int32_t readscan(decoder& d, const uint8_t* p, int64_t size, int64_t dataoffset) {
    if (!d.haveframe) return -1;
    if (size < 1) return -1;
    d.scancount = p[0];
    if (d.scancount < 1 || d.scancount > d.ncomponents || size < 4 + 2 * d.scancount) return -1;
    for (int32_t i = 0; i < d.scancount; i++) {
        int32_t id = p[1 + 2 * i];
        component* c = nullptr;
        for (int32_t j = 0; j < d.ncomponents; j++)
            if (d.components[j].id == id) c = &d.components[j];
        if (!c) return -1;
        for (int32_t j = 0; j < i; j++)
            if (d.scan[j] == c) return -1;
        c->dctable = p[2 + 2 * i] >> 4;
        c->actable = p[2 + 2 * i] & 15;
        if (c->dctable > 3 || c->actable > 3) return -1;
        d.scan[i] = c;
    }
    const uint8_t* q = p + 1 + 2 * d.scancount;
    d.ss = q[0];
    d.se = q[1];
    d.ah = q[2] >> 4;
    d.al = q[2] & 15;

    const bool fullsequential = d.ss == 0 && d.se == 63 && d.ah == 0 && d.al == 0;
    if (!d.progressive) {
        if (!fullsequential) return -1;
    } else {
        if (d.ss == 0 ? d.se != 0 : (d.se < d.ss || d.se > 63 || d.scancount != 1)) return -1;
        if (d.ah > 13 || d.al > 13) return -1;
    }
    // The Huffman tables the scan will use must be there.
    for (int32_t i = 0; i < d.scancount; i++) {
        const component& c = *d.scan[i];
        if (d.ss == 0 && d.ah == 0 && !d.dc[c.dctable].defined) return -1;
        if (d.se > 0 && !d.ac[c.actable].defined) return -1;
    }

    for (int32_t i = 0; i < d.scancount; i++) d.scan[i]->predictor = 0;
    d.eobrun = 0;
    d.position = dataoffset;
    d.broken = false;
    resetbits(d);

    if (d.firstscan) {
        d.firstscan = false;
        // A sequential picture that holds every component in its first scan
        // goes straight to the pixels; anything else is kept as coefficients
        // until the end, so pictures with one scan per component keep colour.
        if (fullsequential && d.scancount == d.ncomponents) {
            decodestraight(d);
            return 1;
        }
        if (allocatecoefficients(d) < 0) return -1;
    }
    decodeintostore(d);
    d.position = nextmarker(d, d.position);
    return 0;
}

}  // namespace

int32_t jpegdecode(const uint8_t* data, int32_t length, const picdest& dest) {
    if (!data || length < 2 || data[0] != 0xFF || data[1] != 0xD8) return -1;
    maketables();
    auto owner = std::make_unique<decoder>(data, length, &dest);
    decoder& d = *owner;
    int32_t result = 0;
    int64_t p = 2;
    while (p + 1 < d.length) {
        if (d.data[p] != 0xFF) {
            p++;
            continue;
        }
        uint32_t marker = d.data[p + 1];
        if (marker == 0xFF) {
            p++;
            continue;
        }
        p += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no segment
        if (marker == 0xD9) break;
        if (p + 2 > d.length) break;
        int64_t segment = d.data[p] << 8 | d.data[p + 1];
        if (segment < 2) break;
        const uint8_t* body = d.data + p + 2;
        int64_t size = std::min<int64_t>(segment - 2, d.length - p - 2);
        int64_t next = p + segment;
        int32_t status = 0;
        switch (marker) {
        case 0xC0:
        case 0xC1:
        case 0xC2:
            if (!d.haveframe) status = readframe(d, body, size, marker == 0xC2);
            break;
        case 0xC4: status = readhuffman(d, body, size); break;
        case 0xDB: status = readquant(d, body, size); break;
        case 0xDD:
            if (size >= 2) d.restartinterval = body[0] << 8 | body[1];
            break;
        case 0xDA: {
            status = readscan(d, body, size, std::min(next, d.length));
            if (status == 1) return 0;
            if (status == 0) next = d.position;
            break;
        }
        default: break;
        }
        if (status < 0) {
            result = -1;
            break;
        }
        p = next;
    }
    if (result == 0 && d.coefficientmode) outputcoefficients(d);
    return result;
}
