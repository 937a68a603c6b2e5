// Search paths, group files and the file handles over disk files, group entries and
// ZIP entries.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int32_t MAXGROUPFILES = 4;
constexpr int32_t MAXOPENFILES = 64;

// When non-zero, locatefile first tries a name as given (relative to the current
// directory), and listfiles lists only the directory as given. The menus set it.
extern int32_t literalpaths;
// The descriptor of the group file of a user-chosen map, -1 when none; kept by the menus
// and the game, read by closeusergroup.
extern int32_t usergroupfd;

// Adds a directory to the front of the search paths. 0; -2 when it does not exist, -1 when
// it is not a directory.
int32_t addsearchpath(const char* path);
// Search path index (0 the newest), with its trailing "/"; null past the last.
const char* searchpath(int32_t index);

// Finds a loose file through the current directory and the search paths; on success stores
// a new heap copy of its path in *outpath (the caller frees it) and returns 0; else -1.
int locatefile(const char* name, char** outpath);
// locatefile, then opens the path with an fopen mode ("r", "w" or "a", "+", "b", "t").
FILE* fopenlocated(const char* name, const char* mode);
// locatefile, then opens the path with open's flags and permissions; -1 on failure.
int openlocated(const char* name, int flags, int permissions);

// Opens a group file found by locatefile: its descriptor when added to the group table,
// 0 when it was a ZIP archive and was added, -1 on failure.
int32_t opengroupfile(const char* name);
// Why the last opengroupfile failed on a file that exists (also logged); empty
// when it was not found or opened.
const char* groupfileerror();
// Closes every group file and frees the handles into them.
void closeallgroups();
// Closes the group file whose descriptor is usergroupfd; later groups move down a slot and
// their handles keep working.
void closeusergroup();
// CRC-32 over the whole content of every open group file in slot order; 0 when none.
uint32_t groupfilescrc();
// 0 when the name is found on disk or in an archive; else logs that it does not exist, 1.
int32_t reportmissingfile(const char* name);

// The open group files: their number, and each one's entry count and entry names.
int32_t groupfilecount();
int32_t groupentrycount(int32_t slot);
const char* groupentryname(int32_t slot, int32_t index);

// Opens a data file by name: mode 0 looks at loose files, ZIP archives, then group files
// (the latest first); mode 1 only in the first group file. A handle 0..63, or -1.
int32_t grpopen(const char* name, int32_t mode);
// Reads up to count bytes; returns the bytes read (0 at the end or for a free
// handle), -1 when a disk read fails.
int32_t grpread(int32_t handle, void* buffer, int32_t count);
// whence 0 from the start, 1 from the current position, 2 from the end; returns the new
// position (never below 0) or -1.
int32_t grpseek(int32_t handle, int32_t offset, int32_t whence);
// The position, -1 for a free handle.
int32_t grptell(int32_t handle);
// The length in bytes, 0 for a free handle.
int32_t grplength(int32_t handle);
// Releases a handle; a negative handle is ignored.
void grpclose(int32_t handle);

// Gives up the archive layer's open file for the handle that holds it, keeping that
// handle's position so it reopens its entry on its next use.
void grpreleasezipentry();

// Closes every handle and group file and forgets the search paths and the archives, as at
// start-up (for tests and fuzzing in one process).
void resetfilesystem();
