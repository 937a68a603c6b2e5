// PLACEHOLDER until the pixel drawers are built: the drawer state and the
// column and plane-row drawers the classic renderer calls, with the real
// module's interface. Replaced by the real module.
#pragma once
#include <cstdint>

#include "engine/engine.h"  // drawerpitch

extern const uint8_t* drawershaderow;      // 256-entry remap row in use
extern const uint8_t* drawerblendtable;    // 64 KB translucency table
extern uint8_t drawerblendreverse;         // 0: table[dest * 256 + src], 1: table[src * 256 + dest]
extern int32_t drawerustep, drawervstep;   // per-pixel steps of the opaque row drawer
extern int32_t drawershift;                // columns: v shift; rows: log2 height
extern int32_t drawerushift;               // rows: log2 width
extern const uint8_t* drawertexture;       // pixels of the row texture
extern const uint8_t* drawerpalette;       // whole remap table of the opaque row drawer
extern int32_t rowustep, rowvstep;         // per-pixel u and v steps of the plane row
extern const uint8_t* rowshaderow;         // remap row of the masked and translucent row drawers

// Opaque column: count + 1 pixels downwards (none when count < 0), colour =
// shaderow[texture[v >> drawershift]], v += step.
void columnpixels(uint8_t* dest, int32_t count, const uint8_t* texture, uint32_t v, uint32_t step,
                  const uint8_t* shaderow);
// Plane rows over a power-of-two texture (drawertexture, drawerushift,
// drawershift). rowpixels: count + 1 pixels from dest leftwards, remap row
// drawerpalette + shadeoffset, u -= drawerustep, v -= drawervstep.
// maskedrowpixels and translucentrowpixels: count >> 16 pixels from dest
// rightwards, remap row rowshaderow, u += rowustep, v += rowvstep, texel 255 skipped.
void rowpixels(uint8_t* dest, int32_t count, uint32_t u, uint32_t v, int32_t shadeoffset);
void maskedrowpixels(uint8_t* dest, int32_t count, uint32_t u, uint32_t v);
void translucentrowpixels(uint8_t* dest, int32_t count, uint32_t u, uint32_t v);
