// CRC-32 and MD4.
#include "platform/crc.h"

#include <array>
#include <cstring>

// Computes CRC-32 checksums and MD4 digests over byte ranges, whole or in pieces. A CRC goes
// through reset, updates and result, with the running value held by the caller. The updates read
// the compile-time kSlices, while crc32maketable fills the separate crc32table. MD4 takes the same
// path of init, update and final, with md4context carrying the state, the bit count and a partly
// filled block between calls.
uint32_t crc32table[256];

// Each entry is what one byte becomes after eight shifts, low bit first. For n = 128 seven shifts
// bring the set bit to the bottom and the eighth leaves the polynomial, so entry 128 is
// 0xEDB88320.
void crc32maketable() {
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        crc32table[n] = c;
    }
}

void crc32reset(uint32_t* value) { *value = 0xFFFFFFFFu; }

namespace {

// The byte table and seven more, each advancing the one before by a zero
// byte, so that eight bytes go through eight independent lookups at once.
// The first row equals crc32table.
using slicetables = std::array<std::array<uint32_t, 256>, 8>;

constexpr slicetables makeslices() {
    slicetables t{};
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[0][n] = c;
    }
    // Row 0 must be complete first, because the later rows look it up at arbitrary indexes.
    for (uint32_t n = 0; n < 256; n++)
        for (size_t s = 1; s < 8; s++) t[s][n] = (t[s - 1][n] >> 8) ^ t[0][t[s - 1][n] & 0xFF];
    return t;
}

constexpr slicetables kSlices = makeslices();

inline uint32_t load32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

void crc32update(const void* buffer, size_t length, uint32_t* value) {
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    uint32_t v = *value;
    for (; length >= 8; length -= 8, p += 8) {
        const uint32_t lo = load32(p) ^ v, hi = load32(p + 4);
        // The first byte of a block has seven bytes after it and so uses row 7; the last uses row
        // 0. The old value is folded into lo alone, as the first four bytes use it up. A length of
        // 20 takes two rounds here and leaves four bytes for the loop below.
        v = kSlices[7][lo & 0xFF] ^ kSlices[6][(lo >> 8) & 0xFF] ^ kSlices[5][(lo >> 16) & 0xFF] ^
            kSlices[4][lo >> 24] ^ kSlices[3][hi & 0xFF] ^ kSlices[2][(hi >> 8) & 0xFF] ^
            kSlices[1][(hi >> 16) & 0xFF] ^ kSlices[0][hi >> 24];
    }
    for (; length > 0; length--, p++) v = (v >> 8) ^ kSlices[0][(v ^ *p) & 0xFF];
    *value = v;
}

// The inversion ends the sum: reset the value before using it for another one.
uint32_t crc32result(uint32_t* value) {
    *value = ~*value;
    return *value;
}

uint32_t crc32buffer(const void* buffer, size_t length) {
    uint32_t v;
    crc32reset(&v);
    crc32update(buffer, length, &v);
    return crc32result(&v);
}

// MD4 as RFC 1320 gives it. Nothing in the program calls it; it is kept for
// tools that identify data by digest.
namespace {

inline uint32_t rol(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }

void md4transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; i++)
        x[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 |
               uint32_t(block[i * 4 + 2]) << 16 | uint32_t(block[i * 4 + 3]) << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    static constexpr int r1[4] = {3, 7, 11, 19};
    for (int i = 0; i < 16; i++) {
        uint32_t t = rol(a + F(b, c, d) + x[i], r1[i & 3]);
        a = d; d = c; c = b; b = t;
    }
    static constexpr int r2[4] = {3, 5, 9, 13};
    for (int i = 0; i < 16; i++) {
        // Reads the words by columns: steps 0 to 3 take words 0, 4, 8 and 12, and step 4 takes
        // word 1.
        int k = (i & 3) * 4 + (i >> 2);
        uint32_t t = rol(a + G(b, c, d) + x[k] + 0x5A827999u, r2[i & 3]);
        a = d; d = c; c = b; b = t;
    }
    static constexpr int r3[4] = {3, 9, 11, 15};
    static constexpr int order3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    for (int i = 0; i < 16; i++) {
        uint32_t t = rol(a + H(b, c, d) + x[order3[i]] + 0x6ED9EBA1u, r3[i & 3]);
        a = d; d = c; c = b; b = t;
    }
    state[0] += a; state[1] += b; state[2] += c; state[3] += d;
}

}  // namespace

void md4init(md4context* context) {
    context->state[0] = 0x67452301u;
    context->state[1] = 0xEFCDAB89u;
    context->state[2] = 0x98BADCFEu;
    context->state[3] = 0x10325476u;
    context->count[0] = context->count[1] = 0;
    std::memset(context->buffer, 0, sizeof(context->buffer));
}

void md4update(md4context* context, const void* data, size_t length) {
    const uint8_t* in = static_cast<const uint8_t*>(data);
    size_t index = (context->count[0] >> 3) & 63;
    uint64_t bits = (uint64_t(context->count[1]) << 32 | context->count[0]) + uint64_t(length) * 8;
    context->count[0] = uint32_t(bits);
    context->count[1] = uint32_t(bits >> 32);

    size_t room = 64 - index;
    size_t i = 0;
    // With 60 bytes waiting and 100 arriving, 4 complete the buffered block, 64 are transformed
    // straight from the input and 32 are kept for the next call.
    if (length >= room) {
        std::memcpy(context->buffer + index, in, room);
        md4transform(context->state, context->buffer);
        for (i = room; i + 63 < length; i += 64) md4transform(context->state, in + i);
        index = 0;
    }
    std::memcpy(context->buffer + index, in + i, length - i);
}

void md4final(uint8_t digest[16], md4context* context) {
    uint8_t bits[8];
    // The bit count is saved before padding, because md4update counts the padding too.
    for (int i = 0; i < 4; i++) {
        bits[i] = uint8_t(context->count[0] >> (8 * i));
        bits[i + 4] = uint8_t(context->count[1] >> (8 * i));
    }
    size_t index = (context->count[0] >> 3) & 63;
    // Pads to 56 bytes modulo 64, leaving room for the 8 count bytes. An index of 3 gives 53; an
    // index of 60 gives 60 and spills into one more block.
    size_t pad = index < 56 ? 56 - index : 120 - index;
    static const uint8_t padding[64] = {0x80};
    md4update(context, padding, pad);
    md4update(context, bits, 8);
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 4; k++) digest[i * 4 + k] = uint8_t(context->state[i] >> (8 * k));
    std::memset(context, 0, sizeof(*context));
}

void md4buffer(size_t length, const void* data, uint8_t digest[16]) {
    md4context context;
    md4init(&context);
    md4update(&context, data, length);
    md4final(digest, &context);
}
