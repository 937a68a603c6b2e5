// PLACEHOLDER until the definitions-script loader is built; see defs.h.
#include "glrender/defs.h"

int32_t nextvoxelslot = 0;
