// Lights, floor and ceiling movers, bridges, conveyors, pistons, lightning,
// waves, shooters, glass cracks and burning sectors.
#include "world/effectorkinds.h"

#include <algorithm>

#include "engine/geometry.h"
#include "engine/trace.h"
#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/gamesound.h"
#include "game/levelsetup.h"
#include "game/scriptinterp.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "game/tics.h"
#include "game/worldtic.h"
#include "world/debris.h"
#include "world/effectors.h"
#include "world/effects.h"
#include "world/motion.h"
#include "world/players.h"
#include "world/sectors.h"
#include "world/spawn.h"
#include "world/switches.h"
#include "world/viewstate.h"

using namespace effector;

namespace {

// The wall and, when it is two-sided in that way, the wall beyond it.
template <class F>
void wallandfarside(int32_t w, F&& f) {
    f(walls[w]);
    if ((walls[w].cstat & 2) && walls[w].otherwall >= 0 && walls[w].otherwall < wallcount) f(walls[walls[w].otherwall]);
}

// Walls with hitag 1 keep their own look. The test is on the near wall only, so the far side of a
// lit wall is changed whatever its own hitag says.
template <class F>
void litwalls(int32_t sector, F&& f) {
    const sectorrecord& sec = sectors[sector];
    for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallsinsector; w++)
        if (walls[w].hitag != 1) wallandfarside(w, f);
}

// The flicker value of a light; a tag of -1 divides by one.
int32_t flicker(const spriterecord& s) {
    // With hitag 3 the divisor is 4: a ticrandom of 130 gives 32 & 31 = 0, one of 100 gives 25.
    // The lights take results below 4 as the flicker phase. Reading ticrandom instead of rnd()
    // keeps them from using up random draws.
    int32_t d = s.hitag + 1;
    if (d == 0) d = 1;
    return (ticrandom / d) & 31;
}

bool ceilingmoving(int32_t sector) { return findsectoranimation(sectoranimcode(sector, ANIM_CEILING)) >= 0; }

// Draws come from one engine sequence, so adding, dropping or reordering a call here changes what
// later callers get.
int32_t rnd() { return enginerandom(); }

// Moves a value towards the goal by step, set exactly when within it.
bool approach(int32_t& v, int32_t goal, int32_t step) {
    // From 100 to 130 by 16 the first call gives 116, and the second finds the goal within 16,
    // sets 130 and returns true. The step must not be negative, and a step of zero finishes only
    // when the value is already at the goal.
    if (v < goal - step)
        v += step;
    else if (v > goal + step)
        v -= step;
    else {
        v = goal;
        return true;
    }
    return false;
}

int8_t clampshade(int32_t v, int32_t lo, int32_t hi) {
    // The lower bound is applied last, so it wins if the two bounds cross.
    if (v > hi) v = hi;
    if (v < lo) v = lo;
    return int8_t(v);
}

void shadewallsprites(int32_t sector, int32_t shade) {
    for (int32_t k = firstinsector[sector]; k >= 0; k = nextinsector[k])
        if (sprites[k].cstat & SPRITE_WALL) sprites[k].shade = int8_t(shade);
}

void light3(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    // The light runs only while temp4 is set; in light4 the same field means the reverse, one last
    // update and then deletion.
    if (!st.temp[4]) return;
    sectorrecord& sec = sectors[s.sector];
    int32_t shade;
    // A nonzero temp2 forces the steady look, with the effector's palette and the shade kept in
    // temp3, whatever the flicker value.
    if (flicker(s) >= 4 || st.temp[2]) {
        sec.ceilingpal = sec.floorpal = s.pal;
        shade = st.temp[3];
    } else {
        // The parent field holds two palettes here instead of a sprite number: 0x0203 means
        // palette 2 for the ceiling and 3 for the floor.
        sec.ceilingpal = uint8_t(uint16_t(s.parent) >> 8);
        sec.floorpal = uint8_t(s.parent & 0xff);
        shade = s.shade + (ticrandom & 15);
    }
    st.temp[0] = shade;
    sec.ceilingshade = sec.floorshade = int8_t(shade);
    litwalls(s.sector, [&](wallrecord& w) { w.shade = int8_t(shade); });
}

void light4(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    sectorrecord& sec = sectors[s.sector];
    uint8_t wallpal;
    // Two shades are worked out: temp0 for the walls and temp1 for floor, ceiling and wall
    // sprites. The flicker phase gives both the same value, up to 15 above the effector's shade;
    // the steady phase copies them from temp3 and temp2.
    if (flicker(s) < 4) {
        st.temp[0] = st.temp[1] = s.shade + (ticrandom & 15);
        sec.ceilingpal = uint8_t(uint16_t(s.parent) >> 8);
        sec.floorpal = wallpal = uint8_t(s.parent & 0xff);
    } else {
        st.temp[1] = st.temp[2];
        st.temp[0] = st.temp[3];
        sec.ceilingpal = sec.floorpal = wallpal = s.pal;
    }
    sec.ceilingshade = sec.floorshade = int8_t(st.temp[1]);
    // The palette goes to each wall of the sector, hitag 1 included, but not to far sides. The
    // shade below does the opposite: it skips hitag 1 and reaches across.
    for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallsinsector; w++) walls[w].pal = wallpal;
    litwalls(s.sector, [&](wallrecord& w) { w.shade = int8_t(st.temp[0]); });
    shadewallsprites(s.sector, st.temp[1]);
    // Deletion comes last because the steps above still read the sprite and its state.
    if (st.temp[4]) deleteobject(i);
}

