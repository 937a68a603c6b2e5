// Fuzzes the definitions-script loader: any text is loaded as a definitions
// file, then the replacement registry, the tile tables and the voxel tiles
// are checked for what no script may leave behind.
#include <lz4.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/palette.h"
#include "engine/tiles.h"
#include "glrender/defs.h"
#include "glrender/hightile.h"
#include "platform/groupfile.h"
#include "tests/fuzz/fuzzinputfile.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// Model operations that accept everything, so the model blocks run in full.
const defmodelops kAcceptingOps = {
    [](const char*) -> int32_t { return 0; },
    [](int32_t, float, float) -> int32_t { return 0; },
    [](const char*, int32_t tile, int32_t) -> int32_t { return tile < 0 || tile >= MAXTILES ? -2 : 0; },
    [](const char*, const char*, int32_t, int32_t) -> int32_t { return 0; },
    [](const char*, int32_t pal, int32_t, int32_t) -> int32_t { return pal > 255 ? -3 : 0; },
    [](int32_t tile, float, float, float, float, int32_t) -> int32_t { return tile < 0 || tile >= MAXTILES ? -2 : 0; },
    [](int32_t tile) { check(tile >= 0 && tile < MAXTILES); },
    [](int32_t tile) -> int32_t {
        check(tile >= 0 && tile < MAXTILES);
        return tile & 1 ? 0 : -1;
    },
    [](int32_t) -> int32_t { return 0; },
};

void checkregistry() {
    check(hightileinited == 1);
    for (int32_t tile = 0; tile < MAXTILES; tile++) {
        bool seen[256] = {};
        for (const repldef* d = hightilereplacements[tile]; d; d = d->next) {
            check(!seen[d->palnum]);
            seen[d->palnum] = true;
            check(d->filename || d->skybox);
            if (d->filename) check(d->alphacut <= 1.0f && std::strlen(d->filename) < 1u << 20);
            if (d->skybox)
                for (const char* face : d->skybox->face) check(face != nullptr);
        }
        check(tilewidths[tile] >= 0 && tileheights[tile] >= 0);
        check(tilevoxel[tile] >= -1 && tilevoxel[tile] < MAXVOXELS);
        if (tilecompressedsize[tile] > 0) {
            // A made tile expands to exactly its recorded size.
            int32_t size = int32_t(tilewidths[tile]) * tileheights[tile];
            check(tilecompressedcopy[tile] && size > 0 && tilecompressedsize[tile] <= LZ4_compressBound(size));
            std::vector<char> out(static_cast<size_t>(size));
            check(LZ4_decompress_safe(reinterpret_cast<const char*>(tilecompressedcopy[tile]), out.data(),
                                      tilecompressedsize[tile], size) == size);
        }
    }
    check(nextvoxelslot >= 0 && nextvoxelslot <= MAXVOXELS);
}

void reset() {
    hightileinit();
    defresetstate();
    for (int32_t t = 0; t < MAXTILES; t++) {
        definetilesize(t, 0, 0, 0);
        std::free(tilecompressedcopy[t]);
        tilecompressedcopy[t] = nullptr;
        tilecompressedsize[t] = 0;
        tilevoxel[t] = -1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The loader's messages would only slow the run down.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    addsearchpath(fuzzinputfolder().c_str());
    loadpics();  // the tile cache the voxel loader allocates from
    for (int32_t i = 0; i < 256; i++)
        for (int32_t c = 0; c < 3; c++) basepalette[i][c] = uint8_t((i * (c + 3)) & 63);
    makecolorindex();
    defsetmodelops(&kAcceptingOps);
    reset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = fuzzinputpath("fuzz.def");
    FILE* f = std::fopen(path, "wb");
    if (!f) return 0;
    bool written = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written) return 0;
    check(loaddefscript("fuzz.def") == 0);
    checkregistry();
    reset();
    return 0;
}
