// PLACEHOLDER until the GL texture manager is built; see textures.h.
#include "glrender/textures.h"

pthtyp* pthhash[4096];

void pthfreeall() {}

pthtyp* pthiternext(pthtyp* p, int32_t tile, int32_t pal, int32_t kind) {
    for (; p; p = p->next)
        if (p->tile == tile && p->pal == pal && p->kind == kind) return p;
    return nullptr;
}

pthtyp* pthfind(int32_t, int32_t, int32_t, int32_t, int32_t) { return nullptr; }
int32_t pthload(pthtyp*) { return 0; }
