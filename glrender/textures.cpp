// The GL texture manager.
#include "glrender/textures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/palette.h"
#include "engine/tiles.h"
#include "glrender/glapi.h"
#include "glrender/glstate.h"
#include "glrender/hightile.h"
#include "glrender/texcache.h"
#include "platform/crc.h"
#include "platform/glcaps.h"
#include "platform/groupfile.h"
#include "platform/osd.h"
#include "platform/picture.h"
#include "platform/video.h"

#ifndef GL_BGRA
// Finds, makes and frees the GL textures for tiles and their replacement pictures. pthgettexture
// asks pthfind for a header in pthhash, then pthload fills it: from a replacement picture by way
// of pthloadpicture, or, when that fails, from the tile's own pixels through a fallback header.
// The GL names live in separate pthpic nodes, found by a hash of their descriptor, so several
// headers can share one texture. Both paths build a texel buffer that pthuploadmips shrinks level
// by level and uploads, unless texcachefetch supplies the levels. Headers and pictures stay
// allocated until pthfreeall; deleting textures leaves both in place.
#define GL_BGRA 0x80E1
#endif
#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif
#ifndef GL_COMPRESSED_RGB
#define GL_COMPRESSED_RGB 0x84ED
#define GL_COMPRESSED_RGBA 0x84EE
#endif
#ifndef GL_TEXTURE_COMPRESSED_IMAGE_SIZE
#define GL_TEXTURE_COMPRESSED_IMAGE_SIZE 0x86A0
#endif
#ifndef GL_TEXTURE_COMPRESSED
#define GL_TEXTURE_COMPRESSED 0x86A1
#endif

// Headers chained by the bucket of their picnum. A fallback header sits in the same chain as the
// header that points to it, so the fallback link owns nothing.
pth* pthhash[kPthBuckets];
int32_t polyfullbrightstart = 256;
int32_t polyshadedtextures = 0;
// Shared by the precache calls: headers requested, headers worked through, and the next bucket to
// visit.
int32_t pthprecachetotal = 0, pthprecachedone = 0, pthprecachebucket = 0;

namespace {

// Picture slots in a header: a skybox uses six, one for each face, while a tile or plain
// replacement uses slot 0.
constexpr int32_t kSlots = 6;
constexpr int32_t kLargestSide = 1 << 15;

// Owns one picture. Headers hold plain pointers to pic, so a node must outlive the headers that
// use it and is freed only in pthfreeall.
struct pthpicnode {
    pthpicnode* next;
    pthpic pic;
    uint32_t crc;
    pthdescriptor descriptor;
};
pthpicnode* pthpichash[kPthBuckets];

// Follows the fallbacks to the header whose picture is really drawn.
pth* chainend(pth* h) {
    while (h->fallback) h = h->fallback;
    return h;
}

int32_t tinteffects(int32_t palnum) { return palnum >= 0 && palnum < 256 ? hightiletints[palnum].effects & 3 : 0; }

// Rounds a side up to a power of two, stopping at 32768: 48 gives 64, and 64 stays 64.
int32_t nextpow2(int32_t side) {
    int32_t p = 1;
    while (p < side && p < kLargestSide) p <<= 1;
    return p;
}

// Average of n counted values with sum s, as the mipmaps and fills round it.
inline uint32_t average(uint32_t s, int32_t n) {
    switch (n) {
        case 1: return s;
        case 2: return (s + 1) >> 1;
        // Divides by three without a division, as 85/256 is just under a third: a sum of 300 gives
        // (25500 + 128) >> 8 = 100.
        case 3: return (s * 85 + 128) >> 8;
        default: return (s + 2) >> 2;
    }
}

bool glready() { return glapi.glBindTexture && glapi.glTexImage2D && glapi.glGenTextures; }

// The largest side the card takes (a power of two), read from the driver.
int32_t cardlargestside() {
    GLint card = 0;
    if (glapi.glGetIntegerv) glapi.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &card);
    // With no answer from the driver the limit is 32768; a limit of 5000 is rounded down to 4096.
    int32_t limit = card > 0 ? std::min<int32_t>(card, kLargestSide) : kLargestSide;
    int32_t side = 1;
    while (side * 2 <= limit) side *= 2;
    return side;
}

