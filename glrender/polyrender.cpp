// PLACEHOLDER until the polygon renderer is built; see polyrender.h.
#include "glrender/polyrender.h"

int32_t polyfogmode = 0;
int32_t polyviewtop = 0;
hudplacement tilehudplace[2][9500];

void polydrawview() {}
void polydrawmaskwall(int32_t) {}
void polydrawsprite(int32_t) {}
void polydrawscreentile(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                        int32_t, int32_t, int32_t) {}
void polyfillpolygon(int32_t) {}
