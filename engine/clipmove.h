// Clipped movement: moving a point through the world against walls, height
// steps and blocking sprites, sliding along what it meets, and pushing a
// point out of walls it overlaps.
#pragma once
#include <cstdint>

// Clip masks: the low 16 bits are tested against a wall's cstat, the high 16
// bits against a sprite's.
constexpr uint32_t CLIPMASK_MOVE = 0x00010001;
constexpr uint32_t CLIPMASK_TRACE = 0x01000040;
// The most clip lines one move considers; further ones are dropped.
constexpr int32_t MAXCLIPLINES = 1024;

// Moves (x, y) by (xvel >> 14, yvel >> 14) as far as the world allows,
// sliding up to three times, and updates the sector. Returns the 16-bit hit
// code of the first thing met, sign-extended (kind in code & 0xC000), or 0.
// ceildist is not used: the ceiling clearance is always 1024.
int32_t moveclipped(int32_t* x, int32_t* y, int32_t* z, int16_t* sector, int32_t xvel, int32_t yvel, int32_t walldist,
                    int32_t ceildist, int32_t floordist, uint32_t cliptype);
// Pushes a point that overlaps walls back out of them. 0 when nothing moved
// or the point was freed, -1 for a bad sector or a point that stays stuck.
int32_t pushawayfromwalls(int32_t* x, int32_t* y, int32_t* z, int16_t* sector, int32_t walldist, int32_t ceildist,
                          int32_t floordist);

// Where the ray from (x, y, z) along (vx, vy, vz) meets the segment from
// (x1, y1) to (x2, y2), the ray unbounded at its far end; 0 when it doesn't.
int32_t raymeetsline(int32_t x, int32_t y, int32_t z, int32_t vx, int32_t vy, int32_t vz, int32_t x1, int32_t y1,
                     int32_t x2, int32_t y2, int32_t* ix, int32_t* iy, int32_t* iz);
