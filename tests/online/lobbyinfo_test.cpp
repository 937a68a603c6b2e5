/*
 * Checks the fixed binary layout of a lobby record, its base64 text form and the rules applied
 * when such a text is read back. Most tests build a record, turn it into text with toString() and
 * load that with setFromString(), or alter the serialized bytes in between to imitate a received
 * record. Results are mostly compared as bytes from lobbyinfowrite(), which stores the owner as 0,
 * so the owner needs its own checks. A refused text leaves the whole record zeroed, and the tests
 * tell refusal from acceptance by that.
 */
#include "online/lobbyinfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/byteorder.h"

namespace {

// Comparing these bytes instead of the structs keeps compiler padding and leftover characters out
// of struct comparison, but a changed owner goes unnoticed here.
std::vector<uint8_t> bytesof(const lobby_info_t& info) {
    std::vector<uint8_t> bytes(LOBBYINFO_SIZE);
    lobbyinfowrite(&info, bytes.data());
    return bytes;
}

std::string encode(const std::vector<uint8_t>& bytes) {
    int32_t length = 0;
    // The caller owns the returned buffer. It is copied by its reported length and then released
    // with free(), not delete.
    char* text = base64(bytes.data(), &length);
    std::string s(text, size_t(length));
    std::free(text);
    return s;
}

// A record whose every field holds something, as a creator and the service
// would fill it.
lobby_info_t randomrecord(std::mt19937& rng) {
    auto word = [&] { return uint32_t(rng()); };
    auto text = [&](char* field, size_t size) {
        // Gives 0 to size - 1 characters, so a 50-byte field gets at most 49. No terminator is
        // written, so the field must be zeroed beforehand.
        size_t n = rng() % size;  // leaves room for the terminator
        for (size_t i = 0; i < n; i++) field[i] = char(' ' + rng() % 95);
        // Separators and colons would make setFromString() refuse the record when they land in the
        // map name, so they become underscores in each text field.
        for (size_t i = 0; i < n; i++) if (field[i] == '/' || field[i] == '\\' || field[i] == ':') field[i] = '_';
    };
    // Zeroing supplies the terminators that text() relies on and leaves owner at 0.
    lobby_info_t info{};
    info.version = LOBBYINFO_VERSION;
    info.serviceid = uint64_t(word()) << 32 | word();
    info.membercount = int32_t(rng() % 9);
    for (auto& m : info.members) {
        text(m.name, sizeof(m.name));
        m.userid = uint64_t(word()) << 32 | word();
    }
    text(info.name, sizeof(info.name));
    info.mode = int32_t(word());
    info.maxplayers = int32_t(word());
    info.usermap = int32_t(word());
    // "." and ".." are refused as map names, so those draws are repeated. Each try clears the
    // field first, or a shorter second name would keep the tail of the first.
    do {
        std::memset(info.mapname, 0, sizeof(info.mapname));
        text(info.mapname, sizeof(info.mapname));
    } while (!std::strcmp(info.mapname, ".") || !std::strcmp(info.mapname, ".."));
    info.mapcrc = word();
    info.grpsignature = word();
    info.fraglimit = int32_t(word());
    info.timelimit = int32_t(word());
    info.friendlyfire = int32_t(word());
    info.skill = int32_t(word());
    info.isprivate = int32_t(word());
    info.markers = int32_t(word());
    // Only 0 to 3 are accepted on read; a wider range would make round trips fail.
    info.addon = int32_t(rng() % 4);
    info.workshopitem = uint64_t(word()) << 32 | word();
    info.sessionkey = word() % 32768;
    return info;
}

lobby_info_t filledrecord() {
    // The fixed seed makes each call return the same record, so tests can alter one copy and
    // compare it with another.
    std::mt19937 rng(5);
    lobby_info_t info = randomrecord(rng);
    // Three members leave room to test an owner inside the count (2) and one just past it (4).
    info.membercount = 3;
    return info;
}

TEST(LobbyInfo, ZeroRecordEncodesAsOnlyA) {
    lobby_info_t info{};
    // toString() reports its sizes on stdout, so capturing has to start before the call.
    testing::internal::CaptureStdout();
    const char* text = info.toString();
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed,
              "lobby_info_t::toString(): sizeof(lobby_info_t)=816\r\n"
              "lobby_info_t::toString(): length of encoded data: 1088\r\n");
    EXPECT_EQ(std::strlen(text), size_t(LOBBYINFO_TEXTLENGTH));
    // Every six zero bits encode as 'A', and 816 bytes make 272 groups of three, hence 272 * 4 =
    // 1088 characters.
    EXPECT_EQ(std::string(text), std::string(LOBBYINFO_TEXTLENGTH, 'A'));
}

