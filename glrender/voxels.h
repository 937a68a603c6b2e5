// Voxel models: the KV6, KVX and VOX readers, the face mesher with its
// texture atlas, and the GL drawing of a sprite as a voxel model.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "glrender/models.h"

struct spriterecord;

// One corner of a mesh quad: position in voxel units and texel position.
struct voxcorner {
    int16_t x, y, z, u, v;
};
struct voxquad {
    voxcorner corner[4];
};

// A meshed voxel model (kind 1).
struct voxmodel : modelrec {
    int32_t xsize, ysize, zsize;
    float pivotx, pivoty, pivotz;
    int32_t indexed;  // 1: the texels hold palette indices in their top byte
    std::vector<voxquad> quads;
    int32_t quadcount;
    int32_t firstquad[7];  // first quad of each face direction; [6] = quad count
    std::vector<uint32_t> texels;  // texwidth x texheight
    int32_t texwidth, texheight;
    uint32_t textures[256];  // GL texture per palette, 0 until made
};

// GL voxel model of each engine voxel slot, null when none.
extern voxmodel* voxelmodels[4096];

// Reads a ".vox", ".kvx" or ".kv6" file (by the name's ending) and meshes it;
// null for any other name or a file that is missing or damaged.
voxmodel* voxloadmodel(const char* filename);
// The same from bytes in memory; kind is the name ending (".vox" etc.).
voxmodel* voxloadmemory(const char* kind, const uint8_t* data, size_t size);
// Frees a model record and its textures; null is ignored.
void voxfree(voxmodel* model);
// Deletes every GL texture of the model.
void voxfreetextures(voxmodel* model);
// Draws the sprite as the model; 0 when it is not drawn (floor-aligned sprites).
int32_t voxdraw(voxmodel* model, const spriterecord* sprite);
// Makes a GL texture of the texels for the current palette and brightness.
uint32_t voxuploadtexture(const uint32_t* texels, int32_t width, int32_t height, int32_t indexed);
