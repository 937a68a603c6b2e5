// Map files: reading, checking and converting them into the world, and
// writing the world back.
#include "engine/mapfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/geometry.h"
#include "engine/internal.h"
#include "engine/world.h"
#include "platform/groupfile.h"
#include "platform/osd.h"

// Turns a map's bytes into the world's sectors, walls and sprites, and the world back into bytes.
// A load ends in loadfrom, where parsemap fills a stagedmap and checks it before commitmap touches
// the world; loading by name first reads the file into memory. The tables must be parsed in file
// order, since walls are checked against the sectors and sprites need the sectors too.
// mapfileversion and loaderror are shared by the loads, and a failed load still changes them.
// Saving gathers the sprites from the status lists, encodes everything into one buffer and puts it
// in place with a rename.
int32_t mapfileversion = 7;

namespace {

// 4 bytes of version, 12 of position, 2 each for angle and start sector, and 2 for the sector
// count that follows them.
constexpr size_t kHeaderSize = 22;

struct limits {
    int32_t sectors, walls, sprites;
};
constexpr limits kVersion7Limits{1024, 8192, 4096};
constexpr limits kFullLimits{MAXSECTORS, MAXWALLS, MAXSPRITES};

// Record sizes of the older versions.
constexpr size_t kOldSectorSize = 37;
// Each size must equal the bytes its reader consumes: readcount uses it to check a whole table in
// advance, and the readers then read without checks. The version 5 sprite, for instance, is 12
// bytes of position, 4 single bytes and 11 shorts, 38 in all.
constexpr size_t kVersion6WallSize = 32;
constexpr size_t kVersion5WallSize = 35;
constexpr size_t kVersion6SpriteSize = 43;
constexpr size_t kVersion5SpriteSize = 38;

// The largest file any version can need (version 8 at its limits).
constexpr size_t kLargestMap = kHeaderSize + 40 * MAXSECTORS + 2 + 32 * MAXWALLS + 2 + 44 * MAXSPRITES;

// Bounds-checked little-endian reads over the file's bytes.
struct bytereader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    // Subtracting cannot overflow as pos + n could, but it relies on pos never passing size.
    bool has(size_t n) const { return size - pos >= n; }
    // Does no check of its own, so has must have covered the bytes first. The lowest byte comes
    // first: 34 12 in the file gives 0x1234. At most 4 bytes fit the result.
    uint32_t get(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; i++) v |= uint32_t(data[pos + i]) << (8 * i);
        pos += size_t(n);
        return v;
    }
    int32_t i32() { return int32_t(get(4)); }
    int16_t i16() { return int16_t(get(2)); }
    uint16_t u16() { return uint16_t(get(2)); }
    int8_t s8() { return int8_t(get(1)); }
    uint8_t u8() { return uint8_t(get(1)); }
};

// The map being read, held apart from the world until it has passed every check.
struct stagedmap {
    int32_t version = 0;
    int32_t x = 0, y = 0, z = 0;
    int16_t angle = 0, sector = 0;
    std::vector<sectorrecord> sectors;
    std::vector<wallrecord> walls;
    std::vector<spriterecord> sprites;
};

