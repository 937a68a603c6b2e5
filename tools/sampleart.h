// The sample game's tiles: textures, fonts, the status bar and its pieces,
// screens, the weapon and hand pictures, actors, items and effects, each
// drawn procedurally at the tile number the game and the world draw.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "tests/support/artwriter.h"
#include "tests/support/groupwriter.h"

namespace support {

// Wall, floor and sky textures of the sample levels.
enum SampleGameTexture : int16_t {
    GAMETILE_BRICK = 3500,
    GAMETILE_STONE = 3501,
    GAMETILE_WOOD = 3502,
    GAMETILE_FLOOR = 3503,
    GAMETILE_CEILING = 3504,
    GAMETILE_METAL = 3505,
    GAMETILE_RISER = 3506,
    GAMETILE_GRASS = 3507,
    GAMETILE_GRATE = 3508,  // masked: bars over transparent holes
    GAMETILE_WATER = 3509,
    GAMETILE_DOOR = 3510,
    GAMETILE_GATE = 3511,   // the rotating door
    GAMETILE_LIFT = 3512,
    GAMETILE_PANEL = 3513,
    GAMETILE_EXIT = 3514,   // the exit room's floor
    GAMETILE_KEYDOOR = 3515,
    GAMETILE_TILES = 3516,  // a light floor of square tiles
    GAMETILE_SECRET = 3517, // a cracked wall
    GAMETILE_SKY = 89,      // the five-piece sky, 89 to 93 (80 and 84 are outer space)
    GAMETILE_MIRROR = 560,
    GAMETILE_CAMERASCREEN = 502,
    GAMETILE_CAMERA = 621,
};

// The two enemies' base tiles, the player's and the item tiles the levels place.
constexpr int16_t GAMETILE_PLAYER = 1405;
constexpr int16_t GAMETILE_TROOPER = 1680;
constexpr int16_t GAMETILE_BRUTE = 2000;
constexpr int16_t GAMETILE_CRAWLER = 2120;

// Every tile of the sample game by number.
std::map<int32_t, ArtTile> samplegametiles();
// The tiles as ART files "tiles000.art" on, 256 tile numbers each; files
// whose range holds no tile are left out only at the end.
std::vector<GroupEntry> sampleartfiles(const std::map<int32_t, ArtTile>& tiles);

// True for the tiles drawn as a number on a plain shape rather than as a
// picture of what they are: the effector and marker sprites, which the game
// never shows in play.
bool samplenumberedtile(int32_t tile);

}  // namespace support
