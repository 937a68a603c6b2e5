// PLACEHOLDER until the engine is built; see engine.h.
#include "engine/engine.h"

#include "platform/video.h"

int32_t rowoffsets[1601];
int32_t drawerpitch = 0;
int32_t rendermode = 0;
int32_t captureformat = 0;

int selectrendermode(int32_t mode) {
    if (bpp == 8)
        rendermode = mode < 0 ? 0 : mode > 2 ? 2 : mode;
    else
        rendermode = 3;
    return 0;
}

int32_t currentrendermode() { return rendermode; }

void clearviewwindow() {}