// Kinds 8 and 9: the light of a door that opens or closes.
void doorlight(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    // Once temp4 is set the light no longer waits for a moving ceiling. It counts itself out: from
    // 1 it still shades for seven tics, then goes when the count reaches 9.
    if (st.temp[4]) {
        if (++st.temp[4] > 8) {
            deleteobject(i);
            return;
        }
    } else if (!ceilingmoving(s.sector)) {
        return;
    }
    // The step changes sign when the sector's high tag bit or temp4 is set (once, even if both
    // are) and again for kind 9. So a step of 3 stays 3 for kind 9 with the bit set, and is -3 for
    // kind 8.
    int32_t d = st.temp[3];
    if ((uint16_t(sectors[s.sector].lotag) & 0x8000) || st.temp[4]) d = -d;
    if (s.lotag == 9) d = -d;
    // This effector's step is applied to the sectors of all effectors with its kind and hitag,
    // itself included. The limits belong to the effector being visited: its shade below, and its
    // temp2, temp1 and temp0 above for walls, ceiling and floor.
    for (int32_t k = firstinstatus[STAT_EFFECTOR]; k >= 0; k = nextinstatus[k]) {
        const spriterecord& e = sprites[k];
        if (e.lotag != s.lotag || e.hitag != s.hitag || !validsector(e.sector)) continue;
        const spritestate& es = spritestates[k];
        sectorrecord& sec = sectors[e.sector];
        for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallsinsector; w++) {
            if (walls[w].hitag == 1) continue;
            int8_t v = clampshade(walls[w].shade + d, e.shade, es.temp[2]);
            walls[w].shade = v;
            // The far wall is given the near wall's result, not a step of its own, so both sides
            // end equal.
            int32_t o = walls[w].otherwall;
            if (o >= 0 && o < wallcount && walls[o].hitag != 1) walls[o].shade = v;
        }
        sec.ceilingshade = clampshade(sec.ceilingshade + d, e.shade, es.temp[1]);
        sec.floorshade = clampshade(sec.floorshade + d, e.shade, es.temp[0]);
    }
}

// Kind 12: a light switched on by a switch, restored by a second press.
void switchedlight(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    sectorrecord& sec = sectors[s.sector];
    // temp0 is the state: 0 idle, 1 brightening, 2 fully lit, 3 restore. Restoring resets the
    // palettes to 0, walls and floor to the shade in temp1 and the ceiling to temp2. A temp3 of 1
    // restores as well, then removes the effector.
    if (st.temp[0] == 3 || st.temp[3] == 1) {
        sec.floorpal = sec.ceilingpal = 0;
        litwalls(s.sector, [&](wallrecord& w) { w.shade = int8_t(st.temp[1]), w.pal = 0; });
        sec.floorshade = int8_t(st.temp[1]);
        sec.ceilingshade = int8_t(st.temp[2]);
        st.temp[0] = 0;
        shadewallsprites(s.sector, (sec.ceilingflags & 1) ? st.temp[2] : st.temp[1]);
        if (st.temp[3] == 1) {
            deleteobject(i);
            return;
        }
    }
    if (st.temp[0] == 1) {
        // Only the floor shade decides when to stop; ceiling and walls step down by the same 2.
        // With a target of 11 a floor at 16 goes 14, 12, 10, so it can end one past the target.
        if (s.shade < sec.floorshade) {
            sec.ceilingshade = int8_t(sec.ceilingshade - 2);
            sec.floorshade = int8_t(sec.floorshade - 2);
            sec.ceilingpal = sec.floorpal = s.pal;
            litwalls(s.sector, [&](wallrecord& w) { w.shade = int8_t(w.shade - 2), w.pal = s.pal; });
        } else {
            st.temp[0] = 2;
        }
        shadewallsprites(s.sector, (sec.ceilingflags & 1) ? sec.ceilingshade : sec.floorshade);
    }
}

