// PLACEHOLDER until the game core's script interpreter, view and exit are built.
#include "game/gamepending.h"

#include <cstdio>
#include <cstdlib>

#include "engine/geometry.h"
#include "engine/world.h"
#include "game/gamerecords.h"

uint8_t redrawborder;
uint8_t redrawstatusbar;
int32_t scriptsprite;
int32_t scriptplayer;

void applyactorgravity(int32_t) {}

void probeactorfloorceiling(int32_t sprite) {
    if (sprite < 0 || sprite >= MAXSPRITES) return;
    const spriterecord& s = sprites[sprite];
    if (s.sector < 0 || s.sector >= sectorcount) return;
    planeheightsat(s.sector, s.x, s.y, &spritestates[sprite].ceilingz, &spritestates[sprite].floorz);
}

void exitwithmessage(const char* text) {
    std::fprintf(stderr, "%s\n", text ? text : "");
    std::exit(1);
}
