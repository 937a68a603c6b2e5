// The block helpers of the fixed-point module.
#include "engine/fixedpoint.h"
#include "engine/internal.h"

#include <cstdlib>

// Implements plain loops that copy, swap, fill and ramp memory, plus thin wrappers over the heap
// calls. Each loop walks upwards and does nothing for a count of zero or less.
void copybytes(const void* source, void* destination, int32_t count) {
    const uint8_t* s = static_cast<const uint8_t*>(source);
    uint8_t* d = static_cast<uint8_t*>(destination);
    for (int32_t i = 0; i < count; i++) d[i] = s[i];
}

// The source pointer names the last byte to read from, so the count - 1 bytes before it must be
// readable.
void copybytesreversed(uint8_t* destination, const uint8_t* source, int32_t count) {
    for (int32_t i = 0; i < count; i++) destination[i] = *(source - i);
}

void copywords(int32_t* destination, const int32_t* source, int32_t count) {
    for (int32_t i = 0; i < count; i++) destination[i] = source[i];
}

void swapwords(int32_t* p, int32_t* q, int32_t count) {
    for (int32_t i = 0; i < count; i++) swapint32(p + i, q + i);
}

void fillwords(int32_t* values, int32_t count, int32_t v) {
    for (int32_t i = 0; i < count; i++) values[i] = v;
}

// A count need not be a multiple of 4: 0x04030201 over 6 bytes writes 1, 2, 3, 4, 1, 2.
void fillpattern(uint8_t* buffer, int32_t count, int32_t v) {
    for (int32_t i = 0; i < count; i++) buffer[i] = uint8_t(uint32_t(v) >> (8 * (i & 3)));
}

void ramp16(int16_t* values, int32_t count, int32_t start, int32_t step) {
    // Unsigned addition lets the sum wrap without undefined behaviour. Start 65536 with step 32768
    // yields 1, 1, 2, 2.
    uint32_t v = uint32_t(start);
    for (int32_t i = 0; i < count; i++, v += uint32_t(step)) values[i] = int16_t(int32_t(v) >> 16);
}

void ramp32(int32_t* values, int32_t count, int32_t start, int32_t step) {
    uint32_t v = uint32_t(start);
    for (int32_t i = 0; i < count; i++, v += uint32_t(step)) values[i] = int32_t(v) >> 16;
}

void* allocblock(size_t size) { return std::malloc(size); }
void freeblock(void* block) { std::free(block); }