// Kind 10: closes its door after hitag tics open.
void autocloser(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    const sectorrecord& sec = sectors[s.sector];
    int32_t kind = sec.lotag & 0xff, whole = uint16_t(sec.lotag);
    // Heights grow downwards, so a ceiling value below the floor's means a gap. Sector kind 23 is
    // not judged by its gap: it counts as open only when the whole tag is 0x8017, which is kind 23
    // with the high bit. Kind 27 counts as open at all times.
    bool open = kind == 27 || (sec.ceilingheight < sec.floorheight && kind != 23) || whole == 0x8017;
    if (!open) {
        st.temp[0] = 0;
        return;
    }
    // A player sprite in the sector holds the count where it is, without resetting it. Kind 27 and
    // the whole tags 0, 30 and 31 are not held up this way.
    if (kind != 27 && whole != 0 && whole != 30 && whole != 31)
        for (int32_t k = firstinstatus[STAT_PLAYER]; k >= 0; k = nextinstatus[k])
            if (sprites[k].sector == s.sector) return;
    // With hitag 5 the count rises for five tics and the door is worked on the sixth.
    if (st.temp[0] < s.hitag) {
        st.temp[0]++;
        return;
    }
    // The count stays full while the ceiling is still moving, so the attempt is repeated each tic
    // until the animation has ended.
    if ((whole == 20 || whole == 21 || whole == 22 || whole == 26) && ceilingmoving(s.sector)) return;
    actuatesectororactivators(s.sector, i);
    st.temp[0] = 0;
}

// Kind 13: a plane opened by an explosion.
void explosionplane(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    if (!st.temp[2]) return;
    sectorrecord& sec = sectors[s.sector];
    // The added 1 keeps the planes moving even when vely is 0.
    int32_t v = s.vely * 32 + 1;
    // An angle of 512 moves a single plane, the ceiling if parent is nonzero and the floor
    // otherwise; other angles move both. The results of approach are ignored, since the counter in
    // temp2 ends the effector, not arrival.
    if (s.ang != 512) {
        approach(sec.floorheight, st.temp[1], v);
        approach(sec.ceilingheight, st.temp[0], v);
    } else if (s.parent) {
        approach(sec.ceilingheight, st.temp[0], v);
    } else {
        approach(sec.floorheight, st.temp[1], v);
    }
    // Setting temp3 to 2 makes this happen once; a second pass would toggle the ceiling bit back.
    if (st.temp[3] == 1) {
        sec.ceilingflags ^= 1;
        st.temp[3] = 2;
        if (s.ang == 512) {
            for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallsinsector; w++) walls[w].shade = s.shade;
            sec.floorshade = s.shade;
            // A map without a sky keeps this ceiling's own picture.
            if (validsector(firstskysector)) {
                sec.ceilingpic = sectors[firstskysector].ceilingpic;
                sec.ceilingshade = sectors[firstskysector].ceilingshade;
            }
        }
    }
    st.temp[2]++;
    if (st.temp[2] > 256) {
        deleteobject(i);
        return;
    }
    // Started from 1, the counter reaches 4 on the third tic, so the rubble comes once, shortly
    // after the planes begin to move.
    if (st.temp[2] == 4 && s.ang != 512) throwrubble(i, 7);
}

// Carries the sprites resting in a sector and its grounded players by dz.
void carryresting(int32_t sector, int32_t dz, int32_t floor) {
    for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p))
        if (gameplayers[p].sector == sector && gameplayers[p].onground) gameplayers[p].z += dz;
    for (int32_t k = firstinsector[sector]; k >= 0; k = nextinsector[k]) {
        spriterecord& o = sprites[k];
        // Effectors, projectiles and sprites with vertical speed are left alone. For the rest
        // prevz is set to the new height, so no vertical difference remains from the carry.
        if (o.status == STAT_EFFECTOR || o.status == STAT_PROJECTILE || o.velz != 0) continue;
        o.z += dz;
        spritestates[k].prevz = o.z;
        spritestates[k].floorz = floor;
    }
}

// Kind 18: a plane moved in steps by activators.
void steppedmover(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    if (!st.temp[0]) return;
    sectorrecord& sec = sectors[s.sector];
    int32_t speed = sec.usertag;
    bool ceiling = s.ang == 512;
    // A nonzero palette field sends the plane to the height in temp1, zero sends it to the
    // effector's own height.
    int32_t goal = s.pal ? st.temp[1] : s.z;
    int32_t& plane = ceiling ? sec.ceilingheight : sec.floorheight;
    // The old height is needed because approach may snap to the goal: the last move can be shorter
    // than the speed, and what rests on the floor must be carried by the real distance.
    int32_t before = plane;
    bool done = approach(plane, goal, speed);
    if (!ceiling) carryresting(s.sector, plane - before, plane);
    if (done) {
        deleteobject(i);
        return;
    }
    // One activation moves the plane for hitag tics and then clears temp0, so with hitag 3 and
    // speed 256 it travels 768. Reaching the goal deletes the effector instead.
    if (++st.temp[2] >= s.hitag) st.temp[0] = st.temp[2] = 0;
}

