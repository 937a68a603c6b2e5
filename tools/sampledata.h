// The project's own sample data: palette and tables, an ART file of
// procedurally drawn textures and a map of several rooms, for the first
// run, the tests and the benchmarks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/artwriter.h"
#include "tests/support/mapwriter.h"

namespace support {

// Tiles of the sample ART file.
enum SampleTile : int16_t {
    TILE_BRICK = 0,
    TILE_STONE = 1,
    TILE_WOOD = 2,
    TILE_FLOOR = 3,
    TILE_CEILING = 4,
    TILE_METAL = 5,
    TILE_SKY = 6,
    TILE_RISER = 7,
    TILE_GRASS = 8,
    TILE_GRATE = 9,    // masked wall: bars, holes in colour 255
    TILE_LAMP = 10,    // face sprite
    TILE_POSTER = 11,  // wall sprite
    TILE_RUG = 12,     // floor sprite
    TILE_BARREL = 13,  // face sprite, drawn as the sample voxel model
    SAMPLE_TILE_COUNT = 14,
};

// Voxel slot of the sample voxel model, which stands in for TILE_BARREL.
inline constexpr int32_t SAMPLE_VOXEL = 0;
inline constexpr const char* SAMPLEVOXELNAME = "sample.kvx";

inline constexpr const char* SAMPLEMAPNAME = "sample.map";
inline constexpr const char* SAMPLESCRIPTNAME = "game.con";

// Tiles the game's start-up and loading screen draw: the status bar (its
// height sizes the view window) and the loading backdrop.
inline constexpr int32_t SAMPLE_STATUSBAR_TILE = 2462;
inline constexpr int32_t SAMPLE_BACKDROP_TILE = 3281;

// "lookup.dat": one remap and the five palettes.
std::vector<uint8_t> samplelookupfile();
// The game script: the sample map as level 1 of episode 1.
std::string samplegamescript();

// The sample textures, tile 0 first.
std::vector<ArtTile> sampletiles();
// The sample map: a start room, a corridor up a step under a sloped
// ceiling behind a grate, a hall with a pillar and a courtyard under the
// sky, joined by portals; a lamp, a poster, a rug and a voxel barrel.
MapData samplemap();
// The sample voxel barrel: a KVX file of two mip levels.
std::vector<uint8_t> samplevoxelfile();
// Loads the sample voxel file from the search paths into its slot and
// makes it the model of TILE_BARREL; 0, or -1 when it can't be loaded.
int32_t loadsamplevoxels();
// Gives every wall one texture repeat per 1024 units of its length.
void fitwalltextures(MapData& map);

// Copies the menu documents and their style sheet into a directory
// (made when missing), where the menus look for them as "data/"; false
// when one can't be copied.
bool copymenudocuments(const std::string& directory);

// Writes "palette.dat", "tables.dat", the ART files, "lookup.dat", the game
// script, the sample voxel model, the menu documents (into "data/") and the
// sample map into a directory that exists; false when a file
// can't be written.
bool writesampledata(const std::string& directory);

}  // namespace support
