// Picture library: recognition, sizes, and the GIF, BMP, TGA, PCX, CEL and
// DDS decoders. PNG and JPEG live in their own modules.
#include "platform/picture.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/jpeg.h"
#include "platform/png.h"
#include "platform/zipdir.h"

namespace {

// Bounds-checked little- and big-endian reads over the caller's data; reads
// outside it give 0, so headers of short files never read past their end.
struct bytes {
    const uint8_t* data;
    int64_t length;

    // Compares by subtraction, so a huge offset or count cannot overflow the test. With length 10,
    // offset 8 allows a count of 2 but not 3. A count of 0 passes at offset 10 too, which
    // gifdecode uses to ask whether a header ended within the data.
    bool has(int64_t offset, int64_t count) const {
        return offset >= 0 && count >= 0 && offset <= length && count <= length - offset;
    }
    uint32_t u8(int64_t offset) const { return has(offset, 1) ? data[offset] : 0; }
    // Each byte is checked on its own, so a value straddling the end of the data keeps its present
    // bytes and takes 0 for the others.
    uint32_t u16(int64_t offset) const { return u8(offset) | u8(offset + 1) << 8; }
    uint32_t u32(int64_t offset) const { return u16(offset) | u16(offset + 2) << 16; }
    int32_t s32(int64_t offset) const { return int32_t(u32(offset)); }
    uint32_t be16(int64_t offset) const { return u8(offset) << 8 | u8(offset + 1); }
    uint32_t be32(int64_t offset) const { return be16(offset) << 16 | be16(offset + 2); }
};

// Null data or a negative length becomes an empty view: reads give 0 and has refuses a count of 1
// or more, so callers need no null test of their own.
bytes makebytes(const uint8_t* data, int32_t length) {
    if (!data || length < 0) return {data, 0};
    return {data, length};
}

constexpr uint32_t OPAQUE_BLACK = 0xFF000000u;

// Alpha is the only channel not masked, so callers must pass at most 255. The others are cut to
// their low eight bits.
inline uint32_t argb(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return a << 24 | (r & 255) << 16 | (g & 255) << 8 | (b & 255);
}

// ---------------------------------------------------------------- recognition

enum class picformat { none, png, jpeg, gif, cel, bmp, pcx, dds, tga };

// Tests run from the formats with a signature to TGA, which has none and is judged by plausible
// header fields. Moving TGA forward could let it claim another format's file. The TGA, PCX, CEL
// and DDS decoders call this again, so a change here also changes what they accept.
picformat recognise(const bytes& in) {
    if (in.has(0, 2) && in.u8(0) == 0x89 && in.u8(1) == 'P') return picformat::png;
    if (in.has(0, 2) && in.u8(0) == 0xFF && in.u8(1) == 0xD8) return picformat::jpeg;
    if (in.has(0, 3) && std::memcmp(in.data, "GIF", 3) == 0) return picformat::gif;
    if (in.has(0, 12) && in.u8(0) == 0x19 && in.u8(1) == 0x91 && in.u8(10) == 8 && in.u8(11) == 0)
        return picformat::cel;
    if (in.has(0, 2) && in.u8(0) == 'B' && in.u8(1) == 'M') return picformat::bmp;
    if (in.has(0, 4) && in.u8(0) == 0x0A && in.u8(1) == 0x05 && in.u8(2) == 0x01 && in.u8(3) == 0x08)
        return picformat::pcx;
    if (in.has(0, 8) && std::memcmp(in.data, "DDS ", 4) == 0 && in.u32(4) == 124) return picformat::dds;
    if (in.has(0, 20)) {
        uint32_t maptype = in.u8(1), type = in.u8(2), bits = in.u8(16), descriptor = in.u8(17);
        bool typeok = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
        bool bitsok = bits == 8 || bits == 16 || bits == 24 || bits == 32;
        // A descriptor below 64 has its two top bits clear; the bits for row and column order,
        // 0x20 and 0x10, remain allowed.
        if (maptype <= 1 && typeok && bitsok && descriptor < 64) return picformat::tga;
    }
    return picformat::none;
}

// Walks the chunks behind the 8-byte signature until IHDR. Without a complete IHDR the outputs
// keep the zeros that picgetsize stored.
void pngsize(const bytes& in, int32_t* width, int32_t* height) {
    int64_t offset = 8;
    while (in.has(offset, 8)) {
        // Held in 64 bits so that a length near 4 GB moves the offset past the end instead of
        // wrapping it backwards.
        int64_t chunklength = in.be32(offset);
        if (std::memcmp(in.data + offset + 4, "IHDR", 4) == 0) {
            if (in.has(offset + 8, 8)) {
                *width = int32_t(in.be32(offset + 8));
                *height = int32_t(in.be32(offset + 12));
            }
            return;
        }
        // The 12 bytes are the chunk's length, type and checksum fields. Even an empty chunk
        // therefore advances the walk, so the loop ends.
        offset += 12 + chunklength;
    }
}

// Steps from marker to marker, starting behind the two-byte start marker, until a frame header
// names the size. Height is stored before width.
void jpegsize(const bytes& in, int32_t* width, int32_t* height) {
    int64_t offset = 2;
    while (in.has(offset, 2)) {
        // Bytes between segments that are not a marker are stepped over one at a time.
        if (in.u8(offset) != 0xFF) {
            offset++;
            continue;
        }
        uint32_t marker = in.u8(offset + 1);
        // A marker may be preceded by extra 0xFF fill bytes. Only one is dropped, so the next 0xFF
        // can still begin the marker.
        if (marker == 0xFF) {
            offset++;
            continue;
        }
        offset += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) continue;  // no segment
        if (marker >= 0xC0 && marker <= 0xC2) {
            // The seven bytes are the segment length (2), sample precision (1), height (2) and
            // width (2).
            if (in.has(offset, 7)) {
                *height = int32_t(in.be16(offset + 3));
                *width = int32_t(in.be16(offset + 5));
            }
            return;
        }
        // The stored length includes its own two bytes, so adding it to the offset of the length
        // field lands on the next marker.
        offset += in.be16(offset);
    }
}

