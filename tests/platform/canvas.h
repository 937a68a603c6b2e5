// A decoder destination with sentinel pixels right of and below it, so
// stores outside the destination show.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/picture.h"

constexpr uint32_t SENTINEL = 0x12345678u;

struct canvas {
    int32_t width, height, stride;
    std::vector<uint32_t> pixels;
    canvas(int32_t w, int32_t h) : width(w), height(h), stride(w + 2), pixels(size_t(stride) * (h + 1), SENTINEL) {}
    uint32_t at(int32_t x, int32_t y) const { return pixels[size_t(stride) * y + x]; }
    int32_t decode(const std::vector<uint8_t>& data) {
        return picdecode(data.data(), int32_t(data.size()), pixels.data(), stride * 4, width, height);
    }
    // True when nothing outside the destination changed.
    bool borderclean() const {
        for (size_t i = 0; i < pixels.size(); i++)
            if ((int32_t(i % stride) >= width || int32_t(i / stride) >= height) && pixels[i] != SENTINEL) return false;
        return true;
    }
    // The destination's pixels row by row.
    std::vector<uint32_t> inside() const {
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < height; y++)
            for (int32_t x = 0; x < width; x++) out.push_back(at(x, y));
        return out;
    }
};