// Kind 19: waits for an explosion, then starts its rotations and closes.
void explosiontrigger(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    sectorrecord& sec = sectors[s.sector];
    if (st.temp[0] == 0) {
        if (findexplosioninsector(s.sector) < 0) return;
        // The local player's quote: view state (the quote fields are left out
        // of the world-state hash).
        if (localplayer >= 0 && localplayer < MAXPLAYERS) showplayerquote(8, &gameplayers[localplayer]);
        for (int32_t k = firstinstatus[STAT_EFFECTOR]; k >= 0; k = nextinstatus[k]) {
            spriterecord& e = sprites[k];
            if (e.hitag != s.hitag) continue;
            if (e.lotag == 0 && validsprite(e.parent) && validsector(e.sector)) {
                sectorrecord& es = sectors[e.sector];
                es.ceilingshade = es.floorshade = sprites[e.parent].shade;
                es.ceilingpal = es.floorpal = sprites[e.parent].pal;
            } else if ((e.lotag == 1 || e.lotag == 12 || e.lotag == 19) && spritestates[k].temp[0] == 0) {
                spritestates[k].temp[0] = 1;
                e.parent = int16_t(i);
            }
        }
        return;
    }
    // State 1 lasts one tic. Walls with mask picture 230 lose it on both sides; the mask 0xae
    // clears bits 0, 4 and 6 and everything above bit 7.
    if (st.temp[0] == 1) {
        st.temp[0] = 2;
        for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallsinsector; w++)
            if (walls[w].maskpicnum == 230)
                wallandfarside(w, [](wallrecord& x) { x.cstat &= 0xae, x.maskpicnum = 0; });
    }
    if (sec.ceilingheight < sec.floorheight) {
        // The ceiling comes down by vely a tic and is stopped at the floor. The code below runs
        // only on the tic they meet, or at once if the sector was already shut.
        sec.ceilingheight = std::min(sec.ceilingheight + s.vely, sec.floorheight);
        if (sec.ceilingheight < sec.floorheight) return;
    }
    sec.ceilingheight = sec.floorheight;
    for (int32_t k = firstinstatus[STAT_EFFECTOR]; k >= 0; k = nextinstatus[k]) {
        spriterecord& e = sprites[k];
        if (e.lotag != 0 || e.hitag != s.hitag || !validsprite(e.parent) || !validsector(e.sector)) continue;
        const spriterecord& pv = sprites[e.parent];
        if (validsector(pv.sector)) {
            sectorrecord& es = sectors[e.sector];
            es.ceilingshade = es.floorshade = sectors[pv.sector].floorshade;
            es.ceilingpal = es.floorpal = sectors[pv.sector].floorpal;
        }
        // The parent sprite is put into state 2 even when its sector is not valid; only the
        // copying of the floor's look needs that sector.
        spritestates[e.parent].temp[0] = 2;
    }
    deleteobject(i);
}

// Kind 20: a bridge whose two walls slide out and back.
void bridge(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    if (st.temp[0] == 0) return;
    sectorrecord& sec = sectors[s.sector];
    s.velx = st.temp[0] == 1 ? 8 : -8;
    // The cosine is scaled by 16384, so at angle 0 a speed of 8 gives a step of exactly 8 along x.
    int32_t dx = (s.velx * cosine(s.ang)) >> 14, dy = (s.velx * sine(s.ang)) >> 14;
    // The travel keeps the refused step, so a run back ends where the run
    // out began.
    st.temp[3] += s.velx;
    // With vely 1024 the moves run from 8 to 1016, which is 127 steps, and the step to 1024 is
    // refused but counted. The way back again makes 127 steps, from 1016 to 8, and refuses the one
    // to 0.
    if (st.temp[3] <= 0 || (st.temp[3] & ~63) >= (s.vely & ~63)) {
        st.temp[0] = 0;
        playsectorsound(s.sector, i);
        return;
    }
    s.x += dx, s.y += dy;
    for (int32_t k = firstinsector[s.sector]; k >= 0;) {
        // The next index is read first, because placing the sprite may take it out of this
        // sector's list.
        int32_t next = nextinsector[k];
        spriterecord& o = sprites[k];
        if (o.status != STAT_EFFECTOR && o.velz == 0) {
            placesprite(k, o.x + dx, o.y + dy, o.z);
            if (o.status == STAT_DORMANT && (sectors[s.sector].floorflags & 2)) applyactorgravity(k);
        }
        k = next;
    }
    for (int32_t w : {st.temp[1], st.temp[2]})
        if (w >= 0 && w < wallcount) movewallpoint(w, walls[w].x + dx, walls[w].y + dy);
    for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p)) {
        gameplayer& pl = gameplayers[p];
        if (pl.sector != s.sector || !pl.onground) continue;
        pl.x += dx, pl.y += dy;
        if (validsprite(pl.playersprite)) placesprite(pl.playersprite, pl.x, pl.y, pl.z + 9728);
    }
    // The pictures shift one pan unit against each 8 units of travel, wrapping within a byte.
    sec.floorpanx = uint8_t(sec.floorpanx - (dx >> 3)), sec.floorpany = uint8_t(sec.floorpany - (dy >> 3));
    sec.ceilingpanx = uint8_t(sec.ceilingpanx - (dx >> 3)), sec.ceilingpany = uint8_t(sec.ceilingpany - (dy >> 3));
}

