// Forcing a file's CRC-32 by four appended bytes.
#include "tests/support/crcforce.h"

#include "platform/crc.h"

namespace support {

// Runs the reflected CRC register back from the wanted final state: each
// step's table entry is the one whose top byte matches, and the indices
// found, combined with the state after the data, are the bytes to append.
void crc32trailer(uint32_t crc, uint32_t target, uint8_t out[4]) {
    crc32maketable();
    uint32_t state = target ^ 0xFFFFFFFFu;
    for (int step = 0; step < 4; step++) {
        uint32_t index = 0;
        while ((crc32table[index] >> 24) != (state >> 24)) index++;
        state = ((state ^ crc32table[index]) << 8) | index;
    }
    state ^= crc ^ 0xFFFFFFFFu;
    for (int i = 0; i < 4; i++) out[i] = uint8_t(state >> (8 * i));
}

void appendcrc32trailer(std::vector<uint8_t>& data, uint32_t target) {
    crc32maketable();
    uint8_t trailer[4];
    crc32trailer(crc32buffer(data.data(), data.size()), target, trailer);
    data.insert(data.end(), trailer, trailer + 4);
}

}  // namespace support
