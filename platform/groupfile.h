// PLACEHOLDER until the group files and search paths are built: only
// locatefile, which the file helpers use. Replaced by the real module.
#pragma once

// Finds a loose file; on success stores a new heap copy of its path in
// *outpath (the caller frees it) and returns 0; else -1.
int locatefile(const char* name, char** outpath);
