// Game-state snapshots: a running level taken, cleared and restored gives
// the same world; the load restarts the clocks; packing round-trips and a
// block of the wrong size is refused; hostile images are refused with the
// world untouched; deltas.
#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "game/tics.h"
#include "game/worldtic.h"
#include "online/snapshot.h"
#include "platform/clock.h"
#include "tests/support/pictures.h"
#include "tests/world/runninglevel.h"
#include "tests/world/worldtest.h"
#include "tools/sampledata.h"

namespace {

using namespace worldtest;

// Written byte by byte, low byte first, because the image's fields need not be aligned: the
// animation targets start at 3145766, which is no multiple of four.
void put16(uint8_t* p, int32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, int32_t v) {
    for (int k = 0; k < 4; k++) p[k] = uint8_t(uint32_t(v) >> (8 * k));
}

// The fixture shares one global world among the tests: runninglevel fills it, clearworld empties
// it behind the image's back, and TearDown puts back the clocks and the ring limit that a test has
// moved, before the base class cleans up.
class Snapshot : public WorldTest {
protected:
    void TearDown() override {
        spentspritelimit = 64;
        worldclock = 0;
        gameclock = 0;
        lasttickclock = 0;
        tickready = 0;
        WorldTest::TearDown();
    }
    // The sample level in motion, with frags, a quake, items that respawn
    // and the interpolations set up.
    void runninglevel() {
        ASSERT_NO_FATAL_FAILURE(startrunninglevel(&player));
        gameplayers[0].prevweapon = -1;
        // This and the next two settings differ from the zeros clearworld writes, so a restore
        // that skipped them would show.
        fragtable[1][0] = 3;
        quaketimer = 9;
        gamesettings.respawnitems = 1;
        setupinterpolations();
    }
    // Clears every table the image holds.
    static void clearworld() {
        std::memset(walls, 0, sizeof walls);
        std::memset(sectors, 0, sizeof sectors);
        std::memset(sprites, 0, sizeof sprites);
        std::memset(spritestates, 0, sizeof spritestates);
        std::memset(gameplayers, 0, sizeof gameplayers);
        std::memset(actorscripts, 0, sizeof actorscripts);
        // Only words 2 and 3 are wiped. Word 41, which the restore test checks too, keeps its
        // value here.
        for (int32_t i : {2, 3}) scriptcode[i] = 0;
        resetspritelists();
        resetsectoranimations();
        std::memset(fragtable, 0, sizeof fragtable);
        cyclingsectorcount = 0, mirrorlistcount = 0, spentspritepos = 0, spentspritelimit = 64;
        std::memset(spentspritering, 0, sizeof spentspritering);
        randomstate = 1, ticrandom = 0, wallcount = sectorcount = 0, quaketimer = 0;
        gamesettings.respawnitems = 0;
    }
    // Set by startrunninglevel and used as a sprite number: the damage cases scale it by 44 for
    // the sprite's record in the image and by 2 for its list link.
    int32_t player = 0;
};

TEST_F(Snapshot, TakenClearedAndRestoredTheWorldComesBack) {
    runninglevel();
    const uint64_t before = support::worldhash();
    const int32_t code2 = scriptcode[2], code41 = scriptcode[41], actor = actorscripts[2000];
    const int32_t temp4 = spritestates[player + 1].temp[4];
    ktTakeSnapshot();
    clearworld();
    // This machine's mode flags and view palette stay.
    gameplayers[0].modeflags = MODE_MENU;
    // Like the mode flags above, set to a value the snapshot was not taken with, so that a restore
    // which copied the whole player would overwrite it.
    gameplayers[0].viewpalette = 3;
    ASSERT_EQ(ktRestoreSnapshot(), 0);
    EXPECT_EQ(gameplayers[0].modeflags, MODE_MENU);
    EXPECT_EQ(gameplayers[0].viewpalette, 3);
    // The restore left this machine's two values in place, so they go back to zero by hand before
    // the hash is compared.
    gameplayers[0].modeflags = 0;
    gameplayers[0].viewpalette = 0;
    // runninglevel set the interpolations up before the first hash, so they are set up again
    // before the second.
    setupinterpolations();
    EXPECT_EQ(support::worldhash(), before);
    EXPECT_EQ(scriptcode[2], code2);
    EXPECT_EQ(scriptcode[41], code41);
    EXPECT_EQ(actorscripts[2000], actor);
    EXPECT_EQ(spritestates[player + 1].temp[4], temp4);
    EXPECT_EQ(spritestates[player + 1].temp[5], 12);
    // ktRestoreSnapshot leaves the level at clock 400, where ktLoadSnapshot below starts it from
    // 0.
    EXPECT_EQ(worldclock, 400);
    EXPECT_EQ(quaketimer, 9);
    // The setting comes back as the one for the next game: runninglevel set respawnitems to 1,
    // clearworld zeroed it, and the image's 1 arrives in nextrespawnitems.
    EXPECT_EQ(gamesettings.nextrespawnitems, 1);

    // The load starts the clocks again; the world stays the same.
    gameclock = 5000, lasttickclock = 4996, tickready = 0;
    // The same image serves a second time, as a restore does not use it up. The clocks were just
    // given values other than the expected ones, so each reset below is seen to happen.
    ASSERT_EQ(ktLoadSnapshot(), 0);
    EXPECT_EQ(worldclock, 0);
    EXPECT_EQ(gameclock, 0);
    EXPECT_EQ(lasttickclock, 0);
    EXPECT_EQ(tickready, 1);
    EXPECT_EQ(worldticcount, 0);
    EXPECT_EQ(support::worldhash(), before);
}

TEST_F(Snapshot, PackedImagesUnpackToThemselvesAndOnlyWholeImagesAreTaken) {
    runninglevel();
    ktTakeSnapshot();
    const std::vector<uint8_t> image(ktSnapshotImage, ktSnapshotImage + KT_SNAPSHOTSIZE);
    // The packed form is a 4-byte length, low byte first, and then that many bytes of LZ4 data.
    // The block belongs to the caller, who frees it with std::free.
    uint8_t* packed = ktPackSnapshot();
    ASSERT_NE(packed, nullptr);
    const int32_t n = int32_t(packed[0] | packed[1] << 8 | packed[2] << 16 | packed[3] << 24);
    EXPECT_GT(n, 0);
    EXPECT_LT(n, KT_SNAPSHOTSIZE / 10);
    // Overwritten first, so that the comparison after unpacking cannot pass on the bytes the
    // snapshot left there.
    std::memset(ktSnapshotImage, 0xEE, KT_SNAPSHOTSIZE);
    // The size counts the four length bytes as well, hence n + 4.
    ASSERT_EQ(ktUnpackSnapshot(packed, n + 4), 0);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), ktSnapshotImage));
    // Cut short, damaged, or an image of another size: refused, image kept.
    std::vector<uint8_t> small(1000, 5);
    std::vector<char> smallpacked(LZ4_compressBound(1000));
    const int m = LZ4_compress_default(reinterpret_cast<const char*>(small.data()), smallpacked.data(), 1000,
                                       int(smallpacked.size()));
    struct Case {
        const char* what;
        const uint8_t* data;
        int32_t size;
    } cases[] = {
        {"cut short", packed + 4, n / 2},
        {"another size", reinterpret_cast<const uint8_t*>(smallpacked.data()), m},
        {"empty", packed + 4, 0},
    };
    // ktUnpackSnapshotData takes the bare LZ4 data, so the cases start at packed + 4. The image is
    // intact when the loop begins, and each refusal has to leave it so for the next case.
    for (const Case& c : cases) {
        EXPECT_EQ(ktUnpackSnapshotData(c.data, c.size), -1) << c.what;
        EXPECT_TRUE(std::equal(image.begin(), image.end(), ktSnapshotImage)) << c.what;
    }
    // One byte fewer than the length field promises: n + 3 leaves n - 1 bytes of data behind the
    // four of the field.
    EXPECT_EQ(ktUnpackSnapshot(packed, n + 3), -1);
    std::free(packed);
}

