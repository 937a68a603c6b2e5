// Utilities: the fatal exit, allocation and file wrappers that end the
// program on failure, the debug log line, text, colour and distance helpers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

// Runs the shutdown hook (once), prints the message and ends the process:
// status 1 with a message, 0 for a null format (an orderly exit).
[[noreturn]] void FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Installs the routine FatalError runs before it ends the process.
void InstallShutdownCallback(void (*callback)());

// Allocation that ends the program instead of returning null.
void* SafeMalloc(size_t size);
void SafeRealloc(void** pointer, size_t size);
void SafeDeallocate(void* pointer);

// Opens a file found through the search paths; fatal when it cannot.
int SafeOpenFile(const char* name, int flags);
int SafeOpenRead(const char* name);
// Closes a descriptor; a failed close is fatal. Negative descriptors are ignored.
void SafeCloseFile(int fd);
// Closes the descriptor and ends the program with a read-failure message.
[[noreturn]] void ReadFailureExit(int fd, int32_t count);
// Length of an open file in bytes, -1 when unknown.
int32_t FileLengthOfHandle(int fd);
// 1 when the path can be accessed, else 0.
int PathExists(const char* path);
// Last-modification time in seconds, 0 when unknown.
time_t filemodtime(const char* path);
// Runs the CRC-32 over the rest of the stream, updating *value (the caller
// starts it at all ones and inverts it at the end).
void crc32file(FILE* stream, uint32_t* value);

// Index (1 or more) of the first argument "/word" or "-word", ignoring
// case; 0 when there is none.
int32_t FindCommandSwitch(const char* word);

// One line, ended by CR LF, to the debugger output and standard output.
void debuglogline(const char* format, ...) __attribute__((format(printf, 1, 2)));
void debugoutput(const char* text);

// Formats into one static 2048-byte buffer that the next call overwrites.
char* formatstatic(const char* format, ...) __attribute__((format(printf, 1, 2)));
// New heap copy of source with every pattern replaced; null when out of memory.
char* replacesubstrings(const char* source, const char* pattern, const char* replacement);

// Colour conversions: components 0..1, hue in degrees (NaN when undefined).
void rgbtohsv(double r, double g, double b, double* h, double* s, double* v);
void hsvtorgb(double h, double s, double v, double* r, double* g, double* b);
// Blends two RGB colours through HSV by fraction t (0 gives a, 1 gives b).
void blendcolourshsv(const double a[3], const double b[3], double t, double out[3]);
void lerpvector(const float a[3], const float b[3], float t, float out[3]);

double clampdouble(double value, double low, double high);
float clampfloat(float value, float low, float high);
uint32_t clampunsigned(uint32_t value, uint32_t low, uint32_t high);
int32_t clampword(int32_t value);  // to 0..65535

// Decimal and hexadecimal text to integer (32-bit, wrapping; stops at the
// first character that is not a digit).
int32_t decimaltoint(const char* text);
int32_t hextoint(const char* text);

// Integer distance approximations without a square root.
int32_t ApproxDistance2D(int32_t dx, int32_t dy);
int32_t ApproxDistance3D(int32_t dx, int32_t dy, int32_t dz);
