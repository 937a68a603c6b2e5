// PLACEHOLDER until the GL renderer's texture precache is built; see
// pending_gamemain.h.
#include "glrender/pending_gamemain.h"

int32_t polyfullbrightstart = 256;

void polyprecachetile(int32_t, int32_t) {}
void pthprecachereset() {}

int32_t pthprecachestep(int32_t* loaded, int32_t* requested) {
    *loaded = *requested = 0;
    return 0;
}
