// The compressed texture cache.
#include "glrender/texcache.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "glrender/glapi.h"
#include "glrender/glstate.h"
#include "glrender/textures.h"
#include "platform/osd.h"

// Keeps compressed textures on disk between runs: one file holds the levels, a second holds
// fixed-size records that say where each texture starts. texcacheloadindex reads the records into
// a hash table keyed by name, effects and clamp; texcachefetch looks a key up there, reads the
// entry at its offset and uploads it to the GL, and texcachestore appends to both files and
// updates the table. Two shared switches steer all this: texcachedisabled stops fetches and
// stores, while texcachereplace blocks reads until the next store truncates both files. Otherwise
// the files only grow, and a key's latest record wins.
texcacheindexentry* texcacheindexhash[kTexCacheBuckets];
int32_t texcachedisabled = 0;
int32_t texcachereplace = 0;

namespace {

constexpr const char* kCacheFile = "texture.cache";
constexpr const char* kIndexFile = "texture.cacheindex";
// Fifteen characters and the terminating zero fill the 16 bytes exactly, so the first entry starts
// at offset 16.
constexpr char kCacheMagic[16] = "PolyrendTexStor";
constexpr char kIndexMagic[16] = "PolyrendTexIndx";
// Fixed width of the name field in an index record; with its zero terminator it holds names of up
// to 259 characters.
constexpr int32_t kNameBytes = 260;
// No texture has more levels than a 32768-texel side gives.
constexpr int32_t kMostLevels = 16;

// Assembles the value from little-endian bytes, so the files read the same on any host. A short
// read returns false and leaves *v as it was.
bool readint(FILE* f, int32_t* v) {
    uint8_t b[4];
    if (std::fread(b, 1, 4, f) != 4) return false;
    *v = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return true;
}

bool writeint(FILE* f, int32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return std::fwrite(b, 1, 4, f) == 4;
}

// True when the file opens and starts with the magic.
bool readmagic(FILE* f, const char (&magic)[16]) {
    char b[16];
    return std::fread(b, 1, 16, f) == 16 && std::memcmp(b, magic, 16) == 0;
}

// Turns the cache off after a failed open; texcacheinvalidate turns it on again.
void openerror(const char* name) {
    logprintf("PolyrendTexCache: error opening %s, texture cache disabled\n", name);
    texcachedisabled = 1;
}

void freeindex() {
    for (texcacheindexentry*& bucket : texcacheindexhash) {
        while (texcacheindexentry* e = bucket) {
            // The link must be read before the record is freed. The name needs no free of its own,
            // as it lies in the same block.
            bucket = e->next;
            std::free(e);
        }
    }
}

// The index record of a key, made when absent; null when memory runs out.
texcacheindexentry* putindex(const char* name, int32_t effects, int32_t clamp, int32_t offset, bool* existed) {
    // A known key just takes the new offset. Entries are appended, so the later offset belongs to
    // the newer copy, and the old bytes stay in the file unused.
    texcacheindexentry* e = texcachefindindex(name, effects, clamp);
    *existed = e != nullptr;
    if (e) {
        e->offset = offset;
        return e;
    }
    return texcacheaddindex(name, effects, clamp, offset);
}

}  // namespace

// Multiplies by 33 and xors in each byte, then keeps the low 9 bits. For "a": 5381 * 33 = 177573,
// xor 97, masked with 511, gives bucket 452. The mask works as a modulus only while
// kTexCacheBuckets is a power of two.
uint32_t texcachehashname(const char* name) {
    uint32_t h = 5381;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(name); *p; p++) h = (h * 33) ^ *p;
    return h & (kTexCacheBuckets - 1);
}

texcacheindexentry* texcachefindindex(const char* name, int32_t effects, int32_t clamp) {
    for (texcacheindexentry* e = texcacheindexhash[texcachehashname(name)]; e; e = e->next)
        if (e->effects == effects && e->clamp == clamp && std::strcmp(e->name, name) == 0) return e;
    return nullptr;
}

