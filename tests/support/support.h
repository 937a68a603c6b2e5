// Shared helpers of the tests, the sample-data generator and the benchmarks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace support {

// A fresh directory under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

// Writes bytes to a file whole; returns false on failure.
bool writefile(const std::string& path, const std::vector<uint8_t>& bytes);
bool writefile(const std::string& path, const std::string& text);
// Reads a whole file; empty when it cannot.
std::vector<uint8_t> readfile(const std::string& path);

// Little-endian byte writers for building fixtures.
void put8(std::vector<uint8_t>& out, uint32_t v);
void put16(std::vector<uint8_t>& out, uint32_t v);
void put32(std::vector<uint8_t>& out, uint32_t v);
void putbytes(std::vector<uint8_t>& out, const void* data, size_t size);

}  // namespace support
