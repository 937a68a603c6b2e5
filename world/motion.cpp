// Sprite motion, damage, distances and the spent-sprite ring.
#include "world/motion.h"

#include <cstdlib>

#include "engine/clipmove.h"
#include "engine/geometry.h"
#include "engine/palette.h"
#include "engine/tiles.h"
#include "engine/trace.h"
#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/scriptinterp.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "online/playertable.h"
#include "world/hitreact.h"
#include "world/items.h"
#include "world/spawn.h"
#include "world/worldtables.h"
#include "world/worldutil.h"

using namespace worldutil;

namespace {

// Moves sprites against the map and passes blast hits to their victims in two stages. radiusdamage
// finds sprites near a source and writes a hit tile, angle, owner and damage into their
// spritestates; takependingdamage later subtracts that damage from usertag and sets the pending
// value back to -1. movespriteclipped takes the horizontal step through moveclipped and checks the
// vertical one against the floorz and ceilingz already held in the sprite's state.
// spritedistance3d decides which damage band a blast victim falls in, and nextgameplayer drives
// the search for the nearest player.
int32_t tileheight(int32_t tile) { return tile >= 0 && tile < MAXTILES ? tileheights[tile] : 0; }

// The player of a player sprite (its vely), -1 when it is no valid player.
int32_t playerofsprite(int32_t sprite) {
    if (!spriteinuse(sprite) || sprites[sprite].picnum != PLAYERTILE) return -1;
    int32_t p = sprites[sprite].vely;
    return p >= 0 && p < MAXPLAYERS ? p : -1;
}

// The width handed to moveclipped. The tests run from special to general: an enemy with scalex
// over 60 gets 1024 even when its tile is 2120, and 192 is left for enemies whose actor kind has
// neither of its two low bits set.
int32_t wallspan(int32_t enemy, const spriterecord& s) {
    if (enemy) {
        if (s.scalex > 60) return 1024;
        if (s.picnum == 2120) return 292;
        if (s.picnum >= 0 && s.picnum < MAXSCRIPTTILES && (actorkinds[s.picnum] & 3)) return s.clipdist * 4;
        return 192;
    }
    if (s.status == STAT_PROJECTILE) return 8;
    return s.clipdist * 4;
}

// Whether an enemy may not step into the sector.
bool refusedsector(const spriterecord& s, const spritestate& st, int32_t sector) {
    if (sector < 0) return true;
    // A stayputsector of -1 leaves the sprite unbound. The caller asks about the sector reached
    // even when it is the one the sprite started in, so standing in a refused sector also blocks
    // steps within it.
    if (st.stayputsector >= 0 && sector != st.stayputsector) return true;
    int32_t lotag = sectors[sector].lotag;
    if (s.picnum == 2710 && s.pal == 0 && lotag != 3) return true;
    if (lotag == 1 && (s.picnum == 2630 || s.picnum == 2710 || s.picnum == 2120)) return true;
    if (lotag == 1 && s.picnum == 1680 && s.velz == 0) return true;
    return false;
}

constexpr int16_t blastreactors[] = {753,  869,  901,  902,  1294, 1312, 1317, 1321,
                                     1323, 1325, 1334, 1336, 1353, 1395, 3450, 4864};
constexpr int16_t blastunmoved[] = {1960, 1975, 2360, 2630, 2710, 2760, 4740};
constexpr int16_t blastplainreactors[] = {908, 910, 951, 978, 990};
constexpr int16_t heavyhits[] = {26, 981, 1079, 1238, 1247, 1670, 2605};

// Walls and ceilings within r of the source, through the sectors their walls reach.
void damagesectors(int32_t source, int32_t r) {
    const spriterecord& s = sprites[source];
    if (!validsector(s.sector)) return;
    // At most 1024 sectors are walked; a sector found once the list is full
    // is neither listed nor hit.
    static int16_t list[1024];
    int32_t count = 0;
    list[count++] = s.sector;
    auto listed = [&](int32_t sector) {
        for (int32_t k = 0; k < count; k++)
            if (list[k] == sector) return true;
        return false;
    };
    // Measures |dx| + |dy| to the wall's first point alone: a wall starting 300 by 400 away counts
    // as 700, so r must be at least 701.
    auto near = [&](int32_t wall) { return std::abs(walls[wall].x - s.x) + std::abs(walls[wall].y - s.y) < r; };
    // count grows while the loop runs, so neighbours appended below are walked in turn and the
    // search spreads outward.
    for (int32_t k = 0; k < count; k++) {
        int32_t sector = list[k];
        const sectorrecord& sec = sectors[sector];
        int32_t first = sec.firstwall;
        if (first < 0 || first + sec.wallsinsector > wallcount) continue;
        // The difference is signed and heights grow downward, so a ceiling above the source gives
        // a negative value and passes; the two corners tested next then decide.
        if (((sec.ceilingheight - s.z) >> 8) < r) {
            int32_t one = walls[first].nextpoint;
            int32_t two = one >= 0 && one < wallcount ? walls[one].nextpoint : -1;
            if (near(first) || (two >= 0 && two < wallcount && near(two)))
                reacttoceilinghit(sector, spriteinuse(s.parent) ? s.parent : source);
        }
        for (int32_t w = first; w < first + sec.wallsinsector; w++) {
            const wallrecord& wall = walls[w];
            if (!near(w)) continue;
            int32_t far = wall.othersector;
            if (validsector(far) && !listed(far) && count < 1024) list[count++] = int16_t(far);
            int32_t next = wall.nextpoint;
            if (next < 0 || next >= wallcount) continue;
            // Sight is tested from halfway between the source and the wall's midpoint, not from
            // the wall itself. With the source at 0,0 and a wall from 100,0 to 100,200 the
            // midpoint is 100,100 and the test starts at 50,50.
            int32_t mx = (wall.x + walls[next].x) >> 1, my = (wall.y + walls[next].y) >> 1;
            int32_t hx = (s.x + mx) >> 1, hy = (s.y + my) >> 1;
            int16_t at = int16_t(sector);
            findsector(hx, hy, &at);
            if (at >= 0 && lineofsight(hx, hy, s.z, at, s.x, s.y, s.z, s.sector))
                reacttowallhit(source, w, wall.x, wall.y, s.z, s.picnum);
        }
    }
}

}  // namespace

