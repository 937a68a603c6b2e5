// The sector-effector dispatcher and the kinds that move whole sectors:
// rotating sectors and their pivots, earthquakes, hunting sectors, trains,
// swinging and sliding doors, reactors, elevators and escalators. The other
// kinds live in effectorkinds.cpp.
#include "world/effectors.h"

#include <cstdio>

#include "engine/geometry.h"
#include "engine/palette.h"
#include "engine/world.h"
#include "game/gamemain.h"
#include "game/gamerecords.h"
#include "game/gamesound.h"
#include "game/levelsetup.h"
#include "game/scriptinterp.h"
#include "game/settings.h"
#include "game/tics.h"
#include "game/worldtic.h"
#include "world/animwalls.h"
#include "world/effectorkinds.h"
#include "world/interpolation.h"
#include "world/motion.h"
#include "world/player.h"
#include "world/players.h"
#include "world/sectors.h"
#include "world/spawn.h"
#include "world/switches.h"
#include "world/worldtables.h"

// Advances the moving sectors by one tic. updatesectoreffectors walks the effector status list and
// picks a routine by lotag. A typical routine works out a speed, a heading and a turn, carries
// players and sprites along itself, and then has stepmovingsector move the effector and rebuild
// the sector's walls around it. State between tics lives in the sprite's own fields and its temp
// slots, and what a slot means differs from kind to kind. A second walk follows for the wave
// sectors, because they read neighbour floors that the first walk may just have moved.
int32_t conveyorpushx, conveyorpushy;

namespace effector {

// A full turn is 2048 units, so cosine is the sine taken a quarter turn, 512, further on. The mask
// wraps negative and oversized angles. Products with the result are shifted right by 14 to get
// back to map units.
int32_t cosine(int32_t a) { return sinetable[(a + 512) & 2047]; }
int32_t sine(int32_t a) { return sinetable[a & 2047]; }
bool validsector(int32_t s) { return s >= 0 && s < sectorcount; }
// The index range alone is not enough: a slot in range whose status is MAXSTATUS or above is
// refused as well.
bool validsprite(int32_t s) { return s >= 0 && s < MAXSPRITES && sprites[s].status < MAXSTATUS; }
// Takes the sprite off both its lists. A loop over either list has to read the following index
// before calling this, as crushenemies does.
void deleteobject(int32_t s) {
    unlinkspritestatus(s);
    unlinkspritesector(s);
}
int32_t sign(int32_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }
bool multiplayer() { return networkplayers > 1; }
// A player's sprite is tile 1405 with a parent, and its vely holds the player number. That number
// is range-checked because callers index gameplayers with it; anything else yields -1.
int32_t spriteplayer(int32_t s) {
    if (!validsprite(s) || sprites[s].picnum != 1405 || sprites[s].parent < 0) return -1;
    int32_t p = sprites[s].vely;
    return p >= 0 && p < MAXPLAYERS ? p : -1;
}
// Health is the usertag of the player's sprite, so zero or less means dead, and a player without a
// valid sprite counts as dead too.
bool alive(const gameplayer& p) { return validsprite(p.playersprite) && sprites[p.playersprite].usertag > 0; }

}  // namespace effector

using namespace effector;

