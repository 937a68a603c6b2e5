// Directory listing and path helpers: the merged file list, path normalising, wildcards,
// tokens, the directory iterator, and finding names on disk without regard to case.
#pragma once
#include <cstdint>

// One node of a listing; the name is stored in the same allocation, right after the node.
struct filelistentry_t {
    char* name;
    int32_t type;    // FILELIST_FILE, FILELIST_DIRECTORY or FILELIST_DRIVE
    int32_t source;  // 0 drive, 1 current directory, 2.. search paths newest first, or below
    filelistentry_t* next;
    filelistentry_t* prev;
    int32_t user[2];  // 0; free for the list's users
};

constexpr int32_t FILELIST_FILE = 1;
constexpr int32_t FILELIST_DIRECTORY = 2;
constexpr int32_t FILELIST_DRIVE = 4;
constexpr int32_t FILELIST_NODISK = 0x100;  // listfiles flag: leave out the disk directories
constexpr int32_t FILELIST_SOURCE_ZIP = 0x7FFFFFFE;
constexpr int32_t FILELIST_SOURCE_GROUP = 0x7FFFFFFF;

// Longest path these helpers build (characters, without the terminator).
constexpr int32_t DIRLIST_MAXPATH = 259;

// Lists the files (flags 1) or directories (flags 2) under a directory of the game's file
// space that match mask: disk, search paths, ZIP archives and group files merged, sorted
// by name. Null when nothing matched or memory ran out.
filelistentry_t* listfiles(const char* directory, const char* mask, int32_t flags);
void freefilelist(filelistentry_t* list);
// Inserts by name (case ignored); a name already present keeps the lowest source.
// 0 added or updated, 1 the existing entry kept, -1 out of memory.
int32_t addfilelistentry(filelistentry_t** list, const char* name, int32_t type, int32_t source);

// Rewrites a path in place: "\" to "/", "." and empty components dropped, ".." removing the
// component before it; with directoryflag the last component goes unless the path ends in "/".
// 0, or -1 when memory runs out.
int32_t normalisepath(char* path, int32_t directoryflag);
// Makes a path absolute (from the current directory) and cuts it to its directory, ending
// in "/". The buffer must hold DIRLIST_MAXPATH + 1 characters. 0, or -1 when it does not fit.
int32_t canonicalisepath(char* path);
// 1 when name matches pattern ("*" any run, "?" one character, case ignored, "/" = "\").
int32_t wildcardmatch(const char* name, const char* pattern);
// The next token of string (null: go on from *cursor), splitting at any delimiter.
char* splittoken(char* string, const char* delimiters, char** cursor);
// Drive names ("A:"...), each terminated, ended by an empty string; null: this system has none.
char* listdrives();

// One entry of a directory iterator.
struct directoryentry_t {
    uint16_t namelength;
    char name[DIRLIST_MAXPATH + 1];
    int32_t mode;   // file status mode bits; 0x4000 marks a directory
    int32_t size;
    int32_t mtime;  // low 32 bits of the modification time
};
struct directoryiterator_t;

// Starts listing a directory; null when it cannot be read.
directoryiterator_t* opendirectory(const char* directory);
// The next entry, null at the end. The entry stays valid until the next call.
directoryentry_t* readdirectory(directoryiterator_t* iterator);
void closedirectory(directoryiterator_t* iterator);

// A new copy of the per-user application-data folder; null when it cannot be told.
char* appdatafolder();
// Total physical memory in bytes, 0x7FFFFFFF when unknown or larger.
int32_t systemmemorysize();
// Size of an open descriptor's file, -1 when its status cannot be read.
int32_t descriptorlength(int descriptor);

// 1 when a name from outside may be opened as a path: no ".." component, no leading
// separator, no drive prefix.
int32_t pathissafe(const char* name);
// Finds base + name on disk, the name's components matched without regard to case and
// "\" read as "/". Writes the path found (base as given, then the name's components as
// they are on disk) and returns 0; -1 when there is none or it does not fit.
int32_t findfilenocase(const char* base, const char* name, char* out, int32_t size);