void leaveplayercamera(int32_t p) {
    if (p < 0 || p >= MAXPLAYERS) return;
    gameplayer& pl = gameplayers[p];
    if (pl.viewsprite < 0) return;
    pl.viewsprite = -1;
    pl.x = pl.safex;
    pl.y = pl.safey;
    pl.z = pl.prevz;
    pl.ang = pl.prevang;
    // The sector is looked up only after x and y have changed, because the old value belonged to
    // the previous position.
    findsector(pl.x, pl.y, &pl.sector);
    updateplayerpalette(&pl);
    // At most one step a sprite, should the list be damaged.
    for (int32_t i = firstinstatus[STAT_ACTOR], guard = 0; i >= 0 && guard < MAXSPRITES; i = nextinstatus[i], guard++)
        if (sprites[i].picnum == 621) sprites[i].vely = 0;
}

int32_t nextgameplayer(int32_t p) {
    if (ktIsActive()) return ktNextPlayer(p);
    // Without a session the slots are consecutive: with a playercount of 3 the calls give 1, 2 and
    // then -1.
    int32_t count = gamesettings.playercount > MAXPLAYERS ? MAXPLAYERS : gamesettings.playercount;
    return p + 1 < count ? p + 1 : -1;
}

int32_t movespriteclipped(int32_t sprite, int32_t dx, int32_t dy, int32_t dz, uint32_t cliptype) {
    if (!spriteinuse(sprite)) return 0;
    spriterecord& s = sprites[sprite];
    spritestate& st = spritestates[sprite];
    bool enemy = isenemysprite(sprite);
    // These sprites skip collision and take the full dz. An enemy goes through placesprite as
    // well, while an effect sprite keeps its sector field as it was.
    if (s.status == STAT_EFFECT || (enemy && s.scalex < 4)) {
        s.x += dx, s.y += dy, s.z += dz;
        if (enemy) placesprite(sprite, s.x, s.y, s.z);
        return 0;
    }
    int32_t height = 2 * tileheight(s.picnum) * s.scaley;
    int32_t ox = s.x, oy = s.y;
    // Clipping runs above the sprite's own z, by 4096 for a tile 64 high with scaley 32. The z
    // that moveclipped hands back is dropped; the vertical step below starts from s.z.
    int32_t x = s.x, y = s.y, z = s.z - height;
    int16_t sector = s.sector;
    int32_t code = moveclipped(&x, &y, &z, &sector, dx * 8192, dy * 8192, wallspan(enemy, s), height, 1024, cliptype) &
                   0xFFFF;
    if (enemy) {
        // The step is judged after clipping but before x and y are stored, so a refusal can put
        // the enemy back at its old place. It also drops the vertical move.
        if (refusedsector(s, st, sector)) {
            if ((sector >= 0 && sectors[sector].lotag == 1 && s.picnum == 2120) ||
                ((st.temp[0] & 3) == 1 && s.picnum != 1920))
                s.ang = int16_t(enginerandom() & 2047);
            placesprite(sprite, ox, oy, s.z);
            return HIT_SECTOR + (sector >= 0 ? sector : 0);
        }
        // Codes from 0x8000 up are wall and sprite hits, which turn the enemy by 768 of 2048 angle
        // units: 1500 becomes 2268 and wraps to 220.
        if ((code & 0xC000) >= 0x8000 && st.probecountdown == 0) s.ang = int16_t((s.ang + 768) & 2047);
    }
    s.x = x, s.y = y;
    if (sector >= 0 && sector != s.sector) movespritesector(sprite, sector);
    // Half of dz is applied, so a dz of 256 moves the sprite by 128.
    int32_t nz = s.z + ((dz * 4) >> 3);
    if (st.ceilingz < nz && nz <= st.floorz) {
        s.z = nz;
        return code;
    }
    // The vertical move was refused and z is unchanged. A wall or sprite code found earlier takes
    // precedence over the sector code.
    if (code != 0) return code;
    return HIT_SECTOR + (s.sector >= 0 && s.sector < MAXSECTORS ? s.sector : 0);
}

