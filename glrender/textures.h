// The GL texture manager: texture headers per tile, palette, shade and kind,
// the shared uploaded pictures behind them, tile and replacement-picture
// conversion, mipmaps, filters, precaching and release.
#pragma once
#include <GL/gl.h>
#include <cstdint>

struct repldef;

// The first palette index counted full bright (256: none); the game's
// start-up sets 240. The texture conversion keeps the palette's colours.
extern int32_t polyfullbrightstart;

// One uploaded GL texture, shared by every header whose picture is the same.
struct pthpic {
    uint32_t glpic;  // GL texture name; 0 while none exists
    int32_t flags;   // 8: see-through texels; 0x80: must be made again before use
    int32_t sizx, sizy;    // texture size in texels (before levels are dropped)
    int32_t tsizx, tsizy;  // the picture's size inside it, from the top-left corner
};

// One texture header per key; never moved once made.
struct pth {
    pth* next;          // next header of the same pthhash bucket
    pthpic* pic[6];     // slot 0 a tile or plain replacement; 0-5 the faces of a skybox
    int32_t picnum;
    int32_t palnum;
    int32_t shade;      // part of the key only for headers without a definition
    uint16_t flags;     // 1 clamped, 2 replacement wanted, 4 skybox, 0x10 no cache, 0x20 full resolution
    struct repldef* repldef;  // the definition found when the header was made
    float scalex, scaley;     // picture size relative to the tile
    pth* fallback;            // the header that stands in for this one
    int32_t precachecount;
};

// The key of a shared picture, compared and hashed as raw bytes.
struct pthdescriptor {
    int32_t kind;  // 0 tile, 1 replacement picture
    int32_t flags;
    int32_t palnum;
    int32_t picnum;
    int32_t shade;
    int32_t layer;
    int32_t effects;
    char filename[260];
};
static_assert(sizeof(pthdescriptor) == 288);

// A picture being converted: 4 bytes per texel, rows texw texels long, the
// picture in the top-left corner.
struct pthbuffer {
    uint8_t* data;
    int32_t texw, texh;
    int32_t picw, pich;
    GLenum format;  // GL_RGBA or GL_BGRA
    int32_t seethrough;
};

// A walk over the headers. Filter bits: 1 picnum, 2 palnum, 4 shade, 8 flags
// under a mask.
struct pthiterator {
    int32_t bucket;
    pth* current;
    int32_t filter;
    int32_t picnum, palnum, shade;
    uint16_t flagmask, flagvalue;
};

constexpr int32_t kPthBuckets = 4096;
extern pth* pthhash[kPthBuckets];

// Keys headers per shade when 1 (set from the lighting setting).
extern int32_t polyshadedtextures;
// Precache counters: headers requested, requested headers loaded, next bucket.
extern int32_t pthprecachetotal, pthprecachedone, pthprecachebucket;

// The bucket of a tile's headers.
inline int32_t pthbucketoftile(int32_t picnum) { return picnum & 0xFFF; }

// The header of a key, following fallbacks; made when create is set. Null
// without create and no header, for a skybox without a definition, or when
// memory runs out.
pth* pthfind(int32_t picnum, int32_t palnum, int32_t shade, int32_t flags, int32_t create);
// Makes the header's texture (or that of the header it falls back to) ready:
// 1 when a texture is ready, 0 otherwise. Draw with the end of the fallback chain.
int32_t pthload(pth* header);
// The texture the polygon renderer draws a surface with: the end of the
// fallback chain of the key's loaded header, or null.
pth* pthgettexture(int32_t picnum, int32_t palnum, int32_t shade, int32_t flags, int32_t lookuponly);

// Counts a precache request of a tile (palette 0); the new count, 0 without a header.
int32_t pthprecacherequest(int32_t picnum, int32_t flags);
void pthprecachereset();
// Loads the requested headers of one bucket: 1 while buckets remain, 0 at the end.
int32_t pthprecachestep(int32_t* done, int32_t* total);

// Deletes the header's GL textures (the records stay, made again on use).
void pthdeletetextures(pth* header);
void pthdeletealltextures();
// Deletes every GL texture and frees every header and picture record.
void pthfreeall();

// Walks every header, or those passing a filter (picnum confines the walk to
// its bucket); pthiterget gives the current one and moves on, null at the end.
pthiterator pthiterbegin();
pthiterator pthiterbeginfiltered(int32_t filter, int32_t picnum, int32_t palnum, uint16_t flagmask,
                                 uint16_t flagvalue);
void pthiternext(pthiterator* it);
pth* pthiterget(pthiterator* it);

// Applies the current filter mode, anisotropy and wrapping to the header's textures.
void pthsetfilters(pth* header);
// Decodes a picture file into pic's texture (through the texture cache when
// it takes part). 0, or -1 not found, -2 memory, -3 short read, -4 unknown
// format, -5 decode error.
int32_t pthloadpicture(const char* filename, pthpic* pic, int32_t flags, int32_t effects);
// The shared picture of a descriptor, made empty (glpic 0) on first use; null
// only when memory runs out.
pthpic* pthpicfind(const pthdescriptor* descriptor);
// The text of a pthloadpicture result.
const char* pthloaderrortext(int32_t code);

// Reads the card's largest texture side into gltexturemaxsize when it is 0 or below.
void pthdetectmaxsize();
// Buffer steps of the conversion: colour effects and brightness over the
// picture, the colour of see-through texels from their neighbours, and one
// halving in place.
void pthapplyeffects(pthbuffer* buffer, int32_t effects);
void pthfilltransparent(pthbuffer* buffer, int32_t clamped);
void pthhalvepicture(pthbuffer* buffer);
