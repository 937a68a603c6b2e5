/*
 * Checks the block coder from both ends: items are written to a temporary file, the stream is
 * taken apart or read back, and damaged input must give an error rather than data. The writer
 * turns every item after the first in a block into its byte differences from the item before, then
 * codes the block against a dictionary that grows by one entry per code. A bit-level coder written
 * here independently confirms the codes and builds blocks by hand. The coder's work buffers live
 * in the cache, so the fixture sets that up before each test, and nothing may be written or read
 * earlier.
 */
#include "platform/blockstream.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/cache.h"
#include "platform/groupfile.h"
#include "tests/support/support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Static, since the cache goes on using this memory after initcache returns.
alignas(16) uint8_t cachememory[1 << 20];

class BlockStream : public testing::Test {
protected:
    void SetUp() override { initcache(cachememory, sizeof(cachememory)); }
};

// Everything writecompressed writes for these items.
Bytes written(const void* items, int32_t size, int32_t count, int32_t* result = nullptr) {
    // A nameless file that disappears when it is closed, so the tests leave nothing behind.
    FILE* f = std::tmpfile();
    int32_t r = writecompressed(items, size, count, f);
    if (result) *result = r;
    long n = std::ftell(f);
    Bytes out(size_t(n > 0 ? n : 0));
    // A stream opened for update needs a repositioning call between writing and reading.
    std::rewind(f);
    if (!out.empty() && std::fread(out.data(), 1, out.size(), f) != out.size()) out.clear();
    std::fclose(f);
    return out;
}

// The count comes from the division, so the bytes have to be a whole number of items.
Bytes written(const Bytes& items, int32_t size) { return written(items.data(), size, int32_t(items.size()) / size); }

// Reads the stream back through a group-file handle, as savegames do.
int32_t readback(const Bytes& stream, void* items, int32_t size, int32_t count, int32_t* left = nullptr) {
    // grpopen gets a bare file name, so the working directory moves to the temporary one for the
    // read. A failure of the helper itself gives -99, which cannot be mistaken for the reader's
    // own -1.
    support::TempDir dir;
    char previous[4096];
    if (!getcwd(previous, sizeof(previous)) || !support::writefile(dir.file("stream.bin"), stream)) return -99;
    if (chdir(dir.path().c_str()) != 0) return -99;
    int32_t handle = grpopen("stream.bin", 0);
    int32_t result = handle < 0 ? -99 : readcompressedgroup(items, size, count, handle);
    // What the reader left unread: 0 shows that it consumed the stream exactly.
    if (left && handle >= 0) *left = grplength(handle) - grptell(handle);
    grpclose(handle);
    // Goes back before dir is destroyed at the return, so that the process does not stand in a
    // removed directory.
    if (chdir(previous) != 0) return -99;
    return result;
}

// Reads blocks one after the other with readcompressedblock.
struct BlockReader {
    FILE* f;
    explicit BlockReader(const Bytes& stream) : f(std::tmpfile()) {
        if (!stream.empty()) std::fwrite(stream.data(), 1, stream.size(), f);
        std::rewind(f);
    }
    ~BlockReader() { std::fclose(f); }
    int32_t read(Bytes& plain, int32_t length) {
        // Filled with 0xEE so that a byte the block did not deliver cannot pass for a zero
        // difference.
        plain.assign(size_t(length), 0xEE);
        return readcompressedblock(plain.data(), length, f);
    }
    // Takes a byte from the file when there is one, so it belongs after the last read.
    bool atend() { return std::fgetc(f) == EOF; }
};

