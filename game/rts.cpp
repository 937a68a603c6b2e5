// RTS sound lumps.
#include "game/rts.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/cache.h"
#include "platform/groupfile.h"
#include "platform/osd.h"
#include "platform/util.h"
#include "sound/mixer.h"

// Keeps a table of sound lumps from IWAD files and hands out their data through the shared cache.
// RTS_Startup clears the old state, lets RTS_AddFile check and append a directory, then allocates
// one cache slot and one lock byte per lump. RTS_GetSound loads a lump on first use and raises its
// lock; RTS_LumpDone lowers it again, both under the mixer lock. File handles stay open after
// start-up, because RTS_ReadLump fetches the data later.
int32_t numlumps = 0;

namespace {

struct lumpinfo {
    char name[8];
    int32_t handle;
    int32_t position;
    int32_t size;
};

std::vector<lumpinfo> lumps;
// Owner variables of the cache and the lock bytes, sized to the lumps known
// at start-up; never moved afterwards, since the cache holds their addresses.
void** lumpcache = nullptr;
uint8_t* lumplocks = nullptr;
// Length of both arrays above. It can be smaller than numlumps when files are added after
// start-up, so code that indexes the arrays must test against this count.
int32_t cachedlumps = 0;
std::vector<int32_t> openhandles;

// Little-endian: the bytes 10 01 00 00 give 272. Widening to unsigned first keeps the shift of a
// top byte of 0x80 or more well defined.
int32_t readle32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

void releasecache() {
    // Entries leave the cache before the arrays are freed, since the cache holds the addresses of
    // the slots and lock bytes.
    for (int32_t i = 0; i < cachedlumps; i++)
        if (lumpcache[i]) evictcacheentry(lumpcache[i]);
    std::free(lumpcache);
    std::free(lumplocks);
    lumpcache = nullptr;
    lumplocks = nullptr;
    cachedlumps = 0;
}

}  // namespace

void RTS_Reset() {
    releasecache();
    for (int32_t h : openhandles) grpclose(h);
    openhandles.clear();
    lumps.clear();
    numlumps = 0;
}

void RTS_Startup(const char* filename) {
    RTS_Reset();
    logprintf("RTS Manager Started.\n");
    if (RTS_AddFile(filename) != 0 || numlumps <= 0) return;
    size_t bytes = sizeof(void*) * size_t(numlumps);
    // The zeroed memory matters: a null slot means that the lump is not loaded yet.
    lumpcache = static_cast<void**>(std::calloc(size_t(numlumps), sizeof(void*)));
    lumplocks = static_cast<uint8_t*>(std::calloc(size_t(numlumps), 1));
    if (!lumpcache || !lumplocks) FatalError("SafeMalloc failure for %d bytes", int(bytes));
    cachedlumps = numlumps;
}

int32_t RTS_AddFile(const char* filename) {
    int32_t fh = grpopen(filename, 0);
    if (fh < 0) {
        logprintf("RTS file %s was not found\n", filename);
        return -1;
    }
    logprintf("    Adding %s.\n", filename);
    uint8_t header[12];
    if (grpread(fh, header, 12) != 12 || std::memcmp(header, "IWAD", 4) != 0) {
        logprintf("RTS file %s doesn't have IWAD id\n", filename);
        grpclose(fh);
        return -1;
    }
    const int32_t count = readle32(header + 4);
    const int32_t diroffset = readle32(header + 8);
    // The sums with this length are 64-bit: a count of 0x10000000 times 16 is 2^32, which would
    // wrap to 0 in 32 bits and pass the test.
    const int64_t filelength = grplength(fh);
    // The directory and every lump must lie inside the file.
    bool fits = count >= 0 && diroffset >= 0 && int64_t(diroffset) + int64_t(count) * 16 <= filelength;
    std::vector<uint8_t> directory;
    if (fits && count > 0) {
        directory.resize(size_t(count) * 16);
        fits = grpseek(fh, diroffset, 0) == diroffset &&
               grpread(fh, directory.data(), int32_t(directory.size())) == int32_t(directory.size());
    }
    for (int32_t i = 0; fits && i < count; i++) {
        int32_t position = readle32(&directory[size_t(i) * 16]);
        int32_t size = readle32(&directory[size_t(i) * 16 + 4]);
        fits = position >= 0 && size >= 0 && int64_t(position) + size <= filelength;
    }
    if (!fits) {
        logprintf("RTS file %s has a damaged directory\n", filename);
        grpclose(fh);
        return -1;
    }
    // The table is touched only after the whole directory has passed, so a rejected file adds
    // nothing.
    for (int32_t i = 0; i < count; i++) {
        const uint8_t* entry = &directory[size_t(i) * 16];
        lumpinfo info;
        info.handle = fh;
        info.position = readle32(entry);
        info.size = readle32(entry + 4);
        std::memcpy(info.name, entry + 8, 8);
        lumps.push_back(info);
    }
    numlumps += count;
    openhandles.push_back(fh);
    return 0;
}

