// The stored and sent layouts pinned byte by byte: the savegame's block
// table, the demo file and segment headers, the delta-coded input record
// and the in-game packets, each built here from its own table and compared
// with what the game writes and sends, then read back by the game.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/geometry.h"
#include "engine/tiles.h"
#include "engine/world.h"
#include "game/cheats.h"
#include "game/demo.h"
#include "game/gamerecords.h"
#include "game/levelsetup.h"
#include "game/overlay.h"
#include "game/playerview.h"
#include "game/savegame.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "game/statusbar.h"
#include "game/tics.h"
#include "game/worldtic.h"
#include "online/netlayer.h"
#include "online/playertable.h"
#include "online/session.h"
#include "platform/blockstream.h"
#include "platform/cache.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/groupfile.h"
#include "tests/game/storedworld.h"
#include "tests/support/netcapture.h"
#include "tests/support/support.h"
#include "tests/world/runninglevel.h"
#include "tests/world/worldtest.h"
#include "tools/sampledemo.h"
#include "world/fixedobjects.h"
#include "world/interpolation.h"
#include "world/items.h"
#include "world/sectors.h"
#include "world/spawn.h"
#include "world/worldtables.h"

namespace {

using namespace worldtest;
using bytes = std::vector<uint8_t>;

// Little-endian appenders.
void le(bytes& b, uint32_t v, int width) {
    // Takes the lowest byte first with shifts, so the result does not depend on the byte order of
    // the machine: 0x1234 with width 2 gives 34 12.
    for (int k = 0; k < width; k++) b.push_back(uint8_t(v >> (8 * k)));
}
// The conversion to unsigned keeps the two's complement bits, so -2 is written as FE FF.
void le16(bytes& b, int32_t v) { le(b, uint32_t(v), 2); }
void le32(bytes& b, int32_t v) { le(b, uint32_t(v), 4); }
template <class T>
void learray(bytes& b, const T* v, int32_t n) {
    // The width comes from the element type of the game's own array. If that type changed, the
    // block would come out at another length and no longer match the block table.
    for (int32_t i = 0; i < n; i++) le(b, uint32_t(int32_t(v[i])), int(sizeof(T)));
}
// Each byte is widened to unsigned before its shift, since a top byte of 0x80 or more would
// otherwise be shifted into the sign bit of an int.
int32_t get32(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }

// ---------------------------------------------------------------- savegame

// Item size and count of the savegame's 76 block-stream calls, in file
// order; block 31's count is the value of block 30.
struct blockrow {
    // The size in bytes of one item and the number of items. Their product is the length of the
    // block before it is coded.
    int32_t size, count;
};
// No real count is negative, so -1 can mark the one block whose count has to be read from the save
// itself.
constexpr int32_t RINGCOUNT = -1;
// Entry 0 is a filler, so that the index is the block number used in the other functions. Block
// 12, for example, is 4096 sectors of 40 bytes.
constexpr blockrow savetable[77] = {
    {0, 0},                                                                  //
    {4, 1},      {4, 1},      {19, 1},     {4, 1},      {4, 1},     {4, 1},  // 1-6
    {260, 1},    {320, 200},  {2, 1},      {32, 16384}, {2, 1},     {40, 4096},   // 7-12
    {44, 16384}, {12, 16384}, {2, 4097},   {2, 16384},  {2, 16384}, {2, 1025},    // 13-18
    {2, 16384},  {2, 16384},  {2, 1},      {12, 256},   {15040, 1}, {256, 1},     // 19-24
    {2, 1},      {4096, 1},   {4, 2048},   {4, 2048},   {2, 1},     {2, 1},       // 25-30
    {2, RINGCOUNT}, {2, 1},   {2, 64},     {2, 64},     {1, 512},   {1, 9000},    // 31-36
    {2, 1},      {256, 1},    {256, 1},    {256, 1},    {1, 23040}, {4, 23040},   // 37-42
    {4, 9000},   {1, 16384},  {72, 16384}, {4, 1},      {2, 1},     {2, 256},     // 43-48
    {4, 1},      {2, 64},     {4, 64},     {4, 64},     {4, 64},    {1, 1},       // 49-54
    {2, 1},      {2, 1},      {4, 1},      {4, 1},      {4, 1},     {1, 1},       // 55-60
    {4, 1},      {4, 1},      {4, 1},      {2, 1},      {1, 1},     {4, 1},       // 61-66
    {4, 1},      {4, 1},      {2, 1},      {4, 1},      {64, 1},    {1, 1},       // 67-72
    {512, 1},    {4, 1},      {2, 1},      {4, 1},                                // 73-76
};

// For block 31 the count is the signed 16-bit number in block 30, so block 30 must be filled
// before this is asked. Reader and writer go upwards through the blocks, which ensures that.
int32_t rowcount(const std::vector<bytes>& b, int32_t n) {
    if (savetable[n].count != RINGCOUNT) return savetable[n].count;
    return int16_t(b[30][0] | b[30][1] << 8);
}

// A script word inside the code area, as the file stores it.
bool incode(int32_t v) { return v >= SCRIPTREFERENCEBASE && v < SCRIPTREFERENCEBASE + 4 * SCRIPTCODEWORDS; }

// Every block of a savegame of the running game, made from the game's
// tables as the block table says.
std::vector<bytes> expectedsaveblocks(int32_t slot, const uint8_t* thumbnail) {
    // Builds the blocks without calling the game's save code, so that a mistake there cannot
    // repeat itself in the expectation. Entry 0 stays empty.
    std::vector<bytes> b(77);
    le32(b[1], 129);
    le32(b[2], gamesettings.playercount);
    // Takes 19 bytes whatever the name's length, so bytes behind the terminator go into the block
    // too.
    b[3].assign(gamesettings.savenames[slot], gamesettings.savenames[slot] + 19);
    le32(b[4], gamesettings.episode);
    le32(b[5], gamesettings.level);
    le32(b[6], gamesettings.skill);
    b[7].assign(260, 0);
    std::memcpy(b[7].data(), usermapname, std::strlen(usermapname));
    b[8].assign(thumbnail, thumbnail + 64000);
    le16(b[9], wallcount);
    // The whole table is stored, not just the first wallcount entries. The same holds for sectors
    // and sprites, which gives these blocks a fixed length.
    for (int32_t i = 0; i < 16384; i++) {
        uint8_t r[32];
        encodewall(walls[i], r);
        b[10].insert(b[10].end(), r, r + 32);
    }
    le16(b[11], sectorcount);
    for (int32_t i = 0; i < 4096; i++) {
        uint8_t r[40];
        encodesector(sectors[i], r);
        b[12].insert(b[12].end(), r, r + 40);
    }
    // One pass fills two blocks, the sprites in 13 and their extra records in 14, in the same
    // sprite order.
    for (int32_t i = 0; i < 16384; i++) {
        uint8_t r[44], e[12];
        encodesprite(sprites[i], r);
        b[13].insert(b[13].end(), r, r + 44);
        encodespriteextra(spriteextras[i], e);
        b[14].insert(b[14].end(), e, e + 12);
    }
    // The array of list heads has 4097 entries, one more than there are sectors. The status heads
    // are likewise 1025.
    learray(b[15], firstinsector, 4097);
    learray(b[16], previnsector, 16384);
    learray(b[17], nextinsector, 16384);
    learray(b[18], firstinstatus, 1025);
    learray(b[19], previnstatus, 16384);
    learray(b[20], nextinstatus, 16384);
    le16(b[21], cyclingsectorcount);
    // Six 16-bit values make the 12 bytes of an item, written in the order listed here.
    for (const cyclingsector& c : cyclingsectors)
        for (int16_t v : {c.sector, c.phase, c.lowshade, c.highshade, c.activatortag, c.enabled}) le16(b[22], v);
    b[23].assign(15040, 0);
    // Sixteen records of 940 bytes make the 15040 bytes of the single item, so player p starts at
    // p * 940.
    for (int32_t p = 0; p < 16; p++) encodegameplayer(gameplayers[p], &b[23][size_t(p) * 940]);
    // Three 32-bit coordinates and two 16-bit values take 16 bytes, so the 256 bytes of the block
    // hold 16 starts.
    for (const playerstart& s : playerstarts) {
        le32(b[24], s.x), le32(b[24], s.y), le32(b[24], s.z), le16(b[24], s.ang), le16(b[24], s.sector);
    }
    le16(b[25], animatedwallcount);
    // The two zero bytes after the wall number put the state on a multiple of four. Each wall
    // takes 8 bytes, and the 4096 bytes hold 512 of them.
    for (const animatedwall& w : animatedwalls) le16(b[26], w.wall), le16(b[26], 0), le32(b[26], w.state);
    learray(b[27], movingsectorpointx, 2048);
    learray(b[28], movingsectorpointy, 2048);
    le16(b[29], spentspritepos);
    le16(b[30], spentspritelimit);
    // Just the part of the ring within the limit is stored. The reader needs the limit from block
    // 30 to know how long this block is.
    learray(b[31], spentspritering, spentspritelimit);
    le16(b[32], mirrorlistcount);
    learray(b[33], mirrorlistwalls, 64);
    learray(b[34], mirrorlistsectors, 64);
    learray(b[35], seensectors, 512);
    learray(b[36], actorkinds, 9000);
    le16(b[37], pansectorcount);
    learray(b[38], pansectors, 128);
    learray(b[39], panx, 128);
    learray(b[40], pany, 128);
    for (int32_t i = 0; i < SCRIPTCODEWORDS; i++) {
        // A word counts as a reference only if it is marked as one and its value lies in the code
        // area, so a plain number that happens to fall there is kept as it is. References are
        // stored relative to the base: word 44 becomes 176, since a word has four bytes.
        const bool pointer = isscriptreference(i) && incode(scriptcode[i]);
        b[41].push_back(pointer);
        le32(b[42], pointer ? scriptcode[i] - SCRIPTREFERENCEBASE : scriptcode[i]);
    }
    // A tile without a script has 0 and is written as 0. Taking the base from it would store a
    // negative offset.
    for (int32_t t = 0; t < 9000; t++) le32(b[43], actorscripts[t] ? actorscripts[t] - SCRIPTREFERENCEBASE : 0);
    for (int32_t i = 0; i < 16384; i++) {
        // A copy, because the references in it are made relative below and the running game must
        // keep its own.
        spritestate s = spritestates[i];
        uint8_t flags = 0;
        const int32_t tile = sprites[i].picnum;
        // The tile number is checked against the table before it is used as an index. Without a
        // script for the tile, the temporaries are stored untouched and the flags are 0.
        if (tile >= 0 && tile < 9000 && actorscripts[tile]) {
            // The position in this list is the bit in the flag byte: slot 1 sets bit 0, slot 4 bit
            // 1 and slot 5 bit 2. A sprite with a move and an action but no AI reference gets 3.
            const int register_[3] = {1, 4, 5};  // move, action, AI
            for (int k = 0; k < 3; k++)
                if (incode(s.temp[register_[k]])) s.temp[register_[k]] -= SCRIPTREFERENCEBASE, flags |= uint8_t(1 << k);
        }
        b[44].push_back(flags);
        // The sprite state by its fields, in record order.
        bytes& q = b[45];
        // The byte and its filler, nine 16-bit values, seven 32-bit values and six temporaries
        // make 2 + 18 + 28 + 24 = 72 bytes, the item size in the block table.
        q.push_back(s.probecountdown), q.push_back(0);
        for (int16_t v : {s.hittile, s.hitangle, s.pendingdamage, s.hitowner, s.lastmove, s.savedpal,
                          s.stayputsector, s.viewtile, s.sleeptimer})
            le16(q, v);
        for (int32_t v : {s.floorz, s.ceilingz, s.lastseenx, s.lastseeny, s.prevx, s.prevy, s.prevz}) le32(q, v);
        learray(q, s.temp, 6);
    }
    le32(b[46], worldclock);
    le16(b[47], skytilebits);
    learray(b[48], skytileoffsets, 256);
    le32(b[49], sectoranimcount);
    learray(b[50], sectoranimsectors, 64);
    for (int32_t k = 0; k < 64; k++) {
        // Running targets as byte offsets into the sector table.
        const int32_t code = sectoranimtargets[k], sector = code >> 2;
        // The low two bits of a code choose floor or ceiling and the rest is the sector. With the
        // floor height at offset 8, the floor of sector 3 becomes 3 * 40 + 8 = 128.
        const int32_t field = (code & 3) == ANIM_FLOOR ? int32_t(offsetof(sectorrecord, floorheight))
                                                       : int32_t(offsetof(sectorrecord, ceilingheight));
        le32(b[51], k < sectoranimcount ? sector * 40 + field : code);
    }
    learray(b[52], sectoranimgoals, 64);
    learray(b[53], sectoranimspeeds, 64);
    b[54].push_back(quaketimer);
    le16(b[55], gamesettings.secretlevel);
    le16(b[56], gamesettings.returnlevel);
    le32(b[57], gamesettings.respawnmonsters);
    le32(b[58], gamesettings.respawnitems);
    le32(b[59], gamesettings.respawninventory);
    b[60].push_back(gamesettings.godmode);
    le32(b[61], gamesettings.autorun);
    le32(b[62], gamesettings.Crosshairs);
    le32(b[63], gamesettings.monstersoff);
    le16(b[64], gamesettings.lastlevel);
    b[65].push_back(gamesettings.episodeended);
    le32(b[66], gamesettings.gametype);
    le32(b[67], gamesettings.respawnmarkers);
    le32(b[68], gamesettings.friendlyfire);
    le16(b[69], activecamerascreen);
    le32(b[70], masterplayer);
    learray(b[71], nextplayer, 16);
    b[72].push_back(uint8_t(playerstartcount));
    // The 16 by 16 table is written as one row of 256 numbers, two bytes each, which fills the 512
    // bytes.
    learray(b[73], &fragtable[0][0], 256);
    le32(b[74], int32_t(randomstate));
    le16(b[75], ticrandom);
    le32(b[76], skyyscale);
    return b;
}

// The blocks of a savegame file read with the table's shapes; the file must
// end after block 76.
std::vector<bytes> readsaveblocks(const char* name) {
    std::vector<bytes> b(77);
    const int32_t handle = grpopen(name, 0);
    // An ASSERT cannot be used in a function that returns a value. With no file the blocks are
    // returned empty, and the comparisons in the test then fail as well.
    EXPECT_GE(handle, 0);
    if (handle < 0) return b;
    for (int32_t n = 1; n <= 76; n++) {
        const int32_t size = savetable[n].size, count = rowcount(b, n);
        b[size_t(n)].assign(size_t(size) * size_t(count), 0);
        // A block with a count of zero is neither read here nor written by writesaveblocks, so the
        // two stay in step in the file.
        if (count) {
            const int32_t expect = size > 16384 ? size * count : count;
            EXPECT_EQ(readcompressedgroup(b[size_t(n)].data(), size, count, handle), expect) << "block " << n;
        }
    }
    // Asking for one more byte must give none, which shows that the block table accounts for the
    // whole file.
    uint8_t extra;
    EXPECT_EQ(grpread(handle, &extra, 1), 0) << "bytes after block 76";
    grpclose(handle);
    return b;
}

void writesaveblocks(const char* name, const std::vector<bytes>& b) {
    FILE* f = std::fopen(name, "wb");
    ASSERT_NE(f, nullptr);
    for (int32_t n = 1; n <= 76; n++) {
        const int32_t count = rowcount(b, n);
        // The writer is told to take size times count bytes from the vector, so the length is
        // checked first. A block built wrongly is reported here and not read past its end.
        ASSERT_EQ(b[size_t(n)].size(), size_t(savetable[n].size) * size_t(count)) << "block " << n;
        if (count) {
            ASSERT_EQ(writecompressed(b[size_t(n)].data(), savetable[n].size, count, f), 0);
        }
    }
    std::fclose(f);
}

// Adds to the stored world what these tests change beyond it. The settings and the master are
// saved, other globals are put back to fixed values.
class Layouts : public StoredWorldTest {
protected:
    void SetUp() override {
        // A fatal failure in the base only leaves that function, so it has to be passed on here to
        // keep the rest from running on a world that was not set up.
        ASSERT_NO_FATAL_FAILURE(StoredWorldTest::SetUp());
        savedsettings = gamesettings;
        savedmaster = masterplayer;
    }
    void TearDown() override {
        // The saving tile points into the fixture's own thumbnail vector, which goes away with the
        // fixture. The pointer must not outlive it.
        tilepixels[LOADEDTHUMBTILE] = tilepixels[SAVETHUMBTILE] = nullptr;
        tilewidths[SAVETHUMBTILE] = tileheights[SAVETHUMBTILE] = 0;
        pansectorcount = 0;
        std::memset(pansectors, 0, sizeof pansectors);
        std::memset(panx, 0, sizeof panx), std::memset(pany, 0, sizeof pany);
        std::memset(fragtable, 0, sizeof fragtable);
        quaketimer = 0;
        spentspritelimit = 64;
        masterplayer = savedmaster;
        skytilebits = 0;
        skyyscale = 65536;
        activecamerascreen = -1;
        gamesettings = savedsettings;
        usermapname[0] = 0;
        StoredWorldTest::TearDown();
    }

