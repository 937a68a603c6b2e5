// Times the world tic on the sample level (with a turning door, a turning
// lift and a flickering light added), on a generated level of 100 moving
// sectors (50 turning, 50 escalators) carrying 1000 awake sprites without a
// script, and on an open level of 1000 of the sample script's enemies, awake
// and fighting (their code, sight tests, moves and shots); prints
// milliseconds per tic and the share of a 33 ms tic.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/benchworld.h"
#include "engine/tiles.h"
#include "tests/support/enginetables.h"
#include "tests/support/mapwriter.h"
#include "tools/sampledata.h"
#include "tools/samplescript.h"

namespace {

using bench::freshworld;
using bench::placeplayer;
using bench::scan;
using bench::timetics;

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

// A 10 x 10 grid of joined rooms, 1000 of the sample script's enemies on
// it (troopers, brutes and crawlers in turn) set up by the level scan and
// woken, the player in the middle.
bool enemylevel() {
    freshworld();
    gamesettings.godmode = 1;  // the enemies keep shooting; the player stays
    support::MapBuilder b;
    constexpr int32_t ROOM = 2048, ROOMS = 10;
    for (int32_t k = 0; k < ROOMS * ROOMS; k++) {
        int32_t x = (k % ROOMS) * ROOM, y = (k / ROOMS) * ROOM;
        b.addsector(support::MapBuilder::box(x, y, x + ROOM, y + ROOM), -16384, 0);
    }
    b.joinall();
    constexpr int16_t enemies[] = {1680, 2000, 2120};  // the script's TROOPER, BRUTE and CRAWLER
    for (int32_t k = 0; k < ROOMS * ROOMS; k++)
        for (int32_t n = 0; n < 10; n++) {
            int32_t x = (k % ROOMS) * ROOM + 200 + (n % 5) * 400, y = (k / ROOMS) * ROOM + 600 + (n / 5) * 800;
            int32_t e = b.addsprite(k, x, y, 0, enemies[(k * 10 + n) % 3]);
            b.sprite(e).ang = int16_t((k * 10 + n) * 333 & 2047);
            b.sprite(e).scalex = b.sprite(e).scaley = 40;
        }
    if (b.load() != 0) return false;
    scan();
    for (int32_t i = firstinstatus[STAT_DORMANT], next; i >= 0; i = next) {
        next = nextinstatus[i];
        if (isenemysprite(i)) movespritestatus(i, STAT_ACTOR);
    }
    placeplayer(55, 5 * ROOM + ROOM / 2, 5 * ROOM + ROOM / 2, 0);
    return true;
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
    const int32_t active = bench::inuse(STAT_ACTOR);
    const int32_t effectors = bench::inuse(STAT_EFFECTOR);
    timetics(20);
    char name[96];
    std::snprintf(name, sizeof name, "generated (%d awake sprites, %d effectors)", active, effectors);
    report(name, timetics(1000));

    std::vector<std::pair<std::string, std::string>> files;
    for (const support::GroupEntry& e : support::samplescriptfiles())
        files.push_back({e.name, std::string(e.data.begin(), e.data.end())});
    if (!bench::compilescripts(files)) {
        std::fprintf(stderr, "the sample script did not compile\n");
        return 1;
    }
    for (int16_t tile : {1680, 2000, 2120}) definetilesize(tile, 32, 64, 0);
    if (!enemylevel()) return 1;
    const int32_t awake = bench::inuse(STAT_ACTOR);
    int32_t before = 0;
    double ms = 0;
    {
        bench::quietstdout quiet;
        timetics(30);
        before = bench::spritesinuse();
        ms = timetics(300);
    }
    std::snprintf(name, sizeof name, "sample script's enemies (%d awake)", awake);
    report(name, ms);
    std::printf("  %d of them alive after the run; sprites in use %d before the timed tics, %d after\n",
                int(bench::inuse(STAT_ACTOR)), int(before), int(bench::spritesinuse()));
    return 0;
}
