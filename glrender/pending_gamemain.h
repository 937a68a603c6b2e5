// PLACEHOLDER until the GL renderer's precache requests are built: the
// calls level set-up makes of it beyond the texture manager. Nothing is
// requested.
#pragma once
#include <cstdint>

// The first palette index drawn full bright.
extern int32_t polyfullbrightstart;

void polyprecachetile(int32_t tile, int32_t kind);
