// The test map builder and map file writer.
#include "tests/support/mapwriter.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>
#include <vector>

#include "engine/mapfile.h"
#include "tests/support/support.h"

namespace support {

namespace {

// Builds maps from point loops and writes them in the file layouts of versions 5 to 8. MapBuilder
// keeps each sector's walls in a list of its own, with links as pairs of sector and wall index
// within that sector; build() joins the lists and turns the indices into map-wide ones.
// encodemap() then writes header, sectors, walls and sprites in that order, each list after its
// count. The put functions choose field order and width by version, so a field moved in one branch
// must not be moved in the others.
void putsector(std::vector<uint8_t>& o, const sectorrecord& s, bool old) {
    if (old) {
        put16(o, uint16_t(s.firstwall)), put16(o, uint16_t(s.wallsinsector));
        put16(o, uint16_t(s.ceilingpic)), put16(o, uint16_t(s.floorpic));
        put16(o, uint16_t(s.ceilingslope)), put16(o, uint16_t(s.floorslope));
        put32(o, uint32_t(s.ceilingheight)), put32(o, uint32_t(s.floorheight));
        put8(o, uint8_t(s.ceilingshade)), put8(o, uint8_t(s.floorshade));
        put8(o, s.ceilingpanx), put8(o, s.floorpanx), put8(o, s.ceilingpany), put8(o, s.floorpany);
        put8(o, uint8_t(s.ceilingflags)), put8(o, uint8_t(s.floorflags));
        put8(o, s.ceilingpal), put8(o, s.floorpal), put8(o, s.shadeadjust);
        put16(o, uint16_t(s.lotag)), put16(o, uint16_t(s.hitag)), put16(o, uint16_t(s.usertag));
        return;
    }
    put16(o, uint16_t(s.firstwall)), put16(o, uint16_t(s.wallsinsector));
    put32(o, uint32_t(s.ceilingheight)), put32(o, uint32_t(s.floorheight));
    put16(o, s.ceilingflags), put16(o, s.floorflags);
    put16(o, uint16_t(s.ceilingpic)), put16(o, uint16_t(s.ceilingslope));
    put8(o, uint8_t(s.ceilingshade)), put8(o, s.ceilingpal), put8(o, s.ceilingpanx), put8(o, s.ceilingpany);
    put16(o, uint16_t(s.floorpic)), put16(o, uint16_t(s.floorslope));
    put8(o, uint8_t(s.floorshade)), put8(o, s.floorpal), put8(o, s.floorpanx), put8(o, s.floorpany);
    put8(o, s.shadeadjust), put8(o, s.reserved);
    put16(o, uint16_t(s.lotag)), put16(o, uint16_t(s.hitag)), put16(o, uint16_t(s.usertag));
}

// The position and next point come first and the tags last in all versions; only the middle
// differs. Version 5 has no palette and ends its middle with four zero bytes, version 6 puts the
// sector link before the wall link, and later versions put the wall link first.
void putwall(std::vector<uint8_t>& o, const wallrecord& w, int32_t version) {
    put32(o, uint32_t(w.x)), put32(o, uint32_t(w.y)), put16(o, uint16_t(w.nextpoint));
    if (version == 5) {
        put16(o, uint16_t(w.picnum)), put16(o, uint16_t(w.maskpicnum)), put8(o, uint8_t(w.shade));
        put16(o, w.cstat), put8(o, w.scalex), put8(o, w.scaley), put8(o, w.panx), put8(o, w.pany);
        put16(o, uint16_t(w.othersector)), put16(o, uint16_t(w.otherwall)), put32(o, 0);
    } else if (version == 6) {
        put16(o, uint16_t(w.othersector)), put16(o, uint16_t(w.otherwall));
        put16(o, uint16_t(w.picnum)), put16(o, uint16_t(w.maskpicnum)), put8(o, uint8_t(w.shade));
        put8(o, w.pal), put16(o, w.cstat), put8(o, w.scalex), put8(o, w.scaley), put8(o, w.panx), put8(o, w.pany);
    } else {
        put16(o, uint16_t(w.otherwall)), put16(o, uint16_t(w.othersector)), put16(o, w.cstat);
        put16(o, uint16_t(w.picnum)), put16(o, uint16_t(w.maskpicnum)), put8(o, uint8_t(w.shade));
        put8(o, w.pal), put8(o, w.scalex), put8(o, w.scaley), put8(o, w.panx), put8(o, w.pany);
    }
    put16(o, uint16_t(w.lotag)), put16(o, uint16_t(w.hitag)), put16(o, uint16_t(w.usertag));
}

// Version 5 keeps only the low 8 bits of cstat and drops the palette, clip distance and offsets,
// so those don't survive a round trip. Versions 5 and 6 share the tail at the end; later versions
// order it differently and return early.
void putsprite(std::vector<uint8_t>& o, const spriterecord& s, int32_t version) {
    put32(o, uint32_t(s.x)), put32(o, uint32_t(s.y)), put32(o, uint32_t(s.z));
    if (version == 5) {
        put8(o, uint8_t(s.cstat)), put8(o, uint8_t(s.shade)), put8(o, s.scalex), put8(o, s.scaley);
        put16(o, uint16_t(s.picnum));
    } else if (version == 6) {
        put16(o, s.cstat), put8(o, uint8_t(s.shade)), put8(o, s.pal), put8(o, s.clipdist);
        put8(o, s.scalex), put8(o, s.scaley), put8(o, uint8_t(s.xoffset)), put8(o, uint8_t(s.yoffset));
        put16(o, uint16_t(s.picnum));
    } else {
        put16(o, s.cstat), put16(o, uint16_t(s.picnum)), put8(o, uint8_t(s.shade)), put8(o, s.pal);
        put8(o, s.clipdist), put8(o, s.reserved), put8(o, s.scalex), put8(o, s.scaley);
        put8(o, uint8_t(s.xoffset)), put8(o, uint8_t(s.yoffset));
        put16(o, uint16_t(s.sector)), put16(o, uint16_t(s.status)), put16(o, uint16_t(s.ang));
        put16(o, uint16_t(s.parent)), put16(o, uint16_t(s.velx)), put16(o, uint16_t(s.vely));
        put16(o, uint16_t(s.velz));
        put16(o, uint16_t(s.lotag)), put16(o, uint16_t(s.hitag)), put16(o, uint16_t(s.usertag));
        return;
    }
    put16(o, uint16_t(s.ang)), put16(o, uint16_t(s.velx)), put16(o, uint16_t(s.vely)), put16(o, uint16_t(s.velz));
    put16(o, uint16_t(s.parent)), put16(o, uint16_t(s.sector)), put16(o, uint16_t(s.status));
    put16(o, uint16_t(s.lotag)), put16(o, uint16_t(s.hitag)), put16(o, uint16_t(s.usertag));
}

// Twice the signed area by the cross product of neighbouring points, in 64 bits because the
// products can exceed 32. The square (0,0), (10,0), (10,10), (0,10) gives 200, and the same points
// backwards give -200.
int64_t loopturn(const std::vector<MapPoint>& loop) {
    int64_t sum = 0;
    for (size_t i = 0; i < loop.size(); i++) {
        const MapPoint& a = loop[i];
        const MapPoint& b = loop[(i + 1) % loop.size()];
        sum += int64_t(a.x) * b.y - int64_t(b.x) * a.y;
    }
    return sum;  // positive when clockwise with y south
}

}  // namespace

// Versions 5 and 6 share one sector layout, so putsector needs only a flag, while walls and
// sprites differ between those two and take the number itself.
std::vector<uint8_t> encodemap(const MapData& map, int32_t version) {
    std::vector<uint8_t> o;
    put32(o, uint32_t(version));
    put32(o, uint32_t(map.x)), put32(o, uint32_t(map.y)), put32(o, uint32_t(map.z));
    put16(o, uint16_t(map.angle)), put16(o, uint16_t(map.sector));
    put16(o, uint32_t(map.sectors.size()));
    for (const sectorrecord& s : map.sectors) putsector(o, s, version < 7);
    put16(o, uint32_t(map.walls.size()));
    for (const wallrecord& w : map.walls) putwall(o, w, version);
    put16(o, uint32_t(map.sprites.size()));
    for (const spriterecord& s : map.sprites) putsprite(o, s, version);
    return o;
}

// The limits themselves still fit version 7: 1024 sectors give 7 and 1025 give 8.
int32_t mapversionfor(const MapData& map) {
    return map.sectors.size() > 1024 || map.walls.size() > 8192 || map.sprites.size() > 4096 ? 8 : 7;
}

MapBuilder::MapBuilder() {
    // A link of -1 means no neighbour. The defaults are copied as each wall or sprite is added, so
    // changing them later leaves existing records alone.
    walldefaults.otherwall = walldefaults.othersector = -1;
    walldefaults.scalex = walldefaults.scaley = 8;
    spritedefaults.scalex = spritedefaults.scaley = 64;
    spritedefaults.clipdist = 32;
}

std::vector<MapPoint> MapBuilder::box(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    std::vector<MapPoint> loop{{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    // The corners may come in any order: box(10, 0, 0, 10) turns the wrong way at first and
    // becomes (10,0), (10,10), (0,10), (0,0). The first corner given stays first.
    if (loopturn(loop) < 0) std::reverse(loop.begin() + 1, loop.end());
    return loop;
}

void MapBuilder::addwalls(sectorentry& s, std::vector<MapPoint> loop, bool clockwise) {
    // Outer loops run clockwise and inner ones the other way, whatever order the caller used.
    // Reversing from the second point on turns A B C D into A D C B, so the loop's wall 0 still
    // starts at A.
    if ((loopturn(loop) > 0) != clockwise) std::reverse(loop.begin() + 1, loop.end());
    s.loopstarts.push_back(int32_t(s.walls.size()));
    for (const MapPoint& p : loop) {
        wallrecord w = walldefaults;
        w.x = p.x;
        w.y = p.y;
        s.walls.push_back(w);
        // The link lists grow along with the walls, since all three are read with the same index.
        s.linksector.push_back(-1);
        s.linkwall.push_back(-1);
    }
}

int32_t MapBuilder::addsector(const std::vector<MapPoint>& outer, int32_t ceilingz, int32_t floorz) {
    sectorentry s;
    s.record = sectordefaults;
    s.record.ceilingheight = ceilingz;
    s.record.floorheight = floorz;
    addwalls(s, outer, true);
    sectors_.push_back(std::move(s));
    return int32_t(sectors_.size()) - 1;
}

void MapBuilder::addloop(int32_t sector, const std::vector<MapPoint>& inner) {
    addwalls(sectors_.at(size_t(sector)), inner, false);
}

// Finds the wall after i within its own loop, wrapping at the loop's end. The loop starts are
// ascending, so the last one not above i is i's loop: with starts 0 and 4 and 8 walls, wall 3
// leads to 0 and wall 7 to 4.
int32_t MapBuilder::localnext(const sectorentry& s, int32_t i) const {
    auto it = std::upper_bound(s.loopstarts.begin(), s.loopstarts.end(), i);
    int32_t loopstart = *(it - 1);
    int32_t loopend = it == s.loopstarts.end() ? int32_t(s.walls.size()) : *it;
    return i + 1 < loopend ? i + 1 : loopstart;
}

int32_t MapBuilder::join(int32_t a, int32_t b) {
    sectorentry& sa = sectors_.at(size_t(a));
    sectorentry& sb = sectors_.at(size_t(b));
    int32_t pairs = 0;
    for (int32_t i = 0; i < int32_t(sa.walls.size()); i++) {
        const wallrecord& p = sa.walls[size_t(i)];
        const wallrecord& q = sa.walls[size_t(localnext(sa, i))];
        for (int32_t j = 0; j < int32_t(sb.walls.size()); j++) {
            const wallrecord& r = sb.walls[size_t(j)];
            const wallrecord& t = sb.walls[size_t(localnext(sb, j))];
            // Neighbours with the same turn run along a shared edge in opposite directions, so a
            // wall matches only when its start is the other's end and its end the other's start.
            // Edges that overlap only in part are not linked.
            if (p.x == t.x && p.y == t.y && q.x == r.x && q.y == r.y) {
                // The wall's index within its sector is stored, which stays right when loops are
                // added later; build() adds the offset. A later match overwrites an earlier one.
                sa.linksector[size_t(i)] = b, sa.linkwall[size_t(i)] = j;
                sb.linksector[size_t(j)] = a, sb.linkwall[size_t(j)] = i;
                pairs++;
            }
        }
    }
    return pairs;
}

int32_t MapBuilder::joinall() {
    // The walls by the points they run between, so that each wall finds its
    // partners at once; the pairs are then linked in the order join(a, b)
    // for every a < b would link them, so that the last link made wins alike.
    std::map<std::array<int32_t, 4>, std::vector<std::pair<int32_t, int32_t>>> byends;
    for (int32_t a = 0; a < sectorcount(); a++) {
        const sectorentry& sa = sectors_[size_t(a)];
        for (int32_t i = 0; i < int32_t(sa.walls.size()); i++) {
            const wallrecord& p = sa.walls[size_t(i)];
            const wallrecord& q = sa.walls[size_t(localnext(sa, i))];
            byends[{p.x, p.y, q.x, q.y}].push_back({a, i});
        }
    }
    std::vector<std::array<int32_t, 4>> links;  // a, b, i, j
    for (int32_t a = 0; a < sectorcount(); a++) {
        const sectorentry& sa = sectors_[size_t(a)];
        for (int32_t i = 0; i < int32_t(sa.walls.size()); i++) {
            const wallrecord& p = sa.walls[size_t(i)];
            const wallrecord& q = sa.walls[size_t(localnext(sa, i))];
            // Looking up the reversed end points finds the partners: a wall from (10,0) to (10,10)
            // looks for one from (10,10) to (10,0).
            auto found = byends.find({q.x, q.y, p.x, p.y});
            if (found == byends.end()) continue;
            // Each pair turns up from both sides, and keeping only b > a counts it once. Walls of
            // the same sector are not joined to each other.
            for (const auto& [b, j] : found->second)
                if (b > a) links.push_back({a, b, i, j});
        }
    }
    // Arrays compare element by element, so this gives the order a, b, i, j in which nested join()
    // calls would meet the pairs.
    std::sort(links.begin(), links.end());
    for (const auto& [a, b, i, j] : links) {
        sectorentry& sa = sectors_[size_t(a)];
        sectorentry& sb = sectors_[size_t(b)];
        sa.linksector[size_t(i)] = b, sa.linkwall[size_t(i)] = j;
        sb.linksector[size_t(j)] = a, sb.linkwall[size_t(j)] = i;
    }
    return int32_t(links.size());
}

int32_t MapBuilder::addsprite(int32_t sector, int32_t x, int32_t y, int32_t z, int16_t picnum, int16_t status) {
    spriterecord s = spritedefaults;
    s.x = x, s.y = y, s.z = z;
    s.picnum = picnum;
    s.sector = int16_t(sector);
    s.status = status;
    sprites_.push_back(s);
    return int32_t(sprites_.size()) - 1;
}

void MapBuilder::setstart(int32_t x, int32_t y, int32_t z, int16_t angle, int16_t sector) {
    hasstart_ = true;
    startx_ = x, starty_ = y, startz_ = z, startangle_ = angle, startsector_ = sector;
}

// These references allow edits before build(), but the first wall, wall count, next point and
// links set through them are overwritten there. Adding a sector, loop or sprite can move the
// records, so a reference shouldn't be kept across that.
sectorrecord& MapBuilder::sector(int32_t s) { return sectors_.at(size_t(s)).record; }
wallrecord& MapBuilder::wall(int32_t s, int32_t i) { return sectors_.at(size_t(s)).walls.at(size_t(i)); }
spriterecord& MapBuilder::sprite(int32_t i) { return sprites_.at(size_t(i)); }

MapData MapBuilder::build() const {
    MapData m;
    std::vector<int32_t> firstwall;
    for (const sectorentry& s : sectors_) {
        // All offsets must be known before the links are resolved, as a wall may point into a
        // later sector.
        firstwall.push_back(int32_t(m.walls.size()));
        m.walls.insert(m.walls.end(), s.walls.begin(), s.walls.end());
    }
    for (size_t n = 0; n < sectors_.size(); n++) {
        const sectorentry& s = sectors_[n];
        sectorrecord r = s.record;
        r.firstwall = int16_t(firstwall[n]);
        r.wallsinsector = int16_t(s.walls.size());
        m.sectors.push_back(r);
        for (int32_t i = 0; i < int32_t(s.walls.size()); i++) {
            wallrecord& w = m.walls[size_t(firstwall[n] + i)];
            w.nextpoint = int16_t(firstwall[n] + localnext(s, i));
            int32_t other = s.linksector[size_t(i)];
            w.othersector = int16_t(other);
            // With two joined four-wall sectors, wall 1 of sector 0 linked to wall 3 of sector 1
            // gets 4 + 3 = 7, and wall 7 gets 0 + 1 = 1 in return.
            w.otherwall = other < 0 ? int16_t(-1) : int16_t(firstwall[size_t(other)] + s.linkwall[size_t(i)]);
        }
    }
    m.sprites = sprites_;
    if (hasstart_) {
        m.x = startx_, m.y = starty_, m.z = startz_, m.angle = startangle_, m.sector = startsector_;
    } else if (!sectors_.empty()) {
        const sectorentry& s = sectors_[0];
        // Without a set start, the player stands at the mean of the first sector's outer corners,
        // on its floor. Only walls before the second loop count, so inner loops don't shift the
        // point.
        int32_t end = s.loopstarts.size() > 1 ? s.loopstarts[1] : int32_t(s.walls.size());
        int64_t sx = 0, sy = 0;
        for (int32_t i = 0; i < end; i++) sx += s.walls[size_t(i)].x, sy += s.walls[size_t(i)].y;
        m.x = int32_t(sx / end), m.y = int32_t(sy / end), m.z = s.record.floorheight, m.sector = 0;
    }
    return m;
}

std::vector<uint8_t> MapBuilder::bytes(int32_t version) const {
    MapData m = build();
    // Version 0 stands for the lowest one of 7 and 8 that holds the map.
    return encodemap(m, version ? version : mapversionfor(m));
}

bool MapBuilder::write(const std::string& path, int32_t version) const { return writefile(path, bytes(version)); }

int32_t MapBuilder::load(MapData* start) const { return loadmapbytes(bytes(), start); }

int32_t loadmapbytes(const std::vector<uint8_t>& bytes, MapData* start) {
    MapData s;
    // The version's low byte comes first in the file, so it alone tells the old layouts apart;
    // input under 4 bytes counts as not old.
    bool old = bytes.size() >= 4 && (bytes[0] == 5 || bytes[0] == 6);
    int32_t r = loadmapmemory(bytes.data(), bytes.size(), old, "test map", &s.x, &s.y, &s.z, &s.angle, &s.sector);
    // The start is handed over whatever the loader returned, so callers should look at the result
    // first.
    if (start) *start = s;
    return r;
}

}  // namespace support
