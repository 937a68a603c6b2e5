// Times the world tic on the sample level (with a turning door, a turning
// lift and a flickering light added) and on a generated level of 100 moving
// sectors (50 turning, 50 escalators) carrying 1000 awake sprites, and prints
// milliseconds per tic and the share of a 33 ms tic.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/levelsetup.h"
#include "game/settings.h"
#include "game/tics.h"
#include "game/worldtic.h"
#include "online/playertable.h"
#include "tests/support/enginetables.h"
#include "tests/support/mapwriter.h"
#include "tools/sampledata.h"
#include "world/animwalls.h"
#include "world/effectors.h"
#include "world/fixedobjects.h"
#include "world/sectors.h"
#include "world/spawn.h"
#include "world/worldtables.h"

namespace {

spriterecord effector(int32_t sector, int32_t x, int32_t y, int32_t z, int16_t kind, int16_t hitag) {
    spriterecord s{};
    s.x = x, s.y = y, s.z = z;
    s.picnum = 1;
    s.sector = int16_t(sector);
    s.lotag = kind;
    s.hitag = hitag;
    s.scalex = s.scaley = 32;
    return s;
}

void freshworld() {
    resetworldtables();
    resetsectoranimations();
    animatedwallcount = 0;
    std::memset(gameplayers, 0, sizeof(gameplayers));
    std::memset(spritestates, 0, sizeof(spritestates));
    std::memset(sprites, 0, sizeof(sprites));
    for (gameplayer& p : gameplayers) p.viewsprite = -1, p.playersprite = -1, p.heldbysprite = -1;
    resetspritelists();
    clearinputfifo();
    resetticstate();
    resetplayerlist();
    gamesettings.playercount = 1;
    gamesettings.skill = 2;
    networkplayers = 1;
    localplayer = viewplayer = 0;
}

// The level scan's object set-up over every map sprite.
void scan() {
    std::vector<int32_t> all;
    for (int32_t i = 0; i < MAXSPRITES; i++)
        if (sprites[i].status < MAXSTATUS) all.push_back(i);
    for (int32_t i : all) spawnobject(-1, i);
}

void placeplayer(int32_t sector, int32_t x, int32_t y, int32_t z) {
    int32_t body = allocsprite(sector, STAT_PLAYER);
    sprites[body].picnum = 1405;
    sprites[body].parent = 0;
    sprites[body].usertag = 100;
    sprites[body].cstat = 0x101;
    placesprite(body, x, y, z);
    gameplayer& p = gameplayers[0];
    p.playersprite = int16_t(body);
    p.x = p.safex = p.lastx = x, p.y = p.safey = p.lasty = y, p.z = p.prevz = z - 8192;
    p.sector = int16_t(sector);
    p.onground = 1;
}

bool samplelevel() {
    freshworld();
    support::MapData map = support::samplemap();
    map.sectors[3].usertag = 64;
    map.sectors[1].lotag = 30;
    map.sectors[1].usertag = 256;
    map.sprites.push_back(effector(3, 2048, 6144, 0, 0, 1));
    map.sprites.push_back(effector(3, 2048, 6144, 0, 1, 1));
    spriterecord lift = effector(1, 6144, 2048, -8192, 0, 2);
    lift.usertag = 1;
    map.sprites.push_back(lift);
    map.sprites.push_back(effector(1, 6144, 2048, 0, 1, 2));
    map.sprites.push_back(effector(2, 10240, 4096, 0, 4, 3));
    support::MapData start;
    if (support::loadmapbytes(support::encodemap(map, 7), &start) != 0) return false;
    scan();
    placeplayer(start.sector, start.x, start.y, start.z);
    return true;
}

bool generatedlevel() {
    freshworld();
    support::MapBuilder b;
    for (int32_t k = 0; k < 100; k++) {
        int32_t x = (k % 10) * 4096, y = (k / 10) * 4096;
        int32_t s = b.addsector(support::MapBuilder::box(x, y, x + 3072, y + 3072), -16384, 0);
        b.sector(s).usertag = 256;
        b.sector(s).floorflags = 0x40;
        int32_t cx = x + 1536, cy = y + 1536;
        if (k % 2 == 0) {
            int32_t e = b.addsprite(s, cx, cy, 0, 1);
            b.sprite(e).lotag = 0, b.sprite(e).hitag = int16_t(100 + k);
            int32_t p = b.addsprite(s, cx, cy, 0, 1);
            b.sprite(p).lotag = 1, b.sprite(p).hitag = int16_t(100 + k);
        } else {
            int32_t e = b.addsprite(s, cx, cy, 0, 1);
            b.sprite(e).lotag = 26;
        }
    }
    if (b.load() != 0) return false;
    scan();
    // Ten awake sprites standing in every sector.
    for (int32_t k = 0; k < 100; k++)
        for (int32_t n = 0; n < 10; n++) {
            int32_t x = (k % 10) * 4096 + 300 + n * 250, y = (k / 10) * 4096 + 1536;
            int32_t s = createsprite(int16_t(k), x, y, 0, 100, 0, 32, 32, 0, 0, 0, -1, STAT_ACTOR);
            if (s < 0) return false;
        }
    placeplayer(0, 1536, 400, 0);
    return true;
}

double timetics(int32_t count) {
    auto start = std::chrono::steady_clock::now();
    for (int32_t t = 0; t < count; t++) {
        inputfifoend[0]++;
        runworldtic();
    }
    std::chrono::duration<double, std::milli> d = std::chrono::steady_clock::now() - start;
    return d.count() / count;
}

void report(const char* name, double ms) {
    std::printf("%-44s %8.4f ms per tic  %6.3f%% of a 33 ms tic\n", name, ms, 100.0 * ms / 33.0);
}

}  // namespace

int main() {
    if (!support::loadenginetables()) {
        std::fprintf(stderr, "engine tables could not be loaded\n");
        return 1;
    }
    if (!samplelevel()) return 1;
    timetics(100);
    report("sample level (door, lift, light)", timetics(3000));
    std::printf("  after the run: lift floor %d, door's first wall point (%d, %d), tics %d\n",
                sectors[1].floorheight, walls[sectors[3].firstwall].x, walls[sectors[3].firstwall].y,
                worldticcount);
    if (!generatedlevel()) return 1;
    int32_t active = 0;
    for (int32_t i = firstinstatus[STAT_ACTOR]; i >= 0; i = nextinstatus[i]) active++;
    int32_t effectors = 0;
    for (int32_t i = firstinstatus[STAT_EFFECTOR]; i >= 0; i = nextinstatus[i]) effectors++;
    timetics(20);
    char name[96];
    std::snprintf(name, sizeof name, "generated (%d awake sprites, %d effectors)", active, effectors);
    report(name, timetics(1000));
    return 0;
}