// Kind 21: a plane dropping to the effector's height.
void droppingfloor(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    if (!st.temp[0]) return;
    sectorrecord& sec = sectors[s.sector];
    int32_t& plane = s.ang == 1536 ? sec.ceilingheight : sec.floorheight;
    // The speed is worked out once, from the side on which the plane starts, and before the delay
    // in the sector's usertag is counted down.
    if (st.temp[0] == 1) {
        st.temp[0] = 2;
        s.velz = int16_t(sign(s.z - plane) * (s.vely * 16));
    }
    if (sec.usertag) {
        sec.usertag--;
        return;
    }
    plane += s.velz;
    // Arrival is a window of less than 1024 on either side. A step below 2048 cannot jump over it,
    // so vely should stay at 127 or less.
    if (std::abs(plane - s.z) < 1024) {
        plane = s.z;
        deleteobject(i);
    }
}

// Kind 24 and 34: a conveyor floor.
bool conveyorspared(const spriterecord& o) {
    int32_t t = o.picnum;
    return (t >= 634 && t <= 637) || (t >= 4525 && t <= 4528) || (t >= 1222 && t <= 1225);
}
bool conveyorshrinks(int32_t t) {
    return t == 550 || (t >= 672 && t <= 674) || t == 952 || t == 1226 || (t >= 2296 && t <= 2299) || t == 4389;
}

void conveyor(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    if (st.temp[4]) return;
    sectorrecord& sec = sectors[s.sector];
    int32_t v = s.vely;
    // The shift of 18 takes off the cosine's 14 bits and divides by 16. At angle 0 a vely of 1024
    // gives dx 64: sprites move 16 a tic, the local player's push grows by 512 and the floor
    // picture pans by 8.
    int32_t dx = (v * cosine(s.ang)) >> 18, dy = (v * sine(s.ang)) >> 18;
    for (int32_t k = firstinsector[s.sector]; k >= 0;) {
        int32_t next = nextinsector[k];
        spriterecord& o = sprites[k];
        // Sprites moving upwards are left alone. Of the others, some effect tiles are scaled to
        // nothing, 2567 and a static 2566 stay put, and only listed statuses less than 4096 above
        // the floor are carried.
        if (o.velz >= 0) {
            if (o.status == STAT_EFFECT && conveyorshrinks(o.picnum)) {
                o.scalex = o.scaley = 0;
            } else if (o.picnum == 2567 || (o.status == STAT_STATIC && o.picnum == 2566)) {
            } else if (o.status == STAT_DORMANT) {
                // Dormant actors stay put on the belt, but do not hang over a slope.
                if (sec.floorflags & 2) applyactorgravity(k);
            } else if ((o.status == STAT_DEFAULT || o.status == STAT_ACTOR || o.status == STAT_EFFECT ||
                        o.status == STAT_STATIC) &&
                       !conveyorspared(o) && !isswitchtile(k) && sec.floorheight - o.z < 4096) {
                // The old position is stored before the move, so the step remains visible as a
                // difference from prevx and prevy.
                spritestates[k].prevx = o.x, spritestates[k].prevy = o.y;
                placesprite(k, o.x + (dx >> 2), o.y + (dy >> 2), o.z);
            }
        }
        k = next;
    }
    // The push goes into this machine's next local input, which carries it
    // to every machine: input state, left out of the world-state hash.
    if (localplayer >= 0 && localplayer < MAXPLAYERS) {
        const gameplayer& pl = gameplayers[localplayer];
        if (pl.sector == s.sector && pl.onground && std::abs(pl.z - sec.floorheight) < 12032)
            conveyorpushx += 8 * dx, conveyorpushy += 8 * dy;
    }
    sec.floorpanx = uint8_t(sec.floorpanx + (v >> 7));
}

// Kind 25: a piston ceiling pounding between its top and the floor.
void piston(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    if (!st.temp[4]) return;
    sectorrecord& sec = sectors[s.sector];
    // The shade field is the direction: 1 lowers the ceiling, 0 raises it. The top is tested
    // second, so it wins if the ceiling is at both ends at once. temp3 holds the top height.
    if (sec.ceilingheight >= sec.floorheight) s.shade = 0;
    if (sec.ceilingheight <= st.temp[3]) s.shade = 1;
    int32_t step = s.vely * 16;
    if (s.shade)
        sec.ceilingheight = std::min(sec.ceilingheight + step, sec.floorheight);
    else
        sec.ceilingheight = std::max(sec.ceilingheight - step, st.temp[3]);
}

void waves(int32_t i) {
    spriterecord& s = sprites[i];
    // The phase advances 64 of the 2048 units in a circle, so a wave takes 32 tics. The floor is
    // set from the effector's height each time, not added to, so rounding does not build up.
    s.hitag = int16_t(s.hitag + 64);
    sectors[s.sector].floorheight = s.z + ((s.vely * sine(s.hitag)) >> 12);
}

