// The engine's lifetime, graphics mode, view window and frame presentation.
#include "engine/engine.h"

#include <SDL.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/drawers.h"
#include "engine/editview.h"
#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/sectorscan.h"
#include "engine/slopesky.h"
#include "engine/walls.h"
#include "engine/screen.h"
#include "engine/tiles.h"
#include "engine/world.h"
#include "platform/cache.h"
#include "platform/clock.h"
#include "platform/crc.h"
#include "platform/events.h"
#include "platform/glapi.h"
#include "platform/hooks.h"
#include "platform/osd.h"
#include "platform/platform.h"
#include "platform/util.h"
#include "platform/video.h"

// Runs the engine from start to stop: it prepares global state, sets graphics modes, derives the
// view's scaling terms and presents frames. Startup runs prestartengine and then startengine;
// setgraphicsmode next sizes the render target, builds the row tables and sets the view window.
// From then on graphicsmodestate is 200, which presentframe requires before it draws. The steps
// share their results through the global variables here, and the polygon renderer and tic handler
// are reached through function pointers that can be replaced.
int32_t screenwidth = 0, screenheight = 0;
int32_t pixelratio = 0;
uint8_t screenwide = 0, screentall = 0;
int32_t rowoffsets[MAXYDIM + 1];
int32_t targetwidth = 0, targetheight = 0;
int32_t rendermode = 0;
int32_t graphicsmodestate = 0;

int32_t viewleft = 0, viewtop = 0, viewright = 0, viewbottom = 0;
int32_t viewleft12 = 0, viewtop12 = 0, viewright12 = 0, viewbottom12 = 0;
// A viewwidth of -1 means no window has been set, and setviewaspect does nothing until it is
// positive, because it divides by the width.
int32_t viewwidth = -1, viewheight = 0, halfviewwidth = 0;
int32_t viewwidthrecip = 0;
int32_t viewrange = 0, viewrangerecip = 0;
int32_t yxratio = 0, xyratio = -1;
int32_t viewscale = 0, pixelscale = 0, viewheightscale = 0;
int32_t modernaspect = 0;
int16_t columntop[MAXXDIM], columnbottom[MAXXDIM];
int32_t* planerowrecip = nullptr;
int32_t* planerowscale = nullptr;
int32_t planerowcentre = 0;
int16_t columnangles[MAXXDIM];
int32_t depthreciprocals[65536];
int32_t lowreciprocals[1024];
int32_t viewposx = 0, viewposy = 0;

// The negative pickcolumn marks the pick point as unset, so the first setgraphicsmode places it at
// the middle of the view.
int32_t pickingstate = 0, pickedkind = -1, pickcolumn = -1, pickrow = -1;

namespace {

// The default polygon renderer: nothing is there yet. It draws nothing,
// has no textures or models, defines voxel slot 0 and asks for the 2D
// projection once, since no 3D frame of its own ever unsets it.
int32_t defaultprojectionset = 0;

void nothing() {}
void nothingat(int32_t) {}
void nothingscreentile(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                       int32_t, int32_t, int32_t) {}
int32_t cannotprint(int32_t, int32_t, int16_t, int16_t, const char*, int32_t) { return -1; }
int32_t zero() { return 0; }
int32_t take2donce() {
    if (defaultprojectionset) return 0;
    defaultprojectionset = 1;
    return 1;
}
void nothingtexture(int32_t, int32_t, int32_t) {}
int32_t notopaque(int32_t, int32_t) { return 0; }
void nomodel(int32_t, const char*) {}

// Every entry is filled, so the engine can call through the table without testing for null.
constexpr polyrenderer_t kNoPolyRenderer = {
    .drawview = nothing,
    .drawmaskwall = nothingat,
    .drawsprite = nothingat,
    .sethightile = nothingat,
    .drawscreentile = nothingscreentile,
    .fillpolygon = nothingat,
    .printtext = cannotprint,
    .fogmode = zero,
    .take2dprojection = take2donce,
    .registercvars = nothingat,
    .initgl = nothing,
    .resetgl = nothing,
    .start = nothing,
    .stop = nothing,
    .invalidatetextures = nothing,
    .marktexture = nothingtexture,
    .opaquetexture = notopaque,
    .clearpalettefog = nothingat,
    .nextvoxelslot = zero,
    .loadvoxelmodel = nomodel,
};

}  // namespace

polyrenderer_t polyrenderer = kNoPolyRenderer;
void (*tichandler)() = nothing;