namespace {

int32_t angleto(const spriterecord& from, int32_t x, int32_t y) { return vectorangle(x - from.x, y - from.y); }

// Kind 0: a sector turning about its pivot, or a lift of sector kind 30.
void rotatingsector(int32_t i) {
    spriterecord& s = sprites[i];
    // The result of the cases below is o, this tic's turn. It goes into ang, which places the
    // effector, and equally into temp[2], from which stepmovingsector turns the walls.
    spritestate& st = spritestates[i];
    sectorrecord& sec = sectors[s.sector];
    int32_t pivot = s.parent;
    // Without its pivot, or once the pivot's lotag is -1, the effector removes itself and the
    // sector stays as it last stood.
    if (!validsprite(pivot) || sprites[pivot].lotag == -1) {
        deleteobject(i);
        return;
    }
    const spriterecord& pv = sprites[pivot];
    int32_t speed = sec.usertag >> 3;
    int32_t m = 0, dz = 0;
    if (sec.lotag == 30) {
        speed >>= 2;
        if (s.usertag == 1) {
            // savedpal measures how far the lift has turned, from 0 to 256 in steps of 4, which is
            // 64 tics. A sector usertag of 256 gives a speed of 256 >> 3 >> 2 = 8, and 64 tics of
            // 8 make 512, a quarter turn.
            if (st.savedpal < 256) {
                st.savedpal = int16_t(st.savedpal + 4);
                if (st.savedpal >= 256) playsectorsound(s.sector, i);
                m = s.clipdist ? 1 : -1;
            } else {
                st.savedpal = 256;
            }
            if (sec.floorheight < s.z) {
                sec.floorheight = std::min(sec.floorheight + 512, s.z), dz = 512;
            } else if (sec.floorheight > s.z) {
                sec.floorheight = std::max(sec.floorheight - 512, s.z), dz = -512;
            }
        } else if (s.usertag == 3) {
            // The way back runs the same counter down with the opposite sign of m, so the same 64
            // steps undo the turn. The floor heads for temp[3] here instead of the effector's own
            // z.
            if (st.savedpal > 0) {
                st.savedpal = int16_t(st.savedpal - 4);
                if (st.savedpal <= 0) playsectorsound(s.sector, i);
                m = s.clipdist ? -1 : 1;
            } else {
                st.savedpal = 0;
            }
            int32_t goal = st.temp[3];
            if (sec.floorheight < goal) {
                sec.floorheight = std::min(sec.floorheight + 512, goal), dz = 512;
            } else if (sec.floorheight > goal) {
                sec.floorheight = std::max(sec.floorheight - 512, goal), dz = -512;
            }
        }
    } else {
        // The pivot's temp[0] is the switch for its arms: 0 holds them still, 2 ends them, and
        // other values let them turn.
        if (spritestates[pivot].temp[0] == 0) return;
        if (spritestates[pivot].temp[0] == 2) {
            deleteobject(i);
            return;
        }
        // The distance is measured only while the slot is 0, before the effector has been moved,
        // and is kept from then on.
        if (st.temp[3] == 0) st.temp[3] = spritedistance2d(i, pivot);
        // The orbit's radius is the speed of the step from the pivot.
        s.velx = int16_t(st.temp[3]);
        // Starting again from the pivot each tic keeps the effector on its circle. Stepping on
        // from its last place would add up rounding errors and let it drift.
        s.x = pv.x;
        s.y = pv.y;
        m = pv.ang < 1025 ? 1 : -1;
    }
    int32_t o = speed * m;
    s.ang = int16_t(s.ang + o);
    st.temp[2] += o;
    // Contents are carried only if the sector turns this tic and its floor has flag 0x40;
    // otherwise just the walls move.
    if (m != 0 && (sec.floorflags & 0x40)) {
        for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p)) {
            gameplayer& pl = gameplayers[p];
            if (pl.sector != s.sector || !pl.onground) continue;
            pl.z += dz;
            pl.ang = int16_t((pl.ang + o) & 2047);
            int32_t nx, ny;
            rotatexy(pv.x, pv.y, pl.x, pl.y, o, &nx, &ny);
            // The last position shifts by the same amount as the current one, so the gap between
            // them is unchanged by the ride. The difference has to be taken before x and y are
            // overwritten.
            pl.lastx += nx - pl.x;
            pl.lasty += ny - pl.y;
            pl.x = nx;
            pl.y = ny;
            if (validsprite(pl.playersprite) && sprites[pl.playersprite].usertag <= 0) {
                sprites[pl.playersprite].x = nx;
                sprites[pl.playersprite].y = ny;
            }
        }
        for (int32_t k = firstinsector[s.sector]; k >= 0; k = nextinsector[k]) {
            spriterecord& t = sprites[k];
            if (t.status == STAT_EFFECTOR || t.status == STAT_PROJECTILE || t.picnum == 2567) continue;
            // Player sprites with a parent belong to the loop above. Moving them here too would
            // turn a dead player's body twice.
            if (t.picnum == 1405 && t.parent >= 0) continue;
            t.z += dz;
            t.ang = int16_t((t.ang + o) & 2047);
            int32_t nx, ny;
            rotatexy(pv.x, pv.y, t.x, t.y, o, &nx, &ny);
            t.x = nx;
            t.y = ny;
        }
    }
    stepmovingsector(i);
}

// Kind 1: a pivot takes itself as parent; with an explosion trigger of its
// tag the rotation waits for it.
void pivot(int32_t i) {
    spriterecord& s = sprites[i];
    // The parent doubles as the done mark, so the search below runs once per pivot.
    if (s.parent != -1) return;
    s.parent = int16_t(i);
    for (int32_t k = firstinstatus[STAT_EFFECTOR]; k >= 0; k = nextinwalk(nextinstatus[k], STAT_EFFECTOR))
        if (sprites[k].lotag == 19 && sprites[k].hitag == s.hitag) {
            // Zero is the value on which rotatingsector returns early, so the arms wait until the
            // slot is changed.
            spritestates[i].temp[0] = 0;
            break;
        }
}

// Kind 2: a quake that slides the sector and what stands in it.
void earthquake(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    sectorrecord& sec = sectors[s.sector];
    // temp[4] is the delay: once it is above zero it counts up to hitag, and then temp[0] takes
    // over as the clock of the quake itself.
    if (st.temp[4] > 0 && st.temp[0] == 0) {
        st.temp[4]++;
        if (st.temp[4] >= s.hitag) st.temp[0] = 1;
    }
    if (st.temp[0] <= 0) return;
    // On the tic the delay ends, temp[0] goes straight from 1 to 2. The sector therefore slides on
    // counts 2 to 96, and 97 removes the effector.
    st.temp[0]++;
    s.velx = 3;
    if (st.temp[0] > 96) {
        st.temp[0] = st.temp[4] = -1;
        deleteobject(i);
        return;
    }
    // True on counts 8, 40 and 72, so one quake shakes the screen three times, 32 tics apart.
    if ((st.temp[0] & 31) == 8) {
        quaketimer = 48;
        if (viewplayer >= 0 && viewplayer < MAXPLAYERS) playspritesound(81, gameplayers[viewplayer].playersprite);
    }
    int32_t slope = sec.floorslope, goal = st.temp[5];
    // The slope moves by 16 a tic and takes the goal exactly once it is within 7. From 0 to a goal
    // of 100 it passes 16, 32, 48, 64, 80 and 96, and then becomes 100.
    if (slope - goal > 7 || goal - slope > 7)
        sec.floorslope = int16_t(slope + (goal > slope ? 16 : -16));
    else
        sec.floorslope = int16_t(goal);
    // This is the same sum that stepmovingsector uses, so the contents move exactly as far as the
    // walls.
    int32_t dx = (s.velx * cosine(s.ang)) >> 14, dy = (s.velx * sine(s.ang)) >> 14;
    for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p)) {
        gameplayer& pl = gameplayers[p];
        if (pl.sector != s.sector || !pl.onground) continue;
        pl.x += dx, pl.y += dy, pl.lastx += dx, pl.lasty += dy;
    }
    for (int32_t k = firstinsector[s.sector]; k >= 0;) {
        // Read ahead of placesprite, so that a change of sector there cannot break the walk.
        int32_t next = nextinsector[k];
        if (sprites[k].picnum != 1) placesprite(k, sprites[k].x + dx, sprites[k].y + dy, sprites[k].z);
        k = next;
    }
    stepmovingsector(i);
    placesprite(i, s.x, s.y, s.z);
}

