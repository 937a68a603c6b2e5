// PLACEHOLDER until the engine is built; see engine.h.
#include "engine/engine.h"

#include <cstdlib>

#include "engine/sectorscan.h"
#include "platform/video.h"

int32_t rowoffsets[MAXYDIM + 1];
int32_t drawerpitch = 0;
int32_t rendermode = 0;
int32_t captureformat = 0;

int32_t screenwidth = 0, screenheight = 0, pixelratio = 65536;
uint8_t screenwide = 0, screentall = 0;
int32_t graphicsmodestate = 0;
int32_t viewleft = 0, viewtop = 0, viewright = 0, viewbottom = 0;
int32_t viewwidth = -1, viewheight = 0, halfviewwidth = 0, viewwidthrecip = 0;
int32_t viewrange = 65536, viewrangerecip = 65536, yxratio = 65536, xyratio = -1, viewscale = 0, pixelscale = 0,
        viewheightscale = 0;
int16_t columntop[MAXXDIM], columnbottom[MAXXDIM];
int32_t* planerowrecip = nullptr;
int32_t* planerowscale = nullptr;
int32_t planerowcentre = 0;
int16_t columnangles[MAXXDIM];
int32_t depthreciprocals[65536];
int32_t beforeworldview = 1;
int32_t viewposx = 0, viewposy = 0;

namespace {
int32_t* rowtables = nullptr;
}

int selectrendermode(int32_t mode) {
    if (bpp == 8)
        rendermode = mode < 0 ? 0 : mode > 2 ? 2 : mode;
    else
        rendermode = 3;
    return 0;
}

int32_t currentrendermode() { return rendermode; }

void clearviewwindow() {}

int setgraphicsmode(int32_t fs, int32_t width, int32_t height, int32_t depth, int32_t force) {
    int32_t previous = bpp;
    if (setdisplaymode(width, height, depth, fs, force) < 0) return -1;
    if (depth > 8)
        rendermode = 3;
    else if (previous > 8)
        rendermode = 0;
    screenwidth = width;
    screenheight = height;
    screenwide = screentall = 0;
    if ((width == 320 && height == 200) || (width == 640 && height == 400)) {
        pixelratio = 65536;
    } else {
        int64_t h = (int64_t(height) * 320 << 16) / (int64_t(width) * 240);
        pixelratio = 78643;
        if (h < 65536) screenwide = 1;
        if (h > 65536) {
            screentall = 1;
            pixelratio = int32_t((int64_t(height) * 320 << 16) / (int64_t(width) * 200));
        }
    }
    std::free(rowtables);
    rowtables = static_cast<int32_t*>(std::calloc(size_t(height) * 8, sizeof(int32_t)));
    planerowrecip = rowtables;
    planerowscale = rowtables + size_t(height) * 4;
    planerowcentre = 2 * height;
    invalidateviewtables();
    for (int32_t i = 0; i <= height && i <= MAXYDIM; i++) rowoffsets[i] = i * framepitch;
    setviewwindow(0, 0, width - 1, height - 1);
    graphicsmodestate = 200;
    return 0;
}

void setviewwindow(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    viewleft = x1;
    viewtop = y1;
    viewright = x2;
    viewbottom = y2;
    viewwidth = x2 - x1 + 1;
    halfviewwidth = viewwidth >> 1;
    viewwidthrecip = viewwidth > 0 ? int32_t((int64_t(1) << 32) / viewwidth) : 0;
    viewheight = y2 - y1 + 1;
    setdefaultaspect();
    for (int32_t x = 0; x < MAXXDIM; x++) {
        bool inside = x >= x1 && x <= x2;
        columntop[x] = int16_t(inside ? y1 : 1);
        columnbottom[x] = int16_t(inside ? y2 + 1 : 0);
    }
}

void setviewaspect(int32_t range, int32_t yx) {
    viewrange = range;
    viewrangerecip = range ? int32_t((int64_t(1) << 32) / range) : 0;
    yxratio = yx;
    xyratio = yx ? int32_t((int64_t(1) << 32) / yx) : 0;
    viewscale = viewwidth > 0 ? int32_t(int64_t(yx) * viewwidth / 320) : 0;
    pixelscale = viewwidth > 0 ? int32_t(int64_t(xyratio) * 320 / viewwidth) : 0;
    int32_t e = int32_t((int64_t(pixelratio) * 200) >> 16);
    viewheightscale = e ? int32_t(int64_t(viewheight) * yx / e) : 0;
}

void setdefaultaspect() {
    if (screenheight <= 0) {
        setviewaspect(65536, pixelratio);
        return;
    }
    float ratio = float(screenwidth) / float(screenheight) / 1.3333334f;
    setviewaspect(int32_t(ratio * 65536.0f), pixelratio);
}