int32_t movespriteforward(int32_t sprite, uint32_t cliptype) {
    if (!spriteinuse(sprite)) return 0;
    const spriterecord& s = sprites[sprite];
    // The shift by 14 removes the fixed-point scale of the cosine. velz is passed on unscaled by
    // the angle, and a refused enemy step counts as a hit too.
    int32_t dx = (s.velx * cosine(s.ang)) >> 14;
    int32_t dy = (s.velx * sine(s.ang)) >> 14;
    return movespriteclipped(sprite, dx, dy, s.velz, cliptype) == 0 ? 1 : 0;
}

void radiusdamage(int32_t source, int32_t r, int32_t d1, int32_t d2, int32_t d3, int32_t d4) {
    if (!spriteinuse(source)) return;
    const spriterecord& s = sprites[source];
    if (!(s.picnum == 1646 || (s.picnum == 2605 && s.scalex < 11))) damagesectors(source, r);

    // One random height offset from -4096 to 4095 is shared by the sight tests of the short path
    // below for the whole call.
    int32_t q = (enginerandom() & 8191) - 4096;
    static constexpr int32_t order[] = {0, 1, 6, 10, 12, 2, 5};
    for (int32_t list : order) {
        bool full = list == 1 || list == 6 || list == 10 || list == 12;
        for (int32_t j = firstinstatus[list], next; j >= 0; j = next) {
            // The successor is read first because a reaction may take the sprite out of this list.
            next = nextinstatus[j];
            spriterecord& t = sprites[j];
            spritestate& tst = spritestates[j];
            // Sprites of lists 0, 2 and 5, and the plain reactor tiles in the other lists, react
            // at once; this path stores no pending damage itself.
            if (!full || inlist(blastplainreactors, t.picnum)) {
                if (s.picnum == 1646 && !(t.cstat & 0x101)) continue;
                if (spritedistance3d(source, j) >= r) continue;
                if (isenemysprite(j) &&
                    !lineofsight(t.x, t.y, t.z - q, t.sector, s.x, s.y, s.z - q, s.sector))
                    continue;
                reacttospritehit(j, source);
                continue;
            }
            if (j == source || t.usertag < 0) continue;
            if (!(t.picnum == 2566 || isenemysprite(j) || t.picnum == 901 || t.picnum == 902 || (t.cstat & 0x101) ||
                  t.picnum == 1518))
                continue;
            if (s.picnum == 1646 && (j == s.parent || (t.picnum != 1550 && t.scalex < 24))) continue;
            if (s.picnum == 1650 && j == s.parent) continue;
            int32_t tz = t.z;
            // A player is measured from 9728 higher, which is 608 distance units after the shift
            // in spritedistance3d. The real z must be restored before the range test can leave the
            // loop.
            if (t.picnum == PLAYERTILE) t.z -= 9728;
            int32_t dist = spritedistance3d(source, j);
            t.z = tz;
            if (dist >= r) continue;
            if (!lineofsight(t.x, t.y, t.z - 2048, t.sector, s.x, s.y, s.z - 3072, s.sector)) continue;

            // The angle points from the source to the victim, so takependingdamage can push a
            // player away from the blast.
            tst.hitangle = int16_t(vectorangle(t.x - s.x, t.y - s.y));
            if (s.picnum == 2605 && t.usertag > 0)
                tst.hittile = 2605;
            else if (s.picnum == 1646)
                tst.hittile = 1646;
            else
                tst.hittile = 1670;
            if (s.picnum != 1646) {
                // Equal bounds of a band raise its upper bound by one for the rest of the call.
                int32_t damage;
                // With r 3000 and bounds 10, 20, 30, 40, a distance of 500 draws from 30 up to but
                // not including 40, 1500 from 20 up to 30, and 2500 from 10 up to 20.
                if (dist < r / 3) {
                    if (d3 == d4) d4++;
                    damage = d3 + enginerandom() % (d4 - d3);
                } else if (dist < 2 * r / 3) {
                    if (d2 == d3) d3++;
                    damage = d2 + enginerandom() % (d3 - d2);
                } else {
                    if (d1 == d2) d2++;
                    damage = d1 + enginerandom() % (d2 - d1);
                }
                tst.pendingdamage = int16_t(damage);
            } else if (s.usertag == 0) {
                // Zero still counts as a hit, unlike -1, which means that nothing is pending.
                tst.pendingdamage = 0;
            }
            if (!inlist(blastunmoved, t.picnum)) {
                // Backward speed is dropped before the push is added: velx -20 with a source
                // usertag of 30 ends at 120, not 100.
                if (t.velx < 0) t.velx = 0;
                t.velx = int16_t(t.velx + 4 * s.usertag);
            }
            if (inlist(blastreactors, t.picnum)) reacttospritehit(j, source);
            if (t.picnum != 1670 && spriteinuse(s.parent)) {
                int32_t p = playerofsprite(j);
                // The player must be back in its body before the hit is applied, since the view
                // position would otherwise stand in for it.
                if (p >= 0) leaveplayercamera(p);
                tst.hitowner = s.parent;
            }
        }
    }
}

