// PLACEHOLDER until the GL voxel models are built; see voxels.h.
#include "glrender/voxels.h"

voxmodel* voxelmodels[4096];

voxmodel* voxloadmodel(const char*) { return nullptr; }

void voxfree(voxmodel*) {}
