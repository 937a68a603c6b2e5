// PLACEHOLDER until the game main is built: starts and ends at once.
#include "game/gamemain.h"

#include "platform/osd.h"

int gamemain(int, char**) {
    logprintf("Kovo Tarsk 3D: the game is not built yet.\n");
    return 0;
}
