// Feeds arbitrary bytes to the palette loader as "palette.dat", then
// searches, remaps, brightens and fades with whatever loaded.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "engine/palette.h"
#include "tests/fuzz/fuzzwork.h"
#include "tests/support/palettewriter.h"
#include "tests/support/support.h"

namespace {

using fuzz::check;
using fuzz::InWorkDir;
using fuzz::startdir;
using fuzz::workdir;

constexpr palettedisplay kNoDisplay = {
    [](float, float, float) { return -1; },
    [] {},
    [] { return 0; },
    [] {},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::startworkdir([] { freepalettetables(); });
    {
        InWorkDir here;
        if (!support::writetablesfile("tables.dat") || readtablesfile() != 0) std::abort();
    }
    setpalettedisplay(&kNoDisplay);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InWorkDir here;
    std::vector<uint8_t> bytes(data, data + size);
    if (!support::writefile("palette.dat", bytes)) return 0;
    freepalettetables();  // a refused file would leave the last input's tables in place
    readpalettefile();
    if (!palettefileloaded) return 0;
    check(shadecount >= 1 && shadecount <= 256 && palettemaps[0] && blendtable);
    for (size_t i = 0; i + 2 < size && i < 300; i += 3) {
        int32_t c = nearestcolor(data[i], data[i + 1] - 64, data[i + 2] & 63);
        check(c >= 0 && c < 256);
    }
    makepaletteremap(data[0], data + 770);  // a loaded file is longer than 770 + 256 bytes
    makepaletteremap(0, data);
    applybrightness(data[1], data, data[2]);
    fadepalette(data[3], data[4], data[5], data[6]);
    return 0;
}
