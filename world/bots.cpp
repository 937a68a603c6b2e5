// Computer-player input.
#include "world/bots.h"

#include <cstdlib>
#include <cstring>

#include "engine/clipmove.h"
#include "engine/engine.h"
#include "engine/fixedpoint.h"
#include "engine/geometry.h"
#include "engine/palette.h"
#include "engine/trace.h"
#include "engine/world.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "game/worldtic.h"
#include "platform/clock.h"
#include "world/motion.h"
#include "world/spawn.h"
#include "world/worldutil.h"

// Builds one input record per call for a computer player: it keeps or picks a target, adds
// sidesteps away from projectiles, then fights a target in sight or else walks a sector path,
// falling back to an item when there is no path. These arrays carry its decisions from call to
// call, so resetcomputerplayers has to run before play starts afresh. The goal coordinates are
// shared by path and item; a botgoalsector of -1 means that the path has not set them.
int32_t bottarget[MAXPLAYERS];
int32_t botgoalsector[MAXPLAYERS];
int32_t botgoalwall[MAXPLAYERS];
int32_t botgoalx[MAXPLAYERS], botgoaly[MAXPLAYERS], botgoalz[MAXPLAYERS];
int32_t botgoalitem[MAXPLAYERS];
// Counts walking inputs in a row whose test move hit something; a clear move sets it back to 0,
// and so does passing 32.
int32_t botstuck[MAXPLAYERS];
uint32_t botrandom[MAXPLAYERS];
int32_t botticks[MAXPLAYERS];

using namespace worldutil;