TEST(LobbyInfo, FieldsSitAtTheirOffsetsLittleEndian) {
    lobby_info_t info{};
    info.version = 80;
    info.serviceid = 0x0102030405060708ull;
    info.membercount = 2;
    // The second member is filled, not the first, so that the 76-byte distance between entries is
    // checked too.
    std::strcpy(info.members[1].name, "Bob");
    info.members[1].userid = 0x1122334455667788ull;
    info.owner = 2;
    std::strcpy(info.name, "Ann's lobby");
    info.mode = 2;
    info.maxplayers = 8;
    std::strcpy(info.mapname, "E1M2");
    info.fraglimit = -1;
    info.isprivate = 1;
    info.markers = 1;
    info.addon = 3;
    info.workshopitem = 0xA1A2A3A4A5A6A7A8ull;
    info.sessionkey = 32767;
    std::vector<uint8_t> b = bytesof(info);
    EXPECT_EQ(getleu32(&b[0]), 80u);
    // A 64-bit value is stored low word first, so the lower half of serviceid is at 12 and the
    // upper half at 16.
    EXPECT_EQ(getleu32(&b[12]), 0x05060708u);
    EXPECT_EQ(getleu32(&b[16]), 0x01020304u);
    EXPECT_EQ(getleu32(&b[20]), 2u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[24 + 76]), "Bob");
    EXPECT_EQ(getleu32(&b[24 + 76 + 64]), 0x55667788u);
    EXPECT_EQ(getleu32(&b[632]), 0u);  // the owner never leaves the machine
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[636]), "Ann's lobby");
    // The 50-byte name starts at 636 and ends at 686, which is not a multiple of four. The fields
    // are packed without alignment gaps here.
    EXPECT_EQ(getleu32(&b[686]), 2u);
    EXPECT_EQ(getleu32(&b[690]), 8u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[698]), "E1M2");
    EXPECT_EQ(getleu32(&b[756]), 0xFFFFFFFFu);
    EXPECT_EQ(getleu32(&b[772]), 1u);
    EXPECT_EQ(getleu32(&b[796]), 1u);
    EXPECT_EQ(getleu32(&b[800]), 3u);
    EXPECT_EQ(getleu32(&b[804]), 0xA5A6A7A8u);
    EXPECT_EQ(getleu32(&b[808]), 0xA1A2A3A4u);
    EXPECT_EQ(getleu32(&b[812]), 32767u);
}

TEST(LobbyInfo, RandomRecordsSurviveTheTextForm) {
    std::mt19937 rng(37);
    for (int i = 0; i < 200; i++) {
        lobby_info_t info = randomrecord(rng);
        std::string text = info.toString();
        ASSERT_EQ(text.size(), size_t(LOBBYINFO_TEXTLENGTH));
        // 816 divides evenly by three, so a full record never needs padding.
        EXPECT_EQ(text.find('='), std::string::npos);
        lobby_info_t back;
        back.setFromString(text.c_str());
        ASSERT_EQ(bytesof(back), bytesof(info)) << "record " << i;
    }
}

TEST(LobbyInfo, ArbitraryBytesSurviveBase64) {
    std::mt19937 rng(8);
    for (int i = 0; i < 50; i++) {
        // Works on raw bytes instead of a record, so the checks on received fields play no part
        // and any byte value may occur.
        std::vector<uint8_t> bytes(LOBBYINFO_SIZE);
        for (uint8_t& b : bytes) b = uint8_t(rng());
        std::string text = encode(bytes);
        // Starting from -1 shows that unbase64() itself stores the size, also when it refuses the
        // text.
        int32_t size = -1;
        uint8_t* block = unbase64(text.data(), int32_t(text.size()), &size);
        ASSERT_EQ(size, LOBBYINFO_SIZE);
        EXPECT_EQ(std::vector<uint8_t>(block, block + size), bytes);
        std::free(block);
    }
}

