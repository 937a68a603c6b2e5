// The few operating-system services the program needs beyond SDL: counter,
// sleep, message box, per-user folder, relaunch, memory size, debug output.
#pragma once
#include <cstddef>
#include <cstdint>

// Monotonic high-resolution counter and its ticks per second.
uint64_t oscounter();
uint64_t oscounterfrequency();

// Sleeps for the given milliseconds (0 yields).
void ossleep(uint32_t milliseconds);

// The message box of a desktop program: here the text goes to standard
// error and the log, and nothing waits for an answer.
void osmessagebox(const char* title, const char* text);

// Writes the per-user application-data folder ($XDG_DATA_HOME, by default
// ~/.local/share) without a trailing slash. Returns 0, or -1 when it cannot
// be told or does not fit.
int osappdatafolder(char* out, size_t size);

// Replaces the running process by a new run of the same program with the
// given argument vector (no shell is involved). Returns -1 only on failure.
int osrelaunch(char* const argv[]);

// Physical memory in bytes, total and available; 0 when unknown.
uint64_t osmemorytotal();
uint64_t osmemoryavailable();

// Debugger output: standard error on this platform.
void osdebugoutput(const char* text);

// Keeps every shared library loaded now mapped until the process ends, so a
// driver unloaded at shutdown (the OpenGL one) still names its library in
// what leak checkers report at exit.
void oskeeploadedlibraries();
