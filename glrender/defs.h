// PLACEHOLDER until the definitions-script loader is built: the voxel slot
// it is defining. Replaced by the real module.
#pragma once
#include <cstdint>

// The voxel slot the definitions scripts load into next (at most 4096).
extern int32_t nextvoxelslot;
