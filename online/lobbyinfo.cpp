// The lobby record and its text form; see lobbyinfo.h.
#include "online/lobbyinfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/byteorder.h"
#include "platform/util.h"

// Turns a lobby record into text and back, so it can be carried as a string. toString writes the
// fields at fixed little-endian offsets into a byte array and encodes that as base64.
// setFromString reverses both steps, checks the decoded size, add-on and map name, and only then
// takes the record. The byte layout is independent of how the compiler lays out the struct, so
// lobbyinfowrite and lobbyinforead must agree on every offset. The base64 helpers return malloc
// memory that their caller frees.
static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The low half comes first, matching putle64.
static uint64_t getleu64(const uint8_t* p) { return uint64_t(getleu32(p)) | uint64_t(getleu32(p + 4)) << 32; }

static void putle64(uint8_t* p, uint64_t v) {
    putle32(p, uint32_t(v));
    putle32(p + 4, uint32_t(v >> 32));
}

// ---- bytes of the record

void lobbyinfowrite(const lobby_info_t* info, uint8_t out[LOBBYINFO_SIZE]) {
    // Clears the bytes no field covers, such as 4 to 11 and 776 to 795, so that equal records give
    // equal text.
    std::memset(out, 0, LOBBYINFO_SIZE);
    putle32(out + 0, info->version);
    putle64(out + 12, info->serviceid);
    putle32(out + 20, uint32_t(info->membercount));
    for (int32_t i = 0; i < LOBBY_MAXMEMBERS; i++) {
        // Entries are 76 bytes apart: the name at 0, the id at 64 and four zero bytes at the end.
        // Entry 1 starts at 100 with its id at 164. Eight entries reach 632, where the owner field
        // lies, so there is no room for more.
        uint8_t* m = out + 24 + 76 * i;
        std::memcpy(m, info->members[i].name, sizeof(info->members[i].name));
        putle64(m + 64, info->members[i].userid);
    }
    // owner (632) names an entry in this machine's memory only: written as 0.
    std::memcpy(out + 636, info->name, sizeof(info->name));
    putle32(out + 686, uint32_t(info->mode));
    putle32(out + 690, uint32_t(info->maxplayers));
    putle32(out + 694, uint32_t(info->usermap));
    std::memcpy(out + 698, info->mapname, sizeof(info->mapname));
    putle32(out + 748, info->mapcrc);
    putle32(out + 752, info->grpsignature);
    putle32(out + 756, uint32_t(info->fraglimit));
    putle32(out + 760, uint32_t(info->timelimit));
    putle32(out + 764, uint32_t(info->friendlyfire));
    putle32(out + 768, uint32_t(info->skill));
    putle32(out + 772, uint32_t(info->isprivate));
    putle32(out + 796, uint32_t(info->markers));
    putle32(out + 800, uint32_t(info->addon));
    putle64(out + 804, info->workshopitem);
    putle32(out + 812, info->sessionkey);
}

// Copies a text field and terminates it within its size.
static void readtext(char* field, const uint8_t* in, size_t size) {
    std::memcpy(field, in, size);
    // A text that fills its whole field loses its last character: a 50-byte map name keeps 49.
    field[size - 1] = 0;
}

void lobbyinforead(lobby_info_t* info, const uint8_t in[LOBBYINFO_SIZE]) {
    // Also sets owner to 0, which ownerEntry reads as no owner. The field at 632 is not read, so
    // whoever needs an owner must set it afterwards.
    std::memset(info, 0, sizeof(*info));
    info->version = getleu32(in + 0);
    info->serviceid = getleu64(in + 12);
    int32_t count = getle32(in + 20);
    // The count comes from outside and is clamped: -1 becomes 0, and 5000 becomes
    // LOBBY_MAXMEMBERS. All entries are read below whatever the count says.
    info->membercount = count < 0 ? 0 : count > LOBBY_MAXMEMBERS ? LOBBY_MAXMEMBERS : count;
    for (int32_t i = 0; i < LOBBY_MAXMEMBERS; i++) {
        const uint8_t* m = in + 24 + 76 * i;
        readtext(info->members[i].name, m, sizeof(info->members[i].name));
        info->members[i].userid = getleu64(m + 64);
    }
    readtext(info->name, in + 636, sizeof(info->name));
    info->mode = getle32(in + 686);
    info->maxplayers = getle32(in + 690);
    info->usermap = getle32(in + 694);
    readtext(info->mapname, in + 698, sizeof(info->mapname));
    info->mapcrc = getleu32(in + 748);
    info->grpsignature = getleu32(in + 752);
    info->fraglimit = getle32(in + 756);
    info->timelimit = getle32(in + 760);
    info->friendlyfire = getle32(in + 764);
    info->skill = getle32(in + 768);
    info->isprivate = getle32(in + 772);
    info->markers = getle32(in + 796);
    info->addon = getle32(in + 800);
    info->workshopitem = getleu64(in + 804);
    info->sessionkey = getleu32(in + 812);
}

