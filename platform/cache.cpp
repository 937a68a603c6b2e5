// The cache allocator: a fixed table of entries that cover the cache from
// start to end without gaps, searched from the end for the cheapest run.
#include "platform/cache.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/hooks.h"
#include "platform/osd.h"
#include "platform/util.h"

namespace {

// Hands out blocks of one memory region, evicting others to make room. Entries store no address: a
// block's place is the sum of the lengths before it, so each change to the table must keep the
// total equal to the cache size. The byte behind an entry's lock pointer ranks it: 0 costs nothing
// to take, 1 to 199 costs more the higher it is, 200 and up is not taken. initcache must run
// before the first allocation.
constexpr int32_t kLockPinned = 200;

uint8_t* cachestart = nullptr;
int32_t cachesize = 0;
cacheentry_t cacheentries[MAXCACHEOBJECTS];
int32_t cacnum = 0;
int32_t lockcostfactors[199];
uint8_t zerolock = 0;  // the lock byte of every free entry; never written
int32_t allocationcount = 0;
int32_t agecursor = 0;

// Compares the address, not the value: a block whose owner has set its own lock to 0 costs nothing
// to take, yet does not count as free here.
bool isfree(const cacheentry_t& e) { return e.lock == &zerolock; }

cacheentry_t freeentry(int32_t length) { return cacheentry_t{nullptr, length, &zerolock}; }

// Offsets are sums of lengths, so the caller must credit the dropped lengths to another entry.
void removeentries(int32_t index, int32_t howmany) {
    std::memmove(&cacheentries[index], &cacheentries[index + howmany],
                 size_t(cacnum - index - howmany) * sizeof(cacheentry_t));
    cacnum -= howmany;
}

void insertentry(int32_t index, const cacheentry_t& e) {
    if (cacnum >= MAXCACHEOBJECTS) cachefatal("Too many objects in cache! (cacnum > MAXCACHEOBJECTS)");
    std::memmove(&cacheentries[index + 1], &cacheentries[index], size_t(cacnum - index) * sizeof(cacheentry_t));
    cacheentries[index] = e;
    cacnum++;
}

}  // namespace

// Takes locks 1 to 199 only, the range of the factor table. For 65536 bytes, lock 1 costs 41 and
// lock 199 costs 8192. Even the shortest block costs at least 20, so a total of 0 means that the
// run holds nothing locked.
int32_t cachelockcost(int32_t lockvalue, int32_t length) {
    int64_t product = int64_t(lockcostfactors[lockvalue - 1]) * (int64_t(length) + 65536);
    return int32_t(product >> 32);
}

const cacheentry_t* cachetable(int32_t* count) {
    if (count) *count = cacnum;
    return cacheentries;
}

void initcache(void* base, int32_t size) {
    for (int32_t i = 0; i < 199; i++) lockcostfactors[i] = 0x10000000 / (199 - i);
    cachestart = static_cast<uint8_t*>(base);
    cachesize = size;
    cacheentries[0] = freeentry(size);
    cacnum = 1;
    allocationcount = 0;
    agecursor = 0;
    logprintf("initcache(): Initialised with %d bytes\n", size);
}

