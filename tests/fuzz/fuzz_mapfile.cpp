// Feeds arbitrary bytes to the map loader, as the current and as the old
// formats, and saves whatever loads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unistd.h>

#include "engine/mapfile.h"
#include "engine/world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int32_t x, y, z;
    int16_t angle, sector;
    for (bool old : {false, true}) {
        if (loadmapmemory(data, size, old, "fuzz", &x, &y, &z, &angle, &sector) != 0) continue;
        // A loaded world must be one the writer can walk.
        static const std::string path = "/tmp/fuzz_mapfile_" + std::to_string(getpid()) + ".map";
        savemapfile(path.c_str(), &x, &y, &z, &angle, &sector);
        unlink(path.c_str());
    }
    return 0;
}
