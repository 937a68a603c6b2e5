// PLACEHOLDER until the FX layer is built; see pending_gamemain.h.
#include "sound/pending_gamemain.h"

int32_t FX_LastError;

int32_t FX_PlaySound3D(const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return -2; }
