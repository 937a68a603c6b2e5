// PLACEHOLDER until the masked walls and sprites of the
// polygon renderer are built; see polyrender.h.
#include "glrender/polyrender.h"

hudplacement tilehudplace[2][9500];

void polydrawmaskwall(int32_t) {}
void polydrawsprite(int32_t) {}
