// PNG decoder: chunks, the image data through the shared inflate, the row
// filters, Adam7 passes and the conversion of samples to pixels.
#include "platform/png.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/inflate.h"

namespace {

constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr int64_t MAXROWBYTES = 65535;

inline uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Feeds the inflate with the data of the IDAT chunks that follow each other,
// skipping each chunk's checksum and the next one's header, and the two
// zlib header bytes at the start (unchecked).
struct idatreader {
    const uint8_t* data;
    int64_t length;
    int64_t position;   // next byte of the current chunk's data
    int64_t remaining;  // bytes of the current chunk's data still to give
    int32_t skip = 2;

    static int32_t refill(void* context, uint8_t* buffer, int32_t capacity) {
        idatreader& r = *static_cast<idatreader*>(context);
        int32_t given = 0;
        while (given < capacity) {
            if (r.remaining == 0 && !r.nextchunk()) break;
            int64_t n = std::min<int64_t>(r.remaining, capacity - given);
            int64_t dropped = std::min<int64_t>(n, r.skip);
            r.skip -= int32_t(dropped);
            std::copy(r.data + r.position + dropped, r.data + r.position + n, buffer + given);
            given += int32_t(n - dropped);
            r.position += n;
            r.remaining -= n;
        }
        return given;
    }

