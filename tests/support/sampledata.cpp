// The sample data set.
#include "tests/support/sampledata.h"

#include <algorithm>
#include <cmath>

#include "tests/support/palettewriter.h"
#include "tests/support/support.h"

namespace support {

// Draws the wall, floor and sky textures, lays out a small map that uses them, and writes both to
// disk beside a palette and tables. The map code picks textures by the same tile numbers that
// index the vector here, so the two must change together. Heights grow downward: floor -2048 is a
// step up from 0, and 1024 a step down.
std::vector<ArtTile> sampletiles() {
    std::vector<ArtTile> tiles(SAMPLE_TILE_COUNT);
    tiles[TILE_BRICK] = bricktile(64, 64, 16, 8, 16 + 8, 5);
    tiles[TILE_STONE] = noisetile(64, 64, 11, 5, 6);
    tiles[TILE_WOOD] = gradienttile(64, 64, 224 + 3, 10);
    tiles[TILE_FLOOR] = checkertile(64, 64, 8, 7, 10);
    tiles[TILE_CEILING] = checkertile(64, 64, 16, 240 + 5, 240 + 8);
    tiles[TILE_METAL] = noisetile(64, 64, 23, 128 + 6, 5);
    tiles[TILE_SKY] = gradienttile(256, 128, 144 + 2, 12);
    tiles[TILE_RISER] = bricktile(64, 32, 8, 8, 48 + 9, 4);
    tiles[TILE_GRASS] = noisetile(64, 64, 37, 80 + 5, 5);
    return tiles;
}

// Needs nextpoint to be a valid index already, since a wall's length runs to its next point. A
// length of 4096 gives 32 and one of 1024 gives 8; very short walls are held at 1 and very long
// ones at 255, so the byte can't wrap.
void fitwalltextures(MapData& map) {
    for (wallrecord& w : map.walls) {
        const wallrecord& n = map.walls[size_t(w.nextpoint)];
        double length = std::hypot(double(n.x - w.x), double(n.y - w.y));
        w.scalex = uint8_t(std::clamp(int32_t(length / 128.0 + 0.5), 1, 255));
    }
}

MapData samplemap() {
    MapBuilder b;
    b.sectordefaults.ceilingpic = TILE_CEILING;
    b.sectordefaults.floorpic = TILE_FLOOR;
    b.walldefaults.picnum = TILE_BRICK;

    // Start room, open to the corridor in the east and the courtyard in the south.
    int32_t room = b.addsector({{0, 0}, {4096, 0}, {4096, 1024}, {4096, 3072}, {4096, 4096}, {3072, 4096},
                                {1024, 4096}, {0, 4096}},
                               -16384, 0);
    // Corridor one step up.
    b.walldefaults.picnum = TILE_STONE;
    // The closing edge, (4096, 3072) to (4096, 1024), is the room's edge run backwards. This is
    // why the room has extra points in its straight east side: neighbours share whole edges.
    int32_t corridor = b.addsector({{4096, 1024}, {8192, 1024}, {8192, 3072}, {4096, 3072}}, -16384, -2048);
    // Hall with a pillar, taller than the corridor.
    b.walldefaults.picnum = TILE_WOOD;
    int32_t hall = b.addsector({{8192, -2048}, {12288, -2048}, {12288, 6144}, {8192, 6144}, {8192, 3072},
                                {8192, 1024}},
                               -24576, -2048);
    b.walldefaults.picnum = TILE_METAL;
    b.addloop(hall, MapBuilder::box(9728, 1536, 10752, 2560));
    // Courtyard under the sky, a little lower than the room.
    b.walldefaults.picnum = TILE_BRICK;
    int32_t yard = b.addsector({{1024, 4096}, {3072, 4096}, {3072, 8192}, {1024, 8192}}, -32768, 1024);
    // These fields replace the defaults given at the top, for this sector only.
    b.sector(yard).ceilingflags = PLANE_PARALLAX;
    b.sector(yard).ceilingpic = TILE_SKY;
    b.sector(yard).floorpic = TILE_GRASS;
    b.sector(corridor).floorshade = 4;
    b.sector(hall).shadeadjust = 8;

    b.joinall();
    b.setstart(1024, 2048, -6144, 0, int16_t(room));
    MapData map = b.build();
    // The risers of the step and the yard's edge take their own texture.
    for (wallrecord& w : map.walls)
        if (w.othersector >= 0) w.picnum = TILE_RISER;
    fitwalltextures(map);
    return map;
}

// Stops at the first failure and leaves the files already written in place.
bool writesampledata(const std::string& directory) {
    std::string d = directory + "/";
    if (!writepalettefile(d + "palette.dat", makepalette())) return false;
    if (!writetablesfile(d + "tables.dat")) return false;
    if (!writeartfile(d + "tiles000.art", 0, sampletiles())) return false;
    MapData map = samplemap();
    return writefile(d + SAMPLEMAPNAME, encodemap(map, mapversionfor(map)));
}

}  // namespace support
