// Writer of RTS sound-lump files.
#include "tests/support/rtswriter.h"

#include <algorithm>
#include <cstring>

namespace support {

// Builds an RTS image in one growing byte vector: a zeroed 12-byte header, the lump data back to
// back, then the directory. Each lump's start is noted while its data is appended, because the
// directory that needs it comes last. Count and directory offset are patched into the header
// afterwards, and a field written past the end grows the vector.
void putle32(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
    if (bytes.size() < at + 4) bytes.resize(at + 4);
    for (int i = 0; i < 4; i++) bytes[at + size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
}

std::vector<uint8_t> makertsfile(const std::vector<RtsLump>& lumps, const char* id) {
    std::vector<uint8_t> out(12, 0);
    std::memcpy(out.data(), id, std::min<size_t>(4, std::strlen(id)));
    std::vector<int32_t> positions;
    for (const RtsLump& l : lumps) {
        positions.push_back(int32_t(out.size()));
        out.insert(out.end(), l.data.begin(), l.data.end());
    }
    putle32(out, RTS_COUNTOFFSET, int32_t(lumps.size()));
    putle32(out, RTS_DIROFFSET, int32_t(out.size()));
    for (size_t i = 0; i < lumps.size(); i++) {
        size_t at = out.size();
        putle32(out, at, positions[i]);
        putle32(out, at + 4, int32_t(lumps[i].data.size()));
        out.resize(at + 16, 0);
        std::memcpy(&out[at + 8], lumps[i].name.data(), std::min<size_t>(8, lumps[i].name.size()));
    }
    return out;
}

// With the directory at 20, entry 1 gives 20 + 16 + 4 = 40.
size_t rtssizefield(const std::vector<uint8_t>& file, int32_t entry) {
    uint32_t dir = uint32_t(file[8]) | uint32_t(file[9]) << 8 | uint32_t(file[10]) << 16 | uint32_t(file[11]) << 24;
    return size_t(dir) + 16 * size_t(entry) + 4;
}

}  // namespace support