// Old slopes are scaled by 32 and clamped to 16 bits: 100 becomes 3200, while 2000 would be 64000
// and becomes 32767. Without PLANE_SLOPED the stored value is ignored.
int16_t convertslope(int16_t old, uint16_t flags) {
    if (!(flags & PLANE_SLOPED)) return 0;
    int32_t v = int32_t(old) * 32;
    return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// Serves versions 5 and 6 alike. The order of the reads is the file layout, so moving one shifts
// each field after it.
sectorrecord readoldsector(bytereader& r) {
    sectorrecord s{};
    s.firstwall = r.i16();
    s.wallsinsector = r.i16();
    s.ceilingpic = r.i16();
    s.floorpic = r.i16();
    // The slopes come before the flags in the file, so they wait in locals until the flags can
    // tell whether they count.
    int16_t ceilingslope = r.i16();
    int16_t floorslope = r.i16();
    s.ceilingheight = r.i32();
    s.floorheight = r.i32();
    s.ceilingshade = r.s8();
    s.floorshade = r.s8();
    s.ceilingpanx = r.u8();
    s.floorpanx = r.u8();
    s.ceilingpany = r.u8();
    s.floorpany = r.u8();
    s.ceilingflags = r.u8();
    s.floorflags = r.u8();
    s.ceilingpal = r.u8();
    s.floorpal = r.u8();
    s.shadeadjust = r.u8();
    s.lotag = r.i16();
    s.hitag = r.i16();
    s.usertag = r.i16();
    s.ceilingslope = convertslope(ceilingslope, s.ceilingflags);
    s.floorslope = convertslope(floorslope, s.floorflags);
    s.reserved = 0;
    return s;
}

wallrecord readversion6wall(bytereader& r) {
    wallrecord w{};
    w.x = r.i32();
    w.y = r.i32();
    w.nextpoint = r.i16();
    w.othersector = r.i16();
    w.otherwall = r.i16();
    w.picnum = r.i16();
    w.maskpicnum = r.i16();
    w.shade = r.s8();
    w.pal = r.u8();
    w.cstat = r.u16();
    w.scalex = r.u8();
    w.scaley = r.u8();
    w.panx = r.u8();
    w.pany = r.u8();
    w.lotag = r.i16();
    w.hitag = r.i16();
    w.usertag = r.i16();
    return w;
}

// The palette is taken from the owning sector afterwards.
wallrecord readversion5wall(bytereader& r) {
    wallrecord w{};
    w.x = r.i32();
    w.y = r.i32();
    w.nextpoint = r.i16();
    w.picnum = r.i16();
    w.maskpicnum = r.i16();
    w.shade = r.s8();
    w.cstat = r.u16();
    w.scalex = r.u8();
    w.scaley = r.u8();
    w.panx = r.u8();
    w.pany = r.u8();
    w.othersector = r.i16();
    w.otherwall = r.i16();
    // Four bytes with no field in wallrecord; they must still be consumed or the tags would be
    // read from the wrong place.
    r.get(4);
    w.lotag = r.i16();
    w.hitag = r.i16();
    w.usertag = r.i16();
    return w;
}

spriterecord readversion6sprite(bytereader& r) {
    spriterecord s{};
    s.x = r.i32();
    s.y = r.i32();
    s.z = r.i32();
    s.cstat = r.u16();
    s.shade = r.s8();
    s.pal = r.u8();
    s.clipdist = r.u8();
    s.scalex = r.u8();
    s.scaley = r.u8();
    s.xoffset = r.s8();
    s.yoffset = r.s8();
    s.picnum = r.i16();
    s.ang = r.i16();
    s.velx = r.i16();
    s.vely = r.i16();
    s.velz = r.i16();
    s.parent = r.i16();
    s.sector = r.i16();
    s.status = r.i16();
    s.lotag = r.i16();
    s.hitag = r.i16();
    s.usertag = r.i16();
    s.reserved = 0;
    return s;
}

// The palette is taken from the sprite's sector afterwards.
spriterecord readversion5sprite(bytereader& r) {
    spriterecord s{};
    s.x = r.i32();
    s.y = r.i32();
    s.z = r.i32();
    s.cstat = r.u8();
    s.shade = r.s8();
    s.scalex = r.u8();
    s.scaley = r.u8();
    s.picnum = r.i16();
    s.ang = r.i16();
    s.velx = r.i16();
    s.vely = r.i16();
    s.velz = r.i16();
    s.parent = r.i16();
    s.sector = r.i16();
    s.status = r.i16();
    s.lotag = r.i16();
    s.hitag = r.i16();
    s.usertag = r.i16();
    s.clipdist = 32;
    s.xoffset = s.yoffset = 0;
    s.reserved = 0;
    return s;
}

// Reads a count and checks it against its limit and the bytes left.
const char* readcount(bytereader& r, int32_t limit, size_t recordsize, const char* what, int32_t* count) {
    // Static because the returned pointer outlives the call; the next bad count overwrites it, so
    // loadfrom copies the text into loaderror.
    static char message[96];
    if (!r.has(2)) return "the file is truncated";
    *count = r.i16();
    // The count is signed, so FF FF arrives as -1 and is refused before it could become a huge
    // size_t.
    if (*count < 0 || *count > limit) {
        std::snprintf(message, sizeof message, "%s count %d is outside 0..%d", what, int(*count), int(limit));
        return message;
    }
    // Covers the whole table at once, which lets the caller size its vector and read records
    // unchecked: 100 version 5 walls need 3500 bytes left.
    if (!r.has(size_t(*count) * recordsize)) return "the file is truncated";
    return nullptr;
}

// Walls of each sector follow one another from wall 0, every wall owned.
const char* checksectorranges(const stagedmap& m, int32_t wallcount) {
    // The wall at which the next sector must start. Sectors of 4 and 6 walls must have firstwall 0
    // and 4, and the wall count must be 10.
    int32_t expected = 0;
    for (const sectorrecord& s : m.sectors) {
        if (s.firstwall != expected || s.wallsinsector < 1 || expected + s.wallsinsector > wallcount)
            return "sector wall ranges are not contiguous";
        expected += s.wallsinsector;
    }
    // Catches walls left over after the last sector; a map without sectors passes only with no
    // walls.
    if (expected != wallcount) return "sector wall ranges do not cover the walls";
    return nullptr;
}

// Every wall's next point lies in its own sector and each wall is the next
// point of exactly one wall, so the sector's walls form closed loops.
const char* checkwalls(const stagedmap& m) {
    int32_t wallcount = int32_t(m.walls.size()), sectorcount = int32_t(m.sectors.size());
    std::vector<uint8_t> reached(size_t(wallcount), 0);
    for (const sectorrecord& s : m.sectors) {
        int32_t first = s.firstwall, end = s.firstwall + s.wallsinsector;
        for (int32_t w = first; w < end; w++) {
            int32_t next = m.walls[size_t(w)].nextpoint;
            if (next < first || next >= end) return "a wall's next point leaves its sector";
            // The second arrival at a wall is refused. With n walls pointing at n different walls
            // of the same range, following nextpoint must return to its start: 0 to 1, 1 to 2, 2
            // to 0 passes, but 2 to 1 would reach wall 1 twice.
            if (reached[size_t(next)]++) return "a sector's wall loops are not closed";
        }
    }
    for (const wallrecord& w : m.walls) {
        // -1 marks a solid wall and must stand in both fields or in neither.
        bool solidwall = w.otherwall == -1, solidsector = w.othersector == -1;
        if (solidwall != solidsector) return "a wall has only one side of a portal";
        if (!solidwall && (w.otherwall < 0 || w.otherwall >= wallcount || w.othersector < 0 ||
                           w.othersector >= sectorcount))
            return "a portal names a wall or sector out of range";
    }
    return nullptr;
}

// commitmap passes both values to the linking calls, so they must name existing lists before any
// sprite is placed.
const char* checksprites(const stagedmap& m) {
    for (const spriterecord& s : m.sprites) {
        if (s.status < 0 || s.status >= MAXSTATUS) return "a sprite's status is out of range";
        if (s.sector < 0 || s.sector >= int32_t(m.sectors.size())) return "a sprite's sector is out of range";
    }
    return nullptr;
}

// Reads and checks a whole map; null on success, else why it was refused.
const char* parsemap(bytereader& r, bool oldversions, stagedmap& m) {
    const limits& lim = oldversions || m.version == 8 ? kFullLimits : kVersion7Limits;
    // The 4 version bytes are already consumed, which leaves 18: the start position and the sector
    // count.
    if (!r.has(kHeaderSize - 4)) return "the file is truncated";
    m.x = r.i32();
    m.y = r.i32();
    m.z = r.i32();
    m.angle = r.i16();
    m.sector = r.i16();

    int32_t count;
    const char* error = readcount(r, lim.sectors, oldversions ? kOldSectorSize : sizeof(sectorrecord), "sector", &count);
    if (error) return error;
    m.sectors.resize(size_t(count));
    for (sectorrecord& s : m.sectors) {
        if (oldversions) {
            s = readoldsector(r);
        } else {
            decodesector(r.data + r.pos, &s);
            r.pos += sizeof(sectorrecord);
        }
    }

    size_t wallsize = !oldversions ? sizeof(wallrecord) : m.version == 6 ? kVersion6WallSize : kVersion5WallSize;
    if ((error = readcount(r, lim.walls, wallsize, "wall", &count))) return error;
    // Has to pass before any wall is read, since the version 5 owner search below relies on
    // contiguous ranges that cover each wall.
    if ((error = checksectorranges(m, count))) return error;
    m.walls.resize(size_t(count));
    size_t sector = 0;
    for (size_t w = 0; w < m.walls.size(); w++) {
        wallrecord& wall = m.walls[w];
        if (!oldversions) {
            decodewall(r.data + r.pos, &wall);
            r.pos += sizeof(wallrecord);
        } else if (m.version == 6) {
            wall = readversion6wall(r);
        } else {
            wall = readversion5wall(r);
            // The ranges are contiguous, so the owner is the sector whose range
            // the walls have reached.
            while (int32_t(w) >= m.sectors[sector].firstwall + m.sectors[sector].wallsinsector) sector++;
            wall.pal = m.sectors[sector].floorpal;
        }
    }
    // Waits for the whole table because nextpoint may name a wall that comes later in the file.
    if ((error = checkwalls(m))) return error;

    size_t spritesize = !oldversions ? sizeof(spriterecord) : m.version == 6 ? kVersion6SpriteSize : kVersion5SpriteSize;
    if ((error = readcount(r, lim.sprites, spritesize, "sprite", &count))) return error;
    m.sprites.resize(size_t(count));
    for (spriterecord& s : m.sprites) {
        if (!oldversions) {
            decodesprite(r.data + r.pos, &s);
            r.pos += sizeof(spriterecord);
        } else if (m.version == 6) {
            s = readversion6sprite(r);
        } else {
            s = readversion5sprite(r);
            // checksprites tests this again at the end, but the palette lookup below indexes the
            // sectors already.
            if (s.sector < 0 || s.sector >= int32_t(m.sectors.size())) return "a sprite's sector is out of range";
            const sectorrecord& home = m.sectors[size_t(s.sector)];
            s.pal = (home.ceilingflags & PLANE_PARALLAX) ? home.ceilingpal : home.floorpal;
        }
    }
    return checksprites(m);
}

// Everything a map load replaces, kept so a refused start can be undone.
struct worldcopy {
    // Each member needs the exact type and size of its world counterpart, because transfer takes
    // both as one type T and would not compile otherwise.
    sectorrecord sectors[MAXSECTORS];
    wallrecord walls[MAXWALLS];
    spriterecord sprites[MAXSPRITES];
    spriteextra extras[MAXSPRITEEXTRAS];
    int16_t sectorcount, wallcount;
    int16_t firstinsector[MAXSECTORS + 1], nextinsector[MAXSPRITES], previnsector[MAXSPRITES];
    int16_t firstinstatus[MAXSTATUS + 1], nextinstatus[MAXSPRITES], previnstatus[MAXSPRITES];
    uint8_t seensectors[MAXSECTORS / 8], seenwalls[MAXWALLS / 8], seensprites[MAXSPRITES / 8];
    int32_t hudmodelid;
};

// Copies one piece of the world into its copy (save) or back (restore).
template <typename T>
void transfer(bool save, T& world, T& copy) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (save)
        std::memcpy(&copy, &world, sizeof(T));
    else
        std::memcpy(&world, &copy, sizeof(T));
}