// Starting again from the default row keeps entries of the previously installed renderer from
// surviving. The pointers are copied, so the caller's row need not outlive the call.
void installpolyrenderer(const polyrenderer_t* row) {
    polyrenderer = kNoPolyRenderer;
    if (!row) return;
    polyrenderer_t& r = polyrenderer;
    if (row->drawview) r.drawview = row->drawview;
    if (row->drawmaskwall) r.drawmaskwall = row->drawmaskwall;
    if (row->drawsprite) r.drawsprite = row->drawsprite;
    if (row->sethightile) r.sethightile = row->sethightile;
    if (row->drawscreentile) r.drawscreentile = row->drawscreentile;
    if (row->fillpolygon) r.fillpolygon = row->fillpolygon;
    if (row->printtext) r.printtext = row->printtext;
    if (row->fogmode) r.fogmode = row->fogmode;
    if (row->take2dprojection) r.take2dprojection = row->take2dprojection;
    if (row->registercvars) r.registercvars = row->registercvars;
    if (row->initgl) r.initgl = row->initgl;
    if (row->resetgl) r.resetgl = row->resetgl;
    if (row->start) r.start = row->start;
    if (row->stop) r.stop = row->stop;
    if (row->invalidatetextures) r.invalidatetextures = row->invalidatetextures;
    if (row->marktexture) r.marktexture = row->marktexture;
    if (row->opaquetexture) r.opaquetexture = row->opaquetexture;
    if (row->clearpalettefog) r.clearpalettefog = row->clearpalettefog;
    if (row->nextvoxelslot) r.nextvoxelslot = row->nextvoxelslot;
    if (row->loadvoxelmodel) r.loadvoxelmodel = row->loadvoxelmodel;
}

// Replacing null with the do-nothing handler lets presentframe call tichandler without a test.
void installtichandler(void (*handler)()) { tichandler = handler ? handler : nothing; }

namespace {

// --- The engine's entries in the platform's tables ---

int32_t currentbrightness() { return brightness; }

void refreshpalette() { refreshpalettefade(); }

// Rows are capped because rowoffsets has MAXYDIM + 1 entries. The loop includes the row just past
// the last: pitch 640 and 480 rows make rowoffsets[480] 307200.
void followframepitch(int32_t pitch, int32_t rows) {
    drawerpitch = pitch;
    rows = std::min(rows, MAXYDIM);
    for (int32_t i = 0; i <= rows; i++) rowoffsets[i] = i * pitch;
}

// Returns the mode in force, which can differ from the request: asking for 3 at 8 bits per pixel
// gives 2.
int32_t setrendermode(int32_t mode) {
    selectrendermode(mode);
    return currentrendermode();
}

int32_t getcaptureformat() { return captureformat; }
void setcaptureformat(int32_t format) { captureformat = uint8_t(format); }

constexpr platformhooks_t kEngineHooks = {
    .brightness = currentbrightness,
    .refreshpalette = refreshpalette,
    .drawfade = drawglfade,
    .afterswap = clearviewwindow,
    .framepitch = followframepitch,
    .finishdrawing = drawheldback,
    .setrendermode = setrendermode,
    .getcaptureformat = getcaptureformat,
    .setcaptureformat = setcaptureformat,
};

}  // namespace

void installenginehooks() {
    installplatformhooks(&kEngineHooks);
    OSD_InstallScreenCallbacks(&screenconsoledrawing);
}

int32_t framecount = 0;
uint32_t frametimer = 0;
int32_t beforeworldview = 1;

queuedscreentile screentilequeue[SCREENTILEQUEUESIZE];
// The queue is a ring in which equal head and tail mean empty, so it can hold at most 511 of its
// 512 slots.
int32_t screentilequeuehead = 0, screentilequeuetail = 0;

