// Feeds arbitrary bytes to the texture cache as its two files: a 4-byte
// little-endian length, that many bytes of "texture.cacheindex", the rest
// "texture.cache". Every record the index loads is read back as an entry,
// then one entry is stored and the index read again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "glrender/texcache.h"
#include "tests/fuzz/fuzzwork.h"
#include "tests/support/support.h"

namespace {

using fuzz::check;
using fuzz::InWorkDir;
using fuzz::startdir;
using fuzz::workdir;

void checkentry(const texcacheentry* e) {
    check(e->levelcount >= 0 && e->levelcount <= 16);
    for (int32_t i = 0; i < e->levelcount; i++) check(e->levels[i].bytes >= 0 && e->levels[i].data);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::startworkdir([] { texcacheunloadindex(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    InWorkDir here;
    size_t indexsize = size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16 | size_t(data[3]) << 24;
    indexsize = std::min(indexsize, size - 4);
    const uint8_t* index = data + 4;
    if (!support::writefile("texture.cacheindex", std::vector<uint8_t>(index, index + indexsize))) return 0;
    if (!support::writefile("texture.cache", std::vector<uint8_t>(index + indexsize, data + size))) return 0;
    texcachedisabled = texcachereplace = 0;
    texcacheloadindex();

    std::vector<int32_t> offsets;
    for (texcacheindexentry* bucket : texcacheindexhash)
        for (texcacheindexentry* r = bucket; r; r = r->next) {
            check(r->name && std::strlen(r->name) <= 260);
            offsets.push_back(r->offset);
        }
    for (int32_t offset : offsets) {
        texcacheentry* e = texcachereadentry(offset);
        if (e) checkentry(e);
        texcachefreeentry(e);
    }

    texcacheentry* e = texcacheallocentry(2);
    check(e != nullptr);
    e->name = strdup("fuzz.png");
    e->levels[0] = {2, 2, 8, static_cast<uint8_t*>(std::calloc(8, 1))};
    e->levels[1] = {1, 1, 8, static_cast<uint8_t*>(std::calloc(8, 1))};
    const bool wasreplaced = texcachereplace;
    const int32_t stored = texcachestore(e);
    texcachefreeentry(e);
    texcachedisabled = texcachereplace = 0;
    texcacheloadindex();
    // Files started afresh hold exactly the stored entry.
    if (stored && wasreplaced) {
        check(texcachehasentry("fuzz.png", 0, 0) == 1);
        texcacheentry* back = texcacheloadentry("fuzz.png", 0, 0);
        check(back && back->levelcount == 2 && back->levels[1].bytes == 8);
        texcachefreeentry(back);
    }
    texcacheunloadindex();
    return 0;
}
