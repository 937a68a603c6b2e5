// Sector animations, sector operation and the sector sound.
#include "world/sectors.h"

#include <cstring>

#include "engine/fixedpoint.h"
#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/gamesound.h"
#include "game/scriptwords.h"
#include "game/worldtic.h"
#include "platform/osd.h"
#include "world/interpolation.h"
#include "world/motion.h"
#include "world/spawn.h"

// Slides sector floors, ceilings and wall points towards goals over many calls, and decides from a
// sector's lotag which slides or effector sprites to set off. actuatesector is the main entry: for
// most kinds it works out a goal from the neighbouring sectors, registers it with
// startsectoranimation and calls playsectorsound. stepsectoranimations then moves the values,
// carries players and sprites along with a floor, and after arrival drops the entry and usually
// calls playsectorsound again to end the sound. The four arrays are parallel: one index describes
// one slide, and the first sectoranimcount entries are in use without gaps.
int32_t sectoranimtargets[MAXSECTORANIMS];
int32_t sectoranimgoals[MAXSECTORANIMS];
int32_t sectoranimspeeds[MAXSECTORANIMS];
int16_t sectoranimsectors[MAXSECTORANIMS];
int32_t sectoranimcount;
// Swallows the next playsectorsound call, which clears it.
uint8_t skipnextsectorsound;