// The blocks of a stream as their headers say: L, P, N and the packed bytes.
struct Block {
    // The first is L, which counts P, N and the codes but not itself: a stored block of 16 bytes
    // has L = 20.
    int32_t packed, plain, entries;
    Bytes bytes;  // the L bytes after the length field
};
// Signed, as a 16-bit field: 0xFFFF reads as -1.
int32_t le16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }
std::vector<Block> blocksof(const Bytes& stream) {
    std::vector<Block> blocks;
    size_t at = 0;
    // Needs the six header bytes, and stops quietly at a block that does not fit, so the tests
    // compare the number of blocks before they look into one.
    while (at + 6 <= stream.size()) {
        int32_t l = le16(&stream[at]);
        if (l < 4 || at + 2 + size_t(l) > stream.size()) break;
        // The kept bytes start at P, two past the length field, so the codes begin at bytes[4].
        blocks.push_back({l, le16(&stream[at + 2]), le16(&stream[at + 4]),
                          Bytes(stream.begin() + long(at) + 2, stream.begin() + long(at) + 2 + l)});
        at += 2 + size_t(l);
    }
    return blocks;
}

// Bit-level reader and writer of codes, for checking the coder's output and
// hand-making blocks: code j is read against t = 256 + j entries.
int32_t bitsof(int32_t v) {
    // The number of bits up to the highest one set: 255 gives 8, 256 gives 9, and 0 gives 0.
    int32_t n = 0;
    while (v >> n) n++;
    return n;
}
struct CodeBits {
    Bytes bytes;
    // Starts past the 32 bits of P and N, so that bit positions match those in a real block.
    int32_t pos = 32;
    void put(int32_t value, int32_t t) {
        // With t entries the value is at most t - 1, which takes w bits. When the value's low w -
        // 1 bits exceed those of t - 1, its top bit can only be 0 and is left out. With t = 257, t
        // - 1 is 256 and w is 9: code 66 has low bits 66 > 0 and takes 8 bits, while 256 has low
        // bits 0 and takes all 9.
        int32_t w = bitsof(t - 1), m = (1 << (w - 1)) - 1;
        int32_t width = (value & m) > ((t - 1) & m) ? w - 1 : w;
        for (int32_t i = 0; i < width; i++, pos++) {
            // New bytes arrive as zeros, which the OR below relies on. Bits fill each byte from
            // the lowest up.
            if (size_t(pos >> 3) >= bytes.size()) bytes.resize(size_t(pos >> 3) + 1);
            bytes[size_t(pos >> 3)] |= uint8_t(((value >> i) & 1) << (pos & 7));
        }
    }
};
std::vector<int32_t> codesof(const Bytes& packed, int32_t ncodes) {
    std::vector<int32_t> codes;
    int32_t pos = 32;
    // Past the end the bits read as 0, because the last code may be probed one bit further than it
    // was written.
    auto bit = [&](int32_t p) { return size_t(p >> 3) < packed.size() ? (packed[size_t(p >> 3)] >> (p & 7)) & 1 : 0; };
    for (int32_t j = 0; j < ncodes; j++) {
        int32_t t = 256 + j, w = bitsof(t - 1), m = (1 << (w - 1)) - 1, v = 0;
        // Reads the full width first. If the low bits already exceed those of t - 1, the top bit
        // just read belongs to the next code: it is masked off, and the position moves on by w - 1
        // only.
        for (int32_t i = 0; i < w; i++) v |= bit(pos + i) << i;
        if ((v & m) > ((t - 1) & m)) {
            v &= m;
            pos += w - 1;
        } else {
            pos += w;
        }
        codes.push_back(v);
    }
    return codes;
}

// A whole block: length field, P, N and the code bits.
Bytes codedblock(int32_t plain, int32_t entries, const std::vector<int32_t>& codes, int32_t cut = 0) {
    CodeBits bits;
    // Code j is written against 256 + j entries, the same growth that codesof assumes when it
    // reads.
    for (size_t j = 0; j < codes.size(); j++) bits.put(codes[j], 256 + int32_t(j));
    // A cut drops bytes from the end, and the length field written next counts what is left. The
    // header then agrees with the bytes, and only the codes run short.
    bits.bytes.resize(size_t((bits.pos + 7) >> 3) - size_t(cut));
    Bytes out;
    support::put16(out, uint32_t(bits.bytes.size()));
    support::put16(out, uint32_t(plain));
    support::put16(out, uint32_t(entries));
    // The first four bytes were only room for P and N, which have just been written in their
    // place.
    out.insert(out.end(), bits.bytes.begin() + 4, bits.bytes.end());
    return out;
}

