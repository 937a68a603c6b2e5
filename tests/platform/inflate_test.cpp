/*
 * Checks the deflate decoder against data packed by zlib and against damaged streams written bit
 * by bit. inflatebuffer decodes a whole buffer in one call, while inflatebegin followed by
 * repeated inflateread calls decodes in pieces, taking its input from memory or from a callback
 * such as feed. The decoder's state lives in an inflater_t that the caller owns and inflatebegin
 * sets up anew for each stream. Errors are negative codes that tell bad data, missing input and
 * lack of output space apart.
 */
#include "platform/inflate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "tests/platform/zlibdeflate.h"

namespace {

using bytes = std::vector<uint8_t>;

// Test data of different kinds: noise, text-like words, long runs.
bytes makedata(int kind, size_t size, uint32_t seed) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(seed);
    bytes d(size);
    for (size_t i = 0; i < size; i++) {
        switch (kind) {
            case 0: d[i] = uint8_t(rng()); break;
            case 1: d[i] = uint8_t("abcdefgh ijkl\n"[rng() % 14]); break;
            case 2: d[i] = uint8_t((i / 700) * 37); break;
            // After the first 51 bytes about three in four are copied from 1 to 50 positions back,
            // which gives many short matches at varying distances. The test i > 50 keeps the index
            // from going below zero.
            default: d[i] = i > 50 && rng() % 4 ? d[i - 1 - rng() % 50] : uint8_t(rng()); break;
        }
    }
    return d;
}

// The levels and strategies steer zlib to different block types: level 0 gives stored blocks and
// Z_FIXED the fixed codes. Sizes above 65535 need more than one stored block, and sizes above
// 32768 go past the decoder's window.
TEST(Inflate, EqualsZlibOnRandomData) {
    struct Case {
        int kind;
        size_t size;
        int level;
        int strategy;
    } cases[] = {
        {0, 0, 6, Z_DEFAULT_STRATEGY},        {0, 1, 6, Z_DEFAULT_STRATEGY},
        {0, 100000, 0, Z_DEFAULT_STRATEGY},   {0, 100000, 9, Z_DEFAULT_STRATEGY},
        {1, 200000, 1, Z_DEFAULT_STRATEGY},   {1, 200000, 9, Z_DEFAULT_STRATEGY},
        {1, 50000, 6, Z_FIXED},               {1, 50000, 6, Z_HUFFMAN_ONLY},
        {2, 300000, 6, Z_RLE},                {2, 300000, 9, Z_DEFAULT_STRATEGY},
        {3, 150000, 6, Z_DEFAULT_STRATEGY},   {3, 150000, 4, Z_FILTERED},
        {3, 70000, 0, Z_DEFAULT_STRATEGY},
    };
    uint32_t seed = 1;
    for (const auto& c : cases) {
        bytes data = makedata(c.kind, c.size, seed++);
        for (int zlibheader = 0; zlibheader < 2; zlibheader++) {
            // Window bits of 15 make zlib add its header and trailer, while -15 gives the bare
            // deflate stream.
            bytes packed = zlibdeflate(data, c.level, c.strategy, zlibheader ? 15 : -15);
            // The spare byte gives the empty case a real buffer, and it lets output that is one
            // byte too long show in the count.
            bytes out(data.size() + 1);
            int32_t n = inflatebuffer(packed.data(), int32_t(packed.size()), out.data(), int32_t(out.size()), zlibheader);
            ASSERT_EQ(n, int32_t(data.size())) << "kind " << c.kind << " level " << c.level;
            out.resize(size_t(n));
            EXPECT_TRUE(out == data) << "kind " << c.kind << " level " << c.level << " zlib " << zlibheader;
        }
    }
}

// Input for feed. It only points at the packed data, which has to outlive it, and piece limits how
// much one call hands out.
struct Feeder {
    const bytes* packed;
    size_t pos;
    size_t piece;
};

int32_t feed(void* context, uint8_t* buffer, int32_t capacity) {
    auto* f = static_cast<Feeder*>(context);
    // The smallest of three limits: the piece size, the room in the decoder's buffer and what is
    // left. At the end this is 0, which tells the decoder that there is no more input.
    size_t n = std::min({f->piece, size_t(capacity), f->packed->size() - f->pos});
    std::memcpy(buffer, f->packed->data() + f->pos, n);
    f->pos += n;
    return int32_t(n);
}

