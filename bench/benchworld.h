// What the world-tic benchmarks share: a fresh world, the level scan's
// object set-up, a player, the sample script compiled, and the timing of
// world tics with the count of sprites in use.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/levelsetup.h"
#include "game/scriptcompiler.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "game/tics.h"
#include "game/worldtic.h"
#include "online/playertable.h"
#include "tests/support/support.h"
#include "world/animwalls.h"
#include "world/effectors.h"
#include "world/fixedobjects.h"
#include "world/sectors.h"
#include "world/spawn.h"
#include "world/worldtables.h"

namespace bench {

inline void freshworld() {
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
inline void scan() {
    std::vector<int32_t> all;
    for (int32_t i = 0; i < MAXSPRITES; i++)
        if (sprites[i].status < MAXSTATUS) all.push_back(i);
    for (int32_t i : all) spawnobject(-1, i);
}

// Player 0's body at (x, y) on a floor at z.
inline void placeplayer(int32_t sector, int32_t x, int32_t y, int32_t z) {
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

inline void quietprint(const char*) {}
inline int quietask(const char*, const char*) { return 0; }
inline void quietexit(const char* message) { std::fprintf(stderr, "%s\n", message); }

// Compiles the script files (the first the main one) as the game does; false
// when they do not compile.
inline bool compilescripts(const std::vector<std::pair<std::string, std::string>>& files) {
    support::TempDir dir;
    char cwd[4096];
    if (!getcwd(cwd, sizeof(cwd))) return false;
    for (const auto& [name, text] : files)
        if (!support::writefile(dir.file(name), text)) return false;
    if (chdir(dir.path().c_str()) != 0) return false;
    scriptcompilerservices = {quietprint, quietask, quietexit};
    compilegamescripts();
    return chdir(cwd) == 0 && scripterrorcount == 0;
}

inline int32_t inuse(int32_t status) {
    int32_t n = 0;
    for (int32_t i = firstinstatus[status]; i >= 0; i = nextinstatus[i]) n++;
    return n;
}

inline int32_t spritesinuse() {
    int32_t n = 0;
    for (int32_t s = 0; s < MAXSTATUS; s++) n += inuse(s);
    return n;
}

// While it lives, what the game prints (its service stub's trace of the kill
// statistics) goes nowhere.
struct quietstdout {
    int saved;
    quietstdout() {
        std::fflush(stdout);
        saved = dup(1);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1), close(null);
    }
    ~quietstdout() {
        std::fflush(stdout);
        if (saved >= 0) dup2(saved, 1), close(saved);
    }
};

// Milliseconds per world tic over `count` tics.
inline double timetics(int32_t count) {
    auto start = std::chrono::steady_clock::now();
    for (int32_t t = 0; t < count; t++) {
        inputfifoend[0]++;
        runworldtic();
    }
    std::chrono::duration<double, std::milli> d = std::chrono::steady_clock::now() - start;
    return d.count() / count;
}

}  // namespace bench
