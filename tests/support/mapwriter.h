// Builds small test worlds (rooms as polygons, portals between sectors,
// sprites) and writes them as map files or loads them into the world,
// keeping the rules the map loader checks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/world.h"

namespace support {

struct MapPoint {
    int32_t x, y;
};

// What a map file holds, records in file order.
struct MapData {
    int32_t x = 0, y = 0, z = 0;
    int16_t angle = 0, sector = 0;
    std::vector<sectorrecord> sectors;
    std::vector<wallrecord> walls;
    std::vector<spriterecord> sprites;
};

// The bytes of a map file of version 5, 6, 7 or 8 holding the data as it
// stands, whatever its counts. Versions 5 and 6 store the slopes as they
// stand (in their own unit) and drop the fields they have no room for.
std::vector<uint8_t> encodemap(const MapData& map, int32_t version);
// 7, or 8 when the counts are over the version 7 limits.
int32_t mapversionfor(const MapData& map);

class MapBuilder {
public:
    MapBuilder();

    // A rectangle's corners in the order of an outer loop: clockwise with
    // x east and y south, starting at (x1, y1).
    static std::vector<MapPoint> box(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

    // Adds a sector bounded by the loop (turned clockwise when given the
    // other way) with flat planes at the two heights; returns its number.
    // New sectors and walls start from sectordefaults and walldefaults.
    int32_t addsector(const std::vector<MapPoint>& outer, int32_t ceilingz, int32_t floorz);
    // Adds an inner loop (a hole or pillar) to a sector, turned the other way.
    void addloop(int32_t sector, const std::vector<MapPoint>& inner);
    // Makes portal pairs of every wall of a and the wall of b that runs
    // between the same two points the other way; returns the pairs made.
    int32_t join(int32_t a, int32_t b);
    // join for every two sectors.
    int32_t joinall();

    // Adds a sprite from spritedefaults; returns its index in file order.
    int32_t addsprite(int32_t sector, int32_t x, int32_t y, int32_t z, int16_t picnum = 0, int16_t status = 0);
    // The start position; without it the start is the mean of sector 0's
    // outer corners on its floor.
    void setstart(int32_t x, int32_t y, int32_t z, int16_t angle, int16_t sector);

    // The records to adjust before building. Walls of a sector are counted
    // over its loops in the order they were added; links, nextpoint and
    // firstwall are filled in by build.
    sectorrecord& sector(int32_t s);
    wallrecord& wall(int32_t s, int32_t i);
    spriterecord& sprite(int32_t i);
    int32_t sectorcount() const { return int32_t(sectors_.size()); }

    MapData build() const;
    // The map file's bytes, of the version given or the one the counts need.
    std::vector<uint8_t> bytes(int32_t version = 0) const;
    bool write(const std::string& path, int32_t version = 0) const;
    // Loads the map into the world through the map loader and returns its
    // result; the start position goes to start when given.
    int32_t load(MapData* start = nullptr) const;

    sectorrecord sectordefaults{};
    wallrecord walldefaults{};
    spriterecord spritedefaults{};

private:
    struct sectorentry {
        sectorrecord record;
        std::vector<wallrecord> walls;
        std::vector<int32_t> loopstarts;  // local index where each loop begins
        std::vector<int32_t> linksector;  // per wall: sector across, -1
        std::vector<int32_t> linkwall;    // per wall: local index across
    };
    int32_t localnext(const sectorentry& s, int32_t i) const;
    void addwalls(sectorentry& s, std::vector<MapPoint> loop, bool clockwise);

    std::vector<sectorentry> sectors_;
    std::vector<spriterecord> sprites_;
    bool hasstart_ = false;
    int32_t startx_ = 0, starty_ = 0, startz_ = 0;
    int16_t startangle_ = 0, startsector_ = 0;
};

// Loads map bytes into the world through the map loader; its result.
int32_t loadmapbytes(const std::vector<uint8_t>& bytes, MapData* start = nullptr);

}  // namespace support
