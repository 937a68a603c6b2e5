// The voxel fuzz targets: one reader's bytes in, and a mesh whose every
// quad lies inside its grid and its texture.
#pragma once
#include <cstddef>
#include <cstdint>

#include "glrender/voxels.h"

inline void voxelcheck(bool ok) {
    if (!ok) __builtin_trap();
}

inline int fuzzvoxelfile(const char* kind, const uint8_t* data, size_t size) {
    voxmodel* m = voxloadmemory(kind, data, size);
    if (!m) return 0;
    voxelcheck(m->quadcount == int32_t(m->quads.size()) && m->firstquad[6] == m->quadcount);
    voxelcheck(m->texels.size() == size_t(m->texwidth) * size_t(m->texheight));
    for (int32_t d = 0; d < 6; d++) voxelcheck(m->firstquad[d] <= m->firstquad[d + 1]);
    for (const voxquad& q : m->quads)
        for (const voxcorner& c : q.corner) {
            voxelcheck(c.x >= 0 && c.x <= m->xsize && c.y >= 0 && c.y <= m->ysize && c.z >= 0 && c.z <= m->zsize);
            voxelcheck(c.u >= 1 && c.u < m->texwidth && c.v >= 1 && c.v < m->texheight);
        }
    voxfree(m);
    return 0;
}