TEST(LobbyInfo, Unbase64DecodesPaddedAndShortGroups) {
    struct Case {
        const char* text;
        const char* bytes;  // null: refused
    } cases[] = {
        {"TWFu", "Man"},
        {"TWE=", "Ma"},
        {"TQ==", "M"},
        {"TWFuTWE=", "ManMa"},
        {"TWE", "Ma"},      // unpadded ends decode as far as they go
        {"TQ", "M"},
        {"TWFuT", "Man"},   // a single leftover character makes no byte
        {"T@Fu", "L\x01n"}, // characters outside the alphabet count as 0
        {"==", nullptr},
        {"A", nullptr},
        {"", nullptr},
        {"TQ=", nullptr},    // padding in a text of no whole groups
        {"TQ=A", nullptr},   // padding before the end
        {"T=Q=", nullptr},
        {"TQ==TWFu", nullptr},
        {"T===", nullptr},
        {"====", nullptr},
    };
    for (const Case& c : cases) {
        int32_t size = -1;
        // For "T@Fu" the four values are 19, 0, 5 and 46; their 24 bits regroup to 0x4C, 0x01 and
        // 0x6E, which is "L\x01n".
        uint8_t* block = unbase64(c.text, int32_t(std::strlen(c.text)), &size);
        if (!c.bytes) {
            EXPECT_EQ(block, nullptr) << c.text;
            EXPECT_EQ(size, 0) << c.text;
        } else {
            ASSERT_NE(block, nullptr) << c.text;
            EXPECT_EQ(std::string(reinterpret_cast<char*>(block), size_t(size)), c.bytes) << c.text;
        }
        // Runs for refused texts as well, since free() on null does nothing.
        std::free(block);
    }
}

TEST(LobbyInfo, TextsThatAreNotOneRecordLeaveItZeroed) {
    std::string good = filledrecord().toString();
    std::string padded = good;
    // Still 1088 characters, but the last group now yields two bytes, so decoding succeeds with
    // 815 bytes and the size check must refuse it.
    padded.back() = '=';
    std::string inner = good;
    inner[500] = '=';
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"one character", "Q"},
        {"empty", ""},
        {"\"==\"", "=="},
        {"ending in \"=\" (815 bytes)", padded},
        {"one group more (819 bytes)", good + "AAAA"},
        {"one group less", good.substr(0, good.size() - 4)},
        {"\"=\" inside", inner},
    };
    const std::vector<uint8_t> zero(LOBBYINFO_SIZE, 0);
    for (const Case& c : cases) {
        // Starting from a filled record proves that a refusal clears old contents and does not
        // merely leave them alone.
        lobby_info_t info = filledrecord();
        info.owner = 1;
        info.setFromString(c.text.c_str());
        EXPECT_EQ(bytesof(info), zero) << c.what;
        EXPECT_EQ(info.owner, 0) << c.what;
    }
    lobby_info_t info = filledrecord();
    info.setFromString(nullptr);
    EXPECT_EQ(bytesof(info), zero);

    // What the refusals print.
    testing::internal::CaptureStdout();
    // "Q" is too short to decode at all, while the padded text decodes to the wrong size, so the
    // two calls reach different messages.
    info.setFromString("Q");
    info.setFromString(padded.c_str());
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("ERROR: You passed an invalid base64 string (too short). You get NULL back.\n"),
              std::string::npos);
    EXPECT_NE(printed.find("Lobby data size mismatch during unserializing, not set\r\n"), std::string::npos);
    EXPECT_NE(printed.find("lobby_info_t::setFromString(): sizeof(lobby_info_t)=816\r\n"), std::string::npos);
    EXPECT_NE(printed.find("lobby_info_t::setFromString(): length of input data: 1\r\n"), std::string::npos);
    EXPECT_NE(printed.find("lobby_info_t::setFromString(): length of input data: 1088\r\n"), std::string::npos);
}

// A received record's bytes with one field changed.
template <class F>
std::string textwith(F&& change) {
    // The change is made after serializing, so it can plant values that the writing side would not
    // produce, such as a nonzero owner.
    std::vector<uint8_t> bytes = bytesof(filledrecord());
    change(bytes);
    return encode(bytes);
}