// The first record is random; each later byte repeats the one a record earlier, or adds 1 about
// once in seven times. The differences are therefore 0 or 1 and pack well, and a seed gives the
// same records each run.
Bytes similarrecords(int32_t size, int32_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(size_t(size) * size_t(count));
    for (int32_t i = 0; i < size; i++) out[size_t(i)] = uint8_t(rng());
    for (size_t k = size_t(size); k < out.size(); k++) out[k] = uint8_t(out[k - size_t(size)] + (rng() % 7 == 0));
    return out;
}

TEST_F(BlockStream, EqualItemsLeaveZeroDifferences) {
    Bytes items;
    for (int k = 0; k < 3; k++)
        for (int i = 0; i < 10; i++) items.push_back(uint8_t(0x41 + i * 13));
    Bytes stream = written(items, 10);
    auto blocks = blocksof(stream);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].plain, 30);

    BlockReader reader(stream);
    Bytes plain;
    // readcompressedblock returns the block as coded, differences included; turning them back into
    // items is left to readcompressedgroup.
    ASSERT_EQ(reader.read(plain, 30), 1);
    EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 10), Bytes(items.begin(), items.begin() + 10));
    EXPECT_EQ(Bytes(plain.begin() + 10, plain.end()), Bytes(20, 0));
    EXPECT_TRUE(reader.atend());

    Bytes back(30);
    EXPECT_EQ(readback(stream, back.data(), 10, 3), 3);
    EXPECT_EQ(back, items);
}

TEST_F(BlockStream, ItemsAreNeverSplitAcrossBlocks) {
    // The plains are the P fields expected. A block takes as many whole items as fit in 16384
    // bytes: 1365 items of 12 make 16380, and the other 635 make 7620. Two items of 8193 would
    // need 16386, so each has a block of its own.
    struct Case {
        int32_t size, count;
        std::vector<int32_t> plains;
        // An item larger than a block is handled as single bytes, and the result then counts
        // bytes: two items of 16385 give 32770, in blocks of 16384, 16384 and 2.
        int32_t result;
    } cases[] = {
        {10, 3, {30}, 3},
        {12, 2000, {16380, 7620}, 2000},
        {8192, 3, {16384, 8192}, 3},
        {8193, 3, {8193, 8193, 8193}, 3},
        {16384, 2, {16384, 16384}, 2},
        {1, 16385, {16384, 1}, 16385},
        {20000, 1, {16384, 3616}, 20000},
        {16385, 2, {16384, 16384, 2}, 32770},
    };
    for (const auto& c : cases) {
        Bytes items = similarrecords(c.size, c.count, uint32_t(c.size));
        Bytes stream = written(items, c.size);
        std::vector<int32_t> plains;
        for (const auto& b : blocksof(stream)) plains.push_back(b.plain);
        EXPECT_EQ(plains, c.plains) << c.size << " x " << c.count;
        Bytes back(items.size());
        int32_t left = -1;
        EXPECT_EQ(readback(stream, back.data(), c.size, c.count, &left), c.result) << c.size;
        EXPECT_EQ(left, 0);
        EXPECT_TRUE(back == items) << c.size;
    }
}

