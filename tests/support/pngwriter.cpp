// The paletted PNG writer.
#include "tests/support/pngwriter.h"

#include <algorithm>

#include "platform/crc.h"
#include "tests/support/support.h"

namespace support {

namespace {

void putbe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// The stored length counts the data alone, while the checksum covers the type and the data, so
// those two are joined first. The checksum table must already be made, which pngfile does before
// its first chunk.
void chunk(std::vector<uint8_t>& out, const char type[5], const std::vector<uint8_t>& data) {
    putbe32(out, uint32_t(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    putbe32(out, crc32buffer(body.data(), body.size()));
}

// Bits into bytes, least significant first, as deflate packs them.
struct bitwriter {
    std::vector<uint8_t> bytes;
    uint32_t buffer = 0;
    // count is the number of bits waiting in buffer, 0 to 7 between calls.
    int count = 0;
    void put(uint32_t value, int bits) {
        for (int i = 0; i < bits; i++) {
            buffer |= ((value >> i) & 1u) << count;
            if (++count == 8) {
                bytes.push_back(uint8_t(buffer));
                buffer = 0;
                count = 0;
            }
        }
    }
    // A Huffman code goes most significant bit first.
    void putcode(uint32_t code, int bits) {
        // put fills bytes from the low end, so a code is handed over one bit at a time from its
        // top. Extra bits and block headers go through put directly, and mixing up the two would
        // reverse the bits.
        for (int i = bits - 1; i >= 0; i--) put((code >> i) & 1u, 1);
    }
    // Fills the last byte with zero bits. It must come before anything that is aligned to bytes,
    // such as the checksum after the block.
    void flush() {
        if (count) bytes.push_back(uint8_t(buffer));
        buffer = 0;
        count = 0;
    }
};

// A literal or length symbol in the fixed code.
void putsymbol(bitwriter& out, int32_t symbol) {
    // The four ranges have codes of 8, 9, 7 and 8 bits, which no reader can confuse because none
    // begins another. Symbol 256, the end of the block, is seven zero bits.
    if (symbol < 144)
        out.putcode(0x30 + uint32_t(symbol), 8);
    else if (symbol < 256)
        out.putcode(0x190 + uint32_t(symbol - 144), 9);
    else if (symbol < 280)
        out.putcode(uint32_t(symbol - 256), 7);
    else
        out.putcode(0xC0 + uint32_t(symbol - 280), 8);
}

// Entry l is the shortest length of symbol 257 + l, and the table below gives the number of extra
// bits that count up from it. Length 258 has a symbol of its own without extra bits.
constexpr int32_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int32_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// The same scheme for distances, whose symbols start at 0.
constexpr int32_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                       33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                       1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int32_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Searches each table from the top for the last base that is not too large. Length 20 finds base
// 19 at entry 12, so symbol 269 is written with 1 in 2 extra bits; distance 321 finds base 257 at
// entry 16, with 64 in 7 extra bits. Length must be 3 to 258 and distance 1 to 32768, or the
// searches leave the tables or the extra bits overflow.
void putmatch(bitwriter& out, int32_t length, int32_t distance) {
    int32_t l = 28;
    while (kLengthBase[l] > length) l--;
    putsymbol(out, 257 + l);
    out.put(uint32_t(length - kLengthBase[l]), kLengthExtra[l]);
    int32_t d = 29;
    while (kDistanceBase[d] > distance) d--;
    // Distance symbols have a plain 5-bit code in the fixed scheme, so they do not go through
    // putsymbol.
    out.putcode(uint32_t(d), 5);
    out.put(uint32_t(distance - kDistanceBase[d]), kDistanceExtra[d]);
}

// A zlib stream of one block in the fixed code, with matches of the
// previous byte or the byte one row above.
std::vector<uint8_t> compress(const std::vector<uint8_t>& data, int32_t rowbytes) {
    bitwriter out;
    out.bytes = {0x78, 0x01};
    out.put(1, 1);  // last block
    out.put(1, 2);  // fixed codes
    const int32_t n = int32_t(data.size());
    for (int32_t i = 0; i < n;) {
        int32_t bestlength = 0, bestdistance = 0;
        // Only two distances are tried: 1 finds runs of one colour, and rowbytes finds pixels
        // equal to those above. On equal lengths the first one stays.
        for (int32_t distance : {1, rowbytes}) {
            // A match may not reach before the start of the data or beyond deflate's window of
            // 32768 bytes.
            if (distance < 1 || distance > i || distance > 32768) continue;
            int32_t length = 0;
            // The match may run past its own start. Ten equal bytes at the start become one
            // literal and a match of length 9 at distance 1, since the decoder copies bytes it has
            // just written.
            while (length < 258 && i + length < n && data[size_t(i + length)] == data[size_t(i + length - distance)])
                length++;
            if (length > bestlength) {
                bestlength = length;
                bestdistance = distance;
            }
        }
        // Matches shorter than 3 cannot be expressed in deflate.
        if (bestlength >= 3) {
            putmatch(out, bestlength, bestdistance);
            i += bestlength;
        } else {
            putsymbol(out, data[size_t(i)]);
            i++;
        }
    }
    putsymbol(out, 256);
    out.flush();
    // The Adler-32 sum is taken over the uncompressed bytes. Both halves stay below 65521, so they
    // fit 16 bits each, and the result is stored with its high byte first.
    uint32_t a = 1, b = 0;
    for (uint8_t c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    putbe32(out.bytes, (b << 16) | a);
    return out.bytes;
}

}  // namespace

std::vector<uint8_t> pngfile(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                             const uint8_t palette[768]) {
    crc32maketable();
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    putbe32(header, uint32_t(width));
    putbe32(header, uint32_t(height));
    header.insert(header.end(), {8, 3, 0, 0, 0});  // 8 bits, paletted, deflate, no filter, no interlace
    chunk(out, "IHDR", header);
    chunk(out, "PLTE", std::vector<uint8_t>(palette, palette + 768));

    std::vector<uint8_t> raw;
    for (int32_t y = 0; y < height; y++) {
        // Each row begins with its filter type, 0 for none. That byte is why compress is given
        // width + 1 as the row length.
        raw.push_back(0);
        // Only width bytes are taken from each row, so padding up to pitch never reaches the file.
        raw.insert(raw.end(), pixels + size_t(y) * size_t(pitch), pixels + size_t(y) * size_t(pitch) + width);
    }
    chunk(out, "IDAT", compress(raw, width + 1));
    chunk(out, "IEND", {});
    return out;
}

bool writepng(const std::string& path, const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
              const uint8_t palette[768]) {
    return writefile(path, pngfile(pixels, width, height, pitch, palette));
}

}  // namespace support