namespace {

bool prestarted = false;

// The row-table buffer: from the heap, or from the cache under its own lock.
uint8_t* rowtablebuffer = nullptr;
// Remembers where the buffer came from, since heap memory and cache memory are released by
// different calls.
bool rowtablefromcache = false;
uint8_t rowtablelock = 0;

int32_t lastageclock = 0;

// Both plane pointers point into the buffer, so they are cleared with it. When there is no buffer,
// only the variables are reset.
void freerowtables() {
    if (rowtablebuffer) {
        if (rowtablefromcache) {
            evictcacheentry(rowtablebuffer);
        } else {
            std::free(rowtablebuffer);
        }
    }
    rowtablebuffer = nullptr;
    rowtablefromcache = false;
    rowtablelock = 0;
    planerowrecip = planerowscale = nullptr;
}

// One buffer holds two tables of 4 x height int32 entries, which makes 32 bytes per row. For
// height 480 that is 15360 bytes, planerowscale starts 1920 entries in, and planerowcentre is 960,
// the middle of either table.
void allocaterowtables(int32_t height) {
    freerowtables();
    size_t bytes = size_t(32) * size_t(height);
    rowtablebuffer = static_cast<uint8_t*>(std::malloc(bytes));
    if (!rowtablebuffer) {
        rowtablelock = 200;
        ALLOCACHE(reinterpret_cast<void**>(&rowtablebuffer), int32_t(bytes), &rowtablelock);
        rowtablefromcache = true;
    }
    std::memset(rowtablebuffer, 0, bytes);
    planerowrecip = reinterpret_cast<int32_t*>(rowtablebuffer);
    planerowscale = planerowrecip + 4 * height;
    planerowcentre = 2 * height;
    // The new buffer holds only zeros, so view tables computed for the previous one no longer
    // count.
    invalidateviewtables();
}

// Compares the whole byte, bit 7 included. With two frame buffers, counts 1 and 2 pass, while 3
// must first count down and 130 fails.
bool drawnwhen(const queuedscreentile& q) {
    int32_t pages = q.pagesleft;
    return pages >= 1 && pages <= framebuffercount;
}

void drawqueued(const queuedscreentile& q) {
    rasterscreentile(q.x, q.y, q.zoom, q.angle, q.picnum, q.shade, q.pal, q.flags, q.clipx1, q.clipy1, q.clipx2,
                     q.clipy2, q.hudmodelid);
}

}  // namespace

int prestartengine() {
    if (prestarted) return 0;
    prestarted = true;
    // The hooks go in before the platform starts, so its calls into the engine already have their
    // targets.
    installenginehooks();
    if (startplatform() != 0) FatalError("The platform could not be started.");
    const char* p6 = std::getenv("BRELK_NOP6");
    if (p6 && strcasecmp(p6, "TRUE") == 0) std::printf("Disabling P6 optimizations.\n");
    videomodecount = 0;
    invalidatevideomodes();
    listvideomodes();
    crc32maketable();
    return 0;
}

int startengine() {
    int r = prestartengine();
    if (r != 0) return r;
    if (readtablesfile() != 0) return 1;

    xyratio = -1;
    std::memset(skytileoffsets, 0, sizeof skytileoffsets);
    skytilebits = 0;
    skymode = 2;
    skyyoffset = 0;
    skyyscale = 65536;
    showhidden = 0;
    // Entry 0 is set by hand because the loop's division cannot take it. Entry 3, for example,
    // becomes 5592405.
    lowreciprocals[0] = 0;
    for (int32_t i = 1; i < 1024; i++) lowreciprocals[i] = 0xFFFFFF / i;
    for (int32_t v = 0; v < MAXVOXELS; v++) {
        for (int32_t m = 0; m < MAXVOXMIPS; m++) {
            voxelmips[v][m] = nullptr;
            voxellocks[v][m] = 200;
        }
        voxelscale[v] = 65536;
    }
    for (int32_t t = 0; t < MAXTILES; t++) {
        // Slot 0 is a real voxel slot, so -1 has to mark a tile without a voxel.
        tilevoxel[t] = -1;
        tilepixels[t] = nullptr;
    }
    polyrenderer.registercvars(0);
    palettefileloaded = 0;
    pickingstate = 0;
    pickedkind = -1;
    for (auto& map : palettemaps) map = nullptr;
    automaprecording = 0;
    reseteditview();
    std::memset(seensectors, 0, sizeof seensectors);
    std::memset(seenwalls, 0, sizeof seenwalls);
    std::memset(seensprites, 0, sizeof seensprites);
    gameclock = 0;
    distanceshade = 512;
    skydistanceshade = 512;
    captureformat = 0;

    readpalettefile();
    polyrenderer.start();
    return 0;
}

// The polygon renderer stops first, while the platform and the GL entry points still exist. The
// row tables go before the tile cache because their buffer may be an entry of that cache.
void stopengine() {
    polyrenderer.stop();
    platformshutdown();
    glapiunload();
    closeartfile();
    freerowtables();
    freetilecache();
    freepalettetables();
}

void resetengine() {
    freerowtables();
    resetpalettes();
    closeartfile();
    freetilecache();
    resetscreenshotcounter();
    reseteditview();
    // With the flag cleared, the next prestartengine does its whole work again, including
    // startplatform.
    prestarted = false;
    lastageclock = 0;
}

