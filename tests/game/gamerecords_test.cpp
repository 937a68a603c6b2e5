/*
 * Checks that the game's records keep a fixed byte layout and that the shared input and player
 * state resets fully. A probe collects the offset and size of each field a visitor hands it, and
 * the fields must then join end to end. The codec test fills records with a byte pattern, encodes
 * them, checks chosen bytes by offset and decodes them again. The last test dirties the globals
 * before it calls the resets.
 */
#include "game/gamerecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>
#include <vector>

namespace {

// Offsets and sizes of the fields a visitor reaches, in visit order.
struct layoutprobe {
    const char* base;
    std::vector<std::pair<size_t, size_t>> fields;
    template <class T>
    void operator()(const T& v) {
        fields.push_back({size_t(reinterpret_cast<const char*>(&v) - base), sizeof(T)});
    }
};

// Each field must start where the previous one ended, and the last must end at sizeof(R). Padding
// therefore fails as well as a skipped field: a 2-byte field at 0 followed by one at 4 stops with
// offset 4 against next 2.
template <class R, class V>
void expectvisitcovers(const R& record, V visit) {
    layoutprobe probe{reinterpret_cast<const char*>(&record), {}};
    visit(record, probe);
    size_t next = 0;
    for (auto [offset, size] : probe.fields) {
        ASSERT_EQ(offset, next) << "a field is missing from the visit, or visited out of order";
        next = offset + size;
    }
    EXPECT_EQ(next, sizeof(R));
}

// Fills a record's bytes with a pattern that differs at every offset.
template <class R>
void fillpattern(R& r) {
    auto* p = reinterpret_cast<uint8_t*>(&r);
    // As 7 is odd, the values repeat only after 256 bytes, so neighbouring bytes that are swapped
    // or shifted can't match.
    for (size_t i = 0; i < sizeof(R); i++) p[i] = uint8_t(i * 7 + 3);
}

}  // namespace

TEST(GameRecords, VisitorsReachEveryByteInRecordOrder) {
    expectvisitcovers(playerticinput{}, [](auto& r, auto& f) { visitticinput(r, f); });
    expectvisitcovers(gameplayer{}, [](auto& r, auto& f) { visitgameplayer(r, f); });
    expectvisitcovers(spritestate{}, [](auto& r, auto& f) { visitspritestate(r, f); });
}

TEST(GameRecords, CodecsWriteLittleEndianAtTheRecordOffsetsAndReadBack) {
    gameplayer p;
    fillpattern(p);
    p.ang = 0x0123;
    p.modeflags = MODE_GAME | MODE_MENU;
    p.kills = -2;
    uint8_t bytes[sizeof(gameplayer)];
    encodegameplayer(p, bytes);
    EXPECT_EQ(bytes[offsetof(gameplayer, ang)], 0x23);
    EXPECT_EQ(bytes[offsetof(gameplayer, ang) + 1], 0x01);
    EXPECT_EQ(bytes[844], 0x05);
    // -2 is stored as FE FF FF FF in bytes 936 to 939.
    EXPECT_EQ(bytes[936], 0xFE);
    EXPECT_EQ(bytes[939], 0xFF);
    gameplayer back;
    std::memset(&back, 0, sizeof back);
    decodegameplayer(bytes, back);
    EXPECT_EQ(std::memcmp(&p, &back, sizeof p), 0);

    spritestate s;
    fillpattern(s);
    s.temp[5] = 0x00400010;
    uint8_t sb[sizeof(spritestate)];
    encodespritestate(s, sb);
    EXPECT_EQ(sb[68], 0x10);
    EXPECT_EQ(sb[70], 0x40);
    spritestate sback{};
    decodespritestate(sb, sback);
    EXPECT_EQ(std::memcmp(&s, &sback, sizeof s), 0);

    playerticinput in{-3, 5, -90, 90, {0, 0}, INPUT_QUIT | 1};
    uint8_t ib[12];
    encodeticinput(in, ib);
    // -90 is 0xFFA6, hence A6 FF, and the flags word 0x04000001 ends in 04.
    const uint8_t expected[12] = {0xFD, 0x05, 0xA6, 0xFF, 0x5A, 0x00, 0, 0, 0x01, 0x00, 0x00, 0x04};
    EXPECT_EQ(std::memcmp(ib, expected, 12), 0);
    playerticinput inback{};
    decodeticinput(ib, inback);
    EXPECT_EQ(std::memcmp(&in, &inback, sizeof in), 0);
}

TEST(GameRecords, FifoAndPlayerListResetToAloneAndEmpty) {
    // Slots wrap at 256, so -1 names the last one.
    inputfifo[inputfifoslot(-1)][3].movex = 7;
    inputfifoend[3] = 9;
    inputfifopos = 4;
    localinput.actionbits = 1;
    clearinputfifo();
    EXPECT_EQ(inputfifoslot(-1), 255);
    EXPECT_EQ(inputfifoslot(256), 0);
    EXPECT_EQ(inputfifo[255][3].movex, 0);
    EXPECT_EQ(inputfifoend[3], 0);
    EXPECT_EQ(inputfifopos, 0);
    EXPECT_EQ(localinput.actionbits, 0u);

    localplayer = 2;
    networkplayers = 3;
    nextplayer[0] = 2;
    resetplayerlist();
    EXPECT_EQ(localplayer, 0);
    EXPECT_EQ(networkplayers, 1);
    EXPECT_EQ(viewplayer, 0);
    for (int32_t n : nextplayer) EXPECT_EQ(n, -1);
}