// ---- base64

char* base64(const uint8_t* record, int32_t* outlength) {
    char* text = static_cast<char*>(std::malloc(LOBBYINFO_TEXTLENGTH + 1));
    if (!text) {
        std::printf("ERROR: base64 could not allocate enough memory.\n");
        std::printf("I must stop because I could not get enough\n");
        return nullptr;
    }
    char* out = text;
    for (int32_t i = 0; i < LOBBYINFO_SIZE; i += 3) {
        // Three bytes become one 24-bit number, which is cut into four 6-bit indexes: 0x4D 0x61
        // 0x6E gives 19, 22, 5 and 46, the text "TWFu".
        uint32_t group = uint32_t(record[i]) << 16 | uint32_t(record[i + 1]) << 8 | record[i + 2];
        *out++ = alphabet[group >> 18 & 63];
        *out++ = alphabet[group >> 12 & 63];
        *out++ = alphabet[group >> 6 & 63];
        *out++ = alphabet[group & 63];
    }
    *out = 0;
    if (outlength) *outlength = LOBBYINFO_TEXTLENGTH;
    return text;
}

// A character's value in the alphabet; anything else counts as 0.
static uint32_t charvalue(char c) {
    if (c >= 'A' && c <= 'Z') return uint32_t(c - 'A');
    if (c >= 'a' && c <= 'z') return uint32_t(c - 'a' + 26);
    if (c >= '0' && c <= '9') return uint32_t(c - '0' + 52);
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0;
}

// Accepts padded and unpadded text. The length is set to 0 first, so it is valid on each failing
// return as well.
uint8_t* unbase64(const char* text, int32_t length, int32_t* outlength) {
    if (outlength) *outlength = 0;
    if (!text || length < 2) {
        std::printf("ERROR: You passed an invalid base64 string (too short). You get NULL back.\n");
        return nullptr;
    }
    // Padding is one or two "=" that end a text of whole groups; an "="
    // anywhere else would make the output length wrong.
    int32_t pad = 0;
    while (pad < length && text[length - 1 - pad] == '=') pad++;
    // "TQ==" passes, and so does the unpadded "TQ", but "TQ=" is refused because a padded text
    // must have a length divisible by four.
    bool misplaced = pad > 2 || (pad > 0 && length % 4 != 0);
    for (int32_t i = 0; i < length - pad && !misplaced; i++) misplaced = text[i] == '=';
    if (misplaced) {
        std::printf("ERROR: You passed an invalid base64 string (misplaced padding). You get NULL back.\n");
        return nullptr;
    }
    // "TQ==" gives 3 - 2 = 1 byte, "TWE=" gives 3 - 1 = 2, and the unpadded "TWE" gives 9 / 4 = 2.
    // The product needs 64 bits, since length may be as large as 0x7FFFFFFF.
    int32_t size = int32_t(int64_t(length) * 3 / 4) - pad;
    uint8_t* block = static_cast<uint8_t*>(std::malloc(size_t(size > 0 ? size : 1)));
    if (!block) {
        std::printf("ERROR: unbase64 could not allocate enough memory.\n");
        std::printf("I must stop because I could not get enough\n");
        return nullptr;
    }
    // Whole groups give three bytes; the last, shorter group (after padding,
    // or unpadded) gives one byte for two characters and two for three.
    int32_t data = length - pad;
    int32_t written = 0;
    for (int32_t pos = 0; pos < data; pos += 4) {
        int32_t chars = data - pos < 4 ? data - pos : 4;
        // A single leftover character carries six bits, too few for a byte, so it adds nothing.
        if (chars < 2) break;
        uint32_t v[4] = {0, 0, 0, 0};
        for (int32_t k = 0; k < chars; k++) v[k] = charvalue(text[pos + k]);
        // The casts drop the bits that belong to the byte before. For 19, 22, 5, 46 the second
        // value is 352 | 1 = 353, which is cut to 97.
        uint8_t bytes[3] = {uint8_t(v[0] << 2 | v[1] >> 4), uint8_t(v[1] << 4 | v[2] >> 2), uint8_t(v[2] << 6 | v[3])};
        // Writes one byte fewer than the group has characters and stays within the allocated size.
        for (int32_t k = 0; k < chars - 1 && written < size; k++) block[written++] = bytes[k];
    }
    if (outlength) *outlength = written;
    return block;
}