TEST_F(BlockStream, LargeItemIsWrittenBeforeAnyDifference) {
    // 8193 bytes leave no room for a second item: block 1 holds item 0 as it
    // is, block 2 the differences of item 1 from item 0.
    Bytes items = similarrecords(8193, 2, 7);
    BlockReader reader(written(items, 8193));
    Bytes plain;
    ASSERT_EQ(reader.read(plain, 8193), 1);
    EXPECT_TRUE(plain == Bytes(items.begin(), items.begin() + 8193));
    ASSERT_EQ(reader.read(plain, 8193), 1);
    // Differences wrap within a byte, so the cast is part of the comparison: from 255 up to 0 is a
    // difference of 1.
    for (size_t i = 0; i < 8193; i++) ASSERT_EQ(plain[i], uint8_t(items[8193 + i] - items[i])) << i;
    EXPECT_TRUE(reader.atend());
}

TEST_F(BlockStream, BlockThatCodingCannotShrinkIsStored) {
    Bytes item;
    for (int i = 0; i < 16; i++) item.push_back(uint8_t(i * 17));
    Bytes expected;
    // L is 20, the four bytes of P and N plus the 16 plain ones, and N = 0 marks the block as
    // stored.
    support::put16(expected, 20);
    support::put16(expected, 16);
    support::put16(expected, 0);
    expected.insert(expected.end(), item.begin(), item.end());
    EXPECT_EQ(written(item.data(), 16, 1), expected);

    Bytes abababa = {'A', 'B', 'A', 'B', 'A', 'B', 'A'};
    auto blocks = blocksof(written(abababa.data(), 7, 1));
    ASSERT_EQ(blocks.size(), 1u);
    // Coded, the four codes would take 34 bits, or 5 bytes, and with P and N make 9, more than the
    // 7 plain bytes. Stored, L is 4 + 7 = 11.
    EXPECT_EQ(blocks[0].packed, 11);
    EXPECT_EQ(blocks[0].entries, 0);
}

TEST_F(BlockStream, CodesFollowTheDictionaryAsItGrows) {
    // ABAB... codes as A, B, AB, ABA: 258 is used right after it is added.
    Bytes text;
    for (int i = 0; i < 200; i++) text.push_back(i % 2 ? 'B' : 'A');
    auto blocks = blocksof(written(text.data(), 200, 1));
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_GT(blocks[0].entries, 260);
    EXPECT_LT(blocks[0].packed, 200);
    // N counts the 256 single bytes as well, so N - 256 is the number of codes.
    auto codes = codesof(blocks[0].bytes, blocks[0].entries - 256);
    // The first four codes cover seven letters, ABABABA. The text goes on with B, and BA, entry
    // 257, is the longest match then known.
    EXPECT_EQ(std::vector<int32_t>(codes.begin(), codes.begin() + 5), (std::vector<int32_t>{65, 66, 256, 258, 257}));

    // 16384 zero bytes: runs of 1, 2, 3 ... 180 bytes, then 94 more.
    Bytes zeros(16384, 0);
    blocks = blocksof(written(zeros.data(), 16384, 1));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].plain, 16384);
    // The runs of 1 to 180 bytes add up to 16290, and 94 more make 16384: 181 codes in all.
    EXPECT_EQ(blocks[0].entries, 256 + 181);
    codes = codesof(blocks[0].bytes, 181);
    EXPECT_EQ(codes[0], 0);
    // Each run is one byte longer than the last and uses the entry added just before it: code 255
    // + j stands for j + 1 zeros.
    for (int32_t j = 1; j < 180; j++) ASSERT_EQ(codes[size_t(j)], 255 + j) << j;
    // Entry 256 is two zeros and 256 + k is k + 2, so the last 94 bytes are entry 256 + 92.
    EXPECT_EQ(codes[180], 256 + 92);
    CodeBits bits;
    for (int32_t j = 0; j < 181; j++) bits.put(codes[size_t(j)], 256 + j);
    // Coding the same values again must give the same length, and on the next line the same bytes,
    // including the unused bits of the last one.
    EXPECT_EQ(blocks[0].packed, (bits.pos + 7) >> 3);
    EXPECT_EQ(Bytes(blocks[0].bytes.begin() + 4, blocks[0].bytes.end()), Bytes(bits.bytes.begin() + 4, bits.bytes.end()));
}

