// PLACEHOLDER until the GL renderer's texture precache is built: the calls
// level set-up makes of it. Nothing is requested, and the precache has no
// steps.
#pragma once
#include <cstdint>

// The first palette index drawn full bright.
extern int32_t polyfullbrightstart;

void polyprecachetile(int32_t tile, int32_t kind);
void pthprecachereset();
// One step of the texture precache; 1 while steps remain.
int32_t pthprecachestep(int32_t* loaded, int32_t* requested);