// Uploads the buffer with all its levels into pic's texture; the number of
// levels uploaded, 0 when no GL texture could be had.
int32_t pthuploadmips(pthpic* pic, int32_t flags, pthbuffer* b, bool compressed) {
    pthdetectmaxsize();
    const int32_t largest = 1 << gltexturemaxsizeshift(gltexturemaxsize);
    GLint internal = compressed ? (b->seethrough ? GL_COMPRESSED_RGBA : GL_COMPRESSED_RGB)
                                : (b->seethrough ? GL_RGBA : GL_RGB);
    if (!pic->glpic) {
        GLuint name = 0;
        glapi.glGenTextures(1, &name);
        pic->glpic = name;
    }
    if (!pic->glpic) return 0;
    glapi.glBindTexture(GL_TEXTURE_2D, pic->glpic);
    // Colours under transparent texels must be filled before the upload, or linear filtering would
    // blend their leftover colour into the edges.
    pthfilltransparent(b, flags & 1);

    int32_t drop = (flags & 0x20) ? 0 : std::max(0, gltexturemiplevel);
    // Halves until the requested levels are dropped and both sides fit the limit, stopping at 1x1
    // in any case. A 1024x512 picture with a drop of 1 and a limit of 256 is halved twice and
    // starts at 256x128.
    for (int32_t dropped = 0; b->texw > 1 || b->texh > 1; dropped++) {
        if (dropped >= drop && b->texw <= largest && b->texh <= largest) break;
        pthhalvepicture(b);
        pthfilltransparent(b, flags & 1);
    }
    int32_t level = 0;
    glapi.glTexImage2D(GL_TEXTURE_2D, level++, internal, b->texw, b->texh, 0, b->format, GL_UNSIGNED_BYTE, b->data);
    // A full chain runs down to 1x1; a side that reaches 1 stays there while the other goes on
    // shrinking, so 4x1 gives levels 4x1, 2x1 and 1x1.
    while (b->texw > 1 || b->texh > 1) {
        pthhalvepicture(b);
        pthfilltransparent(b, flags & 1);
        glapi.glTexImage2D(GL_TEXTURE_2D, level++, internal, b->texw, b->texh, 0, b->format, GL_UNSIGNED_BYTE,
                           b->data);
    }
    // Replaces all flags, so a picture marked 0x80 counts as ready from here on.
    pic->flags = b->seethrough ? 8 : 0;
    return level;
}

// A picture is ready when its texture exists and is not marked to be made again.
bool picready(const pthpic* pic) { return pic && pic->glpic && !(pic->flags & 0x80); }

// Builds the texture from the tile's palette indices. Headers with an equal descriptor get the
// same pthpic, and when that is ready only the filters are set.
int32_t pthloadtile(pth* h) {
    const bool validtile = h->picnum >= 0 && h->picnum < MAXTILES;
    const int32_t w = validtile ? tilewidths[h->picnum] : 0, hh = validtile ? tileheights[h->picnum] : 0;
    pthdescriptor d{};
    d.kind = 0;
    d.flags = h->flags & 1;
    d.palnum = h->palnum;
    d.picnum = h->picnum;
    d.shade = h->shade;
    pthpic* pic = pthpicfind(&d);
    if (!pic) return 0;

    // A tile is never a skybox, so bit 4 goes. Bit 0x10 keeps it out of the texture cache and 0x20
    // keeps pthuploadmips from dropping levels for the quality setting.
    h->flags = uint16_t((h->flags & ~4) | 0x30);
    h->scalex = h->scaley = 1.0f;
    h->pic[0] = pic;
    h->pic[1] = nullptr;
    if (picready(pic)) {
        pthsetfilters(h);
        return 1;
    }

    // Pixels may not be in memory yet; the pointer is read again below because fetching can still
    // leave it null.
    if (validtile && !tilepixels[h->picnum]) fetchtile(h->picnum);
    const uint8_t* pixels = validtile && w > 0 && hh > 0 ? tilepixels[h->picnum] : nullptr;
    pthbuffer b{};
    if (!pixels) {
        // A tile without pixels still gets a texture, a single texel, so the caller has something
        // to bind.
        b.texw = b.texh = b.picw = b.pich = 1;
    } else if (glcaps.hasnonpow2) {
        b.texw = w, b.texh = hh, b.picw = w, b.pich = hh;
    } else {
        b.texw = nextpow2(w), b.texh = nextpow2(hh), b.picw = w, b.pich = hh;
    }
    b.format = GL_RGBA;
    b.data = static_cast<uint8_t*>(std::calloc(size_t(b.texw) * size_t(b.texh), 4));
    if (!b.data) return 0;

    if (pixels) {
        const bool clamped = h->flags & 1;
        const uint8_t* remap = h->palnum >= 0 && h->palnum < MAXPALETTES && palettemaps[h->palnum]
                                   ? palettemaps[h->palnum]
                                   : palettemaps[0];
        // The shade picks a 256-byte row of the remap table, so it is held within the rows that
        // exist.
        const int32_t shade = std::clamp<int32_t>(h->shade, 0, std::max<int32_t>(0, shadecount - 1));
        const uint8_t* gamma = gammatables[std::clamp<int32_t>(brightness, 0, 15)];
        for (int32_t y = 0; y < b.texh; y++) {
            for (int32_t x = 0; x < b.texw; x++) {
                uint8_t* t = b.data + (size_t(y) * size_t(b.texw) + size_t(x)) * 4;
                if (clamped && (x >= w || y >= hh)) continue;  // transparent black
                // Padding repeats the tile from its start. One subtraction is enough because a
                // side grows to less than double: with w = 48 in a 64-wide texture, x = 50 reads
                // column 2.
                const int32_t sx = x < w ? x : x - w, sy = y < hh ? y : y - hh;
                // Tile pixels are stored column by column, hence the factor hh on x; the texture
                // is stored row by row.
                int32_t index = pixels[size_t(sx) * size_t(hh) + size_t(sy)];
                // Index 255 is the transparent one. It is tested before the remap, which could
                // otherwise turn it into a visible colour.
                if (index == 255) {
                    t[3] = 0;
                    b.seethrough = 1;
                } else {
                    t[3] = 255;
                    if (remap) index = remap[shade * 256 + index];
                }
                for (int32_t c = 0; c < 3; c++) {
                    uint8_t v = currentpalette[index][c];
                    // Brightness goes into the texels only when the display hardware doesn't apply
                    // gamma; doing both would brighten twice.
                    t[c] = hardwaregamma ? v : gamma[v];
                }
            }
        }
    } else {
        // Alpha 1 of 255 makes the placeholder almost invisible, and since it isn't 0 the
        // transparency passes treat it as a counted texel.
        b.data[3] = 1;
        b.seethrough = 1;
    }

    pic->tsizx = b.picw;
    pic->tsizy = b.pich;
    pic->sizx = b.texw;
    pic->sizy = b.texh;
    const int32_t levels = pthuploadmips(pic, h->flags, &b, false);
    pthsetfilters(h);
    std::free(b.data);
    return levels > 0 ? 1 : 0;
}

