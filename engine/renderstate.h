// PLACEHOLDER until the pixel drawers are built: the drawer state and the
// column and row drawers the classic renderer calls. Replaced by the real module.
#pragma once
#include <cstdint>

#include "engine/walls.h"  // drawpal, set by the palette loader

// The whole remap table (all shade rows) and the translucency table the drawers use.
extern uint8_t* drawerpalette;
extern uint8_t* drawerblendtable;
// Translucency operand order: 0 table[destination * 256 + source], 1 the other way.
extern uint8_t drawerblendreverse;
// Column drawers: the shift that turns v into a texel row. Row drawers:
// log2 of the texture height (drawershift) and width (drawerushift).
extern int32_t drawershift, drawerushift;
// Per-pixel steps of the opaque row drawer, and of the masked and translucent rows.
extern uint32_t drawerustep, drawervstep;
extern uint32_t rowustep, rowvstep;
// The texture of the row drawers, and the remap rows of the column and masked row drawers.
extern const uint8_t* drawertexture;
extern const uint8_t* drawershaderow;
extern const uint8_t* rowshaderow;

// Opaque column: count + 1 pixels down from dest (none when count < 0),
// colour = drawershaderow[texture[v >> drawershift]], v += step.
void columnpixels(int32_t count, uint32_t v, uint32_t step, const uint8_t* texture, uint8_t* dest);
// Opaque plane row: count + 1 pixels from dest leftwards, colour =
// drawerpalette[shadeoffset + texel(u, v)], u and v stepping back by drawerustep and drawervstep.
void rowpixels(int32_t count, int32_t shadeoffset, uint32_t u, uint32_t v, uint8_t* dest);
// Masked and translucent plane rows: count >> 16 pixels from dest rightwards
// through rowshaderow, texel 255 skipped, u and v stepping by rowustep and rowvstep.
void maskedrowpixels(int32_t count, uint32_t u, uint32_t v, uint8_t* dest);
void translucentrowpixels(int32_t count, uint32_t u, uint32_t v, uint8_t* dest);