namespace {

constexpr int32_t PLAYERTILE = 1405;
constexpr int32_t SOUNDSPRITETILE = 5;

bool validsector(int32_t sector) { return sector >= 0 && sector < sectorcount && sector < MAXSECTORS; }
bool validwall(int32_t wall) { return wall >= 0 && wall < wallcount && wall < MAXWALLS; }

// The sector's walls as a range that lies inside the wall table.
bool wallrange(const sectorrecord& sec, int32_t* first, int32_t* end) {
    *first = sec.firstwall;
    *end = sec.firstwall + sec.wallsinsector;
    // first and end are written even when the result is false and must not be used then. A sector
    // without walls fails too, which keeps slidingdoor from dividing by zero.
    return sec.firstwall >= 0 && sec.wallsinsector > 0 && *end <= wallcount;
}

// Drops the two top bits, of which 0x8000 is the open mark: 0x8014 gives 20. lowbyte drops more,
// so 0x0116 is 278 here but 22 there.
int32_t kindof(int32_t lotag) { return lotag & 0x3fff; }
int32_t lowbyte(int32_t lotag) { return lotag & 0xff; }

uint8_t flagsofsound(int32_t sound) { return sound >= 0 && sound < MAXSOUNDS ? soundflags[sound] : 0; }

// The first effector of status list 3 in the sector for which test (index) holds; -1.
template <class F>
int32_t effectorinsector(int32_t sector, F&& test) {
    for (int32_t i = firstinsector[sector]; i >= 0; i = nextinsector[i])
        if (sprites[i].status == 3 && test(i)) return i;
    return -1;
}

// Neighbour searches over the far sides of the sector's walls in index
// order; the comparisons are strict, so the first wall wins a tie.
bool nextlowerfloor(int32_t sector, int32_t reference, int32_t* goal) {
    // z grows downward, so a lower floor is a larger number, and the search keeps the smallest one
    // greater than reference. From 0 with neighbours at 8192, 4096 and -1024 the goal is 4096.
    // With no match, goal is left untouched.
    int32_t first, end;
    bool any = false;
    if (!wallrange(sectors[sector], &first, &end)) return false;
    for (int32_t w = first; w < end; w++) {
        int32_t n = walls[w].othersector;
        if (!validsector(n)) continue;
        int32_t h = sectors[n].floorheight;
        if (h > reference && (!any || h < *goal)) *goal = h, any = true;
    }
    return any;
}

// The opposite search: the largest number below reference. From 0 with neighbours at -4096 and
// -1024 the goal is -1024.
bool nexthigherfloor(int32_t sector, int32_t reference, int32_t* goal) {
    int32_t first, end;
    bool any = false;
    if (!wallrange(sectors[sector], &first, &end)) return false;
    for (int32_t w = first; w < end; w++) {
        int32_t n = walls[w].othersector;
        if (!validsector(n)) continue;
        int32_t h = sectors[n].floorheight;
        if (h < reference && (!any || h > *goal)) *goal = h, any = true;
    }
    return any;
}

bool nexthigherceiling(int32_t sector, int32_t reference, int32_t* goal) {
    int32_t first, end;
    bool any = false;
    if (!wallrange(sectors[sector], &first, &end)) return false;
    for (int32_t w = first; w < end; w++) {
        int32_t n = walls[w].othersector;
        if (!validsector(n)) continue;
        int32_t h = sectors[n].ceilingheight;
        if (h < reference && (!any || h > *goal)) *goal = h, any = true;
    }
    return any;
}

int32_t floorcode(int32_t sector) { return sectoranimcode(sector, ANIM_FLOOR); }
int32_t ceilingcode(int32_t sector) { return sectoranimcode(sector, ANIM_CEILING); }

// Bit 0x8000 of lotag is the open state; flipping it leaves the kind in the lower bits as it was.
void toggleopen(sectorrecord& sec) { sec.lotag = int16_t(sec.lotag ^ int16_t(0x8000)); }
bool isopen(const sectorrecord& sec) { return (sec.lotag & 0x8000) != 0; }

// The effector whose index a kind-30 or kind-31 sector keeps in its hitag; -1.
int32_t sectoreffector(const sectorrecord& sec) {
    int32_t e = sec.hitag;
    return spriteinuse(e) && sprites[e].picnum == 1 ? e : -1;
}

// Four-way sliding door: the points on the centre lines slide apart or together.
void slidingdoor(int32_t sector, int32_t sprite) {
    // This door keeps no open bit. A point standing exactly on the centre means shut, another
    // place means open, so the direction follows from the geometry at the time of the call.
    sectorrecord& sec = sectors[sector];
    int32_t first, end;
    if (!wallrange(sec, &first, &end)) return;
    int32_t speed = sec.usertag >> 4;
    int32_t sumx = 0, sumy = 0;
    for (int32_t w = first; w < end; w++) sumx += walls[w].x, sumy += walls[w].y;
    // The centre is the average of the wall points in whole units, and the moving points are
    // picked by exact equality with it. A map edit that shifts the average by one unit can leave
    // the door without points to move.
    int32_t cx = sumx / sec.wallsinsector, cy = sumy / sec.wallsinsector;
    int32_t points[2] = {-1, -1};
    for (int32_t w = first; w < end; w++) {
        if (walls[w].x != cx && walls[w].y != cy) continue;
        if (points[0] < 0)
            points[0] = w;
        else
            points[1] = w;
    }
    for (int32_t w : points) {
        if (w < 0) continue;
        // Steps back by index and wraps to the sector's last wall. That is the true predecessor as
        // long as the sector is a single loop of walls in order.
        int32_t prev = w - 1 < first ? end - 1 : w - 1;
        int32_t nxt = walls[w].nextpoint;
        if (!validwall(nxt)) continue;
        int32_t nn = walls[nxt].nextpoint;
        if (!validwall(nn)) continue;
        const wallrecord &pw = walls[prev], &ww = walls[w], &xw = walls[nxt], &nw = walls[nn];
        bool moved = false;
        auto animate = [&](int32_t wall, int32_t field, int32_t goal) {
            startsectoranimation(sector, sectoranimcode(wall, field), goal, speed);
        };
        if (ww.x == cx && ww.y == cy) {
            if (((pw.x + xw.x) >> 1) != ww.x) {
                // Opening: the point and both neighbours shift by the distance from the next point
                // to the one after it. With the point at 0, the neighbours at 64 and the far point
                // at 512, d is 448 and the goals are 448, 512 and 512.
                int32_t d = nw.x - xw.x;
                int32_t gw = ww.x + d, gp = pw.x + d, gx = xw.x + d;
                animate(w, ANIM_WALLX, gw), animate(prev, ANIM_WALLX, gp), animate(nxt, ANIM_WALLX, gx);
                moved = true;
            } else if (((pw.y + xw.y) >> 1) != ww.y) {
                int32_t d = nw.y - xw.y;
                int32_t gw = ww.y + d, gp = pw.y + d, gx = xw.y + d;
                animate(w, ANIM_WALLY, gw), animate(prev, ANIM_WALLY, gp), animate(nxt, ANIM_WALLY, gx);
                moved = true;
            }
        } else {
            // Closing: dx is how far the neighbours stand from the point. In the same example it
            // is 512 - 448 = 64, so the point returns to cx and the neighbours to cx + 64.
            int32_t dx = ((xw.x + pw.x) >> 1) - ww.x;
            int32_t dy = ((xw.y + pw.y) >> 1) - ww.y;
            if (dx != 0) {
                animate(w, ANIM_WALLX, cx), animate(prev, ANIM_WALLX, cx + dx), animate(nxt, ANIM_WALLX, cx + dx);
                moved = true;
            } else if (dy != 0) {
                animate(w, ANIM_WALLY, cy), animate(prev, ANIM_WALLY, cy + dy), animate(nxt, ANIM_WALLY, cy + dy);
                moved = true;
            }
        }
        if (moved) playsectorsound(sector, sprite);
    }
}

void elevatorcall(int32_t sector, int32_t sprite) {
    if (!spriteinuse(sprite) || sprites[sprite].picnum != PLAYERTILE) return;
    int32_t e = -1;
    for (int32_t i = firstinsector[sector]; i >= 0; i = nextinsector[i])
        if (sprites[i].picnum == 1 && sprites[i].lotag == 17) {
            e = i;
            break;
        }
    if (e < 0) return;
    // startelevatortransport returns true when no move began. Tried in this order, a call from
    // inside ends up with direction 1 if that is possible and otherwise with -1.
    if (sprites[sprite].sector == sector) {
        if (startelevatortransport(e, -1)) {
            startelevatortransport(e, 1);
        } else if (startelevatortransport(e, 1)) {
            startelevatortransport(e, -1);
        }
    } else {
        startelevatortransport(e, sectors[sector].floorheight > sprites[sprite].z ? -1 : 1);
    }
}

void swingingdoor(int32_t sector) {
    int32_t found =
        effectorinsector(sector, [](int32_t i) { return sprites[i].lotag == 11 && spritestates[i].temp[4] == 0; });
    if (found < 0) {
        OSD_Print("WARNING: SE23 i<0!\n");
        return;
    }
    int32_t fs = sprites[found].sector;
    // Read once before the loop, because toggleopen also changes the found effector's own sector.
    // Leaves with the same hitag swing only if they are idle and in this state, so a leaf already
    // standing the other way is not sent back.
    int32_t bit = validsector(fs) ? sectors[fs].lotag & 0x8000 : 0;
    bool first = true;
    for (int32_t i = firstinstatus[3]; i >= 0; i = nextinstatus[i]) {
        spriterecord& s = sprites[i];
        if (!validsector(s.sector) || s.lotag != 11 || s.hitag != sprites[found].hitag) continue;
        spritestate& st = spritestates[i];
        if ((sectors[s.sector].lotag & 0x8000) != bit || st.temp[4] != 0) continue;
        toggleopen(sectors[s.sector]);
        st.temp[3] = -st.temp[3];
        st.temp[4] = 1;
        if (first) playsectorsound(sector, i);
        first = false;
    }
}

void slidingeffectordoor(int32_t sector) {
    int32_t found = effectorinsector(sector, [](int32_t i) { return sprites[i].lotag == 15; });
    if (found < 0) return;
    int32_t tag = sprites[found].hitag;
    for (int32_t i = firstinstatus[3]; i >= 0; i = nextinstatus[i]) {
        spriterecord& s = sprites[i];
        if (s.hitag != tag || s.lotag != 15 || !validsector(s.sector)) continue;
        sectorrecord& its = sectors[s.sector];
        toggleopen(its);
        // Half a turn reverses the direction: 1536 becomes 2560 & 2047 = 512.
        s.ang = int16_t((s.ang + 1024) & 2047);
        spritestate& st = spritestates[i];
        // playsectorsound alternates between start and stop, so a door with temp[4] already set
        // takes two calls: one to end the running sound and one to start it afresh.
        if (st.temp[4] != 0) playsectorsound(s.sector, i);
        playsectorsound(s.sector, i);
        st.temp[4] = isopen(its) ? 1 : 2;
    }
}

}  // namespace

