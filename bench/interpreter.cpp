// Runs 500 scripted actors on the sample map and prints the interpreter's
// cost per actor per tic (their code, steering, sight tests, falling and
// clipped moves) and the share of a 33 ms tic that 500 of them take.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "engine/geometry.h"
#include "engine/tiles.h"
#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/scriptcompiler.h"
#include "game/scriptinterp.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "platform/groupfile.h"
#include "tests/support/enginetables.h"
#include "tools/sampledata.h"
#include "tests/support/support.h"
#include "world/spawn.h"

namespace {

constexpr int32_t ACTORS = 500;
constexpr int32_t WARMUPTICS = 60;
constexpr int32_t TICS = 600;

// An enemy's ordinary life: walking, facing and seeking the player, looking,
// shooting when it can, and falling.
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
)";

void quietprint(const char*) {}
int quietask(const char*, const char*) { return 0; }
void quietexit(const char* message) { std::fprintf(stderr, "bench_interpreter: %s\n", message); }

}  // namespace

int main() {
    if (!support::loadenginetables()) {
        std::fprintf(stderr, "bench_interpreter: cannot read the engine tables\n");
        return 1;
    }
    support::MapData map = support::samplemap();
    if (support::loadmapbytes(support::encodemap(map, 7)) != 0) {
        std::fprintf(stderr, "bench_interpreter: cannot load the sample map\n");
        return 1;
    }
    definetilesize(1680, 32, 64, 0);
    definetilesize(1405, 32, 64, 0);

    support::TempDir dir;
    char cwd[4096];
    if (!getcwd(cwd, sizeof(cwd)) || !support::writefile(dir.file("game.con"), SCRIPT) || chdir(dir.path().c_str()) != 0)
        return 1;
    scriptcompilerservices = {quietprint, quietask, quietexit};
    compilegamescripts();
    if (chdir(cwd) != 0 || scripterrorcount != 0) {
        std::fprintf(stderr, "bench_interpreter: the script did not compile\n");
        return 1;
    }
    maxplayerhealth = 100;

    // The player at the map's start, its sprite on the floor below the eyes.
    resetspritelists();
    gamesettings.playercount = 1;
    gamesettings.skill = 2;
    gameplayer& p = gameplayers[0];
    p.decoysprite = p.viewsprite = p.stomptarget = -1;
    p.x = map.x, p.y = map.y, p.z = map.z, p.sector = map.sector, p.ang = map.angle;
    int32_t ps = createsprite(map.sector, map.x, map.y, floorheightat(map.sector, map.x, map.y), 1405, 0, 42, 36, 0, 0,
                              0, -1, 10);
    sprites[ps].usertag = 100;
    p.playersprite = int16_t(ps);

    // 500 actors on a grid over the map, each where a sector holds the point.
    int32_t minx = 1 << 30, maxx = -(1 << 30), miny = 1 << 30, maxy = -(1 << 30);
    for (int32_t w = 0; w < wallcount; w++) {
        minx = std::min(minx, walls[w].x), maxx = std::max(maxx, walls[w].x);
        miny = std::min(miny, walls[w].y), maxy = std::max(maxy, walls[w].y);
    }
    int32_t placed = 0;
    for (int32_t step = 1024; placed < ACTORS && step >= 16; step /= 2) {
        for (int32_t y = miny + step / 2; y < maxy && placed < ACTORS; y += step)
            for (int32_t x = minx + step / 2; x < maxx && placed < ACTORS; x += step) {
                int16_t sector = 0;
                findsector(x, y, &sector);
                if (sector < 0 || std::abs(x - map.x) + std::abs(y - map.y) < 512) continue;
                int32_t a = createsprite(sector, x, y, floorheightat(sector, x, y), 1680, 0, 40, 40,
                                         (x * 7 + y * 3) & 2047, 0, 0, -1, 1);
                if (a < 0) break;
                sprites[a].parent = int16_t(a);
                sprites[a].clipdist = 32;
                spritestates[a].floorz = floorheightat(sector, x, y);
                spritestates[a].ceilingz = ceilingheightat(sector, x, y);
                placed++;
            }
    }
    randomstate = 17;

    auto runtic = [&]() {
        int32_t actors = 0;
        for (int32_t i = firstinstatus[1]; i >= 0;) {
            int32_t next = nextinstatus[i];
            runactorscript(i, 0, std::abs(sprites[i].x - p.x) + std::abs(sprites[i].y - p.y));
            actors++;
            i = next;
        }
        return actors;
    };
    for (int32_t t = 0; t < WARMUPTICS; t++) runtic();
    int64_t actorticks = 0;
    auto start = std::chrono::steady_clock::now();
    for (int32_t t = 0; t < TICS; t++) actorticks += runtic();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    double peractor = seconds / double(actorticks) * 1e9;
    double pertic = seconds / TICS * 1e3;
    std::printf("interpreter: %d actors placed on the sample map, %d tics\n", int(placed), int(TICS));
    std::printf("  %.0f ns per actor per tic\n", peractor);
    std::printf("  %.3f ms per tic for %d actors: %.1f%% of a 33 ms tic\n", pertic, int(placed), pertic / 33.0 * 100.0);
    return 0;
}