    bool nextchunk() {
        int64_t header = position + 4;  // past the checksum
        if (header + 8 > length || std::memcmp(data + header + 4, "IDAT", 4) != 0) return false;
        position = header + 8;
        remaining = std::min<int64_t>(be32(data + header), length - position);
        return true;
    }
};

inline int32_t paeth(int32_t a, int32_t b, int32_t c) {
    int32_t p = a + b - c;
    int32_t pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Undoes the filter of one row in place against the previous row (zeros for
// the first row of a pass); -1 for an unknown filter type.
int32_t unfilter(uint8_t filter, uint8_t* row, const uint8_t* previous, int64_t count, int64_t step) {
    switch (filter) {
    case 0: return 0;
    case 1:
        for (int64_t i = step; i < count; i++) row[i] = uint8_t(row[i] + row[i - step]);
        return 0;
    case 2:
        for (int64_t i = 0; i < count; i++) row[i] = uint8_t(row[i] + previous[i]);
        return 0;
    case 3:
        for (int64_t i = 0; i < count; i++) {
            int32_t left = i >= step ? row[i - step] : 0;
            row[i] = uint8_t(row[i] + ((left + previous[i]) >> 1));
        }
        return 0;
    case 4:
        for (int64_t i = 0; i < count; i++) {
            int32_t left = i >= step ? row[i - step] : 0, upleft = i >= step ? previous[i - step] : 0;
            row[i] = uint8_t(row[i] + paeth(left, previous[i], upleft));
        }
        return 0;
    default: return -1;
    }
}

struct pngpicture {
    int64_t width = 0, height = 0;
    int32_t depth = 0, colourtype = 0, interlace = 0;
    int32_t channels = 0;
    uint32_t palette[256];
    bool transparentcolour = false;
    uint32_t transparent[3] = {0, 0, 0};
};

// Sample n of a packed row.
inline uint32_t sample(const uint8_t* row, int64_t n, int32_t depth) {
    if (depth == 8) return row[n];
    int64_t bit = n * depth;
    return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
}

// Writes the pixels of one unfiltered row of width count, the first landing
// at column x0 and the others step columns apart.
void putrow(const pngpicture& pic, const uint8_t* row, int64_t count, int64_t x0, int64_t step, int64_t y,
            const picdest& dest) {
    if (y >= dest.height) return;
    const int64_t visible = x0 < dest.width ? std::min<int64_t>(count, (dest.width - x0 + step - 1) / step) : 0;
    for (int64_t i = 0; i < visible; i++) {
        uint32_t colour;
        switch (pic.colourtype) {
        case 0:
        case 3: colour = pic.palette[sample(row, i, pic.depth)]; break;
        case 4: colour = (pic.palette[row[2 * i]] & 0x00FFFFFFu) | uint32_t(row[2 * i + 1]) << 24; break;
        case 2: {
            uint32_t r = row[3 * i], g = row[3 * i + 1], b = row[3 * i + 2];
            bool clear = pic.transparentcolour && r == pic.transparent[0] && g == pic.transparent[1] &&
                         b == pic.transparent[2];
            colour = (clear ? 0u : 0xFF000000u) | r << 16 | g << 8 | b;
            break;
        }
        default:
            colour = uint32_t(row[4 * i + 3]) << 24 | uint32_t(row[4 * i]) << 16 | uint32_t(row[4 * i + 1]) << 8 |
                     row[4 * i + 2];
            break;
        }
        dest.put(x0 + i * step, y, colour);
    }
}

// The header; -1 for one this decoder does not take.
int32_t readheader(pngpicture& pic, const uint8_t* p, int64_t size) {
    if (size < 13) return -1;
    uint32_t width = be32(p), height = be32(p + 4);
    pic.depth = p[8];
    pic.colourtype = p[9];
    pic.interlace = p[12];
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return -1;
    if (p[10] != 0 || p[11] != 0 || pic.interlace > 1) return -1;
    // The depths each colour type allows (16 bits is not taken).
    struct rule {
        int32_t colourtype, channels, depths;  // depths: bit n set for depth n
    };
    constexpr rule rules[] = {
        {0, 1, 1 << 1 | 1 << 2 | 1 << 4 | 1 << 8},
        {2, 3, 1 << 8},
        {3, 1, 1 << 1 | 1 << 2 | 1 << 4 | 1 << 8},
        {4, 2, 1 << 8},
        {6, 4, 1 << 8},
    };
    pic.channels = 0;
    for (const rule& r : rules)
        if (r.colourtype == pic.colourtype && pic.depth <= 8 && (r.depths >> pic.depth & 1)) pic.channels = r.channels;
    if (!pic.channels) return -1;
    pic.width = width;
    pic.height = height;
    if (!picturesizeok(pic.width, pic.height)) return -1;
    if ((pic.width * pic.channels * pic.depth + 7) / 8 > MAXROWBYTES) return -1;
    std::fill(pic.palette, pic.palette + 256, 0xFF000000u);
    if (pic.colourtype == 0 || pic.colourtype == 4) {
        const uint32_t levels = 1u << pic.depth, stepsize = 255 / (levels - 1);
        for (uint32_t i = 0; i < levels; i++) pic.palette[i] = 0xFF000000u | (i * stepsize) * 0x010101u;
    }
    return 0;
}

void readtransparency(pngpicture& pic, const uint8_t* p, int64_t size) {
    if (pic.colourtype == 3) {
        for (int64_t i = 0; i < std::min<int64_t>(size, 256); i++)
            pic.palette[i] = (pic.palette[i] & 0x00FFFFFFu) | uint32_t(p[i]) << 24;
    } else if (pic.colourtype == 2 && pic.depth == 8 && size >= 6) {
        pic.transparentcolour = true;
        for (int32_t i = 0; i < 3; i++) pic.transparent[i] = uint32_t(p[2 * i]) << 8 | p[2 * i + 1];
    } else if (pic.colourtype == 0 && size >= 2) {
        pic.palette[p[1]] &= 0x00FFFFFFu;
    }
}

// Inflates and draws the rows; -1 for damaged compressed data or filters.
int32_t decoderows(const pngpicture& pic, idatreader& reader, const picdest& dest) {
    auto inflater = std::make_unique<inflater_t>();
    inflatemaketables();
    inflatebegin(inflater.get(), nullptr, 0, idatreader::refill, &reader);

    const int64_t step = std::max<int64_t>(1, pic.channels * pic.depth / 8);
    std::vector<uint8_t> row(MAXROWBYTES + 1), previous(MAXROWBYTES + 1);
    struct pass {
        int64_t x0, y0, dx, dy;
    };
    constexpr pass single[1] = {{0, 0, 1, 1}};
    constexpr pass adam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                               {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    const pass* passes = pic.interlace ? adam7 : single;
    const int32_t passcount = pic.interlace ? 7 : 1;

    for (int32_t n = 0; n < passcount; n++) {
        const pass& p = passes[n];
        if (p.x0 >= pic.width || p.y0 >= pic.height) continue;  // an empty pass has no rows at all
        const int64_t columns = (pic.width - p.x0 + p.dx - 1) / p.dx;
        const int64_t rows = (pic.height - p.y0 + p.dy - 1) / p.dy;
        const int64_t rowbytes = (columns * pic.channels * pic.depth + 7) / 8;
        std::fill(previous.begin(), previous.begin() + rowbytes + 1, 0);
        for (int64_t r = 0; r < rows; r++) {
            const int64_t y = p.y0 + r * p.dy;
            // Rows of a plain picture below the destination are not needed.
            if (!pic.interlace && y >= dest.height) return 0;
            int32_t got = inflateread(inflater.get(), row.data(), int32_t(rowbytes + 1));
            if (got == INFLATE_ERROR_DATA) return -1;
            if (got < rowbytes + 1) return 0;  // the data ended early
            if (unfilter(row[0], row.data() + 1, previous.data() + 1, rowbytes, step) < 0) return -1;
            putrow(pic, row.data() + 1, columns, p.x0, p.dx, y, dest);
            std::swap(row, previous);
        }
    }
    return 0;
}

}  // namespace

int32_t pngdecode(const uint8_t* data, int32_t length, const picdest& dest) {
    if (!data || length < 8 || std::memcmp(data, signature, 8) != 0) return -1;
    pngpicture pic;
    bool haveheader = false;
    int64_t offset = 8;
    while (offset + 8 <= length) {
        const int64_t size = be32(data + offset);
        const uint8_t* type = data + offset + 4;
        const int64_t body = offset + 8;
        const int64_t available = std::min<int64_t>(size, length - body);
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (haveheader || readheader(pic, data + body, available) < 0) return -1;
            haveheader = true;
        } else if (!haveheader) {
            if (std::memcmp(type, "IDAT", 4) == 0) return -1;  // image data before its header
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            if (pic.colourtype == 3)
                for (int64_t i = 0; i < std::min<int64_t>(available / 3, 256); i++) {
                    const uint8_t* e = data + body + 3 * i;
                    pic.palette[i] = 0xFF000000u | uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2];
                }
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            readtransparency(pic, data + body, available);
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            idatreader reader{data, length, body, available};
            return decoderows(pic, reader, dest);
        }
        offset = body + size + 4;
    }
    return haveheader ? 0 : -1;
}
