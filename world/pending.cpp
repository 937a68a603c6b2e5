// PLACEHOLDER until the hit reactions, sector operations, switches, force
// fields and player palette are built.
#include "world/pending.h"

#include <cstdlib>

#include "engine/world.h"
#include "game/gamerecords.h"
#include "world/motion.h"

void reacttospritehit(int32_t, int32_t) {}
void reacttowallhit(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
bool reacttoceilinghit(int32_t) { return false; }
int32_t playsectorsound(int32_t, int32_t) { return -1; }
void updateplayerpalette(gameplayer*) {}
void triggeractivators(int32_t, int32_t) {}
void armmasterswitches(int32_t tag) {
    for (int32_t i = firstinstatus[6]; i >= 0; i = nextinstatus[i])
        if (sprites[i].picnum == 8 && sprites[i].lotag == tag && sprites[i].vely == 0) sprites[i].vely = 1;
}
void toggleforcefieldwalls(int32_t, int32_t) {}

static int32_t bodysector(int32_t p) {
    int32_t body = gameplayers[p].playersprite;
    return body >= 0 && body < MAXSPRITES && sprites[body].status < MAXSTATUS ? sprites[body].sector : -1;
}

int32_t findplayerinsector(int32_t sector) {
    for (int32_t p = 0; p >= 0; p = nextgameplayer(p))
        if (bodysector(p) == sector) return p;
    return -1;
}

int32_t nearestotherplayer(int32_t player, int32_t* distance) {
    int32_t best = player, bestdistance = 0x7fffffff;
    if (player >= 0 && player < MAXPLAYERS) {
        const gameplayer& me = gameplayers[player];
        for (int32_t p = 0; p >= 0; p = nextgameplayer(p)) {
            if (p == player) continue;
            int32_t body = gameplayers[p].playersprite;
            if (body < 0 || body >= MAXSPRITES || sprites[body].usertag <= 0) continue;
            const gameplayer& o = gameplayers[p];
            int32_t d = std::abs(o.safex - me.x) + std::abs(o.safey - me.y) + (std::abs(o.prevz - me.z) >> 4);
            if (d < bestdistance) best = p, bestdistance = d;
        }
    }
    if (distance) *distance = bestdistance;
    return best;
}
