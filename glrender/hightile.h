// Replacement-texture registry: picture files that replace tiles per palette,
// six-sided skyboxes per tile and palette, and the tint of each palette.
#pragma once
#include <cstdint>

// The six face names of a skybox: front, right, back, left, top, bottom.
struct replskybox {
    int32_t ignore;
    char* face[6];
};

// One definition of a tile for one palette; the tile's list is newest first.
struct repldef {
    repldef* next;
    uint8_t palnum;
    uint8_t ignore;  // lookups for plain textures skip the entry (never set here)
    uint8_t flags;   // bit 0: no texture compression
    char* filename;  // null for a definition with only a skybox
    float alphacut;  // at most 1.0: texels with less alpha are see-through
    replskybox* skybox;
    int32_t reserved;
};

// A palette's tint: a colour multiplier and effects (bit 0 greyscale, bit 1 invert).
struct repltint {
    uint8_t r, g, b, effects;
};

extern repldef* hightilereplacements[9500];
extern repltint hightiletints[256];
// Set once the registry was reset; before that every lookup finds nothing.
extern uint8_t hightileinited;

// Resets every tint and frees every definition.
void hightileinit();
// The definition to use for a tile and palette (falling back to palette 0),
// with skybox set one that has a skybox; null when there is none.
repldef* replfind(int32_t tile, int32_t palette, int32_t skybox);
// Defines a replacement picture. A declared width or height of 0 or more
// becomes the tile's size. 0, or -1 for a tile, palette or size out of range
// or when memory fails.
int32_t repldefinetexture(int32_t tile, int32_t palette, float alphacut, const char* filename, int32_t flags,
                          int32_t width, int32_t height);
// Defines a skybox of six face names; 0, or -1 (bounds, a missing name, memory).
int32_t repldefineskybox(int32_t tile, int32_t palette, const char* const faces[6]);
// Removes a tile's definition for a palette; -1 for a tile or palette out of range.
int32_t replundefine(int32_t tile, int32_t palette);
// Sets a palette's tint; palettes out of range are ignored.
void repldefinetint(int32_t palette, int32_t r, int32_t g, int32_t b, int32_t effects);
