// IVF files of VP8 frames for the intro video's tests and fuzz seeds,
// encoded here with libvpx's encoder.
#pragma once
#include <cstdint>
#include <vector>

namespace support {

// One picture to encode: Y, U and V of every texel, as functions of x and y.
struct yuvpicture {
    int32_t width = 0, height = 0;
    uint8_t (*y)(int32_t x, int32_t y) = nullptr;
    uint8_t (*u)(int32_t x, int32_t y) = nullptr;
    uint8_t (*v)(int32_t x, int32_t y) = nullptr;
};

// The compressed VP8 frames of the pictures, each a key frame when keyframes
// is set (so a stream may change size between them); empty when the encoder
// fails.
std::vector<std::vector<uint8_t>> encodevp8(const std::vector<yuvpicture>& pictures, bool keyframes = false);

// An IVF file: the 32-byte header ("DKIF", version 0, header size 32,
// "VP80", the size given, rate 40/1, the frame count) and each frame with
// its 12-byte header.
std::vector<uint8_t> makeivf(int32_t width, int32_t height, const std::vector<std::vector<uint8_t>>& frames);

}  // namespace support
