// The classic renderer's frame: the view of one camera, the sector scan
// that collects the walls facing it into bunches, the front-to-back drawing
// of the bunches through portals, and the records the sprite pass reads.
#pragma once
#include <cstdint>

#include "engine/engine.h"
#include "engine/world.h"

constexpr int32_t MAXSCANS = 6144;            // scan entries, bunches and masked walls of a frame
constexpr int32_t MAXSECTORSTACK = 256;
constexpr int32_t MAXVISIBLESPRITES = 4096;
constexpr int32_t MAXOCCLUDERS = 3 * MAXSCANS;  // an entry makes at most three records
constexpr int32_t MAXVIEWCOLUMNS = MAXXDIM;

// Draws the view from (x, y, z) at an angle and horizon (100 = middle row)
// into the view window. A sector below 4096 is a guess that is searched
// again; sector + 4096 forces it. Always hands the view to the polygon
// renderer; draws itself only in render mode 0. With several drawing
// threads the pixels may wait for the masked pass (see
// holddeferreddrawing): the frame lock and the other readers of the frame
// draw them first.
void renderworld(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t horizon, int32_t sector);
// Scans from a sector (negative: nothing): scan entries, bunches, visible
// sprites and the sectors behind portals the camera stands at.
void gathersectorwalls(int32_t sector);
// Draws one bunch: its sector's ceiling and floor, then its walls and portals.
void renderbunch(int32_t bunch);
// -1 when the bunches' columns do not overlap, else the wallinfront of
// their overlapping segments.
int32_t comparebunches(int32_t b1, int32_t b2);
// 0 when s1's wall is nearer the camera, 1 when s2's is, -1 when s2's wall
// lies on s1's line, -2 when each crosses the other's line.
int32_t wallinfront(int32_t s1, int32_t s2);
// Remakes the view tables whose inputs (xyratio, viewwidth, viewrange) changed.
void refreshviewtables();
// Makes the next refreshviewtables remake every table.
void invalidateviewtables();