texcacheindexentry* texcacheaddindex(const char* name, int32_t effects, int32_t clamp, int32_t offset) {
    const size_t length = std::strlen(name);
    // Record and name share one block, with the name right behind the record, so the caller's
    // string may go away afterwards. No check for an existing key is made here; putindex does that
    // first.
    auto* e = static_cast<texcacheindexentry*>(std::malloc(sizeof(texcacheindexentry) + length + 1));
    if (!e) return nullptr;
    char* stored = reinterpret_cast<char*>(e + 1);
    std::memcpy(stored, name, length + 1);
    e->name = stored;
    e->effects = effects;
    e->clamp = clamp;
    e->offset = offset;
    texcacheindexentry*& bucket = texcacheindexhash[texcachehashname(name)];
    e->next = bucket;
    bucket = e;
    return e;
}

int32_t texcachehasentry(const char* name, int32_t effects, int32_t clamp) {
    return !texcachedisabled && texcachefindindex(name, effects, clamp) ? 1 : 0;
}

// Starts from an empty table, checks both magics, then reads records until the end of the index.
// Leaving early still leaves a valid, empty table.
void texcacheloadindex() {
    freeindex();
    bool cachemissing = false;
    // Opening for update needs write permission as well, so a file that can't be written disables
    // the cache here and not at the first store.
    if (FILE* f = std::fopen(kCacheFile, "r+b")) {
        if (!readmagic(f, kCacheMagic)) texcachereplace = 1;
        std::fclose(f);
    } else if (errno == ENOENT) {
        // Without the cache file the offsets in an existing index point at nothing, so that index
        // must be replaced too.
        cachemissing = true;
    } else {
        openerror(kCacheFile);
        return;
    }

    FILE* f = std::fopen(kIndexFile, "r+b");
    if (!f) {
        // An absent index is no error: the table stays empty and the next store creates the file.
        if (errno != ENOENT) openerror(kIndexFile);
        return;
    }
    if (!readmagic(f, kIndexMagic) || cachemissing) texcachereplace = 1;
    if (texcachereplace) {
        logprintf("PolyrendTexCache: texture cache will be replaced\n");
        std::fclose(f);
        return;
    }

    int32_t entries = 0, skipped = 0;
    for (;;) {
        // The extra zero byte terminates a name that fills all 260 bytes.
        char name[kNameBytes + 1] = {};
        size_t got = std::fread(name, 1, kNameBytes, f);
        // A record is 276 bytes: the name and four integers. The file may end only between
        // records; a tail of, say, 100 bytes counts as damage.
        if (got == 0 && std::feof(f)) break;
        int32_t effects, flags, offset, reserved;
        if (got != size_t(kNameBytes) || !readint(f, &effects) || !readint(f, &flags) || !readint(f, &offset) ||
            !readint(f, &reserved)) {
            logprintf("PolyrendTexCache: corrupt texture cache index detected, cache will be replaced\n");
            texcachereplace = 1;
            texcacheunloadindex();
            break;
        }
        bool existed = false;
        putindex(name, effects, flags & 1, offset, &existed);
        if (existed) skipped++;
        entries++;
    }
    std::fclose(f);
    logprintf("PolyrendTexCache: cache index loaded (%d entries, %d old entries skipped)\n", int(entries),
              int(skipped));
}

void texcacheunloadindex() {
    freeindex();
    logprintf("PolyrendTexCache: cache index unloaded\n");
}

// Leaves the files on disk untouched; it is the next texcachestore that truncates them.
void texcacheinvalidate() {
    texcacheunloadindex();
    texcachedisabled = 0;
    texcachereplace = 1;
}

// Zeroed levels have null data pointers, so texcachefreeentry can release an entry that was filled
// only in part.
texcacheentry* texcacheallocentry(int32_t levelcount) {
    auto* e = static_cast<texcacheentry*>(std::calloc(1, sizeof(texcacheentry)));
    if (!e) return nullptr;
    if (levelcount > 0) {
        e->levels = static_cast<texcachelevel*>(std::calloc(size_t(levelcount), sizeof(texcachelevel)));
        if (!e->levels) {
            std::free(e);
            return nullptr;
        }
        e->levelcount = levelcount;
    }
    return e;
}

void texcachefreeentry(texcacheentry* e) {
    if (!e) return;
    for (int32_t i = 0; i < e->levelcount; i++) std::free(e->levels[i].data);
    std::free(e->levels);
    std::free(e->name);
    std::free(e);
}