    // The running sample level with a distinct value in every block.
    void distinctgame() {
        int32_t player = 0;
        ASSERT_NO_FATAL_FAILURE(startrunninglevel(&player, [](support::MapData& map) { map.sectors[CORRIDOR].lotag = 16; }));
        // The sprite after the player's is the one given known values. The spent ring, the camera
        // screen and the state checks all refer to it.
        actor = player + 1;
        std::fill(std::begin(spentspritering) + spentspritelimit, std::end(spentspritering), int16_t(0));
        spentspritering[0] = int16_t(actor);
        spentspritepos = 1;
        pansectorcount = 2;
        pansectors[0] = ROOM, pansectors[1] = YARD;
        panx[0] = 300, pany[0] = -40, panx[1] = 7, pany[1] = 9;
        fragtable[0][1] = 3, fragtable[1][0] = 1;
        std::snprintf(gamesettings.savenames[3], 22, "slot three");
        // The name is zero-padded in the file whatever lies behind it.
        std::memset(usermapname, 'x', MAXPATHNAME);
        std::snprintf(usermapname, 20, "maps/mine.map");
        thumbnail.resize(64000);
        // The row number is added because i * 7 alone repeats every 256 pixels. A picture with
        // rows and columns mixed up, or shifted by a row, then differs: pixel 0 is 0 and pixel 320
        // is 193.
        for (size_t i = 0; i < thumbnail.size(); i++) thumbnail[i] = uint8_t(i * 7 + i / 320);
        tilepixels[SAVETHUMBTILE] = thumbnail.data();
        tilewidths[SAVETHUMBTILE] = 320, tileheights[SAVETHUMBTILE] = 200;
        gameplayers[1].modeflags = 0x24;
        // The bytes within these values differ and so do the values, so two fields exchanged, a
        // field at the wrong offset or a wrong byte order would show.
        spritestate& s = spritestates[actor];
        s.probecountdown = 0xA1, s.hittile = 0x0B02, s.hitangle = 0x0C03, s.pendingdamage = 0x0D04;
        s.hitowner = 0x0E05, s.lastmove = 0x0F06, s.savedpal = 0x1007, s.stayputsector = 0x1108;
        s.viewtile = 0x1209, s.sleeptimer = 0x130A;
        s.floorz = 0x1400000B, s.ceilingz = 0x1500000C, s.lastseenx = 0x1600000D, s.lastseeny = 0x1700000E;
        s.prevx = 0x1800000F, s.prevy = 0x19000010, s.prevz = 0x1A000011, s.temp[0] = 0x1B000012;
        sectoranimcount = 1;
        // Two entries are filled though one animation is running. Between them they cover both
        // ways of storing a target, the byte offset and the unchanged number.
        sectoranimsectors[0] = ROOM, sectoranimsectors[1] = YARD;
        sectoranimtargets[0] = sectoranimcode(ROOM, ANIM_FLOOR);
        sectoranimtargets[1] = 0x77777;  // past the running count: as it is
        sectoranimgoals[0] = -4096, sectoranimspeeds[0] = 64;
        settingsrecord& g = gamesettings;
        // Apart from gametype, which shares 1 with episode, these settings hold different numbers.
        // A value stored in the place of another is then caught.
        g.episode = 1, g.level = 2, g.skill = 3;
        g.secretlevel = 4, g.returnlevel = 5, g.respawnmonsters = 6, g.respawnitems = 7, g.respawninventory = 8;
        g.godmode = 9, g.autorun = 10, g.Crosshairs = 11, g.monstersoff = 12, g.lastlevel = 13;
        g.episodeended = 14, g.gametype = 1, g.respawnmarkers = 15, g.friendlyfire = 16;
        worldclock = 0x123458, skytilebits = 3, skytileoffsets[1] = 17, quaketimer = 30;
        activecamerascreen = int16_t(actor), masterplayer = 0;
        randomstate = 0x5EED1234u, ticrandom = 0x1357, skyyscale = 0x18000;
    }

