// Feeds arbitrary bytes to the savegame reader as a slot's file: the whole
// load into staging with its checks, and the header the menus read.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/gamerecords.h"
#include "game/savegame.h"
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::startworkdir();
    cachememory.assign(size_t(1) << 20, 0);
    initcache(cachememory.data(), int32_t(cachememory.size()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (chdir(workdir->path().c_str()) != 0) std::abort();
    // The first byte picks the edition the game runs with.
    scriptversion = size && (data[0] & 1) ? 14 : 13;
    networkplayers = 1;
    check(support::writefile(workdir->file("game0_0.sav"), std::vector<uint8_t>(data, data + size)));
    const int32_t handle = grpopen("game0_0.sav", 0);
    check(handle >= 0);
    savestageptr stage;
    char message[96];
    const saveload result = stagesavegame(handle, &stage, message, sizeof message);
    grpclose(handle);
    check((result == saveload::ok) == bool(stage));
    if (stage) {
        const saveheader& h = stagedheader(*stage);
        check(std::memchr(h.name, 0, sizeof h.name) && std::memchr(h.usermap, 0, sizeof h.usermap));
        check(h.playercount == 1);
    }
    saveheader header{};
    const int32_t r = readsaveheader(0, &header);
    check(r == 0 || r == 1 || r == 2);
    if (r == 0) check(std::memchr(header.name, 0, sizeof header.name) != nullptr);
    if (chdir(startdir.c_str()) != 0) std::abort();
    return 0;
}
