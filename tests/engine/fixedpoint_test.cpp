/*
 * Checks the engine's 32-bit integer arithmetic and its small memory helpers against values worked
 * out by hand. Products, sums and numerators are formed in 64 bits and cut to their low 32 bits at
 * the end, so many cases would lose bits in a 32-bit intermediate. The tests call the functions
 * directly and share no state.
 */
#include "engine/fixedpoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

TEST(FixedPoint, ProductsAndQuotientsKeepTheLow32BitsOf64BitWork) {
    // Kept from the compiler so that the divide happens at run time.
    volatile int32_t most = INT32_MIN, minusone = -1;
    // Shifts round down, so -1 * 1 >> 16 stays -1, while divides truncate, so -7 / 2 is -3.
    // pow2div(s, d) is 2^(s + 9) / d: s = 31 gives 2^40 over d.
    struct Case {
        const char* what;
        int32_t got, expected;
    } cases[] = {
        {"65536*65536>>16", mulshift<16>(65536, 65536), 65536},
        {"-1*1>>16", mulshift<16>(-1, 1), -1},
        {"product past 32 bits", mulshift<2>(0x40000000, 8), int32_t(0x80000000u)},
        {"shift 32 keeps the high word", mulshift<32>(0x7FFFFFFF, 0x7FFFFFFF), 0x3FFFFFFF},
        {"1<<16/3", shiftdiv<16>(1, 3), 21845},
        {"negative truncates toward zero", shiftdiv<16>(-1, 3), -21845},
        {"numerator past 32 bits", shiftdiv<32>(3, 4), int32_t(0xC0000000u)},
        {"-2^63 over -1 keeps the low word", shiftdiv<32>(most, minusone), 0},
        {"over -1 negates", shiftdiv<16>(3, minusone), -196608},
        {"two products", dmulshift<1>(3, 4, 5, 6), 21},
        {"two products cancel", dmulshift<16>(70000, 70000, -70000, 70000), 0},
        // The sum reaches 2^63; the kept bits are still exact.
        {"sum at 2^63", dmulshift<32>(INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN), INT32_MIN},
        {"muldiv 64-bit product", muldiv(100000, 100000, 1000), 10000000},
        {"muldiv truncates", muldiv(-7, 1, 2), -3},
        {"variable shift", mulshiftby(1 << 20, 1 << 20, 30), 1024},
        {"2^9/1", pow2div(0, 1), 512},
        {"2^40/3", pow2div(31, 3), int32_t(uint32_t((uint64_t(1) << 40) / 3))},
        {"2^63/-1 low word", pow2div(54, -1), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(FixedPoint, IntegerSquareRootIsTheFloor) {
    struct Case {
        uint32_t n;
        int32_t root;
    } cases[] = {{0, 0}, {1, 1}, {3, 1}, {4, 2}, {99, 9}, {100, 10}, {1u << 30, 32768}, {0xFFFFFFFFu, 65535},
                 {65535u * 65535u - 1, 65534}};
    for (const Case& c : cases) EXPECT_EQ(intsqrt(c.n), c.root) << c.n;
    for (uint32_t n = 0; n < 200000; n += 7) {
        int64_t r = intsqrt(n);
        // The root r is the floor exactly when r^2 <= n < (r + 1)^2.
        ASSERT_TRUE(r * r <= n && (r + 1) * (r + 1) > n) << n;
    }
}

TEST(FixedPoint, SignAbsClampAndSignCode) {
    EXPECT_EQ(signof(-5), -1);
    EXPECT_EQ(signof(0), 0);
    EXPECT_EQ(signof(7), 1);
    EXPECT_EQ(absvalue(-5), 5);
    // INT32_MIN has no positive counterpart in 32 bits and comes back unchanged.
    EXPECT_EQ(absvalue(INT32_MIN), INT32_MIN);
    EXPECT_EQ(clamprange(0, -3, 10), 0);
    EXPECT_EQ(clamprange(0, 4, 10), 4);
    EXPECT_EQ(clamprange(0, 12, 10), 10);
    // With a above c the low bound still wins only when b <= a.
    EXPECT_EQ(clamprange(10, 5, 0), 10);
    EXPECT_EQ(clamprange(10, 15, 0), 0);
    // Each argument sets a bit in the low nibble if negative, or its partner in the high nibble if
    // positive. The first and third are negative here: low 1010, high 0101.
    EXPECT_EQ(signcode(-1, 2, -3, 4), 0x5A);
    EXPECT_EQ(signcode(1, 1, 1, 1), 0xF0);
    EXPECT_EQ(signcode(-1, -1, -1, -1), 0x0F);
}

TEST(BlockHelpers, ForwardByteCopyRepeatsIntoAnOverlap) {
    std::vector<uint8_t> b{7, 1, 2, 3, 4, 5};
    // Source first, then destination. Going upward a byte at a time, each read finds the byte just
    // written, so the 7 spreads; memmove would not do this.
    copybytes(b.data(), b.data() + 1, 5);
    EXPECT_EQ(b, (std::vector<uint8_t>{7, 7, 7, 7, 7, 7}));
    std::vector<uint8_t> c{1, 2, 3};
    copybytes(c.data(), c.data() + 1, 0);
    // A zero or negative count copies nothing.
    copybytes(c.data(), c.data() + 1, -4);
    EXPECT_EQ(c, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(BlockHelpers, ReversedCopyPatternsWordsAndRamps) {
    uint8_t src[4] = {1, 2, 3, 4}, dst[4] = {};
    // Here the destination comes first, and the source pointer names the last byte, since the
    // source is read downward.
    copybytesreversed(dst, src + 3, 4);
    EXPECT_EQ(dst[0], 4);
    EXPECT_EQ(dst[3], 1);

    uint8_t pat[6];
    // The low byte goes first, and a count that is no multiple of 4 cuts the pattern short.
    fillpattern(pat, 6, 0x44332211);
    EXPECT_EQ(std::vector<uint8_t>(pat, pat + 6), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x11, 0x22}));

    int32_t a[3] = {1, 2, 3}, b[3] = {4, 5, 6}, c[3];
    swapwords(a, b, 3);
    EXPECT_EQ(a[0], 4);
    EXPECT_EQ(b[2], 3);
    copywords(c, a, 3);
    EXPECT_EQ(c[2], 6);
    fillwords(c, 2, -9);
    EXPECT_EQ(c[1], -9);
    EXPECT_EQ(c[2], 6);

    int32_t r32[4];
    // Entries are the running 16.16 value >> 16. A step of 98304 is 1.5, so -1, 0.5, 2, 3.5 become
    // -1, 0, 2, 3.
    ramp32(r32, 4, -65536, 98304);
    EXPECT_EQ(std::vector<int32_t>(r32, r32 + 4), (std::vector<int32_t>{-1, 0, 2, 3}));
    int16_t r16[3];
    ramp16(r16, 3, 0x7FFF0000, 0x10000);  // wraps past the top
    EXPECT_EQ(r16[0], 0x7FFF);
    EXPECT_EQ(r16[1], -32768);

    uint8_t p[4] = {1, 2, 3, 4}, q[4] = {5, 6, 7, 8};
    // The count is of swaps, and they fall on every other byte: 0 and 2 change places, 1 and 3
    // stay.
    swapbytepairs(p, q, 2);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{5, 2, 7, 4}));
    EXPECT_EQ(std::vector<uint8_t>(q, q + 4), (std::vector<uint8_t>{1, 6, 3, 8}));
}

}  // namespace