// Fills one picture slot, or six for a skybox, from the files the definition names. Returning 0
// makes pthload fall back to the tile.
int32_t pthloadreplacement(pth* h) {
    const repldef* def = h->repldef;
    const bool skybox = h->flags & 4;
    if (!def || def->ignore) return 0;
    if (skybox && (!def->skybox || def->skybox->ignore)) return 0;
    // A picture made for this very palette is used as it is; one borrowed from another palette
    // gets this palette's tint, which pthfind left to this header.
    const int32_t effects = h->palnum == def->palnum ? 0 : tinteffects(h->palnum);
    // Bit 0 of the definition becomes header bit 0x10, which keeps the picture out of the texture
    // cache.
    h->flags = uint16_t((h->flags & ~0x10) | ((def->flags & 1) ? 0x10 : 0));

    const int32_t faces = skybox ? 6 : 1;
    int32_t loaded = 0;
    for (int32_t face = 0; face < faces; face++) {
        const char* name = skybox ? def->skybox->face[face] : def->filename;
        if (!name) continue;
        pthdescriptor d{};
        d.kind = 1;
        d.flags = h->flags & 5;
        d.effects = effects;
        if (skybox) {
            d.picnum = h->picnum;
            d.layer = face;
        } else {
            // Cut at 260 bytes, zero-padded; the descriptor is hashed as raw bytes.
            std::memcpy(d.filename, name, std::min(std::strlen(name), sizeof d.filename));
        }
        pthpic* pic = pthpicfind(&d);
        h->pic[face] = pic;
        // A picture another header has already loaded costs nothing more than the lookup.
        int32_t result = !pic ? -2 : picready(pic) ? 0 : pthloadpicture(name, pic, h->flags, effects);
        if (result == 0) {
            loaded++;
            if (face == 0) {
                const bool validtile = h->picnum >= 0 && h->picnum < MAXTILES;
                const float tw = skybox ? 64.0f : float(validtile && tilewidths[h->picnum] ? tilewidths[h->picnum] : 1);
                const float th = skybox ? 64.0f : float(validtile && tileheights[h->picnum] ? tileheights[h->picnum] : 1);
                // The scale relates picture texels to tile texels: a 256-wide picture for a
                // 64-wide tile gives 4.0. Skybox faces are measured against 64, and a tile without
                // a size against 1 to avoid dividing by zero.
                h->scalex = float(pic->tsizx) / tw;
                h->scaley = float(pic->tsizy) / th;
            }
        } else if (polyrendtexverbosity >= 1) {
            logprintf("PolyrendTex: %s (pic %d pal %d shade %d) %s\n", name, int(h->picnum), int(h->palnum),
                      int(h->shade), pthloaderrortext(result));
        }
    }
    pthsetfilters(h);
    // A skybox with a face missing is refused as a whole.
    if (skybox) return loaded == 6 ? 1 : 0;
    return h->pic[0] && picready(h->pic[0]) ? 1 : 0;
}

