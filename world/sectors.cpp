// PLACEHOLDER until the world simulation is built: the smallest forms of the
// sector services.
#include "world/sectors.h"

#include "engine/world.h"

void actuatesector(int32_t, int32_t) {}

int32_t isoperablesectortype(int32_t kind) {
    kind &= 0xFF;
    return kind == 9 || (kind >= 15 && kind <= 23) || kind == 25 || kind == 26 || kind == 29;
}

void triggerrespawners(int32_t) {}

static int32_t isspaceplane(uint16_t flags, uint8_t pal, int16_t pic) {
    return (flags & PLANE_PARALLAX) && pal == 0 && (pic == 80 || pic == 84);
}

int32_t floorisspace(int32_t sector) {
    if (sector < 0 || sector >= MAXSECTORS) return 0;
    const sectorrecord& s = sectors[sector];
    return isspaceplane(s.floorflags, s.floorpal, s.floorpic);
}

int32_t ceilingisspace(int32_t sector) {
    if (sector < 0 || sector >= MAXSECTORS) return 0;
    const sectorrecord& s = sectors[sector];
    return isspaceplane(s.ceilingflags, s.ceilingpal, s.ceilingpic);
}
