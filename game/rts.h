// RTS sound lumps: the "IWAD" file of sound images that players send each
// other, its directory read at start-up and its lumps loaded into the cache
// on first use under lock bytes of their own.
#pragma once
#include <cstdint>

// Lumps known, 0 before start-up.
extern int32_t numlumps;

// Empties the lump table, logs the start and adds the file.
void RTS_Startup(const char* filename);
// Appends the lumps of one file; 0, or -1 (logged) when it is missing,
// not an "IWAD" file or its directory does not fit the file.
int32_t RTS_AddFile(const char* filename);
// Reads lump's whole data into destination; a bad lump number is fatal.
void RTS_ReadLump(int32_t lump, void* destination);
// The data of RTS sound k (lump k + 1) in the cache, loaded when absent,
// its lock raised; null (logged) for a lump number out of range.
const uint8_t* RTS_GetSound(int32_t sound);
// The size of lump k + 1; 0 for a number out of range.
int32_t RTS_SoundLength(int32_t sound);
// The 8-byte name field of lump k + 1 (no terminator when full); null out of range.
const char* RTS_GetSoundName(int32_t sound);
// numlumps - 1.
int32_t RTS_SoundCount();

// A voice of the lump ended: its lock above 199 is lowered by one.
void RTS_LumpDone(int32_t lump);
// Every lump lock above 199 becomes 199.
void RTS_ClampLocks();
// The lump's lock byte (0 for a number out of range).
uint8_t RTS_LumpLock(int32_t lump);
// Closes the file and forgets every lump, as at program start (tests).
void RTS_Reset();
