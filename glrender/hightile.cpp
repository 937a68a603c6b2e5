// Replacement-texture registry.
#include "glrender/hightile.h"

#include <cstdlib>
#include <cstring>

#include "engine/tiles.h"

// Keeps a linked list of replacement definitions for each tile, at most one per palette, with a
// texture name, a skybox or both. The define functions get an entry from findormake, fill it, and
// link it only when it is new and complete, so a new one that fails never enters a list. The lists
// own their entries and copied names, which are freed by replundefine or hightileinit. replfind is
// the lookup and falls back to palette 0.
repldef* hightilereplacements[MAXTILES];
repltint hightiletints[256];
uint8_t hightileinited = 0;

namespace {

constexpr int32_t kMaxTileSide = 32767;

// Takes a null box and null faces, so it also clears a box that was only partly filled.
void freeskybox(replskybox* box) {
    if (!box) return;
    for (char*& name : box->face) {
        std::free(name);
        name = nullptr;
    }
    std::free(box);
}

// The entry must be out of its list first, as its next pointer is not looked at.
void freedef(repldef* def) {
    freeskybox(def->skybox);
    std::free(def->filename);
    std::free(def);
}

// Matches the exact palette, with no fallback and no look at the ignore marks; the tile must
// already be in range.
repldef* finddef(int32_t tile, int32_t palette) {
    for (repldef* d = hightilereplacements[tile]; d; d = d->next)
        if (d->palnum == palette) return d;
    return nullptr;
}

bool inrange(int32_t tile, int32_t palette) { return tile >= 0 && tile < MAXTILES && palette >= 0 && palette < 256; }

// The tile's definition for the palette, or a new zeroed one (not yet linked).
repldef* findormake(int32_t tile, int32_t palette, bool* made) {
    // The first definition sets up the registry, which also puts every tint back to white.
    if (!hightileinited) hightileinit();
    repldef* d = finddef(tile, palette);
    *made = d == nullptr;
    if (!d) {
        // Zeroed memory leaves the name and skybox null, so freedef works on an entry that is only
        // half filled.
        d = static_cast<repldef*>(std::calloc(1, sizeof(repldef)));
        if (d) d->palnum = uint8_t(palette);
    }
    return d;
}

// For new entries only: linking the head a second time would make it point to itself, and searches
// would never end.
void link(int32_t tile, repldef* d) {
    d->next = hightilereplacements[tile];
    hightilereplacements[tile] = d;
}

}  // namespace

void hightileinit() {
    for (repltint& t : hightiletints) t = {255, 255, 255, 0};
    if (hightileinited) {
        for (repldef*& head : hightilereplacements) {
            while (head) {
                // The next pointer is saved first, because freedef releases the entry that holds
                // it.
                repldef* next = head->next;
                freedef(head);
                head = next;
            }
        }
    }
    std::memset(hightilereplacements, 0, sizeof hightilereplacements);
    hightileinited = 1;
}

repldef* replfind(int32_t tile, int32_t palette, int32_t skybox) {
    if (!hightileinited || tile < 0 || tile >= MAXTILES) return nullptr;
    for (;;) {
        for (repldef* d = hightilereplacements[tile]; d; d = d->next) {
            if (d->palnum != palette) continue;
            if (skybox ? d->skybox && !d->skybox->ignore : !d->ignore) return d;
        }
        // Runs at most twice: palette 5 without a usable entry is searched again as 0, and then
        // the search gives up. The result's palnum can therefore differ from the palette asked
        // for.
        if (palette == 0) return nullptr;
        palette = 0;
    }
}

int32_t repldefinetexture(int32_t tile, int32_t palette, float alphacut, const char* filename, int32_t flags,
                          int32_t width, int32_t height) {
    if (!inrange(tile, palette) || !filename || width > kMaxTileSide || height > kMaxTileSide) return -1;
    bool made;
    repldef* d = findormake(tile, palette, &made);
    if (!d) return -1;
    // The old name goes before the new one is copied, so filename must not point to this entry's
    // own stored name.
    std::free(d->filename);
    d->filename = nullptr;
    // The picture stands for a tile of the declared size. The size goes
    // through the engine's setter, which drops pixels cached at the old size.
    if (width >= 0 || height >= 0)
        definetilesize(tile, width >= 0 ? width : tilewidths[tile], height >= 0 ? height : tileheights[tile],
                       tileanims[tile]);
    d->filename = strdup(filename);
    if (!d->filename) {
        if (made && !d->skybox) std::free(d);
        else if (made) freedef(d);
        return -1;
    }
    d->ignore = 0;
    d->flags = uint8_t(flags);
    d->reserved = 0;
    // Capped at 1 from above only; negative values are kept and stand for no cut given.
    d->alphacut = alphacut < 1.0f ? alphacut : 1.0f;
    if (made) link(tile, d);
    return 0;
}

int32_t repldefineskybox(int32_t tile, int32_t palette, const char* const faces[6]) {
    if (!inrange(tile, palette) || !faces) return -1;
    // All six faces are checked before anything is freed, so a call with a missing face leaves an
    // existing skybox whole.
    for (int32_t i = 0; i < 6; i++)
        if (!faces[i]) return -1;
    bool made;
    repldef* d = findormake(tile, palette, &made);
    if (!d) return -1;
    replskybox* box = d->skybox;
    if (box) {
        for (char*& name : box->face) {
            std::free(name);
            name = nullptr;
        }
    } else {
        box = static_cast<replskybox*>(std::calloc(1, sizeof(replskybox)));
        if (!box) {
            if (made) freedef(d);
            return -1;
        }
        d->skybox = box;
    }
    for (int32_t i = 0; i < 6; i++) {
        box->face[i] = strdup(faces[i]);
        if (!box->face[i]) {
            freeskybox(box);
            // Cleared so that freedef does not free the box again; an older entry stays listed and
            // keeps its texture.
            d->skybox = nullptr;
            if (made) freedef(d);
            return -1;
        }
    }
    box->ignore = 0;
    if (made) link(tile, d);
    return 0;
}

int32_t replundefine(int32_t tile, int32_t palette) {
    if (!inrange(tile, palette)) return -1;
    if (!hightileinited) return 0;
    // Walking the address of each link removes the head and later entries the same way. Texture
    // and skybox go together, and finding no entry also returns 0.
    for (repldef** link = &hightilereplacements[tile]; *link; link = &(*link)->next) {
        if ((*link)->palnum != palette) continue;
        repldef* d = *link;
        *link = d->next;
        freedef(d);
        break;
    }
    return 0;
}

void repldefinetint(int32_t palette, int32_t r, int32_t g, int32_t b, int32_t effects) {
    if (palette < 0 || palette >= 256) return;
    // Colours keep their low byte, so 256 becomes 0, and only the two lowest effect bits are
    // stored.
    hightiletints[palette] = {uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(effects & 3)};
}
