// PLACEHOLDER until the group files and search paths are built: the file
// handle calls over plain disk files, with the real module's interface.
// Replaced by the real module.
#pragma once
#include <cstdint>

// Finds a loose file; on success stores a new heap copy of its path in
// *outpath (the caller frees it) and returns 0; else -1.
int locatefile(const char* name, char** outpath);

// Opens a data file by name; returns a handle 0..63, or -1 when not found.
int32_t grpopen(const char* name, int32_t mode);
// Reads up to count bytes; returns the bytes read (0 at the end).
int32_t grpread(int32_t handle, void* buffer, int32_t count);
// whence 0 from the start, 1 from the current position, 2 from the end;
// returns the new position or -1.
int32_t grpseek(int32_t handle, int32_t offset, int32_t whence);
int32_t grptell(int32_t handle);
int32_t grplength(int32_t handle);
// Releases a handle; a negative handle is ignored.
void grpclose(int32_t handle);