// Kind 5: a sector that follows the locators towards the nearest player
// and shoots at it.
void huntingsector(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    int32_t d = 0;
    int32_t p = nearestplayer(i, &d);
    if (p < 0 || p >= MAXPLAYERS) return;
    gameplayer& pl = gameplayers[p];
    if (d < 8192) {
        // The angle is borrowed for the shot and put back at once, because ang also steers the
        // sector.
        int16_t saved = s.ang;
        s.ang = int16_t(vectorangle(s.x - pl.x, s.y - pl.y));
        fireweapon(i, 1625);
        s.ang = saved;
    }
    // A parent of -1 asks for a new target. The choice is the locator nearest to the player, not
    // to the sector, and the first one found wins a tie.
    if (s.parent == -1) {
        int32_t best = -1, bestd = 0x7fffffff;
        int32_t target = validsprite(pl.playersprite) ? pl.playersprite : i;
        for (int32_t n = 0;; n++) {
            int32_t l = findlocator(n, -1);
            // Locators are asked for by rising number, and the first number without one ends the
            // search.
            if (l < 0) break;
            int32_t ld = spritedistance2d(target, l);
            if (ld < bestd) best = l, bestd = ld;
        }
        // Without any locator the sector holds its place.
        if (best < 0) return;
        s.parent = int16_t(best);
        // The sector climbs or sinks 16 units a tic towards the locator's height, or stays level
        // if the heights match.
        s.velz = int16_t(16 * sign(sprites[best].z - s.z));
    }
    if (!validsprite(s.parent)) {
        s.parent = -1;
        return;
    }
    const spriterecord& loc = sprites[s.parent];
    // Within 1024 units the locator counts as reached. The sector stands still for this tic and
    // picks its next target on the following one.
    if (spritedistance2d(s.parent, i) < 1024) {
        s.parent = -1;
        return;
    }
    s.velx = 256;
    // One eighth of the remaining angle is turned per tic: 256 off gives 32, then 224 gives 28.
    // The shift rounds down, so 0 to 7 give no turn while a small negative difference still gives
    // -1.
    int32_t turn = angledelta(s.ang, angleto(s, loc.x, loc.y)) >> 3;
    s.ang = int16_t(s.ang + turn);
    sectorrecord& sec = sectors[s.sector];
    int32_t r = enginerandom();
    // Only bits 8 to 15 of the draw count. 223 of their 256 values are below 0xdf, and for those
    // the sector swings round to the player with its ceiling lit; for the rest it turns with its
    // heading and goes dark.
    if ((r & 0xff00) < 0xdf00) {
        st.temp[2] += angledelta(st.temp[2] + 512, angleto(s, pl.x, pl.y)) >> 2;
        sec.ceilingshade = 0;
    } else {
        st.temp[2] += turn;
        sec.ceilingshade = 127;
    }
    if (takependingdamage(i) >= 0) {
        st.temp[3]++;
        // Only the fifth hit does this. z grows downwards, so 1024 more a tic, against the usual
        // 16, makes the sector drop.
        if (st.temp[3] == 5) {
            s.velz = int16_t(s.velz + 1024);
            // The local player's quote: view state (the quote fields are left
            // out of the world-state hash).
            if (localplayer >= 0 && localplayer < MAXPLAYERS) showplayerquote(7, &gameplayers[localplayer]);
        }
    }
    s.z += s.velz;
    sec.ceilingheight += s.velz;
    // temp[0] may name a second sector whose ceiling moves along; a value that is no sector is
    // skipped.
    if (validsector(st.temp[0])) sectors[st.temp[0]].ceilingheight += s.velz;
    stepmovingsector(i);
    placesprite(i, s.x, s.y, s.z);
}

// Puts players under a low moving sector onto it and gibs them.
void runover(int32_t i, bool setsafe) {
    spriterecord& s = sprites[i];
    for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p)) {
        gameplayer& pl = gameplayers[p];
        if (!alive(pl)) continue;
        // The lookup works on a copy, so the player's recorded sector can still be compared with
        // the result.
        int16_t where = pl.sector;
        findsector(pl.x, pl.y, &where);
        // A player is caught if the spot now lies in no sector, or in the train's sector while the
        // player is still recorded in another one.
        if (!(where < 0 || (where == s.sector && pl.sector != s.sector))) continue;
        pl.x = s.x, pl.y = s.y;
        if (setsafe) pl.safex = s.x, pl.safey = s.y;
        pl.sector = s.sector;
        placesprite(pl.playersprite, s.x, s.y, s.z);
        gibplayer(&pl);
    }
}