// A code holds the field in its two low bits and the sector or wall index above them: 150 is index
// 37, field 2. Null means a negative code or an index outside the tables, and callers must test
// for it.
int32_t* sectoranimvalue(int32_t code) {
    if (code < 0) return nullptr;
    int32_t index = code >> 2;
    switch (code & 3) {
        case ANIM_FLOOR: return validsector(index) ? &sectors[index].floorheight : nullptr;
        case ANIM_CEILING: return validsector(index) ? &sectors[index].ceilingheight : nullptr;
        case ANIM_WALLX: return validwall(index) ? &walls[index].x : nullptr;
        default: return validwall(index) ? &walls[index].y : nullptr;
    }
}

void resetsectoranimations() {
    std::memset(sectoranimtargets, 0, sizeof(sectoranimtargets));
    std::memset(sectoranimgoals, 0, sizeof(sectoranimgoals));
    std::memset(sectoranimspeeds, 0, sizeof(sectoranimspeeds));
    std::memset(sectoranimsectors, 0, sizeof(sectoranimsectors));
    sectoranimcount = 0;
    skipnextsectorsound = 0;
}

int32_t startsectoranimation(int32_t sector, int32_t target, int32_t goal, int32_t speed) {
    // Once 63 run, nothing new starts and nothing is retargeted.
    if (sectoranimcount > 62) return -1;
    int32_t* value = sectoranimvalue(target);
    if (value == nullptr) return -1;
    // An entry with the same target is reused, so one value never has two slides pulling at it;
    // the new goal and speed replace the old ones.
    int32_t slot = sectoranimcount;
    for (int32_t i = 0; i < sectoranimcount; i++)
        if (sectoranimtargets[i] == target) {
            slot = i;
            break;
        }
    sectoranimgoals[slot] = goal;
    sectoranimsectors[slot] = int16_t(sector);
    sectoranimtargets[slot] = target;
    // The sign is set here from the direction, so callers pass a positive speed.
    // stepsectoranimations needs it to know from which side the goal is reached.
    sectoranimspeeds[slot] = goal < *value ? -speed : speed;
    if (slot == sectoranimcount) sectoranimcount++;
    addinterpolation(value);
    return slot;
}

