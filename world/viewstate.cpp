// The per-machine view state of the world tic.
#include "world/viewstate.h"

// Holds the per-sprite sound and camera records of this machine and sets them to their starting
// values, for one sprite or the whole table.
soundspriteview soundspriteviews[MAXSPRITES];
cameraview cameraviews[MAXSPRITES];

void resetspriteview(int32_t sprite) {
    if (sprite < 0 || sprite >= MAXSPRITES) return;
    soundspriteviews[sprite] = {};
    const spriterecord& s = sprites[sprite];
    cameraviews[sprite] = {0, s.ang, s.ang, s.vely};
}

void resetviewstate() {
    for (int32_t i = 0; i < MAXSPRITES; i++) resetspriteview(i);
}