// Awake enemies standing where the train now is are crushed.
void crushenemies(int32_t i, int32_t pieces, bool soundonenemy) {
    spriterecord& s = sprites[i];
    if (!validsprite(s.parent)) return;
    // Only enemies recorded in the sector of the locator the train is heading for are considered,
    // so enemies elsewhere cost no sector search.
    int32_t track = sprites[s.parent].sector;
    for (int32_t k = firstinstatus[STAT_ACTOR]; k >= 0;) {
        int32_t next = nextinstatus[k];
        spriterecord& e = sprites[k];
        if (e.sector == track && e.picnum != 1 && e.picnum != 6 && isenemysprite(k) && e.usertag >= 0) {
            int16_t where = e.sector;
            findsector(e.x, e.y, &where);
            // The enemy is still recorded on the track, but the sector found at its place is the
            // train's: the walls have moved over it.
            if (where == s.sector) {
                // Player 0 owns the blood, the same on every machine (no player
                // caused the crush).
                sprayblood(k, int16_t(pieces), 0);
                playspritesound(69, soundonenemy ? k : i);
                deleteobject(k);
            }
        }
        k = next;
    }
}

// z grows downwards, so floor minus ceiling is the headroom. Below 27648 the trains run players
// over and crush enemies.
bool lowsector(int32_t sector) {
    return sectors[sector].floorheight - sectors[sector].ceilingheight < 27648;
}

// Kinds 6 and 14: the subway train and its cars.
void subwaytrain(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    sectorrecord& sec = sectors[s.sector];
    if (s.lotag == 6) {
        int32_t c = sec.usertag;
        if (st.temp[4] < 1) {
            s.velx = int16_t(c);
        } else {
            // temp[4] is the station clock and starts at the cruising speed c. With c = 256,
            // counts 255 to 224 brake by 8 a tic down to 0, 223 to 128 stand still, 127 to 96
            // speed up by 8 a tic, and 95 ends the stop at full speed.
            int32_t t = --st.temp[4];
            if (t >= c - (c >> 3))
                s.velx = int16_t(s.velx - (c >> 5));
            else if (t >= (c >> 1))
                s.velx = 0;
            else if (t < (c >> 1) - (c >> 3))
                st.temp[4] = 0, s.velx = int16_t(c);
            else
                s.velx = int16_t(s.velx + (c >> 5));
        }
        for (int32_t k = firstinstatus[STAT_EFFECTOR]; k >= 0; k = nextinwalk(nextinstatus[k], STAT_EFFECTOR)) {
            spriterecord& car = sprites[k];
            // A car belongs to this engine if it shares both its hitag and its temp[0].
            if (car.lotag != 14 || car.hitag != s.hitag || spritestates[k].temp[0] != st.temp[0]) continue;
            car.velx = s.velx;
            // The first distance measured becomes the gap to hold; a slot of 0 means it has not
            // been taken yet.
            if (spritestates[k].temp[5] == 0) spritestates[k].temp[5] = spritedistance3d(k, i);
            // d is 1 if the gap has grown and -1 if it has shrunk, reversed for cars with a
            // usertag. The correction goes to the engine, after this car has taken its speed.
            // While cruising, velx is set afresh each tic, so corrections do not pile up.
            int32_t d = sign(spritedistance3d(k, i) - spritestates[k].temp[5]);
            if (car.usertag) d = -d;
            s.velx = int16_t(s.velx + d);
            spritestates[k].temp[4] = st.temp[4];
        }
    }
    if (s.parent == -1) {
        s.parent = int16_t(findlocator(st.temp[3], st.temp[0]));
        // A train needs a locator to start, so a level without a matching one ends the game with
        // this message.
        if (s.parent == -1) {
            char text[96];
            std::snprintf(text, sizeof text, "Could not find any locators for SE# 6 and 14 with a hitag of %ld.\n",
                          long(st.temp[3]));
            exitwithmessage(text);
            return;
        }
    }
    if (!validsprite(s.parent)) return;
    const spriterecord& loc = sprites[s.parent];
    if (spritedistance2d(s.parent, i) < 1024) {
        // An odd hitag marks a station. Only the engine starts the clock; its cars get theirs from
        // the loop above.
        if (s.lotag == 6 && (loc.hitag & 1)) st.temp[4] = sec.usertag;
        st.temp[3]++;
        int32_t next = findlocator(st.temp[3], st.temp[0]);
        // Past the highest number the route starts over: with locators 0, 1 and 2, number 3 is not
        // found and 0 follows.
        if (next < 0) st.temp[3] = 0, next = findlocator(0, st.temp[0]);
        if (next >= 0) s.parent = int16_t(next);
    }
    // A standing train stops here, so nothing is carried and the walls are not rebuilt.
    if (s.velx == 0) return;
    const spriterecord& goal = sprites[s.parent];
    int32_t t = angledelta(s.ang, angleto(s, goal.x, goal.y)) >> 3;
    s.ang = int16_t(s.ang + t);
    // The heading and the stored wall turn change by the same amount, which keeps the car's body
    // in line with its direction.
    st.temp[2] += t;
    bool floorsky = sec.floorflags & 1, ceilingsky = sec.ceilingflags & 1;
    // Only at exactly cruising speed do closed cars keep their sound going and cars with an open
    // floor fire at a player within 20480.
    if (s.velx == sec.usertag) {
        if (!floorsky && !ceilingsky) {
            if (!isspritesoundplaying(i, st.lastseenx)) playspritesound(st.lastseenx, i);
        } else if (floorsky && !gamesettings.monstersoff && sec.floorpal == 0) {
            int32_t d = 0;
            int32_t r = enginerandom();
            int32_t p = nearestplayer(i, &d);
            if (r >= 0xf700 && p >= 0 && d < 20480) {
                int16_t saved = s.ang;
                s.ang = int16_t(vectorangle(s.x - gameplayers[p].x, s.y - gameplayers[p].y));
                fireweapon(i, 2605);
                s.ang = saved;
            }
        }
    }
    if (s.velx <= 64 && !floorsky && !ceilingsky) stopsoundnumber(st.lastseenx);
    if (lowsector(s.sector) && !gamesettings.clipoff && s.velx >= 192) runover(i, false);
    int32_t dx = (s.velx * cosine(s.ang)) >> 14, dy = (s.velx * sine(s.ang)) >> 14;
    for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p)) {
        gameplayer& pl = gameplayers[p];
        if (validsector(pl.sector) && sectors[pl.sector].lotag == 2) continue;
        // Start places aboard ride along by the step, though they are not turned with the car.
        if (p < MAXPLAYERSTARTS && playerstarts[p].sector == s.sector) playerstarts[p].x += dx, playerstarts[p].y += dy;
        if (!validsprite(pl.playersprite) || sprites[pl.playersprite].sector != s.sector) continue;
        int32_t nx, ny;
        // The turn is about the effector's old place and the step is added afterwards. That is why
        // the carrying must come before stepmovingsector, which moves s.x and s.y.
        rotatexy(s.x, s.y, pl.x, pl.y, t, &nx, &ny);
        pl.x = nx + dx, pl.y = ny + dy;
        pl.lastx += dx, pl.lasty += dy;
        pl.ang = int16_t(pl.ang + t);
        if (multiplayer()) pl.safex = pl.x, pl.safey = pl.y;
        if (sprites[pl.playersprite].usertag <= 0) sprites[pl.playersprite].x = pl.x, sprites[pl.playersprite].y = pl.y;
    }
    for (int32_t k = firstinsector[s.sector]; k >= 0;) {
        int32_t next = nextinsector[k];
        spriterecord& o = sprites[k];
        if (o.status != STAT_PLAYER && o.picnum != 1 && o.picnum != 6 && sectors[o.sector].lotag != 2) {
            int32_t nx, ny;
            rotatexy(s.x, s.y, o.x, o.y, t, &nx, &ny);
            o.x = nx + dx, o.y = ny + dy;
            o.ang = int16_t(o.ang + t);
            // In multiplayer the previous place is set to the new one, so the ride leaves no
            // difference between the two.
            if (multiplayer()) spritestates[k].prevx = o.x, spritestates[k].prevy = o.y;
        }
        k = next;
    }
    stepmovingsector(i);
    placesprite(i, s.x, s.y, s.z);
    if (lowsector(s.sector)) {
        // Checked a second time because the walls have moved since the first check. This time the
        // player's fallback place is moved onto the train as well.
        if (!gamesettings.clipoff && s.velx >= 192) runover(i, true);
        crushenemies(i, 72, false);
    }
}

