// The window and its video modes.
#include "platform/video.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/events.h"
#include "platform/glapi.h"
#include "platform/glcaps.h"
#include "platform/hooks.h"
#include "platform/osd.h"

int32_t xdim = 0, ydim = 0, bpp = 0, fullscreen = 0;
SDL_Surface* screensurface = nullptr;
uint8_t* framebuffer = nullptr;
int32_t framelockcount = 0;
int32_t framepitch = 0;
int32_t framebytes = 0;
uint8_t modeswitched = 0;
uint8_t drawingoffscreen = 0;
int32_t framebuffercount = 1;
videomode_t videomodes[kMaxVideoModes];
int32_t videomodecount = 0;
uint8_t forcemodereset = 0;
char windowtitle[256] = "Brelk Engine";
int32_t hardwaregamma = 0;
uint16_t savedgammaramps[3][256];

namespace {

constexpr int32_t kMaxWidth = 2560, kMaxHeight = 1600;
constexpr int32_t kMinWidth = 320, kMinHeight = 200;
constexpr int32_t kCustomWindow = 0x7fffffff;

struct modesize {
    int32_t x, y;
};
constexpr modesize kBuiltinSizes[] = {
    {1280, 1024}, {1280, 960}, {1280, 800}, {1280, 720}, {1152, 864}, {1024, 768}, {800, 600},
    {640, 480},   {640, 400},  {512, 384},  {480, 360},  {400, 300},  {320, 240}, {320, 200},
};
constexpr int kDepths[] = {24, 32};
bool depthunusable[2] = {};
bool modeslisted = false;

int32_t desktopwidth = 0, desktopheight = 0;
// The current mode is a window over the whole desktop standing in for a
// full-screen mode (see setdisplaymode).
bool desktopwindow = false;
// A mode has been set in this run (the window exists).
bool modeset = false;

SDL_Rect** sdllistmodes(SDL_PixelFormat* format, Uint32 flags) { return SDL_ListModes(format, flags); }
SDL_Surface* sdlsetvideomode(int w, int h, int b, Uint32 flags) { return SDL_SetVideoMode(w, h, b, flags); }
int sdlglsetattribute(SDL_GLattr a, int v) { return SDL_GL_SetAttribute(a, v); }
int sdllocksurface(SDL_Surface* s) { return SDL_LockSurface(s); }
void sdlunlocksurface(SDL_Surface* s) { SDL_UnlockSurface(s); }
int sdlflip(SDL_Surface* s) { return SDL_Flip(s); }
void sdlglswapbuffers() { SDL_GL_SwapBuffers(); }
int sdlsetcolors(SDL_Surface* s, SDL_Color* c, int first, int n) { return SDL_SetColors(s, c, first, n); }
int sdlgetgammaramp(Uint16* r, Uint16* g, Uint16* b) { return SDL_GetGammaRamp(r, g, b); }
int sdlsetgammaramp(const Uint16* r, const Uint16* g, const Uint16* b) { return SDL_SetGammaRamp(r, g, b); }
int sdlsetgamma(float r, float g, float b) { return SDL_SetGamma(r, g, b); }
void sdlsetcaption(const char* title, const char* icon) { SDL_WM_SetCaption(title, icon); }
SDL_GrabMode sdlgrabinput(SDL_GrabMode mode) { return SDL_WM_GrabInput(mode); }
int sdlshowcursor(int toggle) { return SDL_ShowCursor(toggle); }

// Whether an X display runs a window manager: one that follows the common
// window-manager rules names its own check window on the root window, and
// that window names itself. Xlib is the one SDL has loaded; without it, or
// without the display, the answer is 1 (assume a window manager).
int xwindowmanager() {
    using opendisplay_t = void* (*)(const char*);
    using closedisplay_t = int (*)(void*);
    using internatom_t = unsigned long (*)(void*, const char*, int);
    using defaultroot_t = unsigned long (*)(void*);
    using getproperty_t = int (*)(void*, unsigned long, unsigned long, long, long, int, unsigned long,
                                  unsigned long*, int*, unsigned long*, unsigned long*, unsigned char**);
    using xfree_t = int (*)(void*);
    using errorhandler_t = int (*)(void*, void*);
    using seterrorhandler_t = errorhandler_t (*)(errorhandler_t);
    using sync_t = int (*)(void*, int);
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib) xlib = dlopen("libX11.so.6", RTLD_LAZY);
    if (!xlib) return 1;
    auto opendisplay = reinterpret_cast<opendisplay_t>(dlsym(xlib, "XOpenDisplay"));
    auto closedisplay = reinterpret_cast<closedisplay_t>(dlsym(xlib, "XCloseDisplay"));
    auto internatom = reinterpret_cast<internatom_t>(dlsym(xlib, "XInternAtom"));
    auto defaultroot = reinterpret_cast<defaultroot_t>(dlsym(xlib, "XDefaultRootWindow"));
    auto getproperty = reinterpret_cast<getproperty_t>(dlsym(xlib, "XGetWindowProperty"));
    auto xfree = reinterpret_cast<xfree_t>(dlsym(xlib, "XFree"));
    auto seterrorhandler = reinterpret_cast<seterrorhandler_t>(dlsym(xlib, "XSetErrorHandler"));
    auto sync = reinterpret_cast<sync_t>(dlsym(xlib, "XSync"));
    int answer = 1;
    void* display = opendisplay && closedisplay && internatom && defaultroot && getproperty && xfree &&
                            seterrorhandler && sync
                        ? opendisplay(nullptr)
                        : nullptr;
    if (display) {
        // A check window that is gone raises an X error; it only means "none".
        errorhandler_t before = seterrorhandler([](void*, void*) { return 0; });
        constexpr unsigned long kWindowType = 33;  // XA_WINDOW
        // The window a window's check property names, or 0.
        auto checkwindow = [&](unsigned long window, unsigned long atom) -> unsigned long {
            unsigned long type = 0, count = 0, after = 0;
            int format = 0;
            unsigned char* data = nullptr;
            unsigned long named = 0;
            if (getproperty(display, window, atom, 0, 1, 0, kWindowType, &type, &format, &count, &after, &data) == 0 &&
                data && type == kWindowType && format == 32 && count == 1)
                named = *reinterpret_cast<unsigned long*>(data);
            if (data) xfree(data);
            return named;
        };
        const unsigned long atom = internatom(display, "_NET_SUPPORTING_WM_CHECK", 1);
        answer = 0;
        if (atom != 0) {
            const unsigned long wm = checkwindow(defaultroot(display), atom);
            answer = wm != 0 && checkwindow(wm, atom) == wm ? 1 : 0;
        }
        sync(display, 0);
        seterrorhandler(before);
        closedisplay(display);
    }
    dlclose(xlib);
    return answer;
}

