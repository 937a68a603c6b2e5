// PLACEHOLDER until the polygon renderer is built; see polydraw.h.
#include "glrender/polydraw.h"

int32_t polyfogmode = 0;

void polydrawview() {}
