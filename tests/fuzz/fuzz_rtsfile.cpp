// Feeds arbitrary bytes to the RTS lump reader as a file, then fetches,
// measures and names every lump it accepted.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "game/rts.h"
#include "platform/cache.h"
#include "platform/groupfile.h"
#include "tests/fuzz/fuzzwork.h"
#include "tests/support/support.h"

namespace {

using fuzz::check;
using fuzz::InWorkDir;
using fuzz::startdir;
using fuzz::workdir;
std::vector<uint8_t> cachememory;

// Fetched lumps stay pinned until the reset: at most 16 of them, each small
// enough that they all fit the cache together.
constexpr int32_t kMaxFetched = 16;
constexpr int32_t kMaxLump = 65536;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::startworkdir();
    cachememory.assign(size_t(kMaxFetched + 1) * kMaxLump * 2, 0);
    initcache(cachememory.data(), int32_t(cachememory.size()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (chdir(workdir->path().c_str()) != 0) std::abort();
    check(support::writefile(workdir->file("fuzz.rts"), std::vector<uint8_t>(data, data + size)));
    RTS_Startup("fuzz.rts");
    check(numlumps >= 0);
    for (int32_t k = -1, fetched = 0; k < RTS_SoundCount() && fetched < kMaxFetched; k++) {
        int32_t length = RTS_SoundLength(k);
        check(length >= 0 && int64_t(length) <= int64_t(size));
        check(RTS_GetSoundName(k) != nullptr);
        if (length > kMaxLump) continue;
        const uint8_t* lump = RTS_GetSound(k);
        check(lump != nullptr);
        fetched++;
        volatile uint8_t sum = 0;
        for (int32_t i = 0; i < length; i++) sum = uint8_t(sum + lump[i]);
    }
    check(RTS_GetSound(RTS_SoundCount()) == nullptr);
    check(RTS_GetSound(-2) == nullptr);
    RTS_Reset();
    if (chdir(startdir.c_str()) != 0) std::abort();
    return 0;
}
