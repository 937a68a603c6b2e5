// The cache: one memory block shared by reloadable data, with lock bytes
// that say how dear each block is and lock-cost eviction when space runs short.
#pragma once
#include <cstdint>

inline constexpr int32_t MAXCACHEOBJECTS = 9216;

// One run of the cache. A free entry has no owner and points at a shared
// lock byte that always holds 0.
struct cacheentry_t {
    void** owner;   // the caller's pointer variable that holds the block
    int32_t length; // bytes, a multiple of 16
    uint8_t* lock;  // the caller's lock byte
};

// Sets up the cache over memory the caller owns (size bytes at base): one
// free entry covering all of it. Also the reset of the whole module.
void initcache(void* base, int32_t size);
// Allocates bytes (rounded up to 16) and stores the block's address in
// *owner. *lock: 1..199 evictable (dearer when higher), 200+ pinned; the
// allocator may later evict the block and set *owner to null. Never fails:
// a request that cannot be met is fatal.
void ALLOCACHE(void** owner, int32_t bytes, uint8_t* lock);
// One step of lock ageing (the frame presenter calls it every 8 ticks).
void agecachelocks();
// Releases the entry whose owner currently holds block (nothing when none does).
void evictcacheentry(void* block);
// Prints the table and its totals, logs the message and ends the program
// with a non-zero status.
[[noreturn]] void cachefatal(const char* message);

// The cost of evicting one entry of the given lock value (1..199) and length.
int32_t cachelockcost(int32_t lockvalue, int32_t length);
// The table in address order; *count receives the number of entries in use.
const cacheentry_t* cachetable(int32_t* count);