// The slot found is good only until stepsectoranimations runs, which moves entries to fill gaps.
int32_t findsectoranimation(int32_t target) {
    for (int32_t i = sectoranimcount - 1; i >= 0; i--)
        if (sectoranimtargets[i] == target) return i;
    return -1;
}

void stepsectoranimations() {
    if (sectoranimcount > MAXSECTORANIMS) sectoranimcount = MAXSECTORANIMS;
    // Runs backwards because a finished slot is filled with the last entry, which this order has
    // already stepped. Going forwards, the moved entry would miss its turn.
    for (int32_t i = sectoranimcount - 1; i >= 0; i--) {
        int32_t code = sectoranimtargets[i];
        int32_t* value = sectoranimvalue(code);
        int32_t sector = sectoranimsectors[i];
        int32_t goal = sectoranimgoals[i];
        int32_t step = 4 * sectoranimspeeds[i];
        // Arrival is noticed on the call after the last step. With speed 100 from 0 to 1000 the
        // value goes 400, 800, 1000, and the fourth call ends the slide.
        if (value == nullptr || *value == goal) {
            if (value) removeinterpolation(value);
            int32_t last = --sectoranimcount;
            sectoranimtargets[i] = sectoranimtargets[last];
            sectoranimgoals[i] = sectoranimgoals[last];
            sectoranimspeeds[i] = sectoranimspeeds[last];
            sectoranimsectors[i] = sectoranimsectors[last];
            if (value == nullptr || !validsector(sector)) continue;
            // An elevator's floor and ceiling end in the same tic: only the floor stops the sound.
            bool elevatorceiling = (code & 3) == ANIM_CEILING &&
                                   (sectors[code >> 2].lotag == 18 || sectors[code >> 2].lotag == 19);
            if (!elevatorceiling && lowbyte(sectors[sector].lotag) != 22) playsectorsound(sector, -1);
            continue;
        }
        int32_t v = *value;
        // The value is clamped to land exactly on the goal, since the equality test above would
        // otherwise not end the slide.
        int32_t next = step > 0 ? (v + step < goal ? v + step : goal) : (v + step > goal ? v + step : goal);
        // A floor takes along the players and sprites of its sector; ceilings and walls carry
        // nothing. Players 16384 or more above the floor are left out.
        if (code == floorcode(sector) && validsector(sector)) {
            for (int32_t p = 0; p >= 0; p = nextgameplayer(p)) {
                gameplayer& pl = gameplayers[p];
                if (pl.sector != sector || v - pl.z >= 16384) continue;
                if (!spriteinuse(pl.playersprite) || sprites[pl.playersprite].parent < 0) continue;
                pl.z += step;
                pl.velz = 0;
                if (p == localplayer) {
                    // The local player's prediction and its newest stored height move with the
                    // real position, or the two would drift apart on a lift. The mask wraps the
                    // ring of 256 heights, so position 0 writes entry 255.
                    prediction.z += step;
                    prediction.velz = 0;
                    predictedzs[(inputfifopos - 1) & 255] = pl.z;
                }
            }
            for (int32_t j = firstinsector[sector]; j >= 0; j = nextinsector[j]) {
                if (sprites[j].status == 3) continue;
                spritestates[j].prevz = sprites[j].z;
                sprites[j].z += step;
                spritestates[j].floorz = v + step;
            }
        }
        *value = next;
    }
}