// ---- the record's text form

// A map name the record may carry: "<N/A>" or a plain file name, which the
// game opens inside "maps" (or a workshop item's folder).
static bool plainmapname(const char* name) {
    // Tested first, because its slash would fail the separator check below.
    if (std::strcmp(name, "<N/A>") == 0) return true;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    return std::strpbrk(name, "/\\:") == nullptr;
}

const char* lobby_info_t::toString() const {
    // The result lives in one static buffer: the next call on any record overwrites it, so a
    // caller that keeps the text must copy it.
    static char text[LOBBYINFO_TEXTLENGTH + 1];
    uint8_t bytes[LOBBYINFO_SIZE];
    lobbyinfowrite(this, bytes);
    int32_t length = 0;
    char* encoded = base64(bytes, &length);
    // If the encoding fails, the caller gets an empty string, not a null pointer.
    text[0] = 0;
    if (encoded) {
        // The extra byte copies the terminator.
        std::memcpy(text, encoded, size_t(length) + 1);
        std::free(encoded);
    }
    debuglogline("lobby_info_t::toString(): sizeof(lobby_info_t)=%d", int(sizeof(lobby_info_t)));
    debuglogline("lobby_info_t::toString(): length of encoded data: %d", int(length));
    return text;
}

// Every refusal leaves this record all zero, not with its old contents. A null text takes the same
// way, since unbase64 rejects it.
void lobby_info_t::setFromString(const char* text) {
    size_t textlength = text ? std::strlen(text) : 0;
    // unbase64 takes a 32-bit length, so a longer text is cut down to the largest one it can hold.
    int32_t length = textlength > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(textlength);
    int32_t size = 0;
    uint8_t* block = unbase64(text, length, &size);
    std::memset(this, 0, sizeof(*this));
    if (!block || size != LOBBYINFO_SIZE) {
        debuglogline("Lobby data size mismatch during unserializing, not set");
        debuglogline("lobby_info_t::setFromString(): sizeof(lobby_info_t)=%d", int(sizeof(lobby_info_t)));
        debuglogline("lobby_info_t::setFromString(): length of input data: %d", int(length));
        // The block may be null here, which free accepts.
        std::free(block);
        return;
    }
    // Decoded into a local first, so that a record failing the checks below does not reach this
    // object.
    lobby_info_t decoded;
    lobbyinforead(&decoded, block);
    std::free(block);
    // The add-on number becomes a command-line option of a relaunch, and the
    // map name a path: a record that could misuse them is not taken.
    if (decoded.addon < 0 || decoded.addon > 3) {
        debuglogline("Lobby data refused: add-on %d is not 0 to 3", int(decoded.addon));
        return;
    }
    if (!plainmapname(decoded.mapname)) {
        debuglogline("Lobby data refused: the map name is not a plain file name");
        return;
    }
    *this = decoded;
}

// owner counts from 1: 1 means members[0], and 0 means none. It is checked against both the member
// count and the array size. The pointer refers into this record and lasts no longer than it does.
const lobby_member_t* lobby_info_t::ownerEntry() const {
    if (owner < 1 || owner > membercount || owner > LOBBY_MAXMEMBERS) return nullptr;
    return &members[owner - 1];
}
