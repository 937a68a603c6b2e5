// Runs scripted actors on the sample map through the world tic, which also
// flies and removes the shots they fire, so that the count of sprites in use
// settles; prints, for 25, 100 and 500 actors, the tic's cost per actor
// (their code, steering, sight tests, falling, clipped moves and their shots,
// over the tic of the map without them) and the share of a 33 ms tic.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bench/benchworld.h"
#include "engine/geometry.h"
#include "engine/tiles.h"
#include "tests/support/enginetables.h"
#include "tests/support/mapwriter.h"
#include "tools/sampledata.h"

namespace {

constexpr int32_t WARMUPTICS = 300;
constexpr int32_t TICS = 600;

// An enemy's ordinary life: walking, facing and seeking the player, looking,
// shooting rockets when it can, and falling; what the rockets leave behind
// (fire, smoke and puffs) ends after a few tics.
const char* const SCRIPT = R"(
action WALK 0 4 5 1 12
action STAND 0 1 5 1 1
move WALKSPEED 160 0
move STOPPED 0 0
ai SEEK WALK WALKSPEED 513
ai HOLD STAND STOPPED 1
state look
  ifcansee { ifpdistl 4096 { ifcanshoottarget { ifrnd 8 shoot 2605 } } }
  else ifrnd 4 ai SEEK
ends
actor 1680 30 WALK WALKSPEED 513
  fall
  ifai SEEK { ifcount 64 { ifrnd 32 ai HOLD resetcount } }
  ifai HOLD { ifcount 16 ai SEEK }
  ifaction WALK { ifactioncount 8 resetactioncount }
  state look
  ifhitweapon { ifdead killit }
  ifbulletnear nullop
enda
actor 1890 0 ifcount 16 killit enda
actor 2219 0 ifcount 16 killit enda
actor 2329 0 ifcount 16 killit enda
)";



struct result {
    int32_t placed = 0, alive = 0, before = 0, sprites = 0, shots = 0;
    double ms = 0;
};

// The sample map with the player at its start and `actors` actors on a grid
// over it, each where a sector holds the point; the world tic run to a
// steady state, then timed.
bool run(const support::MapData& map, int32_t actors, result* r) {
    bench::freshworld();
    gamesettings.godmode = 1;  // the shots keep coming; the player stays
    maxplayerhealth = 100;
    if (support::loadmapbytes(support::encodemap(map, 7)) != 0) return false;
    bench::placeplayer(map.sector, map.x, map.y, floorheightat(map.sector, map.x, map.y));
    int32_t minx = 1 << 30, maxx = -(1 << 30), miny = 1 << 30, maxy = -(1 << 30);
    for (int32_t w = 0; w < wallcount; w++) {
        minx = std::min(minx, walls[w].x), maxx = std::max(maxx, walls[w].x);
        miny = std::min(miny, walls[w].y), maxy = std::max(maxy, walls[w].y);
    }
    int32_t placed = 0;
    for (int32_t step = 1024; placed < actors && step >= 16; step /= 2) {
        for (int32_t y = miny + step / 2; y < maxy && placed < actors; y += step)
            for (int32_t x = minx + step / 2; x < maxx && placed < actors; x += step) {
                int16_t sector = 0;
                findsector(x, y, &sector);
                if (sector < 0 || std::abs(x - map.x) + std::abs(y - map.y) < 512) continue;
                int32_t a = createsprite(sector, x, y, floorheightat(sector, x, y), 1680, 0, 40, 40,
                                         (x * 7 + y * 3) & 2047, 0, 0, -1, STAT_ACTOR);
                if (a < 0) return false;
                sprites[a].parent = int16_t(a);
                sprites[a].clipdist = 32;
                spritestates[a].floorz = floorheightat(sector, x, y);
                spritestates[a].ceilingz = ceilingheightat(sector, x, y);
                placed++;
            }
    }
    randomstate = 17;
    bench::timetics(WARMUPTICS);
    r->placed = placed;
    r->before = bench::spritesinuse();
    r->ms = bench::timetics(TICS);
    r->alive = bench::inuse(STAT_ACTOR);
    r->shots = bench::inuse(STAT_PROJECTILE);
    r->sprites = bench::spritesinuse();
    return true;
}

}  // namespace

int main() {
    if (!support::loadenginetables()) {
        std::fprintf(stderr, "bench_interpreter: cannot read the engine tables\n");
        return 1;
    }
    definetilesize(1680, 32, 64, 0);
    definetilesize(1405, 32, 64, 0);
    if (!bench::compilescripts({{"game.con", SCRIPT}})) {
        std::fprintf(stderr, "bench_interpreter: the script did not compile\n");
        return 1;
    }
    const support::MapData map = support::samplemap();
    result empty;
    if (!run(map, 0, &empty)) return 1;
    std::printf("interpreter: scripted actors on the sample map through the world tic, %d tics after %d\n", int(TICS),
                int(WARMUPTICS));
    std::printf("  no actors: %.3f ms per tic\n", empty.ms);
    for (int32_t actors : {25, 100, 500}) {
        result r;
        if (!run(map, actors, &r)) {
            std::fprintf(stderr, "bench_interpreter: the level with %d actors could not be made\n", int(actors));
            return 1;
        }
        const double peractor = (r.ms - empty.ms) / r.placed * 1e6;
        std::printf("  %3d actors: %8.0f ns per actor per tic, %.3f ms per tic (%.1f%% of a 33 ms tic); "
                    "%d sprites in use before the timed tics, %d after (%d actors alive, %d shots in flight)\n",
                    int(r.placed), peractor, r.ms, r.ms / 33.0 * 100.0, int(r.before), int(r.sprites), int(r.alive),
                    int(r.shots));
    }
    return 0;
}
