// The view entry of the polygon renderer and the engine's filled 2D polygon.
#include "glrender/polyrender.h"

void polydrawview() {}
void polyfillpolygon(int32_t) {}
