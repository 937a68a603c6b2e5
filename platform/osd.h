// PLACEHOLDER until the console is built: only the two print calls that
// other modules use. The console replaces this header and its source.
#pragma once

// Console output (here: standard output).
void OSD_Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The general log line: standard output, console and log file.
void logprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

#include <cstdint>

// The arguments a console command handler receives.
struct consoleargs_t {
    int32_t argc;       // arguments after the command word
    const char* command;
    const char** argv;
    const char* line;   // the whole entered line
};

// Registers a console command; 0, or -1 when refused. The name must live
// as long as the program.
int OSD_RegisterFunction(const char* name, const char* help, int (*handler)(const consoleargs_t*));

// Recomputes the console's columns and rows for the current screen size.
void OSD_FitToScreen();
