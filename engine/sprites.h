// Sprites and masked walls: the pass after a world view that sorts the
// collected sprite copies by depth, merges them with the masked walls and
// draws each back to front, clipped by the frame's occlusion records.
#pragma once
#include <cstdint>

#include "engine/engine.h"
#include "engine/sectorscan.h"
#include "engine/world.h"

// The sprite copies of the masked pass in drawing order (drawn from the
// last to the first), and their count; the polygon renderer's sprite entry
// takes an index into it.
extern spriterecord* visiblespriteorder[MAXVISIBLESPRITES];
extern int32_t visiblespriteordercount;

// Scan entry that a wall sprite occupies while it is drawn.
constexpr int32_t SPRITESCANENTRY = MAXSCANS - 1;

// Draws the sprites and masked walls the last renderworld collected (after
// the caller's edits of visiblesprites), back to front; leaves both counts 0.
void rendermasked();
// Draws sorted sprite entry i, and masked-wall entry m.
void rendervisiblesprite(int32_t i);
void rendermaskedwall(int32_t m);

// Columns x1..x2 between masktoprows and maskbottomrows with the wall
// texture state (drawtile, wallcolumnu, wallcolumndepth, ...): texel 255
// left out, or blended through the translucency table.
void drawmaskedcolumns(int32_t x1, int32_t x2);
void drawtranslucentcolumns(int32_t x1, int32_t x2);

// The floor sprite being drawn, turned from columns into rows between
// masktoprows and maskbottomrows, and one row span ending at endx.
void drawfloorspriterows(int32_t x1, int32_t x2);
void drawfloorspriterow(int32_t endx, int32_t row);

// The tile's pixels as a block of 2^(ushift + vshift) texels for the row
// drawers: the tile itself when it holds that many, else a copy padded with
// transparent texels (valid until the next call); null when not loaded.
const uint8_t* texelblock(int32_t tile, int32_t ushift, int32_t vshift);

// 1 when (x, y) lies on the camera's side of a wall's line (or on it).
int32_t spriteonnearside(int32_t x, int32_t y, int32_t wall);