int sdlwindowmanager() {
    char driver[32];
    if (!SDL_VideoDriverName(driver, sizeof driver) || std::strcmp(driver, "x11") != 0) return 1;
    return xwindowmanager();
}

constexpr videobackend_t kSDLBackend = {
    sdllistmodes, sdlsetvideomode, sdlglsetattribute, sdllocksurface, sdlunlocksurface, sdlflip,
    sdlglswapbuffers, sdlsetcolors, sdlgetgammaramp, sdlsetgammaramp, sdlsetgamma, sdlsetcaption,
    sdlgrabinput, sdlshowcursor, sdlwindowmanager,
};
const videobackend_t* backend = &kSDLBackend;

// Adds a mode unless it is out of bounds, the list is full or it is there already.
void addmode(int32_t x, int32_t y, int32_t c, int32_t fs) {
    if (x > kMaxWidth || y > kMaxHeight || videomodecount >= kMaxVideoModes) return;
    for (int32_t i = 0; i < videomodecount; i++) {
        const videomode_t& m = videomodes[i];
        if (m.xdim == x && m.ydim == y && m.bpp == c && m.fullscreen == fs) return;
    }
    videomodes[videomodecount++] = {x, y, uint8_t(c), uint8_t(fs)};
    logprintf("  - %dx%d %d-bit %s\n", x, y, c, fs ? "fullscreen" : "windowed");
}