int setgraphicsmode(int32_t fs, int32_t width, int32_t height, int32_t depth, int32_t force) {
    if (graphicsmodestate == 200 && !forcemodereset && fs == fullscreen && width == xdim && height == ydim &&
        depth == bpp && !force)
        return 0;
    // The mode set may change bpp, so the old depth is kept to detect a move from a deeper mode to
    // 8 bits. Going from 8 bits to 8 bits keeps the rendermode chosen earlier.
    const int32_t previousbpp = bpp;
    installenginehooks();
    if (setdisplaymode(width, height, depth, fs, force) < 0) return -1;

    if (bpp > 8)
        rendermode = 3;
    else if (previousbpp > 8)
        rendermode = 0;

    // The mode actually set: the video layer may have chosen another size.
    width = std::clamp(xdim, 1, MAXXDIM);
    // The upper limits keep the row and column arrays in bounds, and the lower limit of 1 keeps
    // the divisions below from dividing by zero.
    height = std::clamp(ydim, 1, MAXYDIM);
    screenwidth = targetwidth = width;
    screenheight = targetheight = height;
    screenwide = screentall = 0;

    if ((width == 320 && height == 200) || (width == 640 && height == 400)) {
        pixelratio = 65536;
    } else {
        // h is the height relative to a 4:3 screen of this width, in 16.16. 640 x 480 gives
        // exactly 65536 and sets neither flag; 1920 x 1080 gives 49152 and counts as wide, still
        // with ratio 78643 (1.2). 1280 x 1024 gives 69905, so it is tall and its ratio becomes
        // 83886 (1.28).
        int64_t h = (int64_t(height) * 320 << 16) / (int64_t(width) * 240);
        pixelratio = 78643;
        if (h < 65536) screenwide = 1;
        if (h > 65536) {
            screentall = 1;
            pixelratio = int32_t((int64_t(height) * 320 << 16) / (int64_t(width) * 200));
        }
    }

    allocaterowtables(height);
    // A surface's rows can be longer than the visible width, so 8-bit drawing must step by the
    // surface's own pitch.
    int32_t pitch = (bpp == 8 && screensurface) ? screensurface->pitch : width;
    drawerpitch = pitch;
    for (int32_t i = 0; i <= height; i++) rowoffsets[i] = i * pitch;

    // This also sets the default aspect, so the screen size and pixelratio must be in place by
    // now.
    setviewwindow(0, 0, width - 1, height - 1);
    clearscreen();
    applybrightness(brightness, &basepalette[0][0], 0);

    // Runs only while no point is set; later mode changes keep the old one. A first mode of 640 x
    // 480 gives column 320, row 240.
    if (pickcolumn < 0) {
        pickcolumn = halfviewwidth;
        pickrow = viewheight / 2;
    }
    if (rendermode == 3) {
        polyrenderer.initgl();
        polyrenderer.resetgl();
    }
    graphicsmodestate = 200;
    return 0;
}

int selectrendermode(int32_t mode) {
    if (bpp == 8)
        rendermode = std::clamp(mode, 0, 2);
    else
        rendermode = 3;
    return 0;
}

int32_t currentrendermode() { return rendermode; }

// The bounds are cut to the array limits, not to the current screen, so callers must stay within
// the screen. An empty window returns early and leaves the previous one in force.
void setviewwindow(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, MAXXDIM - 1);
    y2 = std::min(y2, MAXYDIM - 1);
    if (x2 < x1 || y2 < y1) return;
    viewleft = x1;
    viewtop = y1;
    viewright = x2;
    viewbottom = y2;
    viewleft12 = x1 << 12;
    viewtop12 = y1 << 12;
    // The right and bottom bounds are exclusive here, hence the added 1: a last column of 639
    // gives 640 << 12.
    viewright12 = (x2 + 1) << 12;
    viewbottom12 = (y2 + 1) << 12;
    viewwidth = x2 - x1 + 1;
    halfviewwidth = viewwidth >> 1;
    viewwidthrecip = int32_t((int64_t(1) << 32) / viewwidth);
    viewheight = y2 - y1 + 1;
    // Needs the new viewwidth and viewheight. It replaces any aspect set before, so a caller
    // wanting its own must call setviewaspect after this function.
    setdefaultaspect();
    for (int32_t x = 0; x < MAXXDIM; x++) {
        if (x < x1 || x > x2) {
            // Top 1 and bottom 0 make an empty range, so columns outside the window have no
            // drawable row. Inside a full 480-row window the pair is 0 and 480.
            columntop[x] = 1;
            columnbottom[x] = 0;
        } else {
            columntop[x] = int16_t(y1);
            columnbottom[x] = int16_t(y2 + 1);
        }
    }
}

