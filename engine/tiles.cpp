// Tiles and ART files.
#include "engine/tiles.h"

#include <lz4.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/drawers.h"
#include "engine/internal.h"
#include "platform/byteorder.h"
#include "platform/cache.h"
#include "platform/groupfile.h"
#include "platform/oslayer.h"
#include "platform/osd.h"

// Keeps the tile tables and brings tile pixels into one cache on demand. loadpics reads sizes,
// animation words and file positions from the numbered ART files and makes the cache; fetchtile
// then fills in one tile, either from its ART file or from a generated tile's blank or LZ4 form.
// The cache is handed the addresses of a tile's pointer and lock byte, so both must stay where
// they are while the block lives. Voxel levels share the same memory, so loadpics has to succeed
// before voxels or scratch tiles can be made, and freetilecache drops both kinds together.
int16_t tilewidths[MAXTILES];
int16_t tileheights[MAXTILES];
uint32_t tileanims[MAXTILES];
// Null while the tile is not loaded. Pixels lie column after column: pixel (x, y) is at x * height
// + y.
uint8_t* tilepixels[MAXTILES];
uint8_t tilelocks[MAXTILES];
uint8_t tilesizelog2[MAXTILES];
uint8_t tileartfile[MAXTILES];
int32_t tilefileoffsets[MAXTILES];
// 0 sends fetchtile to the ART file, -1 marks a generated tile that starts blank, and a positive
// value is the byte count of the LZ4 data in tilecompressedcopy.
int32_t tilecompressedsize[MAXTILES];
// Heap blocks outside the tile cache, owned by this table; each is freed once expanded, or by the
// next loadpics.
uint8_t* tilecompressedcopy[MAXTILES];
uint8_t tilesdrawn[(MAXTILES + 7) / 8];
int32_t artfilecount;
int32_t artbytes;
int32_t logtileloads;
int32_t animclock;

uint8_t* voxelmips[MAXVOXELS][MAXVOXMIPS];
uint8_t voxellocks[MAXVOXELS][MAXVOXMIPS];
int32_t voxelscale[MAXVOXELS];
int32_t tilevoxel[MAXTILES];

