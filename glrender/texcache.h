// The compressed texture cache: converted replacement textures with all
// their levels in "texture.cache", and the index of what each entry holds in
// "texture.cacheindex", both in the current directory.
#pragma once
#include <cstdint>

struct pthpic;

// One stored level: its size and compressed bytes.
struct texcachelevel {
    int32_t width, height, bytes;
    uint8_t* data;
};

// An entry read into memory or about to be stored.
struct texcacheentry {
    char* name;
    int32_t effects;
    int32_t flags;   // 1 clamped, 8 see-through texels
    int32_t format;  // GL internal format of the levels
    int32_t width, height;  // the picture's size
    int32_t levelcount;
    texcachelevel* levels;
};

// An index record in memory.
struct texcacheindexentry {
    const char* name;  // stored behind the record
    int32_t effects;
    int32_t clamp;
    int32_t offset;
    texcacheindexentry* next;
};

constexpr int32_t kTexCacheBuckets = 512;
extern texcacheindexentry* texcacheindexhash[kTexCacheBuckets];
// Set after a file error: the cache is neither read nor written.
extern int32_t texcachedisabled;
// Set when a file is damaged: nothing is read, and the next store starts both files anew.
extern int32_t texcachereplace;

// Reads the index at engine start (or marks the cache for replacement, or disables it).
void texcacheloadindex();
// Frees the index.
void texcacheunloadindex();
// Frees the index, enables the cache and makes the next store recreate both files.
void texcacheinvalidate();

// The bucket of a name.
uint32_t texcachehashname(const char* name);
texcacheindexentry* texcachefindindex(const char* name, int32_t effects, int32_t clamp);
// Adds a record; null when memory runs out.
texcacheindexentry* texcacheaddindex(const char* name, int32_t effects, int32_t clamp, int32_t offset);
// 1 when the cache is enabled and the index holds the key.
int32_t texcachehasentry(const char* name, int32_t effects, int32_t clamp);

// A zeroed entry for n levels (none for n below 1); null when memory runs out.
texcacheentry* texcacheallocentry(int32_t levelcount);
void texcachefreeentry(texcacheentry* entry);
// The entry stored at an offset, or null (damage is reported and the cache replaced).
texcacheentry* texcachereadentry(int32_t offset);
// The entry of a key with its name and effects, or null.
texcacheentry* texcacheloadentry(const char* name, int32_t effects, int32_t clamp);

// Makes pic's texture from the cache: 0, or -1 when the caller must decode the file.
int32_t texcachefetch(const char* name, pthpic* pic, int32_t flags, int32_t effects);
// Appends an entry and its index record: 1, or 0 on failure (the cache is then disabled).
int32_t texcachestore(const texcacheentry* entry);
