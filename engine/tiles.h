// Tiles: the tile tables, ART files whose pixels are read on demand into the
// cache, generated tiles, the scratch tile, and KVX voxel files in voxel slots.
#pragma once
#include <cstdint>

constexpr int32_t MAXTILES = 9500;
constexpr int32_t SCRATCHTILE = 9495;  // target of camera views drawn into a tile
constexpr int32_t MAXARTFILES = 256;   // "tiles000.art" .. "tiles255.art"
constexpr int32_t MAXVOXELS = 4096;
constexpr int32_t MAXVOXMIPS = 5;

// Pixels are stored column by column: pixel (x, y) is at x * height + y.
extern int16_t tilewidths[MAXTILES];    // 0 = no such tile
extern int16_t tileheights[MAXTILES];
extern uint32_t tileanims[MAXTILES];    // frames 0-5, kind 6-7, x offset 8-15, y offset 16-23, speed 24-27
extern uint8_t* tilepixels[MAXTILES];   // in the cache; null while not loaded or after eviction
extern uint8_t tilelocks[MAXTILES];     // cache lock: 199 ART tiles, 255 generated and scratch tiles
extern uint8_t tilesizelog2[MAXTILES];  // log class of the width (low nibble) and height (high nibble)
extern uint8_t tileartfile[MAXTILES];
extern int32_t tilefileoffsets[MAXTILES];
// 0 pixels from the ART file, -1 blank pixels, else the size of the LZ4
// copy in tilecompressedcopy (a malloc block, freed on first fetch).
extern int32_t tilecompressedsize[MAXTILES];
extern uint8_t* tilecompressedcopy[MAXTILES];
extern uint8_t tilesdrawn[(MAXTILES + 7) / 8];  // bit per tile drawn
extern int32_t artfilecount;
extern int32_t artbytes;      // sum of all tile sizes, each rounded up to 16
extern int32_t logtileloads;  // print every tile read from an ART file
extern int32_t animclock;     // the clock that drives tile animation

// Voxel slots, five mip levels each, the mips pinned in the cache.
extern uint8_t* voxelmips[MAXVOXELS][MAXVOXMIPS];
extern uint8_t voxellocks[MAXVOXELS][MAXVOXMIPS];
extern int32_t voxelscale[MAXVOXELS];  // 16.16
extern int32_t tilevoxel[MAXTILES];    // voxel slot of each tile, -1 none

// Reads the tables of every ART file and sets up the tile cache. 0, or -1
// on a bad or malformed ART file or when no cache memory can be had.
int32_t loadpics();
// Brings a tile's pixels into the cache. Nothing for a tile outside
// 0..9499, a tile without pixels, or one larger than the cache.
void fetchtile(int32_t tile);
// 1 when the tile's pixels are present (fetched when needed) and both sizes are at least 1.
int32_t tilehaspixels(int32_t tile);
// Sets a tile's size, animation word and log classes; sizes 0..32767.
void definetilesize(int32_t tile, int32_t width, int32_t height, uint32_t animword);
// Frame offset of an animated tile at animclock.
int32_t tileanimoffset(int32_t tile);
// Copies an xsize x ysize block of the source from (sx, sy), wrapping at the
// source's edges, to the destination at (dx, dy); colour 255 is skipped.
void copytilerect(int32_t srctile, int32_t sx, int32_t sy, int32_t xsize, int32_t ysize, int32_t dsttile,
                  int32_t dx, int32_t dy);
// Gives tile 9495 new sizes and pinned pixels (contents undefined); null
// when a size is below 1 or the tile does not fit the cache.
uint8_t* makescratchtile(int32_t width, int32_t height);
// Transposes tile 9495 in place when it is square.
void rotatescratchtile();
// Loads a KVX file into voxel slot nextvoxelslot and makes its GL model.
// 0, or -1 when the file can't be opened or its first level is malformed.
int32_t loadkvxfile(const char* filename);
// Closes the ART file that fetchtile keeps open.
void closeartfile();
// Frees the tile cache memory; every tile and voxel pointer is forgotten (engine stop).
void freetilecache();
// Replaces the machine's physical-memory query that sizes the tile cache (tests).
void settilememoryquery(uint64_t (*query)());