int32_t absdiff(int32_t a, int32_t b) { return a > b ? a - b : b - a; }

// The 15 OpenGL attributes of one mode-set attempt, in the order SDL gets them.
void setglattributes(int32_t c, bool multisample) {
    platformsettings_t settings;
    platformhooks.readsettings(&settings);
    const struct {
        SDL_GLattr attribute;
        int value;
    } rows[] = {
        {SDL_GL_RED_SIZE, 8},
        {SDL_GL_GREEN_SIZE, 8},
        {SDL_GL_BLUE_SIZE, 8},
        {SDL_GL_ALPHA_SIZE, 8},
        {SDL_GL_BUFFER_SIZE, c},
        {SDL_GL_STENCIL_SIZE, 0},
        {SDL_GL_ACCUM_RED_SIZE, 0},
        {SDL_GL_ACCUM_GREEN_SIZE, 0},
        {SDL_GL_ACCUM_BLUE_SIZE, 0},
        {SDL_GL_ACCUM_ALPHA_SIZE, 0},
        {SDL_GL_DEPTH_SIZE, 24},
        {SDL_GL_DOUBLEBUFFER, 1},
        {SDL_GL_MULTISAMPLEBUFFERS, multisample ? 1 : 0},
        {SDL_GL_MULTISAMPLESAMPLES, multisample ? int(platformhooks.multisamples()) : 0},
        {SDL_GL_SWAP_CONTROL, settings.verticalsync ? 1 : 0},
    };
    for (const auto& r : rows) backend->glsetattribute(r.attribute, r.value);
}

// Unlocks until the count is 0; bounded, since an unlock without a frame
// buffer changes nothing.
void unlockcompletely() {
    for (int32_t n = framelockcount; n > 0 && framelockcount > 0; n--) unlockframe();
    framelockcount = 0;
}

