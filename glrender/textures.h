// PLACEHOLDER until the GL texture manager is built: the invalidation calls
// the palette and screen code make, and the texture look-up of the sprite
// pass. Replaced by the real module.
#pragma once
#include <cstdint>

// Marks every GL texture to be made again (here: nothing to mark).
void pthinvalidateall();
// Deletes every GL texture and frees every texture header.
void pthfreeall();

// A picture record of a texture; flag 8: it has see-through texels.
struct pthpicture {
    uint8_t flags;
};
// A texture header: the next header of its bucket, its flags (0x80: the
// GL texture must be made again), the header it falls back to and its
// first picture.
struct pthtyp {
    pthtyp* next;
    int32_t tile;
    int32_t pal;
    int32_t kind;
    uint8_t flags;
    pthtyp* fallback;
    pthpicture* pic;
};
// 4096 buckets, bucket = tile & 0xFFF (here: always empty).
extern pthtyp* pthhash[4096];
// The first header from p onwards (p included) of that tile, palette and
// texture kind; null when none.
pthtyp* pthiternext(pthtyp* p, int32_t tile, int32_t pal, int32_t kind);
// The texture header of a tile in a palette, made when create is set;
// null when there is none (here: always).
pthtyp* pthfind(int32_t tile, int32_t pal, int32_t effects, int32_t flags, int32_t create);
// Non-zero when the header's texture is resident (here: never).
int32_t pthload(pthtyp* header);
