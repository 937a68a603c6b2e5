// PLACEHOLDER until the group files and search paths are built; see groupfile.h.
#include "platform/groupfile.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

int locatefile(const char* name, char** outpath) {
    if (!name || !outpath || access(name, F_OK) != 0) return -1;
    *outpath = strdup(name);
    return *outpath ? 0 : -1;
}
