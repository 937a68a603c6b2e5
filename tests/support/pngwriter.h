// A writer of 8-bit paletted PNG files (deflate in the fixed code, with
// matches along rows and columns), for golden frames and for saving
// rendered frames that differ from what a test expects.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace support {

// The PNG bytes of width x height palette indices (rows pitch bytes apart)
// with a palette of 256 colours of 8-bit red, green, blue.
std::vector<uint8_t> pngfile(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                             const uint8_t palette[768]);
bool writepng(const std::string& path, const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
              const uint8_t palette[768]);

}  // namespace support