namespace {

constexpr int32_t kDefaultCache = 16777216;
constexpr int32_t kCacheStep = 65536;
constexpr int32_t kKvxPalette = 768;
constexpr int32_t kKvxHeader = 24;

char artfilename[] = "tiles000.art";

// The one ART file fetchtile keeps open; position -1 when unknown.
int32_t artfilehandle = -1;
int32_t artfilenumber = -1;
int32_t artfileposition = 0;

uint8_t* tilecachememory = nullptr;
int32_t tilecachesize = 0;

uint64_t (*memoryquery)() = osmemorytotal;



// Writes three decimal digits over the name in place: 12 gives tiles012.art.
void setartfilename(int32_t number) {
    artfilename[5] = char('0' + number / 100 % 10);
    artfilename[6] = char('0' + number / 10 % 10);
    artfilename[7] = char('0' + number % 10);
}

// Largest n in 1..15 with 2^n <= v; 1 when v < 2.
uint8_t logclass(int32_t v) {
    // 100 gives 6, since 64 <= 100 < 128. The shift is done in 64 bits, and the cap of 15 lets the
    // result fit in four bits for setsizelog2.
    uint8_t n = 1;
    while (n < 15 && (int64_t(1) << (n + 1)) <= v) n++;
    return n;
}

void setsizelog2(int32_t tile) {
    // Width class in the low four bits, height class in the high four: 64 x 128 gives 6 | (7 << 4)
    // = 0x76.
    tilesizelog2[tile] = uint8_t(logclass(tilewidths[tile]) | (logclass(tileheights[tile]) << 4));
}

int32_t tilebytes(int32_t tile) {
    if (tilewidths[tile] < 1 || tileheights[tile] < 1) return 0;
    // Cannot overflow: two int16_t sizes multiply to at most 32767 * 32767, which fits in 31 bits.
    return int32_t(tilewidths[tile]) * int32_t(tileheights[tile]);
}

// Gives a tile's block back to the cache, so no block of a stale size or owner stays behind.
void releasetilepixels(int32_t tile) {
    if (!tilepixels[tile]) return;
    evictcacheentry(tilepixels[tile]);
    tilepixels[tile] = nullptr;
}

// A tile larger than the whole cache is refused (said once per tile) instead of ending the program.
uint8_t oversizereported[(MAXTILES + 7) / 8];

bool fitscache(int32_t tile, int32_t bytes) {
    // Before the cache is made, and after freetilecache, tilecachesize is 0, so a tile of one byte
    // or more is refused here and never reaches the allocator.
    if (bytes <= tilecachesize) return true;
    if (!(oversizereported[tile >> 3] & (1 << (tile & 7)))) {
        oversizereported[tile >> 3] |= uint8_t(1 << (tile & 7));
        OSD_Print("Tile %d (%d bytes) does not fit the tile cache.\n", tile, bytes);
    }
    return false;
}

int32_t positivemod(int32_t a, int32_t b) {
    // The % operator keeps the sign of a, so a negative remainder is moved up by b: -1 with b = 4
    // gives 3. b must be greater than 0.
    int32_t r = a % b;
    return r < 0 ? r + b : r;
}

// Sizes the cache: 16 MB, or 60 % of a machine with no more than that.
int32_t tilecachewanted() {
    uint64_t memory = memoryquery();
    // A query result of 0 counts as plenty of memory, not as none, and so leads to the default
    // size.
    if (memory == 0 || memory > 0x7FFFFFFFu) memory = 0x7FFFFFFFu;
    if (memory > uint64_t(kDefaultCache)) return kDefaultCache;
    return int32_t(uint32_t(memory) / 100u * 60u);
}

int32_t setuptilecache() {
    if (tilecachememory) return 0;  // the cache is made once; a second loadpics keeps it
    // Asks for the wanted size and retries with 64 KB less after each failed malloc, giving up
    // once the size falls below 64 KB. tilecachesize records what was really obtained.
    int32_t size = tilecachewanted();
    while (size >= kCacheStep) {
        tilecachememory = static_cast<uint8_t*>(std::malloc(size_t(size)));
        if (tilecachememory) break;
        size -= kCacheStep;
    }
    if (!tilecachememory) return -1;
    tilecachesize = size;
    initcache(tilecachememory, size);
    return 0;
}

// One ART file's tables, checked before any of them reach the tile tables.
int32_t readartfile(int32_t handle, int32_t number) {
    uint8_t header[16];
    int32_t got = grpread(handle, header, 16);
    tichandler();
    if (got != 16 || getle32(header) != 1) {
        logprintf("loadpics(): Invalid art file version in %s\n", artfilename);
        return -1;
    }
    int32_t first = getle32(header + 8), last = getle32(header + 12);
    // These bounds keep every index first + i inside the tile tables and make n at least 1.
    if (first < 0 || last >= MAXTILES || last < first) {
        logprintf("loadpics(): Invalid tile range %d..%d in %s\n", first, last, artfilename);
        return -1;
    }
    int32_t n = last - first + 1;
    // Eight bytes per tile in three runs: n widths of 2 bytes, n heights of 2 bytes, then n
    // animation words of 4 bytes, which start at 4 * n.
    std::vector<uint8_t> tables(size_t(8 * n));
    got = grpread(handle, tables.data(), 8 * n);
    tichandler();
    if (got != 8 * n) {
        logprintf("loadpics(): Truncated tile tables in %s\n", artfilename);
        return -1;
    }
    // A dry run over the sizes. It adds up in 64 bits, so that the second loop can store each
    // offset as int32_t and a rejected file leaves the tile tables untouched.
    int64_t offset = 16 + 8 * int64_t(n);
    for (int32_t i = 0; i < n; i++) {
        int16_t w = getle16(&tables[2 * i]), h = getle16(&tables[2 * (n + i)]);
        if (w < 0 || h < 0) {
            logprintf("loadpics(): Invalid size of tile %d in %s\n", first + i, artfilename);
            return -1;
        }
        offset += int64_t(w) * h;
    }
    if (offset > INT32_MAX) {
        logprintf("loadpics(): Tile pixels beyond 2 GB in %s\n", artfilename);
        return -1;
    }

    // Pixels follow the tables without gaps, in tile order. With two tiles, the first 64 x 64, the
    // offsets are 16 + 16 = 32 and 32 + 4096 = 4128. A tile number that an earlier file also
    // defined takes the values of this later file.
    offset = 16 + 8 * int64_t(n);
    for (int32_t i = 0; i < n; i++) {
        int32_t tile = first + i;
        tilewidths[tile] = getle16(&tables[2 * i]);
        tileheights[tile] = getle16(&tables[2 * (n + i)]);
        tileanims[tile] = uint32_t(getle32(&tables[4 * n + 4 * i]));
        tileartfile[tile] = uint8_t(number);
        tilefileoffsets[tile] = int32_t(offset);
        int32_t size = int32_t(tilewidths[tile]) * tileheights[tile];
        offset += size;
        // Each tile counts rounded up to a multiple of 16, so 100 bytes add 112. The unsigned sum
        // wraps instead of overflowing.
        artbytes = int32_t(uint32_t(artbytes) + ((uint32_t(size) + 15u) & ~15u));
    }
    return 0;
}

// Expands a generated tile: blank, or from its LZ4 copy.
void fetchgeneratedtile(int32_t tile, int32_t size) {
    if (tilecompressedsize[tile] == -1) {
        // A blank tile that is already loaded is left alone, so pixels drawn into it survive
        // another fetch.
        if (!tilepixels[tile]) {
            tilelocks[tile] = 255;
            ALLOCACHE(reinterpret_cast<void**>(&tilepixels[tile]), size, &tilelocks[tile]);
            std::memset(tilepixels[tile], 0, size_t(size));
        }
    } else if (tilecompressedcopy[tile]) {
        releasetilepixels(tile);
        tilelocks[tile] = 255;
        ALLOCACHE(reinterpret_cast<void**>(&tilepixels[tile]), size, &tilelocks[tile]);
        // LZ4_decompress_safe writes no more than size bytes and returns the count written, or a
        // negative number for malformed data. Anything but exactly size bytes turns the whole tile
        // blank.
        int32_t n = tilecompressedsize[tile] > 0
                        ? LZ4_decompress_safe(reinterpret_cast<const char*>(tilecompressedcopy[tile]),
                                              reinterpret_cast<char*>(tilepixels[tile]), tilecompressedsize[tile], size)
                        : -1;
        if (n != size) {
            OSD_Print("Tile %d: bad compressed pixels.\n", tile);
            std::memset(tilepixels[tile], 0, size_t(size));
        }
        // The copy serves for one expansion only. tilecompressedsize stays nonzero, so later
        // fetches still come here instead of reading the ART file, and find nothing left to do.
        std::free(tilecompressedcopy[tile]);
        tilecompressedcopy[tile] = nullptr;
    }
    tichandler();
}

// A mip level of a KVX file: sizes, the offset tables and every slab lie inside it.
bool kvxmipvalid(const uint8_t* data, int32_t size) {
    if (size < kKvxHeader) return false;
    int64_t xs = getle32(data), ys = getle32(data + 4), zs = getle32(data + 8);
    if (xs < 1 || ys < 1 || zs < 1) return false;
    // xs + 1 column offsets of 4 bytes, then ys + 1 cell offsets of 2 bytes for each x. With xs =
    // 2 and ys = 3 that is 12 + 16 = 28 bytes.
    int64_t tablebytes = 4 * (xs + 1) + 2 * xs * (ys + 1);
    int64_t databytes = size - kKvxHeader;  // offsets count from the x offset table
    if (tablebytes > databytes) return false;
    const uint8_t* xoffsets = data + kKvxHeader;
    const uint8_t* celloffsets = xoffsets + 4 * (xs + 1);
    // Checking the first offset against the tables is enough: the loop rejects offsets that go
    // down, so no later column can start inside the tables either.
    if (getle32(xoffsets) < tablebytes) return false;
    for (int64_t x = 0; x < xs; x++) {
        int64_t start = getle32(xoffsets + 4 * x), end = getle32(xoffsets + 4 * (x + 1));
        if (end < start || end > databytes) return false;
        const uint8_t* cells = celloffsets + 2 * x * (ys + 1);
        // Cell offsets count from the start of their column. This bounds the last one, and the
        // loop below then requires them never to go down.
        if (getleu16(cells + 2 * ys) > end - start) return false;
        for (int64_t y = 0; y < ys; y++) {
            int64_t p = start + getleu16(cells + 2 * y), q = start + getleu16(cells + 2 * (y + 1));
            if (q < p || q > end) return false;
            while (p < q) {
                if (q - p < 3) return false;
                // A slab is 3 bytes plus the length held in its second byte, so a length of 5
                // moves p on by 8. The last slab must end exactly at q.
                p += 3 + xoffsets[p + 1];
                if (p > q) return false;
            }
        }
    }
    return true;
}

void releasevoxelslot(int32_t slot) {
    for (int32_t i = 0; i < MAXVOXMIPS; i++) {
        if (!voxelmips[slot][i]) continue;
        evictcacheentry(voxelmips[slot][i]);
        voxelmips[slot][i] = nullptr;
    }
}

}  // namespace

