// Interpolation list, cycling sectors and blood spray.
#include "world/interpolation.h"

#include "engine/geometry.h"
#include "engine/palette.h"
#include "engine/world.h"
#include "game/gamerecords.h"
#include "world/spawn.h"
#include "world/worldtables.h"

// Parallel arrays: entry i of each belongs to the same value, and only entries below
// interpolationcount count. The pointers are kept, so a listed value must stay where it is until
// it is removed or the list is cleared.
int32_t* interpolationtargets[MAXINTERPOLATIONS];
int32_t interpolationprevious[MAXINTERPOLATIONS];
int32_t interpolationsaved[MAXINTERPOLATIONS];
int32_t interpolationcount;

void addinterpolation(int32_t* value) {
    if (value == nullptr || interpolationcount >= MAXINTERPOLATIONS) return;
    // Neighbouring walls share points, so the same address arrives repeatedly. A second entry
    // would be blended twice when the fraction is applied.
    for (int32_t i = 0; i < interpolationcount; i++)
        if (interpolationtargets[i] == value) return;
    interpolationtargets[interpolationcount] = value;
    interpolationprevious[interpolationcount] = *value;
    interpolationsaved[interpolationcount] = *value;
    interpolationcount++;
}

void removeinterpolation(int32_t* value) {
    // The last entry fills the gap, so the order changes. Walking downward makes this work: the
    // entry moved into place j has already been checked.
    for (int32_t j = interpolationcount - 1; j >= 0; j--) {
        if (interpolationtargets[j] != value) continue;
        int32_t last = interpolationcount - 1;
        interpolationtargets[j] = interpolationtargets[last];
        interpolationprevious[j] = interpolationprevious[last];
        interpolationsaved[j] = interpolationsaved[last];
        interpolationcount--;
    }
}

// The walls of the sprite's sector, or an empty range.
static bool sectorwalls(int32_t sprite, int32_t* first, int32_t* end) {
    if (!spriteinuse(sprite)) return false;
    int32_t sector = sprites[sprite].sector;
    if (sector < 0 || sector >= sectorcount) return false;
    *first = sectors[sector].firstwall;
    *end = *first + sectors[sector].wallsinsector;
    // A wall range outside the world's walls is refused, so the callers can index it freely.
    return *first >= 0 && *end <= wallcount;
}

static bool validwall(int32_t wall) { return wall >= 0 && wall < wallcount; }

void addsectorinterpolation(int32_t sprite) {
    int32_t first, end;
    if (!sectorwalls(sprite, &first, &end)) return;
    for (int32_t w = first; w < end; w++) {
        addinterpolation(&walls[w].x);
        addinterpolation(&walls[w].y);
        // A wall with another side also lists both end points across, so the two sides of the
        // opening move together. A wall without one has no valid otherwall and is skipped.
        int32_t o = walls[w].otherwall;
        if (!validwall(o)) continue;
        addinterpolation(&walls[o].x);
        addinterpolation(&walls[o].y);
        int32_t n = walls[o].nextpoint;
        if (!validwall(n)) continue;
        addinterpolation(&walls[n].x);
        addinterpolation(&walls[n].y);
    }
}

void removesectorinterpolation(int32_t sprite) {
    int32_t first, end;
    if (!sectorwalls(sprite, &first, &end)) return;
    for (int32_t w = first; w < end; w++) {
        removeinterpolation(&walls[w].x);
        removeinterpolation(&walls[w].y);
        int32_t o = walls[w].otherwall;
        if (!validwall(o)) continue;
        removeinterpolation(&walls[o].x);
        removeinterpolation(&walls[o].y);
    }
}

// Has to run before the tic moves anything, or the previous values would already be the new ones.
void snapshotinterpolations() {
    for (int32_t i = 0; i < interpolationcount; i++) interpolationprevious[i] = *interpolationtargets[i];
}