TEST(Inflate, StreamingInPiecesEqualsWholeData) {
    bytes data = makedata(3, 120000, 7);
    bytes packed = zlibdeflate(data, 6, Z_DEFAULT_STRATEGY, -15);
    struct Case {
        // The pairs put small input against large output and the other way round. Output pieces of
        // 33000 and 100000 are larger than the window of 32768 bytes.
        size_t inputpiece;
        int32_t outputpiece;
    } cases[] = {{1, 1000}, {7, 1}, {65536, 33000}, {1000, 100000}, {3, 7}};
    // One inflater serves all the cases, so inflatebegin has to clear what the stream before left
    // behind.
    auto s = std::make_unique<inflater_t>();
    for (const auto& c : cases) {
        Feeder f{&packed, 0, c.inputpiece};
        inflatebegin(s.get(), nullptr, 0, feed, &f);
        bytes out;
        bytes piece(size_t(c.outputpiece));
        for (;;) {
            int32_t n = inflateread(s.get(), piece.data(), c.outputpiece);
            ASSERT_GE(n, 0);
            out.insert(out.end(), piece.begin(), piece.begin() + n);
            // A read that comes back short marks the end. With pieces of 1000 the 120000 bytes
            // fill 120 reads exactly, and one more read returning 0 ends the loop.
            if (n < c.outputpiece) break;
        }
        EXPECT_TRUE(out == data) << "input " << c.inputpiece << " output " << c.outputpiece;
        EXPECT_EQ(inflatefinished(s.get()), 1);
        // The window holds the last 32768 bytes, and no earlier ones.
        bytes tail(100);
        // The oldest byte still held is at 120000 - 32768 = 87232.
        EXPECT_EQ(inflatewindowcopy(s.get(), int64_t(data.size()) - 32768, tail.data(), 100), 0);
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), data.end() - 32768));
        EXPECT_EQ(inflatewindowcopy(s.get(), int64_t(data.size()) - 32769, tail.data(), 100), -1);
        // Starting 50 bytes before the end, 100 bytes would run past what has been decoded. The
        // copy is refused as a whole and not cut short.
        EXPECT_EQ(inflatewindowcopy(s.get(), int64_t(data.size()) - 50, tail.data(), 100), -1);
    }
}

TEST(Inflate, DiscardingSkipsAhead) {
    bytes data = makedata(1, 90000, 3);
    bytes packed = zlibdeflate(data, 9, Z_DEFAULT_STRATEGY, -15);
    auto s = std::make_unique<inflater_t>();
    inflatebegin(s.get(), packed.data(), int32_t(packed.size()), nullptr, nullptr);
    // With a null buffer the bytes are decoded and counted but not stored. Of the 90000 bytes
    // 10000 remain, so the next read of 20000 returns that many.
    ASSERT_EQ(inflateread(s.get(), nullptr, 80000), 80000);
    bytes out(20000);
    ASSERT_EQ(inflateread(s.get(), out.data(), 20000), 10000);
    EXPECT_TRUE(std::equal(data.begin() + 80000, data.end(), out.begin()));
}

// Writes a deflate stream bit by bit, least-significant bit first.
struct BitWriter {
    bytes out;
    // The place of the next bit within the last byte; at 0 a new byte is started first.
    int bit = 0;
    // Writing 1 in one bit and then 3 in two bits gives a first byte of 7.
    void put(uint32_t value, int n) {
        for (int i = 0; i < n; i++) {
            if (bit == 0) out.push_back(0);
            if (value & (1u << i)) out.back() |= uint8_t(1 << bit);
            bit = (bit + 1) & 7;
        }
    }
    // A Huffman code goes most-significant bit first.
    void code(uint32_t code, int n) {
        for (int i = n - 1; i >= 0; i--) put((code >> i) & 1, 1);
    }
    // The four ranges are those of deflate's fixed code. For example 'a', 97, becomes 0x30 + 97 =
    // 0x91 in eight bits, 256 becomes seven zero bits, and 257 is 1 in seven bits.
    void fixedliteral(int sym) {
        if (sym < 144) code(0x30 + sym, 8);
        else if (sym < 256) code(0x190 + sym - 144, 9);
        else if (sym < 280) code(sym - 256, 7);
        else code(0xC0 + sym - 280, 8);
    }
};