// Reads five header integers and then the levels, checking lengths against the file size. The
// caller owns the result, whose name and effects are still unset; texcacheloadentry adds them.
texcacheentry* texcachereadentry(int32_t offset) {
    if (texcachereplace) return nullptr;
    FILE* f = std::fopen(kCacheFile, "rb");
    if (!f) {
        openerror(kCacheFile);
        return nullptr;
    }
    long filesize = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) filesize = std::ftell(f);

    texcacheentry* e = nullptr;
    bool damaged = true;
    int32_t width, height, flags, format, count;
    // Offsets below 16 would land in the magic. The upper limit on count bounds the allocation; a
    // negative count yields an entry without levels, which texcachefetch turns down.
    if (offset >= 16 && offset < filesize && std::fseek(f, offset, SEEK_SET) == 0 && readint(f, &width) &&
        readint(f, &height) && readint(f, &flags) && readint(f, &format) && readint(f, &count) &&
        count <= kMostLevels) {
        e = texcacheallocentry(count);
        if (e) {
            e->width = width, e->height = height, e->flags = flags, e->format = format;
            damaged = false;
            for (int32_t i = 0; i < e->levelcount && !damaged; i++) {
                texcachelevel& l = e->levels[i];
                // A level can't be longer than what remains of the file, so a garbled length is
                // caught before it is used for an allocation.
                damaged = !readint(f, &l.width) || !readint(f, &l.height) || !readint(f, &l.bytes) || l.bytes < 0 ||
                          l.bytes > filesize - std::ftell(f);
                if (damaged) break;
                // The spare byte keeps the request above zero for an empty level, as malloc(0) may
                // return null.
                l.data = static_cast<uint8_t*>(std::malloc(size_t(l.bytes) + 1));
                damaged = !l.data || std::fread(l.data, 1, size_t(l.bytes), f) != size_t(l.bytes);
            }
        }
    }
    std::fclose(f);
    if (damaged) {
        // Once one entry is bad the whole index is dropped, so later lookups miss until a store
        // has begun new files.
        texcachereplace = 1;
        logprintf("PolyrendTexCache: corrupt texture cache detected, cache will be replaced\n");
        texcacheunloadindex();
        texcachefreeentry(e);
        return nullptr;
    }
    return e;
}

texcacheentry* texcacheloadentry(const char* name, int32_t effects, int32_t clamp) {
    if (texcachedisabled) return nullptr;
    texcacheindexentry* record = texcachefindindex(name, effects, clamp);
    if (!record) return nullptr;
    texcacheentry* e = texcachereadentry(record->offset);
    if (!e) return nullptr;
    e->name = strdup(name);
    e->effects = effects;
    return e;
}

// Loads the entry and uploads its levels as they are, without decoding. Any -1 sends
// pthloadpicture on to the original file, and a texture name made before the failure stays in pic
// for that second attempt.
int32_t texcachefetch(const char* name, pthpic* pic, int32_t flags, int32_t effects) {
    if (texcachedisabled || !glapi.glCompressedTexImage2DARB || !glapi.glBindTexture) return -1;
    texcacheentry* e = texcacheloadentry(name, effects, flags & 1);
    if (!e) return -1;
    // An entry without levels, or with a level of no size, makes no texture.
    bool usable = e->levelcount >= 1;
    for (int32_t i = 0; i < e->levelcount && usable; i++)
        usable = e->levels[i].width >= 1 && e->levels[i].height >= 1 && e->levels[i].bytes >= 1;
    if (!usable) {
        texcachefreeentry(e);
        return -1;
    }
    if (polyrendtexverbosity >= 2)
        logprintf("PolyrendTex: loaded %s (effects %d, flags %d) from cache\n", name, int(effects), int(e->flags));

    if (!pic->glpic) {
        GLuint texture = 0;
        glapi.glGenTextures(1, &texture);
        pic->glpic = texture;
    }
    if (!pic->glpic) {
        texcachefreeentry(e);
        return -1;
    }
    pic->tsizx = e->width;
    pic->tsizy = e->height;
    pic->sizx = e->levels[0].width;
    pic->sizy = e->levels[0].height;
    // Keeps the see-through bit alone, which also clears the 0x80 mark that would have the texture
    // made again.
    pic->flags = e->flags & 8;
    glapi.glBindTexture(GL_TEXTURE_2D, pic->glpic);

    pthdetectmaxsize();
    const int32_t largest = 1 << gltexturemaxsizeshift(gltexturemaxsize);
    // Levels are skipped from the large end, first for the quality setting, unless flag 0x20
    // forbids it, then for the size limit, but the last one always stays. With levels of 1024, 512
    // and 256 and a limit of 256, drop becomes 2 and the 256 level is uploaded as level 0.
    int32_t drop = (flags & 0x20) ? 0 : (gltexturemiplevel > 0 ? gltexturemiplevel : 0);
    if (drop > e->levelcount - 1) drop = e->levelcount - 1;
    while (drop < e->levelcount - 1 && (e->levels[drop].width > largest || e->levels[drop].height > largest)) drop++;

    // Clears errors left by earlier GL calls, so that the check after the uploads reports these
    // uploads alone.
    while (glapi.glGetError && glapi.glGetError() != GL_NO_ERROR) {
    }
    for (int32_t i = drop; i < e->levelcount; i++) {
        const texcachelevel& l = e->levels[i];
        glapi.glCompressedTexImage2DARB(GL_TEXTURE_2D, i - drop, GLenum(e->format), l.width, l.height, 0, l.bytes,
                                        l.data);
    }
    const bool failed = glapi.glGetError && glapi.glGetError() != GL_NO_ERROR;
    texcachefreeentry(e);
    return failed ? -1 : 0;
}