// Kind 31: the floor riser.
void floorriser(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    if (st.temp[0] != 1) return;
    if (st.temp[3] > 0) {
        st.temp[3]--;
        return;
    }
    sectorrecord& sec = sectors[s.sector];
    bool swap = s.ang == 1536;
    // With temp2 at 1 the goal is the effector's height, with 0 it is temp1; an angle of 1536
    // swaps the two.
    int32_t goal = (st.temp[2] == 1) != swap ? s.z : st.temp[1];
    int32_t step;
    if (st.temp[2] == 0 && !swap)
        step = -sign(s.z - st.temp[1]) * s.vely;
    else
        step = sign(goal - sec.floorheight) * s.vely;
    // Arrival means being less than one step away. Only a run with temp2 at 1 then sets the exact
    // height. The flag flips for the next run, and temp3 is loaded with hitag tics to wait before
    // that run moves.
    if (std::abs(sec.floorheight - goal) < s.vely) {
        if (st.temp[2] == 1) sec.floorheight = goal;
        playsectorsound(s.sector, i);
        st.temp[0] = 0;
        st.temp[2] = st.temp[2] ? 0 : 1;
        st.temp[3] = s.hitag;
        return;
    }
    sec.floorheight += step;
    for (int32_t k = firstinsector[s.sector]; k >= 0; k = nextinsector[k]) {
        spriterecord& o = sprites[k];
        // Players are found through their own sprites in this sector's list, unlike carryresting,
        // which walks the players themselves.
        int32_t p = spriteplayer(k);
        if (p >= 0 && gameplayers[p].onground) gameplayers[p].z += step;
        if (o.velz == 0 && o.status != STAT_EFFECTOR && o.status != STAT_PROJECTILE) {
            o.z += step;
            spritestates[k].prevz = o.z;
            spritestates[k].floorz = sec.floorheight;
        }
    }
}

// Kind 32: the ceiling riser.
void ceilingriser(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    if (st.temp[0] != 1) return;
    sectorrecord& sec = sectors[s.sector];
    bool swap = s.ang == 1536;
    int32_t goal = (st.temp[2] == 1) != swap ? s.z : st.temp[1];
    // Arrival is twice the step here, and the exact height is set except on the unswapped run
    // towards temp1. There is no wait between runs, and nothing is carried.
    if (std::abs(sec.ceilingheight - goal) < 2 * s.vely) {
        if (!(st.temp[2] == 0 && !swap)) sec.ceilingheight = goal;
        playsectorsound(s.sector, i);
        st.temp[0] = 0;
        st.temp[2] = st.temp[2] == 1 ? 0 : st.temp[2] == 0 ? 1 : 0;
        return;
    }
    int32_t step = (st.temp[2] == 0 && !swap) ? -sign(s.z - st.temp[1]) * s.vely : sign(goal - sec.ceilingheight) * s.vely;
    sec.ceilingheight += step;
}

// Kind 35: a fire column under a pounding ceiling.
void firecolumn(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    sectorrecord& sec = sectors[s.sector];
    // Fire is thrown only while the ceiling is below the effector. The speed is drawn only if the
    // flame was made, so a failed spawn changes the number of random draws.
    if (sec.ceilingheight > s.z) {
        for (int32_t k = 0; k < 8; k++) {
            s.ang = int16_t(s.ang + (rnd() & 511));
            int32_t f = spawnobject(i, 2329);
            if (f >= 0) {
                sprites[f].velx = int16_t(96 + (rnd() & 127));
                movespriteforward(f, 65537);
                placesprite(f, sprites[f].x, sprites[f].y, sprites[f].z);
            }
            if (rnd() >= 0xef00) spawnobject(i, 1890);
        }
    }
    // In state 0 the ceiling sinks by vely and pushes the floor down ahead of it, until it is more
    // than 8192 below the effector. State 1 lifts it four times as fast to the height in temp4.
    if (st.temp[0] == 0) {
        sec.ceilingheight += s.vely;
        if (sec.floorheight < sec.ceilingheight) sec.floorheight = sec.ceilingheight;
        if (s.z + 8192 < sec.ceilingheight) st.temp[0] = 1;
    } else {
        sec.ceilingheight -= 4 * s.vely;
        if (sec.ceilingheight < st.temp[4]) {
            sec.ceilingheight = st.temp[4];
            st.temp[0] = 0;
        }
    }
}

