// Map override files (".mhk"): per-sprite model and voxel display settings
// read into spriteextras.
#pragma once
#include <cstdint>

// Clears spriteextras and applies the file's directives; 0, or -1 when the
// file can't be opened (spriteextras is then left as it is).
int32_t loadspriteoverrides(const char* filename);
