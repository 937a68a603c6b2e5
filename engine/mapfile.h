// Map files: a level's start position and its sector, wall and sprite
// tables, read into the world (versions 7 and 8, and 5 and 6 converted)
// and written from it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/world.h"

// The version of the last map read or written: mapfileversion (world.h).

// Reads a version 7 or 8 map into the world and the start position into
// the caller's variables. 0 on success; -1 when the file can't be opened or
// is malformed (counts over the limits, truncated, bad indices or loops, a
// start in no sector); -2 for another version. On failure the world and the
// caller's variables are unchanged. A last name byte of 0xFF (or
// firstgrouponly) restricts the lookup to the first group file.
int32_t loadmapfile(const char* name, int32_t firstgrouponly, int32_t* x, int32_t* y, int32_t* z, int16_t* angle,
                    int16_t* sector);
// Why the last map load failed, when the file was found but is damaged or of
// another version; empty when it loaded or was not found.
const char* mapfileerror();
// The same for versions 5 and 6 (-2 for any other version).
int32_t loadoldmapfile(const char* name, int32_t firstgrouponly, int32_t* x, int32_t* y, int32_t* z,
                       int16_t* angle, int16_t* sector);
// The same over a whole file's bytes in memory; oldversions selects 5 and
// 6 instead of 7 and 8; name only labels the messages.
int32_t loadmapmemory(const uint8_t* data, size_t size, bool oldversions, const char* name, int32_t* x, int32_t* y,
                      int32_t* z, int16_t* angle, int16_t* sector);

// Writes the world and the start position as a version 7 map (8 when the
// counts need it), whole: a new file, then renamed over the old one.
// 0, or -1 when the file can't be written.
int32_t savemapfile(const char* name, const int32_t* x, const int32_t* y, const int32_t* z, const int16_t* angle,
                    const int16_t* sector);