namespace {

constexpr uint32_t JUMP = 1u << 0, CROUCH = 1u << 1, FIRE = 1u << 2, MEDKIT = 1u << 16, QUICKKICK = 1u << 22,
                   AIMING = 1u << 23, OPEN = 1u << 29;

// Preferred fighting distance by own weapon and the opponent's; -1 is the minimum.
constexpr int32_t botrange[12][12] = {
    {128, -1, -1, -1, 128, -1, -1, -1, 128, -1, 128, -1},
    {1024, 1024, 1024, 1024, 2560, 128, 2560, 2560, 1024, 2560, 2560, 2560},
    {512, 512, 512, 512, 2560, 128, 2560, 2560, 1024, 2560, 2560, 2560},
    {512, 512, 512, 512, 2560, 128, 2560, 2560, 1024, 2560, 2560, 2560},
    {2560, 2560, 2560, 2560, 2560, 2560, 2560, 2560, 2560, 2560, 2560, 2560},
    {512, 512, 512, 512, 2048, 512, 2560, 2560, 512, 2560, 2560, 2560},
    {128, 128, 128, 128, 2560, 128, 2560, 2560, 128, 128, 128, 128},
    {1536, 1536, 1536, 1536, 2560, 1536, 1536, 1536, 1536, 1536, 1536, 1536},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {128, 128, 128, 128, 2560, 128, 2560, 2560, 128, 128, 128, 128},
    {2560, 2560, 2560, 2560, 2560, 2560, 2560, 2560, 2560, 2560, 2560, 2560},
    {128, 128, 128, 128, 2560, 128, 2560, 2560, 128, 128, 128, 128},
};

// The path search's scratch.
uint8_t botvisited[MAXSECTORS / 8];
// Entries stay in place during a search, so the indexes in botparent remain valid. A sector is
// marked when it is queued and so enters once.
int16_t botqueue[BOTQUEUESIZE];
int16_t botparent[BOTQUEUESIZE];

inline int32_t clamp127(int32_t v) { return v < -127 ? -127 : v > 127 ? 127 : v; }
inline int32_t atleast1(int32_t d) { return d < 1 ? 1 : d; }
// The table square root of dx² + dy², the sum held to 32 bits.
int32_t distance(int32_t dx, int32_t dy) {
    // Squares are taken in 64 bits because a difference above 46340 would overflow 32. Sums past
    // 32 bits are capped, which makes very long distances come out equal.
    const int64_t sum = int64_t(dx) * dx + int64_t(dy) * dy;
    return tablesqrt(sum > 0xffffffffll ? 0xffffffffu : uint32_t(sum));
}
// Wraps the difference to -1024..1023 so the turn goes the short way round. With own 2000 and a 10
// the difference is 58, giving 29 for k = 1 and 7 for k = 3.
int32_t turntoward(int32_t a, int32_t own, int32_t k) { return clamp127(((((a - own - 1024) & 2047) - 1024) >> k)); }

// The place the bot reasons from: its body's, or the predicted one for the local player of a
// network game.
struct self {
    int32_t x, y, z, ang, sector;
};

int32_t bodyof(int32_t p) { return gameplayers[p].playersprite; }

// Raises both ends of the sight line by lower, since z grows downwards. A target without a body in
// use is never seen.
bool cansee(const self& me, int32_t target, int32_t lower) {
    const int32_t b = bodyof(target);
    if (!spriteinuse(b) || !validsector(me.sector)) return false;
    const spriterecord& t = sprites[b];
    return lineofsight(me.x, me.y, me.z - lower, me.sector, t.x, t.y, t.z - lower, t.sector) != 0;
}

// The next value of the bot's generator, 0..32767.
int32_t botrand(int32_t p) {
    // Unsigned arithmetic wraps harmlessly. The result comes from bits 16 to 30 because the low
    // bits of such a generator repeat quickly; from seed 1 the first draw is 16838.
    botrandom[p] = botrandom[p] * 1103515245u + 12345u;
    return int32_t((botrandom[p] >> 16) & 0x7fff);
}

// The wobble that makes bots circle and slide along what blocks them; it
// runs on the bot's input count (4 clock ticks an input).
int32_t wobble(int32_t p) {
    // The player number shifts the phase so that bots do not sway together. The four waves repeat
    // after 64, 32, 16 and 8 inputs, so the whole pattern repeats after 64.
    const int32_t t = botticks[p] * 4 + p * 13468;
    return sine((t * 8 + 552) & 2047) + sine(((t - 39) & 127) * 16) + sine(((t + 21) & 63) * 32) + sine((t & 31) * 64);
}

// Adds a push to mx and my for each point of a projectile's expected flight that passes near the
// bot. Several near points add up, so a shot that stays close pushes harder.
void dodge(const self& me, int32_t& mx, int32_t& my) {
    for (int32_t j = firstinstatus[STAT_PROJECTILE]; j >= 0; j = nextinstatus[j]) {
        const spriterecord& s = sprites[j];
        int32_t weight;
        if (s.picnum == 1641 || s.picnum == 1646 || s.picnum == 1647)
            weight = 4;
        else if (s.picnum == 2605)
            weight = 16;
        else
            continue;
        int32_t px = s.x, py = s.y, pz = s.z;
        const int32_t sn = sine(s.ang), cs = cosine(s.ang);
        // Tests the projectile's present position, seven further points four velocities apart, and
        // last the point where a trace along its course ends.
        for (int32_t step = 0; step < 9; step++) {
            const int32_t dx = me.x - px, dy = me.y - py, dz = me.z - pz;
            const int64_t near = (int64_t(dx) * dx + int64_t(dy) * dy + int64_t(dz >> 4) * (dz >> 4)) >> 11;
            // The squared distance is divided by 2048, with z first brought to map scale by 16, so
            // the limit of 3072 is a radius of about 2508 units.
            if (near < 3072) {
                // The cross product tells on which side of the flight line the bot stands, and the
                // push goes square to the line towards that same side. Weight 4 gives up to about
                // 255 per point, weight 16 about 1023.
                const int32_t k = (int64_t(me.x - px) * sn <= int64_t(me.y - py) * cs) ? weight * 512 : -weight * 512;
                mx -= (sn * k) >> 17;
                my += (cs * k) >> 17;
            }
            if (step < 7) {
                px += 4 * ((cs * s.velx) >> 14);
                py += 4 * ((sn * s.velx) >> 14);
                pz += 4 * s.velz;
            } else if (step == 7 && validsector(s.sector)) {
                int16_t hs, hw, hsp;
                traceray(s.x, s.y, s.z, s.sector, (cs * s.velx) >> 14, (sn * s.velx) >> 14, s.velz << 8, &hs, &hw,
                         &hsp, &px, &py, &pz, CLIPMASK_TRACE);
            }
        }
    }
}

// One bit per sector: sector 13 is bit 5 of byte 1.
inline bool visited(int32_t s) { return botvisited[s >> 3] & (1 << (s & 7)); }
inline void markvisited(int32_t s) { botvisited[s >> 3] |= uint8_t(1 << (s & 7)); }

int32_t wallmidx(int32_t w) { return (walls[w].x + walls[walls[w].nextpoint].x) / 2; }
int32_t wallmidy(int32_t w) { return (walls[w].y + walls[walls[w].nextpoint].y) / 2; }
int32_t wallangle(int32_t w) {
    const wallrecord& a = walls[w];
    const wallrecord& b = walls[a.nextpoint];
    return vectorangle(b.x - a.x, b.y - a.y);
}

// The wall of the start sector leading into the goal sector.
int32_t goalwall(const self& me, int32_t start, int32_t goal) {
    const sectorrecord& g = sectors[goal];
    int64_t cx = 0, cy = 0;
    for (int32_t w = g.firstwall; w < g.firstwall + g.wallsinsector; w++) cx += walls[w].x, cy += walls[w].y;
    if (g.wallsinsector > 0) cx /= g.wallsinsector, cy /= g.wallsinsector;
    const int64_t dx = cx - me.x, dy = cy - me.y;
    int32_t longest = -1;
    int64_t longestlength = -1;
    const sectorrecord& s = sectors[start];
    for (int32_t w = s.firstwall; w < s.firstwall + s.wallsinsector; w++) {
        if (walls[w].othersector != goal) continue;
        const wallrecord& a = walls[w];
        const wallrecord& b = walls[a.nextpoint];
        const int64_t c1 = dx * (a.y - me.y) - dy * (a.x - me.x);
        const int64_t c2 = dx * (b.y - me.y) - dy * (b.x - me.x);
        if ((c1 <= 0 && c2 >= 0) || (c1 >= 0 && c2 <= 0)) return w;
        const int64_t lx = b.x - a.x, ly = b.y - a.y, length = lx * lx + ly * ly;
        if (length > longestlength) longest = w, longestlength = length;
    }
    return longest;
}

// The breadth-first path toward the target's sector: the next sector and its wall.
void findpath(int32_t p, const self& me, int32_t start, int32_t target) {
    botgoalsector[p] = botgoalwall[p] = -1;
    if (!validsector(start) || !validsector(target)) return;
    std::memset(botvisited, 0, sizeof botvisited);
    int32_t head = 0, tail = 0;
    botqueue[tail] = int16_t(start), botparent[tail] = -1, tail++;
    markvisited(start);
    auto enqueue = [&](int32_t sector, int32_t from) {
        // When the queue is full, further sectors are dropped unmarked and the target may simply
        // not be found.
        if (tail >= BOTQUEUESIZE) return;
        markvisited(sector);
        botqueue[tail] = int16_t(sector), botparent[tail] = int16_t(from), tail++;
    };
    while (head < tail) {
        const int32_t at = head++;
        const int32_t sec = botqueue[at];
        if (sec == target) {
            // Already in the target's sector: there is no wall to go through, so the goal stays
            // -1.
            if (at == 0) return;
            // Follows the parents back to the entry whose parent is the start at index 0. With
            // start at 0, A at 1 from 0 and B at 2 from 1, a search that ends at B yields A.
            int32_t i = at;
            while (botparent[i] != 0) i = botparent[i];
            const int32_t next = botqueue[i];
            const int32_t w = goalwall(me, start, next);
            // A next sector reached through a sprite link may share no wall with the start; then
            // no path is reported.
            if (w < 0) return;
            botgoalsector[p] = next;
            botgoalwall[p] = w;
            // A quarter turn from the wall's direction, used to put the goal point a little beyond
            // the wall's middle, in the next sector.
            const int32_t n = wallangle(w) - 512;
            botgoalx[p] = wallmidx(w) + (cosine(n) >> 8);
            botgoaly[p] = wallmidy(w) + (sine(n) >> 8);
            botgoalz[p] = floorheightat(next, botgoalx[p], botgoaly[p]) - 8192;
            return;
        }
        const sectorrecord& s = sectors[sec];
        for (int32_t w = s.firstwall; w < s.firstwall + s.wallsinsector; w++) {
            const int32_t o = walls[w].othersector;
            if (!validsector(o) || visited(o)) continue;
            const int32_t mx = wallmidx(w), my = wallmidy(w);
            const int32_t opening = floorheightat(o, mx, my) - ceilingheightat(o, mx, my);
            // A gap lower than 7168 blocks the way, except into sectors with lotag 15 to 22, which
            // are let through however small the gap is now. A refused sector is not marked, so
            // another wall may still lead into it.
            if (opening < 7168 && (sectors[o].lotag < 15 || sectors[o].lotag > 22)) continue;
            // Refuses a step up of more than 18432; a drop of any depth passes, as the difference
            // is then negative.
            if (floorheightat(sec, mx, my) - floorheightat(o, mx, my) > 18432) continue;
            enqueue(o, at);
        }
        // A sprite of this kind links its sector to the one holding its parent sprite, whatever
        // the distance or height between them.
        for (int32_t j = firstinsector[sec]; j >= 0; j = nextinsector[j]) {
            const spriterecord& t = sprites[j];
            if (t.picnum != 1 || t.lotag != 7 || !spriteinuse(t.parent)) continue;
            const int32_t o = sprites[t.parent].sector;
            if (validsector(o) && !visited(o)) enqueue(o, at);
        }
    }
}

void pickitem(int32_t p, const self& me) {
    if (sectorcount <= 0) return;
    // Looks into four random sectors. The break leaves only the inner loop, so a find in a later
    // sector replaces an earlier one. With no find the old goal coordinates stay in force and the
    // next call without a path tries again.
    for (int32_t k = 0; k < 4; k++) {
        const int32_t sec = botrand(p) % sectorcount;
        for (int32_t j = firstinsector[sec]; j >= 0; j = nextinsector[j]) {
            const spriterecord& s = sprites[j];
            if (s.scalex == 0 || s.scaley == 0 || computerplayeritemvalue(p, s.picnum) <= 0) continue;
            if (!lineofsight(me.x, me.y, me.z - 8192, me.sector, s.x, s.y, s.z - 1024, s.sector)) continue;
            botgoalitem[p] = j;
            botgoalx[p] = s.x, botgoaly[p] = s.y, botgoalz[p] = s.z;
            break;
        }
    }
}

}  // namespace

