// Feeds arbitrary bytes to the ".vox" voxel reader and the mesher.
#include "tests/fuzz/voxelfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzvoxelfile(".vox", data, size); }