// Reads the levels of the texture bound now back from the GL into the entry.
bool readbacklevels(texcacheentry* e) {
    if (!glapi.glGetTexLevelParameteriv || !glapi.glGetCompressedTexImageARB) return false;
    while (glapi.glGetError && glapi.glGetError() != GL_NO_ERROR) {
    }
    GLint compressed = 0, format = 0;
    glapi.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
    glapi.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    // The driver may decline to compress; such a texture has no compressed image to fetch and
    // isn't cached.
    if (!compressed) return false;
    // Stores the format the driver chose, not the generic one requested, since the compressed
    // bytes make sense only with it.
    e->format = format;
    for (int32_t i = 0; i < e->levelcount; i++) {
        texcachelevel& l = e->levels[i];
        GLint w = 0, h = 0, bytes = 0;
        glapi.glGetTexLevelParameteriv(GL_TEXTURE_2D, i, GL_TEXTURE_WIDTH, &w);
        glapi.glGetTexLevelParameteriv(GL_TEXTURE_2D, i, GL_TEXTURE_HEIGHT, &h);
        glapi.glGetTexLevelParameteriv(GL_TEXTURE_2D, i, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &bytes);
        if (w < 1 || h < 1 || bytes < 1) return false;
        l.width = w, l.height = h, l.bytes = bytes;
        l.data = static_cast<uint8_t*>(std::malloc(size_t(bytes)));
        if (!l.data) return false;
        glapi.glGetCompressedTexImageARB(GL_TEXTURE_2D, i, l.data);
    }
    return !glapi.glGetError || glapi.glGetError() == GL_NO_ERROR;
}

}  // namespace

// Looks for a header, and with create set makes one. The result is the end of the fallback chain,
// so it can have another palette or lack flag 2.
pth* pthfind(int32_t picnum, int32_t palnum, int32_t shade, int32_t flags, int32_t create) {
    for (pth* h = pthhash[pthbucketoftile(picnum)]; h; h = h->next) {
        if (h->picnum != picnum || h->palnum != palnum || (h->flags & 7) != (flags & 7)) continue;
        // Replacement pictures aren't shaded, so one header serves all shades; tile headers must
        // match the shade too.
        if (h->repldef || h->shade == shade) return chainend(h);
    }
    if (!create) return nullptr;
    repldef* def = (flags & 2) ? replfind(picnum, palnum, flags & 4) : nullptr;
    pth* h = static_cast<pth*>(std::calloc(1, sizeof(pth)));
    if (!h) return nullptr;
    h->flags = uint16_t(flags & 7);
    h->picnum = picnum;
    h->palnum = palnum;
    h->shade = shade;
    h->repldef = def;
    h->next = pthhash[pthbucketoftile(picnum)];
    pthhash[pthbucketoftile(picnum)] = h;

    if (def && def->palnum != palnum) {
        // A tinted palette needs texels of its own, so the header keeps its place. Without a tint
        // the picture would be identical, and the header forwards to that of the definition's
        // palette.
        if (tinteffects(palnum) != 0) return h;
        h->fallback = pthfind(picnum, def->palnum, shade, flags, create);
        return h->fallback ? h->fallback : h;
    }
    if ((flags & 2) && !def) {
        if (flags & 4) return nullptr;
        // With no replacement the header forwards to the plain tile header; the next lookup finds
        // this one and follows the link without searching the definitions again.
        h->fallback = pthfind(picnum, palnum, shade, flags & ~2, create);
        return h->fallback ? h->fallback : h;
    }
    return h;
}

// Makes the header's picture if it isn't there yet. After a failed replacement the loop links the
// tile header as fallback and tries that, and the link stays, so the failed file isn't tried again
// on later calls.
int32_t pthload(pth* header) {
    if (!header || !glready()) return 0;
    pth* h = chainend(header);
    for (;;) {
        if (picready(h->pic[0])) return 1;
        if (!(h->flags & 2)) return pthloadtile(h);
        if (pthloadreplacement(h)) return 1;
        h->fallback = pthfind(h->picnum, h->palnum, h->shade, h->flags & ~2, 1);
        if (!h->fallback) return 0;
        h = h->fallback;
    }
}

pth* pthgettexture(int32_t picnum, int32_t palnum, int32_t shade, int32_t flags, int32_t lookuponly) {
    // Unless shades are baked into textures, all shades share the shade 0 header. lookuponly keeps
    // pthfind from making a header, but one that is found is still loaded.
    pth* h = pthfind(picnum, palnum, polyshadedtextures == 1 ? shade : 0, flags, !lookuponly);
    if (!h || !pthload(h)) return nullptr;
    return chainend(h);
}

int32_t pthprecacherequest(int32_t picnum, int32_t flags) {
    pth* h = pthfind(picnum, 0, 0, flags, 1);
    if (!h) return 0;
    // The total counts headers, not requests: asking twice for one tile raises its own count to 2
    // and the total by 1.
    if (h->precachecount == 0) pthprecachetotal++;
    return ++h->precachecount;
}