TEST_F(BlockStream, HandMadeCodesDecode) {
    // 65, 66, 256, 258 in 8, 8, 9 and 9 bits restore ABABABA.
    Bytes block = codedblock(7, 260, {65, 66, 256, 258});
    // The codes take 34 bits; with the 32 of P and N that is 66, or 9 bytes once rounded up,
    // behind the 2-byte length field.
    EXPECT_EQ(block.size(), 2u + 9u);
    BlockReader reader(block);
    Bytes plain;
    ASSERT_EQ(reader.read(plain, 7), 1);
    // Code 258 is read while its entry is still being made: it is the previous string AB followed
    // by that string's own first letter, ABA.
    EXPECT_EQ(std::string(plain.begin(), plain.end()), "ABABABA");
}

TEST_F(BlockStream, DamagedBlocksAreRefused) {
    Bytes stored;
    support::put16(stored, 20);
    support::put16(stored, 16);
    support::put16(stored, 0);
    for (int i = 0; i < 16; i++) stored.push_back(uint8_t(i));
    // Overwrites one header field of a copy: offset 0 is L, 2 is P and 4 is N. The block it starts
    // from is valid, so the changed field is what gets refused.
    auto with16 = [&](size_t at, uint32_t v) {
        Bytes b = stored;
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
        return b;
    };
    // L and the bytes present agree at 21, but P still says 16, and a stored block needs L = P +
    // 4.
    Bytes longer = with16(0, 21);
    longer.push_back(0);
    // The hand-made codes expand to 1 + 1 + 2 + 3 = 7 bytes, so a P of 6 or 8 is wrong, and 3 is
    // less than one byte per code. Cutting one byte leaves 64 bits where the header and codes need
    // 66.
    struct Case {
        const char* what;
        Bytes block;
    } cases[] = {
        {"no length", {}},
        {"half a length", {20}},
        {"negative length", with16(0, 0xFFFF)},
        {"length below the header", with16(0, 3)},
        {"length beyond the packed buffer", with16(0, 17409)},
        {"short block", Bytes(stored.begin(), stored.end() - 1)},
        {"plain length 0", with16(2, 0)},
        {"negative plain length", with16(2, 0xFFF0)},
        {"plain length beyond a block", with16(2, 16385)},
        {"stored length disagrees", longer},
        {"stored plain beyond the block", with16(2, 17)},
        {"entries below 257", with16(4, 256)},
        {"negative entries", with16(4, 0x8000)},
        {"more codes than plain bytes", codedblock(3, 260, {65, 66, 256, 258})},
        {"codes run past the block", codedblock(7, 260, {65, 66, 256, 258}, 1)},
        {"codes expand short of the plain length", codedblock(8, 260, {65, 66, 256, 258})},
        {"codes expand beyond the plain length", codedblock(6, 260, {65, 66, 256, 258})},
    };
    for (const auto& c : cases) {
        BlockReader reader(c.block);
        Bytes plain;
        // Only one byte is asked for, so the refusal comes from the block and not from asking too
        // much. The group-file reader below has to refuse the same blocks.
        EXPECT_EQ(reader.read(plain, 1), -1) << c.what;
        uint8_t items[16];
        EXPECT_EQ(readback(c.block, items, 1, 1), -1) << c.what;
    }
}

TEST_F(BlockStream, ReadsThatDoNotMatchTheWrittenShapeFail) {
    Bytes items = similarrecords(10, 3, 3);
    Bytes stream = written(items, 10);
    // Large enough for each shape asked for below, 40 bytes at most, although the stream holds
    // only 30.
    Bytes back(100);
    EXPECT_EQ(readback(stream, back.data(), 10, 4), -1);  // runs off the end
    EXPECT_EQ(readback(stream, back.data(), 10, 2), 2);   // fewer than written
    EXPECT_EQ(readback(stream, back.data(), 20, 2), -1);  // second item beyond the block
    EXPECT_EQ(readback(stream, back.data(), 40, 1), -1);  // item larger than the block

    BlockReader reader(stream);
    Bytes plain;
    EXPECT_EQ(reader.read(plain, 31), -1);  // more than the block holds
}

