// PLACEHOLDER until the moving sectors are built; see pending.h.
#include "world/pending.h"

int32_t conveyorpushx, conveyorpushy;
