// PLACEHOLDER until the world simulation is built: the smallest forms of the
// sector services.
#include "world/sectors.h"

void actuatesector(int32_t, int32_t) {}

int32_t isoperablesectortype(int32_t kind) {
    kind &= 0xFF;
    return kind == 9 || (kind >= 15 && kind <= 23) || kind == 25 || kind == 26 || kind == 29;
}

void triggerrespawners(int32_t) {}