// SDL 1.2's layer keeps its window and OpenGL context from one OpenGL mode
// to the next, and a mode would start with the state the last one left. This
// puts every piece of state the program sets back to what a new context has
// (the viewport and scissor box at the new size), so that each mode starts
// alike whether its context is new or kept.
void resetglcontextstate(int32_t width, int32_t height) {
    if (!glapi.glEnable || !glapi.glGetIntegerv) return;
    GLint depth = 0;
    glapi.glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
    for (; depth > 0; depth--) glapi.glPopAttrib();

    constexpr GLenum kOff[] = {GL_ALPHA_TEST,  GL_BLEND,           GL_CULL_FACE,           GL_DEPTH_TEST, GL_FOG,
                               GL_LINE_SMOOTH, GL_SCISSOR_TEST,    GL_POLYGON_OFFSET_FILL, GL_TEXTURE_2D};
    for (GLenum cap : kOff) glapi.glDisable(cap);
    glapi.glEnable(GL_DITHER);
    constexpr GLenum kMultisample = 0x809D;
    glapi.glEnable(kMultisample);
    glapi.glAlphaFunc(GL_ALWAYS, 0.0f);
    glapi.glBlendFunc(GL_ONE, GL_ZERO);
    glapi.glDepthFunc(GL_LESS);
    glapi.glDepthMask(GL_TRUE);
    glapi.glDepthRange(0.0, 1.0);
    glapi.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glapi.glCullFace(GL_BACK);
    glapi.glFrontFace(GL_CCW);
    glapi.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glapi.glPolygonOffset(0.0f, 0.0f);
    glapi.glShadeModel(GL_SMOOTH);
    glapi.glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glapi.glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glapi.glTexCoord2f(0.0f, 0.0f);
    for (GLenum hint : {GL_FOG_HINT, GL_PERSPECTIVE_CORRECTION_HINT, GL_LINE_SMOOTH_HINT})
        glapi.glHint(hint, GL_DONT_CARE);
    constexpr GLenum kMultisampleFilterHint = 0x8534;
    if (glcaps.hasmultisamplehint) glapi.glHint(kMultisampleFilterHint, GL_DONT_CARE);
    glapi.glFogi(GL_FOG_MODE, GL_EXP);
    glapi.glFogf(GL_FOG_DENSITY, 1.0f);
    glapi.glFogf(GL_FOG_START, 0.0f);
    glapi.glFogf(GL_FOG_END, 1.0f);
    constexpr GLfloat kNoColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glapi.glFogfv(GL_FOG_COLOR, kNoColour);
    glapi.glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glapi.glBindTexture(GL_TEXTURE_2D, 0);
    for (GLenum mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
        const GLenum stack = mode == GL_TEXTURE      ? GL_TEXTURE_STACK_DEPTH
                             : mode == GL_PROJECTION ? GL_PROJECTION_STACK_DEPTH
                                                     : GL_MODELVIEW_STACK_DEPTH;
        glapi.glMatrixMode(mode);
        depth = 1;
        glapi.glGetIntegerv(stack, &depth);
        for (; depth > 1; depth--) glapi.glPopMatrix();
        glapi.glLoadIdentity();
    }
    glapi.glViewport(0, 0, width, height);

    // The menus' own entry points, outside the binding.
    using clientstate_t = void(GLAPIENTRY*)(GLenum);
    using pixelstore_t = void(GLAPIENTRY*)(GLenum, GLint);
    using scissor_t = void(GLAPIENTRY*)(GLint, GLint, GLsizei, GLsizei);
    if (auto off = reinterpret_cast<clientstate_t>(glapigetproc("glDisableClientState", nullptr, 0)))
        for (GLenum array : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY}) off(array);
    if (auto store = reinterpret_cast<pixelstore_t>(glapigetproc("glPixelStorei", nullptr, 0))) {
        store(GL_UNPACK_ALIGNMENT, 4);
        store(GL_PACK_ALIGNMENT, 4);
    }
    if (auto scissor = reinterpret_cast<scissor_t>(glapigetproc("glScissor", nullptr, 0)))
        scissor(0, 0, width, height);
    // An OpenGL older than multisampling refuses its switch: the error is
    // dropped, so that the mode's own checks start clean.
    for (int i = 0; glapi.glGetError && i < 16; i++)
        if (glapi.glGetError() == GL_NO_ERROR) break;
}

}  // namespace

const videobackend_t* sdlvideobackend() { return &kSDLBackend; }

void setvideobackend(const videobackend_t* newbackend) { backend = newbackend ? newbackend : &kSDLBackend; }

SDL_GrabMode videograbinput(SDL_GrabMode mode) { return backend->grabinput(mode); }
int videoshowcursor(int toggle) { return backend->showcursor(toggle); }

void resetvideo() {
    videomodecount = 0;
    modeslisted = false;
    depthunusable[0] = depthunusable[1] = false;
    forcemodereset = 0;
    xdim = ydim = bpp = fullscreen = 0;
    screensurface = nullptr;
    framebuffer = nullptr;
    framelockcount = framepitch = framebytes = 0;
    modeswitched = drawingoffscreen = 0;
    framebuffercount = 1;
    hardwaregamma = 0;
    desktopwindow = false;
    modeset = false;
}

