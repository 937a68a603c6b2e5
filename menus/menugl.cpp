// The menus' own OpenGL entry points; see menugl.h.
#include "menus/menugl.h"

#include <SDL.h>

#include "platform/glapi.h"
#include "platform/osd.h"

namespace {

menugl_t resolved = {};
bool resolvedok = false;
bool resolvefailed = false;
const menugl_t* installed = nullptr;

// Resolves every entry point through the platform's GL loader; false when one is missing.
bool resolve() {
    int failed = 0;
#define KOVO_MENUGL_RESOLVE(name, result, params) \
    resolved.name = reinterpret_cast<result(GLAPIENTRY*) params>(glapigetproc(#name, &failed, 1));
    KOVO_MENUGL_ENTRIES(KOVO_MENUGL_RESOLVE)
#undef KOVO_MENUGL_RESOLVE
    return !failed;
}

}  // namespace

const menugl_t* menugl() {
    if (installed) return installed;
    // The mode set tells the menus of a new mode before the video layer's
    // own variables change, so the surface itself says whether GL is there.
    SDL_Surface* surface = SDL_GetVideoSurface();
    if (!surface || !(surface->flags & SDL_OPENGL)) return nullptr;
    if (!resolvedok && !resolvefailed) {
        resolvedok = resolve();
        if (!resolvedok) {
            resolvefailed = true;
            logprintf("Menus: OpenGL entry points missing; the menus and videos are not drawn.\n");
        }
    }
    return resolvedok ? &resolved : nullptr;
}

void menusetgl(const menugl_t* table) { installed = table; }