void setdefaultaspect() {
    if (screenwidth <= 0 || screenheight <= 0) return;
    if (modernaspect) {
        // The width cancels out of this calculation, so the stretch comes out at about 78643 (1.2)
        // whatever the screen's shape. The other branch widens the range instead: 1920 x 1080
        // gives about 87381.
        float k = (float(screenwidth) / float(screenheight)) / 1.33333333f;
        int64_t t = int64_t(float(screenwidth * 200) / k);
        if (t == 0) return;
        setviewaspect(65536, int32_t((int64_t(screenheight) * 320 << 16) / t));
    } else {
        setviewaspect(int32_t(float(screenwidth) / float(screenheight) / 1.3333334f * 65536.0f), pixelratio);
    }
}

// Zero factors are refused because both are divisors. For a 640 x 480 window with yx 78643,
// xyratio is 54613, viewscale 157286 and pixelscale 27306.
void setviewaspect(int32_t range, int32_t yx) {
    if (range == 0 || yx == 0 || viewwidth <= 0) return;
    viewrange = range;
    viewrangerecip = int32_t((int64_t(1) << 32) / range);
    yxratio = yx;
    xyratio = int32_t((int64_t(1) << 32) / yx);
    viewscale = int32_t(int64_t(yx) * viewwidth / 320);
    pixelscale = int32_t(int64_t(xyratio) * 320 / viewwidth);
    // For pixelratio 78643 the shift truncates e to 239, so a height of 480 with the same yx gives
    // viewheightscale 157944. Before a mode is set pixelratio is 0, which the test for e catches.
    int64_t e = (int64_t(pixelratio) * 200) >> 16;
    viewheightscale = e != 0 ? int32_t(int64_t(viewheight) * yx / e) : 0;
}

void presentframe() {
    if (graphicsmodestate == 200) {
        lockframe();
        // These tiles go over the finished picture, before the console is drawn and the frame is
        // shown.
        for (int32_t i = screentilequeuehead; i != screentilequeuetail; i = (i + 1) % SCREENTILEQUEUESIZE)
            if (drawnwhen(screentilequeue[i])) drawqueued(screentilequeue[i]);
        unlockframe();

        OSD_Render();
        showframe();

        lockframe();
        for (int32_t i = screentilequeuehead; i != screentilequeuetail; i = (i + 1) % SCREENTILEQUEUESIZE) {
            queuedscreentile& q = screentilequeue[i];
            // Tiles with bit 7 set are drawn after the flip, so that the next world view comes on
            // top of them. The limit of 130 means at least two frames left: 129 is not drawn
            // again, only counted down to 128 and dropped.
            if (q.pagesleft >= 130) drawqueued(q);
            if (q.pagesleft & 127) q.pagesleft--;
            // Slots are released only at the head, so an expired entry behind a live one waits,
            // undrawn. When the head moves on, the loop reaches the new head next and can release
            // several in one pass.
            if (!(q.pagesleft & 127) && i == screentilequeuehead)
                screentilequeuehead = (screentilequeuehead + 1) % SCREENTILEQUEUESIZE;
        }
        unlockframe();
    }

    // From here on the steps run in any graphics mode, so tics and cache ageing continue without
    // the 3D mode.
    tichandler();

    // Ages the locks once the clock has advanced 8 or more: after 100, 107 does nothing and 108
    // does. The second test covers a clock set back, as startengine does.
    if (gameclock - lastageclock >= 8 || gameclock < lastageclock) {
        lastageclock = gameclock;
        agecachelocks();
    }
    frametimer = currentmilliseconds();
    beforeworldview = 1;
    framecount++;
}

void clearscreentilequeue() { screentilequeuehead = screentilequeuetail = 0; }

// Each result pointer may be null. The buttons are SDL's mask: bit 0 left, bit 1 middle, bit 2
// right.
void readmouse(int32_t* dx, int32_t* dy, int32_t* buttons) {
    int32_t x = 0, y = 0, b = 0;
    if (mousegrabbed && mouseactive && windowactive) {
        MOUSE_ReadMotion(&x, &y);
        b = int32_t(SDL_GetMouseState(nullptr, nullptr));
    }
    if (dx) *dx = x;
    if (dy) *dy = y;
    if (buttons) *buttons = b;
}