// Saves the world into the copy, or restores it from there: one list of what a map load replaces.
void transferworld(bool save, worldcopy& c) {
    transfer(save, sectors, c.sectors), transfer(save, walls, c.walls), transfer(save, sprites, c.sprites);
    transfer(save, spriteextras, c.extras);
    transfer(save, sectorcount, c.sectorcount), transfer(save, wallcount, c.wallcount);
    transfer(save, firstinsector, c.firstinsector), transfer(save, nextinsector, c.nextinsector);
    transfer(save, previnsector, c.previnsector), transfer(save, firstinstatus, c.firstinstatus);
    transfer(save, nextinstatus, c.nextinstatus), transfer(save, previnstatus, c.previnstatus);
    transfer(save, seensectors, c.seensectors), transfer(save, seenwalls, c.seenwalls);
    transfer(save, seensprites, c.seensprites);
    transfer(save, hudmodelid, c.hudmodelid);
}

// Puts a checked map into the world; false (world as before) when the start
// point lies in no sector.
bool commitmap(const stagedmap& m, int16_t* startsector) {
    auto before = std::make_unique<worldcopy>();
    transferworld(true, *before);

    // Empties the lists before the loop below links the new sprites; old links would otherwise mix
    // with the new.
    resetspritelists();
    std::memset(seensectors, 0, sizeof seensectors);
    std::memset(seensprites, 0, sizeof seensprites);
    std::memset(seenwalls, 0, sizeof seenwalls);
    sectorcount = int16_t(m.sectors.size());
    std::copy(m.sectors.begin(), m.sectors.end(), sectors);
    wallcount = int16_t(m.walls.size());
    std::copy(m.walls.begin(), m.walls.end(), walls);
    for (size_t i = 0; i < m.sprites.size(); i++) {
        sprites[i] = m.sprites[i];
        // Orientation 3 does not exist.
        if ((sprites[i].cstat & SPRITE_ORIENTATION) == SPRITE_ORIENTATION) sprites[i].cstat &= ~SPRITE_ORIENTATION;
        // The free lists run in index order, so sprite i keeps index i.
        linkspritestatus(m.sprites[i].status);
        linkspritesector(m.sprites[i].sector);
    }

    // findsector searches the live world, so the start point can be tested only after the map is
    // in place, which is what the saved copy is for. It updates start, and a negative result means
    // no sector.
    int16_t start = m.sector;
    findsector(m.x, m.y, &start);
    if (start < 0) {
        transferworld(false, *before);
        return false;
    }
    // The extras and the HUD model id belong to the previous map, so they go once the new one is
    // accepted.
    std::memset(spriteextras, 0, sizeof spriteextras);
    hudmodelid = 0;
    *startsector = start;
    return true;
}