    int32_t actor = 0;
    bytes thumbnail;
    settingsrecord savedsettings{};
    int32_t savedmaster = 0;
};

TEST_F(Layouts, ASavegameIsTheBlockTableByteByByteAndLoadsBack) {
    distinctgame();
    // Built before the game writes, so it describes the state that the save was asked to store.
    const std::vector<bytes> expected = expectedsaveblocks(3, thumbnail.data());
    ASSERT_EQ(writesavegame(3), 0);
    const std::vector<bytes> written = readsaveblocks("game3_0.sav");
    for (int32_t n = 1; n <= 76; n++) EXPECT_EQ(written[size_t(n)], expected[size_t(n)]) << "block " << n;

    // Spot checks of the fields the tables give by name and place.
    EXPECT_EQ(written[23][940 + 844], 0x24);  // player 1's mode flags
    // The sprite's 72-byte record. The 16-bit fields run from offset 2 to 19, the 32-bit ones from
    // 20 to 47, and the temporaries begin at 48, so temp[1] is at 52.
    const uint8_t* state = &written[45][size_t(actor) * 72];
    EXPECT_EQ(state[0], 0xA1);
    EXPECT_EQ(state[2] | state[3] << 8, 0x0B02);
    EXPECT_EQ(state[18] | state[19] << 8, 0x130A);
    EXPECT_EQ(get32(state + 20), 0x1400000B);
    EXPECT_EQ(get32(state + 44), 0x1A000011);
    EXPECT_EQ(get32(state + 48), 0x1B000012);
    EXPECT_EQ(get32(state + 52), 44 * 4);  // the move pointer as its offset
    // Bits 0 and 1: this sprite holds a move and an action reference into the script but none for
    // its AI.
    EXPECT_EQ(written[44][size_t(actor)], 3);
    EXPECT_EQ(get32(&written[51][0]), ROOM * 40 + 8);
    EXPECT_EQ(get32(&written[51][4]), 0x77777);

    // A file made from the table alone loads into the same tables.
    writesaveblocks("game4_0.sav", expected);
    // The live tables are emptied and the settings and clocks given other values, so that what is
    // found after loading must have come from the file.
    std::memset(sprites, 0, sizeof sprites);
    std::memset(spritestates, 0, sizeof spritestates);
    std::memset(gameplayers, 0, sizeof gameplayers);
    resetsectoranimations();
    gamesettings = settingsrecord{};
    gamesettings.playercount = 1;
    worldclock = 0, skytilebits = 0, quaketimer = 0, activecamerascreen = -1;
    randomstate = 1, ticrandom = 0, skyyscale = 65536;
    // Slot 4 holds the file built from the tables, not the one the game wrote. Loading is thus
    // tested without leaning on the game's own writer.
    ASSERT_EQ(readsavegame(4), 0);
    const settingsrecord& g = gamesettings;
    EXPECT_EQ(g.startepisode, 1);
    EXPECT_EQ(g.startlevel, 2);
    EXPECT_EQ(g.startskill, 3);
    EXPECT_STREQ(usermapname, "maps/mine.map");
    EXPECT_STREQ(g.savenames[4], "slot three");
    EXPECT_EQ(std::memcmp(tilepixels[LOADEDTHUMBTILE], thumbnail.data(), 64000), 0);
    // Values are copied when the table is built, after the load. Several settings appear twice
    // because loading has to set both the current one and the one for the next game, or a later
    // restart would use old rules. The move reference must be absolute again, pointing at word 44.
    struct Setting {
        const char* name;
        int32_t value, expected;
    } settings[] = {
        {"secret level", g.secretlevel, 4}, {"return level", g.returnlevel, 5},
        {"respawn monsters", g.respawnmonsters, 6}, {"next respawn monsters", g.nextrespawnmonsters, 6},
        {"respawn items", g.respawnitems, 7}, {"next respawn items", g.nextrespawnitems, 7},
        {"respawn inventory", g.respawninventory, 8}, {"next respawn inventory", g.nextrespawninventory, 8},
        {"god mode", g.godmode, 9}, {"auto run", g.autorun, 10}, {"crosshairs", g.Crosshairs, 11},
        {"monsters off", g.monstersoff, 12}, {"next monsters off", g.nextmonstersoff, 12},
        {"last level", g.lastlevel, 13}, {"episode ended", g.episodeended, 14},
        {"game type", g.gametype, 1}, {"next game type", g.nextgametype, 1},
        {"respawn markers", g.respawnmarkers, 15}, {"next respawn markers", g.nextrespawnmarkers, 15},
        {"friendly fire", g.friendlyfire, 16}, {"next friendly fire", g.nextfriendlyfire, 16},
        {"sky size", skytilebits, 3}, {"sky tile 1", skytileoffsets[1], 17}, {"quake", quaketimer, 30},
        {"camera screen", activecamerascreen, actor}, {"random", int32_t(randomstate), 0x5EED1234},
        {"tic random", ticrandom, 0x1357}, {"sky scale", skyyscale, 0x18000},
        {"sector animations", sectoranimcount, 1}, {"animation goal", sectoranimgoals[0], -4096},
        {"animation target", sectoranimtargets[0], sectoranimcode(ROOM, ANIM_FLOOR)},
        {"spent ring", spentspritering[0], actor}, {"spent position", spentspritepos, 1},
        {"player 1 mode", gameplayers[1].modeflags, 0x24}, {"state probe", spritestates[actor].probecountdown, 0xA1},
        {"state sleep", spritestates[actor].sleeptimer, 0x130A}, {"state prev z", spritestates[actor].prevz, 0x1A000011},
        {"state move", spritestates[actor].temp[1], scriptreference(44)},
    };
    for (const Setting& s : settings) EXPECT_EQ(s.value, s.expected) << s.name;
}


// ------------------------------------------------------------------- demos

// The 806 bytes of a file or segment header and the per-player
// preferences, from the demo file's field table.
struct demofields {
    // The fields in file order. File and segment headers share this layout; the first byte after
    // the count holds 129 in a file header and the new-game mark in a segment header.
    int32_t records;
    uint8_t versionornewgame, episode, level, skill, gametype, friendlyfire;
    int16_t players, monstersoff;
    int32_t respawnmonsters, respawnitems, respawninventory, computerplayers;
    const char* name0;
    int32_t autorun;
    const char* usermap;
    int32_t aim, autoaim, weaponswitch;  // of the one player
};
bytes demoheaderbytes(const demofields& f) {
    // The lengths add up to 818: 4 for the count, 6 single bytes, 4 for the two 16-bit values, 16
    // for the next four, 512 for names, 4 for autorun, 260 for the map and 12 for the preferences.
    // The first seven parts are the 806 bytes of the header itself.
    bytes b;
    le32(b, f.records);
    for (uint8_t v : {f.versionornewgame, f.episode, f.level, f.skill, f.gametype, f.friendlyfire}) b.push_back(v);
    le16(b, f.players), le16(b, f.monstersoff);
    le32(b, f.respawnmonsters), le32(b, f.respawnitems), le32(b, f.respawninventory), le32(b, f.computerplayers);
    // The names have a fixed field that starts as zeros, so everything behind the first player's
    // name must be zero in the file too.
    bytes names(512, 0);
    std::memcpy(names.data(), f.name0, std::strlen(f.name0));
    b.insert(b.end(), names.begin(), names.end());
    le32(b, f.autorun);
    bytes map(260, 0);
    std::memcpy(map.data(), f.usermap, std::strlen(f.usermap));
    b.insert(b.end(), map.begin(), map.end());
    le32(b, f.aim), le32(b, f.autoaim), le32(b, f.weaponswitch);
    return b;
}
// One playerticinput as stored: turn, look, x, y, two unused bytes, bits.
bytes inputbytes(int8_t turn, int8_t look, int16_t x, int16_t y, uint32_t bits) {
    // Two bytes, three 16-bit values and the 32-bit word make 12 bytes, with the action bits at
    // offset 8. This is the item size given to the block writer for the tics.
    bytes b = {uint8_t(turn), uint8_t(look)};
    le16(b, x), le16(b, y), le16(b, 0), le32(b, int32_t(bits));
    return b;
}
bytes scriptedinput(int32_t t) {
    // Gives each tic a different record, with negative values and a bit in the top byte among
    // them. Tic 3 has turn 0, look -1, x 301, y -21 and bits 0x01000003, so a lost or exchanged
    // tic is noticed.
    return inputbytes(int8_t(t - 3), int8_t(2 - t), int16_t(100 * t + 1), int16_t(-7 * t), 0x01000000u * uint32_t(t & 1) | uint32_t(t));
}
playerticinput asinput(const bytes& b) {
    // The inverse of inputbytes. The two unused bytes are not carried over.
    playerticinput in{};
    in.turnspeed = int8_t(b[0]), in.lookspeed = int8_t(b[1]);
    in.movex = int16_t(b[2] | b[3] << 8), in.movey = int16_t(b[4] | b[5] << 8);
    in.actionbits = uint32_t(get32(&b[8]));
    return in;
}
bool sameinput(const playerticinput& a, const playerticinput& b) {
    // Compared field by field, because the unused bytes of two equal inputs need not be the same.
    return a.turnspeed == b.turnspeed && a.lookspeed == b.lookspeed && a.movex == b.movex && a.movey == b.movey &&
           a.actionbits == b.actionbits;
}

class DemoLayout : public Layouts {
protected:
    void TearDown() override {
        // The demo files are closed before the level below them is taken down.
        closedemos();
        Layouts::TearDown();
    }
    void level() {
        int32_t player = 0;
        ASSERT_NO_FATAL_FAILURE(startrunninglevel(&player));
        // An episode level after a user map: the old name's bytes stay
        // behind the terminator and must not reach the file.
        std::snprintf(usermapname, MAXPATHNAME, "xmaps/old.map");
        // Ends the name at its first byte but leaves the rest of the old one in the buffer. A
        // header made by copying the whole buffer would differ from the expected zeros.
        usermapname[0] = 0;
        // Empty queues and clocks at 0 make the first input recorded or played back land in slot
        // 0, where the tests look for it.
        clearinputfifo();
        resetticstate();
        gameclock = worldclock = 0;
    }
    // The game's settings as the header fields below give them.
    static void settings() {
        // These numbers are repeated in the expected header, so the two must be changed together.
        // Two-byte values such as 0x0102 have different bytes to show the byte order.
        settingsrecord& g = gamesettings;
        g.playercount = 1;
        g.startepisode = 1, g.startlevel = 2, g.startskill = 3;
        g.nextgametype = 2, g.nextfriendlyfire = 1, g.nextmonstersoff = 1;
        g.nextrespawnmonsters = 0x0102, g.nextrespawnitems = 0x0304, g.nextrespawninventory = 0x0506;
        g.computerplayers = 0x0708, g.autorun = 0x090A;
        std::snprintf(g.playernames[0], 32, "ALICE");
        gameplayers[0].aimmode = 0x0B, gameplayers[0].autoaim = 0x0C, gameplayers[0].weaponswitch = 0x0D;
    }
    static void recordtics(int32_t first, int32_t count) {
        for (int32_t t = first; t < first + count; t++) {
            // The slot is filled before the end moves past it, because the end tells the game
            // which inputs are ready. Running the tics after each input uses them up one at a
            // time, in order.
            inputfifo[inputfifoslot(inputfifoend[0])][0] = asinput(scriptedinput(t));
            inputfifoend[0]++;
            runpendingtics();
        }
    }
};

TEST_F(DemoLayout, ARecordingIsTheHeaderTableAndSegmentsByteByByte) {
    level();
    settings();
    gamesettings.demostate = 3;  // continuous
    opendemorecording();
    recordtics(0, 5);
    // The new-game mark and the changed level are what should tell the second header from the
    // first, besides the number of tics.
    gamesettings.segmentnewgame = 1;
    gamesettings.startlevel = 4;
    // Set again after the tics have run, so the last 12 bytes of the segment header are known
    // whatever happened in play.
    gameplayers[0].aimmode = 0x0B, gameplayers[0].autoaim = 0x0C, gameplayers[0].weaponswitch = 0x0D;
    // Ends the first segment after five tics. The three tics that follow belong to the second,
    // whose header count must therefore be 3.
    writedemosegmentheader();
    recordtics(5, 3);
    closedemorecording();

    FILE* f = std::fopen("demo1.dmo", "rb");
    ASSERT_NE(f, nullptr);
    bytes file;
    for (int c; (c = std::fgetc(f)) != EOF;) file.push_back(uint8_t(c));
    std::fclose(f);
    demofields first = {5, 129, 1, 2, 3, 2, 1, 1, 1, 0x0102, 0x0304, 0x0506, 0x0708, "ALICE", 0x090A, "", 0x0B, 0x0C, 0x0D};
    const bytes header = demoheaderbytes(first);
    ASSERT_EQ(header.size(), 818u);
    ASSERT_GT(file.size(), header.size());
    // Compared one at a time, so a failure names the offset and with it the field.
    for (size_t i = 0; i < 818; i++) EXPECT_EQ(file[i], header[i]) << "header byte " << i;
    // The body: one block of five tics of one player, then the segment.
    bytes body;
    for (int32_t t = 0; t < 5; t++) {
        const bytes r = scriptedinput(t);
        body.insert(body.end(), r.begin(), r.end());
    }
    // The coded length of a block is not known beforehand, so the same five tics are coded into a
    // temporary file. Its length also tells where the segment header begins. The file vanishes
    // when it is closed.
    FILE* block = std::tmpfile();
    ASSERT_EQ(writecompressed(body.data(), 12, 5, block), 0);
    const long blocklength = std::ftell(block);
    std::rewind(block);
    bytes coded(size_t(blocklength), 0);
    ASSERT_EQ(std::fread(coded.data(), 1, coded.size(), block), coded.size());
    std::fclose(block);
    // Both ranges compared below must lie inside the file, or the iterators and indices would run
    // past its end.
    ASSERT_GE(file.size(), 818 + coded.size() + 818);
    EXPECT_EQ(bytes(file.begin() + 818, file.begin() + 818 + long(coded.size())), coded);
    // Starts as a copy, so that the fields not changed here are required to be the same in both
    // headers.
    demofields second = first;
    second.records = 3, second.versionornewgame = 1, second.level = 4;
    const size_t at = 818 + coded.size();
    const bytes segment = demoheaderbytes(second);
    for (size_t i = 0; i < 818; i++) EXPECT_EQ(file[at + i], segment[i]) << "segment header byte " << i;
}

TEST_F(DemoLayout, AFileMadeFromTheTablePlaysBack) {
    level();
    demofields first = {4, 129, 1, 2, 3, 2, 1, 1, 1, 0x0102, 0x0304, 0x0506, 0x0708, "BOB", 0x090A, "", 0x0B, 0x0C, 0x0D};
    // Differs from the first header in nearly every field, so a value left over from the first is
    // caught once the segment header is read. Its level 3 is not the one expected later, because
    // it names a user map.
    demofields second = {2, 0, 0, 3, 1, 1, 0, 1, 0, 0x21, 0x22, 0x23, 0, "CAROL", 0, "maps/seg.map", 0x1B, 0x1C, 0x1D};
    {
        FILE* f = std::fopen("table.dmo", "wb");
        ASSERT_NE(f, nullptr);
        auto put = [&](const bytes& b) { std::fwrite(b.data(), 1, b.size(), f); };
        // Writes the tics as one coded block. The count must be the one given in the header before
        // it: 4 for the first, 2 for the second.
        auto tics = [&](int32_t from, int32_t count) {
            bytes body;
            for (int32_t t = from; t < from + count; t++) {
                const bytes r = scriptedinput(t);
                body.insert(body.end(), r.begin(), r.end());
            }
            writecompressed(body.data(), 12, count, f);
        };
        put(demoheaderbytes(first));
        tics(0, 4);
        put(demoheaderbytes(second));
        tics(10, 2);
        std::fclose(f);
    }
    ASSERT_TRUE(opendemofile("table.dmo"));
    const settingsrecord& g = gamesettings;
    struct Field {
        const char* name;
        int32_t value, expected;
    };
    // The values are copied here, after the header is read and before any tic is played, so play
    // cannot change what is compared.
    const Field header[] = {
        {"episode", g.startepisode, 1}, {"level", g.startlevel, 2}, {"skill", g.startskill, 3},
        {"game type", g.nextgametype, 2}, {"friendly fire", g.nextfriendlyfire, 1}, {"players", g.playercount, 1},
        {"monsters off", g.nextmonstersoff, 1}, {"respawn monsters", g.nextrespawnmonsters, 0x0102},
        {"respawn items", g.nextrespawnitems, 0x0304}, {"respawn inventory", g.nextrespawninventory, 0x0506},
        {"computer players", g.computerplayers, 0x0708}, {"aim", gameplayers[0].aimmode, 0x0B},
        {"auto-aim", gameplayers[0].autoaim, 0x0C}, {"weapon switch", gameplayers[0].weaponswitch, 0x0D},
    };
    for (const Field& f : header) EXPECT_EQ(f.value, f.expected) << f.name;
    EXPECT_STREQ(g.playernames[0], "BOB");
    int32_t r = 1;
    // The clock moves by 4, one tic, for each frame. playdemoframe gives 1 while the segment lasts
    // and 0 at its end; the limit of 20 frames stops the test from hanging if that end is missed.
    for (int32_t frame = 1; r == 1 && frame < 20; frame++) {
        gameclock = 4 * frame;
        r = playdemoframe();
    }
    EXPECT_EQ(r, 0);
    // The four tics of the segment and no more. Playback must stop at the next header and not read
    // it as input.
    ASSERT_EQ(inputfifoend[0], 4);
    for (int32_t t = 0; t < 4; t++)
        EXPECT_TRUE(sameinput(inputfifo[t][0], asinput(scriptedinput(t)))) << "tic " << t;

    ASSERT_TRUE(readdemosegmentheader());
    const Field segment[] = {
        // A user map starts at level 7 of episode 0.
        {"episode", g.startepisode, 0}, {"level", g.startlevel, 7}, {"skill", g.startskill, 1},
        {"game type", g.nextgametype, 1}, {"friendly fire", g.nextfriendlyfire, 0},
        {"respawn monsters", g.nextrespawnmonsters, 0x21}, {"respawn items", g.nextrespawnitems, 0x22},
        {"respawn inventory", g.nextrespawninventory, 0x23}, {"aim", gameplayers[0].aimmode, 0x1B},
        {"weapon switch", gameplayers[0].weaponswitch, 0x1D},
    };
    for (const Field& f : segment) EXPECT_EQ(f.value, f.expected) << "segment " << f.name;
    EXPECT_STREQ(usermapname, "maps/seg.map");
    EXPECT_STREQ(g.playernames[0], "CAROL");
    for (int32_t frame = 1; r == 0 && frame < 20; frame++) {
        // Puts the clock one tic ahead of the world, wherever the world's clock stands after the
        // first segment.
        gameclock = worldclock + 4;
        if (playdemoframe() == 0) break;
    }
    // Four tics and then two. The new segment goes on in the same queue, so its second tic, made
    // from number 11, is in slot 5.
    ASSERT_EQ(inputfifoend[0], 6);
    EXPECT_TRUE(sameinput(inputfifo[5][0], asinput(scriptedinput(11))));
    usermapname[0] = 0;
}


// ----------------------------------------------------------------- packets

class Packets : public ::testing::Test {
protected:
    // Tests also call this in the middle, to go from the sending side to the receiving one. The
    // queues, the tic state and the player list must therefore come out as fresh as at the start.
    void SetUp() override {
        savedsettings = gamesettings;
        std::memcpy(savedplayers, gameplayers, sizeof savedplayers);
        std::memset(playingflags, 0, sizeof playingflags);
        clearinputfifo();
        resetticstate();
        resetplayerlist();
        gamesettings.playercount = 1;
        gamesettings.lastlevel = -1;  // no game before: no multiplayer totals to show
        support::startcapturednet();
        // The handler now gets its local input from the test in place of the keyboard and mouse.
        ticinputsource = nextinput;
        inputs.clear();
        tickready = 1;
        std::memset(keystate, 0, sizeof keystate);
    }
    void TearDown() override {
        ticinputsource = gatherdefault;
        tickready = 0;
        std::memset(keystate, 0, sizeof keystate);
        support::stopcapturednet();
        clearinputfifo();
        resetticstate();
        gamesettings = savedsettings;
        std::memcpy(gameplayers, savedplayers, sizeof savedplayers);
        localplayer = 0;
        networkplayers = 1;
    }
    // Starts a session of the given size seen from one player, with player 0 as master. Which
    // packets are sent or accepted depends on whether local is 0.
    void session(int32_t count, int32_t local) {
        support::startsession(count, local);
        masterplayer = 0;
        for (int32_t p = 0; p < count; p++) playingflags[p] = 1;  // as a level starts
    }
    // One due tic of the handler with the given local input; the packets sent.
    static std::vector<netpacket> tic(const playerticinput& in) {
        netsentpackets.clear();
        inputs.push_back(in);
        // Four clock counts are one tic, so this makes exactly one due, wherever the clock stands.
        // The list of packets was cleared before, so what is returned belongs to this tic.
        lasttickclock = gameclock - 4;
        tickinputhandler();
        return netsentpackets;
    }
    static void nextinput(int32_t) {
        // Gives the input pushed last. With none pushed the player stands still.
        localinput = inputs.empty() ? playerticinput{} : inputs.back();
    }
    static inline std::vector<playerticinput> inputs;
    // Taken when the program starts, before a test replaces the source, so TearDown can put the
    // game's own back.
    static inline void (*gatherdefault)(int32_t) = ticinputsource;
    settingsrecord savedsettings{};
    gameplayer savedplayers[2];
};

// One delta record per flag, in the flag byte's bit order: the field it
// names, changed alone, and the bytes that follow the flag byte.
struct flagrow {
    // One row serves both directions: change makes the input to be sent, and on the receiving side
    // it makes the record that should come out.
    uint8_t flag;
    void (*change)(playerticinput&);
    bytes fields;
};
// The four bytes of the action bits have a flag each, lowest byte first, so 0x330000 sends just
// 0x33 under flag 0x20. The rows add bits with |= because they are applied one after another to
// the same record.
const flagrow flagrows[] = {
    {0x01, [](playerticinput& r) { r.movex = 0x1234; }, {0x34, 0x12}},
    {0x02, [](playerticinput& r) { r.movey = -2; }, {0xFE, 0xFF}},
    {0x04, [](playerticinput& r) { r.turnspeed = -5; }, {0xFB}},
    {0x08, [](playerticinput& r) { r.actionbits |= 0x11; }, {0x11}},
    {0x10, [](playerticinput& r) { r.actionbits |= 0x2200; }, {0x22}},
    {0x20, [](playerticinput& r) { r.actionbits |= 0x330000; }, {0x33}},
    {0x40, [](playerticinput& r) { r.actionbits |= 0x08000000; }, {0x08}},
    {0x80, [](playerticinput& r) { r.lookspeed = 7; }, {0x07}},
};

TEST_F(Packets, EachInputFieldIsOneFlagSentAndReadInItsOrder) {
    session(2, 0);
    // The first record of a session: type 16, the master's lag byte for
    // player 1 (no lag yet), and an unchanged record's single flag byte.
    std::vector<netpacket> sent = tic(playerticinput{});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].peer, 1);
    EXPECT_EQ(sent[0].data, (bytes{16, 0, 0x00}));
    playerticinput record{};
    std::vector<bytes> fixtures;
    for (const flagrow& row : flagrows) {
        // The record keeps the changes of the rows before. Only what differs from the last record
        // sent is coded, so each packet still holds a single flag and field.
        row.change(record);
        sent = tic(record);
        // Type 17 has no lag byte, unlike the type 16 that opened the session, so the flags follow
        // the type at once.
        bytes expected = {17, row.flag};
        expected.insert(expected.end(), row.fields.begin(), row.fields.end());
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].data, expected) << "flag " << int(row.flag);
        fixtures.push_back(expected);
    }
    // Every field at once, in the order of the flags.
    playerticinput all{};
    // Each field, and each byte of the action bits, differs from the record sent before, which is
    // what sets all eight flags. The bits 0x07060504 go out as 4, 5, 6, 7, between the turn and
    // the look.
    all.movex = 1, all.movey = 2, all.turnspeed = 3, all.actionbits = 0x07060504, all.lookspeed = 8;
    sent = tic(all);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].data, (bytes{17, 0xFF, 1, 0, 2, 0, 3, 4, 5, 6, 7, 8}));

    // The same bytes read by a player 1 from the master.
    SetUp();
    // The other end of the same session: this side is player 1 and the packets are handed in as
    // coming from player 0.
    session(2, 1);
    const bytes first = {16, 0xFE, 0x00};  // the master reports a lag of -2
    ASSERT_EQ(handlegamepacket(0, first.data(), int32_t(first.size())), 0);
    EXPECT_EQ(clockdrift, -2);
    EXPECT_EQ(inputfifoend[0], 1);
    playerticinput expected{};
    for (size_t k = 0; k < fixtures.size(); k++) {
        ASSERT_EQ(handlegamepacket(0, fixtures[k].data(), int32_t(fixtures[k].size())), 0);
        flagrows[k].change(expected);
        // The opening packet filled slot 0, so packet k brings the end to k + 2 and its record
        // lies in slot k + 1. Each is read as a change to the one before it.
        ASSERT_EQ(inputfifoend[0], int32_t(k) + 2);
        EXPECT_TRUE(sameinput(inputfifo[k + 1][0], expected)) << "flag " << int(flagrows[k].flag);
    }
    const bytes every = {17, 0xFF, 1, 0, 2, 0, 3, 4, 5, 6, 7, 8, 0xAB};
    ASSERT_EQ(handlegamepacket(0, every.data(), int32_t(every.size())), 0);
    // One opening record and eight rows fill slots 0 to 8, so this one is in slot 9.
    EXPECT_TRUE(sameinput(inputfifo[9][0], all));
    EXPECT_EQ(syncend[0], 1);  // the rest is the sender's sync bytes
    EXPECT_EQ(syncring[0][0], 0xAB);
}

