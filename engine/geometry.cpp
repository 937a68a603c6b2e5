// PLACEHOLDER until the geometry queries are built; see geometry.h.
#include "engine/geometry.h"

#include "engine/world.h"

int32_t pointinsector(int32_t x, int32_t y, int32_t sector) {
    if (sector < 0 || sector >= sectorcount) return -1;
    const sectorrecord& s = sectors[sector];
    uint32_t acc = 0;
    for (int32_t w = s.firstwall; w < s.firstwall + s.wallsinsector; w++) {
        const wallrecord& a = walls[w];
        const wallrecord& b = walls[a.nextpoint];
        int32_t a1 = a.y - y, a2 = b.y - y;
        if ((a1 ^ a2) >= 0) continue;
        int32_t b1 = a.x - x, b2 = b.x - x;
        if ((b1 ^ b2) < 0)
            acc ^= uint32_t(a2) ^ (uint32_t(b1) * uint32_t(a2) - uint32_t(b2) * uint32_t(a1));
        else
            acc ^= uint32_t(b1);
    }
    return acc >> 31;
}

namespace {
bool holds(int32_t x, int32_t y, const int32_t* z, int32_t sector) {
    if (pointinsector(x, y, sector) != 1) return false;
    return !z || (sectors[sector].ceilingheight <= *z && *z <= sectors[sector].floorheight);
}

void search(int32_t x, int32_t y, const int32_t* z, int16_t* sector) {
    int32_t s = *sector;
    bool valid = s >= 0 && s < sectorcount;
    if (valid && holds(x, y, z, s)) return;
    if (valid) {
        const sectorrecord& sec = sectors[s];
        for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallsinsector; w++) {
            int32_t o = walls[w].othersector;
            if (o >= 0 && holds(x, y, z, o)) {
                *sector = int16_t(o);
                return;
            }
        }
    }
    for (int32_t i = sectorcount - 1; i >= 0; i--)
        if (holds(x, y, z, i)) {
            *sector = int16_t(i);
            return;
        }
    *sector = -1;
}
}  // namespace

void findsector(int32_t x, int32_t y, int16_t* sector) { search(x, y, nullptr, sector); }
void findsectorz(int32_t x, int32_t y, int32_t z, int16_t* sector) { search(x, y, &z, sector); }
