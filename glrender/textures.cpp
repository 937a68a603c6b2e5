// PLACEHOLDER until the GL texture manager is built; see textures.h.
#include "glrender/textures.h"

void pthinvalidateall() {}