TEST_F(Packets, MasterAndSlaveInputsFollowTheirLayouts) {
    // The two inputs use different flags, 0x01 and 0x04, so the packets show whose record stands
    // where.
    playerticinput walk{};
    walk.movex = 5;
    playerticinput turn{};
    turn.turnspeed = 7;
    // A slave sends type 1 to the master: the flag byte and the fields.
    session(2, 1);
    networkmode = 0;
    std::vector<netpacket> sent = tic(walk);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].peer, 0);
    EXPECT_EQ(sent[0].data, (bytes{1, 0x01, 5, 0}));

    // The master's type 0 at input 0: the lag byte of player 1, the flag
    // bytes of players 0 and 1, then their fields in the same order.
    SetUp();
    session(2, 0);
    networkmode = 0;
    // The slave's input is placed in the queue as if it had arrived. The master's packet for input
    // 0 holds the records of both players, so it needs this one before it can send.
    inputfifo[0][1] = turn;
    inputfifoend[1] = 1;
    sent = tic(walk);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].peer, 1);
    EXPECT_EQ(sent[0].data, (bytes{0, 0xFF, 0x01, 0x04, 5, 0, 7}));

    // The slave reads it: the master's record stored, its own skipped, its
    // lag taken as the clock drift, the rest the master's sync bytes.
    SetUp();
    session(2, 1);
    networkmode = 0;
    // The second byte is a signed lag, 0xFD for -3. Then come both flag bytes, the master's field,
    // this player's own field and one sync byte.
    const bytes zero = {0, 0xFD, 0x01, 0x04, 5, 0, 7, 0xAA};
    ASSERT_EQ(handlegamepacket(0, zero.data(), int32_t(zero.size())), 0);
    EXPECT_EQ(clockdrift, -3);
    EXPECT_EQ(inputfifoend[0], 1);
    EXPECT_TRUE(sameinput(inputfifo[0][0], walk));
    // The slave already has its own input and does not store it again. Its bytes must still be
    // counted, or the 7 would be taken for the sync byte.
    EXPECT_EQ(inputfifoend[1], 0);
    EXPECT_EQ(syncring[0][0], 0xAA);

    // The master reads a slave's type 1.
    SetUp();
    session(2, 0);
    networkmode = 0;
    const bytes one = {1, 0x04, 7};
    ASSERT_EQ(handlegamepacket(1, one.data(), int32_t(one.size())), 0);
    EXPECT_EQ(inputfifoend[1], 1);
    EXPECT_TRUE(sameinput(inputfifo[0][1], turn));
}

