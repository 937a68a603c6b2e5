// Feeds arbitrary bytes to the ".kvx" voxel reader and the mesher.
#include "tests/fuzz/voxelfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzvoxelfile(".kvx", data, size); }
