// ZIP archives: one directory of the entries of every added archive, one open file at a
// time (a stored or deflated entry, or a disk file), and a wildcard search over both.
#pragma once
#include <cstdint>
#include <cstdio>

// Longest entry name kept, and the size of a buffer for zipdirfindnext's names.
constexpr int32_t ZIPDIR_MAXNAME = 259;
constexpr int32_t ZIPDIR_FINDNAMESIZE = 4096;

// Adds every entry of an archive to the directory; later archives hide earlier entries of
// the same name. 0, or -1 when the archive cannot be read (entries already added stay).
int32_t zipdiraddarchive(const char* path);
// Finds an entry (a leading "|" is skipped; case ignored, "/" = "\"): 1 with the archive's
// path and the local header's offset stored, else 0.
int32_t zipdirlookup(const char* name, const char** archive, int32_t* offset);
// Opens a file into the open-file state, replacing what is open: a name without a leading
// "|" is tried on disk first (names that would leave the game's folders are not), then in
// the archives. Returns the stream, or null.
FILE* zipdiropen(const char* name);
// zipdiropen of an archive entry only.
FILE* openzipentry(const char* name);
// Reads up to count bytes from the position; 0 when nothing is open or at the end,
// -1 when the entry's data is damaged.
int32_t zipdirread(void* buffer, int32_t count);
void zipdirclose();
// Position and uncompressed length of the open file (-1 and 0 when nothing is open).
int32_t zipdirtell();
int32_t zipdirlength();
// Moves the position, clamped to 0 and the length; returns it, or -1 when nothing is open.
int32_t zipdirseek(int32_t position);
// -1 nothing open, 1 at or past the end, else 0.
int32_t zipdireof();
// The next byte, or -1.
int32_t zipdirgetc();
// Forgets every archive and frees the directory.
void zipdirfree();

// A wildcard search: disk files matching the pattern (with the pattern's directory part in
// front, "\" after directories), then "|" + each matching archive entry, newest first.
void zipdirfindbegin(const char* pattern);
// The next name into out (size bytes); 1, or 0 when the search has finished.
int32_t zipdirfindnext(char* out, int32_t size);