// Kind 27: a camera of demo playback. Its hold counter, angle and horizon
// are view state (cameraviews), not the effector's temp0, ang and vely: it
// runs only while this machine records or plays a demo and only while the
// local player is the viewed one, so it differs between machines.
void democamera(int32_t i) {
    const spriterecord& s = sprites[i];
    cameraview& v = cameraviews[i];
    if (gamesettings.demostate == 0) return;
    v.prevang = v.ang;
    int32_t d = 0;
    int32_t p = nearestplayer(i, &d);
    if (p < 0 || p >= MAXPLAYERS) return;
    const gameplayer& pl = gameplayers[p];
    if (!validsprite(pl.playersprite) || sprites[pl.playersprite].usertag <= 0 || viewplayer != localplayer) return;
    bool playing = gamesettings.demostate == 2;
    // A negative hold counts up to 0, one a tic, and in playback keeps this camera chosen
    // meanwhile.
    if (v.hold < 0) {
        if (playing) gamesettings.democamerasprite = int16_t(i);
        v.hold++;
        return;
    }
    if (pl.viewsprite != -1) return;
    int32_t a = 0;
    if (lineofsight(s.x, s.y, s.z, s.sector, pl.x, pl.y, pl.z, pl.sector)) {
        if (d < s.hitag) {
            if (playing) gamesettings.democamerasprite = int16_t(i);
            // The value 999 marks a player being followed. The camera turns by an eighth of the
            // remaining angle each tic, and a player 2570 below it gives a horizon of 90.
            v.hold = 999;
            v.ang = int16_t(v.ang + (angledelta(v.ang, vectorangle(pl.x - s.x, pl.y - s.y)) >> 3));
            v.horizon = int16_t((s.z - pl.z) / 257 + 100);
            return;
        }
        // Losing a followed player starts a short hold, 10 tics when out of range and 20 when out
        // of sight. With no player followed, a stays 0 and nothing changes.
        if (v.hold == 999) a = -10;
    } else {
        v.ang = int16_t(vectorangle(pl.x - s.x, pl.y - s.y));
        if (v.hold == 999) a = -20;
    }
    if (a == 0) return;
    v.hold = gamesettings.democamerasprite == i ? 0 : a;
    if (playing) gamesettings.democamerasprite = int16_t(i);
}

// Kind 28: lightning with its thunder and bolts.
void lightning(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    if (st.temp[5] > 0) {
        st.temp[5]--;
        return;
    }
    // The flash level goes to the viewed player: view state, left out of the
    // world-state hash. The storm itself runs whoever is viewed.
    gameplayer* v = viewplayer >= 0 && viewplayer < MAXPLAYERS ? &gameplayers[viewplayer] : nullptr;
    if (st.temp[0] == 0) {
        int32_t d = 0;
        nearestplayer(i, &d);
        if (d < 15500) {
            st.temp[0] = 1;
            st.temp[2] = 0;
            st.temp[1] = 64 + (rnd() & 511);
        }
        return;
    }
    // For a length of 256 sound 351 plays at tic 32, the flashes run from 33 to 63, the bolts are
    // hidden at 64, sound 352 plays at 128 and the storm ends at 257. Lengths run from 64 to 575.
    int32_t t = ++st.temp[2], len = st.temp[1];
    if (t > len) {
        st.temp[0] = 0;
        if (v) v->flashlevel = defaultviewshade;
    } else if (t == len >> 1) {
        playspritesound(352, i);
    } else if (t == len >> 3) {
        playspritesound(351, i);
    } else if (t == len >> 2) {
        for (int32_t k = firstinstatus[STAT_DEFAULT]; k >= 0; k = nextinstatus[k])
            if (sprites[k].picnum == 4890 && sprites[k].hitag == s.hitag) sprites[k].cstat |= 0x8000;
    } else if (t > len >> 3 && t < len >> 2) {
        // The draw is made before the viewed player is looked at, so the random sequence stays the
        // same whoever is viewed.
        int32_t r = rnd();
        if (v && lineofsight(s.x, s.y, s.z, s.sector, v->x, v->y, v->z, v->sector))
            v->flashlevel = ((t & 1) && r >= 0x3f00) ? 0 : defaultviewshade;
        for (int32_t k = firstinstatus[STAT_DEFAULT]; k >= 0; k = nextinstatus[k]) {
            spriterecord& bolt = sprites[k];
            if (bolt.picnum != 4890 || bolt.hitag != s.hitag) continue;
            int32_t rb = rnd();
            // A bolt can show on odd tics only. The first one shown ends the loop, so bolts after
            // it draw no number and keep their state.
            if ((t & 1) && rb >= 0xdf00) {
                bolt.cstat &= 0x7fff;
                spawnobject(k, 2329);
                int32_t pd = 0;
                // The player is the one nearest to the effector, but the distance that counts is
                // the one to the bolt. A hit takes 8 to 15 off the sprite's usertag.
                int32_t p = nearestplayer(i, &pd);
                if (p >= 0 && p < MAXPLAYERS && validsprite(gameplayers[p].playersprite)) {
                    gameplayer& pl = gameplayers[p];
                    if (spritedistance2d(pl.playersprite, k) < 768) {
                        if (!isspritesoundplaying(pl.playersprite, 211)) playspritesound(211, pl.playersprite);
                        playspritesound(21, pl.playersprite);
                        pl.tintcount = 32;
                        pl.tintred = 16;
                        pl.tintgreen = pl.tintblue = 0;
                        sprites[pl.playersprite].usertag = int16_t(sprites[pl.playersprite].usertag - (8 + (rnd() & 7)));
                    }
                }
                break;
            }
            bolt.cstat |= 0x8000;
        }
    }
}