TEST(LobbyInfo, ReceivedFieldsAreBoundedOnRead) {
    lobby_info_t info;
    // Offset 20 holds the member count. The temporary string lives until the end of the full
    // expression, so its c_str() stays valid during the call.
    info.setFromString(textwith([](std::vector<uint8_t>& b) { putle32(&b[20], 99); }).c_str());
    EXPECT_EQ(info.membercount, LOBBY_MAXMEMBERS);
    info.setFromString(textwith([](std::vector<uint8_t>& b) { putle32(&b[20], uint32_t(-3)); }).c_str());
    EXPECT_EQ(info.membercount, 0);

    // Texts that fill their field get terminated inside it.
    info.setFromString(textwith([](std::vector<uint8_t>& b) {
                           // These fills leave no zero byte in the fields. The reader has to give
                           // up the last character of each: 64 becomes 63, and 50 becomes 49.
                           std::memset(&b[24], 'n', 64);
                           std::memset(&b[636], 't', 50);
                           std::memset(&b[698], 'm', 50);
                       }).c_str());
    EXPECT_EQ(info.version, uint32_t(LOBBYINFO_VERSION));
    EXPECT_EQ(std::strlen(info.members[0].name), 63u);
    EXPECT_EQ(std::strlen(info.name), 49u);
    EXPECT_EQ(std::strlen(info.mapname), 49u);

    // The owner is this machine's to set; a received one is not taken.
    info.setFromString(textwith([](std::vector<uint8_t>& b) { putle32(&b[632], 2); }).c_str());
    EXPECT_EQ(info.owner, 0);
    EXPECT_EQ(info.ownerEntry(), nullptr);
    // The owner is a 1-based position: 2 means members[1], while 0 and anything above membercount
    // give no entry.
    info.owner = 2;
    EXPECT_EQ(info.ownerEntry(), &info.members[1]);
    info.owner = info.membercount + 1;
    EXPECT_EQ(info.ownerEntry(), nullptr);
}

// A received member count is kept between 0 and the eight members a lobby
// holds.
TEST(LobbyInfo, ReceivedMemberCountIsHeldToEight) {
    struct Case {
        int32_t sent, kept;
    } cases[] = {{8, 8}, {9, 8}, {10, 8}, {1, 1}, {0, 0}, {-1, 0}};
    for (const Case& c : cases) {
        lobby_info_t info;
        // -1 travels as 0xFFFFFFFF and must be read as signed to end up as 0; read as unsigned it
        // would be held to 8.
        info.setFromString(textwith([&](std::vector<uint8_t>& b) { putle32(&b[20], uint32_t(c.sent)); }).c_str());
        EXPECT_EQ(info.membercount, c.kept) << c.sent;
    }
}

TEST(LobbyInfo, RecordsWithAnUnsafeAddonOrMapNameAreRefused) {
    // Dots within a name are fine; only the whole names "." and ".." are refused, along with
    // slashes, backslashes and colons. "<N/A>" contains a slash and is still accepted, so it is an
    // exception to that rule.
    struct Case {
        int32_t addon;
        const char* mapname;
        bool taken;
    } cases[] = {
        {0, "E1M1", true},
        {3, "mymap.map", true},
        {1, "<N/A>", true},
        {2, "", true},
        {0, "two..dots.map", true},
        {4, "E1M1", false},
        {-1, "E1M1", false},
        {0, "../kovo3d.cfg", false},
        {0, "sub/dir.map", false},
        {0, "..\\up.map", false},
        {0, "/etc/passwd", false},
        {0, "C:evil.map", false},
        {0, "..", false},
        {0, ".", false},
    };
    for (const Case& c : cases) {
        lobby_info_t sent = filledrecord();
        sent.addon = c.addon;
        // strcpy() stops after its terminator, so without this the tail of the random name would
        // stay in the field.
        std::memset(sent.mapname, 0, sizeof(sent.mapname));
        std::strcpy(sent.mapname, c.mapname);
        lobby_info_t got;
        got.setFromString(sent.toString());
        // A refused record is zeroed, version included, whereas an accepted one keeps the nonzero
        // version it was sent with.
        EXPECT_EQ(got.version != 0, c.taken) << c.addon << " " << c.mapname;
        if (c.taken) {
            EXPECT_STREQ(got.mapname, c.mapname);
        }
    }
}

}  // namespace
