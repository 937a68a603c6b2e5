// The body the picture fuzz targets share: decodes the input with one
// decoder into a destination framed by sentinel pixels, and traps when any
// store lands outside it. The input also goes through picgetsize and
// picdecode with a destination of the picture's own size (bounded).
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/picture.h"

namespace picturefuzz {

constexpr uint32_t SENTINEL = 0xA5C3E187u;

inline void decodeframed(int32_t (*decoder)(const uint8_t*, int32_t, const picdest&), const uint8_t* data,
                         int32_t size, int32_t width, int32_t height) {
    const int32_t stride = width + 5;
    std::vector<uint32_t> pixels(size_t(stride) * size_t(height + 2), SENTINEL);
    picdest dest = makepicdest(pixels.data() + stride, stride * 4, width, height);
    int32_t result = decoder ? decoder(data, size, dest)
                             : picdecode(data, size, pixels.data() + stride, stride * 4, width, height);
    if (result != 0 && result != -1) __builtin_trap();
    for (size_t i = 0; i < pixels.size(); i++) {
        int64_t y = int64_t(i / size_t(stride)) - 1, x = int64_t(i % size_t(stride));
        if ((y < 0 || y >= height || x >= width) && pixels[i] != SENTINEL) __builtin_trap();
    }
}

inline int run(int32_t (*decoder)(const uint8_t*, int32_t, const picdest&), const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    const int32_t n = int32_t(size);
    decodeframed(decoder, data, n, 61, 47);
    int32_t width = 0, height = 0;
    picgetsize(data, n, &width, &height);
    if (width > 0 && height > 0) decodeframed(nullptr, data, n, std::min(width, 300), std::min(height, 300));
    return 0;
}

}  // namespace picturefuzz