// Steps the sector, places the effector again.
void stepandplace(int32_t i) {
    stepmovingsector(i);
    placesprite(i, sprites[i].x, sprites[i].y, sprites[i].z);
}

// Kind 11: a door swinging a quarter turn, bounced back by a player.
void swingingdoor(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    // After touching a player the door pauses while this counts down from 8.
    if (st.temp[5] > 0) {
        st.temp[5]--;
        return;
    }
    // temp[4] is the angle swept so far, and zero means at rest. Whatever starts the door must
    // therefore give it a value other than zero.
    if (st.temp[4] == 0) return;
    int32_t step = (s.vely >> 3) * st.temp[3];
    const sectorrecord& sec = sectors[s.sector];
    for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallsinsector; w++) {
        // A living enemy within 256 of any wall of the door stops it for this tic without moving
        // it back. The tests come before the step, so the door waits rather than cutting into
        // somebody.
        for (int32_t k = firstinstatus[STAT_ACTOR]; k >= 0; k = nextinstatus[k])
            if (isenemysprite(k) && sprites[k].usertag > 0 && boxtoucheswall(sprites[k].x, sprites[k].y, w, 256) == 1)
                return;
        for (int32_t k = firstinstatus[STAT_PLAYER]; k >= 0; k = nextinstatus[k])
            if (sprites[k].parent >= 0 && boxtoucheswall(sprites[k].x, sprites[k].y, w, 144) == 1) {
                // A player within 144 sends the door back by one step, in both the wall angle and
                // the sweep, so the two stay in agreement.
                st.temp[2] -= step;
                st.temp[4] -= step;
                st.temp[5] = 8;
                stepandplace(i);
                return;
            }
    }
    st.temp[2] += step;
    st.temp[4] += step;
    stepandplace(i);
    if (st.temp[4] < -510 || st.temp[4] > 511) {
        st.temp[4] = 0;
        // The last step can overshoot, so the angle is rounded down to a multiple of 256: 517
        // becomes 512 and -510 becomes -512. The walls are then set once more to show the rounded
        // angle.
        st.temp[2] &= ~0xff;
        stepandplace(i);
    }
}