// Works as a switch on the sector's first sprite of tile 5 with a lotag below 1000. Its lotag is
// the starting sound, its hitag the stopping one, and temp[0] tells which is due. Returns the
// starting sound, or -1 when the call is swallowed, the sector is invalid or it has no such
// sprite.
int32_t playsectorsound(int32_t sector, int32_t source) {
    if (skipnextsectorsound) {
        skipnextsectorsound = 0;
        return -1;
    }
    if (!validsector(sector)) return -1;
    int32_t s = -1;
    for (int32_t i = firstinsector[sector]; i >= 0; i = nextinsector[i])
        if (sprites[i].picnum == SOUNDSPRITETILE && sprites[i].lotag < 1000) {
            s = i;
            break;
        }
    if (s < 0) return -1;
    if (source == -1) source = s;
    spritestate& st = spritestates[s];
    int32_t start = sprites[s].lotag, stop = sprites[s].hitag;
    if (st.temp[0] == 0) {
        // A starting sound with this flag is not played, and the switch does not flip.
        if (flagsofsound(start) & 0x10) return start;
        if (start != 0) {
            playspritesound(start, source);
            if (stop != 0 && stop != start && stop < MAXSOUNDS) stopsoundnumber(stop);
            st.temp[5] = source;
        }
        int32_t own = sprites[s].sector;
        // A sector with low byte 22 does not set the switch, so its next call starts the sound
        // again. stepsectoranimations fits this by making no call when such a sector arrives.
        if (!validsector(own) || lowbyte(sectors[own].lotag) != 22) st.temp[0] = 1;
        return start;
    }
    if (stop >= MAXSOUNDS) return start;
    if (stop != 0) playspritesound(stop, source);
    // If both tags name the same sound, it was just played as the stopping sound and must not be
    // cut off, unless flag 1 is set.
    if ((flagsofsound(start) & 1) || (stop != 0 && stop != start)) stopsoundnumber(start);
    st.temp[5] = source;
    st.temp[0] = 0;
    return start;
}

