// The paletted PNG writer.
#include "tests/support/pngwriter.h"

#include <algorithm>

#include "platform/crc.h"
#include "tests/support/support.h"

namespace support {

namespace {

void putbe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void chunk(std::vector<uint8_t>& out, const char type[5], const std::vector<uint8_t>& data) {
    putbe32(out, uint32_t(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    putbe32(out, crc32buffer(body.data(), body.size()));
}

}  // namespace

std::vector<uint8_t> pngfile(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                             const uint8_t palette[768]) {
    crc32maketable();
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    putbe32(header, uint32_t(width));
    putbe32(header, uint32_t(height));
    header.insert(header.end(), {8, 3, 0, 0, 0});  // 8 bits, paletted, deflate, no filter, no interlace
    chunk(out, "IHDR", header);
    chunk(out, "PLTE", std::vector<uint8_t>(palette, palette + 768));

    std::vector<uint8_t> raw;
    for (int32_t y = 0; y < height; y++) {
        raw.push_back(0);
        raw.insert(raw.end(), pixels + size_t(y) * size_t(pitch), pixels + size_t(y) * size_t(pitch) + width);
    }
    // A zlib stream of stored blocks.
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t at = 0;
    do {
        size_t n = std::min<size_t>(raw.size() - at, 65535);
        z.push_back(at + n == raw.size() ? 1 : 0);
        put16(z, uint32_t(n));
        put16(z, uint32_t(~n & 0xFFFF));
        z.insert(z.end(), raw.begin() + ptrdiff_t(at), raw.begin() + ptrdiff_t(at + n));
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    putbe32(z, (b << 16) | a);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

bool writepng(const std::string& path, const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
              const uint8_t palette[768]) {
    return writefile(path, pngfile(pixels, width, height, pitch, palette));
}

}  // namespace support
