// Times the game-state snapshot on the sample level with two players: take,
// pack, unpack, check and restore, and a delta over ten tics of a moving
// player; prints milliseconds per step, the packed size and the delta size.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/geometry.h"
#include "engine/world.h"
#include "game/gamerecords.h"
#include "online/snapshot.h"
#include "tests/support/enginetables.h"
#include "tests/support/mapwriter.h"
#include "tools/sampledata.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Returns the mean of all runs, not the best one, so a slow first run weighs on the result. The
// count must be above zero because it divides the total.
template <class F>
double timed(int32_t runs, F&& f) {
    const auto start = clock_type::now();
    for (int32_t k = 0; k < runs; k++) f();
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count() / runs;
}

}  // namespace

int main() {
    if (!support::loadenginetables()) return 1;
    support::MapData map = support::samplemap();
    for (int32_t p = 0; p < 2; p++) {
        // The two player sprites go to the end of the list, which is why their indexes are taken
        // below as the size less 2 and less 1.
        spriterecord s{};
        s.x = 1024 + 512 * p, s.y = 2048, s.picnum = 1405, s.sector = 0, s.status = 10;
        map.sprites.push_back(s);
    }
    if (support::loadmapbytes(support::encodemap(map, 7)) != 0) return 1;
    // Clears the sprite links of all players first, so that just the two set next point at a
    // sprite.
    for (gameplayer& p : gameplayers) p.playersprite = p.viewsprite = -1;
    gameplayers[0].playersprite = int16_t(map.sprites.size() - 2);
    gameplayers[1].playersprite = int16_t(map.sprites.size() - 1);

    constexpr int32_t RUNS = 20;
    const double take = timed(RUNS, ktTakeSnapshot);
    uint8_t* packed = nullptr;
    const double pack = timed(RUNS, [&] {
        // Each run releases the buffer of the run before. The first call frees a null pointer,
        // which free accepts, and the last buffer is kept for the unpack step.
        std::free(packed);
        packed = ktPackSnapshot();
    });
    // The first four bytes hold the length of the data after them, lowest byte first. Bytes 10 27
    // 00 00 in hex mean 10000, and the whole buffer is then 10004 bytes long.
    const int32_t size = int32_t(packed[0] | packed[1] << 8 | packed[2] << 16 | packed[3] << 24);
    const double unpack = timed(RUNS, [&] { ktUnpackSnapshot(packed, size + 4); });
    const double check = timed(RUNS, [] { ktCheckSnapshot(ktSnapshotImage, nullptr, 0); });
    const double restore = timed(RUNS, ktRestoreSnapshot);
    std::free(packed);

    // A copy is needed because the next ktTakeSnapshot writes over the image.
    const std::vector<uint8_t> before(ktSnapshotImage, ktSnapshotImage + KT_SNAPSHOTSIZE);
    // Moves the sprite and its player alike and steps the random state, so the delta has real
    // changes to record.
    sprites[gameplayers[0].playersprite].x += 160;
    gameplayers[0].x += 160;
    randomstate = randomstate * 27584621 + 1;
    ktTakeSnapshot();
    snapshot_delta_t delta;
    // The time covers making the delta and freeing it again. One more is made below, outside the
    // timing, to read its sizes.
    const double make = timed(RUNS, [&] {
        ktMakeDelta(ktSnapshotImage, before.data(), &delta);
        ktFreeDelta(&delta);
    });
    ktMakeDelta(ktSnapshotImage, before.data(), &delta);
    std::printf("snapshot image: %d bytes, packed %d bytes (%.1f%%)\n", int(KT_SNAPSHOTSIZE), int(size),
                100.0 * size / KT_SNAPSHOTSIZE);
    std::printf("take %.2f ms, pack %.2f ms, unpack %.2f ms, check %.2f ms, restore (check included) %.2f ms\n", take,
                pack, unpack, check, restore);
    std::printf("delta of a moved player: mask packed %d bytes, %d changed bytes, made in %.2f ms\n",
                int(delta.packedsize), int(delta.count), make);
    ktFreeDelta(&delta);
    return 0;
}
