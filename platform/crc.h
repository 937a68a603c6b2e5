// CRC-32 (the reflected polynomial of zlib, PNG and ZIP) and MD4.
#pragma once
#include <cstddef>
#include <cstdint>

// The 256-entry CRC table; filled by crc32maketable before any checksum.
extern uint32_t crc32table[256];

// Fills crc32table. Safe to call more than once.
void crc32maketable();
// Starts a running value (all ones).
void crc32reset(uint32_t* value);
// Runs the table over length bytes.
void crc32update(const void* buffer, size_t length, uint32_t* value);
// Inverts the running value in place and returns it.
uint32_t crc32result(uint32_t* value);
// Reset, update and result in one call.
uint32_t crc32buffer(const void* buffer, size_t length);

struct md4context {
    uint32_t state[4];
    uint32_t count[2];  // bit count, low word first
    uint8_t buffer[64];
};

void md4init(md4context* context);
void md4update(md4context* context, const void* data, size_t length);
// Writes the 16-byte digest and clears the context.
void md4final(uint8_t digest[16], md4context* context);
void md4buffer(size_t length, const void* data, uint8_t digest[16]);
