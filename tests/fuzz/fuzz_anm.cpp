// Feeds arbitrary bytes to the ANM decoder and decodes every frame it
// names, forward, then one frame back from the start.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/anim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return 0;
    std::vector<uint8_t> file(data, data + size);
    if (anmopen(file.data(), int32_t(file.size())) != 0) {
        anmclose();
        return 0;
    }
    int32_t frames = anmframecount();
    if (frames > 300) frames = 300;
    volatile uint8_t sum = 0;
    for (int32_t i = 1; i <= frames; i++) {
        const uint8_t* frame = anmdrawframe(i);
        if (!frame) break;
        sum = uint8_t(sum + frame[i * 211 % ANMFRAMEBYTES]);
    }
    if (frames > 1) anmdrawframe(1);
    anmclose();
    return 0;
}