// Null restores the system query. The answer is used only when the cache is made, so a query set
// while a cache exists has no effect until freetilecache and another loadpics.
void settilememoryquery(uint64_t (*query)()) { memoryquery = query ? query : osmemorytotal; }

int32_t loadpics() {
    setartfilename(0);
    artbytes = 0;
    artfilecount = 0;
    closeartfile();
    for (int32_t t = 0; t < MAXTILES; t++) {
        // The block goes back before the sizes are cleared. On the first run the pointers are
        // null, so the cache, which does not exist yet, is not touched.
        releasetilepixels(t);
        std::free(tilecompressedcopy[t]);
        tilecompressedcopy[t] = nullptr;
        tilecompressedsize[t] = 0;
        tilewidths[t] = tileheights[t] = 0;
        tileanims[t] = 0;
    }

    while (artfilecount < MAXARTFILES) {
        setartfilename(artfilecount);
        int32_t handle = grpopen(artfilename, 0);
        // The first missing number ends the search, so the files must be numbered from 0 without
        // gaps.
        if (handle < 0) break;
        tichandler();
        int32_t result = readartfile(handle, artfilecount);
        grpclose(handle);
        if (result < 0) return -1;
        artfilecount++;
    }

    std::memset(tilesdrawn, 0, sizeof(tilesdrawn));
    if (setuptilecache() < 0) return -1;
    for (int32_t t = 0; t < MAXTILES; t++) setsizelog2(t);
    artfilehandle = -1;
    artfilenumber = -1;
    artfileposition = 0;
    return 0;
}