void pthprecachereset() {
    for (pth* bucket : pthhash)
        for (pth* h = bucket; h; h = h->next) h->precachecount = 0;
    pthprecachetotal = pthprecachedone = pthprecachebucket = 0;
}

// Handles one bucket per call so the caller can show progress between calls, and returns 1 while
// buckets remain. The call after the last bucket returns 0 without touching done or total.
int32_t pthprecachestep(int32_t* done, int32_t* total) {
    if (pthprecachebucket > kPthBuckets - 1) return 0;
    // Unrequested textures go first, before anything is loaded. A picture shared with a requested
    // header is then made again when that header's turn comes; deleting later would lose it.
    if (pthprecachebucket == 0)
        for (pth* bucket : pthhash)
            for (pth* h = bucket; h; h = h->next)
                if (h->precachecount == 0) pthdeletetextures(h);
    for (pth* h = pthhash[pthprecachebucket]; h; h = h->next) {
        if (h->precachecount <= 0) continue;
        pthprecachedone++;
        pthload(h);
    }
    pthprecachebucket++;
    if (done) *done = pthprecachedone;
    if (total) *total = pthprecachetotal;
    return pthprecachebucket < kPthBuckets ? 1 : 0;
}

// Deletes the GL textures but keeps the pthpic records. Zeroing the name in the shared record
// makes other headers that use it load again as well.
void pthdeletetextures(pth* h) {
    for (int32_t i = kSlots - 1; i >= 0; i--) {
        pthpic* pic = h->pic[i];
        if (!pic || !pic->glpic) continue;
        GLuint name = pic->glpic;
        if (glapi.glDeleteTextures) glapi.glDeleteTextures(1, &name);
        pic->glpic = 0;
    }
}

void pthdeletealltextures() {
    for (int32_t b = kPthBuckets - 1; b >= 0; b--)
        for (pth* h = pthhash[b]; h; h = h->next) pthdeletetextures(h);
}

void pthfreeall() {
    for (int32_t b = kPthBuckets - 1; b >= 0; b--) {
        while (pth* h = pthhash[b]) {
            pthhash[b] = h->next;
            // Textures must go while the pictures still exist, since their GL names are stored
            // there; the picture nodes are freed after all headers.
            pthdeletetextures(h);
            std::free(h);
        }
    }
    for (pthpicnode*& bucket : pthpichash) {
        while (pthpicnode* n = bucket) {
            bucket = n->next;
            std::free(n);
        }
    }
}

namespace {

// Tests only the fields whose filter bit is set, so a filter of 0 accepts every header. With bit
// 8, flagmask picks the flag bits that must equal flagvalue.
bool pthitermatches(const pthiterator* it, const pth* h) {
    if ((it->filter & 1) && h->picnum != it->picnum) return false;
    if ((it->filter & 2) && h->palnum != it->palnum) return false;
    if ((it->filter & 4) && h->shade != it->shade) return false;
    if ((it->filter & 8) && (h->flags & it->flagmask) != it->flagvalue) return false;
    return true;
}

}  // namespace

pthiterator pthiterbegin() {
    pthiterator it{};
    it.current = pthhash[0];
    pthiternext(&it);
    return it;
}

pthiterator pthiterbeginfiltered(int32_t filter, int32_t picnum, int32_t palnum, uint16_t flagmask,
                                 uint16_t flagvalue) {
    pthiterator it{};
    it.filter = filter;
    it.picnum = picnum;
    it.palnum = palnum;
    it.flagmask = flagmask;
    it.flagvalue = flagvalue;
    // Headers of one picnum share a bucket, so a picnum filter starts there and pthiternext
    // searches no other.
    if (filter & 1) it.bucket = pthbucketoftile(picnum);
    it.current = pthhash[it.bucket];
    pthiternext(&it);
    return it;
}

// Settles on the first match at or after current, so a header that already matches is not stepped
// over. Moving past it is up to pthiterget.
void pthiternext(pthiterator* it) {
    for (;;) {
        for (; it->current; it->current = it->current->next)
            if (pthitermatches(it, it->current)) return;
        if ((it->filter & 1) || it->bucket >= kPthBuckets - 1) return;
        it->current = pthhash[++it->bucket];
    }
}

pth* pthiterget(pthiterator* it) {
    pth* h = it->current;
    if (h) {
        // The iterator has moved on before the caller sees h, so changing the fields of h doesn't
        // disturb the walk. At the end null is returned, again and again if asked.
        it->current = h->next;
        pthiternext(it);
    }
    return h;
}

