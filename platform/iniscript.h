// Settings-script library: INI-style scripts of named sections and entries,
// up to 20 at a time by handle, with typed getters, putters and a writer.
#pragma once
#include <cstddef>
#include <cstdint>

// Lists keep file order; the last element's next and the first element's
// prev point to the element itself.
struct inientry_t {
    char* name;
    char* value;  // raw value text
    inientry_t* next;
    inientry_t* prev;
};

struct inisection_t {
    char* name;  // empty for the entries before the first section header
    inientry_t* entries;
    int32_t reserved;
    inisection_t* next;
    inisection_t* prev;
};

struct iniscript_t {
    inisection_t* sections;
    int32_t reserved[2];
    char filename[128];
};

constexpr int32_t kMaxIniScripts = 20;

// The script the typed getters and putters work on (the game's settings);
// negative for none.
extern int32_t settingshandle;

// A new empty script in the first free slot; its handle, -1 when all are in use.
int32_t INI_Create();
int32_t INI_CreateNamed(const char* name);
// Reads and parses a file found through the search paths; its handle, -1
// when no slot is free. A file that cannot be opened or read is fatal.
int32_t INI_ReadFile(const char* path);
// Parses text into the script; 0, -1 when any line had an error (reported
// on standard output, the good lines kept), 1 for no text or a bad handle.
int INI_ParseBuffer(int32_t handle, const char* text, int32_t length);
// Frees the script and empties its slot.
void INI_Release(int32_t handle);
// Frees a section with its entries; the caller has taken it out of its list.
void INI_FreeSection(inisection_t* section);

// Sets an entry's raw value, creating the section and entry when missing.
void INI_SetValue(int32_t handle, const char* section, const char* entry, const char* value);
// Finds or appends a section; null for a bad handle or name.
inisection_t* INI_AddSection(int32_t handle, const char* name);
// The section or entry so named (ignoring case), or null.
inisection_t* INI_FindSection(int32_t handle, const char* name);
inientry_t* INI_FindEntry(const inisection_t* section, const char* name);

int32_t INI_SectionCount(int32_t handle);
// The n-th section's name (past the end the last one); empty for an empty script.
const char* INI_SectionName(int32_t handle, int32_t n);
int32_t INI_EntryCount(int32_t handle, const char* section);
// The n-th entry's name (past the end the last one); empty when there is none.
const char* INI_EntryName(int32_t handle, const char* section, int32_t n);
// The raw value; empty when the entry is missing, null for an empty script.
const char* INI_RawValue(int32_t handle, const char* section, const char* entry);
// 1 when the entry is missing (or the script empty), else 0.
int INI_EntryMissing(int32_t handle, const char* section, const char* entry);

// Getters on settingshandle: 0 when the entry was found, 1 when the script,
// section or entry is missing (the output is then unchanged).
int INI_ReadNumber(const char* section, const char* entry, int32_t* out);
// A value that is no boolean form leaves *out unchanged.
int INI_ReadBoolean(const char* section, const char* entry, int32_t* out);
// The string cut to size - 1 bytes and terminated; an empty value leaves
// the buffer unchanged.
int INI_ReadString(const char* section, const char* entry, char* buffer, size_t size);
// Both strings of an entry of "KeyDefinitions"; a missing second is empty.
int INI_ReadStringPair(const char* entry, char* first, size_t firstsize, char* second, size_t secondsize);

// Putters on settingshandle (INI_WriteDouble takes a handle).
void INI_WriteNumber(const char* section, const char* entry, int32_t value);
void INI_WriteDouble(int32_t handle, const char* section, const char* entry, double value);
void INI_WriteBoolean(const char* section, const char* entry, int32_t flag);
// Stores the text quoted and escaped; null stores an empty string.
void INI_WriteString(const char* section, const char* entry, const char* text);
void INI_WriteStringPair(const char* entry, const char* first, const char* second);

// Writes the script to a new file beside path and renames it over path;
// 0, or -1 (the old file untouched) for no path, an empty slot or an error.
int INI_WriteFile(int32_t handle, const char* path);
