// Writer of RTS sound-lump files: "IWAD", the lump count, the directory
// offset, the lumps' data and a directory of 16-byte entries at the end.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace support {

struct RtsLump {
    std::string name;  // up to 8 characters kept
    std::vector<uint8_t> data;
};

std::vector<uint8_t> makertsfile(const std::vector<RtsLump>& lumps, const char* id = "IWAD");
// Offsets inside a file made by makertsfile, for tests that damage it.
constexpr size_t RTS_COUNTOFFSET = 4;
constexpr size_t RTS_DIROFFSET = 8;
// The size field of entry i of a file's directory.
size_t rtssizefield(const std::vector<uint8_t>& file, int32_t entry);
void putle32(std::vector<uint8_t>& bytes, size_t at, int32_t value);

}  // namespace support
