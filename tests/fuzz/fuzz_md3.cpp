// Feeds arbitrary bytes to the MD3 reader; every model it accepts has
// surfaces whose triangles name their own vertices.
#include <cstddef>
#include <cstdint>

#include "glrender/models.h"

namespace {
void check(bool ok) {
    if (!ok) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    md3model* m = md3read(data, size);
    if (!m) return 0;
    check(m->framecount > 0 && m->framenames.size() == size_t(m->framecount));
    check(m->tags.size() % 112 == 0);
    for (const md3surface& s : m->surfaces) {
        check(s.triangles.size() % 3 == 0);
        for (int32_t v : s.triangles) check(v >= 0 && v < s.vertexcount);
        check(s.texcoords.size() == size_t(s.vertexcount) * 2);
        check(s.vertices.size() == size_t(s.vertexcount) * 4 * size_t(m->framecount));
    }
    check(mdfindframe(m, "idle") <= m->framecount);
    delete m;
    return 0;
}