TEST_F(Snapshot, AHostileImageIsRefusedWithTheWorldUntouched) {
    runninglevel();
    ktTakeSnapshot();
    const std::vector<uint8_t> image(ktSnapshotImage, ktSnapshotImage + KT_SNAPSHOTSIZE);
    // The live world differs from the image, so that a partial copy shows.
    gameplayers[0].x += 100;
    randomstate ^= 1;
    const uint64_t live = support::worldhash();
    const int32_t code2 = scriptcode[2];
    // Offsets follow from the table sizes. Two bytes and 16384 walls of 32 bytes put the sector
    // count at 524290; two more and 4096 sectors of 40 bytes put the sprites at 688132. The script
    // has one flag byte and then one 4-byte offset per word: 1797884 + 23040 = 1820924, and 92160
    // more is 1913084. A change to a table's size moves these numbers.
    constexpr int32_t SPRITES = 688132, NEXTINSTATUS = 1714184, CODEFLAGS = 1797884, CODEOFFSETS = 1820924;
    constexpr int32_t ACTORS = 1913084, STATEFLAGS = 1949084, ANIMTARGETS = 3145766, ANIMCOUNT = 3145634;
    // Each case breaks one rule, often by the smallest step past a limit: a script offset of 23040
    // * 4 is the first byte after the code, sprite 16384 the first after the table, and an
    // animation target may not lie beyond the bytes of 4096 sectors and 16384 walls taken
    // together.
    struct Case {
        const char* what;
        // A std::function rather than a plain pointer, because some cases capture the sprite
        // number.
        std::function<void(uint8_t*)> change;
    } cases[] = {
        {"no sectors", [](uint8_t* im) { put16(im + 524290, 0); }},
        {"wall link out of range", [](uint8_t* im) { put16(im + 2 + 8, 30000); }},
        {"sprite in a missing sector", [&](uint8_t* im) { put16(im + SPRITES + 44 * player + 24, 4000); }},
        {"sprite list cycle", [&](uint8_t* im) { put16(im + NEXTINSTATUS + 2 * player, int16_t(player)); }},
        {"script flag damaged", [](uint8_t* im) { im[CODEFLAGS + 2] = 2; }},
        {"script reference outside the code", [](uint8_t* im) { put32(im + CODEOFFSETS + 8, 23040 * 4); }},
        {"plain word with an offset", [](uint8_t* im) { put32(im + CODEOFFSETS + 4 * 41, 8); }},
        {"actor script not on a word", [](uint8_t* im) { put32(im + ACTORS + 4 * 2000, 6); }},
        {"state reference without an actor", [](uint8_t* im) { put32(im + ACTORS + 4 * 2000, 0); }},
        {"state flags damaged", [&](uint8_t* im) { im[STATEFLAGS + player + 1] = 8; }},
        {"sector animation target outside", [](uint8_t* im) { put32(im + ANIMTARGETS, 4096 * 40 + 16384 * 32 + 4); }},
        {"too many sector animations", [](uint8_t* im) { put32(im + ANIMCOUNT, 65); }},
        {"spent ring too long", [](uint8_t* im) { put16(im + 1785806, 1025); }},
        {"player sprite outside", [](uint8_t* im) { put16(im + 1750026 + offsetof(gameplayer, playersprite), 16384); }},
        {"trailing bytes", [](uint8_t* im) { im[KT_SNAPSHOTSIZE - 1] = 1; }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that a refusal is due to this case's change and not to an
        // earlier one.
        std::memcpy(ktSnapshotImage, image.data(), KT_SNAPSHOTSIZE);
        c.change(ktSnapshotImage);
        EXPECT_EQ(ktRestoreSnapshot(), -1) << c.what;
        EXPECT_EQ(ktLoadSnapshot(), -1) << c.what;
        EXPECT_EQ(support::worldhash(), live) << c.what;
        EXPECT_EQ(scriptcode[2], code2) << c.what;
        // The refused load has not restarted the clock either: the checks come before any effect.
        EXPECT_EQ(worldclock, 400) << c.what;
    }
    // The undamaged image is still accepted, so the refusals above came from the damage alone.
    std::memcpy(ktSnapshotImage, image.data(), KT_SNAPSHOTSIZE);
    EXPECT_EQ(ktRestoreSnapshot(), 0);
}

TEST_F(Snapshot, DeltasCarryExactlyTheChangedBytes) {
    runninglevel();
    ktTakeSnapshot();
    const std::vector<uint8_t> base(ktSnapshotImage, ktSnapshotImage + KT_SNAPSHOTSIZE);
    std::vector<uint8_t> out(KT_SNAPSHOTSIZE, 0xAB);

    // Identical images: an all-zero mask, no bytes, the base back.
    snapshot_delta_t same;
    // The new image comes first and the base second; the rebuilt image needs the same base again.
    ASSERT_EQ(ktMakeDelta(base.data(), base.data(), &same), 0);
    EXPECT_EQ(same.count, 0);
    // Filled with ones, so the zeros counted below must come from the unpacked mask.
    std::vector<uint8_t> mask(KT_DELTAMASKSIZE, 1);
    ASSERT_EQ(LZ4_decompress_safe(reinterpret_cast<const char*>(same.packedmask), reinterpret_cast<char*>(mask.data()),
                                  same.packedsize, KT_DELTAMASKSIZE),
              KT_DELTAMASKSIZE);
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 0), KT_DELTAMASKSIZE);
    ASSERT_EQ(ktApplyDelta(out.data(), base.data(), &same), 0);
    EXPECT_TRUE(out == base);
    ktFreeDelta(&same);

    // Ten tics later: the delta rebuilds the new image from the old.
    for (int32_t t = 0; t < 10; t++) stepsectoranimations();
    gameplayers[0].x += 5;
    ktTakeSnapshot();
    const std::vector<uint8_t> later(ktSnapshotImage, ktSnapshotImage + KT_SNAPSHOTSIZE);
    snapshot_delta_t delta;
    ASSERT_EQ(ktMakeDelta(later.data(), base.data(), &delta), 0);
    EXPECT_GT(delta.count, 0);
    EXPECT_LT(delta.count, 200);
    // The statistic is the delta's size without making one: the packed mask plus the changed
    // bytes.
    EXPECT_EQ(ktDeltaStats(later.data(), base.data()), delta.packedsize + delta.count);
    ASSERT_EQ(ktApplyDelta(out.data(), base.data(), &delta), 0);
    EXPECT_TRUE(out == later);
    // A damaged mask, or one that names more bytes than the delta has.
    std::vector<uint8_t> before = out;
    // A shallow copy that shares the delta's buffers, so only the delta itself is freed at the
    // end.
    snapshot_delta_t damaged = delta;
    damaged.packedsize = delta.packedsize / 2;
    EXPECT_EQ(ktApplyDelta(out.data(), base.data(), &damaged), -1);
    damaged = delta;
    // The mask now names one byte more than the count allows, and the apply must refuse without
    // touching the output.
    damaged.count = delta.count - 1;
    EXPECT_EQ(ktApplyDelta(out.data(), base.data(), &damaged), -1);
    EXPECT_TRUE(out == before);
    ktFreeDelta(&delta);
}