void ALLOCACHE(void** owner, int32_t bytes, uint8_t* lock) {
    // A block placed here may evict one that drawing still reads.
    platformhooks.finishdrawing();
    // Computed wide so that a size near the top of the range cannot wrap
    // into a small one; a negative size is as impossible as a huge one.
    int64_t wide = (int64_t(bytes) + 15) & ~int64_t(15);
    if (wide == 0) wide = 16;
    if (bytes < 0 || wide > cachesize) {
        std::printf("Cachesize: %" PRId32 "\n", cachesize);
        std::printf("*Newhandle: 0x%" PRIxPTR ", Newbytes: %" PRId64 ", *Newlock: %d\n", uintptr_t(owner), wide,
                    int(*lock));
        cachefatal("BUFFER TOO BIG TO FIT IN CACHE!");
    }
    const int32_t n = int32_t(wide);
    if (*lock == 0) cachefatal("ALLOCACHE CALLED WITH LOCK OF 0!");

    // Candidates from the end down; ties go to the one nearest the end and
    // a free run is taken at once.
    int64_t bestcost = INT64_MAX;
    int32_t bestz = -1, bestend = 0;
    int64_t bestoffset = 0, bestcovered = 0;
    int64_t offset = cachesize;
    for (int32_t z = cacnum - 1; z >= 0; z--) {
        offset -= cacheentries[z].length;
        // A run starting here would pass the end of the cache; skipping it also keeps zz inside
        // the table below.
        if (offset + n > cachesize) continue;
        int64_t cost = 0, covered = 0;
        int32_t zz = z;
        while (covered < n) {
            int32_t value = *cacheentries[zz].lock;
            if (value >= kLockPinned) {
                cost = INT64_MAX;
                break;
            }
            if (value != 0) {
                cost += cachelockcost(value, cacheentries[zz].length);
                // Costs only grow, so this run can no longer win.
                if (cost >= bestcost) break;
            }
            covered += cacheentries[zz].length;
            zz++;
        }
        if (cost < bestcost) {
            bestcost = cost;
            bestz = z;
            bestend = zz;
            bestoffset = offset;
            bestcovered = covered;
            if (cost == 0) break;
        }
    }
    if (bestz < 0) cachefatal("CACHE SPACE ALL LOCKED UP!");

    // Free entries have a null owner that must not be written through. A block whose lock is
    // already 0 is taken without its owner's pointer being cleared.
    for (int32_t i = bestz; i < bestend; i++)
        if (*cacheentries[i].lock != 0) *cacheentries[i].owner = nullptr;
    removeentries(bestz + 1, bestend - bestz - 1);
    cacheentries[bestz] = cacheentry_t{owner, n, lock};
    *owner = cachestart + bestoffset;
    allocationcount++;

    // A request for 100 bytes rounds up to 112; taking a run of 160 leaves 48, which go to a free
    // neighbour or a new entry so that the lengths still add up.
    const int32_t remainder = int32_t(bestcovered - n);
    if (remainder > 0) {
        if (bestz == cacnum - 1)
            insertentry(cacnum, freeentry(remainder));
        else if (isfree(cacheentries[bestz + 1]))
            cacheentries[bestz + 1].length += remainder;
        else
            insertentry(bestz + 1, freeentry(remainder));
    }
}

void agecachelocks() {
    if (cacnum <= 0) return;
    if (agecursor >= cacnum) agecursor = cacnum - 1;
    // Each call visits a sixteenth of the table plus one, 7 of 100 entries, going on from where
    // the last call stopped.
    for (int32_t visits = cacnum / 16 + 1; visits > 0; visits--) {
        uint8_t* lock = cacheentries[agecursor].lock;
        // Ageing stops at 1, since at 0 the block could be taken without clearing its owner's
        // pointer.
        if (*lock >= 2 && *lock < kLockPinned) (*lock)--;
        agecursor = agecursor > 0 ? agecursor - 1 : cacnum - 1;
    }
}

void evictcacheentry(void* block) {
    if (!block) return;
    platformhooks.finishdrawing();
    for (int32_t i = 0; i < cacnum; i++) {
        cacheentry_t& e = cacheentries[i];
        if (!e.owner || *e.owner != block) continue;
        if (*e.lock != 0) *e.owner = nullptr;
        e = freeentry(e.length);
        if (i > 0 && isfree(cacheentries[i - 1])) {
            // The length is added before removeentries shifts the table, after which e refers to a
            // different entry.
            cacheentries[i - 1].length += e.length;
            removeentries(i, 1);
        } else if (i + 1 < cacnum && isfree(cacheentries[i + 1])) {
            e.length += cacheentries[i + 1].length;
            removeentries(i + 1, 1);
        }
        return;
    }
}

void cachefatal(const char* message) {
    int64_t sum = 0;
    for (int32_t i = 0; i < cacnum; i++) {
        const cacheentry_t& e = cacheentries[i];
        std::printf("%" PRId32 "- ", i);
        if (e.owner)
            std::printf("ptr: 0x%" PRIxPTR ", ", uintptr_t(*e.owner));
        else
            std::printf("ptr: NULL, ");
        std::printf("leng: %" PRId32 ", ", e.length);
        if (e.lock)
            std::printf("lock: %d\n", int(*e.lock));
        else
            std::printf("lock: NULL\n");
        sum += e.length;
    }
    std::printf("Cachesize = %" PRId32 "\n", cachesize);
    std::printf("Cacnum = %" PRId32 "\n", cacnum);
    // A sum other than the cache size means that the entries no longer cover the cache exactly.
    std::printf("Cache length sum = %" PRId64 "\n", sum);
    std::fflush(stdout);
    FatalError("ERROR: %s", message);
}