// Writes the entry before its index record, so a failure in between leaves unused bytes in the
// cache file and no record pointing at a partial entry.
int32_t texcachestore(const texcacheentry* e) {
    if (texcachedisabled) return 0;
    const char* mode = "ab";
    if (texcachereplace) {
        // The same mode opens both files below, so they are truncated together and their offsets
        // keep matching.
        mode = "wb";
        texcachereplace = 0;
    }
    FILE* f = std::fopen(kCacheFile, mode);
    if (!f) {
        openerror(kCacheFile);
        return 0;
    }
    auto writefailed = [&](FILE* open) {
        logprintf("PolyrendTexCache: error writing to cache, texture cache disabled\n");
        texcachedisabled = 1;
        if (open) std::fclose(open);
        return 0;
    };

    // The starting position of an append stream is up to the C library, so the seek is needed
    // before ftell can tell an empty file from a filled one.
    if (std::fseek(f, 0, SEEK_END) != 0) return writefailed(f);
    long position = std::ftell(f);
    // Index records hold the offset in 32 bits, which caps where an entry may start.
    if (position < 0 || position > 0x7FFFFFFFL) return writefailed(f);
    if (position == 0) {
        if (std::fwrite(kCacheMagic, 1, 16, f) != 16) return writefailed(f);
        position = 16;
    }
    const int32_t offset = int32_t(position);
    bool ok = writeint(f, e->width) && writeint(f, e->height) && writeint(f, e->flags & 9) &&
              writeint(f, e->format) && writeint(f, e->levelcount);
    for (int32_t i = 0; ok && i < e->levelcount; i++) {
        const texcachelevel& l = e->levels[i];
        ok = writeint(f, l.width) && writeint(f, l.height) && writeint(f, l.bytes) &&
             std::fwrite(l.data, 1, size_t(l.bytes), f) == size_t(l.bytes);
    }
    if (!ok) return writefailed(f);
    if (std::fclose(f) != 0) return writefailed(nullptr);

    f = std::fopen(kIndexFile, mode);
    if (!f) {
        openerror(kIndexFile);
        return 0;
    }
    if (std::fseek(f, 0, SEEK_END) != 0) return writefailed(f);
    if (std::ftell(f) == 0 && std::fwrite(kIndexMagic, 1, 16, f) != 16) return writefailed(f);
    char name[kNameBytes] = {};
    // Cuts the name to 259 characters and keeps the terminator. The table below gets this cut name
    // too, so it matches what a later run reads back.
    std::strncpy(name, e->name, kNameBytes - 1);
    ok = std::fwrite(name, 1, kNameBytes, f) == size_t(kNameBytes) && writeint(f, e->effects) &&
         writeint(f, e->flags & 1) && writeint(f, offset) && writeint(f, 0);
    if (!ok) return writefailed(f);
    if (std::fclose(f) != 0) return writefailed(nullptr);

    // The table learns of the entry only after both files have closed without error.
    bool existed = false;
    putindex(name, e->effects, e->flags & 1, offset, &existed);
    return 1;
}
