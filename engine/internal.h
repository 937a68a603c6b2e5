// Shared by the engine's own files only: the rows the upper layers installed.
#pragma once
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "engine/drawers.h"
#include "engine/engine.h"
#include "engine/sectorscan.h"
#include "engine/tiles.h"
#include "engine/world.h"

// The polygon renderer's row in force (the default until one is installed).
extern polyrenderer_t polyrenderer;
// The game's tic handler in force.
extern void (*tichandler)();

// Tile numbers outside the tile table, negative ones too, draw tile 0.
inline int32_t validtile(int32_t tile) { return tile >= 0 && tile < MAXTILES ? tile : 0; }
// A sector number of the loaded map.
inline bool validsector(int32_t s) { return s >= 0 && s < sectorcount; }
// Writes every byte to a file descriptor, again after interruptions; false
// when the descriptor refuses some.
inline bool writeall(int fd, const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}
// A sprite number of the sprite table.
inline bool validsprite(int32_t i) { return i >= 0 && i < MAXSPRITES; }
// Marks a tile drawn this frame and keeps an ART tile's cache block in use.
inline void marktiledrawn(int32_t tile) {
    if (tilelocks[tile] < 200) tilelocks[tile] = 199;
    tilesdrawn[tile >> 3] |= uint8_t(1 << (tile & 7));
}

// --- State the renderer's files share ---

// The drawers (drawers.cpp).
// Drawer state, set before drawing; the loops read it.
extern int32_t drawerpitch;                // bytes from a pixel to the one below it
extern const uint8_t* drawershaderow;      // 256-entry remap row in use
extern const uint8_t* drawerblendtable;    // 64 KB translucency table
extern uint8_t drawerblendreverse;         // 0: table[dest * 256 + src], 1: table[src * 256 + dest]
extern int32_t drawerustep, drawervstep;   // per-pixel steps of the tile-span and opaque row drawers
extern int32_t drawershift;                // columns: v shift; spans: column stride; rows: log2 height
extern int32_t drawerushift;               // rows and sloped columns: log2 width
extern const uint8_t* drawertexture;       // pixels of the row and sloped-column texture
extern const uint8_t* drawerpalette;       // whole remap table of the opaque row drawer
extern int32_t drawerslopepitch;           // pixel step of the sloped column (negative: upwards)
extern int32_t rowustep, rowvstep;         // per-pixel u and v steps of the plane row
extern const uint8_t* rowshaderow;         // remap row of the masked and translucent row drawers
extern const uint8_t* planetexture;        // pixels of the plane or floor-sprite tile
// Polygon of the polygon fill: 20.12 screen points and the next point of
// each point's loop.
extern int32_t polypointx[MAXPOLYPOINTS];
extern int32_t polypointy[MAXPOLYPOINTS];
extern int32_t polypointnext[MAXPOLYPOINTS];
// Fill kind: 0 opaque, 1 masked, 2 translucent.
extern int32_t fillmode;
// The four corners of the screen tile being drawn (16.16); clipquad leaves
// the clipped polygon here.
extern int64_t quadpointx[MAXQUADPOINTS];
extern int64_t quadpointy[MAXQUADPOINTS];

// The frame of the classic renderer (sectorscan.cpp).
// The camera of the frame and what is derived from it.
extern int32_t viewposz;  // viewposx and viewposy: engine.h
extern int16_t viewangle, viewsector;
extern int32_t viewhoriz, viewcos, viewsin, viewcosrange, viewsinrange;
extern uint8_t* viewframestart;
// Distance-shading factors of the frame.
extern int32_t viewshading, skyviewshading, spriteshading, planeshading;
// Plane projection bounds of the top and bottom rows.
extern int32_t viewtopbound, viewbottombound;

// Per view column: first free row and the row below the last free one
// (closed: 1 and 0).
extern int16_t cliptop[MAXVIEWCOLUMNS], clipbottom[MAXVIEWCOLUMNS];

// Scan table: one entry per visible wall segment.
extern int16_t scanwalls[MAXSCANS], scansectors[MAXSCANS], scannext[MAXSCANS];
extern int32_t scanx1[MAXSCANS], scanx2[MAXSCANS], scandepth1[MAXSCANS], scandepth2[MAXSCANS];
extern int32_t scanviewx1[MAXSCANS], scanviewdepth1[MAXSCANS], scanviewx2[MAXSCANS], scanviewdepth2[MAXSCANS];
extern int32_t scancount;
// Bunches not yet drawn: first and last entry of each.
extern int16_t bunchheads[MAXSCANS], bunchtails[MAXSCANS];
extern int32_t bunchcount;
// Sectors waiting to be scanned, and the sectors taken in this frame.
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
// occluderstarts in occluderrows. Kinds 3 and 4 are copies like 1 and 2
// that only voxel models read: they are made where the far sector's own
// ceiling or floor already hides those rows from sprites clipped to it.
extern int32_t occluderscans[MAXOCCLUDERS], occluderstarts[MAXOCCLUDERS];
extern uint8_t occluderkinds[MAXOCCLUDERS];
extern int32_t occludercount;
extern int16_t* occluderrows;
extern int32_t occluderrowsused;

// Rows of the bunch sector's ceiling and floor per view column.
extern int16_t walltoprows[MAXVIEWCOLUMNS], wallbottomrows[MAXVIEWCOLUMNS];

// Columns and rows of the mirror portal of a mirror frame.
extern int32_t mirrorminx, mirrormaxx, mirrortop, mirrorbottom;

// The voxel drawer's depth window, stored with depthreciprocals.
extern int32_t voxeldepthmin, voxeldepthmax;

// The surface being drawn (walls.cpp).
// The surface being drawn: tile, shade, remap table (an empty one becomes
// 0), cstat or plane flags, and distance-shading factor.
extern int16_t drawtile;
extern int32_t drawshade, drawpal, drawflags, drawshading;

// Wall texture state: pans (the plane pans of a flat plane too), the v
// shift, scale and offset, and per view column the texture column before
// panning and the wall's depth.
extern int32_t wallpanx, wallpany, wallvshift, wallvscale, wallvoffset;
extern int32_t wallcolumnu[MAXXDIM], wallcolumndepth[MAXXDIM];

// Flat plane state: remap table and per-pixel steps.
extern const uint8_t* planeremap;
extern int32_t planeustep, planevstep;

// Skies (slopesky.cpp).
// Sky texture columns per view column.
extern int32_t skycolumnu[MAXXDIM];

// Mirrors (rendertarget.cpp).
// Set by beginmirror; the next world view consumes it while it records the
// mirror's columns and rows, which finishmirror then flips.
extern uint8_t mirrorpending;