// Each handmade stream starts with a 1 bit for the last block and two bits for the type: 0 stored,
// 1 fixed, 2 dynamic. Zeros after the fault keep the decoder from running out of input first,
// which would give a different error.
TEST(Inflate, DamagedStreamsAreErrors) {
    struct Case {
        const char* what;
        bytes stream;
        int32_t expected;
    };
    std::vector<Case> cases;
    {
        BitWriter w;  // stored block whose NLEN is not the complement of LEN
        w.put(1, 1);
        w.put(0, 2);
        // The three header bits and these five fill the first byte, as the length of a stored
        // block starts on a byte boundary.
        w.put(0, 5);
        w.put(4, 16);
        w.put(0x1234, 16);
        w.put(0x41414141, 32);
        cases.push_back({"stored LEN/NLEN", w.out, INFLATE_ERROR_DATA});
    }
    {
        BitWriter w;  // reserved block type 3
        w.put(1, 1);
        w.put(3, 2);
        w.put(0, 13);
        cases.push_back({"reserved type", w.out, INFLATE_ERROR_DATA});
    }
    {
        BitWriter w;  // a match reaching before the first byte
        w.put(1, 1);
        w.put(1, 2);
        w.fixedliteral('a');
        w.fixedliteral(257);  // length 3
        // Only one byte has been written when this match asks for data two bytes back.
        w.code(1, 5);         // distance 2
        w.fixedliteral(256);
        cases.push_back({"distance too far", w.out, INFLATE_ERROR_DATA});
    }
    {
        BitWriter w;  // literal/length code 286, which has no meaning
        w.put(1, 1);
        w.put(1, 2);
        w.fixedliteral(286);
        w.put(0, 16);
        cases.push_back({"length code 286", w.out, INFLATE_ERROR_DATA});
    }
    {
        BitWriter w;  // distance code 30
        w.put(1, 1);
        w.put(1, 2);
        w.fixedliteral('a');
        w.fixedliteral(257);
        w.code(30, 5);
        w.put(0, 16);
        cases.push_back({"distance code 30", w.out, INFLATE_ERROR_DATA});
    }
    {
        BitWriter w;  // dynamic block whose code-length code is over-subscribed
        w.put(1, 1);
        w.put(2, 2);
        // The three counts are stored less their minimum: 257 literal/length codes, 1 distance
        // code, and 15 + 4 = 19 code-length codes. One-bit codes have room for two symbols, not
        // nineteen.
        w.put(0, 5);
        w.put(0, 5);
        w.put(15, 4);
        for (int i = 0; i < 19; i++) w.put(1, 3);  // nineteen codes of one bit
        w.put(0, 32);
        cases.push_back({"over-subscribed lengths", w.out, INFLATE_ERROR_DATA});
    }
    {
        BitWriter w;  // dynamic block that starts its lengths with a repeat of nothing
        w.put(1, 1);
        w.put(2, 2);
        w.put(0, 5);
        w.put(0, 5);
        w.put(0, 4);       // four code-length codes: 16, 17, 18, 0
        w.put(1, 3);       // 16: length 1
        w.put(0, 3);
        w.put(0, 3);
        w.put(1, 3);       // 0: length 1
        w.code(1, 1);      // symbol 16 (codes: 0 -> symbol 0, 1 -> symbol 16)
        w.put(0, 32);
        cases.push_back({"repeat with nothing before", w.out, INFLATE_ERROR_DATA});
    }
    {
        BitWriter w;  // dynamic block with no end-of-block code
        w.put(1, 1);
        w.put(2, 2);
        w.put(0, 5);
        w.put(0, 5);
        w.put(0, 4);
        w.put(0, 3);
        w.put(1, 3);  // 17: length 1
        w.put(1, 3);  // 18: length 1
        w.put(0, 3);
        // 257 + 1 zero lengths: 18 (138 zeros) + 18 (119 zeros) + 17 (1 zero... at least 3)
        w.code(1, 1);
        // Symbol 18 writes 11 zeros plus the value of its seven extra bits: 11 + 127 = 138, and
        // below 11 + 109 = 120. Together they cover all 258 lengths, so symbol 256, which ends a
        // block, has no code.
        w.put(127, 7);  // 138
        w.code(1, 1);
        w.put(109, 7);  // 120, total 258
        w.put(0, 32);
        cases.push_back({"no end-of-block code", w.out, INFLATE_ERROR_DATA});
    }
    {
        bytes data = makedata(1, 5000, 9);
        bytes packed = zlibdeflate(data, 6, Z_DEFAULT_STRATEGY, -15);
        // What is left is valid as far as it goes, so the error has to be the one for missing
        // input and not the one for bad data.
        packed.resize(packed.size() / 2);
        cases.push_back({"truncated", packed, INFLATE_ERROR_INPUT});
        cases.push_back({"empty input", bytes{}, INFLATE_ERROR_INPUT});
    }
    for (const auto& c : cases) {
        bytes out(10000);
        EXPECT_EQ(inflatebuffer(c.stream.data(), int32_t(c.stream.size()), out.data(), int32_t(out.size()), 0), c.expected)
            << c.what;
    }
}

// One byte too little is an error, while an exact fit works although the end-of-block code still
// has to be read when the buffer is already full.
TEST(Inflate, OutputThatDoesNotFitIsAnError) {
    bytes data = makedata(1, 5000, 11);
    bytes packed = zlibdeflate(data, 6, Z_DEFAULT_STRATEGY, -15);
    bytes out(5000);
    EXPECT_EQ(inflatebuffer(packed.data(), int32_t(packed.size()), out.data(), 4999, 0), INFLATE_ERROR_OUTPUT);
    EXPECT_EQ(inflatebuffer(packed.data(), int32_t(packed.size()), out.data(), 5000, 0), 5000);
}

// Once decoding has failed, a further read must repeat the error and not carry on from the middle
// of the damaged block.
TEST(Inflate, ErrorStaysOnLaterReads) {
    BitWriter w;
    w.put(1, 1);
    w.put(3, 2);
    w.put(0, 13);
    auto s = std::make_unique<inflater_t>();
    inflatebegin(s.get(), w.out.data(), int32_t(w.out.size()), nullptr, nullptr);
    uint8_t b[4];
    EXPECT_EQ(inflateread(s.get(), b, 4), INFLATE_ERROR_DATA);
    EXPECT_EQ(inflateread(s.get(), b, 4), INFLATE_ERROR_DATA);
}

}  // namespace
