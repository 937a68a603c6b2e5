// PLACEHOLDER until the cache allocator is built: its interface, over plain
// heap blocks that are never evicted. Replaced by the real module.
#pragma once
#include <cstdint>

// Sets up the cache over memory the caller owns.
void initcache(void* base, int32_t size);
// Allocates bytes (rounded up to 16) and stores the block's address in
// *owner. *lock: 1..199 evictable (dearer when higher), 200+ pinned; the
// allocator may later evict the block and set *owner to null.
void ALLOCACHE(void** owner, int32_t bytes, uint8_t* lock);
// One step of lock ageing (the frame presenter calls it every 8 ticks).
void agecachelocks();
// Releases the entry whose owner currently holds block.
void evictcacheentry(void* block);