TEST_F(BlockStream, CountOfZeroWritesAndReadsNothing) {
    // Starts at a value the writer does not return here, to show that 0 was really reported.
    int32_t result = -5;
    EXPECT_TRUE(written(nullptr, 10, 0, &result).empty());
    EXPECT_EQ(result, 0);
    Bytes items = similarrecords(4, 2, 1);
    Bytes stream = written(items, 4);
    uint8_t back[8];
    int32_t left = -1;
    EXPECT_EQ(readback(stream, back, 4, 0, &left), 0);
    // Nothing was consumed: the whole stream is still ahead of the handle.
    EXPECT_EQ(left, int32_t(stream.size()));
}

TEST_F(BlockStream, BadArgumentsAndWriteErrorsAreReported) {
    Bytes items = similarrecords(100, 50, 9);
    int32_t result;
    written(items.data(), 0, 1, &result);
    EXPECT_EQ(result, -1);
    written(items.data(), 10, -1, &result);
    EXPECT_EQ(result, -1);
    // 0x10000 times 0x10000 is 2 to the 32nd, which is 0 in 32 bits and would look like an empty
    // write. The refusal has to come before any item is read, as the buffer holds only 5000 bytes.
    written(items.data(), 0x10000, 0x10000, &result);  // total beyond 32 bits
    EXPECT_EQ(result, -1);
    uint8_t back[16];
    EXPECT_EQ(readback({}, back, 0, 1), -1);
    EXPECT_EQ(readback({}, back, 1, -1), -1);

    // On Linux a write to this device fails as if the disk were full. Data that fits in the FILE's
    // buffer meets that error only when flushed, so writecompressed has to see the flush through
    // before it reports.
    FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(writecompressed(items.data(), 100, 2, full), -1);  // small enough to sit in the buffer
    std::fclose(full);
    int fd = open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(writecompressedfd(items.data(), 100, 50, fd), -1);
    close(fd);
    EXPECT_EQ(writecompressedfd(items.data(), 100, 50, -1), -1);

    support::TempDir dir;
    ASSERT_TRUE(support::writefile(dir.file("ro"), Bytes{1}));
    FILE* readonly = std::fopen(dir.file("ro").c_str(), "rb");
    EXPECT_EQ(writecompressed(items.data(), 100, 2, readonly), -1);
    std::fclose(readonly);
}

TEST_F(BlockStream, RandomItemsRoundTripAndBothWritersAgree) {
    std::mt19937 rng(1234);
    // The sizes lie on both sides of two limits: 8192, the largest item of which two fit in a
    // block, and 16384, above which items are split into bytes.
    const int32_t sizes[] = {1, 2, 3, 7, 12, 100, 1000, 8191, 8192, 8193, 16384, 16385, 20000, 40000};
    support::TempDir dir;
    for (int32_t size : sizes) {
        // Kind 0 packs well through its small differences, kind 1 is noise, and kind 2 repeats one
        // byte value throughout.
        for (int kind = 0; kind < 3; kind++) {
            int32_t count = 1 + int32_t(rng() % uint32_t(size < 100 ? 5000 : size < 10000 ? 20 : 3));
            Bytes items;
            if (kind == 0) items = similarrecords(size, count, rng());
            if (kind == 1) {
                items.resize(size_t(size) * size_t(count));
                for (auto& b : items) b = uint8_t(rng());
            }
            if (kind == 2) items.assign(size_t(size) * size_t(count), uint8_t(rng()));
            Bytes stream = written(items, size);
            int32_t expected = size > 16384 ? size * count : count;
            // One byte more than the items need: it must still be 0x5A after the read, and it is
            // dropped before the comparison.
            Bytes back(items.size() + 1, 0x5A);
            int32_t left = -1;
            ASSERT_EQ(readback(stream, back.data(), size, count, &left), expected) << size << " " << kind;
            EXPECT_EQ(left, 0);
            EXPECT_EQ(back.back(), 0x5A);
            back.pop_back();
            ASSERT_TRUE(back == items) << size << " " << kind;

            std::string path = dir.file("fd.bin");
            // The name is used again in every round, so O_TRUNC is needed: a shorter stream would
            // otherwise keep the tail of a longer one.
            int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(writecompressedfd(items.data(), size, count, fd), 0);
            close(fd);
            ASSERT_TRUE(support::readfile(path) == stream) << size << " " << kind;
        }
    }
}

