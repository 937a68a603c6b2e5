// Map override files (".mhk"): any text loads its good lines or is refused
// cleanly, and leaves every sprite's extras in range of what was read.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine/mapoverride.h"
#include "engine/world.h"
#include "platform/groupfile.h"
#include "tests/fuzz/fuzzinputfile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader's messages would only slow the run down.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(fuzzinputpath("input.mhk"), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    static bool searched = addsearchpath(fuzzinputfolder().c_str()) == 0;
    (void)searched;
    loadspriteoverrides("input.mhk");
    return 0;
}
