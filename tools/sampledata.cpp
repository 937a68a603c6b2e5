// The sample data set.
#include "tools/sampledata.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/engine.h"
#include "engine/tiles.h"
#include "tests/support/palettewriter.h"
#include "tests/support/support.h"

namespace support {

namespace {

// Tiles with transparent texels (colour 255) for masked walls and sprites.
ArtTile shapedtile(int32_t width, int32_t height, uint8_t (*texel)(int32_t x, int32_t y)) {
    ArtTile t{int16_t(width), int16_t(height), 0, std::vector<uint8_t>(size_t(width * height))};
    for (int32_t x = 0; x < width; x++)
        for (int32_t y = 0; y < height; y++) t.pixels[size_t(x * height + y)] = texel(x, y);
    return t;
}

uint8_t gratetexel(int32_t x, int32_t y) { return (x % 16 < 3 || y % 16 < 3) ? uint8_t(128 + 10) : 255; }

// A lamp post: a pole under a glowing ball.
uint8_t lamptexel(int32_t x, int32_t y) {
    int32_t dx = x - 16, dy = y - 11;
    int32_t r2 = dx * dx + dy * dy;
    if (r2 <= 100) return uint8_t(32 + 15 - r2 / 12);
    if (y >= 20 && x >= 14 && x <= 17) return uint8_t(8 + (x - 14));
    if (y >= 60 && x >= 8 && x <= 23) return 4;
    return 255;
}

// A framed picture with a round window in the middle.
uint8_t postertexel(int32_t x, int32_t y) {
    if (x < 4 || y < 4 || x >= 60 || y >= 44) return uint8_t(224 + 6);
    int32_t dx = x - 32, dy = y - 24;
    if (dx * dx + dy * dy < 64) return 255;
    return ((x + y) / 6) & 1 ? uint8_t(96 + 9) : uint8_t(112 + 7);
}

// A diamond-shaped rug of rings.
uint8_t rugtexel(int32_t x, int32_t y) {
    int32_t d = std::abs(x - 32) + std::abs(y - 32);
    if (d >= 30) return 255;
    return (d / 5) & 1 ? uint8_t(176 + 8) : uint8_t(64 + 10);
}

// The barrel as a flat picture: staves and hoops.
uint8_t barreltexel(int32_t x, int32_t y) {
    int32_t dx = 2 * x + 1 - 32;
    if (dx * dx > 30 * 30 - (y < 4 || y > 43 ? 200 : 0)) return 255;
    if (y == 8 || y == 39) return 8 + 3;
    return uint8_t(224 + 8 + (x / 5) % 3);
}

// A barrel: a cylinder with darker hoops, standing along z.
VoxelModel barrelmodel(int32_t radius, int32_t height) {
    int32_t n = 2 * radius;
    VoxelModel m{n, n, height, std::vector<uint8_t>(size_t(n * n * height), 255)};
    for (int32_t x = 0; x < n; x++)
        for (int32_t y = 0; y < n; y++) {
            int32_t dx = 2 * x + 1 - n, dy = 2 * y + 1 - n;
            if (dx * dx + dy * dy > n * n) continue;
            for (int32_t z = 0; z < height; z++) {
                bool hoop = z == height / 6 || z == height - 1 - height / 6;
                m.voxels[size_t((x * n + y) * height + z)] = hoop ? uint8_t(8 + 3) : uint8_t(224 + 8 + (x + y) % 3);
            }
        }
    return m;
}

}  // namespace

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
    tiles[TILE_GRATE] = shapedtile(64, 64, gratetexel);
    tiles[TILE_LAMP] = shapedtile(32, 64, lamptexel);
    tiles[TILE_POSTER] = shapedtile(64, 48, postertexel);
    tiles[TILE_RUG] = shapedtile(64, 64, rugtexel);
    tiles[TILE_BARREL] = shapedtile(32, 48, barreltexel);
    return tiles;
}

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
    b.sector(yard).ceilingflags = PLANE_PARALLAX;
    b.sector(yard).ceilingpic = TILE_SKY;
    b.sector(yard).floorpic = TILE_GRASS;
    b.sector(corridor).floorshade = 4;
    b.sector(hall).shadeadjust = 8;

    // The corridor's ceiling comes down towards its south wall.
    b.sector(corridor).ceilingflags = PLANE_SLOPED;
    b.sector(corridor).ceilingslope = 512;

    // A lamp, a poster on the north wall, a rug, and a voxel barrel.
    b.spritedefaults.scalex = 32;
    b.spritedefaults.scaley = 32;
    b.addsprite(room, 2800, 1000, 0, TILE_LAMP);
    int32_t poster = b.addsprite(room, 2048, 16, -8192, TILE_POSTER);
    b.sprite(poster).cstat = 0x10 | 0x40;
    b.sprite(poster).ang = 512;
    int32_t rug = b.addsprite(room, 1800, 2600, -1, TILE_RUG);
    b.sprite(rug).cstat = 0x20;
    b.sprite(rug).scalex = b.sprite(rug).scaley = 64;
    b.sprite(rug).ang = 256;
    int32_t barrel = b.addsprite(room, 3200, 3000, 0, TILE_BARREL);
    b.sprite(barrel).scalex = b.sprite(barrel).scaley = 64;
    b.sprite(barrel).ang = 300;
    b.addsprite(yard, 2048, 6500, 1024, TILE_LAMP);

    b.joinall();
    b.setstart(1024, 2048, -6144, 0, int16_t(room));
    MapData map = b.build();
    // The risers of the step and the yard's edge take their own texture;
    // a grate fills the opening into the corridor.
    for (wallrecord& w : map.walls)
        if (w.othersector >= 0) w.picnum = TILE_RISER;
    for (int32_t s : {room, corridor}) {
        const sectorrecord& sec = map.sectors[size_t(s)];
        for (int32_t i = sec.firstwall; i < sec.firstwall + sec.wallsinsector; i++) {
            wallrecord& w = map.walls[size_t(i)];
            if (w.othersector == (s == room ? corridor : room)) {
                w.cstat |= 0x10;
                w.maskpicnum = TILE_GRATE;
            }
        }
    }
    fitwalltextures(map);
    return map;
}