void applyinterpolations(int32_t fraction) {
    for (int32_t i = interpolationcount - 1; i >= 0; i--) {
        // The true value is saved before it is overwritten. A second call without
        // restoreinterpolatedvalues in between would save the blended value as the true one.
        int32_t s = *interpolationtargets[i];
        interpolationsaved[i] = s;
        // Example: from 1000 to 1400 at fraction 16384, the delta of 400 gives 100, so 1100 is
        // shown. Fraction 65536 gives the current value. The product needs 64 bits.
        int64_t delta = int64_t(s) - int64_t(interpolationprevious[i]);
        *interpolationtargets[i] = int32_t(int64_t(interpolationprevious[i]) + ((delta * fraction) >> 16));
    }
}

void restoreinterpolatedvalues() {
    // Works on the entries listed now. A value removed since applyinterpolations would keep its
    // blended state.
    for (int32_t i = interpolationcount - 1; i >= 0; i--) *interpolationtargets[i] = interpolationsaved[i];
}

void clearinterpolations() { interpolationcount = 0; }

void updatecyclingsectors() {
    int32_t count = cyclingsectorcount > MAXCYCLINGSECTORS ? MAXCYCLINGSECTORS : cyclingsectorcount;
    for (int32_t k = count - 1; k >= 0; k--) {
        cyclingsector& c = cyclingsectors[k];
        int32_t sector = c.sector;
        if (sector < 0 || sector >= sectorcount) continue;
        sectorrecord& sec = sectors[sector];
        // The wave is added to highshade and held between the two shades, so its positive half
        // rests at highshade. With highshade 20, lowshade 5 and a table entry of -8192, v is 12.
        int16_t v = int16_t((sinetable[c.phase & 2047] >> 10) + c.highshade);
        if (v < (c.lowshade & 255))
            v = int16_t(c.lowshade & 255);
        else if (v > c.highshade)
            v = c.highshade;
        // The sector's usertag is the speed. The phase advances even while the sector is disabled,
        // and its 16-bit wrap does no harm because 65536 is a multiple of 2048.
        c.phase = int16_t(c.phase + sec.usertag);
        if (!c.enabled) continue;
        int32_t first = sec.firstwall, end = sec.firstwall + sec.wallsinsector;
        if (first < 0 || end > wallcount) continue;
        for (int32_t w = first; w < end; w++) {
            // A hitag of 1 exempts a wall from the pulse.
            if (walls[w].hitag == 1) continue;
            walls[w].shade = int8_t(v);
            if ((walls[w].cstat & 2) && validwall(walls[w].otherwall)) walls[walls[w].otherwall].shade = int8_t(v);
        }
        sec.ceilingshade = int8_t(v);
        sec.floorshade = int8_t(v);
    }
}

void sprayblood(int32_t sprite, int16_t count, int16_t player) {
    if (!spriteinuse(sprite)) return;
    const spriterecord& s = sprites[sprite];
    int32_t scale = isenemysprite(sprite) && s.scalex < 16 ? 8 : 32;
    // Smaller z is higher. The pieces start 2048 above the sprite's z, and also at least 2048
    // above the floor: for sprite z 10000 and floor 9000 they start at 6952, not 7952.
    int32_t z = s.z - 2048;
    if (s.sector >= 0 && s.sector < sectorcount) {
        int32_t floor = floorheightat(s.sector, s.x, s.y) - 2048;
        if (floor < z) z = floor;
    }
    if (s.picnum == 1920) z -= 6144;
    int32_t parent = player >= 0 && player < MAXPLAYERS ? gameplayers[player].playersprite : -1;
    for (int32_t k = 0; k < count; k++) {
        // Drawn in separate declarators to fix their order; inside the argument list it would be
        // unspecified. They give any of 2048 angles, a speed of 256 to 383 and an upward speed of
        // 512 to 2559.
        int32_t r1 = enginerandom(), r2 = enginerandom(), r3 = enginerandom();
        createsprite(s.sector, s.x, s.y, z, 2286, -32, uint8_t(scale), uint8_t(scale), int16_t(r1 & 2047),
                     int16_t(256 + (r3 & 127)), int16_t(-512 - (r2 & 2047)), int16_t(parent), 5);
    }
}
