// Walls, flat floors and ceilings of the classic renderer: the rows of a
// plane along a run of walls, per-column wall texture coordinates, textured
// wall columns, and flat planes turned from columns into rows.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/engine.h"
#include "engine/world.h"

// The remap row of a depth for drawshade, drawpal and drawshading.
const uint8_t* depthshaderow(int32_t depth);
// A shading factor adjusted by the sector's shadeadjust.
int32_t sectorshading(int32_t factor, int32_t sector);
// Sets the surface and wall texture state for one wall part: the wall
// record in use, its tile, the vertical repeat and the reference height.
void setwalltexture(const wallrecord& wall, int32_t picnum, int32_t scaley, int32_t zref, int32_t sector);

inline bool ispow2(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

// The first texel of texture column u of a tile stored column by column,
// u wrapped into the tile whichever way it runs over (negative included).
// pow2h holds only for heights of 2 or more: a tile one texel high has log
// class 1, so its column is found by multiplying.
inline const uint8_t* walltexturecolumn(const uint8_t* pixels, int32_t u, int32_t width, int32_t height, int32_t hb,
                                        bool pow2w, bool pow2h) {
    if (pow2w)
        u &= width - 1;
    else if (u < 0 || u >= width)
        u = ((u % width) + width) % width;
    return pixels + (pow2h ? size_t(u) << hb : size_t(u) * size_t(height));
}

// Rows of a sector's ceiling (which 0) or floor (1) over an entry's columns;
// bits 0/1: left/right end above the top row, 2/3: below the bottom row.
int32_t planelinerows(int16_t* rows, int32_t entry, int32_t sector, int32_t which);
// The same for a flat plane at a height relative to the camera.
int32_t flatlinerows(int16_t* rows, int32_t entry, int32_t height);
// Texture columns and depths of the entry's wall over its columns.
void prepwallcolumns(int32_t entry, int32_t wall);
// Draws drawtile in columns x1..x2 between two row arrays, clipped to the column limits.
void drawwallcolumns(int32_t x1, int32_t x2, const int16_t* toprows, const int16_t* bottomrows,
                     const int32_t* depths, const int32_t* us);
// Flat ceiling or floor of a sector over columns x1..x2 (nothing when the
// ceiling is below the camera or the floor above it).
void drawflatceiling(int32_t x1, int32_t x2, int32_t sector);
void drawflatfloor(int32_t x1, int32_t x2, int32_t sector);
// One row span of the current flat plane, from its start column to endx:
// opaque, or masked and translucent (the last column not written).
void drawplanerow(int32_t endx, int32_t row);
void drawplanerowmasked(int32_t endx, int32_t row);