// Worth depends on what the player still lacks: ammo at its maximum, for instance, makes that tile
// worth 0. pickitem tests only whether the result is above zero.
int32_t computerplayeritemvalue(int32_t player, int32_t tile) {
    if (player < 0 || player >= MAXPLAYERS) return 0;
    const gameplayer& p = gameplayers[player];
    const int32_t health = spriteinuse(p.playersprite) ? sprites[p.playersprite].usertag : 0;
    auto below = [&](int32_t w) { return p.ammo[w] < maxammo[w]; };
    switch (tile) {
    // Tiles 21 to 29 keep their worth whatever the player already carries.
    case 21: return 5;
    case 22: case 27: return 50;
    case 23: return 200;
    case 24: return 25;
    case 25: return 80;
    case 26: return 60;
    case 28: case 29: return 120;
    case 37: return below(9) ? 10 : 0;
    case 40: return below(2) ? 10 : 0;
    case 41: return below(3) ? 20 : 0;
    case 42: return below(7) ? 25 : 0;
    case 44: return below(4) ? 50 : 0;
    case 46: return below(6) ? 10 : 0;
    case 47: return below(5) ? 30 : 0;
    case 49: return below(2) ? 25 : 0;
    case 51: return health < 100 ? 10 : 0;
    case 52: return health < 100 ? 30 : 0;
    case 53: return p.medkit < 100 ? 100 : 0;
    case 54: return p.armor < 100 ? 50 : 0;
    case 55: return p.steroids < 400 ? 30 : 0;
    case 56: return p.scuba < 6400 ? 30 : 0;
    case 57: return p.jetpackfuel < 1600 ? 100 : 0;
    case 59: return p.nightvision < 1200 ? 10 : 0;
    case 60: return 1;
    case 61: return p.boots < 200 ? 50 : 0;
    case 100: return health < maxplayerhealth ? 50 : 0;
    case 1348: return p.holocharge < 2400 ? 30 : 0;
    default: return 0;
    }
}

