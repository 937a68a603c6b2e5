// PLACEHOLDER until the use key and the moving sectors are built: the
// conveyor push the local input reads.
#pragma once
#include <cstdint>

// The push of the conveyor under the local player this tic.
extern int32_t conveyorpushx, conveyorpushy;
