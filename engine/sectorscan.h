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

// The camera of the frame and what is derived from it.
extern int32_t viewposz;  // viewposx and viewposy: engine.h
extern int16_t viewangle, viewsector;
extern int32_t viewhoriz, viewcos, viewsin, viewcosrange, viewsinrange;
extern uint8_t* viewframestart;
// Distance-shading rates (set by the game) and the factors of the frame.
extern int32_t distanceshade, skydistanceshade;
extern int32_t viewshading, skyviewshading, spriteshading, planeshading;
// Plane projection bounds of the top and bottom rows.
extern int32_t viewtopbound, viewbottombound;
// 1 when the camera is not above its sector's ceiling, or not below its floor.
extern int32_t cameraunderceiling, cameraoverfloor;
// Draw sprites with cstat bit 15; record the seen sectors and walls.
extern int32_t showhidden, automaprecording;

// Per view column: first free row and the row below the last free one
// (closed: 1 and 0), and the count of columns not closed.
extern int16_t cliptop[MAXVIEWCOLUMNS], clipbottom[MAXVIEWCOLUMNS];
extern int16_t opencolumns;

// Scan table: one entry per visible wall segment.
extern int16_t scanwalls[MAXSCANS], scansectors[MAXSCANS], scannext[MAXSCANS];
extern int32_t scanx1[MAXSCANS], scanx2[MAXSCANS], scandepth1[MAXSCANS], scandepth2[MAXSCANS];
extern int32_t scanviewx1[MAXSCANS], scanviewdepth1[MAXSCANS], scanviewx2[MAXSCANS], scanviewdepth2[MAXSCANS];
extern int32_t scancount;
// Bunches not yet drawn: first and last entry of each.
extern int16_t bunchheads[MAXSCANS], bunchtails[MAXSCANS];
extern int32_t bunchcount;
// Sectors waiting to be scanned, and the sectors taken in this frame.
extern int16_t sectorstack[MAXSECTORSTACK];
extern int32_t sectorstackcount;
extern uint8_t sectorsdrawn[(MAXSECTORS + 7) / 8];

// Copies of the sprites seen (parent = the sprite's index), for the sprite pass.
extern spriterecord visiblesprites[MAXVISIBLESPRITES];
extern int32_t visiblespritecount;
// Scan entries of the masked portal walls passed.
extern int16_t maskedwalls[MAXSCANS];
extern int32_t maskedwallcount;

// Occlusion records: kind 0 the entry covers its columns, 1 a copy of
// cliptop, 2 a copy of clipbottom over the entry's columns, starting at
// occluderstarts in occluderrows.
extern int32_t occluderscans[MAXOCCLUDERS], occluderstarts[MAXOCCLUDERS];
extern uint8_t occluderkinds[MAXOCCLUDERS];
extern int32_t occludercount;
extern int16_t* occluderrows;
extern int32_t occluderrowsused, occluderrowscapacity;

// Rows of the bunch sector's ceiling and floor, and of the far sector's, per view column.
extern int16_t walltoprows[MAXVIEWCOLUMNS], wallbottomrows[MAXVIEWCOLUMNS];
extern int16_t portaltoprows[MAXVIEWCOLUMNS], portalbottomrows[MAXVIEWCOLUMNS];

// Columns and rows of the mirror portal of a mirror frame.
extern int32_t mirrorminx, mirrormaxx, mirrortop, mirrorbottom;

// The voxel drawer's depth window, stored with depthreciprocals.
extern int32_t voxeldepthmin, voxeldepthmax;

// Draws the view from (x, y, z) at an angle and horizon (100 = middle row)
// into the view window. A sector below 4096 is a guess that is searched
// again; sector + 4096 forces it. Always hands the view to the polygon
// renderer; draws itself only in render mode 0.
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
