// PLACEHOLDER until the model registry is built; see models.h.
#include "glrender/models.h"

int32_t mdloadfile(const char*) { return -1; }
int32_t mdsetparams(int32_t, float, float) { return -1; }
int32_t mdbindframe(const char*, int32_t, int32_t) { return -1; }
int32_t mdaddanim(const char*, const char*, int32_t, int32_t) { return -1; }
int32_t mdaddskin(const char*, int32_t, int32_t, int32_t) { return -1; }
int32_t mdsethud(int32_t, float, float, float, float, int32_t) { return -1; }
void mdunbindtile(int32_t) {}
int32_t mdtilemodel(int32_t) { return -1; }
int32_t mddeletemodel(int32_t) { return -1; }
void mdfreetextures() {}
void mdforeachskintexture(void (*)(GLuint)) {}
