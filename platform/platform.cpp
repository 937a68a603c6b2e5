// PLACEHOLDER until the platform entry and window are built; see platform.h.
#include "platform/platform.h"

#include "game/gamemain.h"

int32_t programargc = 1;
char** programargv = nullptr;

int platformmain(int argc, char** argv) {
    programargc = argc;
    programargv = argv;
    return gamemain(argc, argv);
}