// Returns true when nothing was started and false when the transport was set going.
bool startelevatortransport(int32_t effector, int32_t direction) {
    if (!spriteinuse(effector)) return true;
    const spriterecord& e = sprites[effector];
    if (!validsector(e.sector)) return true;
    int32_t floor = sectors[e.sector].floorheight;
    int32_t floornumber = sectors[e.sector].hitag;
    bool go = false;
    for (int32_t i = firstinstatus[3]; i >= 0 && !go; i = nextinstatus[i]) {
        const spriterecord& s = sprites[i];
        if (s.lotag != 17 || s.hitag != e.hitag || !validsector(s.sector)) continue;
        // Goes when a linked effector's sector has the wanted floor number in its hitag: from
        // floor 2, direction 1 needs floor 1 and direction -1 needs floor 3. A floor further than
        // vely from temp[2] goes regardless.
        go = absvalue(floor - spritestates[effector].temp[2]) > s.vely ||
             sectors[s.sector].hitag == floornumber - direction;
    }
    if (!go) return true;
    playsoundat(direction == 0 ? 73 : 71, effector, e.x, e.y, e.z);
    for (int32_t i = firstinstatus[3]; i >= 0; i = nextinstatus[i])
        if (sprites[i].lotag == 17 && sprites[i].hitag == e.hitag)
            spritestates[i].temp[0] = spritestates[i].temp[1] = direction;
    return false;
}

