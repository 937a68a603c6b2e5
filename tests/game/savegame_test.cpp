// Savegames: a running level saved, cleared and loaded back table by table
// and hash by hash; refusals of other versions, other player counts, files
// cut short and hostile values, with nothing of the running game replaced.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "game/levelsetup.h"
#include "game/menuentry.h"
#include "game/menurequests.h"
#include "game/overlay.h"
#include "game/savegame.h"
#include "game/tics.h"
#include "game/worldtic.h"
#include "platform/blockstream.h"
#include "platform/cache.h"
#include "platform/groupfile.h"
#include "sound/mixer.h"
#include "tests/game/storedworld.h"
#include "tests/support/palettewriter.h"
#include "tests/support/pictures.h"
#include "tests/support/screens.h"
#include "platform/video.h"
#include "tests/support/support.h"
#include "tests/world/runninglevel.h"
#include "tests/world/worldtest.h"
#include "tools/sampledata.h"

namespace {

using namespace worldtest;
using blocks = std::vector<std::vector<uint8_t>>;

// The blocks of a savegame file, 1-based.
blocks readblocks(const char* name) {
    // The vector has one more entry than there are blocks, so b[n] is block n and b[0] stays
    // empty. The tests index their spoiled and checked values by these same numbers.
    blocks b(SAVEBLOCKS + 1);
    const int32_t handle = grpopen(name, 0);
    EXPECT_GE(handle, 0);
    for (int32_t n = 1; n <= SAVEBLOCKS; n++) {
        int32_t size = 0, count = 0;
        savegameblockshape(n, &size, &count);
        // Block 31 has no fixed length: its entry count is the 16-bit number in block 30, low byte
        // first, so block 30 must already have been read. Bytes 64 and 0 give 64 entries; 0 and 0
        // mean that the file has no block 31.
        if (n == 31) {
            count = int16_t(b[30][0] | b[30][1] << 8);
        }
        b[size_t(n)].assign(size_t(size) * size_t(count), 0);
        // An empty block is not in the file. Reading one here would take the bytes of the next
        // block and put every later block out of step.
        if (count) {
            EXPECT_GT(readcompressedgroup(b[size_t(n)].data(), size, count, handle), 0) << "block " << n;
        }
    }
    grpclose(handle);
    return b;
}

// Writes blocks as a savegame file; the file offset after each block.
std::vector<long> writeblocks(const char* name, const blocks& b) {
    // One offset is kept for each block, written or not: ends[n - 1] is where block n stops, and
    // an omitted block repeats the offset before it.
    std::vector<long> ends;
    FILE* f = std::fopen(name, "wb");
    for (int32_t n = 1; n <= SAVEBLOCKS; n++) {
        int32_t size = 0, count = 0;
        savegameblockshape(n, &size, &count);
        // The ring's length comes from the vector itself, two bytes to an entry, so 128 bytes go
        // out as 64 entries. Block 30 is not looked at.
        if (n == 31) count = int32_t(b[31].size() / 2);
        if (count) writecompressed(b[size_t(n)].data(), size, count, f);
        // ftell counts bytes still in the stream's buffer, so the offset is right although the
        // file is not closed yet.
        ends.push_back(std::ftell(f));
    }
    std::fclose(f);
    return ends;
}

// Stores a value low byte first, the order in which the blocks are read back. Going through
// uint32_t turns the shifts of a negative value into plain bit moves: 162 becomes a2 00 00 00 and
// -4 becomes fc ff ff ff.
void set32(std::vector<uint8_t>& b, size_t at, int32_t v) {
    for (int k = 0; k < 4; k++) b[at + size_t(k)] = uint8_t(uint32_t(v) >> (8 * k));
}
// Keeps the low 16 bits, low byte first: 4096 is stored as 00 10 and 30000 as 30 75.
void set16(std::vector<uint8_t>& b, size_t at, int32_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); }

