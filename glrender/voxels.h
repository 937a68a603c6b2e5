// PLACEHOLDER until the GL voxel models are built: the model records of the
// engine's voxel slots. Replaced by the real module.
#pragma once
#include <cstdint>

struct voxmodel;

// GL voxel model of each engine voxel slot, null when none.
extern voxmodel* voxelmodels[4096];

// Reads a voxel file into a new model record; null when it cannot (here: always).
voxmodel* voxloadmodel(const char* filename);
// Frees a model record; null is ignored.
void voxfree(voxmodel* model);
