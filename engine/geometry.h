// PLACEHOLDER until the geometry queries are built: point-in-sector and the
// sector searches over flat planes, with the real module's interface.
// Replaced by the real module.
#pragma once
#include <cstdint>

// 1 when (x, y) lies inside the sector, 0 outside, -1 for a bad sector.
int32_t pointinsector(int32_t x, int32_t y, int32_t sector);
// Keeps *sector when it holds the point, else searches its neighbours, then
// every sector from the last down; -1 when none holds it.
void findsector(int32_t x, int32_t y, int16_t* sector);
// The same, also requiring ceiling <= z <= floor.
void findsectorz(int32_t x, int32_t y, int32_t z, int16_t* sector);