char loaderror[128];

void noteloaderror(const char* error) { std::snprintf(loaderror, sizeof loaderror, "%s", error); }

int32_t loadfrom(const uint8_t* data, size_t size, bool oldversions, const char* name, int32_t* x, int32_t* y,
                 int32_t* z, int16_t* angle, int16_t* sector) {
    bytereader r{data, size};
    if (!r.has(4)) {
        mapfileversion = oldversions ? 5 : 7;
        noteloaderror("the file is truncated");
        logprintf("Map %s: the file is truncated\n", name);
        return -1;
    }
    stagedmap m;
    m.version = mapfileversion = r.i32();
    bool known = oldversions ? (m.version == 5 || m.version == 6) : (m.version == 7 || m.version == 8);
    if (!known) {
        // Another version gets its own result, -2, and no log line, so a caller can go on to the
        // loader for the other versions.
        std::snprintf(loaderror, sizeof loaderror, "version %d is not a known map version", int(m.version));
        return -2;
    }
    const char* error = parsemap(r, oldversions, m);
    if (error) {
        noteloaderror(error);
        logprintf("Map %s: %s\n", name, error);
        return -1;
    }
    // Nothing reaches the caller's variables until commitmap has succeeded; the start sector they
    // get is the one found, not the one stored.
    int16_t start;
    if (!commitmap(m, &start)) {
        noteloaderror("the start point lies in no sector");
        logprintf("Map %s: the start point lies in no sector\n", name);
        return -1;
    }
    *x = m.x, *y = m.y, *z = m.z, *angle = m.angle, *sector = start;
    return 0;
}

