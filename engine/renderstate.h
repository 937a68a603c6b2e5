// PLACEHOLDER until the pixel drawers and the classic renderer are built:
// the drawing state that the palette loader sets. Replaced by the real modules.
#pragma once
#include <cstdint>

// Remap table number of the surface being drawn.
extern int32_t drawpal;
// The whole remap table and the translucency table the drawers use.
extern uint8_t* drawerpalette;
extern uint8_t* drawerblendtable;
