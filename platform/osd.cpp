// PLACEHOLDER until the console is built; see osd.h.
#include "platform/osd.h"

#include <cstdarg>
#include <cstdio>

void OSD_Print(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stdout, format, ap);
    va_end(ap);
}

void logprintf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stdout, format, ap);
    va_end(ap);
}

int OSD_RegisterFunction(const char*, const char*, int (*)(const consoleargs_t*)) { return 0; }

void OSD_FitToScreen() {}