// Sets the filter and wrap state of each existing picture in the header. It binds as it goes and
// leaves the last one bound.
void pthsetfilters(pth* h) {
    if (!glapi.glBindTexture || !glapi.glTexParameteri) return;
    const bool replacement = h->flags & 2;
    for (int32_t i = 0; i < kSlots; i++) {
        pthpic* pic = h->pic[i];
        if (!pic || !pic->glpic) continue;
        glapi.glBindTexture(GL_TEXTURE_2D, pic->glpic);
        gltexturemodeindex = std::clamp(gltexturemodeindex, 0, kGLFilterModes - 1);
        // Replacement pictures use row 5 whatever mode is chosen for tiles.
        const glfiltermode& row = glfiltermodes[replacement ? 5 : gltexturemodeindex];
        glapi.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, row.magfilter);
        glapi.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, row.minfilter);
        if (glcaps.anisotropylimit > 1.0f) {
            int32_t taken = replacement ? 0 : texanisotropy;
            if (texanisotropy <= 0 || float(texanisotropy) > glcaps.anisotropylimit)
                texanisotropy = int32_t(glcaps.anisotropylimit);
            // The GL refuses values below 1; 1 is its own "no anisotropy".
            glapi.glTexParameterf(GL_TEXTURE_2D, kTextureMaxAnisotropy, float(std::max(1, taken)));
        }
        // Repeating a clamped texture would let the opposite edge bleed in under linear filtering.
        // Plain GL_CLAMP is the substitute where edge clamping isn't supported.
        GLint wrap = (h->flags & 1) ? (glcaps.hasedgeclamp ? GL_CLAMP_TO_EDGE : GL_CLAMP) : GL_REPEAT;
        glapi.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glapi.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    }
}

// Tries the texture cache first, then decodes the file, applies the effects, pads, uploads, and
// stores the compressed result. Returns 0 or a negative code that pthloaderrortext explains.
int32_t pthloadpicture(const char* filename, pthpic* pic, int32_t flags, int32_t effects) {
    // Names of 260 characters or more can't fit an index record with their terminator, so they
    // bypass the cache. Both GL calls are needed, one to upload compressed levels and one to read
    // them back.
    const bool cached = !(flags & 0x10) && glcaps.hascompression && glusetexcache && glusetexcompr &&
                        std::strlen(filename) < 260 && glapi.glCompressedTexImage2DARB &&
                        glapi.glGetCompressedTexImageARB;
    bool store = false;
    if (cached) {
        // store also decides whether the upload is compressed, so with the cache disabled the
        // texture is still compressed but not written. If a listed entry fails to load, store
        // stays false: the picture is uploaded uncompressed and not stored this time.
        if (texcachedisabled) store = true;
        else if (texcachehasentry(filename, effects, flags & 1)) {
            if (texcachefetch(filename, pic, flags, effects) == 0) return 0;
        } else {
            store = true;
        }
    }

    int32_t fd = grpopen(filename, 0);
    if (fd < 0) return -1;
    int32_t length = grplength(fd);
    if (length < 0) length = 0;
    // The spare byte keeps the request above zero for an empty file, which then fails at the size
    // check.
    uint8_t* file = static_cast<uint8_t*>(std::malloc(size_t(length) + 1));
    if (!file) {
        grpclose(fd);
        return -2;
    }
    int32_t got = grpread(fd, file, length);
    grpclose(fd);
    if (got != length) {
        std::free(file);
        return -3;
    }
    int32_t w = 0, h = 0;
    picgetsize(file, length, &w, &h);
    if (w <= 0 || h <= 0) {
        std::free(file);
        return -4;
    }
    // Sides beyond what the card takes are cut there: the texel buffer stays
    // within what a texture can be and its size within 64 bits.
    const int32_t largest = cardlargestside();
    w = std::min(w, largest);
    h = std::min(h, largest);

    pthbuffer b{};
    b.picw = w, b.pich = h;
    // Pictures bound for the cache get power-of-two sides even when the card could do without, so
    // a 100x60 picture becomes 128x64.
    if (glcaps.hasnonpow2 && !store) b.texw = w, b.texh = h;
    else b.texw = nextpow2(w), b.texh = nextpow2(h);
    b.data = static_cast<uint8_t*>(std::calloc(size_t(b.texw) * size_t(b.texh), 4));
    if (!b.data) {
        std::free(file);
        return -2;
    }
    int32_t decoded = picdecode(file, length, b.data, b.texw * 4, w, h);
    std::free(file);
    if (decoded != 0) {
        std::free(b.data);
        return -5;
    }
    b.format = GL_BGRA;
    // Must come before the padding, which copies finished texels, and before the channel swap, as
    // it expects blue first.
    pthapplyeffects(&b, effects);
    pic->flags = b.seethrough ? 8 : 0;

    // Repeats the picture into the padding so a wrapped or skybox texture shows no gap; other
    // clamped pictures keep transparent black there. Rows run downwards, so a row copied from y %
    // h already has its right-hand padding.
    if (!(flags & 1) || (flags & 4)) {
        for (int32_t y = 0; y < b.texh; y++) {
            uint8_t* row = b.data + size_t(y) * size_t(b.texw) * 4;
            if (y >= h) std::memcpy(row, b.data + size_t(y % h) * size_t(b.texw) * 4, size_t(b.texw) * 4);
            else
                for (int32_t x = w; x < b.texw; x++) std::memcpy(row + size_t(x) * 4, row + size_t(x % w) * 4, 4);
        }
    }
    // Exchanges blue and red, since the decoded texels are in BGRA order and the upload will be
    // RGBA.
    if (!glcaps.hasbgra || glusetexcompr) {
        for (size_t i = 0, n = size_t(b.texw) * size_t(b.texh); i < n; i++) std::swap(b.data[i * 4], b.data[i * 4 + 2]);
        b.format = GL_RGBA;
    }
    pic->tsizx = w;
    pic->tsizy = h;
    pic->sizx = b.texw;
    pic->sizy = b.texh;

    const int32_t entryflags = (pic->flags | flags) & 9;
    const int32_t levels = pthuploadmips(pic, flags, &b, store);
    std::free(b.data);
    if (levels == 0) return -2;

    if (store && !texcachedisabled) {
        if (polyrendtexverbosity >= 2)
            logprintf("PolyrendTex: writing %s (effects %d, flags %d) to cache\n", filename, int(effects),
                      int(entryflags));
        // The entry holds the levels the GL holds: fewer than a full chain
        // when levels were dropped for the size limits.
        texcacheentry* e = texcacheallocentry(levels);
        if (e) {
            e->name = strdup(filename);
            e->effects = effects;
            e->flags = entryflags;
            e->width = w;
            e->height = h;
            if (e->name && readbacklevels(e)) texcachestore(e);
            texcachefreeentry(e);
        }
    }
    return 0;
}