void fetchtile(int32_t tile) {
    if (tile < 0 || tile >= MAXTILES) return;
    int32_t size = tilebytes(tile);
    if (size < 1 || !fitscache(tile, size)) return;

    if (tileartfile[tile] != artfilenumber) {
        closeartfile();
        setartfilename(tileartfile[tile]);
        artfilehandle = grpopen(artfilename, 0);
        // After a failed open the number stays -1, which matches no tile, so the next fetch tries
        // to open the file again.
        artfilenumber = artfilehandle >= 0 ? tileartfile[tile] : -1;
        artfileposition = 0;
        tichandler();
    }

    if (tilecompressedsize[tile] != 0) {
        fetchgeneratedtile(tile, size);
        return;
    }

    if (logtileloads) OSD_Print("Tile:%d\n", tile);
    if (!tilepixels[tile]) {
        tilelocks[tile] = 199;
        ALLOCACHE(reinterpret_cast<void**>(&tilepixels[tile]), size, &tilelocks[tile]);
    }
    int32_t offset = tilefileoffsets[tile];
    bool placed = true;
    // Tiles read in file order need no seek: 4096 bytes read at 32 leave the position at 4128,
    // where the next tile begins. A known position is moved from relatively, an unknown one by
    // seeking from the start.
    if (offset != artfileposition) {
        int32_t r = artfileposition < 0 ? grpseek(artfilehandle, offset, 0)
                                        : grpseek(artfilehandle, offset - artfileposition, 1);
        placed = r >= 0;
        tichandler();
    }
    // A failed seek counts as 0 bytes read, so the tile becomes blank instead of holding pixels
    // from the wrong place.
    int32_t got = placed ? grpread(artfilehandle, tilepixels[tile], size) : 0;
    tichandler();
    if (got < 0) got = 0;  // no ART file open to read from
    if (got < size) {
        // A tile cut short by the end of its file reads as blank past the end;
        // the file's position is then unknown and the next read seeks from its start.
        std::memset(tilepixels[tile] + got, 0, size_t(size - got));
        artfileposition = -1;
    } else {
        int64_t end = int64_t(offset) + size;
        artfileposition = end <= INT32_MAX ? int32_t(end) : -1;
    }
}

int32_t tilehaspixels(int32_t tile) {
    if (tile < 0 || tile >= MAXTILES) return 0;
    // Loads the tile when needed. The pointer is tested again afterwards because fetchtile leaves
    // it null for an empty or oversized tile.
    if (!tilepixels[tile]) fetchtile(tile);
    return tilepixels[tile] && tilewidths[tile] >= 1 && tileheights[tile] >= 1;
}

