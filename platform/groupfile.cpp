// PLACEHOLDER until the group files and search paths are built; see groupfile.h.
#include "platform/groupfile.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
int handlefds[64] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                     -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                     -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
bool valid(int32_t h) { return h >= 0 && h < 64 && handlefds[h] >= 0; }
}  // namespace

int locatefile(const char* name, char** outpath) {
    if (!name || !outpath || access(name, F_OK) != 0) return -1;
    *outpath = strdup(name);
    return *outpath ? 0 : -1;
}

int32_t grpopen(const char* name, int32_t) {
    int32_t h = 0;
    while (h < 64 && handlefds[h] >= 0) h++;
    if (h == 64 || !name) return -1;
    int fd = open(name, O_RDONLY);
    if (fd < 0) return -1;
    handlefds[h] = fd;
    return h;
}

int32_t grpread(int32_t h, void* buffer, int32_t count) {
    if (!valid(h) || count <= 0) return 0;
    ssize_t n = read(handlefds[h], buffer, size_t(count));
    return n < 0 ? 0 : int32_t(n);
}

int32_t grpseek(int32_t h, int32_t offset, int32_t whence) {
    if (!valid(h)) return -1;
    off_t r = lseek(handlefds[h], offset, whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END);
    return r < 0 ? -1 : int32_t(r);
}

int32_t grptell(int32_t h) { return grpseek(h, 0, 1); }

int32_t grplength(int32_t h) {
    struct stat st;
    if (!valid(h) || fstat(handlefds[h], &st) != 0) return -1;
    return int32_t(st.st_size);
}

void grpclose(int32_t h) {
    if (!valid(h)) return;
    close(handlefds[h]);
    handlefds[h] = -1;
}
