// PLACEHOLDER until the GL renderer's state is built; see glstate.h.
#include "glrender/glstate.h"

int32_t glmultisample = 0;

void polyresetgl() {}
