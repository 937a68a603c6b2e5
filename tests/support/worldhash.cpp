// The world-state hash.
#include "tests/support/worldhash.h"

#include <cstddef>
#include <type_traits>

#include "engine/geometry.h"
#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/levelsetup.h"
#include "game/scriptwords.h"
#include "world/effectors.h"
#include "world/fixedobjects.h"
#include "world/interpolation.h"
#include "world/sectors.h"
#include "world/worldtables.h"

namespace support {

namespace {

// FNV-1a over values written little-endian at their declared width.
struct hasher {
    uint64_t h = 14695981039346656037ull;
    void byte(uint8_t b) {
        h ^= b;
        h *= 1099511628211ull;
    }
    void bytes(const uint8_t* p, size_t n) {
        for (size_t k = 0; k < n; k++) byte(p[k]);
    }
    template <class T>
    void operator()(const T& v) {
        if constexpr (std::is_array_v<T>) {
            for (const auto& e : v) (*this)(e);
        } else {
            static_assert(std::is_integral_v<T>);
            using U = std::make_unsigned_t<T>;
            U u = U(v);
            for (size_t k = 0; k < sizeof(T); k++) byte(uint8_t(u >> (8 * k)));
        }
    }
};

// Which world value an interpolation entry names: (table, index, field offset).
void hashtarget(hasher& h, const int32_t* p) {
    auto inside = [&](const void* base, size_t count, size_t size, int32_t table) {
        const uint8_t* b = static_cast<const uint8_t*>(base);
        const uint8_t* q = reinterpret_cast<const uint8_t*>(p);
        if (q < b || q >= b + count * size) return false;
        size_t offset = size_t(q - b);
        h(table), h(int32_t(offset / size)), h(int32_t(offset % size));
        return true;
    };
    if (inside(walls, MAXWALLS, sizeof(wallrecord), 1)) return;
    if (inside(sectors, MAXSECTORS, sizeof(sectorrecord), 2)) return;
    h(int32_t(0));
}

}  // namespace

uint64_t worldhash() {
    hasher h;
    h(sectorcount), h(wallcount);
    uint8_t buffer[64];
    for (int32_t i = 0; i < sectorcount && i < MAXSECTORS; i++) {
        encodesector(sectors[i], buffer);
        h.bytes(buffer, sizeof(sectorrecord));
    }
    for (int32_t i = 0; i < wallcount && i < MAXWALLS; i++) {
        encodewall(walls[i], buffer);
        h.bytes(buffer, sizeof(wallrecord));
    }
    // Sprites in use with their extras and states; what a free slot holds is
    // never read again.
    for (int32_t i = 0; i < MAXSPRITES; i++) {
        if (sprites[i].status < 0 || sprites[i].status >= MAXSTATUS) continue;
        h(i);
        visitspritestate(spritestates[i], h);
        encodesprite(sprites[i], buffer);
        h.bytes(buffer, sizeof(spriterecord));
        encodespriteextra(spriteextras[i], buffer);
        h.bytes(buffer, sizeof(spriteextra));
    }
    h(firstinstatus), h(nextinstatus), h(previnstatus);
    h(firstinsector), h(nextinsector), h(previnsector);
    // A player's quote, flash level and menu and typing flags are this
    // machine's view state: they follow the local and viewed player and the
    // settings, so they count as zero.
    for (const gameplayer& p : gameplayers) {
        gameplayer shared = p;
        shared.quotetimer = shared.quotenum = 0;
        shared.flashlevel = 0;
        shared.modeflags &= uint8_t(~(MODE_MENU | MODE_TYPE | MODE_SENDTOWHOM));
        visitgameplayer(shared, h);
    }
    h(randomstate);
    h(fragtable);
    // The per-tic globals of the effectors and fixed objects. The conveyor
    // push belongs to the local input, not the world: it counts as zero, as
    // the view fields of the players do, so the hash keeps its layout.
    h(int32_t(0)), h(int32_t(0));
    h(activecamerascreen);
    h(quaketimer);

    h(totalenemies);
    h(spentspritelimit), h(spentspritepos), h(spentspritering);
    h(movingsectorpointcount), h(movingsectorpointx), h(movingsectorpointy);
    h(cyclingsectorcount);
    for (const cyclingsector& c : cyclingsectors)
        h(c.sector), h(c.phase), h(c.lowshade), h(c.highshade), h(c.activatortag), h(c.enabled);
    h(interpolationcount);
    for (int32_t i = 0; i < interpolationcount; i++) {
        hashtarget(h, interpolationtargets[i]);
        h(interpolationprevious[i]);
    }
    // Sector animations (their targets are codes, not pointers) and animated walls.
    h(sectoranimcount), h(skipnextsectorsound);
    for (int32_t i = 0; i < sectoranimcount && i < MAXSECTORANIMS; i++)
        h(sectoranimtargets[i]), h(sectoranimgoals[i]), h(sectoranimspeeds[i]), h(sectoranimsectors[i]);
    h(animatedwallcount);
    for (int32_t i = 0; i < animatedwallcount && i < MAXANIMATEDWALLS; i++)
        h(animatedwalls[i].wall), h(animatedwalls[i].state);
    return h.h;
}

}  // namespace support
