// PLACEHOLDER until the cache allocator is built; see cache.h.
#include "platform/cache.h"

#include <cstdlib>

void initcache(void*, int32_t) {}

void ALLOCACHE(void** owner, int32_t bytes, uint8_t*) { *owner = std::calloc(1, size_t((bytes + 15) & ~15)); }

void agecachelocks() {}

void evictcacheentry(void*) {}
