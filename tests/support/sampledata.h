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
    SAMPLE_TILE_COUNT = 9,
};

inline constexpr const char* SAMPLEMAPNAME = "sample.map";

// The sample textures, tile 0 first.
std::vector<ArtTile> sampletiles();
// The sample map: a start room, a corridor up a step, a hall with a
// pillar and a courtyard under the sky, joined by portals.
MapData samplemap();
// Gives every wall one texture repeat per 1024 units of its length.
void fitwalltextures(MapData& map);

// Writes "palette.dat", "tables.dat", "tiles000.art" and the sample map
// into a directory that exists; false when a file can't be written.
bool writesampledata(const std::string& directory);

}  // namespace support