void makecomputerplayerinput(int32_t pi, playerticinput* input) {
    if (!input) return;
    // Cleared before the checks below, so that a bot which cannot act hands back an empty input
    // rather than old contents.
    std::memset(input, 0, sizeof *input);
    if (pi < 0 || pi >= MAXPLAYERS) return;
    gameplayer& p = gameplayers[pi];
    const int32_t body = p.playersprite;
    // Without its body in the world (no level running) a bot does nothing.
    if (!spriteinuse(body) || sprites[body].picnum != 1405) return;
    self me{sprites[body].x, sprites[body].y, sprites[body].z, sprites[body].ang, sprites[body].sector};
    // In a network game the local player's own position is taken from the prediction. The 9728
    // added to z is the same height the weapon 4 trace below takes off me.z.
    if (networkplayers > 1 && pi == localplayer)
        me = {prediction.x, prediction.y, prediction.z + 9728, prediction.ang, prediction.sector};
    int32_t mx = 0, my = 0, turn = 0, look = 0;
    uint32_t bits = 0;

    // A target equal to the bot's own index means that it has none.
    int32_t& target = bottarget[pi];
    if (target < 0 || target >= MAXPLAYERS) target = pi;
    // Every 8th input, not every 8th drawn frame: the frames drawn differ between machines.
    if ((botticks[pi]++ & 7) == 0 && target != pi && !cansee(me, target, 12288)) target = pi;
    // Picks the nearest player with a body, counting the distance double for one out of sight: a
    // visible player at 3000 beats a hidden one at 1600, which counts as 3200.
    if (target == pi || gameplayers[target].deathroll) {
        int32_t best = -1;
        int64_t bestd = INT64_MAX;
        for (int32_t q = 0; q >= 0 && q < MAXPLAYERS; q = nextgameplayer(q)) {
            if (q == pi || !spriteinuse(bodyof(q))) continue;
            const spriterecord& t = sprites[bodyof(q)];
            int64_t d = distance(t.x - me.x, t.y - me.y);
            if (!cansee(me, q, 12288)) d *= 2;
            if (d < bestd) best = q, bestd = d;
        }
        if (best >= 0) target = best;
    }
    if (p.deathroll) bits |= OPEN;
    if (p.medkit > 0 && p.healthcopy < 100) bits |= MEDKIT;
    dodge(me, mx, my);

    const int32_t tb = target != pi ? bodyof(target) : -1;
    const bool alive = tb >= 0 && spriteinuse(tb) && !gameplayers[target].deathroll;
    // One clear line at any of three heights is enough, so a target partly behind cover is still
    // fought.
    if (alive && (cansee(me, target, 0) || cansee(me, target, 6144) || cansee(me, target, 12288))) {
        const spriterecord& t = sprites[tb];
        const int32_t own = p.curweapon >= 0 && p.curweapon < 12 ? p.curweapon : 0;
        const int32_t theirs =
            gameplayers[target].curweapon >= 0 && gameplayers[target].curweapon < 12 ? gameplayers[target].curweapon : 0;
        bits |= FIRE;
        // Lets go of the trigger on about one input in eight with weapon 5.
        if (own == 5 && (botrand(pi) & 7) == 0) bits &= ~FIRE;
        // Puts a random number from 0 to 11 into bits 8 to 11 of the action bits.
        if (own == 8) bits |= uint32_t(botrand(pi) % 12) << 8;
        // Traces along the bot's own aim, not towards the target, and holds fire when the shot
        // would land within 2560 units.
        if (own == 4 && validsector(me.sector)) {
            int16_t hs, hw, hsp;
            int32_t hx, hy, hz;
            traceray(me.x, me.y, me.z - 9728, me.sector, cosine(me.ang), sine(me.ang),
                     ((100 - p.horizonoffset - p.horizon) * 32) << 6, &hs, &hw, &hsp, &hx, &hy, &hz, CLIPMASK_TRACE);
            if (distance(hx - me.x, hy - me.y) < 2560) bits &= ~FIRE;
        }
        // The table's -1 becomes 128 here. The distance is then raised to a sixteenth of the
        // height difference, so a target 65536 higher or lower is kept at least 4096 away.
        int32_t r = botrange[own][theirs];
        if (r < 128) r = 128;
        if ((std::abs(t.z - me.z) >> 4) >= r) r = std::abs(t.z - me.z) >> 4;
        // Against such a target the bot stops firing and closes right in, where the kick below 256
        // units takes over.
        if (t.scaley < 32 || t.pal == 1) {
            r = 0;
            bits &= ~FIRE;
        }
        const int32_t d = atleast1(distance(t.x - me.x, t.y - me.y));
        if (d < 256) bits |= QUICKKICK;
        // Pulls towards the point r units from the target on the line to the bot. At distance 4000
        // with r 1024 that is -2976 * 2047 / 4000, a pull of 1522 inwards; at r it is zero, and
        // closer in it pushes away.
        mx += ((((me.x - t.x) * int64_t(r)) / d + t.x) - me.x) * 2047 / d;
        my += ((((me.y - t.y) * int64_t(r)) / d + t.y) - me.y) * 2047 / d;
        const int32_t a = vectorangle(t.x - me.x, t.y - me.y);
        if (r != 0) {
            int32_t w = wobble(pi);
            // Biases the wobble towards the side of the target's facing line the bot is already
            // on, so it circles out of the target's aim.
            w += (int64_t(sine(t.ang)) * (me.x - t.x) > int64_t(cosine(t.ang)) * (me.y - t.y)) ? 8192 : -8192;
            mx += (sine(a - 1024) * w) >> 17;
            my += (sine(a + 512) * w) >> 17;
        }
        turn = turntoward(a, me.ang, 1);
        bits |= AIMING;
        // Level with the target this brings the horizon back towards 100. A target 8192 higher at
        // distance 1024 adds 64, which gives a look speed of 32 from a horizon of 100.
        look = clamp127((int32_t((int64_t(me.z - t.z) * 8) / d) + 100 - p.horizon) >> 1);
    } else {
        findpath(pi, me, me.sector, alive ? sprites[tb].sector : -1);
        bool walk = true;
        if (botgoalsector[pi] < 0) {
            // A chosen item is kept until its sprite is gone or the bot is blocked; then a new one
            // is looked for.
            if (!spriteinuse(botgoalitem[pi])) {
                botgoalitem[pi] = -1;
                pickitem(pi, me);
            }
            const int32_t dx = botgoalx[pi] - me.x, dy = botgoaly[pi] - me.y;
            const int32_t d = distance(dx, dy);
            // Standing exactly on the goal gives no direction and would divide by zero.
            if (d == 0) {
                walk = false;
            } else {
                mx += int32_t(int64_t(dx) * 2047 / d);
                my += int32_t(int64_t(dy) * 2047 / d);
                turn = turntoward(vectorangle(dx, dy), me.ang, 3);
            }
        } else {
            botgoalitem[pi] = -1;
        }
        if (walk) {
            // Tries the present velocity on copies of the position. If nothing is hit, it tries
            // again 6144 lower, so that low obstacles count too.
            int32_t x = p.x, y = p.y, z = p.z;
            int16_t sec = p.sector;
            int32_t hit = validsector(sec) ? moveclipped(&x, &y, &z, &sec, p.velx, p.vely, 164, 1024, 1024, 0x10001) : 0;
            if (hit == 0 && validsector(p.sector)) {
                x = p.x, y = p.y, z = p.z + 6144, sec = p.sector;
                hit = moveclipped(&x, &y, &z, &sec, p.velx, p.vely, 164, 1024, 1024, 0x10001);
            }
            if (hit == 0) {
                botstuck[pi] = 0;
            } else {
                botstuck[pi]++;
                bool climb = false, duck = false;
                // The course to the goal, replaced below by the wall's own direction when a wall
                // was hit.
                int32_t a = vectorangle(botgoalx[pi] - me.x, botgoaly[pi] - me.y);
                if ((hit & 0xC000) == 0x8000) {
                    const int32_t w = hit & 0x3FFF;
                    if (w < MAXWALLS) {
                        a = wallangle(w);
                        const int32_t o = walls[w].othersector;
                        if (validsector(o)) {
                            // Climbing is worth trying when the floor beyond is at most 6144 below
                            // the player's z, ducking when the ceiling beyond is at most 6144
                            // above it.
                            climb = floorheightat(o, p.x, p.y) - p.z <= 6144;
                            duck = p.z - ceilingheightat(o, p.x, p.y) <= 6144;
                        }
                    }
                } else if ((hit & 0xC000) == 0xC000) {
                    climb = true;
                }
                // The remedies are spread over the stuck count so each is pressed for a single
                // input: open at 2, jump at 4, kick at 17. At 33 the path goal is dropped and the
                // count starts again.
                if (climb && botstuck[pi] == 4) bits |= JUMP;
                if (duck) bits |= CROUCH;
                const int32_t w = wobble(pi);
                mx += (sine(a - 1024) * w) >> 17;
                my += (sine(a + 512) * w) >> 17;
                if ((botstuck[pi] & 31) == 2) bits |= OPEN;
                if ((botstuck[pi] & 31) == 17) bits |= QUICKKICK;
                if (botstuck[pi] > 32) {
                    botgoalsector[pi] = botgoalwall[pi] = -1;
                    botstuck[pi] = 0;
                }
                // Being blocked also gives up the item, so a bot does not keep pushing towards one
                // it cannot reach.
                botgoalitem[pi] = -1;
            }
            if (botgoalsector[pi] >= 0) {
                const int32_t dx = botgoalx[pi] - me.x, dy = botgoaly[pi] - me.y;
                const int32_t d = atleast1(distance(dx, dy));
                mx += int32_t(int64_t(dx) * 2047 / d);
                my += int32_t(int64_t(dy) * 2047 / d);
                // Near the wall the bot turns to face squared through it instead of at the goal
                // point, whose direction swings quickly at close range.
                if (d < 4096 && botgoalwall[pi] >= 0)
                    turn = turntoward(wallangle(botgoalwall[pi]) - 512, me.ang, 3);
                else
                    turn = turntoward(vectorangle(dx, dy), me.ang, 3);
            }
        }
    }
    // The pushes from dodging, fighting and wobble add up and can pass 16 bits, so they are
    // limited before the cast; turn and look were already held to 127.
    input->movex = int16_t(mx < -32768 ? -32768 : mx > 32767 ? 32767 : mx);
    input->movey = int16_t(my < -32768 ? -32768 : my > 32767 ? 32767 : my);
    input->turnspeed = int8_t(turn);
    input->lookspeed = int8_t(look);
    input->actionbits = bits;
}

void resetcomputerplayers() {
    for (int32_t p = 0; p < MAXPLAYERS; p++) {
        bottarget[p] = p;
        botgoalsector[p] = botgoalwall[p] = botgoalitem[p] = -1;
        botgoalx[p] = botgoaly[p] = botgoalz[p] = 0;
        botstuck[p] = 0;
        // Different seeds keep the bots from making the same choices.
        botrandom[p] = uint32_t(p + 1);
        botticks[p] = 0;
    }
}

namespace {
// The state starts as after a reset: every bot chooses its target first.
const bool botsready = (resetcomputerplayers(), true);
}  // namespace