pthpic* pthpicfind(const pthdescriptor* d) {
    static bool tablemade = false;
    // The CRC table must exist before the first crc32buffer call, and one build lasts for the
    // whole run.
    if (!tablemade) {
        crc32maketable();
        tablemade = true;
    }
    // Hashes the raw bytes of the descriptor, so unused fields must be zeroed by the caller or
    // equal requests would give different pictures.
    const uint32_t crc = crc32buffer(d, sizeof *d);
    pthpicnode*& bucket = pthpichash[crc & 0xFFF];
    for (pthpicnode* n = bucket; n; n = n->next)
        if (n->crc == crc && std::memcmp(&n->descriptor, d, sizeof *d) == 0) return &n->pic;
    // A new node starts with GL name 0, so picready is false and the caller loads it. Nodes are
    // allocated singly and never move, which keeps the returned pointer valid until pthfreeall.
    pthpicnode* n = static_cast<pthpicnode*>(std::calloc(1, sizeof(pthpicnode)));
    if (!n) return nullptr;
    n->crc = crc;
    n->descriptor = *d;
    n->next = bucket;
    bucket = n;
    return &n->pic;
}

const char* pthloaderrortext(int32_t code) {
    switch (code) {
        case 0: return "no error";
        case -1: return "not found";
        case -2: return "out of memory";
        case -3: return "truncated read";
        case -4: return "unrecognised format";
        case -5: return "decode error";
        default: return "unknown error";
    }
}

void pthdetectmaxsize() {
    // A value already above 0 is kept, so the driver is asked once at most until it is reset.
    if (gltexturemaxsize > 0) return;
    GLint card = 0;
    if (glapi.glGetIntegerv) glapi.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &card);
    // Without an answer from the driver the logarithm is 6, for 64 texels. A card limit of 5000
    // gives 12, as 4096 fits and 8192 doesn't; the 64-bit shift avoids overflow for large limits.
    int32_t log2 = 6;
    if (card > 0)
        for (log2 = 0; (int64_t(1) << (log2 + 1)) <= card; log2++) {
        }
    gltexturemaxsize = gltexturemaxsizeshift(log2);
}

// Applies gamma, then grey, then inversion, to the picture area alone. The order counts: after
// gamma, red 200, green 100 and blue 50 give grey 124, inverted to 131.
void pthapplyeffects(pthbuffer* b, int32_t effects) {
    const bool change = effects != 0 || !hardwaregamma;
    const uint8_t* gamma = gammatables[hardwaregamma ? 0 : std::clamp<int32_t>(brightness, 0, 15)];
    uint8_t alphas = 255;
    for (int32_t y = 0; y < b->pich; y++) {
        uint8_t* t = b->data + size_t(y) * size_t(b->texw) * 4;
        for (int32_t x = 0; x < b->picw; x++, t += 4) {
            // The running AND stays 255 only if each alpha is 255, so a single 254 marks the
            // picture see-through. The scan is needed even when no colour changes.
            alphas &= t[3];
            if (!change) continue;
            uint8_t blue = gamma[t[0]], green = gamma[t[1]], red = gamma[t[2]];
            if (effects & 1) {
                float grey = 0.3f * float(red) + 0.59f * float(green) + 0.11f * float(blue);
                uint8_t g = uint8_t(std::clamp(grey, 0.0f, 255.0f));
                blue = green = red = g;
            }
            if (effects & 2) {
                blue = uint8_t(255 - blue);
                green = uint8_t(255 - green);
                red = uint8_t(255 - red);
            }
            t[0] = blue, t[1] = green, t[2] = red;
        }
    }
    b->seethrough = alphas != 255 ? 1 : 0;
}

