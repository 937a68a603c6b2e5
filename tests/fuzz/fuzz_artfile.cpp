// Feeds arbitrary bytes to the tile loader as an ART file and to the voxel
// loader as a KVX file, then fetches, copies and rotates what loaded.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "engine/tiles.h"
#include "tests/fuzz/fuzzwork.h"
#include "tests/support/support.h"

namespace {

using fuzz::check;
using fuzz::InWorkDir;
using fuzz::startdir;
using fuzz::workdir;

// Pinned voxel levels stay small and tiles stay well inside the 1.2 MB
// cache, so that no fetch can find the cache all pinned.
constexpr size_t kMaxKvx = 65536;
constexpr int32_t kMaxFetchedTile = 262144;
constexpr int32_t kMaxFetches = 600;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::startworkdir();
    settilememoryquery([]() -> uint64_t { return 2000000; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InWorkDir here;
    std::vector<uint8_t> bytes(data, data + size);
    if (!support::writefile("tiles000.art", bytes)) return 0;
    if (loadpics() == 0) {
        check(artfilecount == 1);
        int32_t fetched = 0, first = -1, second = -1;
        for (int32_t t = 0; t < MAXTILES && fetched < kMaxFetches; t++) {
            int32_t w = tilewidths[t], h = tileheights[t];
            check(w >= 0 && h >= 0);
            if (w < 1 || h < 1 || w * h > kMaxFetchedTile) continue;
            check(tilehaspixels(t) == 1);
            check(tilepixels[t] != nullptr);
            fetched++;
            if (first < 0)
                first = t;
            else if (second < 0)
                second = t;
        }
        if (first >= 0 && second >= 0) {
            copytilerect(first, int32_t(size), -int32_t(size) / 3, 300, 300, second, -7, 5);
            copytilerect(second, 1, 1, 2, 2, first, tilewidths[first] - 1, tileheights[first] - 1);
        }
        // A square no larger than the fetched tile, so that it stays within
        // the bound above while that tile is pinned.
        if (first >= 0) {
            const int32_t side = std::min(tilewidths[first], tileheights[first]);
            if (makescratchtile(side, side)) rotatescratchtile();
        }
    }
    if (size <= kMaxKvx && support::writefile("voxel.kvx", bytes)) {
        if (loadkvxfile("voxel.kvx") == 0) check(voxelmips[0][0] != nullptr);
    }
    return 0;
}
