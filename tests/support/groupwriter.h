// Writers of group files and ZIP archives for tests and sample data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace support {

// One file of a group: a name of at most 12 characters (longer names are cut) and its bytes.
struct GroupEntry {
    std::string name;
    std::vector<uint8_t> data;
};

// The bytes of a group file holding the entries in order.
std::vector<uint8_t> makegroupfile(const std::vector<GroupEntry>& entries);
// Writes a group file whole; false on failure.
bool writegroupfile(const std::string& path, const std::vector<GroupEntry>& entries);

// One file of a ZIP archive. With method 0 the data is stored; with any other method,
// packed holds the compressed bytes (raw deflate for method 8) and data the original.
struct ZipEntry {
    std::string name;
    std::vector<uint8_t> data;
    uint16_t method = 0;
    std::vector<uint8_t> packed;
    bool datadescriptor = false;  // sizes and CRC after the data, zero in the local header
};

// The bytes of a ZIP archive: local headers and data, central directory, end record with
// the given comment.
std::vector<uint8_t> makezipfile(const std::vector<ZipEntry>& entries, const std::string& comment = "");

}  // namespace support
