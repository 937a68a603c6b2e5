// PLACEHOLDER until the drawers and the renderer are built; see renderstate.h.
#include "engine/renderstate.h"

int32_t drawpal = 0;
uint8_t* drawerpalette = nullptr;
uint8_t* drawerblendtable = nullptr;