// Fixture for tests that write a level to a slot file and load it back. A test calls runninglevel
// to fill the world, saves a slot, clears or changes what is in memory and reads the slot again.
// TearDown puts back the globals these tests change before the base fixture does its own part.
class SaveGame : public StoredWorldTest {
protected:
    void SetUp() override {
        // A failed ASSERT in the base SetUp returns only from that function. The wrapper makes
        // this one return too, before a half-built world is used.
        ASSERT_NO_FATAL_FAILURE(StoredWorldTest::SetUp());
        // writesavegame can change this marker, as the test of requests shows, so its value is
        // kept here for TearDown.
        savedmarker = networkloadmarker;
    }
    void TearDown() override {
        // With null pixels the next test starts as if no thumbnail had been made, which the test
        // of a run's first save asserts before it saves.
        tilepixels[LOADEDTHUMBTILE] = tilepixels[SAVETHUMBTILE] = nullptr;
        pansectorcount = 0;
        std::memset(pansectors, 0, sizeof pansectors);
        std::memset(panx, 0, sizeof panx), std::memset(pany, 0, sizeof pany);
        std::memset(fragtable, 0, sizeof fragtable);
        quaketimer = 0;
        networkloadmarker = savedmarker;
        // A test can leave the limit at 0, by setting it or by loading a save that holds 0. Left
        // so, a later test would save no ring block.
        spentspritelimit = 64;
        StoredWorldTest::TearDown();
    }

    // The sample level in motion, the corridor a door too, with panning
    // sectors, frags and a quake shaking the view.
    void runninglevel() {
        ASSERT_NO_FATAL_FAILURE(startrunninglevel(&player, [](support::MapData& map) { map.sectors[CORRIDOR].lotag = 16; }));
        // Slots past the ring's length are not saved; they hold zeros, as
        // the world tables' reset leaves them, and a load gives them back so.
        std::fill(std::begin(spentspritering) + spentspritelimit, std::end(spentspritering), int16_t(0));
        // The values differ from slot to slot and one is negative, so a load that mixes up the two
        // pan tables, swaps the slots or drops a sign gives a mismatch.
        pansectorcount = 2;
        pansectors[0] = ROOM, pansectors[1] = YARD;
        panx[0] = 300, pany[0] = -40, panx[1] = 7, pany[1] = 9;
        fragtable[0][1] = 3, fragtable[1][0] = 1;
        quaketimer = 30;
        gamesettings.episode = 0, gamesettings.level = 1, gamesettings.skill = 2;
        std::snprintf(gamesettings.savenames[3], 22, "slot three");
    }

    // Clears every table the file holds.
    static void clearworld() {
        // Zeroing is what gives a comparison after a load its worth: a table the load forgot would
        // still be zero and would not match the copy taken before the save.
        std::memset(walls, 0, sizeof walls);
        std::memset(sectors, 0, sizeof sectors);
        std::memset(sprites, 0, sizeof sprites);
        std::memset(spritestates, 0, sizeof spritestates);
        std::memset(gameplayers, 0, sizeof gameplayers);
        std::memset(scriptcode, 0, sizeof scriptcode);
        std::memset(scriptreferencebits, 0, sizeof scriptreferencebits);
        std::memset(actorscripts, 0, sizeof actorscripts);
        resetspritelists();
        resetsectoranimations();
        cyclingsectorcount = 0, mirrorlistcount = 0, spentspritepos = 0, spentspritelimit = 64;
        pansectorcount = 0;
        std::memset(pansectors, 0, sizeof pansectors);
        std::memset(panx, 0, sizeof panx), std::memset(pany, 0, sizeof pany);
        std::memset(fragtable, 0, sizeof fragtable);
        quaketimer = 0;
        std::memset(spentspritering, 0, sizeof spentspritering);
        randomstate = 1, ticrandom = 0, wallcount = sectorcount = 0;
    }

    // Number of the player's sprite, filled in by startrunninglevel. The tests take player + 1 as
    // the actor whose script pointers they check and spoil.
    int32_t player = 0;
    uint8_t savedmarker = 0;
};