TEST_F(BlockStream, BlockCoderCodesAndDecodesTheWorkBuffersAsTheStreamDoes) {
    Bytes items = similarrecords(100, 40, 3);
    Bytes stream = written(items, 100);
    ASSERT_GT(stream.size(), 2u);
    // The stream is one block: its packed length, then the packed block.
    const int32_t length = int32_t(stream[0] | stream[1] << 8);
    ASSERT_EQ(size_t(length) + 2, stream.size());
    Bytes plain(items.begin(), items.begin() + 100);
    // Builds by hand what the writer codes: the first item as it is, then each byte less the one
    // 100 before it. The 4000 bytes fit in one block.
    for (size_t i = 100; i < items.size(); i++) plain.push_back(uint8_t(items[i] - items[i - 100]));

    std::memcpy(lzwplainbuffer(), plain.data(), plain.size());
    // The coder works from one shared buffer into the other and returns L, with P and N counted
    // in.
    ASSERT_EQ(lzwencodeblock(int32_t(plain.size())), length);
    EXPECT_TRUE(Bytes(lzwpackedbuffer(), lzwpackedbuffer() + length) == Bytes(stream.begin() + 2, stream.end()));

    // Clears the plain buffer so that the decoder has to fill it again from the packed block still
    // in the other one.
    std::memset(lzwplainbuffer(), 0, plain.size());
    EXPECT_EQ(lzwdecodeblock(length), int32_t(plain.size()));
    EXPECT_TRUE(Bytes(lzwplainbuffer(), lzwplainbuffer() + plain.size()) == plain);
    // Three bytes are less than P and N need. The encoder likewise takes no length outside 1 to
    // 16384.
    EXPECT_EQ(lzwdecodeblock(3), -1);
    EXPECT_EQ(lzwencodeblock(0), -1);
    EXPECT_EQ(lzwencodeblock(16385), -1);
}

TEST_F(BlockStream, WorkBuffersStayEvictableAndComeBackWhenEvicted) {
    // A cache small enough for a single block to fill completely.
    initcache(cachememory, 200000);
    Bytes items = similarrecords(50, 400, 5);
    Bytes first = written(items, 50);
    int32_t n;
    const cacheentry_t* table = cachetable(&n);
    int buffers = 0;
    for (int32_t i = 0; i < n; i++)
        if (table[i].owner) {
            // Between calls each buffer's lock is back at 1, which lets the cache evict it.
            EXPECT_EQ(*table[i].lock, 1);
            buffers++;
        }
    EXPECT_EQ(buffers, 5);

    // A block over the whole cache pushes the buffers out; the next write
    // takes the space back and evicts the block.
    void* big = nullptr;
    uint8_t lock = 100;
    // The block takes the whole cache, so it fits only if all five buffers give way. The cache
    // keeps the addresses of big and lock, so both have to outlive the block.
    ALLOCACHE(&big, 200000, &lock);
    EXPECT_NE(big, nullptr);
    EXPECT_TRUE(written(items, 50) == first);
    // Eviction sets the owner's pointer to null, which is how an owner learns that its memory is
    // gone.
    EXPECT_EQ(big, nullptr);
    Bytes back(items.size());
    EXPECT_EQ(readback(first, back.data(), 50, 400), 400);
    EXPECT_TRUE(back == items);
}

