// PLACEHOLDER until the GL texture manager is built: the invalidation calls
// the palette and screen code make, and the texture look-up of the sprite
// pass. Replaced by the real module.
#pragma once
#include <cstdint>

// Deletes every GL texture and frees every texture header.
void pthfreeall();

// A picture record of a texture: its GL texture name (0 none), flags (8: it
// has see-through texels; 0x80: it must be made again), the texture's size
// and the picture's size inside it.
struct pthpicture {
    uint8_t flags;
    uint32_t glpic;
    int32_t sizx, sizy, tsizx, tsizy;
};
struct repldef;
// A texture header: the next header of its bucket, its flags (bit 0
// clamped, bit 1 replacement; 0x80: the GL texture must be made again), the
// header it falls back to, its first picture and its replacement definition.
struct pthtyp {
    pthtyp* next;
    int32_t tile;
    int32_t pal;
    int32_t kind;
    uint8_t flags;
    pthtyp* fallback;
    pthpicture* pic;
    repldef* repl;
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