TEST_F(Packets, PlayerInformationAndChatAreSentInTheirLayouts) {
    session(2, 0);
    // Gives the order 9 down to 0, so the ten bytes in the packet show both their place and their
    // direction.
    for (int32_t k = 0; k < 10; k++) gamesettings.weaponorder[0][k] = uint8_t(9 - k);
    gamesettings.MouseAiming = 1;
    AutoAim = 2;
    gamesettings.WeaponSwitchMode = 3;
    getnames();
    ASSERT_EQ(netsentpackets.size(), 1u);
    // The type, the sender, the number 129, the name with its terminator, ten weapon-order bytes
    // and then the mouse aiming, auto-aim and weapon switch settings as 1, 2 and 3.
    const bytes info = {6, 0, 129, 'N', 'O', 'S', 'T', 'E', 'A', 'M', 0, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3};
    EXPECT_EQ(netsentpackets[0].data, info);

    // A chat macro: recipient 255 and the text without its terminator.
    netsentpackets.clear();
    std::snprintf(gamesettings.chatmacros[0], sizeof gamesettings.chatmacros[0], "GO");
    gameplayers[0].modeflags = MODE_GAME;
    // Shift held with F1 sends the first macro. Both keys must be down before the handler runs.
    keystate[SCAN_LEFTSHIFT] = 1;
    keystate[0x3b] = 1;  // F1
    handleingamekeys();
    ASSERT_EQ(netsentpackets.size(), 1u);
    EXPECT_EQ(netsentpackets[0].data, (bytes{4, 255, 'G', 'O'}));
    // A global outside the saved settings, so TearDown does not put it back.
    AutoAim = 1;
}