TEST_F(BlockStream, StandAloneCoderRoundTripsInTheSameCoding) {
    Bytes text;
    for (int i = 0; i < 5000; i++) text.push_back(uint8_t("the cache and the stream "[i % 25]));
    // Leaves 15 bytes beyond the text as room for the coder to work in.
    Bytes packed(text.size() + 15);
    int32_t n = lzwcompress(text.data(), int32_t(text.size()), packed.data());
    ASSERT_GT(n, 4);
    ASSERT_LT(n, int32_t(text.size()));
    // The same codes as the block coder's, behind a 4-byte code count.
    auto blocks = blocksof(written(text.data(), int32_t(text.size()), 1));
    ASSERT_EQ(blocks.size(), 1u);
    // The 4-byte count takes the place of P and N, so the codes start at byte 4 in both forms.
    EXPECT_EQ(int32_t(packed[0] | packed[1] << 8 | packed[2] << 16 | packed[3] << 24), blocks[0].entries);
    EXPECT_EQ(Bytes(packed.begin() + 4, packed.begin() + n), Bytes(blocks[0].bytes.begin() + 4, blocks[0].bytes.end()));

    Bytes back(text.size());
    EXPECT_EQ(lzwuncompress(packed.data(), n, back.data(), int32_t(back.size())), int32_t(text.size()));
    EXPECT_EQ(back, text);
    // A short output stops the expansion without writing past it (an
    // output no longer than the packed data means a stored copy).
    const int32_t room = n + 10;
    // Ten more than the packed length, so the data is not taken for a stored copy; the extra byte
    // behind it shows a write past the end.
    Bytes shortout(size_t(room) + 1, 0x77);
    int32_t got = lzwuncompress(packed.data(), n, shortout.data(), room);
    EXPECT_LE(got, room);
    // The expansion stops short of the limit by less than 100 bytes, and what it did deliver is a
    // true beginning of the text.
    EXPECT_GT(got, room - 100);
    EXPECT_EQ(shortout[size_t(room)], 0x77);
    EXPECT_EQ(Bytes(shortout.begin(), shortout.begin() + got), Bytes(text.begin(), text.begin() + got));

    // Input that coding cannot shrink is copied as it is.
    Bytes noise(300);
    std::mt19937 rng(77);
    for (auto& b : noise) b = uint8_t(rng());
    Bytes out(noise.size() + 15);
    // A result equal to the input length means a plain copy without a count in front.
    // lzwuncompress recognises it by the packed length not being below the output length.
    EXPECT_EQ(lzwcompress(noise.data(), 300, out.data()), 300);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 300), noise);
    Bytes again(300);
    EXPECT_EQ(lzwuncompress(out.data(), 300, again.data(), 300), 300);
    EXPECT_EQ(again, noise);

    // Bad headers give 0.
    struct Case {
        // A count of 256 leaves no code at all. 5256 would mean 5000 codes of at least 8 bits
        // each, more than the n packed bytes can hold.
        int32_t entries;
    } bad[] = {{0}, {-5}, {256}, {5000 + 256}, {0x7FFFFFFF}};
    for (const auto& c : bad) {
        Bytes header = packed;
        for (int i = 0; i < 4; i++) header[size_t(i)] = uint8_t(uint32_t(c.entries) >> (8 * i));
        EXPECT_EQ(lzwuncompress(header.data(), n, back.data(), 5000), 0) << c.entries;
    }
    // Three bytes cannot hold the 4-byte count.
    EXPECT_EQ(lzwuncompress(packed.data(), 3, back.data(), 5000), 0);
}

}  // namespace
