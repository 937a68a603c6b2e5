// PLACEHOLDER until the game main is built: opens the log file and a video
// mode, starts the input layer and runs a frame loop with the event pump and
// the console (NumLock shows it) until the window closes or Escape is
// pressed while the console is hidden. When the engine's data files and a
// map are found, the frame is the classic renderer's view of the map, which
// the arrow keys walk through.
//   -videomode WxHxBPP   the mode (default 1024x768x8 with a map, else
//                        1024x768x32; BPP 8 is software)
//   -fullscreen          full screen instead of a window
//   -frames N            close after N frames (for unattended runs)
//   -map NAME            the map to show (default "sample.map")
#include "game/gamemain.h"

#include <cstdio>
#include <cstdlib>

#include "engine/clipmove.h"
#include "engine/engine.h"
#include "engine/geometry.h"
#include "engine/mapfile.h"
#include "engine/palette.h"
#include "engine/sectorscan.h"
#include "engine/sprites.h"
#include "engine/tiles.h"
#include "platform/clock.h"
#include "platform/control.h"
#include "platform/events.h"
#include "platform/glapi.h"
#include "platform/groupfile.h"
#include "platform/osd.h"
#include "platform/platform.h"
#include "platform/util.h"
#include "platform/video.h"

namespace {

// The argument after the switch, or null.
const char* switchvalue(const char* name) {
    int32_t i = FindCommandSwitch(name);
    return i > 0 && i + 1 < programargc ? programargv[i + 1] : nullptr;
}

void drawframe(int32_t clock) {
    if (bpp == 8) {
        lockframe();
        if (framebuffer) {
            for (int32_t y = 0; y < ydim; y++) {
                uint8_t* row = framebuffer + y * framepitch;
                for (int32_t x = 0; x < xdim; x++) row[x] = uint8_t((x + y + clock) & 255);
            }
        }
        unlockframe();
        return;
    }
    float t = float(clock % 240) / 240.0f;
    glapi.glClearColor(t, 0.25f, 1.0f - t, 1.0f);
    glapi.glClear(GL_COLOR_BUFFER_BIT);
}

// The viewpoint walked through a loaded map.
struct viewer {
    bool active = false;
    int32_t x = 0, y = 0, z = 0;
    int16_t angle = 0, sector = -1;
    int32_t lastclock = 0;
};

constexpr int32_t kEyeHeight = 40 << 8;

// Loads the engine's data files and the map; false when any is missing.
bool startviewer(viewer& v, const char* mapname) {
    char* path = nullptr;
    if (locatefile("tables.dat", &path) != 0) return false;
    std::free(path);
    if (startengine() != 0 || loadpics() != 0) return false;
    int32_t x, y, z;
    int16_t angle, sector;
    if (loadmapfile(mapname, 0, &x, &y, &z, &angle, &sector) != 0) {
        logprintf("Map %s could not be loaded.\n", mapname);
        return false;
    }
    v.active = true;
    v.x = x;
    v.y = y;
    v.z = z;
    v.angle = angle;
    v.sector = sector;
    v.lastclock = gameclock;
    return true;
}

// Turns and moves the viewpoint once per game tic, keeping the eye above the floor.
void walk(viewer& v) {
    while (gameclock - v.lastclock >= 4) {
        v.lastclock += 4;
        if (osdshown) continue;
        int32_t turn = (keystate[SCAN_RIGHT] ? 32 : 0) - (keystate[SCAN_LEFT] ? 32 : 0);
        v.angle = int16_t((v.angle + turn) & 2047);
        int32_t speed = (keystate[SCAN_UP] ? 1 : 0) - (keystate[SCAN_DOWN] ? 1 : 0);
        if (speed != 0) {
            int32_t xvel = speed * sinetable[(v.angle + 512) & 2047] * 12;
            int32_t yvel = speed * sinetable[v.angle & 2047] * 12;
            moveclipped(&v.x, &v.y, &v.z, &v.sector, xvel, yvel, 164, 4 << 8, 4 << 8, CLIPMASK_MOVE);
        }
        if (v.sector < 0) continue;
        int32_t ceilz, ceilhit, floorz, floorhit;
        findzbounds(v.x, v.y, v.z, v.sector, &ceilz, &ceilhit, &floorz, &floorhit, 128, CLIPMASK_MOVE);
        v.z = floorz - kEyeHeight;
        if (v.z < ceilz + (4 << 8)) v.z = ceilz + (4 << 8);
    }
}

}  // namespace

int gamemain(int, char**) {
    int32_t width = 1024, height = 768, depth = 32, frames = 0;
    bool modegiven = false;
    if (const char* mode = switchvalue("videomode")) {
        int w, h, c;
        if (std::sscanf(mode, "%dx%dx%d", &w, &h, &c) == 3) {
            width = w;
            height = h;
            depth = c;
            modegiven = true;
        }
    }
    int32_t full = FindCommandSwitch("fullscreen") ? 1 : 0;
    if (const char* n = switchvalue("frames")) frames = decimaltoint(n);

    OSD_OpenLogFile("kovo3d.log");
    CONTROL_InitKeyNames();
    CONTROL_ClearMappings();
    CONTROL_DefaultKeys();
    if (prestartengine() != 0) return 1;
    starttimer();
    setwindowtitle("Kovo Tarsk 3D");

    viewer view;
    const char* mapname = switchvalue("map");
    startviewer(view, mapname ? mapname : "sample.map");
    // The classic renderer draws only in 8-bit modes.
    if (view.active && !modegiven) depth = 8;
    if (view.active && depth == 8) {
        if (setgraphicsmode(full, width, height, 8, 0) < 0 && setgraphicsmode(0, 640, 480, 8, 0) < 0) {
            logprintf("No video mode could be set.\n");
            return 1;
        }
    } else {
        view.active = false;
        if (setdisplaymode(width, height, depth, full, 0) < 0 && setdisplaymode(1024, 768, 32, 0, 0) < 0) {
            logprintf("No video mode could be set.\n");
            return 1;
        }
        for (int i = 0; i < 256; i++) {
            fadedpalette[i][0] = fadedpalette[i][1] = fadedpalette[i][2] = uint8_t(i);
            fadedpalette[i][3] = 0;
        }
        applypalette(fadedpalette);
        selectrendermode(bpp > 8 ? 3 : 0);
    }
    CONTROL_Startup();

    logprintf("Kovo Tarsk 3D: the game is not built yet; Escape or closing the window ends the run.\n");
    int32_t shown = 0;
    for (bool running = true; running;) {
        bool consoleshown = osdshown;
        pumpevents();
        if (quitevent || (keystate[1] && !consoleshown)) running = false;
        keystate[1] = 0;
        OSD_ExecuteQueued();
        if (view.active) {
            walk(view);
            renderworld(view.x, view.y, view.z, view.angle, 100, view.sector);
            rendermasked();
            presentframe();
        } else {
            drawframe(gameclock);
            OSD_Render();
            showframe();
        }
        if (bpp == 8) limitframerate(60);
        shown++;
        if (frames > 0 && shown >= frames) break;
    }
    logprintf("Closed after %d frames.\n", int(shown));
    return 0;
}
