// The OpenGL binding: entry points resolved by name into glapi.
#include "platform/glapi.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "platform/osd.h"

glapi_t glapi = {};

namespace {

// What the log names when the system's default library is loaded.
constexpr const char* kDefaultLibraryName = "libGL.so.1";

int sdlloadlibrary(const char* name) { return SDL_GL_LoadLibrary(name); }
void* sdlgetprocaddress(const char* name) { return SDL_GL_GetProcAddress(name); }
constexpr glloader_t kSDLLoader = {sdlloadlibrary, sdlgetprocaddress};
const glloader_t* loader = &kSDLLoader;

char* glapilibname = nullptr;

// The library's own glGenTextures, which the pool calls; glapi holds the pool.
void(GLAPIENTRY* librarygentextures)(GLsizei, GLuint*) = nullptr;

constexpr int kPoolSize = 16;
GLuint texturenamepool[kPoolSize] = {};  // empty while the first entry is 0

// One row per entry point: its name, whether it is required, and where its
// address goes.
struct glapirow {
    const char* name;
    void (*store)(void* address);
};
#define KOVO_GLAPI_ROW(fn, result, params) \
    {#fn, [](void* p) { glapi.fn = reinterpret_cast<result(GLAPIENTRY*) params>(p); }},
constexpr glapirow kRows[] = {KOVO_GLAPI_ENTRIES(KOVO_GLAPI_ROW)};
#undef KOVO_GLAPI_ROW
static_assert(sizeof(kRows) / sizeof(kRows[0]) == kGLApiEntries);

}  // namespace

const glloader_t* glapisetloader(const glloader_t* newloader) {
    const glloader_t* old = loader;
    loader = newloader ? newloader : &kSDLLoader;
    return old == &kSDLLoader ? nullptr : old;
}

const char* glapilibraryname() { return glapilibname; }

void* glapigetproc(const char* name, int* failed, int required) {
    void* address = loader->getprocaddress(name);
    if (!address && required) {
        logprintf("Failed to find %s in %s\n", name, glapilibname ? glapilibname : "");
        if (failed) *failed = 1;
    }
    return address;
}

int glapiload(const char* name) {
    const char* shown = name ? name : kDefaultLibraryName;
    logprintf("Loading %s\n", shown);
    if (loader->loadlibrary(name) != 0) return -1;

    std::free(glapilibname);
    glapilibname = strdup(shown);

    int failed = 0;
    for (int i = 0; i < kGLApiRequired; i++) kRows[i].store(glapigetproc(kRows[i].name, &failed, 1));
    librarygentextures = glapi.glGenTextures;
    glapi.glGenTextures = pooledgentextures;
    glapiloadcompression();

    if (failed) {
        glapiunload();
        return 1;
    }
    return 0;
}

int glapiunload() {
    std::free(glapilibname);
    glapilibname = nullptr;
    glapi = glapi_t{};
    librarygentextures = nullptr;
    return 0;
}

int glapiloadcompression() {
    for (int i = kGLApiRequired; i < kGLApiEntries; i++) kRows[i].store(glapigetproc(kRows[i].name, nullptr, 0));
    return 0;
}

void GLAPIENTRY pooledgentextures(GLsizei count, GLuint* names) {
    if (!librarygentextures || count < 0 || (count > 0 && !names)) return;
    if (texturenamepool[0] == 0) librarygentextures(kPoolSize, texturenamepool);
    if (count > kPoolSize) {
        std::memcpy(names, texturenamepool, sizeof(texturenamepool));
        librarygentextures(count - kPoolSize, names + kPoolSize);
        librarygentextures(kPoolSize, texturenamepool);
        return;
    }
    // Names leave the pool oldest first; the rest move up and the tail is refilled.
    std::memcpy(names, texturenamepool, size_t(count) * sizeof(GLuint));
    std::memmove(texturenamepool, texturenamepool + count, size_t(kPoolSize - count) * sizeof(GLuint));
    librarygentextures(count, texturenamepool + kPoolSize - count);
}

void emptytexturenamepool() { std::memset(texturenamepool, 0, sizeof(texturenamepool)); }