// Copies a table's raw bytes. The copy outlives clearworld, and comparing two copies counts every
// byte, padding included.
std::vector<uint8_t> bytesof(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

// Copies the tables, saves, clears and loads, then compares each copy with its table. The hash is
// compared twice, right after the load and after ten more animation steps; the second finds a load
// that restores the tables but not what the sector animations need to run on.
TEST_F(SaveGame, SavedClearedAndLoadedEveryTableAndTheWorldComeBack) {
    runninglevel();
    // The load sets every interpolation's saved value to its current one.
    snapshotinterpolations();
    const uint64_t before = support::worldhash();
    const auto players = bytesof(gameplayers, sizeof gameplayers);
    const auto w = bytesof(walls, sizeof walls), s = bytesof(sectors, sizeof sectors);
    const auto sp = bytesof(sprites, sizeof sprites), st = bytesof(spritestates, sizeof spritestates);
    const auto code = bytesof(scriptcode, sizeof scriptcode), bits = bytesof(scriptreferencebits, sizeof scriptreferencebits);
    const auto actors = bytesof(actorscripts, sizeof actorscripts);
    const auto targets = bytesof(sectoranimtargets, sizeof sectoranimtargets);
    const auto extras = bytesof(spriteextras, sizeof spriteextras);
    const auto lists = std::vector<std::vector<uint8_t>>{
        bytesof(firstinsector, sizeof firstinsector), bytesof(nextinsector, sizeof nextinsector),
        bytesof(previnsector, sizeof previnsector), bytesof(firstinstatus, sizeof firstinstatus),
        bytesof(nextinstatus, sizeof nextinstatus), bytesof(previnstatus, sizeof previnstatus)};
    const auto ring = bytesof(spentspritering, sizeof spentspritering);
    const auto cycling = bytesof(cyclingsectors, sizeof cyclingsectors);
    const auto pans = std::vector<std::vector<uint8_t>>{bytesof(pansectors, sizeof pansectors),
                                                        bytesof(panx, sizeof panx), bytesof(pany, sizeof pany)};
    const auto frags = bytesof(fragtable, sizeof fragtable);
    const uint32_t random = randomstate;
    ASSERT_EQ(writesavegame(3), 0);
    EXPECT_EQ(access("game3_0.sav", F_OK), 0);
    EXPECT_NE(access("game3_0.sav.new", F_OK), 0);
    EXPECT_EQ(gameplayers[0].quotenum, 122);
    EXPECT_STREQ(quotes[122], "GAME SAVED");
    // The quote the save itself put up is taken down, so that it cannot count in the hash taken
    // after the ten steps.
    gameplayers[0].quotenum = 0, gameplayers[0].quotetimer = 0;
    // Ten more tics from the saved state.
    for (int32_t t = 0; t < 10; t++) stepsectoranimations();
    // This is where the world stands ten steps after the save. The loaded world must reach the
    // same hash after its own ten steps at the end of the test.
    const uint64_t later = support::worldhash();

    // References are stored as offsets from the start of the code; numbers,
    // even with a reference's value, as they are.
    const blocks b = readblocks("game3_0.sav");
    // Joins four bytes of block 42, low byte first, into code word i. Block 41 holds one flag byte
    // for each word, telling whether the word is a reference.
    auto word = [&](size_t i) { return int32_t(b[42][i * 4] | b[42][i * 4 + 1] << 8 | b[42][i * 4 + 2] << 16 | b[42][i * 4 + 3] << 24); };
    EXPECT_EQ(b[41][2], 1);
    // Word 2 refers to word 40, so it is stored as the byte offset 40 * 4 = 160. An address would
    // mean nothing to another run of the program.
    EXPECT_EQ(word(2), 160);
    EXPECT_EQ(word(40), 7);
    EXPECT_EQ(b[41][41], 0);
    // Word 41 is a number that happens to equal a reference to word 5. Its flag is 0, so the save
    // must leave it alone; treated as a reference it would have been stored as 5 * 4 = 20.
    EXPECT_EQ(word(41), scriptreference(5));
    EXPECT_EQ(b[44][size_t(player + 1)], 3);  // move and action, not the AI number

    clearworld();
    ASSERT_EQ(readsavegame(3), 0);
    EXPECT_EQ(gameplayers[0].modeflags, MODE_GAME);
    gameplayers[0].modeflags = 0;  // the load puts the player into the game
    EXPECT_EQ(bytesof(gameplayers, sizeof gameplayers), players);
    EXPECT_EQ(bytesof(walls, sizeof walls), w);
    EXPECT_EQ(bytesof(sectors, sizeof sectors), s);
    EXPECT_EQ(bytesof(sprites, sizeof sprites), sp);
    EXPECT_EQ(bytesof(spritestates, sizeof spritestates), st);
    EXPECT_EQ(bytesof(scriptcode, sizeof scriptcode), code);
    EXPECT_EQ(bytesof(scriptreferencebits, sizeof scriptreferencebits), bits);
    EXPECT_EQ(bytesof(actorscripts, sizeof actorscripts), actors);
    EXPECT_EQ(bytesof(sectoranimtargets, sizeof sectoranimtargets), targets);
    EXPECT_EQ(bytesof(spriteextras, sizeof spriteextras), extras);
    EXPECT_EQ(lists, (std::vector<std::vector<uint8_t>>{
                         bytesof(firstinsector, sizeof firstinsector), bytesof(nextinsector, sizeof nextinsector),
                         bytesof(previnsector, sizeof previnsector), bytesof(firstinstatus, sizeof firstinstatus),
                         bytesof(nextinstatus, sizeof nextinstatus), bytesof(previnstatus, sizeof previnstatus)}));
    EXPECT_EQ(bytesof(spentspritering, sizeof spentspritering), ring);
    EXPECT_EQ(bytesof(cyclingsectors, sizeof cyclingsectors), cycling);
    EXPECT_EQ(pansectorcount, 2);
    EXPECT_EQ(pans, (std::vector<std::vector<uint8_t>>{bytesof(pansectors, sizeof pansectors),
                                                        bytesof(panx, sizeof panx), bytesof(pany, sizeof pany)}));
    EXPECT_EQ(bytesof(fragtable, sizeof fragtable), frags);
    EXPECT_EQ(quaketimer, 30);
    EXPECT_EQ(randomstate, random);
    EXPECT_EQ(interpolationcount, 1);
    EXPECT_EQ(support::worldhash(), before);
    EXPECT_STREQ(gamesettings.savenames[3], "slot three");
    // clearworld left 0 here, so the 99 is the load's work.
    EXPECT_EQ(ticrandom, 99);
    for (int32_t t = 0; t < 10; t++) stepsectoranimations();
    EXPECT_EQ(support::worldhash(), later);
}

// Saves twice, first with the third-person view on and then with it off. The globals that the load
// should reset are given odd values before each load, since a reset that did nothing would go
// unseen if they were zero already.
TEST_F(SaveGame, AThirdPersonSaveLoadsWithTheChaseCameraPulledInAndTheViewRestored) {
    runninglevel();
    gameplayer& p = gameplayers[0];
    p.thirdpersonview = 3;
    p.viewpalette = VIEWPALETTE_WATER;  // as saved under water; the room is dry
    ASSERT_EQ(writesavegame(3), 0);
    chasecameralimit = 65536, chasecameraclock = 777;
    tintshown = 0;
    MV_SetReverbVolume(200);  // an echo zone's reverb from before the load
    // Asserting that the level is up first gives the later check for 0 its meaning.
    ASSERT_NE(MV_ReverbLevel.load(), 0);
    clearworld();
    ASSERT_EQ(readsavegame(3), 0);
    // The view was saved at stage 3 and comes back at stage 1, with the camera's limit and clock
    // at 0.
    EXPECT_EQ(gameplayers[0].thirdpersonview, 1);
    EXPECT_EQ(chasecameralimit, 0);
    EXPECT_EQ(chasecameraclock, 0);
    EXPECT_EQ(gameplayers[0].viewpalette, VIEWPALETTE_BASE);
    EXPECT_EQ(tintshown, 1);
    EXPECT_EQ(MV_ReverbLevel.load(), 0);
    // Without the third-person view the chase camera is left as it was.
    gameplayers[0].thirdpersonview = 0;
    ASSERT_EQ(writesavegame(3), 0);
    chasecameralimit = 65536, chasecameraclock = 777;
    ASSERT_EQ(readsavegame(3), 0);
    EXPECT_EQ(gameplayers[0].thirdpersonview, 0);
    EXPECT_EQ(chasecameralimit, 65536);
    EXPECT_EQ(chasecameraclock, 777);
    // The first load set this to 1; it is put back for the tests that follow.
    tintshown = 0;
}

// Reads only the header of a saved slot and checks each field against what runninglevel and the
// line below set.
TEST_F(SaveGame, TheHeaderIsReadForTheMenus) {
    runninglevel();
    std::snprintf(usermapname, MAXPATHNAME, "maps/mine.map");
    ASSERT_EQ(writesavegame(3), 0);
    saveheader h{};
    ASSERT_EQ(readsaveheader(3, &h), 0);
    EXPECT_STREQ(h.name, "slot three");
    EXPECT_EQ(h.playercount, 1);
    EXPECT_EQ(h.level, 1);
    EXPECT_EQ(h.skill, 2);
    EXPECT_STREQ(h.usermap, "maps/mine.map");
    // The picture is held 200 wide and 320 high, 64000 bytes in all, the same size as block 8 of
    // the file.
    EXPECT_EQ(tilewidths[LOADEDTHUMBTILE], 200);
    EXPECT_EQ(tileheights[LOADEDTHUMBTILE], 320);
    // Slot 4 was never written. A missing file gives -1, while a file of another version gives 1.
    EXPECT_EQ(readsaveheader(4, &h), -1);
    // The name is a global that goes into each save, so it is emptied for later tests.
    usermapname[0] = 0;
}

TEST_F(SaveGame, ALoadedGamesThumbnailIsLeftToTheCache) {
    // The menus pin the thumbnail while they show it; the load gives it back.
    runninglevel();
    ASSERT_EQ(writesavegame(3), 0);
    saveheader h{};
    ASSERT_EQ(readsaveheader(3, &h), 0);
    EXPECT_EQ(tilelocks[LOADEDTHUMBTILE], 255);
    ASSERT_EQ(readsavegame(3), 0);
    // The lock falls from 255, pinned, to 1, while the tile keeps its size.
    EXPECT_EQ(tilelocks[LOADEDTHUMBTILE], 1);
    EXPECT_EQ(tilewidths[LOADEDTHUMBTILE], 200);
}

// The three settings in force when slot 3 is loaded all differ from the saved ones: episode 1
// against 0, level 4 against 1, skill 4 against 0. If the load left one as it was, the header of
// slot 5 would show it.
TEST_F(SaveGame, ASaveMadeAfterALoadRecordsTheGameLoaded) {
    runninglevel();
    gamesettings.episode = 0, gamesettings.level = 1, gamesettings.skill = 0;  // begun at the easiest skill
    sprites[player].usertag = 100;
    ASSERT_EQ(menusavegame(3), 0);
    // Another game is running, at the hardest skill, when slot 3 is loaded
    // and saved again into slot 5.
    gamesettings.episode = 1, gamesettings.level = 4, gamesettings.skill = 4;
    ASSERT_EQ(menuloadgame(3), 0);
    EXPECT_EQ(gamesettings.skill, 0);
    ASSERT_EQ(menusavegame(5), 0);
    saveheader h{};
    ASSERT_EQ(readsaveheader(5, &h), 0);
    EXPECT_EQ(h.episode, 0);
    EXPECT_EQ(h.level, 1);
    EXPECT_EQ(h.skill, 0);
}

// The menus' save draws the view into the thumbnail before writing; the
// first save of a run allocates the thumbnail's tile on the way.
TEST_F(SaveGame, TheFirstSaveOfARunKeepsThePictureOfTheView) {
    ASSERT_TRUE(support::opensoftwarescreen(320, 200));
    // The destructor closes the screen on each way out, also when a failed ASSERT returns from the
    // middle of the test.
    struct closer {
        ~closer() { support::closesoftwarescreen(); }
    } screen;
    support::installpalette(support::makepalette());
    runninglevel();
    sprites[gameplayers[0].playersprite].usertag = 100;  // alive: a dead player's game is not saved
    const int32_t camera = gamesettings.democamerasprite;
    gamesettings.democamerasprite = -1;  // the player's own view
    // Every wall, floor and ceiling in one plain colour.
    support::ArtTile plain{64, 64, 0, std::vector<uint8_t>(64 * 64, 17)};
    for (int32_t i = 0; i < wallcount; i++) support::installtile(walls[i].picnum, plain);
    for (int32_t i = 0; i < sectorcount; i++) {
        support::installtile(sectors[i].floorpic, plain);
        support::installtile(sectors[i].ceilingpic, plain);
    }
    // The test is about allocating this tile, so it must not exist before the save.
    ASSERT_EQ(tilepixels[SAVETHUMBTILE], nullptr);
    ASSERT_EQ(menusavegame(3), 0);
    const blocks b = readblocks("game3_0.sav");
    ASSERT_EQ(b[8].size(), size_t(320 * 200));
    // A thumbnail has 320 * 200 = 64000 pixels. More than 32000 of them, over half, must have the
    // colour that was given to the walls, floors and ceilings.
    EXPECT_GT(std::count(b[8].begin(), b[8].end(), uint8_t(17)), 320 * 100) << "the view is not in the thumbnail";
    gamesettings.democamerasprite = camera;
}

// Each header read gives the pages a new picture in tile 9497: the textures
// made from the last one go, for the palette the pages draw it with too.
std::vector<std::pair<int32_t, int32_t>> markedtextures;
TEST_F(SaveGame, EachHeaderReadDiscardsTheThumbnailsTexturesOfEveryPalette) {
    runninglevel();
    ASSERT_EQ(writesavegame(3), 0);
    ASSERT_EQ(writesavegame(4), 0);
    polyrenderer_t row{};
    // The table takes plain function pointers, so the lambda can capture nothing and records into
    // a global vector.
    row.marktexture = [](int32_t tile, int32_t pal, int32_t kind) {
        if (tile == LOADEDTHUMBTILE && kind == 0) markedtextures.push_back({tile, pal});
    };
    installpolyrenderer(&row);
    const int32_t depth = bpp;
    bpp = 32;  // the textures exist only in OpenGL modes
    saveheader h{};
    // Slot 3 comes twice, with slot 4 between, so that a slot shown before must discard the
    // textures again.
    for (int32_t slot : {3, 4, 3}) {
        // Emptied each round; otherwise the first round's mark would satisfy the later ones.
        markedtextures.clear();
        ASSERT_EQ(readsaveheader(slot, &h), 0);
        EXPECT_NE(std::find(markedtextures.begin(), markedtextures.end(), std::make_pair(LOADEDTHUMBTILE, 0)),
                  markedtextures.end()) << "slot " << slot;
    }
    bpp = depth;
    // The table is a local variable, so the pointer to it must be withdrawn before the test
    // returns.
    installpolyrenderer(nullptr);
}

// Each case saves with one version and player count and loads with another. Version 14 against 13
// is refused in both directions with quote 114, and a save for two players loaded by one with
// quote 124. The hash shows that the refusals leave the world alone.
TEST_F(SaveGame, OtherVersionsAndPlayerCountsAreRefusedWithTheirQuotes) {
    struct Case {
        int32_t writtenwith, readwith, players;
        int16_t quote;
    } cases[] = {{14, 13, 1, 114}, {13, 14, 1, 114}, {13, 13, 2, 124}};
    for (const Case& c : cases) {
        runninglevel();
        scriptversion = c.writtenwith;
        gamesettings.playercount = c.players;
        ASSERT_EQ(writesavegame(3), 0);
        gamesettings.playercount = 1;
        scriptversion = c.readwith;
        // The save puts up a quote too. Clearing it makes sure that the one checked below comes
        // from the refusal.
        gameplayers[0].quotenum = 0, gameplayers[0].quotetimer = 0;
        const uint64_t before = support::worldhash();
        EXPECT_EQ(readsavegame(3), 1);
        EXPECT_EQ(gameplayers[0].quotenum, c.quote);
        gameplayers[0].quotenum = 0, gameplayers[0].quotetimer = 0;
        EXPECT_EQ(support::worldhash(), before);
        EXPECT_EQ(tickready, 1);
    }
    // The file on disk is the last case's, written by version 13 with two players. Its header can
    // be read although one player is set now, but not once the version is 14.
    saveheader h{};
    scriptversion = 13;
    EXPECT_EQ(readsaveheader(3, &h), 0);
    scriptversion = 14;
    EXPECT_EQ(readsaveheader(3, &h), 1);
}

TEST_F(SaveGame, AFileCutAtAnyBlockIsRefusedWithNothingReplaced) {
    runninglevel();
    ASSERT_EQ(writesavegame(3), 0);
    const blocks b = readblocks("game3_0.sav");
    // Writing the blocks again gives a file with the same contents whose block ends are known.
    const std::vector<long> ends = writeblocks("whole.sav", b);
    const std::vector<uint8_t> whole = support::readfile("whole.sav");
    ASSERT_FALSE(whole.empty());
    clearworld();
    const uint64_t cleared = support::worldhash();
    // The last block's end is left out because a cut there would be the whole file. The file less
    // its final byte takes its place.
    std::vector<long> cuts(ends.begin(), ends.end() - 1);
    cuts.push_back(ends.back() - 1);
    for (long cut : cuts) {
        support::writefile("game3_0.sav", std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
        EXPECT_NE(readsavegame(3), 0) << "cut at " << cut;
        EXPECT_EQ(support::worldhash(), cleared) << "cut at " << cut;
    }
    // The whole file loads under the same conditions, so the refusals above were due to the cuts.
    support::writefile("game3_0.sav", whole);
    EXPECT_EQ(readsavegame(3), 0);
}

TEST_F(SaveGame, HostileValuesAreRefusedWithNothingReplaced) {
    runninglevel();
    snapshotinterpolations();  // as the load leaves them
    const uint64_t saved = support::worldhash();
    ASSERT_EQ(writesavegame(3), 0);
    const blocks good = readblocks("game3_0.sav");
    // Each case spoils one thing in a copy of the good blocks. The actor argument picks a flag
    // byte in block 44 and a 72-byte record in block 45. Word 2 of block 42 is a real reference,
    // so 162 is refused as no multiple of 4, and 4 * SCRIPTCODEWORDS as one word past the end.
    struct Case {
        const char* what;
        void (*spoil)(blocks&, size_t actor);
    } cases[] = {
        {"reference not a word", [](blocks& b, size_t) { set32(b[42], 2 * 4, 162); }},
        {"reference past the code", [](blocks& b, size_t) { set32(b[42], 2 * 4, 4 * SCRIPTCODEWORDS); }},
        {"negative reference", [](blocks& b, size_t) { set32(b[42], 2 * 4, -4); }},
        {"pointer map not a flag", [](blocks& b, size_t) { b[41][7] = 2; }},
        {"actor script outside", [](blocks& b, size_t) { set32(b[43], 2000 * 4, 0x7ffffff0); }},
        {"state pointer outside", [](blocks& b, size_t a) { set32(b[45], a * 72 + 52, -8); }},
        {"state pointer not a word", [](blocks& b, size_t a) { set32(b[45], a * 72 + 68, 6); b[44][a] = 4; }},
        {"state pointer of no actor", [](blocks& b, size_t) { b[44][1] = 1; }},
        {"animation count", [](blocks& b, size_t) { set32(b[49], 0, 65); }},
        {"animation target", [](blocks& b, size_t) { set32(b[51], 0, 4 * 40 + 12); }},
        {"animation sector", [](blocks& b, size_t) { set16(b[50], 0, 4096); }},
        {"spent ring position", [](blocks& b, size_t) { set16(b[29], 0, 9); }},
        {"mirror count", [](blocks& b, size_t) { set16(b[32], 0, 65); }},
        {"wall point", [](blocks& b, size_t) { set16(b[10], 8, 16000); }},
        {"wall's other sector", [](blocks& b, size_t) { set16(b[10], 12, 4000); set16(b[10], 10, 1); }},
        {"sector wall range", [](blocks& b, size_t) { set16(b[12], 2, 30000); }},
        {"sector count", [](blocks& b, size_t) { set16(b[11], 0, 0); }},
        {"sprite sector", [](blocks& b, size_t) { set16(b[13], 24, 4000); }},
        {"sprite list cycle", [](blocks& b, size_t) { set16(b[17], 0, 0); }},
        {"player order", [](blocks& b, size_t) { set32(b[71], 0, 16); }},
        {"episode", [](blocks& b, size_t) { set32(b[4], 0, 4); }},
        {"level", [](blocks& b, size_t) { set32(b[5], 0, 11); }},
        {"skill", [](blocks& b, size_t) { set32(b[6], 0, -1); }},
        {"user map outside", [](blocks& b, size_t) { std::memcpy(b[7].data(), "../../etc/x.map", 16); }},
    };
    clearworld();
    const uint64_t cleared = support::worldhash();
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one case's damage out of the next, so a refusal can
        // only be due to the value named.
        blocks b = good;
        c.spoil(b, size_t(player + 1));
        writeblocks("game3_0.sav", b);
        EXPECT_EQ(readsavegame(3), 1) << c.what;
        // The world was cleared before, so a table replaced ahead of the refusal would change this
        // hash.
        EXPECT_EQ(support::worldhash(), cleared) << c.what;
    }
    // The good file after all the refused ones gives back the whole world.
    writeblocks("game3_0.sav", good);
    EXPECT_EQ(readsavegame(3), 0);
    gameplayers[0].modeflags = 0;  // the load puts the player into the game
    EXPECT_EQ(support::worldhash(), saved);
}

TEST_F(SaveGame, WithoutSpentSpritesTheRingBlockIsOmitted) {
    runninglevel();
    spentspritelimit = 0;
    spentspritepos = 0;
    ASSERT_EQ(writesavegame(3), 0);
    const blocks b = readblocks("game3_0.sav");
    // Block 30 holds 0, so readblocks gives block 31 no bytes. Were the block written after all,
    // the blocks behind it would be misread.
    EXPECT_TRUE(b[31].empty());
    // Set to something else, so that the 0 checked after the load has to come from the file.
    spentspritelimit = 64;
    ASSERT_EQ(readsavegame(3), 0);
    EXPECT_EQ(spentspritelimit, 0);
}

TEST_F(SaveGame, RequestsAndBadSlotsWriteNothing) {
    runninglevel();
    // With bit 0x80 set the call asks for a save and writes no file. The slot byte is kept
    // inverted: 0x80 | 2 is 130, and its complement in eight bits is 125.
    EXPECT_EQ(writesavegame(0x80 | 2), -1);
    EXPECT_EQ(networkloadmarker, 1);
    EXPECT_EQ(savegamerequestkind, 1);
    EXPECT_EQ(savegamerequestslot, uint8_t(~(0x80 | 2)));
    EXPECT_EQ(readsavegame(5), -1);  // no such file
    EXPECT_EQ(writesavegame(10), -1);
    EXPECT_NE(access("game2_0.sav", F_OK), 0);
}

// Seeds of the savegame reader's fuzz target (run by tests/fuzz/make_seeds.py
// with --gtest_filter='*WritesFuzzSeeds').
TEST_F(SaveGame, DISABLED_WritesFuzzSeeds) {
    // The DISABLED_ prefix keeps this out of normal runs, because it writes into the source tree
    // and checks nothing about the game.
    const std::string root = KOVO_SOURCE_DIR;
    runninglevel();
    ASSERT_EQ(writesavegame(0), 0);
    const std::vector<uint8_t> whole = support::readfile("game0_0.sav");
    support::writefuzzseed(root, "savegame", "running", whole);
    // A file that stops after 600 bytes starts the fuzzer on the paths for short files.
    support::writefuzzseed(root, "savegame", "header", std::vector<uint8_t>(whole.begin(), whole.begin() + 600));
    // The third seed has version 14 and no ring block, a file layout that the first two do not
    // show.
    spentspritelimit = 0;
    spentspritepos = 0;
    scriptversion = 14;
    ASSERT_EQ(writesavegame(0), 0);
    support::writefuzzseed(root, "savegame", "extended-noring", support::readfile("game0_0.sav"));
}

}  // namespace