// ---------------------------------------------------------------- GIF

// LZW decoder over the data sub-blocks that follow an image descriptor.
struct gifcodes {
    // A reference, so the view must outlive the decoder; giflzw's parameter does.
    const bytes& in;
    int64_t offset;      // next byte of the current sub-block
    int64_t blockend;    // end of the current sub-block
    uint32_t bits = 0;
    int32_t bitcount = 0;
    bool ended = false;  // the terminating empty sub-block or the data end was reached

    // With offset equal to blockend the current sub-block counts as used up, so the first nextbyte
    // call reads a size byte at start.
    gifcodes(const bytes& source, int64_t start) : in(source), offset(start), blockend(start) {}

    int32_t nextbyte() {
        // Entered whenever a sub-block is used up: the byte at blockend is then the size of the
        // next one. A size of 3 at offset 100 gives data at 101 to 103 and the next size byte at
        // 104.
        while (offset >= blockend) {
            if (ended || !in.has(blockend, 1)) {
                ended = true;
                return -1;
            }
            uint32_t size = in.u8(blockend);
            if (size == 0) {
                ended = true;
                return -1;
            }
            offset = blockend + 1;
            blockend = offset + size;
        }
        // A sub-block may claim more bytes than the data holds, so its size alone does not permit
        // the read.
        if (!in.has(offset, 1)) {
            ended = true;
            return -1;
        }
        return int32_t(in.data[offset++]);
    }

    // Next code of the given width, -1 at the end of the data.
    int32_t read(int32_t width) {
        // Codes are packed from the lowest bit up, across byte and sub-block borders. A 9-bit code
        // takes the whole first byte plus the lowest bit of the second, leaving 7 bits for the
        // next call. Widths reach 12, so at most 11 + 8 = 19 bits are held and 32 suffice.
        while (bitcount < width) {
            int32_t b = nextbyte();
            if (b < 0) return -1;
            bits |= uint32_t(b) << bitcount;
            bitcount += 8;
        }
        int32_t code = int32_t(bits & ((1u << width) - 1));
        bits >>= width;
        bitcount -= width;
        return code;
    }
};

struct gifimage {
    int64_t left, top, width, height;
    bool interlaced;
};

// Row of the image that the n-th decoded row belongs to.
int64_t gifrow(const gifimage& image, int64_t n) {
    if (!image.interlaced) return n;
    struct pass {
        int64_t start, step;
    };
    constexpr pass passes[4] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
    for (const pass& p : passes) {
        // Rows in this pass, rounded up. An image 10 rows high has passes of 2, 1, 2 and 5 rows.
        // For n = 3 the first two passes take away 2 and 1, leaving 0 in the third, so the result
        // is row 2.
        int64_t rows = p.start < image.height ? (image.height - p.start + p.step - 1) / p.step : 0;
        if (n < rows) return p.start + n * p.step;
        n -= rows;
    }
    return image.height;  // past the last pass
}

// Decodes the LZW stream of one image; stops at the end code, the end of
// the data, a code that names no entry, or when the last row is complete.
void giflzw(const bytes& in, int64_t offset, const gifimage& image, const uint32_t palette[256],
            const picdest& dest) {
    // gifdecode has checked this to be 1 to 8, which keeps the clear code at 256 or less and the
    // starting width at 9 bits or less.
    uint32_t mincodesize = in.u8(offset);
    gifcodes codes(in, offset + 1);
    const int32_t clearcode = 1 << mincodesize;
    const int32_t endcode = clearcode + 1;

    // Each entry is a string stored as the code of its beginning plus one last byte. The tables
    // are static and not cleared between images: a code is accepted only below next, or equal to
    // it for the entry being made, so leftovers of an earlier image are not reached.
    static uint16_t prefix[4096];
    static uint8_t suffix[4096];
    static uint8_t stack[4097];
    int32_t width = int32_t(mincodesize) + 1;
    int32_t next = endcode + 1;
    int32_t previous = -1;
    uint8_t first = 0;

    const int64_t total = image.width * image.height;
    int64_t done = 0;
    int64_t row = gifrow(image, 0), column = 0;

    while (done < total) {
        int32_t code = codes.read(width);
        if (code < 0 || code == endcode) return;
        // A clear code forgets the entries by resetting next. With previous at -1 the following
        // code must be a literal and adds no entry, because there is no earlier string to extend.
        if (code == clearcode) {
            width = int32_t(mincodesize) + 1;
            next = endcode + 1;
            previous = -1;
            continue;
        }
        int32_t depth = 0;
        int32_t walk = code;
        if (previous < 0) {
            if (code >= clearcode) return;  // must start with a literal
        } else if (code > next || (code == next && next >= 4096)) {
            return;  // names no entry
        } else if (code == next) {
            stack[depth++] = first;  // the entry being made: previous + its first byte
            walk = previous;
        }
        // Follows the chain from last byte to first, so the string lands on the stack reversed and
        // is popped in the right order below. Each prefix is an older code than its entry, so the
        // walk ends at a literal.
        while (walk >= clearcode) {
            stack[depth++] = suffix[walk];
            walk = prefix[walk];
        }
        stack[depth++] = uint8_t(walk);
        first = uint8_t(walk);
        // The new entry is the previous string plus the first byte of the current one, which is
        // known only after the walk. Once 4096 entries exist the table stays as it is until a
        // clear code.
        if (previous >= 0 && next < 4096) {
            prefix[next] = uint16_t(previous);
            suffix[next] = first;
            next++;
            // Codes widen as soon as the next free code no longer fits. With a minimum size of 2,
            // entries start at 6 and are read with 3 bits; after 6 and 7 are filled, next is 8 and
            // the width becomes 4.
            if (next == (1 << width) && width < 12) width++;
        }
        previous = code;

        // The test against total cuts a string that runs past the last pixel.
        while (depth > 0 && done < total) {
            uint8_t index = stack[--depth];
            dest.put(image.left + column, image.top + row, palette[index]);
            done++;
            if (++column == image.width) {
                column = 0;
                // done is a multiple of the width here, so the quotient is the number of finished
                // rows. After the last one gifrow answers with the height, and the outer loop
                // ends.
                row = gifrow(image, done / image.width);
            }
        }
    }
}

}  // namespace

