// Tracing and line of sight: the first thing a ray hits, the nearest tagged
// sector, wall or sprite in reach, and whether two points see each other.
#pragma once
#include <cstdint>

#include "engine/geometry.h"

// The trace settings and the results of findnearesttag: geometry.h.

// The first ceiling, floor, wall or sprite on the unbounded ray from (x, y, z)
// along (vx, vy, vz); walls and portals are tested against the low half of
// cliptype, sprites against the high half. 0, or -1 for a bad sector; the hit
// numbers are -1 when nothing of that kind was hit.
int32_t traceray(int32_t x, int32_t y, int32_t z, int32_t sector, int32_t vx, int32_t vy, int32_t vz,
                 int16_t* hitsector, int16_t* hitwall, int16_t* hitsprite, int32_t* hitx, int32_t* hity,
                 int32_t* hitz, uint32_t cliptype);
// The nearest sector, wall and sprite with a non-zero lotag (tagmask bit 0)
// or hitag (bit 1) within range in the direction of the angle, into the
// tagfound globals. The four slots are not used. Always 0.
int32_t findnearesttag(int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle, int16_t* unused1,
                       int16_t* unused2, int16_t* unused3, int32_t* unused4, int32_t range, int32_t tagmask);
// 1 when nothing blocks the segment between the two points, else 0.
int32_t lineofsight(int32_t x1, int32_t y1, int32_t z1, int32_t sector1, int32_t x2, int32_t y2, int32_t z2,
                    int32_t sector2);
