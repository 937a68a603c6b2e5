// Forcing a file's CRC-32: the four bytes that, appended to data, make its
// CRC-32 any chosen value.
#pragma once
#include <cstdint>
#include <vector>

namespace support {

// The four bytes to append to data whose CRC-32 is crc so that the CRC-32
// of data and bytes together is target.
void crc32trailer(uint32_t crc, uint32_t target, uint8_t out[4]);
// Appends those four bytes to data.
void appendcrc32trailer(std::vector<uint8_t>& data, uint32_t target);

}  // namespace support