void definetilesize(int32_t tile, int32_t width, int32_t height, uint32_t animword) {
    if (tile < 0 || tile >= MAXTILES || width < 0 || width > INT16_MAX || height < 0 || height > INT16_MAX) return;
    // The block is compared against the old size, so this must come before the new size is stored.
    // With an unchanged size the loaded pixels are kept and only the animation word changes.
    if (width != tilewidths[tile] || height != tileheights[tile]) releasetilepixels(tile);
    tilewidths[tile] = int16_t(width);
    tileheights[tile] = int16_t(height);
    tileanims[tile] = animword;
    setsizelog2(tile);
}

int32_t tileanimoffset(int32_t tile) {
    if (tile < 0 || tile >= MAXTILES) return 0;
    uint32_t word = tileanims[tile];
    int32_t n = int32_t(word & 63);
    if (n == 0) return 0;
    // Bits 0-5 of the word hold n, bits 6-7 the mode and bits 24-27 the speed, as a right shift of
    // the clock. Clock 100 with shift 4 gives t = 6; for n = 3, mode 1 yields 0, mode 2 yields 2
    // and mode 3 yields -2.
    int32_t t = animclock >> ((word >> 24) & 15);
    switch ((word >> 6) & 3) {
        case 1: {
            // Runs up and back down without repeating the ends: n = 3 gives 0, 1, 2, 3, 2, 1 and
            // starts over.
            int32_t i = positivemod(t, 2 * n);
            return i < n ? i : 2 * n - i;
        }
        case 2: return positivemod(t, n + 1);
        case 3: return -positivemod(t, n + 1);
        default: return 0;
    }
}

void copytilerect(int32_t srctile, int32_t sx, int32_t sy, int32_t xsize, int32_t ysize, int32_t dsttile,
                  int32_t dx, int32_t dy) {
    if (srctile < 0 || srctile >= MAXTILES || dsttile < 0 || dsttile >= MAXTILES) return;
    int32_t sw = tilewidths[srctile], sh = tileheights[srctile];
    int32_t dw = tilewidths[dsttile], dh = tileheights[dsttile];
    if (sw < 1 || sh < 1 || dw < 1 || dh < 1 || xsize < 1 || ysize < 1) return;

    // Fetching one tile may evict the other: each stays pinned from its
    // fetch until the copy is done.
    if (!tilepixels[srctile]) fetchtile(srctile);
    if (!tilepixels[srctile]) return;
    uint8_t srclock = tilelocks[srctile];
    tilelocks[srctile] = 255;
    if (!tilepixels[dsttile]) fetchtile(dsttile);
    uint8_t dstlock = tilelocks[dsttile];
    if (tilepixels[dsttile]) {
        tilelocks[dsttile] = 255;
        const uint8_t* src = tilepixels[srctile];
        uint8_t* dst = tilepixels[dsttile];
        // Only the columns and rows that land inside the destination.
        int64_t c0 = dx < 0 ? -int64_t(dx) : 0, c1 = int64_t(dw) - dx;
        int64_t r0 = dy < 0 ? -int64_t(dy) : 0, r1 = int64_t(dh) - dy;
        // The column range is relative to the copied rectangle. With dw = 64, dx = 60 and xsize =
        // 10, c runs from 0 to 3; with dx = -3 it starts at 3. Nothing is copied when the range is
        // empty.
        if (c1 > xsize) c1 = xsize;
        if (r1 > ysize) r1 = ysize;
        // The source repeats like a pattern: a start outside the tile wraps around, and the
        // columns cut off on the left are skipped in the source too.
        int32_t scol = int32_t((positivemod(sx, sw) + c0) % sw);
        int32_t rowstart = int32_t((positivemod(sy, sh) + r0) % sh);
        for (int64_t c = c0; c < c1; c++) {
            const uint8_t* column = src + int64_t(scol) * sh;
            uint8_t* out = dst + (dx + c) * dh;
            int32_t srow = rowstart;
            for (int64_t r = r0; r < r1; r++) {
                uint8_t p = column[srow];
                // Pixels of value 255 are transparent and leave the destination as it was.
                if (p != 255) out[dy + r] = p;
                if (++srow == sh) srow = 0;
            }
            if (++scol == sw) scol = 0;
        }
    }
    // The order matters when both tiles are the same: dstlock was then saved as 255, and restoring
    // srclock last brings back the real value.
    tilelocks[dsttile] = dstlock;
    tilelocks[srctile] = srclock;
}

