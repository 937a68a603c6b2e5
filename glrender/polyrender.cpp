// PLACEHOLDER until the masked walls, sprites and screen tiles of the
// polygon renderer are built; see polyrender.h.
#include "glrender/polyrender.h"

hudplacement tilehudplace[2][9500];

void polydrawmaskwall(int32_t) {}
void polydrawsprite(int32_t) {}
void polydrawscreentile(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                        int32_t, int32_t, int32_t) {}