int32_t takependingdamage(int32_t sprite) {
    if (!spriteinuse(sprite)) return -1;
    spriterecord& s = sprites[sprite];
    spritestate& st = spritestates[sprite];
    if (st.pendingdamage < 0 || s.usertag < 0) {
        st.pendingdamage = -1;
        return -1;
    }
    int32_t damage = st.pendingdamage;
    if (s.picnum == PLAYERTILE) {
        int32_t p = playerofsprite(sprite);
        if (gamesettings.godmode && st.hittile != 1646) return -1;
        int32_t owner = st.hitowner;
        // A player hurting itself is not treated as a player attacker, so the friendly fire rule
        // below does not cancel such damage.
        int32_t ownerplayer = owner != sprite ? playerofsprite(owner) : -1;
        if (ownerplayer >= 0 && gamesettings.gametype == 1 && !gamesettings.friendlyfire) {
            st.pendingdamage = -1;
            return -1;
        }
        s.usertag = int16_t(s.usertag - damage);
        if (spriteinuse(owner) && s.usertag <= 0 && st.hittile != 1641) {
            // Stopping at 0 matters because a negative usertag makes the test at the top discard
            // further hits.
            s.usertag = 0;
            if (p >= 0) {
                gameplayers[p].killersprite = int16_t(owner);
                if (ownerplayer >= 0) gameplayers[p].lastattacker = int16_t(ownerplayer);
            }
            // With the victim as its own owner, a later hit that names no new owner is no longer
            // credited to the attacking player.
            st.hitowner = int16_t(sprite);
        }
        if (p >= 0) {
            // Tiles 1670 and 2605, which radiusdamage writes, are in the list, so such a blast
            // pushes twice as hard as equal damage from a tile outside it.
            int32_t k = inlist(heavyhits, st.hittile) ? 4 : 2;
            gameplayers[p].velx += cosine(st.hitangle) * damage * k;
            gameplayers[p].vely += sine(st.hitangle) * damage * k;
        }
    } else {
        if (damage == 0 && st.hittile == 1646 && s.scalex < 24) return -1;
        s.usertag = int16_t(s.usertag - damage);
        if (s.picnum != 1960 && spriteinuse(s.parent)) s.parent = st.hitowner;
    }
    st.pendingdamage = -1;
    return st.hittile;
}

int32_t testcrushed() {
    int32_t i = scriptsprite;
    if (!spriteinuse(i)) return 0;
    spriterecord& s = sprites[i];
    if (s.picnum == PLAYERTILE && gamesettings.clipoff) return 0;
    if (!validsector(s.sector)) return 0;
    const sectorrecord& sec = sectors[s.sector];
    if (sec.lotag == 23) return 0;
    int32_t gap = sec.floorheight - sec.ceilingheight;
    // A gap of 5000 crushes a pal 1 sprite unless the top bit of lotag is set, but spares other
    // sprites, whose limit is 3072.
    bool crushed = s.pal == 1 ? gap < 8192 && !(uint16_t(sec.lotag) & 0x8000) : gap < 3072;
    if (!crushed) return 0;
    if (scriptplayer >= 0 && scriptplayer < MAXPLAYERS) showplayerquote(10, &gameplayers[scriptplayer]);
    if (isenemysprite(i)) s.velx = 0;
    // A pal 1 sprite is not reported as crushed; it gets one point of pending damage, which
    // takependingdamage subtracts later.
    if (s.pal == 1) {
        spritestates[i].hittile = 2595;
        spritestates[i].pendingdamage = 1;
        return 0;
    }
    return 1;
}