int comparevideomodes(const videomode_t* a, const videomode_t* b) {
    if (a->fullscreen != b->fullscreen) return a->fullscreen < b->fullscreen ? -1 : 1;
    if (a->bpp != b->bpp) return a->bpp < b->bpp ? -1 : 1;
    if (a->xdim != b->xdim) return a->xdim < b->xdim ? -1 : 1;
    if (a->ydim != b->ydim) return a->ydim < b->ydim ? -1 : 1;
    return 0;
}

void listvideomodes() {
    if (modeslisted) return;
    videomodecount = 0;
    logprintf("Detecting video modes:\n");

    int32_t largestx = 0, largesty = 0;
    for (int d = 0; d < 2; d++) {
        if (depthunusable[d]) continue;
        SDL_PixelFormat format = {};
        format.BitsPerPixel = Uint8(kDepths[d]);
        format.BytesPerPixel = Uint8(kDepths[d] / 8);
        SDL_Rect** modes = backend->listmodes(&format, SDL_FULLSCREEN | SDL_HWPALETTE | SDL_HWACCEL);
        if (!modes) {
            depthunusable[d] = true;
        } else if (modes == reinterpret_cast<SDL_Rect**>(-1)) {
            for (const modesize& s : kBuiltinSizes) addmode(s.x, s.y, kDepths[d], 1);
        } else {
            for (int i = 0; modes[i]; i++) {
                int32_t x = modes[i]->w, y = modes[i]->h;
                if (x > kMaxWidth || y > kMaxHeight) continue;
                addmode(x, y, kDepths[d], 1);
                if (x > largestx && y > largesty) {
                    largestx = x;
                    largesty = y;
                }
            }
        }
    }
    if (largestx == 0 || largesty == 0) {
        logprintf("No fullscreen modes available!\n");
        largestx = kMaxWidth;
        largesty = kMaxHeight;
    }
    for (int d = 0; d < 2; d++) {
        if (depthunusable[d]) continue;
        for (const modesize& s : kBuiltinSizes)
            if (s.x < largestx && s.y < largesty) addmode(s.x, s.y, kDepths[d], 0);
    }
    std::sort(videomodes, videomodes + videomodecount,
              [](const videomode_t& a, const videomode_t& b) { return comparevideomodes(&a, &b) < 0; });
    modeslisted = true;
}

void invalidatevideomodes() {
    modeslisted = false;
    forcemodereset = 1;
}

int32_t findvideomode(int32_t* x, int32_t* y, int32_t c, int32_t fs) {
    if (!x || !y) return -1;
    listvideomodes();
    int32_t w = std::clamp(*x, kMinWidth, kMaxWidth) & ~7;
    int32_t h = std::clamp(*y, kMinHeight, kMaxHeight);
    uint8_t kind = fs ? 1 : 0;

    int32_t best = -1, bestdx = 9999, bestdy = 9999;
    for (int32_t i = 0; i < videomodecount; i++) {
        const videomode_t& m = videomodes[i];
        if (m.bpp != c || m.fullscreen != kind) continue;
        if (m.xdim == w && m.ydim == h) {
            *x = w;
            *y = h;
            return i;
        }
        int32_t dx = absdiff(m.xdim, w), dy = absdiff(m.ydim, h);
        if (dx <= bestdx && dy <= bestdy) {
            best = i;
            bestdx = dx;
            bestdy = dy;
        }
    }
    if (!kind) {
        // A window may have any size.
        *x = w;
        *y = h;
        return kCustomWindow;
    }
    if (best < 0) return -1;
    *x = videomodes[best].xdim;
    *y = videomodes[best].ydim;
    return best;
}

