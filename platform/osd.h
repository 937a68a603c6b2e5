// PLACEHOLDER until the console is built: only the two print calls that
// other modules use. The console replaces this header and its source.
#pragma once

// Console output (here: standard output).
void OSD_Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The general log line: standard output, console and log file.
void logprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
