// Linux forms of the operating-system services.
#include "platform/oslayer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/osd.h"

// Only differences between two readings mean anything, as the clock's starting point is
// unspecified. Seconds are widened to 64 bits before the multiplication, so the product is not cut
// to a narrower type.
uint64_t oscounter() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

uint64_t oscounterfrequency() { return 1000000000u; }

void ossleep(uint32_t milliseconds) {
    // nanosleep refuses a nanosecond part of a whole second or more, hence the split: 1500 ms
    // becomes 1 s and 500000000 ns.
    timespec ts{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    // An interrupted nanosleep writes the time still left back into ts, so the loop sleeps the
    // remainder, not the full time again.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void osmessagebox(const char* title, const char* text) {
    if (!title) title = "";
    if (!text) text = "";
    std::fprintf(stderr, "%s: %s\n", title, text);
    OSD_Print("%s: %s\n", title, text);
}

int osappdatafolder(char* out, size_t size) {
    if (!out || size == 0) return -1;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    int n;
    // A relative XDG_DATA_HOME is passed over as if unset, and the folder is then built from HOME.
    if (xdg && xdg[0] == '/') {
        n = std::snprintf(out, size, "%s", xdg);
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !home[0]) return -1;
        n = std::snprintf(out, size, "%s/.local/share", home);
    }
    // snprintf returns the length it wanted to write, so n equal to size already means a lost
    // character. The cut path is emptied before the failure is reported.
    if (n < 0 || size_t(n) >= size) {
        out[0] = 0;
        return -1;
    }
    while (n > 1 && out[n - 1] == '/') out[--n] = 0;
    return 0;
}

int osrelaunch(char* const argv[]) {
    if (!argv || !argv[0]) return -1;
    // /proc/self/exe names this very program even when argv[0] is relative
    // to a directory the game has since left.
    char self[4096];
    ssize_t len = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (len > 0) {
        // readlink does not terminate its result; the byte held back in the call above leaves room
        // for this zero.
        self[len] = 0;
        execv(self, argv);
    }
    // execv returns only on failure, so this line is the fallback when the link could not be read
    // or run.
    execv(argv[0], argv);
    return -1;
}

uint64_t osmemorytotal() {
    long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 0;
}

uint64_t osmemoryavailable() {
    long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 0;
}

void osdebugoutput(const char* text) {
    if (text) std::fputs(text, stderr);
}

void oskeeploadedlibraries() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            // The main program is listed with an empty name and is skipped. Returning 0 keeps the
            // walk going.
            if (info->dlpi_name && info->dlpi_name[0])
                static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    // Opening a loaded library again with these flags only marks it never
    // to be unloaded; the handle is not needed.
    for (const std::string& name : names) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