// Gives fully transparent texels the average colour of their visible neighbours and leaves their
// alpha at 0. They therefore never serve as sources themselves, and the colour spreads by just one
// texel.
void pthfilltransparent(pthbuffer* b, int32_t clamped) {
    const int32_t tw = b->texw, th = b->texh;
    // Neighbours come from the picture when clamped (plus the one column and
    // row beyond it), never from outside the texture.
    const int32_t boundw = clamped ? std::min(b->picw, tw) : tw, boundh = clamped ? std::min(b->pich, th) : th;
    // For a clamped picture 48 wide in a 64-wide texture, x runs from 48 down to 0: column 48
    // takes its colour from column 47, and the rest of the padding is left alone.
    const int32_t startx = clamped ? std::min(b->picw, tw - 1) : tw - 1;
    const int32_t starty = clamped ? std::min(b->pich, th - 1) : th - 1;
    const bool patch = tilewidths[2536] == 211 || tilewidths[2536] == 231;
    // Requiring starty of at least 3 keeps the read of row 3 below within the rows visited.
    const bool patched = patch && tileheights[2536] == 55 && (tw == 211 || tw == 231) && th == 55 && starty >= 3;
    auto at = [&](int32_t x, int32_t y) { return b->data + (size_t(y) * size_t(tw) + size_t(x)) * 4; };
    for (int32_t y = starty; y >= 0; y--) {
        for (int32_t x = startx; x >= 0; x--) {
            uint8_t* t = at(x, y);
            if (t[3] != 0) continue;
            if (patched && y == 2 && x >= 78 && x <= 157) {
                const uint8_t* below = at(x, 3);
                // Copies alpha along with the colour, so unlike an ordinary fill this texel
                // becomes visible and counts as a neighbour for those visited later.
                if (below[3] != 0) std::memcpy(t, below, 4);
                continue;
            }
            uint32_t s[3] = {0, 0, 0};
            int32_t n = 0;
            auto take = [&](const uint8_t* q) {
                if (q[3] == 0) return;
                s[0] += q[0], s[1] += q[1], s[2] += q[2];
                n++;
            };
            if (x > 0) take(at(x - 1, y));
            if (x < boundw - 1) take(at(x + 1, y));
            if (y > 0) take(at(x, y - 1));
            if (y < boundh - 1) take(at(x, y + 1));
            // With no visible neighbour there is nothing to average, and the texel keeps its
            // colour.
            if (n == 0) continue;
            for (int32_t c = 0; c < 3; c++) t[c] = uint8_t(average(s[c], n));
        }
    }
}

// Halves in place. A target texel lies at or before its first source, so going row by row never
// overwrites texels still to be read. For an odd side above 1 the last column or row is dropped: 5
// becomes 2.
void pthhalvepicture(pthbuffer* b) {
    const int32_t w = b->texw, h = b->texh;
    const int32_t nw = std::max(1, w >> 1), nh = std::max(1, h >> 1);
    for (int32_t y = 0; y < nh; y++) {
        for (int32_t x = 0; x < nw; x++) {
            uint32_t s[4] = {0, 0, 0, 0};
            int32_t n = 0;
            auto take = [&](int32_t sx, int32_t sy) {
                const uint8_t* q = b->data + (size_t(sy) * size_t(w) + size_t(sx)) * 4;
                // Transparent texels count neither for colour nor for alpha, so one opaque texel
                // among four gives an opaque result and thin details survive in small levels.
                if (q[3] == 0) return;
                for (int32_t c = 0; c < 4; c++) s[c] += q[c];
                n++;
            };
            const bool right = 2 * x + 1 < w, down = 2 * y + 1 < h;
            take(2 * x, 2 * y);
            if (right) take(2 * x + 1, 2 * y);
            if (down) take(2 * x, 2 * y + 1);
            if (right && down) take(2 * x + 1, 2 * y + 1);
            uint8_t* t = b->data + (size_t(y) * size_t(nw) + size_t(x)) * 4;
            // A group with no visible texel becomes all zero, losing the colours filled in
            // earlier; that is why pthuploadmips runs pthfilltransparent again after each halving.
            for (int32_t c = 0; c < 4; c++) t[c] = n ? uint8_t(average(s[c], n)) : 0;
        }
    }
    b->texw = nw;
    b->texh = nh;
}