uint8_t* makescratchtile(int32_t width, int32_t height) {
    if (width < 1 || height < 1 || width > INT16_MAX || height > INT16_MAX) return nullptr;
    int32_t size = width * height;
    // Refusal comes before the release, so a null return leaves the previous scratch tile and its
    // size intact.
    if (!fitscache(SCRATCHTILE, size)) return nullptr;
    releasetilepixels(SCRATCHTILE);
    tilewidths[SCRATCHTILE] = int16_t(width);
    tileheights[SCRATCHTILE] = int16_t(height);
    tileanims[SCRATCHTILE] = 0;
    setsizelog2(SCRATCHTILE);
    tilelocks[SCRATCHTILE] = 255;
    ALLOCACHE(reinterpret_cast<void**>(&tilepixels[SCRATCHTILE]), size, &tilelocks[SCRATCHTILE]);
    // The pixels are not cleared here, so the caller must write every one it relies on. The
    // pointer is good only until the scratch tile is made again or its block is otherwise given
    // up.
    return tilepixels[SCRATCHTILE];
}

void rotatescratchtile() {
    int32_t n = tilewidths[SCRATCHTILE];
    uint8_t* p = tilepixels[SCRATCHTILE];
    // Swaps pixels across the diagonal, so (x, y) trades places with (y, x). This works in place
    // only for a square tile; others are left unchanged.
    if (!p || n != tileheights[SCRATCHTILE]) return;
    for (int32_t x = 0; x < n; x++)
        for (int32_t y = x + 1; y < n; y++) {
            uint8_t t = p[x * n + y];
            p[x * n + y] = p[y * n + x];
            p[y * n + x] = t;
        }
}

int32_t loadkvxfile(const char* filename) {
    int32_t slot = polyrenderer.nextvoxelslot();
    if (!filename || slot < 0 || slot >= MAXVOXELS) return -1;
    int32_t handle = grpopen(filename, 0);
    if (handle < 0) return -1;
    // The last 768 bytes of the file are kept out of the level data. A file of 5000 bytes leaves
    // 4232, and after a level of 3000 bytes with its 4-byte size word, the next may have at most
    // 1224.
    int64_t total = int64_t(grplength(handle)) - kKvxPalette;

    // The slot is emptied before anything is read, so a load that fails later leaves it without
    // voxels.
    releasevoxelslot(slot);
    int64_t consumed = 0;
    int32_t levels = 0;
    std::vector<uint8_t> data;
    for (int32_t i = 0; i < MAXVOXMIPS && consumed < total; i++) {
        uint8_t word[4];
        if (grpread(handle, word, 4) != 4) break;
        int32_t size = getle32(word);
        if (size < kKvxHeader || consumed + 4 + size > total || size > tilecachesize) {
            OSD_Print("%s: bad size of voxel level %d.\n", filename, i);
            break;
        }
        data.resize(size_t(size));
        // Each level is read and checked in a heap buffer first, so a bad one never takes cache
        // space. It ends the loop, but the levels before it stay and the load still succeeds if
        // there is at least one.
        if (grpread(handle, data.data(), size) != size || !kvxmipvalid(data.data(), size)) {
            OSD_Print("%s: bad voxel level %d.\n", filename, i);
            break;
        }
        voxellocks[slot][i] = 200;
        ALLOCACHE(reinterpret_cast<void**>(&voxelmips[slot][i]), size, &voxellocks[slot][i]);
        std::memcpy(voxelmips[slot][i], data.data(), size_t(size));
        consumed += 4 + size;
        levels++;
    }
    grpclose(handle);
    if (levels == 0) return -1;

    polyrenderer.loadvoxelmodel(slot, filename);
    return 0;
}

void closeartfile() {
    grpclose(artfilehandle);
    artfilehandle = -1;
    // With no file number on record, the next fetchtile opens the file it needs afresh.
    artfilenumber = -1;
    artfileposition = 0;
}

void freetilecache() {
    discardheldback();
    // These pointers lead into the memory freed below, so they are cleared directly, without
    // giving the blocks back one by one. The tile sizes and compressed copies are not part of the
    // cache and remain.
    for (int32_t t = 0; t < MAXTILES; t++) tilepixels[t] = nullptr;
    for (int32_t s = 0; s < MAXVOXELS; s++)
        for (int32_t i = 0; i < MAXVOXMIPS; i++) voxelmips[s][i] = nullptr;
    std::free(tilecachememory);
    tilecachememory = nullptr;
    tilecachesize = 0;
}
