// The scan of the group files by CRC-32 against the known releases, and the
// "grpfiles.cache" list it writes.
#pragma once
#include <cstdint>

// One accepted group file: its title, CRC-32 and size (not compared).
struct knowngroup_t {
    const char* title;
    uint32_t crc;
    int32_t size;
    int32_t reserved[2];
};
constexpr int32_t MAXKNOWNGROUPS = 5;
// Rows with a null title are unused.
extern const knowngroup_t knowngroups[MAXKNOWNGROUPS];
// The CRC-32 of the project's own sample group file "kovo3d.grp": the sample
// generator ends the file with four bytes that give it this value.
constexpr uint32_t SAMPLEGROUPCRC = 0x4B6F766Fu;

// One checksummed file of the scan, newest first.
struct foundgroup_t {
    foundgroup_t* next;
    char* name;
    uint32_t crc;
    int32_t size;
};
extern foundgroup_t* foundgroups;

// Checksums every "kovo3d.grp" the file system can see and the active
// add-on's group file, and writes "grpfiles.cache"; 0.
int32_t scangroupfiles();
// The first found file whose CRC-32 is no known release; null when all are known.
const foundgroup_t* findunknowngroup();
// The start-up check: an unknown file ends the program with a message box
// and exit status 1; otherwise the found list is freed.
void checkgroupfiles();
// Frees the found list.
void freegroupscan();
