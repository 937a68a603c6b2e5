// PLACEHOLDER until the model registry is built: the definition operations
// the definitions script calls and the texture calls of the GL state. Here
// no model loads and there are no model textures. Replaced by the real module.
#pragma once
#include <GL/gl.h>
#include <cstdint>

// Loads an MD2, MD3 or voxel model file; its model index, or -1.
int32_t mdloadfile(const char* filename);
// The operations below act on the current model of the definitions script
// (defcurrentmodel). Results: 0, -1 no current model, -2 and -3 invalid
// arguments, -4 memory.
int32_t mdsetparams(int32_t shade, float scale, float zadd);
int32_t mdbindframe(const char* framename, int32_t tile, int32_t skin);
int32_t mdaddanim(const char* startframe, const char* endframe, int32_t speed, int32_t flags);
int32_t mdaddskin(const char* filename, int32_t palette, int32_t skin, int32_t surface);
int32_t mdsethud(int32_t tile, float xadd, float yadd, float zadd, float angadd, int32_t flags);
// Unbinds a tile from its model.
void mdunbindtile(int32_t tile);
// The model bound to a tile, or -1.
int32_t mdtilemodel(int32_t tile);
// Deletes a model with all its bindings; -1 for an index out of range.
int32_t mddeletemodel(int32_t model);
// Deletes every model texture (the pictures stay, made again on next use).
void mdfreetextures();
// Calls fn with the GL name of every MD2 and MD3 skin texture made so far.
void mdforeachskintexture(void (*fn)(GLuint texture));
