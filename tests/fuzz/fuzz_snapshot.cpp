// Feeds arbitrary game states to the snapshot loader. Byte 0 bit 0 picks the
// form: 0, the rest is an LZ4 block that must unpack to a whole image; 1, the
// rest is a list of patches (a 32-bit offset and a byte) to the image of the
// sample level taken at start. An image that is restored must be one the
// world can be taken from again and restored once more.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/gamerecords.h"
#include "online/snapshot.h"
#include "tests/fuzz/fuzzwork.h"
#include "tests/support/mapwriter.h"
#include "tools/sampledata.h"

namespace {

using fuzz::check;

std::vector<uint8_t> base;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::startworkdir();
    support::MapData map = support::samplemap();
    spriterecord s{};
    s.x = 1024, s.y = 2048, s.picnum = 1405, s.sector = 0, s.status = 10;
    map.sprites.push_back(s);
    if (support::loadmapbytes(support::encodemap(map, 7)) != 0) std::abort();
    for (gameplayer& p : gameplayers) p.playersprite = p.viewsprite = -1;
    gameplayers[0].playersprite = int16_t(map.sprites.size() - 1);
    ktTakeSnapshot();
    if (ktCheckSnapshot(ktSnapshotImage, nullptr, 0) != 0) std::abort();
    base.assign(ktSnapshotImage, ktSnapshotImage + KT_SNAPSHOTSIZE);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (data[0] & 1) {
        std::memcpy(ktSnapshotImage, base.data(), KT_SNAPSHOTSIZE);
        for (size_t pos = 1; pos + 5 <= size; pos += 5) {
            const uint32_t at = uint32_t(data[pos]) | uint32_t(data[pos + 1]) << 8 | uint32_t(data[pos + 2]) << 16 |
                                uint32_t(data[pos + 3]) << 24;
            ktSnapshotImage[at % KT_SNAPSHOTSIZE] = data[pos + 4];
        }
    } else {
        std::memcpy(ktSnapshotImage, base.data(), KT_SNAPSHOTSIZE);
        if (ktUnpackSnapshotData(data + 1, int32_t(size - 1)) != 0) {
            // Refused: the image is the one it was.
            check(std::memcmp(ktSnapshotImage, base.data(), KT_SNAPSHOTSIZE) == 0);
            return 0;
        }
    }
    // Restoring checks the image first (the check walks every list of the
    // whole image, so it runs once per restore and no more).
    if (ktRestoreSnapshot() == 0) {
        ktTakeSnapshot();
        check(ktRestoreSnapshot() == 0);
    }
    return 0;
}