// Kind 15: a door sliding along its angle.
void slidingdoor(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    if (st.temp[4] == 0) return;
    // The speed is 16 in both directions; which way the door slides depends on ang alone.
    s.velx = 16;
    if (st.temp[4] == 1) {
        // temp[3] counts the steps the door is out, so closing takes as many as opening did. A
        // vely of 256 allows 32 steps of 16, or 512 units.
        if (st.temp[3] >= (s.vely >> 3)) {
            st.temp[4] = 0;
            playsectorsound(s.sector, i);
            return;
        }
        st.temp[3]++;
    } else {
        if (st.temp[3] < 1) {
            st.temp[4] = 0;
            playsectorsound(s.sector, i);
            return;
        }
        st.temp[3]--;
    }
    stepandplace(i);
}

// Kind 16: a reactor sector whose ceiling pumps while its core stands.
void reactor(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    sectorrecord& sec = sectors[s.sector];
    st.temp[2] += 32;
    // shade holds the direction of the pump. A ceiling that has passed below the floor turns to
    // rising, and one that has risen above temp[3] turns to falling.
    if (sec.floorheight < sec.ceilingheight) {
        s.shade = 0;
    } else if (sec.ceilingheight < st.temp[3]) {
        bool core = false;
        for (int32_t k = firstinsector[s.sector]; k >= 0; k = nextinsector[k])
            if (sprites[k].picnum == 1088 || sprites[k].picnum == 578) core = true;
        // The core is looked for only at the top of the stroke, so a reactor that loses it still
        // finishes the way up before its effector goes.
        if (!core) {
            deleteobject(i);
            return;
        }
        s.shade = 1;
    }
    // Falling, at 1024 a tic, is twice as fast as rising.
    sec.ceilingheight += s.shade ? 1024 : -512;
    stepandplace(i);
}

// Kind 17: an elevator car that hands its contents on at the transfer height.
void transportelevator(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    sectorrecord& sec = sectors[s.sector];
    // temp[0] is the direction: 1 goes down, -1 up and 0 stands. With a vely of 64 the car moves
    // 256 a tic.
    int32_t dz = st.temp[0] * s.vely * 4;
    sec.ceilingheight += dz;
    sec.floorheight += dz;
    for (int32_t k = firstinsector[s.sector]; k >= 0; k = nextinsector[k]) {
        spriterecord& o = sprites[k];
        int32_t p = o.status == STAT_PLAYER && o.usertag > 0 ? spriteplayer(k) : -1;
        if (p >= 0) {
            gameplayer& pl = gameplayers[p];
            // For a lone player prevz keeps the height before the step; in multiplayer it takes
            // the new one.
            if (!multiplayer()) pl.prevz = pl.z;
            pl.z += dz;
            pl.floorheight += dz;
            pl.ceilingheight += dz;
            if (multiplayer()) pl.prevz = pl.z;
        }
        if (o.status != STAT_EFFECTOR) {
            spritestates[k].prevz = o.z;
            o.z += dz;
        }
        // The cached planes are refreshed even while the car stands, since the early return comes
        // only after this loop.
        spritestates[k].floorz = sec.floorheight;
        spritestates[k].ceilingz = sec.ceilingheight;
    }
    if (st.temp[0] == 0) return;
    int32_t gap = sec.floorheight - st.temp[2];
    if (gap < 0) gap = -gap;
    if (gap <= s.vely) {
        startelevatortransport(i, 0);
        return;
    }
    // temp[1] arms one transfer per ride. It is cleared before the target is sought, so a ride
    // without a partner shaft does not search again.
    if (!st.temp[1]) return;
    // Going down, the ceiling must have reached temp[4]; going up, the floor must have reached
    // temp[3].
    bool passed = st.temp[0] > 0 ? sec.ceilingheight >= st.temp[4] : sec.floorheight <= st.temp[3];
    if (!passed) return;
    st.temp[1] = 0;
    int32_t target = -1;
    // Floors are numbered by the sector's hitag, rising upwards. From a sector with 3, going down
    // looks for 2 and going up looks for 4, among shafts with the same effector hitag.
    for (int32_t k = firstinstatus[STAT_EFFECTOR]; k >= 0; k = nextinwalk(nextinstatus[k], STAT_EFFECTOR))
        if (k != i && sprites[k].lotag == 17 && sprites[k].hitag == s.hitag &&
            sectors[sprites[k].sector].hitag == sec.hitag - st.temp[0]) {
            target = k;
            break;
        }
    if (target < 0) return;
    const spriterecord& te = sprites[target];
    const sectorrecord& ts = sectors[te.sector];
    // The offset between the two effectors is added to the contents, so the place of things within
    // the car is kept as long as both effectors sit alike in their shafts.
    int32_t ox = te.x - s.x, oy = te.y - s.y;
    for (int32_t k = firstinsector[s.sector]; k >= 0;) {
        int32_t next = nextinsector[k];
        spriterecord& o = sprites[k];
        if (o.status == STAT_EFFECTOR) {
            k = next;
            continue;
        }
        int32_t p = o.status == STAT_PLAYER && o.usertag > 0 ? spriteplayer(k) : -1;
        if (p >= 0) {
            gameplayer& pl = gameplayers[p];
            // The height above the floor is kept instead of z itself, because the two cars may be
            // at different heights.
            int32_t h = pl.z - sec.floorheight;
            pl.x += ox, pl.y += oy, pl.lastx += ox, pl.lasty += oy;
            pl.safex = pl.x, pl.safey = pl.y;
            pl.z = ts.floorheight + h;
            pl.prevz = pl.z;
            pl.floorheight = ts.floorheight;
            pl.ceilingheight = ts.ceilingheight;
            pl.bobcounter = 0;
            pl.sector = te.sector;
        }
        int32_t h = o.z - sec.floorheight;
        o.x += ox, o.y += oy, o.z = ts.floorheight + h;
        spritestate& os = spritestates[k];
        // Old and new place are made equal, so the jump is not taken for a movement across the
        // map.
        os.prevx = o.x, os.prevy = o.y, os.prevz = o.z;
        os.floorz = ts.floorheight, os.ceilingz = ts.ceilingheight;
        movespritesector(k, te.sector);
        k = next;
    }
}