void actuatesector(int32_t sector, int32_t sprite) {
    if (!validsector(sector)) return;
    sectorrecord& sec = sectors[sector];
    int32_t goal = 0;
    switch (kindof(sec.lotag)) {
        case 9: slidingdoor(sector, sprite); return;
        case 15: elevatorcall(sector, sprite); return;
        case 16:
        case 17:
            if (findsectoranimation(floorcode(sector)) >= 0) return;
            // Down is tried first, then up. With neighbours at 0 and 8192 the floor alternates: at
            // 8192 nothing is lower, so the second search finds 0.
            if (!nextlowerfloor(sector, sec.floorheight, &goal) && !nexthigherfloor(sector, sec.floorheight, &goal))
                return;
            startsectoranimation(sector, floorcode(sector), goal, sec.usertag);
            playsectorsound(sector, sprite);
            return;
        case 18:
        case 19: {
            if (findsectoranimation(floorcode(sector)) >= 0) return;
            if (!nexthigherfloor(sector, sec.floorheight, &goal) && !nextlowerfloor(sector, sec.floorheight, &goal))
                return;
            // Keeps the height of the cabin: floor 0, ceiling -16384 and goal 8192 give a ceiling
            // goal of -8192.
            int32_t ceilinggoal = goal + (sec.ceilingheight - sec.floorheight);
            startsectoranimation(sector, floorcode(sector), goal, sec.usertag);
            startsectoranimation(sector, ceilingcode(sector), ceilinggoal, sec.usertag);
            playsectorsound(sector, sprite);
            return;
        }
        case 20:
            // A closed door with no higher neighbouring ceiling is marked open for the moment, so
            // that the block below gives it the closing goal. The toggle after that clears the
            // mark again.
            if (!isopen(sec) && !nexthigherceiling(sector, sec.ceilingheight, &goal)) sec.lotag |= int16_t(0x8000);
            if (isopen(sec)) {
                goal = sec.floorheight;
                int32_t stopper = effectorinsector(sector, [](int32_t i) { return sprites[i].lotag == 9; });
                if (stopper >= 0) goal = sprites[stopper].z;
            }
            toggleopen(sec);
            startsectoranimation(sector, ceilingcode(sector), goal, sec.usertag);
            playsectorsound(sector, sprite);
            return;
        case 21: {
            // With no lower neighbour for the opening goal the door does not move.
            int32_t slot = findsectoranimation(floorcode(sector));
            if (slot >= 0) {
                if (sectoranimgoals[slot] != sec.ceilingheight)
                    sectoranimgoals[slot] = sec.ceilingheight;
                else if (nextlowerfloor(sector, sec.ceilingheight, &goal))
                    sectoranimgoals[slot] = goal;
                return;
            }
            // Shut means that the floor touches the ceiling, and opening sinks it to the nearest
            // neighbouring floor below. Otherwise it rises to the ceiling.
            if (sec.floorheight == sec.ceilingheight) {
                if (!nextlowerfloor(sector, sec.ceilingheight, &goal)) return;
            } else {
                goal = sec.ceilingheight;
            }
            toggleopen(sec);
            if (startsectoranimation(sector, floorcode(sector), goal, sec.usertag) >= 0) playsectorsound(sector, sprite);
            return;
        }
        case 22: {
            if (isopen(sec)) {
                // Both planes meet halfway: a ceiling at -8192 and a floor at 0 close at -4096.
                int32_t middle = (sec.ceilingheight + sec.floorheight) >> 1;
                startsectoranimation(sector, floorcode(sector), middle, sec.usertag);
                startsectoranimation(sector, ceilingcode(sector), middle, sec.usertag);
            } else {
                // A plane with no neighbour to open to stays; with neither, nothing happens.
                int32_t floorgoal = 0, ceilinggoal = 0;
                bool floor = nextlowerfloor(sector, sec.floorheight, &floorgoal);
                bool ceiling = nexthigherceiling(sector, sec.ceilingheight, &ceilinggoal);
                if (!floor && !ceiling) return;
                if (floor) startsectoranimation(sector, floorcode(sector), floorgoal, sec.usertag);
                if (ceiling) startsectoranimation(sector, ceilingcode(sector), ceilinggoal, sec.usertag);
            }
            toggleopen(sec);
            playsectorsound(sector, sprite);
            return;
        }
        case 23: swingingdoor(sector); return;
        case 25: slidingeffectordoor(sector); return;
        case 26: {
            if (findsectoranimation(ceilingcode(sector)) >= 0) return;
            int16_t high = int16_t(sec.lotag & ~0xff);
            // Runs the sector as kind 22 and then as kind 9 by swapping the low byte. The upper
            // bits are read afresh after the first pass, because that pass can toggle the open bit
            // and the restored tag must keep the change.
            sec.lotag = int16_t(high | 22);
            skipnextsectorsound = 1;
            actuatesector(sector, sprite);
            // The split pass always takes the skip; a pass that did not sound leaves none behind.
            skipnextsectorsound = 0;
            sec.lotag = int16_t((sec.lotag & ~0xff) | 9);
            actuatesector(sector, sprite);
            sec.lotag = int16_t((sec.lotag & ~0xff) | 26);
            return;
        }
        case 27: {
            int32_t e = effectorinsector(sector, [](int32_t i) { return lowbyte(sprites[i].lotag) == 20; });
            if (e < 0) return;
            toggleopen(sec);
            spritestates[e].temp[0] = isopen(sec) ? 1 : 2;
            playsectorsound(sector, sprite);
            return;
        }
        case 28: {
            // Without a kind-21 effector in the sector nothing happens.
            int32_t e = effectorinsector(sector, [](int32_t i) { return lowbyte(sprites[i].lotag) == 21; });
            if (e < 0) return;
            int32_t tag = sprites[e].hitag;
            for (int32_t i = firstinstatus[3]; i >= 0; i = nextinstatus[i])
                if (lowbyte(sprites[i].lotag) == 21 && spritestates[i].temp[0] == 0 && sprites[i].hitag == tag)
                    spritestates[i].temp[0] = 1;
            playsectorsound(sector, sprite);
            return;
        }
        case 29: {
            // With no neighbour for the goal nothing happens.
            bool found = isopen(sec) ? nextlowerfloor(sector, sec.ceilingheight, &goal)
                                     : nexthigherceiling(sector, sec.ceilingheight, &goal);
            // Has to come before the loop, which negates the linked sectors' speeds; returning
            // later would leave them reversed with no slide started.
            if (!found) return;
            for (int32_t i = firstinstatus[3]; i >= 0; i = nextinstatus[i]) {
                const spriterecord& s = sprites[i];
                if (s.lotag != 22 || s.hitag != sec.hitag || !validsector(s.sector)) continue;
                sectors[s.sector].usertag = int16_t(-sectors[s.sector].usertag);
                spritestates[i].temp[0] = sector;
                spritestates[i].temp[1] = 1;
            }
            toggleopen(sec);
            startsectoranimation(sector, ceilingcode(sector), goal, sec.usertag);
            playsectorsound(sector, sprite);
            return;
        }
        case 30: {
            int32_t e = sectoreffector(sec);
            if (e < 0) return;
            if (spritestates[e].savedpal == 0 || spritestates[e].savedpal == 256) playsectorsound(sector, sprite);
            sprites[e].usertag = sprites[e].usertag == 1 ? 3 : 1;
            return;
        }
        case 31: {
            int32_t e = sectoreffector(sec);
            // An effector already set going ignores further calls until its temp[4] is 0 again.
            if (e < 0 || spritestates[e].temp[4] != 0) return;
            spritestates[e].temp[4] = 1;
            playsectorsound(sector, sprite);
            return;
        }
        default: return;
    }
}

