/*
 * Checks the CRC-32 and MD4 routines against fixed digests, and checks that feeding a message in
 * pieces gives the same result as one call. Both CRC tests call crc32maketable before the other
 * CRC functions, so neither depends on the other having run first. The MD4 tests need no such
 * set-up and compare either the hex text from md4hex or the raw 16-byte digests.
 */
#include "platform/crc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

TEST(Crc32, KnownValues) {
    crc32maketable();
    struct Case {
        const char* text;
        uint32_t crc;
    } cases[] = {
        {"", 0},
        {"abc", 0x352441C2u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const auto& c : cases) EXPECT_EQ(crc32buffer(c.text, std::strlen(c.text)), c.crc) << c.text;
}

TEST(Crc32, SplitFeedingEqualsOneFeed) {
    crc32maketable();
    uint32_t v;
    crc32reset(&v);
    crc32update("a", 1, &v);
    crc32update("bc", 2, &v);
    // A zero-length update must leave the running value as it is.
    crc32update("", 0, &v);
    EXPECT_EQ(crc32result(&v), crc32buffer("abc", 3));
    EXPECT_EQ(v, 0x352441C2u);  // result inverts in place
}

std::string md4hex(const std::string& message) {
    uint8_t d[16];
    md4buffer(message.size(), message.data(), d);
    std::string hex;
    // Two hex digits and the terminating NUL.
    char b[3];
    for (uint8_t x : d) {
        std::snprintf(b, sizeof(b), "%02x", x);
        hex += b;
    }
    return hex;
}

TEST(Md4, Rfc1320Vectors) {
    struct Case {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"message digest", "d9130a8164549fe818874806e1c7014b"},
        {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "043f8582f241db351ce627e153e7f0e4"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "e33b4ddc9c38f2199c3e7b164fcc0536"},
    };
    for (const auto& c : cases) EXPECT_EQ(md4hex(c.message), c.digest) << c.message;
}

TEST(Md4, PiecewiseUpdateEqualsOneCallAndFinalClearsContext) {
    std::string m(200, 'x');
    for (size_t i = 0; i < m.size(); i++) m[i] = char('a' + i % 26);
    md4context ctx;
    md4init(&ctx);
    // 200 is 28 * 7 + 4, so the min cuts the last piece to 4 bytes. The piece that starts at 63
    // straddles MD4's 64-byte block boundary, which tests the buffering between calls.
    for (size_t i = 0; i < m.size(); i += 7) md4update(&ctx, m.data() + i, std::min<size_t>(7, m.size() - i));
    uint8_t a[16], b[16];
    md4final(a, &ctx);
    md4buffer(m.size(), m.data(), b);
    EXPECT_EQ(0, std::memcmp(a, b, 16));
    // Looks at the whole context bytewise, so any member left uncleared by md4final fails.
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&ctx);
    for (size_t i = 0; i < sizeof(ctx); i++) ASSERT_EQ(raw[i], 0) << i;
}

}  // namespace