void periodicshooter(int32_t i) {
    spritestate& st = spritestates[i];
    if (!st.temp[0]) return;
    // The count fires at 1, runs up to 130 and is put back to 1 by the reset and the increment
    // below, which gives one shot every 130 tics. Zero means switched off.
    if (st.temp[0] == 1)
        fireweapon(i, sectors[sprites[i].sector].usertag);
    else if (st.temp[0] >= 130)
        st.temp[0] = 0;
    st.temp[0]++;
}

// Kind 128: a crack spreading over a pane of glass.
void glasscrack(int32_t i) {
    spritestate& st = spritestates[i];
    int32_t w = st.temp[2];
    if (w < 0 || w >= wallcount) {
        deleteobject(i);
        return;
    }
    int32_t o = walls[w].otherwall;
    bool far = o >= 0 && o < wallcount;
    // The picture advances on each tic, the last included: with temp0 at 0 and temp1 at 3 it moves
    // on four times before the mask bits are cleared and the effector goes.
    walls[w].cstat = uint16_t((walls[w].cstat & 0xcf) | 0x10);
    walls[w].maskpicnum++;
    if (far) {
        walls[o].cstat = uint16_t((walls[o].cstat & 0xdf) | 0x10);
        walls[o].maskpicnum++;
    }
    if (st.temp[0] < st.temp[1]) {
        st.temp[0]++;
        return;
    }
    walls[w].cstat &= 0xae;
    if (far) walls[o].cstat &= 0xae;
    deleteobject(i);
}

// Kinds 130 and 131: a burning sector throwing explosions.
void burningsector(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    bool large = s.lotag == 130;
    if (++st.temp[0] > (large ? 80 : 40)) {
        deleteobject(i);
        return;
    }
    // One draw decides everything: whether there is an explosion, its size (2 to 9, or 2 to 5 for
    // the small kind), height, angle and speed. These values are therefore tied together.
    int32_t r = rnd();
    if ((r & 0xff00) < (large ? 0xbf00 : 0xdf00)) return;
    int32_t e = spawnobject(i, 1890);
    if (e < 0) return;
    const sectorrecord& sec = sectors[s.sector];
    int32_t size = large ? (r & 7) + 2 : (r & 3) + 2;
    sprites[e].scalex = sprites[e].scaley = uint8_t(size);
    // A sector without height puts the explosion on its floor.
    int32_t h = sec.floorheight - sec.ceilingheight;
    // The remainder lifts the explosion by 0 to h - 1 above the floor; testing h first avoids a
    // division by zero.
    sprites[e].z = sec.floorheight - (h > 0 ? r % h : 0);
    sprites[e].ang = int16_t(sprites[e].ang + 256 - (r % 511));
    sprites[e].velx = int16_t(r & 127);
    movespriteforward(e, 65537);
}

}  // namespace

void runeffectorkind(int32_t i) {
    // The kinds index the sector table with the effector's sector unchecked, so it must be valid.
    // The effector may be deleted during the call, so a caller walking a list needs the next index
    // beforehand.
    switch (sprites[i].lotag) {
        case 3: light3(i); break;
        case 4: light4(i); break;
        case 8:
        case 9: doorlight(i); break;
        case 10: autocloser(i); break;
        case 12: switchedlight(i); break;
        case 13: explosionplane(i); break;
        case 18: steppedmover(i); break;
        case 19: explosiontrigger(i); break;
        case 20: bridge(i); break;
        case 21: droppingfloor(i); break;
        case 22: {
            spritestate& st = spritestates[i];
            if (!st.temp[1]) break;
            // The ceiling moves nine times the sector's usertag each tic while the ceiling of the
            // sector in temp0 is animated. The check follows the move, so one more step is taken
            // on the tic that finds it finished.
            sectors[sprites[i].sector].ceilingheight += sectors[sprites[i].sector].usertag * 9;
            if (!validsector(st.temp[0]) || !ceilingmoving(st.temp[0])) st.temp[1] = 0;
            break;
        }
        case 24:
        case 34: conveyor(i); break;
        case 25: piston(i); break;
        case 27: democamera(i); break;
        case 28: lightning(i); break;
        case 29: waves(i); break;
        case 31: floorriser(i); break;
        case 32: ceilingriser(i); break;
        case 33:
            // The timer is tested first, so no random number is drawn while there is no quake.
            if (quaketimer && (rnd() & 7) == 0) throwrubble(i, 1);
            break;
        case 35: firecolumn(i); break;
        case 36: periodicshooter(i); break;
        case 128: glasscrack(i); break;
        case 130:
        case 131: burningsector(i); break;
        default: break;
    }
}