int32_t spritedistance3d(int32_t a, int32_t b) {
    const spriterecord &s = sprites[a], &t = sprites[b];
    int32_t x = std::abs(t.x - s.x), y = std::abs(t.y - s.y), z = std::abs((t.z - s.z) >> 4);
    // The longest axis counts 15/16 and the other two 3/8, which avoids a square root. Offsets
    // 300, 400, 0 give 400 - 25 + 75 + 37 = 487, where the true length is 500.
    int32_t m = x, o1 = y, o2 = z;
    if (y > m) m = y, o1 = x, o2 = z;
    if (z > m) m = z, o1 = x, o2 = y;
    int32_t sum = o1 + o2;
    return m - (m >> 4) + (sum >> 2) + (sum >> 3);
}

int32_t spritedistance2d(int32_t a, int32_t b) {
    const spriterecord &s = sprites[a], &t = sprites[b];
    int32_t x = std::abs(t.x - s.x), y = std::abs(t.y - s.y);
    int32_t m = x > y ? x : y, n = x > y ? y : x;
    int32_t t2 = n + (n >> 1);
    // Offsets 300 and 400 give 401 - 12 - 3 + 112 + 7 = 505. Two sprites at the same spot give 1,
    // not 0.
    return m + 1 - (m >> 5) - (m >> 7) + (t2 >> 2) + (t2 >> 6);
}

int32_t nearestplayer(int32_t sprite, int32_t* distance) {
    const spriterecord& s = sprites[sprite];
    auto distanceto = [&](int32_t p) {
        const gameplayer& pl = gameplayers[p];
        return std::abs(pl.safex - s.x) + std::abs(pl.safey - s.y) + (std::abs(pl.prevz - s.z + 7168) >> 4);
    };
    // Alone the one player is player 0 on every machine, whatever the local slot.
    if (gamesettings.playercount < 2) {
        if (distance) *distance = distanceto(0);
        return 0;
    }
    // Dead players are passed over and a tie keeps the one found first. When nobody is alive the
    // result is player 0 with the distance 2147483647.
    int32_t best = 0, bestdistance = 2147483647;
    for (int32_t p = 0; p >= 0; p = nextgameplayer(p)) {
        int32_t body = gameplayers[p].playersprite;
        if (!spriteinuse(body) || sprites[body].usertag <= 0) continue;
        int32_t d = distanceto(p);
        if (d < bestdistance) best = p, bestdistance = d;
    }
    if (distance) *distance = bestdistance;
    return best;
}

bool floorisspace(int32_t sector) {
    if (!validsector(sector)) return false;
    const sectorrecord& s = sectors[sector];
    return (s.floorflags & PLANE_PARALLAX) && s.floorpal == 0 && (s.floorpic == 80 || s.floorpic == 84);
}

bool ceilingisspace(int32_t sector) {
    if (!validsector(sector)) return false;
    const sectorrecord& s = sectors[sector];
    return (s.ceilingflags & PLANE_PARALLAX) && s.ceilingpal == 0 && (s.ceilingpic == 80 || s.ceilingpic == 84);
}

void limitspentsprites(int32_t sprite) {
    if (sprite < 0 || sprite >= MAXSPRITES) return;
    int32_t limit = spentspritelimit > MAXSPENTSPRITES ? MAXSPENTSPRITES : spentspritelimit;
    if (limit <= 0) {
        sprites[sprite].scalex = sprites[sprite].scaley = 0;
        return;
    }
    // The limit can shrink between calls, so a position beyond it restarts at 0.
    if (spentspritepos < 0 || spentspritepos >= limit) spentspritepos = 0;
    int32_t old = spentspritering[spentspritepos];
    // The oldest sprite is hidden by its zero scale, not freed here. With a limit of 3, the
    // position runs 0, 1, 2 and back to 0.
    if (old >= 0 && old < MAXSPRITES) sprites[old].scalex = 0;
    spentspritering[spentspritepos] = int16_t(sprite);
    spentspritepos = int16_t((spentspritepos + 1) % limit);
}
