// PLACEHOLDER until the GL texture manager is built: the invalidation calls
// the palette and screen code make. Replaced by the real module.
#pragma once
#include <cstdint>

// Marks every GL texture to be made again (here: nothing to mark).
void pthinvalidateall();
// Deletes every GL texture and frees every texture header.
void pthfreeall();

// A texture header: the next header of its bucket and its flags (0x80: the
// GL texture must be made again).
struct pthtyp {
    pthtyp* next;
    int32_t tile;
    int32_t pal;
    int32_t kind;
    uint8_t flags;
};
// 4096 buckets, bucket = tile & 0xFFF (here: always empty).
extern pthtyp* pthhash[4096];
// The first header from p onwards (p included) of that tile, palette and
// texture kind; null when none.
pthtyp* pthiternext(pthtyp* p, int32_t tile, int32_t pal, int32_t kind);
