// Feeds arbitrary bytes to the demo reader as a demo file: the header with
// its checks, then every segment's blocks and the next segment header, as
// playback reads them.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/demo.h"
#include "game/scriptwords.h"
#include "platform/blockstream.h"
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
// Room for DEMOBUFFERRECORDS records of 12 bytes, the most one group read below may fill.
uint8_t buffer[DEMOBUFFERRECORDS * 12];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::startworkdir();
    cachememory.assign(size_t(1) << 20, 0);
    // The cache works inside this vector, so it must not be resized after this call.
    initcache(cachememory.data(), int32_t(cachememory.size()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (chdir(workdir->path().c_str()) != 0) std::abort();
    scriptversion = 13;
    check(support::writefile(workdir->file("demo1.dmo"), std::vector<uint8_t>(data, data + size)));
    const int32_t handle = grpopen("demo1.dmo", 0);
    check(handle >= 0);
    demoheader h{};
    bool first = true;
    // Only the first header is read with first set. A segment with no records goes straight on to
    // the next header, and 64 segments bound the run.
    for (int32_t segment = 0; segment < 64; segment++, first = false) {
        if (readdemoheader(handle, &h, first, nullptr, 0) != 0) break;
        // These checks come before the divisions below: players is not zero, and recordcount
        // splits into whole tics.
        check(h.players >= 1 && h.players <= 16 && h.recordcount >= 0 && h.recordcount % h.players == 0);
        check(std::memchr(h.usermap, 0, sizeof h.usermap) != nullptr);
        for (const auto& name : h.playernames) check(std::memchr(name, 0, sizeof name) != nullptr);
        // One item is a tic of all players, so rounding down keeps most * players records within
        // the buffer. With 3 players, 30 records make 10 tics.
        const int32_t most = DEMOBUFFERRECORDS / h.players;
        bool damaged = false;
        for (int32_t left = h.recordcount / h.players; left > 0 && !damaged;) {
            const int32_t tics = left < most ? left : most;
            // An item is at most 12 * 16 = 192 bytes, and for items this small the result counts
            // items, not bytes. Any other count ends the whole file, since the next header can't
            // be found after a broken block.
            damaged = readcompressedgroup(buffer, 12 * h.players, tics, handle) != tics;
            left -= tics;
        }
        if (damaged) break;
    }
    grpclose(handle);
    // The demo was opened by a relative name, so the work folder is left only after the handle is
    // closed.
    if (chdir(startdir.c_str()) != 0) std::abort();
    return 0;
}
