// PLACEHOLDER until the game main is built: opens the log file and a video
// mode, starts the input layer and runs a frame loop with the event pump and
// the console (NumLock shows it) until the window closes or Escape is
// pressed while the console is hidden.
//   -videomode WxHxBPP   the mode (default 1024x768x32; BPP 8 is software)
//   -fullscreen          full screen instead of a window
//   -frames N            close after N frames (for unattended runs)
#include "game/gamemain.h"

#include <cstdio>

#include "engine/engine.h"
#include "engine/palette.h"
#include "glrender/glapi.h"
#include "platform/clock.h"
#include "platform/control.h"
#include "platform/events.h"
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

}  // namespace

int gamemain(int, char**) {
    int32_t width = 1024, height = 768, depth = 32, frames = 0;
    if (const char* mode = switchvalue("videomode")) {
        int w, h, c;
        if (std::sscanf(mode, "%dx%dx%d", &w, &h, &c) == 3) {
            width = w;
            height = h;
            depth = c;
        }
    }
    int32_t full = FindCommandSwitch("fullscreen") ? 1 : 0;
    if (const char* n = switchvalue("frames")) frames = decimaltoint(n);

    OSD_OpenLogFile("kovo3d.log");
    CONTROL_InitKeyNames();
    CONTROL_ClearMappings();
    CONTROL_DefaultKeys();
    if (startplatform() != 0) return 1;
    starttimer();
    listvideomodes();
    setwindowtitle("Kovo Tarsk 3D");
    if (setdisplaymode(width, height, depth, full, 0) < 0 && setdisplaymode(1024, 768, 32, 0, 0) < 0) {
        logprintf("No video mode could be set.\n");
        return 1;
    }
    for (int i = 0; i < 256; i++) {
        fadedpalette[i][0] = fadedpalette[i][1] = fadedpalette[i][2] = uint8_t(i);
        fadedpalette[i][3] = 0;
    }
    applypalette();
    selectrendermode(bpp > 8 ? 3 : 0);
    CONTROL_Startup();

    logprintf("Kovo Tarsk 3D: the game is not built yet; Escape or closing the window ends the run.\n");
    int32_t shown = 0;
    for (bool running = true; running;) {
        bool consoleshown = osdshown;
        pumpevents();
        if (quitevent || (keystate[1] && !consoleshown)) running = false;
        keystate[1] = 0;
        OSD_ExecuteQueued();
        drawframe(gameclock);
        OSD_Render();
        showframe();
        if (bpp == 8) limitframerate(60);
        shown++;
        if (frames > 0 && shown >= frames) break;
    }
    logprintf("Closed after %d frames.\n", int(shown));
    return 0;
}