void RTS_ReadLump(int32_t lump, void* destination) {
    if (lump >= numlumps) FatalError("RTS_ReadLump: %i >= numlumps", int(lump));
    if (lump < 0) FatalError("RTS_ReadLump: %i < 0", int(lump));
    const lumpinfo& info = lumps[size_t(lump)];
    int32_t got = 0;
    if (grpseek(info.handle, info.position, 0) == info.position) got = grpread(info.handle, destination, info.size);
    // A file cut short after start-up leaves silence rather than old bytes.
    if (got < info.size) std::memset(static_cast<uint8_t*>(destination) + (got > 0 ? got : 0), 0,
                                     size_t(info.size - (got > 0 ? got : 0)));
}

const uint8_t* RTS_GetSound(int32_t sound) {
    const int32_t lump = sound + 1;
    // The unsigned compare also rejects negative numbers: sound -2 gives lump -1, which becomes
    // 4294967295. The second test rejects lumps without a cache slot.
    if (uint32_t(lump) >= uint32_t(numlumps) || lump >= cachedlumps) {
        logprintf("RTS_GetSound: %i >= %i\n", int(lump), int(numlumps));
        return nullptr;
    }
    MV_EnterLock();
    if (lumpcache[lump]) {
        // A lock up to 199 jumps to 200, and from there each request adds one, stopping at 255. A
        // lock of 201 thus takes two RTS_LumpDone calls to fall to 199.
        lumplocks[lump] = lumplocks[lump] <= 199 ? 200 : uint8_t(lumplocks[lump] < 255 ? lumplocks[lump] + 1 : 255);
        MV_LeaveLock();
        return static_cast<const uint8_t*>(lumpcache[lump]);
    }
    lumplocks[lump] = 200;
    MV_LeaveLock();
    const int32_t size = lumps[size_t(lump)].size;
    ALLOCACHE(&lumpcache[lump], size > 0 ? size : 1, &lumplocks[lump]);
    RTS_ReadLump(lump, lumpcache[lump]);
    return static_cast<const uint8_t*>(lumpcache[lump]);
}

int32_t RTS_SoundLength(int32_t sound) {
    const int32_t lump = sound + 1;
    if (lump >= numlumps || lump < 0) {
        logprintf("RTS_SoundLength: %i >= numlumps\n", int(lump));
        return 0;
    }
    return lumps[size_t(lump)].size;
}

const char* RTS_GetSoundName(int32_t sound) {
    const int32_t lump = sound + 1;
    if (lump >= numlumps || lump < 0) {
        logprintf("RTS_GetSoundName: %i >= numlumps\n", int(lump));
        return nullptr;
    }
    return lumps[size_t(lump)].name;
}

int32_t RTS_SoundCount() { return numlumps - 1; }

void RTS_LumpDone(int32_t lump) {
    if (lump < 0 || lump >= cachedlumps) return;
    MV_EnterLock();
    // Stops at 199, so a surplus call changes nothing.
    if (lumplocks[lump] >= 200) lumplocks[lump]--;
    MV_LeaveLock();
}

void RTS_ClampLocks() {
    MV_EnterLock();
    for (int32_t i = 0; i < cachedlumps; i++)
        if (lumplocks[i] > 199) lumplocks[i] = 199;
    MV_LeaveLock();
}

uint8_t RTS_LumpLock(int32_t lump) { return lump >= 0 && lump < cachedlumps ? lumplocks[lump] : 0; }
