// PLACEHOLDER until the polygon renderer is built; see polyrender.h.
#include "glrender/polyrender.h"

int32_t polyfogmode = 0;

void polydrawview() {}