int32_t loadnamed(const char* name, int32_t firstgrouponly, bool oldversions, int32_t* x, int32_t* y, int32_t* z,
                  int16_t* angle, int16_t* sector) {
    std::string filename = name ? name : "";
    // Cleared before the lookup, so a file that is not found leaves it empty.
    loaderror[0] = 0;
    // Compared as unsigned because plain char may be signed and 0xFF would then be -1. The marker
    // is dropped from the private copy, leaving the caller's name as it was.
    if (!filename.empty() && uint8_t(filename.back()) == 0xFF) {
        filename.pop_back();
        firstgrouponly = 1;
    }
    int32_t handle = grpopen(filename.c_str(), firstgrouponly ? 1 : 0);
    if (handle < 0) {
        mapfileversion = oldversions ? 5 : 7;
        return -1;
    }
    // One byte past the largest map any version can hold: whatever follows
    // the tables is not read.
    std::vector<uint8_t> bytes(kLargestMap + 1);
    // A read may return fewer bytes than asked, so the loop goes on until the buffer is full or a
    // read gives nothing. A read error ends it as well, and the bytes so far are parsed as they
    // are.
    size_t got = 0;
    while (got < bytes.size()) {
        int32_t n = grpread(handle, bytes.data() + got, int32_t(bytes.size() - got));
        if (n <= 0) break;
        got += size_t(n);
    }
    grpclose(handle);
    return loadfrom(bytes.data(), got, oldversions, filename.c_str(), x, y, z, angle, sector);
}

}  // namespace

