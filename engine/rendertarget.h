// PLACEHOLDER until mirror views and drawing into a tile are built: the
// mirror flag the world view reads and the switch of the render target to
// a tile, with the real module's interface. Replaced by the real module.
#pragma once
#include <cstdint>

// Set while a mirror view is framed and its world view has not run yet.
extern uint8_t mirrorpending;

// Redirects drawing into a tile whose pixels exist (the view lands
// transposed: ysize wide, xsize high); rendertoscreen undoes it.
void rendertotile(int32_t tile, int32_t xsize, int32_t ysize);
void rendertoscreen();