int32_t gifdecode(const uint8_t* data, int32_t length, const picdest& dest) {
    bytes in = makebytes(data, length);
    if (!in.has(0, 13) || std::memcmp(data, "GIF", 3) != 0) return -1;
    // picgetsize likewise leaves the size at 0 for such a file, so the two tests must agree.
    if (in.u8(12) != 0) return -1;  // aspect-ratio byte
    const int64_t screenwidth = in.u16(6), screenheight = in.u16(8);
    const uint32_t screenflags = in.u8(10), background = in.u8(11);
    const bool globaltable = (screenflags & 0x80) != 0;
    int64_t offset = 13;

    uint32_t global[256];
    std::fill(global, global + 256, OPAQUE_BLACK);
    if (globaltable) {
        // The low three bits give the table size as a power of two: 0 means 2 entries, 7 means
        // 256. Entries beyond a shorter table stay opaque black, so each index byte has a colour.
        int32_t entries = 2 << (screenflags & 7);
        for (int32_t i = 0; i < entries; i++, offset += 3)
            global[i] = argb(in.u8(offset), in.u8(offset + 1), in.u8(offset + 2), 255);
    }

    // Extensions before the first image; the graphic control one may name
    // the transparent index.
    int32_t transparent = -1;
    for (;;) {
        // Data that ends before an image is answered with 0, not an error; the destination is left
        // untouched.
        if (!in.has(offset, 1)) return 0;
        uint32_t introducer = in.u8(offset);
        if (introducer == 0x2C) break;
        if (introducer == 0x3B) return 0;  // trailer without an image
        if (introducer != 0x21) return -1;
        uint32_t label = in.u8(offset + 1);
        offset += 2;
        // Offset stands on the block's size byte. The flags follow it at +1, and the transparent
        // index is at +4. The block itself is then skipped by the loop below like other
        // extensions.
        if (label == 0xF9 && in.u8(offset) >= 4 && in.has(offset, 5)) {
            if (in.u8(offset + 1) & 1) transparent = int32_t(in.u8(offset + 4));
        }
        while (in.has(offset, 1) && in.u8(offset) != 0) offset += 1 + in.u8(offset);
        // Steps over the empty sub-block that ends the extension.
        offset++;
    }

    gifimage image;
    image.left = in.u16(offset + 1);
    image.top = in.u16(offset + 3);
    image.width = in.u16(offset + 5);
    image.height = in.u16(offset + 7);
    const uint32_t imageflags = in.u8(offset + 9);
    image.interlaced = (imageflags & 0x40) != 0;
    offset += 10;
    // A count of 0 only asks whether the 10 bytes of the image descriptor ended within the data.
    if (!in.has(offset, 0)) return 0;

    uint32_t palette[256];
    if (imageflags & 0x80) {
        std::fill(palette, palette + 256, OPAQUE_BLACK);
        int32_t entries = 2 << (imageflags & 7);
        for (int32_t i = 0; i < entries; i++, offset += 3)
            palette[i] = argb(in.u8(offset), in.u8(offset + 1), in.u8(offset + 2), 255);
    } else {
        std::copy(global, global + 256, palette);
    }
    // Clears the alpha but keeps the colour. This comes after the choice of table, so it acts on
    // whichever one the image uses, and before the fill below, so a background with the
    // transparent index is transparent too.
    if (transparent >= 0) palette[transparent] &= 0x00FFFFFFu;

    // The screen outside the image gets the background colour.
    bool covers = image.left == 0 && image.top == 0 && image.width >= screenwidth && image.height >= screenheight;
    if (!covers) {
        // Without a global table there is no background colour, and the surroundings become
        // transparent black.
        uint32_t fill = globaltable ? palette[background] : 0;
        int64_t w = std::min<int64_t>(screenwidth, dest.width), h = std::min<int64_t>(screenheight, dest.height);
        for (int64_t y = 0; y < h; y++) {
            bool rowinside = y >= image.top && y < image.top + image.height;
            for (int64_t x = 0; x < w; x++) {
                if (rowinside && x >= image.left && x < image.left + image.width) continue;
                dest.put(x, y, fill);
            }
        }
    }

    if (!in.has(offset, 1)) return 0;
    uint32_t mincodesize = in.u8(offset);
    // Larger values would break the table and code-width limits giflzw relies on, so this test
    // must stay ahead of the call.
    if (mincodesize < 1 || mincodesize > 8) return -1;
    if (image.width > 0 && image.height > 0) giflzw(in, offset, image, palette, dest);
    return 0;
}

// ---------------------------------------------------------------- BMP

namespace {

// Places a masked channel so that its highest bits fill the top of a byte.
struct bitfield {
    uint32_t mask = 0;
    int32_t shift = 0;
    int32_t width = 0;