// Kind 26: an escalator whose floor steps eight times and starts again.
void escalator(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    sectorrecord& sec = sectors[s.sector];
    s.shade = int8_t(s.shade + 1);
    s.velx = 32;
    int32_t dx = (32 * cosine(s.ang)) >> 14, dy = (32 * sine(s.ang)) >> 14;
    // shade counts the steps. The floor moves by velz seven times and the eighth tic takes back 7
    // * velz: with velz -256 it rises 1792 and drops 1792, so nothing is left over.
    if (s.shade < 8) {
        sec.floorheight += s.velz;
    } else {
        s.shade = 0;
        // The effector returns to its starting point, and stepandplace then moves it one step on
        // from there.
        s.x = st.temp[3], s.y = st.temp[4];
        sec.floorheight -= 7 * s.velz;
    }
    for (int32_t k = firstinsector[s.sector]; k >= 0;) {
        int32_t next = nextinsector[k];
        spriterecord& o = sprites[k];
        if (o.status != STAT_EFFECTOR && o.status != STAT_PLAYER) {
            spritestates[k].prevx = o.x, spritestates[k].prevy = o.y;
            // Sprites gain velz on the eighth tic too, so they keep climbing while the floor
            // beneath them jumps back.
            placesprite(k, o.x + dx, o.y + dy, o.z + s.velz);
        }
        k = next;
    }
    for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p)) {
        gameplayer& pl = gameplayers[p];
        if (pl.sector != s.sector || !pl.onground) continue;
        // The push goes into this machine's next local input, which carries
        // it to every machine: input state, left out of the world-state hash.
        if (p == localplayer) conveyorpushx += 32 * dx, conveyorpushy += 32 * dy;
        pl.z += s.velz;
    }
    stepandplace(i);
}

// Kind 30: a train shuttling between two locators.
void twowaytrain(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    if (s.parent == -1) {
        // The target number flips between 0 and 1. If no locator is found the parent stays -1, and
        // the next tic tries the other end.
        st.temp[3] = 1 - st.temp[3];
        s.parent = int16_t(findlocator(st.temp[3], st.temp[0]));
    }
    if (!validsprite(s.parent)) {
        s.parent = -1;
        return;
    }
    if (st.temp[4] == 1) {
        // Braking from 256 by 16 a tic covers 240 + 224 + ... + 16 = 1920 units, which is why it
        // begins at 1919 and ends close to the locator.
        if (spritedistance2d(s.parent, i) > 1919) {
            // Speed 0 here means departure, so the activators of the end being left fire. With
            // hitag 10 and locator 1 ahead, that is 10 now and 11 on arrival.
            if (s.velx == 0) triggeractivators(s.hitag + (1 - st.temp[3]), -1);
            if (s.velx < 256) s.velx = int16_t(std::min(256, s.velx + 16));
        } else {
            st.temp[4] = 2;
        }
    }
    if (st.temp[4] == 2) {
        const spriterecord& loc = sprites[s.parent];
        int32_t dx = loc.x - s.x, dy = loc.y - s.y;
        if (dx < 0) dx = -dx;
        if (dy < 0) dy = -dy;
        // An estimate of the distance without a square root: the longer side plus half the
        // shorter. 100 by 40 gives 120, which is inside 128 and stops the train at once.
        int32_t approx = dx > dy ? dx + (dy >> 1) : dy + (dx >> 1);
        if (approx <= 128) s.velx = 0;
        if (s.velx > 0) s.velx = int16_t(std::max(0, s.velx - 16));
        if (s.velx == 0) {
            triggeractivators(st.temp[3] + s.hitag, -1);
            // Only the heading is reversed. temp[2] stays as it is, so the train goes back without
            // its walls turning round.
            s.ang = int16_t(s.ang + 1024);
            s.parent = -1;
            st.temp[4] = 0;
            toggleforcefieldwalls(i, s.hitag);
            for (int32_t k = firstinsector[s.sector]; k >= 0; k = nextinsector[k])
                if (sprites[k].picnum != 1 && sprites[k].picnum != 6)
                    spritestates[k].prevx = sprites[k].x, spritestates[k].prevy = sprites[k].y;
        }
    }
    if (s.velx == 0) return;
    int32_t dx = (s.velx * cosine(s.ang)) >> 14, dy = (s.velx * sine(s.ang)) >> 14;
    if (lowsector(s.sector) && !gamesettings.clipoff) runover(i, false);
    for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p)) {
        gameplayer& pl = gameplayers[p];
        if (p < MAXPLAYERSTARTS && playerstarts[p].sector == s.sector) playerstarts[p].x += dx, playerstarts[p].y += dy;
        if (!validsprite(pl.playersprite) || sprites[pl.playersprite].sector != s.sector) continue;
        pl.x += dx, pl.y += dy, pl.lastx += dx, pl.lasty += dy;
        if (multiplayer()) pl.safex = pl.x, pl.safey = pl.y;
    }
    for (int32_t k = firstinsector[s.sector]; k >= 0;) {
        int32_t next = nextinsector[k];
        spriterecord& o = sprites[k];
        // Unlike in subwaytrain, player sprites are moved here with the rest, so the player loop
        // above changes only the player records.
        if (o.picnum != 1 && o.picnum != 6) {
            spritestate& os = spritestates[k];
            if (!multiplayer()) os.prevx = o.x, os.prevy = o.y;
            o.x += dx, o.y += dy;
            if (multiplayer()) os.prevx = o.x, os.prevy = o.y;
        }
        k = next;
    }
    stepandplace(i);
    if (lowsector(s.sector)) {
        if (!gamesettings.clipoff) runover(i, true);
        crushenemies(i, 24, true);
    }
}

}  // namespace

