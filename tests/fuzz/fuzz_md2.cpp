// Feeds arbitrary bytes to the MD2 reader; every model it accepts has
// frames, commands and skin names that lie inside what it read.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "glrender/models.h"

namespace {
void check(bool ok) {
    if (!ok) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    md2model* m = md2read(data, size, "models/fuzz.md2");
    if (!m) return 0;
    check(m->framecount > 0 && m->vertexcount > 0);
    check(m->frames.size() == size_t(m->framecount) * size_t(m->framesize));
    check(m->framesize >= 40 + 4 * m->vertexcount);
    check(m->skinnames.size() == size_t(m->skincount) && m->ownpics.size() == size_t(m->skincount) * 4);
    for (const std::string& s : m->skinnames) check(s.size() < 64);
    for (int32_t i = 0; i < m->glcmdcount;) {
        int32_t n = m->glcmds[size_t(i++)];
        if (n == 0) break;
        for (int32_t k = 0; k < (n < 0 ? -n : n); k++, i += 3) {
            check(i + 2 < m->glcmdcount);
            int32_t v = m->glcmds[size_t(i + 2)];
            check(v >= 0 && v < m->vertexcount);
        }
    }
    check(mdfindframe(m, "") <= m->framecount);
    delete m;
    return 0;
}