std::vector<uint8_t> samplevoxelfile() {
    return kvxfile({kvxlevel(barrelmodel(8, 24)), kvxlevel(barrelmodel(4, 12))}, makepalette().colours);
}

int32_t loadsamplevoxels() {
    // The polygon renderer names the slot a voxel file loads into; the
    // default renderer is back in place afterwards.
    polyrenderer_t row{};
    row.nextvoxelslot = [] { return SAMPLE_VOXEL; };
    installpolyrenderer(&row);
    int32_t result = loadkvxfile(SAMPLEVOXELNAME);
    installpolyrenderer(nullptr);
    if (result != 0) return -1;
    voxelscale[SAMPLE_VOXEL] = 65536;
    tilevoxel[TILE_BARREL] = SAMPLE_VOXEL;
    return 0;
}

bool writesampledata(const std::string& directory) {
    std::string d = directory + "/";
    if (!writepalettefile(d + "palette.dat", makepalette())) return false;
    if (!writetablesfile(d + "tables.dat")) return false;
    if (!writeartfile(d + "tiles000.art", 0, sampletiles())) return false;
    if (!writefile(d + SAMPLEVOXELNAME, samplevoxelfile())) return false;
    if (!writeartfile(d + "tiles001.art", SAMPLE_STATUSBAR_TILE, {blanktile(320, 34, 16)})) return false;
    if (!writeartfile(d + "tiles002.art", SAMPLE_BACKDROP_TILE, {gradienttile(320, 200, 32, 16)})) return false;
    if (!writefile(d + "lookup.dat", samplelookupfile())) return false;
    std::string script = samplegamescript();
    if (!writefile(d + SAMPLESCRIPTNAME, std::vector<uint8_t>(script.begin(), script.end()))) return false;
    if (!copymenudocuments(d + "data")) return false;
    MapData map = samplemap();
    return writefile(d + SAMPLEMAPNAME, encodemap(map, mapversionfor(map)));
}

bool copymenudocuments(const std::string& directory) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(directory, error);
    if (error) return false;
    for (const fs::directory_entry& entry : fs::directory_iterator(KOVO_MENU_DOCUMENTS, error)) {
        if (!entry.is_regular_file()) continue;
        fs::copy_file(entry.path(), fs::path(directory) / entry.path().filename(), fs::copy_options::overwrite_existing,
                      error);
        if (error) return false;
    }
    return !error;
}

std::vector<uint8_t> samplelookupfile() {
    // One remap (palette 1: every colour one step darker within its row of
    // 16), then the water, special, two spare and end-screen palettes.
    std::vector<uint8_t> out;
    out.push_back(1);
    out.push_back(1);
    for (int32_t c = 0; c < 256; c++) out.push_back(uint8_t((c & 15) ? c - 1 : c));
    PaletteData base = makepalette();
    for (int32_t k = 0; k < 5; k++)
        for (int32_t c = 0; c < 256; c++) {
            const uint8_t* rgb = &base.colours[size_t(c) * 3];
            out.push_back(k == 0 ? uint8_t(rgb[0] / 2) : rgb[0]);
            out.push_back(rgb[1]);
            out.push_back(k == 0 ? uint8_t(rgb[2] / 2 + 31) : rgb[2]);
        }
    return out;
}

std::string samplegamescript() {
    return "// The sample game: one episode with the sample map.\n"
           "definelevelname 0 0 sample.map 01:00 00:30 Sample Rooms\n"
           "definequote 102 LEVEL COMPLETE\n";
}

}  // namespace support
