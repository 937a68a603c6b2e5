// PLACEHOLDER until the GL renderer's precache requests are built; see
// pending_gamemain.h.
#include "glrender/pending_gamemain.h"

int32_t polyfullbrightstart = 256;

void polyprecachetile(int32_t, int32_t) {}