// The seeds of the snapshot fuzz target: the running level packed (form 0)
// and a few patches to the target's own base image (form 1).
TEST_F(Snapshot, DISABLED_WritesFuzzSeeds) {
    // The DISABLED_ prefix keeps this out of a normal run, since it writes into the source tree;
    // it has to be asked for explicitly.
    const std::string root = KOVO_SOURCE_DIR;
    runninglevel();
    ktTakeSnapshot();
    uint8_t* packed = ktPackSnapshot();
    ASSERT_NE(packed, nullptr);
    const uint32_t n = uint32_t(packed[0] | packed[1] << 8 | packed[2] << 16 | uint32_t(packed[3]) << 24);
    // The first byte is the form, here 0, and the data follows without its 4-byte length.
    std::vector<uint8_t> seed(1 + n, 0);
    std::memcpy(seed.data() + 1, packed + 4, n);
    std::free(packed);
    ASSERT_TRUE(support::writefuzzseed(root, "snapshot", "running", seed));
    // Patches: the sector count, a sprite's list link, a script flag, a trailing byte.
    auto patch = [](std::vector<uint8_t>& s, uint32_t at, uint8_t v) {
        // A patch is five bytes: the image offset, low byte first, and the new value of that one
        // byte.
        for (int k = 0; k < 4; k++) s.push_back(uint8_t(at >> (8 * k)));
        s.push_back(v);
    };
    std::vector<uint8_t> patches = {1};
    patch(patches, 524290, 0);
    // Sprite 3's link gets 3 as its low byte, aiming the list at the sprite itself.
    patch(patches, 1714184 + 2 * 3, 3);
    patch(patches, 1797884 + 2, 1);
    patch(patches, KT_SNAPSHOTSIZE - 1, 1);
    ASSERT_TRUE(support::writefuzzseed(root, "snapshot", "patches", patches));
    ASSERT_TRUE(support::writefuzzseed(root, "snapshot", "unchanged", {1}));
}

}  // namespace
