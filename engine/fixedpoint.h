// The engine's fixed-point arithmetic (products and quotients formed in
// 64 bits, results taken as their low 32 bits) and small block helpers.
#pragma once
#include <cstddef>
#include <cstdint>

// The low 32 bits of a 64-bit value, as a signed value.
constexpr int32_t low32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
// a * b wrapping around in 32 bits.
constexpr int32_t wrapmul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
// v << n wrapping around (n taken modulo 32), or for a negative n the
// arithmetic v >> -n, at most 31 places.
constexpr int32_t shiftby(int32_t v, int32_t n) {
    return n >= 0 ? int32_t(uint32_t(v) << (n & 31)) : v >> (-n < 31 ? -n : 31);
}

// (a * b) >> n with a 64-bit product.
template <int n>
constexpr int32_t mulshift(int32_t a, int32_t b) {
    static_assert(n >= 0 && n <= 32);
    return low32((int64_t(a) * b) >> n);
}

// (a << n) / b with a 64-bit numerator; b must not be 0.
template <int n>
constexpr int32_t shiftdiv(int32_t a, int32_t b) {
    static_assert(n >= 0 && n <= 32);
    int64_t numerator = int64_t(uint64_t(int64_t(a)) << n);
    // Only a shift of 32 reaches -2^63, whose quotient by -1 does not fit
    // 64 bits (the divide would trap): its low word is the negated one's.
    if constexpr (n == 32)
        if (b == -1) return low32(int64_t(0 - uint64_t(numerator)));
    return low32(numerator / b);
}

// (a * b + c * d) >> n with a 64-bit sum.
template <int n>
constexpr int32_t dmulshift(int32_t a, int32_t b, int32_t c, int32_t d) {
    static_assert(n >= 0 && n <= 32);
    // The sum can pass 2^63 only in bits above the 32 that are kept.
    uint64_t sum = uint64_t(int64_t(a) * b) + uint64_t(int64_t(c) * d);
    return low32(int64_t(sum) >> n);
}

// (a * b) / c with a 64-bit product; c must not be 0.
constexpr int32_t muldiv(int32_t a, int32_t b, int32_t c) {
    return low32((int64_t(a) * b) / c);
}

// (a * b) >> c with a 64-bit product; c is taken modulo 64.
constexpr int32_t mulshiftby(int32_t a, int32_t b, int32_t c) {
    return low32((int64_t(a) * b) >> (c & 63));
}

// 2^(s + 9) / a for s from 0 to 54; a must not be 0.
constexpr int32_t pow2div(int32_t s, int32_t a) {
    return int32_t(uint32_t(uint64_t((__int128(1) << (s + 9)) / a)));
}

// floor(sqrt(n)), computed bit by bit.
constexpr int32_t intsqrt(uint32_t n) {
    uint32_t root = 0;
    for (uint32_t bit = 1u << 30; bit; bit >>= 2) {
        if (n >= root + bit) {
            n -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
    }
    return int32_t(root);
}

// -1, 0 or 1.
constexpr int32_t signof(int32_t a) { return (a > 0) - (a < 0); }
// |a| (the most negative value stays as it is).
constexpr int32_t absvalue(int32_t a) { return a < 0 ? int32_t(0u - uint32_t(a)) : a; }
// v limited to lo..hi (lo when hi < lo).
constexpr int32_t clampint(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }
// b limited to a..c: a when b <= a, else the smaller of b and c.
constexpr int32_t clamprange(int32_t a, int32_t b, int32_t c) { return b <= a ? a : (b < c ? b : c); }

// The signs of four values as four bits (a highest), below their complement.
constexpr int32_t signcode(int32_t a, int32_t b, int32_t c, int32_t d) {
    int32_t bits = (a < 0) * 8 + (b < 0) * 4 + (c < 0) * 2 + (d < 0);
    return ((bits ^ 15) << 4) | bits;
}

inline void swapint32(int32_t* a, int32_t* b) {
    int32_t t = *a;
    *a = *b;
    *b = t;
}
inline void swapint16(int16_t* a, int16_t* b) {
    int16_t t = *a;
    *a = *b;
    *b = t;
}
inline void swapbyte(uint8_t* a, uint8_t* b) {
    uint8_t t = *a;
    *a = *b;
    *b = t;
}
// Exchanges a[0] with b[0] and a[stride] with b[stride].
inline void swapbytepairs(uint8_t* a, uint8_t* b, ptrdiff_t stride) {
    swapbyte(a, b);
    swapbyte(a + stride, b + stride);
}

// Copies count bytes forward one at a time, so an overlapping destination
// just after the source repeats the first bytes; count <= 0 copies nothing.
void copybytes(const void* source, void* destination, int32_t count);
// destination[i] = source[-i] for i = 0 .. count-1.
void copybytesreversed(uint8_t* destination, const uint8_t* source, int32_t count);
// Copies, exchanges or sets count int32 values.
void copywords(int32_t* destination, const int32_t* source, int32_t count);
void swapwords(int32_t* p, int32_t* q, int32_t count);
void fillwords(int32_t* values, int32_t count, int32_t v);
// Writes the bytes of v, lowest first, again and again over count bytes.
void fillpattern(uint8_t* buffer, int32_t count, int32_t v);
// values[i] = (start + i * step) >> 16.
void ramp16(int16_t* values, int32_t count, int32_t start, int32_t step);
void ramp32(int32_t* values, int32_t count, int32_t start, int32_t step);

// A block of the process heap, nothing added; null when there is none.
void* allocblock(size_t size);
void freeblock(void* block);
