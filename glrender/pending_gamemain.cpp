// PLACEHOLDER until the GL renderer's full-bright colours are built; see
// pending_gamemain.h.
#include "glrender/pending_gamemain.h"

int32_t polyfullbrightstart = 256;