const char* mapfileerror() { return loaderror; }

int32_t loadmapfile(const char* name, int32_t firstgrouponly, int32_t* x, int32_t* y, int32_t* z, int16_t* angle,
                    int16_t* sector) {
    return loadnamed(name, firstgrouponly, false, x, y, z, angle, sector);
}

int32_t loadoldmapfile(const char* name, int32_t firstgrouponly, int32_t* x, int32_t* y, int32_t* z,
                       int16_t* angle, int16_t* sector) {
    return loadnamed(name, firstgrouponly, true, x, y, z, angle, sector);
}

int32_t loadmapmemory(const uint8_t* data, size_t size, bool oldversions, const char* name, int32_t* x, int32_t* y,
                      int32_t* z, int16_t* angle, int16_t* sector) {
    loaderror[0] = 0;
    return loadfrom(data, size, oldversions, name ? name : "", x, y, z, angle, sector);
}

int32_t savemapfile(const char* name, const int32_t* x, const int32_t* y, const int32_t* z, const int16_t* angle,
                    const int16_t* sector) {
    if (!name || !*name) return -1;
    int32_t nsectors = sectorcount < 0 ? 0 : sectorcount > MAXSECTORS ? MAXSECTORS : sectorcount;
    int32_t nwalls = wallcount < 0 ? 0 : wallcount > MAXWALLS ? MAXWALLS : wallcount;

    // The sprites in use, newest first within each status list; the walk is
    // bounded so that damaged links cannot make it run forever.
    std::vector<int16_t> order;
    for (int32_t status = 0; status < MAXSTATUS; status++)
        for (int32_t i = firstinstatus[status]; i >= 0 && i < MAXSPRITES && order.size() < size_t(MAXSPRITES);
             i = nextinstatus[i])
            order.push_back(int16_t(i));
    int32_t nsprites = int32_t(order.size());

    // Exactly 1024 sectors, 8192 walls and 4096 sprites still fit version 7; one more of any needs
    // version 8. mapfileversion changes even if the write then fails.
    int32_t version = (nsectors > 1024 || nwalls > 8192 || nsprites > 4096) ? 8 : 7;
    mapfileversion = version;

    std::vector<uint8_t> out;
    out.reserve(kLargestMap);
    auto put = [&out](uint32_t v, int n) {
        for (int i = 0; i < n; i++) out.push_back(uint8_t(v >> (8 * i)));
    };
    put(uint32_t(version), 4);
    put(uint32_t(*x), 4);
    put(uint32_t(*y), 4);
    put(uint32_t(*z), 4);
    put(uint16_t(*angle), 2);
    put(uint16_t(*sector), 2);
    uint8_t record[sizeof(spriterecord)];
    put(uint32_t(nsectors), 2);
    for (int32_t i = 0; i < nsectors; i++) {
        encodesector(sectors[i], record);
        out.insert(out.end(), record, record + sizeof(sectorrecord));
    }
    put(uint32_t(nwalls), 2);
    for (int32_t i = 0; i < nwalls; i++) {
        encodewall(walls[i], record);
        out.insert(out.end(), record, record + sizeof(wallrecord));
    }
    put(uint32_t(nsprites), 2);
    // Sprites are numbered by their place in this list when loaded again: if sprite 7 comes first
    // here, it becomes sprite 0.
    for (int16_t i : order) {
        encodesprite(sprites[i], record);
        out.insert(out.end(), record, record + sizeof(spriterecord));
    }

    // Created beside the target so that the rename stays on one file system. mkostemp fills in the
    // X's in place, so temp holds the real name afterwards.
    std::string temp = std::string(name) + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        logprintf("Map %s: can't create the file (%s)\n", name, std::strerror(errno));
        return -1;
    }
    bool ok = fchmod(fd, S_IRUSR | S_IWUSR) == 0 && writeall(fd, out.data(), out.size());
    // close runs even after a failed write, and its own failure counts because a write error may
    // show up only then.
    ok = (close(fd) == 0) && ok;
    // The rename replaces an existing map in one step, so the old file stays whole until the new
    // one is complete.
    if (ok && std::rename(temp.c_str(), name) != 0) ok = false;
    if (!ok) {
        logprintf("Map %s: writing failed (%s)\n", name, std::strerror(errno));
        unlink(temp.c_str());
        return -1;
    }
    return 0;
}