    explicit bitfield(uint32_t m) : mask(m) {
        // A zero mask has no set bit for the shift loop to find, so the loop must not start. Width
        // stays 0 and get then answers 0.
        if (!m) return;
        while (!((m >> shift) & 1)) shift++;
        while (shift + width < 32 && ((m >> (shift + width)) & 1)) width++;
    }
    uint32_t get(uint32_t pixel) const {
        if (!width) return 0;
        uint32_t v = (pixel & mask) >> shift;
        // Wide channels lose their low bits; narrow ones are moved up without filling the space
        // below. Five bits of 31 become 31 * 8 = 248, not 255.
        return width >= 8 ? (v >> (width - 8)) & 255 : (v << (8 - width)) & 255;
    }
};

}  // namespace

int32_t bmpdecode(const uint8_t* data, int32_t length, const picdest& dest) {
    bytes in = makebytes(data, length);
    // 26 bytes cover the 14-byte file header and the shortest information header of 12.
    if (!in.has(0, 26) || in.u8(0) != 'B' || in.u8(1) != 'M') return -1;
    const uint32_t headersize = in.u32(14);
    int64_t width, height;
    uint32_t planes, bits, compression = 0;
    // The 12-byte header stores width and height in 16 bits and has no compression field; the
    // longer ones use 32 bits.
    if (headersize == 12) {
        width = int16_t(in.u16(18));
        height = int16_t(in.u16(20));
        planes = in.u16(22);
        bits = in.u16(24);
    } else if (headersize >= 40) {
        width = in.s32(18);
        height = in.s32(22);
        planes = in.u16(26);
        bits = in.u16(28);
        compression = in.u32(30);
    } else {
        return -1;
    }
    if (planes != 1 || width < 1 || height == 0) return -1;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return -1;
    if (compression != 0 && compression != 3) return -1;
    const bool topdown = height < 0;
    // A negative height marks rows stored from the top. The 64-bit type lets even the lowest
    // 32-bit value be negated.
    if (topdown) height = -height;
    if (!picturesizeok(width, height)) return -1;

    const int64_t pixeloffset = in.u32(10);
    // Stored rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 +
    // 31) / 32 = 4 words, so 16 bytes.
    const int64_t rowbytes = (int64_t(bits) * width + 31) / 32 * 4;

    uint32_t palette[256];
    std::fill(palette, palette + 256, OPAQUE_BLACK);
    if (bits <= 8) {
        const int64_t entrysize = headersize == 12 ? 3 : 4;
        const int64_t start = 14 + int64_t(headersize);
        // The palette is taken to end where the pixels begin, so a short one is not filled from
        // pixel data. With a 40-byte header and pixels at 118, entries start at 54 and (118 - 54)
        // / 4 = 16 are read. The rest stay opaque black.
        for (int64_t i = 0; i < 256 && start + (i + 1) * entrysize <= pixeloffset; i++) {
            int64_t e = start + i * entrysize;
            if (!in.has(e, 3)) break;
            palette[i] = argb(in.u8(e + 2), in.u8(e + 1), in.u8(e), 255);
        }
    }
    // Without bit fields 16 bits are x1r5g5b5 and 32 bits x8r8g8b8.
    bitfield red(bits == 16 ? 0x7C00 : 0xFF0000), green(bits == 16 ? 0x3E0 : 0xFF00), blue(bits == 16 ? 0x1F : 0xFF);
    // At other depths the field masks are ignored. Offset 54 is 14 + 40, directly behind the first
    // 40 bytes of the information header.
    if (compression == 3 && (bits == 16 || bits == 32)) {
        red = bitfield(in.u32(54));
        green = bitfield(in.u32(58));
        blue = bitfield(in.u32(62));
    }

    const int64_t rows = std::min<int64_t>(height, dest.height);
    const int64_t columns = std::min<int64_t>(width, dest.width);
    for (int64_t y = 0; y < rows; y++) {
        const int64_t stored = topdown ? y : height - 1 - y;
        const int64_t rowstart = pixeloffset + stored * rowbytes;
        for (int64_t x = 0; x < columns; x++) {
            uint32_t colour;
            if (bits <= 8) {
                int64_t bit = x * bits;
                int64_t at = rowstart + bit / 8;
                // Leaves only this row. In a bottom-up picture the top row is stored last, so a
                // file cut short lacks the first rows drawn here, and the later ones must still be
                // tried.
                if (!in.has(at, 1)) break;
                // Leftmost pixels sit in the highest bits. With 4 bits, x = 1 gives bit = 4 and a
                // shift of 8 - 4 - 4 = 0, the low half of byte 0; x = 0 shifts by 4 for the high
                // half.
                uint32_t index = (in.data[at] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                colour = palette[index];
            } else if (bits == 24) {
                int64_t at = rowstart + x * 3;
                if (!in.has(at, 3)) break;
                colour = argb(in.data[at + 2], in.data[at + 1], in.data[at], 255);
            } else {
                int64_t size = bits / 8;
                int64_t at = rowstart + x * size;
                if (!in.has(at, size)) break;
                uint32_t pixel = size == 2 ? in.u16(at) : in.u32(at);
                // The fourth byte of 32-bit pixels is not used; the result is opaque.
                colour = argb(red.get(pixel), green.get(pixel), blue.get(pixel), 255);
            }
            dest.put(x, y, colour);
        }
    }
    return 0;
}

// ---------------------------------------------------------------- TGA

namespace {

// One stored TGA value of 1 to 4 bytes as a pixel.
uint32_t tgacolour(const uint8_t* p, int32_t size) {
    switch (size) {
    case 1: return argb(p[0], p[0], p[0], 255);
    case 2: {
        uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
        // Five-bit channels move to the top of a byte, so 31 becomes 248. The sixteenth bit is
        // ignored and the pixel is opaque.
        return argb((v >> 10 & 31) << 3, (v >> 5 & 31) << 3, (v & 31) << 3, 255);
    }
    case 3: return argb(p[2], p[1], p[0], 255);
    default: return argb(p[2], p[1], p[0], p[3]);
    }
}

}  // namespace

int32_t tgadecode(const uint8_t* data, int32_t length, const picdest& dest) {
    bytes in = makebytes(data, length);
    if (recognise(in) != picformat::tga) return -1;
    const uint32_t idlength = in.u8(0), maptype = in.u8(1), type = in.u8(2);
    const uint32_t mapfirst = in.u16(3), mapcount = in.u16(5), mapbits = in.u8(7);
    const int64_t width = in.u16(12), height = in.u16(14);
    const uint32_t bits = in.u8(16), descriptor = in.u8(17);
    if (!picturesizeok(width, height)) return -1;
    const bool mapped = type == 1 || type == 9;
    const bool rle = type >= 9;
    const int32_t size = int32_t(bits / 8);
    // Mapped pictures need a map and an index of one or two bytes, the only sizes colourof can
    // read.
    if (mapped && (maptype != 1 || size > 2)) return -1;

    int64_t offset = 18 + int64_t(idlength);
    std::vector<uint32_t> map;
    if (maptype == 1) {
        // Pictures that do not index the map only skip it.
        const int32_t entrysize = int32_t((mapbits + 7) / 8);
        if (mapped) {
            if (entrysize < 1 || entrysize > 4) return -1;
            map.assign(mapcount, OPAQUE_BLACK);
            for (uint32_t i = 0; i < mapcount; i++) {
                int64_t e = offset + int64_t(i) * entrysize;
                // Entries beyond the data keep the opaque black assigned above.
                if (in.has(e, entrysize)) map[i] = tgacolour(in.data + e, entrysize);
            }
        }
        offset += int64_t(mapcount) * entrysize;
    }

    auto colourof = [&](const uint8_t* p) -> uint32_t {
        if (!mapped) return tgacolour(p, size);
        uint32_t index = size == 1 ? p[0] : uint32_t(p[0]) | uint32_t(p[1]) << 8;
        // The map holds entries from mapfirst on. With mapfirst 16 and 32 entries, indices 16 to
        // 47 are valid and others give opaque black. The first comparison also keeps the unsigned
        // subtraction from wrapping.
        if (index < mapfirst || index - mapfirst >= map.size()) return OPAQUE_BLACK;
        return map[index - mapfirst];
    };
    const bool topdown = (descriptor & 0x20) != 0, righttoleft = (descriptor & 0x10) != 0;
    // Turns the n-th pixel in stored order into a position. Without the descriptor bits, rows run
    // from the bottom up and columns from left to right.
    auto place = [&](int64_t n, uint32_t colour) {
        int64_t row = n / width, column = n % width;
        dest.put(righttoleft ? width - 1 - column : column, topdown ? row : height - 1 - row, colour);
    };

    const int64_t total = width * height;
    if (!rle) {
        // Only the stored pixels that land inside the destination are read.
        const int64_t columns = std::min<int64_t>(width, dest.width);
        for (int64_t row = 0; row < height; row++) {
            int64_t y = topdown ? row : height - 1 - row;
            if (y >= dest.height) continue;
            for (int64_t x = 0; x < columns; x++) {
                int64_t column = righttoleft ? width - 1 - x : x;
                // The position is computed from the full stored width even when the destination is
                // narrower, so skipped columns do not shift later rows.
                int64_t at = offset + (row * width + column) * size;
                if (in.has(at, size)) dest.put(x, y, colourof(in.data + at));
            }
        }
        return 0;
    }
    // Packets run across row ends.
    int64_t n = 0;
    while (n < total && in.has(offset, 1)) {
        uint32_t header = in.data[offset++];
        // The low seven bits hold the count less one, so a packet covers 1 to 128 pixels. The
        // limit stops a last packet from running past the picture.
        int64_t count = std::min<int64_t>((header & 0x7F) + 1, total - n);
        // The high bit chooses a run: 0x82 repeats the one value that follows three times, while
        // 0x02 is followed by three separate values.
        if (header & 0x80) {
            if (!in.has(offset, size)) break;
            uint32_t colour = colourof(in.data + offset);
            offset += size;
            for (int64_t i = 0; i < count; i++) place(n++, colour);
        } else {
            for (int64_t i = 0; i < count; i++, offset += size) {
                if (!in.has(offset, size)) return 0;
                place(n++, colourof(in.data + offset));
            }
        }
    }
    return 0;
}

// ---------------------------------------------------------------- PCX

int32_t pcxdecode(const uint8_t* data, int32_t length, const picdest& dest) {
    bytes in = makebytes(data, length);
    if (recognise(in) != picformat::pcx || !in.has(0, 128)) return -1;
    const int64_t xmin = in.u16(4), ymin = in.u16(6), xmax = in.u16(8), ymax = in.u16(10);
    const uint32_t planes = in.u8(65);
    if (xmax < xmin || ymax < ymin) return -1;
    // Both corners belong to the picture, hence the added 1: 0 to 319 is 320 wide.
    const int64_t width = xmax - xmin + 1, height = ymax - ymin + 1;
    if (!picturesizeok(width, height)) return -1;
    // Other plane counts report success without drawing, so the destination keeps its contents.
    if (planes != 1 && planes != 3) return 0;
    // Each plane of a row takes bytes-per-line bytes (the width rounded up to
    // even, usually); a field smaller than the width is taken as the width.
    const int64_t linebytes = std::max<int64_t>(in.u16(66), width);

    uint32_t palette[256];
    std::fill(palette, palette + 256, OPAQUE_BLACK);
    // The palette is the last 768 bytes of the data, located from the end because the packed
    // pixels have no stated length. Without it each index is opaque black.
    if (planes == 1 && length >= 128 + 768) {
        const int64_t start = length - 768;
        for (int32_t i = 0; i < 256; i++)
            palette[i] = argb(in.u8(start + i * 3), in.u8(start + i * 3 + 1), in.u8(start + i * 3 + 2), 255);
    }

    // Holds all planes of one row, one after another. With 6 bytes per line and 3 planes it has 18
    // bytes: red from 0, green from 6, blue from 12.
    std::vector<uint8_t> row(size_t(linebytes * planes));
    const int64_t rows = std::min<int64_t>(height, dest.height);
    const int64_t columns = std::min<int64_t>(width, dest.width);
    int64_t offset = 128;
    // The pending run lives outside the row loop so that what one row leaves over starts the next.
    uint32_t runbyte = 0;
    int64_t runleft = 0;
    for (int64_t y = 0; y < rows; y++) {
        // Runs go on across row ends.
        for (size_t filled = 0; filled < row.size();) {
            if (runleft == 0) {
                // Data that ends inside a row drops that row; the rows before it are already
                // drawn.
                if (!in.has(offset, 1)) return 0;
                uint32_t b = in.data[offset++];
                // A byte with both top bits set is a count for the byte after it: 0xC5 repeats
                // that byte 5 times. A pixel value of 0xC0 or more must therefore be stored as a
                // run, even a single one. 0xC0 itself is a run of 0 and yields nothing.
                if (b >= 0xC0) {
                    if (!in.has(offset, 1)) return 0;
                    runleft = b & 0x3F;
                    runbyte = in.data[offset++];
                    continue;
                }
                runbyte = b;
                runleft = 1;
            }
            row[filled++] = uint8_t(runbyte);
            runleft--;
        }
        for (int64_t x = 0; x < columns; x++) {
            if (planes == 1) {
                dest.put(x, y, palette[row[x]]);
            } else {
                dest.put(x, y, argb(row[x], row[linebytes + x], row[2 * linebytes + x], 255));
            }
        }
    }
    return 0;
}

// ---------------------------------------------------------------- CEL

int32_t celdecode(const uint8_t* data, int32_t length, const picdest& dest) {
    bytes in = makebytes(data, length);
    if (recognise(in) != picformat::cel) return -1;
    const int64_t width = in.u16(2), height = in.u16(4);
    if (!picturesizeok(width, height)) return -1;
    uint32_t palette[256];
    for (int32_t i = 0; i < 256; i++) {
        int64_t e = 32 + i * 3;
        // Palette channels have six bits, so they are moved up by two: 63 becomes 252.
        palette[i] = argb((in.u8(e) & 63) << 2, (in.u8(e + 1) & 63) << 2, (in.u8(e + 2) & 63) << 2, 255);
    }
    // The 32-byte header and 256 entries of three bytes put the first pixel at 800.
    const int64_t pixels = 32 + 768;
    const int64_t rows = std::min<int64_t>(height, dest.height);
    const int64_t columns = std::min<int64_t>(width, dest.width);
    for (int64_t y = 0; y < rows; y++) {
        for (int64_t x = 0; x < columns; x++) {
            int64_t at = pixels + y * width + x;
            if (!in.has(at, 1)) return 0;
            dest.put(x, y, palette[in.data[at]]);
        }
    }
    return 0;
}

// ---------------------------------------------------------------- DDS

namespace {

// The four colours of an S3TC colour block; the fourth is transparent black
// in the three-colour mode of DXT1.
void ddscolours(const uint8_t* block, bool alwaysfour, uint32_t colours[4]) {
    uint32_t c0 = uint32_t(block[0]) | uint32_t(block[1]) << 8;
    uint32_t c1 = uint32_t(block[2]) | uint32_t(block[3]) << 8;
    uint32_t r[4], g[4], b[4];
    r[0] = (c0 >> 11 & 31) << 3, g[0] = (c0 >> 5 & 63) << 2, b[0] = (c0 & 31) << 3;
    r[1] = (c1 >> 11 & 31) << 3, g[1] = (c1 >> 5 & 63) << 2, b[1] = (c1 & 31) << 3;
    // Two thirds of a plus one third of c, in fixed point: 21845 / 65536 is just under a third.
    // For a = 248 and c = 0 it is 497 * 21845 >> 16 = 165.
    auto third = [](uint32_t a, uint32_t c) { return ((2 * a + c + 1) * 21845) >> 16; };
    // The order of the two stored 16-bit colours selects the mode, so they must be compared before
    // being unpacked. Only DXT1 leaves the choice to them; the other kinds pass alwaysfour.
    bool four = alwaysfour || c0 > c1;
    for (int32_t i = 0; i < 2; i++) colours[i] = argb(r[i], g[i], b[i], 255);
    if (four) {
        colours[2] = argb(third(r[0], r[1]), third(g[0], g[1]), third(b[0], b[1]), 255);
        colours[3] = argb(third(r[1], r[0]), third(g[1], g[0]), third(b[1], b[0]), 255);
    } else {
        colours[2] = argb((r[0] + r[1]) / 2, (g[0] + g[1]) / 2, (b[0] + b[1]) / 2, 255);
        // Transparent black, with the zero alpha that DXT1 uses for its cut-out pixels.
        colours[3] = 0;
    }
}

// The 16 alpha values of an interpolated (DXT4, DXT5) alpha block.
void ddsalphas(const uint8_t* block, uint32_t alphas[16]) {
    uint32_t a0 = block[0], a1 = block[1];
    uint32_t values[8] = {a0, a1};
    // The order of the two end values selects the mode: six steps between them, or four steps plus
    // fixed 0 and 255. For 70 and 0 the steps are 60, 50, 40, 30, 20 and 10. The added 3 or 2
    // rounds to the nearest.
    if (a0 > a1) {
        for (uint32_t k = 1; k <= 6; k++) values[k + 1] = ((7 - k) * a0 + k * a1 + 3) / 7;
    } else {
        for (uint32_t k = 1; k <= 4; k++) values[k + 1] = ((5 - k) * a0 + k * a1 + 2) / 5;
        values[6] = 0;
        values[7] = 255;
    }
    uint64_t indices = 0;
    // The six bytes form one 48-bit number, lowest byte first, holding sixteen 3-bit indices. Some
    // indices cross byte borders, so the number is assembled before it is split.
    for (int32_t i = 0; i < 6; i++) indices |= uint64_t(block[2 + i]) << (8 * i);
    for (int32_t i = 0; i < 16; i++) alphas[i] = values[(indices >> (3 * i)) & 7];
}

// Undoes premultiplied alpha (DXT2, DXT4).
uint32_t unpremultiply(uint32_t colour) {
    uint32_t a = colour >> 24;
    // Zero alpha leaves nothing to divide by, and the colour is passed through.
    if (a == 0) return colour;
    // This is 255 / a with 16 fraction bits. For a = 128 it is 130560, and a channel of 64 becomes
    // 64 * 130560 >> 16 = 127. The largest product, 255 * 0xFF0000, still fits in 32 bits.
    uint32_t factor = 0xFF0000u / a;
    // A channel larger than its alpha would exceed a byte, and argb would then cut it to a wrong
    // low value, so it is limited to 255.
    auto channel = [&](uint32_t c) { return std::min<uint32_t>((c * factor) >> 16, 255); };
    return argb(channel(colour >> 16 & 255), channel(colour >> 8 & 255), channel(colour & 255), a);
}

}  // namespace

int32_t ddsdecode(const uint8_t* data, int32_t length, const picdest& dest) {
    bytes in = makebytes(data, length);
    // 128 bytes are the 4-byte signature and the 124-byte header.
    if (recognise(in) != picformat::dds || !in.has(0, 128)) return -1;
    const int64_t height = in.s32(12), width = in.s32(16);
    if (!picturesizeok(width, height)) return -1;
    const uint32_t flags = in.u32(80);
    const int64_t rows = std::min<int64_t>(height, dest.height);
    const int64_t columns = std::min<int64_t>(width, dest.width);

    if (flags & 0x40) {
        // Only this one uncompressed layout is accepted, because its stored pixels already have
        // the form argb builds and are copied without conversion.
        if (in.u32(88) != 32 || in.u32(92) != 0xFF0000 || in.u32(96) != 0xFF00 || in.u32(100) != 0xFF ||
            in.u32(104) != 0xFF000000u)
            return -1;
        for (int64_t y = 0; y < rows; y++) {
            for (int64_t x = 0; x < columns; x++) {
                int64_t at = 128 + (y * width + x) * 4;
                if (!in.has(at, 4)) return 0;
                dest.put(x, y, in.u32(at));
            }
        }
        return 0;
    }
    if (!(flags & 4) || in.u8(84) != 'D' || in.u8(85) != 'X' || in.u8(86) != 'T') return -1;
    // The fourth character of the format code is the digit. Anything other than 1 to 5 falls out
    // of the range test below.
    const int32_t kind = int32_t(in.u8(87)) - '0';
    if (kind < 1 || kind > 5) return -1;
    // A DXT1 block has only the 8 colour bytes; the others put 8 alpha bytes in front of them.
    const int64_t blocksize = kind == 1 ? 8 : 16;
    // Counts the blocks of the full stored width, since it is the distance between block rows.
    // blockcolumns counts only those that reach the destination. A width of 10 takes 3 blocks.
    const int64_t blocksacross = (width + 3) / 4;
    const int64_t blockrows = (rows + 3) / 4, blockcolumns = (columns + 3) / 4;

    for (int64_t by = 0; by < blockrows; by++) {
        for (int64_t bx = 0; bx < blockcolumns; bx++) {
            int64_t at = 128 + (by * blocksacross + bx) * blocksize;
            if (!in.has(at, blocksize)) return 0;
            const uint8_t* block = in.data + at;
            uint32_t alphas[16];
            std::fill(alphas, alphas + 16, 255u);
            if (kind == 2 || kind == 3) {
                // Four bits per pixel, the low half of each byte first. Multiplying by 17 spreads
                // 0 to 15 evenly over 0 to 255: 8 becomes 136.
                for (int32_t i = 0; i < 16; i++) alphas[i] = ((block[i / 2] >> (4 * (i & 1))) & 15) * 17;
            } else if (kind >= 4) {
                ddsalphas(block, alphas);
            }
            uint32_t colours[4];
            const uint8_t* colourblock = kind == 1 ? block : block + 8;
            // The kinds with an alpha block use four colours whatever the order of the two stored
            // ones.
            ddscolours(colourblock, kind != 1, colours);
            uint32_t indices = uint32_t(colourblock[4]) | uint32_t(colourblock[5]) << 8 |
                               uint32_t(colourblock[6]) << 16 | uint32_t(colourblock[7]) << 24;
            for (int32_t i = 0; i < 16; i++) {
                int64_t x = bx * 4 + (i & 3), y = by * 4 + i / 4;
                // Blocks at the right and bottom edges reach past a picture whose size is not a
                // multiple of 4; those pixels are dropped.
                if (x >= width || y >= height) continue;
                // Two bits per pixel, row by row from the lowest. Pixel 5 uses bits 10 and 11 and
                // lies at column 1, row 1 of its block.
                uint32_t colour = colours[(indices >> (2 * i)) & 3];
                if (kind != 1) colour = (colour & 0x00FFFFFFu) | alphas[i] << 24;
                // Must follow the line that inserts the block's alpha, since the division uses the
                // alpha stored in the colour.
                if (kind == 2 || kind == 4) colour = unpremultiply(colour);
                dest.put(x, y, colour);
            }
        }
    }
    return 0;
}

// ---------------------------------------------------------------- library

picdest makepicdest(void* pixels, int32_t pitch, int32_t width, int32_t height) {
    // Unusable pixels or sizes become an empty destination, whose zero width and height make the
    // decoders' clipped row and column loops run zero times.
    if (!pixels || width < 1 || height < 1) return {nullptr, 0, 0, 0};
    return {static_cast<uint8_t*>(pixels), pitch, width, height};
}

// Reads only the headers. Unknown data, data under 16 bytes or a header refused below leaves both
// sizes at 0, which picloadfile relies on. The sizes are not checked against picturesizeok here.
void picgetsize(const uint8_t* data, int32_t length, int32_t* width, int32_t* height) {
    *width = 0;
    *height = 0;
    bytes in = makebytes(data, length);
    if (!in.has(0, 16)) return;
    switch (recognise(in)) {
    case picformat::png: pngsize(in, width, height); break;
    case picformat::jpeg: jpegsize(in, width, height); break;
    case picformat::gif:
        if (in.u8(12) == 0) {
            *width = int32_t(in.u16(6));
            *height = int32_t(in.u16(8));
        }
        break;
    case picformat::cel:
        *width = int32_t(in.u16(2));
        *height = int32_t(in.u16(4));
        break;
    case picformat::bmp:
        // The 12-byte header keeps its fields at other offsets and in 16 bits, as in bmpdecode.
        if (in.u32(14) == 12) {
            if (in.u16(22) == 1) {
                *width = int16_t(in.u16(18));
                *height = std::abs(int32_t(int16_t(in.u16(20))));
            }
        } else if (in.u16(26) == 1) {
            // A top-down picture stores its height negative.
            int32_t h = in.s32(22);
            *width = in.s32(18);
            *height = h == INT32_MIN ? 0 : std::abs(h);
        }
        break;
    case picformat::pcx:
        *width = int32_t(in.u16(8)) - int32_t(in.u16(4)) + 1;
        *height = int32_t(in.u16(10)) - int32_t(in.u16(6)) + 1;
        break;
    case picformat::dds:
        *width = in.s32(16);
        *height = in.s32(12);
        break;
    case picformat::tga:
        *width = int32_t(in.u16(12));
        *height = int32_t(in.u16(14));
        break;
    case picformat::none: break;
    }
}

// Sends the data to the decoder of its format and returns that decoder's answer, or -1 for an
// unknown format. Passing the view's length turns a negative one into 0 for the decoders. A result
// of 0 can still mean a partly drawn picture, since several decoders stop quietly where the data
// ends.
int32_t picdecode(const uint8_t* data, int32_t length, void* pixels, int32_t pitch, int32_t width, int32_t height) {
    const picdest dest = makepicdest(pixels, pitch, width, height);
    bytes in = makebytes(data, length);
    switch (recognise(in)) {
    case picformat::png: return pngdecode(in.data, int32_t(in.length), dest);
    case picformat::jpeg: return jpegdecode(in.data, int32_t(in.length), dest);
    case picformat::gif: return gifdecode(in.data, int32_t(in.length), dest);
    case picformat::cel: return celdecode(in.data, int32_t(in.length), dest);
    case picformat::bmp: return bmpdecode(in.data, int32_t(in.length), dest);
    case picformat::pcx: return pcxdecode(in.data, int32_t(in.length), dest);
    case picformat::dds: return ddsdecode(in.data, int32_t(in.length), dest);
    case picformat::tga: return tgadecode(in.data, int32_t(in.length), dest);
    case picformat::none: break;
    }
    return -1;
}

// Loads, measures, then decodes. The outputs are cleared first and set only at the end, so a
// failure on the way leaves a null picture of size 0. On success the caller owns the buffer, which
// comes from calloc.
void picloadfile(const char* name, uint32_t** pixels, int32_t* pitch, int32_t* width, int32_t* height) {
    *pixels = nullptr;
    *pitch = *width = *height = 0;
    if (!zipdiropen(name)) return;
    const int32_t length = zipdirlength();
    // An empty file or a failed allocation leaves data null; free accepts that below, so one path
    // cleans up for all cases.
    uint8_t* data = length > 0 ? static_cast<uint8_t*>(std::malloc(size_t(length))) : nullptr;
    const int32_t got = data ? zipdirread(data, length) : 0;
    zipdirclose();
    int32_t w = 0, h = 0;
    // After a short read the sizes stay 0, and no decoding of an incomplete buffer is tried.
    if (got == length) picgetsize(data, length, &w, &h);
    // The zeroed buffer matters: pixels a decoder does not reach stay transparent black. The size
    // test comes first, as the sizes are taken straight from the file.
    uint32_t* buffer = picturesizeok(w, h) ? static_cast<uint32_t*>(std::calloc(size_t(w) * size_t(h), 4)) : nullptr;
    if (buffer && picdecode(data, length, buffer, w * 4, w, h) < 0) {
        std::free(buffer);
        buffer = nullptr;
    }
    std::free(data);
    if (!buffer) return;
    *pixels = buffer;
    *pitch = w * 4;
    *width = w;
    *height = h;
}