TEST_F(Packets, ChatAndNewGamePacketsAreReadInTheirLayouts) {
    session(2, 1);
    const bytes chat = {4, 255, 'h', 'i'};  // ended by the packet's end
    ASSERT_EQ(handlegamepacket(0, chat.data(), int32_t(chat.size())), 0);
    EXPECT_STREQ(userquotes[0], "hi");
    // Here the text has a terminator with a byte after it. The text must end at the zero and leave
    // out the x, just as the packet before ended with its last byte.
    const bytes terminated = {4, 1, 'y', 'o', 0, 'x'};
    ASSERT_EQ(handlegamepacket(0, terminated.data(), int32_t(terminated.size())), 0);
    EXPECT_STREQ(userquotes[0], "yo");

    // New game: level, episode, skill, monsters off, respawn monsters,
    // items, inventory, game type, respawn markers, friendly fire.
    const bytes newgame = {5, 2, 1, 3, 1, 1, 0, 1, 2, 0, 1};
    // The level start that follows waits on a clock that runs by itself.
    static const clocksource_t source = {support::sampledemocounter, support::sampledemofrequency,
                                         support::sampledemosleep};
    // The source in use until now is returned and kept, so it can be put back after both new-game
    // packets have been read.
    const clocksource_t* before = setclocksource(&source);
    resetclock();
    starttimer();
    ASSERT_EQ(handlegamepacket(0, newgame.data(), int32_t(newgame.size())), 0);
    const settingsrecord& g = gamesettings;
    // The packet gives the level before the episode. The rules go into the settings for the next
    // game, from which the level start takes them.
    struct Field {
        const char* name;
        int32_t value, expected;
    } fields[] = {
        {"level", g.startlevel, 2}, {"episode", g.startepisode, 1}, {"skill", g.startskill, 3},
        {"monsters off", g.nextmonstersoff, 1}, {"respawn monsters", g.nextrespawnmonsters, 1},
        {"respawn items", g.nextrespawnitems, 0}, {"respawn inventory", g.nextrespawninventory, 1},
        {"game type", g.nextgametype, 2}, {"respawn markers", g.nextrespawnmarkers, 0},
        {"friendly fire", g.nextfriendlyfire, 1},
    };
    for (const Field& f : fields) EXPECT_EQ(f.value, f.expected) << f.name;
    // On a user map: the same eleven bytes, then the name without terminator.
    const bytes usermap = {8, 7, 0, 1, 0, 0, 0, 0, 1, 0, 0, 'x', '.', 'm', 'a', 'p'};
    // The length of the name follows from the size of the packet, as there is no terminator. Skill
    // and game type differ from the first packet, so the checks below prove that this one was
    // read.
    ASSERT_EQ(handlegamepacket(0, usermap.data(), int32_t(usermap.size())), 0);
    resetclock();
    setclocksource(before);
    EXPECT_EQ(g.startskill, 1);
    EXPECT_EQ(g.nextgametype, 1);
    // A name left here would make a later level start look for a user map.
    usermapname[0] = 0;
}

}  // namespace