// Wall k uses slot temp[1] + k of the point tables, which hold offsets from the effector at turn
// 0. Walls are rebuilt from those offsets and not from their current places, so rounding does not
// build up. The effector's x and y are written directly, so callers that need it linked to the
// right sector place it afterwards.
void stepmovingsector(int32_t i) {
    spriterecord& s = sprites[i];
    const spritestate& st = spritestates[i];
    s.x += (s.velx * cosine(s.ang)) >> 14;
    s.y += (s.velx * sine(s.ang)) >> 14;
    if (!validsector(s.sector)) return;
    const sectorrecord& sec = sectors[s.sector];
    int32_t turn = st.temp[2] & 2047;
    for (int32_t k = 0; k < sec.wallsinsector; k++) {
        // Only slots inside the point tables move a wall.
        int32_t slot = st.temp[1] + k;
        if (slot < 0 || slot >= MAXMOVINGSECTORPOINTS) break;
        int32_t rx, ry;
        rotatexy(0, 0, movingsectorpointx[slot], movingsectorpointy[slot], turn, &rx, &ry);
        movewallpoint(sec.firstwall + k, s.x + rx, s.y + ry);
    }
}

void updatesectoreffectors() {
    // The escalators add to these during the walk, so the push of the last tic has to be cleared
    // first.
    conveyorpushx = conveyorpushy = 0;
    for (int32_t i = firstinstatus[STAT_EFFECTOR], next; i >= 0; i = nextinwalk(next, STAT_EFFECTOR)) {
        // Read before the routine runs, since the routine may take this effector off the list.
        next = nextinstatus[i];
        // The routines index sectors with this number unchecked, so the test has to stay in front
        // of them.
        if (validsector(sprites[i].sector)) {
            switch (sprites[i].lotag) {
                case 0: rotatingsector(i); break;
                case 1: pivot(i); break;
                case 2: earthquake(i); break;
                case 5: huntingsector(i); break;
                case 6:
                case 14: subwaytrain(i); break;
                case 11: swingingdoor(i); break;
                case 15: slidingdoor(i); break;
                case 16: reactor(i); break;
                case 17: transportelevator(i); break;
                case 26: escalator(i); break;
                case 30: twowaytrain(i); break;
                default: runeffectorkind(i); break;
            }
        }
    }
    for (int32_t i = firstinstatus[STAT_EFFECTOR]; i >= 0; i = nextinwalk(nextinstatus[i], STAT_EFFECTOR)) {
        if (sprites[i].lotag != 29 || !validsector(sprites[i].sector)) continue;
        const sectorrecord& sec = sectors[sprites[i].sector];
        if (sec.wallsinsector != 4) continue;
        // The third wall serves twice: the sector beyond it gives the height and its first point
        // gives the place where the floor must meet that height.
        const wallrecord& w = walls[sec.firstwall + 2];
        // A wave sector without a neighbour beyond its third wall stays flat.
        if (!validsector(w.othersector)) continue;
        tiltfloorto(sprites[i].sector, w.x, w.y, sectors[w.othersector].floorheight);
    }
}

void alignlinkedsectorheights() {
    for (int32_t i = firstinstatus[STAT_EFFECTOR]; i >= 0; i = nextinwalk(nextinstatus[i], STAT_EFFECTOR)) {
        // A shade above 16 marks the shaft whose heights are copied to the others with its hitag.
        if (sprites[i].lotag != 17 || sprites[i].shade <= 16 || !validsector(sprites[i].sector)) continue;
        const sectorrecord& from = sectors[sprites[i].sector];
        for (int32_t k = firstinstatus[STAT_EFFECTOR]; k >= 0; k = nextinwalk(nextinstatus[k], STAT_EFFECTOR)) {
            if (k == i || sprites[k].lotag != 17 || sprites[k].hitag != sprites[i].hitag) continue;
            if (!validsector(sprites[k].sector)) continue;
            sectors[sprites[k].sector].floorheight = from.floorheight;
            sectors[sprites[k].sector].ceilingheight = from.ceilingheight;
        }
    }
}