void actuatesectororactivators(int32_t sector, int32_t sprite) {
    if (!validsector(sector)) return;
    int16_t tags[MAXSPRITES > 1024 ? 1024 : MAXSPRITES];
    int32_t count = 0;
    bool any = false;
    // The tags are gathered before the first one is triggered, so this walk does not depend on
    // what triggering does to the sector's sprite list.
    for (int32_t i = firstinsector[sector]; i >= 0; i = nextinsector[i])
        if (sprites[i].picnum == 2) {
            any = true;
            if (count < 1024) tags[count++] = sprites[i].lotag;
        }
    // A sprite of tile 2 takes the place of direct operation: the sector is then not actuated
    // here, and the calling sprite is not passed on.
    if (!any) {
        actuatesector(sector, sprite);
        return;
    }
    for (int32_t k = 0; k < count; k++) triggeractivators(tags[k], -1);
}

// Kinds 27, 28, 30 and 31 are handled by actuatesector but give false here.
bool isoperablesectortype(int32_t lotag) {
    int32_t k = lowbyte(lotag);
    return k == 9 || (k >= 15 && k <= 23) || k == 25 || k == 26 || k == 29;
}

// A narrower set than isoperablesectortype: 9, 20, 21, 23, 25 and 29 are left out.
bool isinsideoperablesectortype(int32_t lotag) {
    int32_t k = lowbyte(lotag);
    return (k >= 15 && k <= 19) || k == 22 || k == 26;
}

// Follows the tag through status 8 sprites to their sectors. A sector is busy while a slide is
// registered under its number, or while an effector in it has its working mark set, which is
// temp[4] or temp[0] depending on the kind.
bool issectortagbusy(int32_t tag) {
    for (int32_t a = firstinstatus[8]; a >= 0; a = nextinstatus[a]) {
        if (sprites[a].lotag != tag) continue;
        int32_t sector = sprites[a].sector;
        if (!validsector(sector)) continue;
        for (int32_t k = 0; k < sectoranimcount; k++)
            if (sectoranimsectors[k] == sector) return true;
        int32_t busy = effectorinsector(sector, [](int32_t i) {
            int32_t kind = sprites[i].lotag;
            const spritestate& st = spritestates[i];
            if (kind == 11 || kind == 30) return st.temp[4] != 0;
            if (kind == 18 || kind == 20 || kind == 31 || kind == 32) return st.temp[0] != 0;
            return false;
        });
        if (busy >= 0) return true;
    }
    return false;
}

int32_t findplayerinsector(int32_t sector) {
    for (int32_t p = 0; p >= 0; p = nextgameplayer(p)) {
        int32_t s = gameplayers[p].playersprite;
        if (spriteinuse(s) && sprites[s].sector == sector) return p;
    }
    return -1;
}

int32_t nearestotherplayer(int32_t player, int32_t* distance) {
    // With no candidate the player itself is returned with distance 0x7fffffff, so callers must
    // compare the result with player.
    int32_t best = player, bestd = 0x7fffffff;
    if (player >= 0 && player < MAXPLAYERS) {
        const gameplayer& me = gameplayers[player];
        for (int32_t p = 0; p >= 0; p = nextgameplayer(p)) {
            if (p == player) continue;
            const gameplayer& o = gameplayers[p];
            if (!spriteinuse(o.playersprite) || sprites[o.playersprite].usertag <= 0) continue;
            // The axis distances are summed without a root, with z scaled down by 16: differences
            // of 300, 400 and 3200 give 300 + 400 + 200 = 900. On equal sums the player met first
            // is kept.
            int32_t d = absvalue(o.safex - me.x) + absvalue(o.safey - me.y) + (absvalue(o.prevz - me.z) >> 4);
            if (d < bestd) best = p, bestd = d;
        }
    }
    if (distance) *distance = bestd;
    return best;
}