int setdisplaymode(int32_t x, int32_t y, int32_t c, int32_t fs, int32_t force) {
    fs = fs ? 1 : 0;
    if (c < 8) return -1;
    if (x == xdim && y == ydim && c == bpp && fs == fullscreen && !forcemodereset && !force) {
        OSD_FitToScreen();
        return 0;
    }
    if (findvideomode(&x, &y, c, fs) < 0) return -1;

    bool regrab = false;
    if (mousegrabbed) {
        setmousegrab(0);
        regrab = true;
    }
    platformhooks.finishdrawing();
    unlockcompletely();

    if (bpp > 8 && screensurface) platformhooks.resetgl();
    if (screensurface && hardwaregamma) {
        backend->setgammaramp(savedgammaramps[0], savedgammaramps[1], savedgammaramps[2]);
        hardwaregamma = 0;
    }

    logprintf("Setting video mode %dx%d (%d-bpp %s)\n", x, y, c, fs ? "fullscreen" : "windowed");
    SDL_Surface* surface = nullptr;
    Uint32 fsflag = fs ? SDL_FULLSCREEN : 0;
    // With no window manager nobody acts on a full-screen request, and SDL
    // waits a tenth of a second for a change that never comes. A full-screen
    // mode of the desktop's own size is then a plain window of that size: with
    // no window manager it has no frame and covers the whole desktop, which
    // shows the same. (SDL 1.2's layer turns a frameless window of the
    // desktop's size back into a full-screen one, so the frame is not asked
    // away.)
    const bool coverdesktop = fs && c > 8 && x == desktopwidth && y == desktopheight && backend->windowmanager &&
                              backend->windowmanager() == 0;
    if (coverdesktop) fsflag = 0;
    if (c == 8) {
        // Leaving OpenGL ends its context too: the menus keep their textures
        // for the next OpenGL mode.
        if (bpp > 8 && screensurface) platformhooks.menubeginmodechange();
        surface = backend->setvideomode(x, y, 8, SDL_HWPALETTE | SDL_HWACCEL | fsflag);
    } else {
        bool multisample = platformhooks.multisamples() > 0;
        for (;;) {
            setglattributes(c, multisample);
            platformhooks.menubeginmodechange();
            surface = backend->setvideomode(x, y, c, SDL_OPENGL | fsflag);
            if (surface) {
                resetglcontextstate(x, y);
                platformhooks.menuendmodechange(x, y);
                break;
            }
            if (!multisample) break;
            logprintf("Multisample mode not possible. Retrying without multisampling.\n");
            platformhooks.nomultisample();
            multisample = false;
        }
    }
    if (!surface) {
        logprintf("Unable to set video mode!\n");
        // The old window may be gone: a later request for the current mode
        // must set it again, and the mouse gets its grab back.
        forcemodereset = 1;
        if (regrab) setmousegrab(1);
        return -1;
    }
    screensurface = surface;
    desktopwindow = coverdesktop;
    const bool windowmade = modeset;
    modeset = true;

    backend->setcaption(windowtitle, nullptr);
    if (c > 8) {
        platformhooks.resetgl();
        detectglextensions();
        // Names pooled in an earlier context may not be reserved in this one.
        emptytexturenamepool();
        // Mesa's software rasterizer sizes the window's buffers anew only at a
        // swap: after an earlier mode of the run, one cleared swap gives them
        // the new size before the first frame. The first mode has a new window.
        if (windowmade && glapi.glClear) {
            glapi.glClear(GL_COLOR_BUFFER_BIT);
            backend->glswapbuffers();
        }
    }

    fullscreen = fs;
    xdim = x;
    ydim = y;
    bpp = c;
    framebuffer = nullptr;
    framelockcount = 0;
    framebuffercount = c > 8 ? 2 : 1;
    modeswitched = 1;
    forcemodereset = 0;
    OSD_FitToScreen();

    if (!hardwaregamma && backend->getgammaramp(savedgammaramps[0], savedgammaramps[1], savedgammaramps[2]) >= 0) {
        hardwaregamma = 1;
        float gamma = 1.0f + float(platformhooks.brightness()) / 10.0f;
        if (backend->setgamma(gamma, gamma, gamma) < 0) hardwaregamma = 0;
    }
    platformhooks.refreshpalette();

    if (regrab) setmousegrab(1);
    return 0;
}

