// The polygon renderer's visible-sector scan: walking the sector graph from
// the camera, collecting the sprites of the sectors visited and the walls
// that face the camera, grouped into bunches of connected walls that run
// left to right on screen (the engine's scan and bunch tables).
#pragma once
#include <cstdint>

#include "engine/sectorscan.h"

// Screen x of each scanned segment's left and right end in level screen
// space; -1e32 and 1e32 stand for an end behind the near plane.
extern double scanleftx[MAXSCANS], scanrightx[MAXSCANS];
// Set when the segment table filled up within the frame: the walls beyond
// were dropped.
extern int32_t polyscanoverflow;

// Visits a sector (negative: nothing) and the sectors behind portals the
// camera stands at; appends segments and bunches and collects sprites.
void polyvisitsector(int32_t sector);
// -1 when the two bunches do not overlap on screen, else the engine's
// wallinfront of their overlapping segments (0: b1 is nearer).
int32_t polybunchorder(int32_t b1, int32_t b2);
