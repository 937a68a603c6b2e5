// Geometry queries over the world: plane heights and slopes, point in sector
// and sector searches, wall helpers, the nearest ceiling and floor around a
// point, angles, rotation, the engine's random numbers, and the working
// sector list and sprite footprints that the movement and trace queries share.
#pragma once
#include <cstdint>

#include "engine/world.h"

// Hit codes: what a query found, as a 16-bit value.
constexpr int32_t HIT_SECTOR = 16384;  // + sector
constexpr int32_t HIT_WALL = 32768;    // + wall
constexpr int32_t HIT_SPRITE = 49152;  // + sprite

// State of enginerandom.
extern uint32_t randomstate;

// Ceiling and floor z of a sector at (x, y), slopes included. A sector
// outside 0..sectorcount-1 gives ceiling -2^31 and floor 2^31-1.
void planeheightsat(int32_t sector, int32_t x, int32_t y, int32_t* ceilz, int32_t* floorz);
int32_t ceilingheightat(int32_t sector, int32_t x, int32_t y);
int32_t floorheightat(int32_t sector, int32_t x, int32_t y);
// Slopes the plane so that it passes through (x, y, z); nothing for a point
// on the first wall's line or a bad sector.
void tiltceilingto(int32_t sector, int32_t x, int32_t y, int32_t z);
void tiltfloorto(int32_t sector, int32_t x, int32_t y, int32_t z);

// 1 when (x, y) lies inside the sector, 0 outside, -1 for a bad sector.
int32_t pointinsector(int32_t x, int32_t y, int32_t sector);
// Keeps *sector when it holds the point, else searches its neighbours, then
// every sector from the last down; -1 when none holds it.
void findsector(int32_t x, int32_t y, int16_t* sector);
// The same, also requiring ceiling <= z <= floor at (x, y).
void findsectorz(int32_t x, int32_t y, int32_t z, int16_t* sector);
// The sector that owns a wall; -1 for a wall outside 0..wallcount-1.
int32_t findwallsector(int32_t wall);
// The neighbour whose floor (usefloor 1) or ceiling is nearest to z below it
// (below 1) or above it; -1 when there is none.
int32_t adjacentsectorz(int32_t sector, int32_t z, int32_t usefloor, int32_t below);
// The wall whose nextpoint is this one (the wall itself when none is).
int32_t previouswall(int32_t wall);
// Moves a wall's start point and every start point joined to it.
void movewallpoint(int32_t wall, int32_t x, int32_t y);
// Whether the square of half-size r around (x, y) crosses the segment: 0 no,
// 1 with the centre on the front side ((y - y1) * dx >= (x - x1) * dy), 2 on the back.
int32_t boxtouchesline(int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r);
int32_t boxtoucheswall(int32_t x, int32_t y, int32_t wall, int32_t r);
// 1 when the segment's bounding box overlaps the square of half-size r around
// (cx, cy) and the square reaches behind the segment's line.
int32_t squarecrossesline(int32_t cx, int32_t cy, int32_t r, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Nearest ceiling and floor around (x, y, z) within walldist, through open
// portals and over blocking sprites, with what they belong to as hit codes
// (-1 both, ceiling -2^31 and floor 2^31-1 for a bad sector). cliptype is not used.
void findzbounds(int32_t x, int32_t y, int32_t z, int32_t sector, int32_t* ceilz, int32_t* ceilhit, int32_t* floorz,
                 int32_t* floorhit, int32_t walldist, uint32_t cliptype);

// Angle 0..2047 of the vector (dx, dy).
int32_t vectorangle(int32_t dx, int32_t dy);
// (x, y) rotated about (cx, cy) by the angle.
void rotatexy(int32_t cx, int32_t cy, int32_t x, int32_t y, int32_t angle, int32_t* outx, int32_t* outy);
// The engine's pseudo-random numbers, 0..65535.
int32_t enginerandom();

// Number of the wall's loop in the sector (0 first); -1 when the wall isn't the sector's.
int32_t wallloopindex(int32_t sector, int32_t wall);
// Reorders the sector's walls so that the wall comes first (its loop first,
// starting at it); nothing when the wall isn't the sector's or the wall table has no room.
void makefirstwall(int32_t sector, int32_t wall);

// The working sector list of findzbounds, moveclipped, pushawayfromwalls,
// traceray, findnearesttag and lineofsight; none of them may run inside
// another. Once full it takes no more sectors.
constexpr int32_t MAXSECTORLIST = 1024;
extern int16_t sectorlist[MAXSECTORLIST];
extern int32_t sectorlistcount;
// Empties the list and puts the sector in it.
void startsectorlist(int32_t sector);
// Adds a sector that is not listed yet, while there is room.
void addtosectorlist(int32_t sector);
// 1 when the sector is listed.
int32_t sectorlisted(int32_t sector);

// Sprite footprints shared by the collision and trace queries.
// Top and bottom z of a face or wall sprite.
void spritezextent(const spriterecord& sprite, int32_t* top, int32_t* bottom);
// The segment a wall sprite stands on.
void wallspriteline(const spriterecord& sprite, int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2);
// The four corners A, B, C, D of a floor sprite.
void floorspritecorners(const spriterecord& sprite, int32_t cx[4], int32_t cy[4]);
// Pushes a floor sprite's corners outwards by about distance along its diagonals.
void widenfloorsprite(int32_t cx[4], int32_t cy[4], int32_t angle, int32_t distance);
// 1 when the origin lies inside the quadrilateral of corners given relative to it.
int32_t origininquad(const int32_t cx[4], const int32_t cy[4]);
// 1 when a one-sided floor sprite faces a point at height z (always 1 for a two-sided one).
int32_t floorspritefaces(const spriterecord& sprite, int32_t z);

// While non-zero, every sprite is a trace target whatever its cstat.
extern int32_t traceallsprites;
// Results of findnearesttag (-1 for none; the distance along the view direction).
extern int16_t tagfoundsector;
extern int16_t tagfoundwall;
extern int16_t tagfoundsprite;
extern int32_t tagfounddistance;