void getdisplaymode(displaymode_t* mode) {
    if (!mode) return;
    if (!screensurface) {
        *mode = {0, 0, 0, 0};
        return;
    }
    mode->xdim = screensurface->w;
    mode->ydim = screensurface->h;
    mode->bpp = screensurface->format ? screensurface->format->BitsPerPixel : 0;
    mode->fullscreen = (screensurface->flags & SDL_FULLSCREEN) || desktopwindow ? 1 : 0;
}

void lockframe() {
    platformhooks.finishdrawing();
    if (bpp > 8) {
        if (!drawingoffscreen) {
            framebuffer = nullptr;
            framepitch = 0;
            framebytes = 0;
            modeswitched = 0;
        }
        return;
    }
    if (framelockcount++ > 0 || drawingoffscreen) return;
    if (!screensurface) {
        framelockcount = 0;  // nothing to lock before the first mode set
        return;
    }
    if (SDL_MUSTLOCK(screensurface)) backend->locksurface(screensurface);
    framebuffer = static_cast<uint8_t*>(screensurface->pixels);
    if (screensurface->pitch != framepitch || modeswitched) {
        framepitch = screensurface->pitch;
        framebytes = framepitch * ydim;
        platformhooks.framepitch(framepitch, ydim);
        modeswitched = 0;
    }
}

void unlockframe() {
    if (bpp > 8) {
        if (!drawingoffscreen) framebuffer = nullptr;
        return;
    }
    if (!framebuffer) return;
    if (framelockcount > 1) {
        framelockcount--;
        return;
    }
    framelockcount = 0;
    if (drawingoffscreen) return;
    framebuffer = nullptr;
    if (screensurface && SDL_MUSTLOCK(screensurface)) backend->unlocksurface(screensurface);
}

void showframe() {
    platformhooks.finishdrawing();
    if (bpp > 8) {
        platformhooks.drawfade();
        platformhooks.menudraw();
        backend->glswapbuffers();
        platformhooks.afterswap();
        samplefps();
        platformsettings_t settings;
        platformhooks.readsettings(&settings);
        if (!settings.verticalsync && settings.maxfps > 10) limitframerate(settings.maxfps);
        return;
    }
    if (drawingoffscreen) return;
    if (framelockcount != 0) {
        std::printf("Frame still locked %d times when showframe() called.\n", int(framelockcount));
        unlockcompletely();
    }
    if (screensurface) backend->flip(screensurface);
}

void applypalette(uint8_t palette[256][4]) {
    if (bpp > 8 || !screensurface) return;
    SDL_Color colours[256];
    for (int i = 0; i < 256; i++) {
        palette[i][3] = 0;
        colours[i].r = palette[i][0];
        colours[i].g = palette[i][1];
        colours[i].b = palette[i][2];
        colours[i].unused = 0;
    }
    backend->setcolors(screensurface, colours, 0, 256);
}

int applygamma(float r, float g, float b) { return backend->setgamma(r, g, b) < 0 ? -1 : 0; }

void setwindowtitle(const char* text) {
    if (text) {
        std::strncpy(windowtitle, text, sizeof(windowtitle) - 1);
        windowtitle[sizeof(windowtitle) - 1] = 0;
    }
    backend->setcaption(windowtitle, nullptr);
}

void* getwindowhandle() { return nullptr; }

void movewindowto(int32_t, int32_t) {}

void getwindowposition(int32_t* x, int32_t* y) {
    if (x) *x = 0;
    if (y) *y = 0;
}

void centrewindow(int32_t, int32_t) {}

void getmonitorsize(int32_t* width, int32_t* height) {
    if (width) *width = desktopwidth;
    if (height) *height = desktopheight;
}

void notedesktopsize() {
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    if (!info) return;
    desktopwidth = info->current_w;
    desktopheight = info->current_h;
}
