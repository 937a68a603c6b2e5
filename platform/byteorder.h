// Little-endian fields of files and packets, read and written byte by byte.
#pragma once
#include <cstdint>

// Shifts bytes into place, so host byte order and pointer alignment do not matter: 34 12 (hex)
// reads as 0x1234.
inline uint16_t getleu16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline int16_t getle16(const uint8_t* p) { return int16_t(getleu16(p)); }
inline uint32_t getleu32(const uint8_t* p) {
    // Widened before shifting, so a top byte of 0x80 or more cannot overflow an int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int32_t getle32(const uint8_t* p) { return int32_t(getleu32(p)); }

inline void putle16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void putle32(uint8_t* p, uint32_t v) {
    putle16(p, uint16_t(v));
    putle16(p + 2, uint16_t(v >> 16));
}
