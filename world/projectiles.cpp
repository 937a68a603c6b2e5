// The projectile mover and the slope bounce.
#include "world/projectiles.h"

#include <cstdlib>

#include "engine/clipmove.h"
#include "engine/geometry.h"
#include "engine/palette.h"
#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/gamesound.h"
#include "game/scriptinterp.h"
#include "game/scriptwords.h"
#include "game/worldtic.h"
#include "platform/util.h"
#include "world/hitreact.h"
#include "world/motion.h"
#include "world/spawn.h"
#include "world/worldutil.h"

using namespace worldutil;

namespace {

// The splatter blobs are placed on the 320 x 200 layout the weapon drawing
// uses, so the world never depends on the screen size.
constexpr int32_t SPLATTERWIDTH = 320, SPLATTERHEIGHT = 200;

int32_t sign(int32_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// Angle in units of 2048 to the full turn, from the wall's start point to its end point. A
// nextpoint outside the wall table makes the wall its own end, so a zero vector is measured
// instead of reading past the table.
int32_t wallangle(int32_t wall) {
    const wallrecord& w = walls[wall];
    int32_t next = w.nextpoint >= 0 && w.nextpoint < wallcount ? w.nextpoint : wall;
    return vectorangle(walls[next].x - w.x, walls[next].y - w.y);
}

bool ismirror(int32_t wall) { return walls[wall].picnum == 560 || walls[wall].maskpicnum == 560; }

void runscript(int32_t i) {
    int32_t d;
    int32_t p = nearestplayer(i, &d);
    runactorscript(i, p, d);
}

// A spent freezing shot turns into a puff.
void freezepuff(int32_t i) {
    int32_t j = spawnobject(i, 1630);
    if (j >= 0) {
        sprites[j].pal = 1;
        sprites[j].scalex = sprites[j].scaley = 32;
    }
    freesprite(i);
}

// temp[1] is a phase that grows by 32 a call, and temp[0] is the length taken from its sine. The
// tongue thus runs out to about 32 pieces near phase 512 and back to nothing at 1024. Past that
// the sine is negative, the loop draws no piece, and the sprite waits until the phase exceeds
// 2047.
void tongue(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    st.temp[0] = sine(st.temp[1]) >> 9;
    st.temp[1] += 32;
    // Must be settled before sprites[s.parent] is read. A parent no longer in use is still
    // followed while isenemysprite accepts its index.
    bool parentgone = !spriteinuse(s.parent) && !(s.parent >= 0 && s.parent < MAXSPRITES && isenemysprite(s.parent));
    if (st.temp[1] > 2047 || parentgone) {
        freesprite(i);
        return;
    }
    const spriterecord& p = sprites[s.parent];
    s.ang = p.ang;
    s.x = p.x, s.y = p.y;
    if (p.picnum == PLAYERTILE) s.z = p.z - 8704;
    int32_t c = cosine(s.ang), n = sine(s.ang), vz = std::abs(s.velz), sz = sign(s.velz);
    for (int32_t k = 0; k <= st.temp[0]; k++) {
        bool head = k == st.temp[0];
        int32_t tile = head ? (st.temp[1] > 512 && st.temp[1] < 1024 ? 1861 : 1860) : 1647;
        int32_t j = createsprite(s.sector, s.x + ((c * k) >> 9), s.y + ((n * k) >> 9), s.z + k * vz / 12 * sz,
                                 int16_t(tile), int8_t(head ? -40 : 2 * (k - 20)), head ? 32 : 8, head ? 32 : 8,
                                 0, 0, 0, int16_t(i), 5);
        if (j < 0) return;
        sprites[j].cstat = 0x80;
        if (!head) sprites[j].pal = 8;
    }
}

void splatter(int32_t p, int32_t body) {
    gameplayer& pl = gameplayers[p];
    pl.horizon += 32;
    pl.recentercounter = 8;
    // The view kick above comes with each hit, but new blobs are placed only when splattercounter
    // is back at 0.
    if (pl.splattercounter != 0) return;
    if (!isspritesoundplaying(body, 211)) playspritesound(211, body);
    pl.splatternumber = 3 + (rnd() & 3);
    pl.splattercounter = 96;
    for (int32_t k = 0; k < pl.splatternumber; k++) {
        pl.splatterx[k] = rnd() % SPLATTERWIDTH;
        pl.splattery[k] = rnd() % SPLATTERHEIGHT;
    }
}

// One projectile of the generic path; false when it was deleted.
bool flyprojectile(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    int32_t tile = s.picnum;
    if (tile == 1360 && soundcache[160].instances == 0) playspritesound(160, i);
    bool underwater = validsector(s.sector) && sectors[s.sector].lotag == 2;
    int32_t vx = s.velx, vz = s.velz;
    // Just the local copies are halved. The sprite keeps its own speed, so it flies at full speed
    // again outside the water.
    if (tile == 2605 && underwater) vx /= 2, vz /= 2;
    // Needed after a hit: the sprite is put back here before a wall or plane reacts, and the
    // rocket's explosion is placed here too.
    int32_t ox = s.x, oy = s.y, oz = s.z;
    probeactorfloorceiling(i);
    if (tile == 2605 && st.hittile != 2710 && s.scalex >= 10 && !underwater) {
        int32_t j = spawnobject(i, 2329);
        if (j >= 0) sprites[j].z += 256;
    }
    int32_t h = movespriteclipped(i, (vx * cosine(s.ang)) >> 14, (vx * sine(s.ang)) >> 14, vz, CLIPMASK_TRACE);
    if (!spriteinuse(i)) return false;
    // A rocket's target is a sprite index from the map or the weapon code.
    if (tile == 2605 && s.vely >= 0 && spriteinuse(s.vely)) {
        const spriterecord& t = sprites[s.vely];
        if (ApproxDistance2D(t.x - s.x, t.y - s.y) < 256) h = HIT_SPRITE + s.vely;
    }
    if (!validsector(s.sector)) {
        freesprite(i);
        return false;
    }
    const sectorrecord& sec = sectors[s.sector];
    // z grows downward. A shot past the ceiling or floor is turned into a sector hit, and velz is
    // set to -1 or 1 so that its sign tells ceiling from floor below, even for a level shot. In a
    // sector with lotag 1 the shot may first sink 4096 below floorz, and it keeps its velz.
    if ((h & 0xC000) != HIT_SPRITE && tile != 1641) {
        if (s.z < st.ceilingz) {
            h = HIT_SECTOR + s.sector;
            s.velz = -1;
        } else if (s.z > st.floorz && sec.lotag != 1) {
            h = HIT_SECTOR + s.sector;
            s.velz = 1;
        } else if (s.z > st.floorz + 4096 && sec.lotag == 1) {
            h = HIT_SECTOR + s.sector;
        }
    }
    if (tile == 1625) {
        int32_t c = cosine(s.ang), n = sine(s.ang), az = std::abs(s.velz), sz = sign(s.velz);
        // Five copies, 32 units apart, from three steps behind to one ahead. With velz -480, k =
        // -2 gives -2 * 480 / 24 * -1 = 40, which is lower than the rising shot and so on its
        // path.
        for (int32_t k = -3; k <= 1; k++) {
            int32_t j = createsprite(s.sector, s.x + ((c * k) >> 9), s.y + ((n * k) >> 9), s.z + k * az / 24 * sz,
                                     1625, int8_t(4 * (k - 10)), s.scalex, s.scaley, 0, 0, 0, s.parent, 5);
            // Ends just the trail; the hit found above must still be handled.
            if (j < 0) break;
            sprites[j].pal = s.pal;
            sprites[j].cstat = 0x80;
        }
    }
    if (tile == 1636 && s.velz < 6144) s.velz = int16_t(s.velz + gravity - 112);
    if (h == 0) return true;

    int32_t kind = h & 0xC000;
    if (tile == 1360) {
        // This tile flies on through sprites other than players. Other hits stop it, and with velz
        // at 0 the ceiling branch below is not taken for it.
        if (kind == HIT_SPRITE && sprites[h & (MAXSPRITES - 1)].picnum != PLAYERTILE) return true;
        s.velx = s.velz = 0;
    }
    if (kind == HIT_SPRITE) {
        int32_t j = h & (MAXSPRITES - 1);
        spriterecord& t = sprites[j];
        if (tile == 1641 && ((isenemysprite(j) && t.pal == 1) || t.picnum == PLAYERTILE)) {
            freezepuff(i);
            return false;
        }
        reacttospritehit(j, i);
        // The reaction may have deleted the target, so its slot is tested again before it is read.
        // A player's sprite carries the player number in vely.
        if (spriteinuse(j) && t.picnum == PLAYERTILE) {
            playspritesound(2, j);
            if (tile == 1636 && t.vely >= 0 && t.vely < MAXPLAYERS) splatter(t.vely, j);
        }
    } else if (kind == HIT_WALL) {
        int32_t w = h & (MAXWALLS - 1);
        if (w >= wallcount) return true;
        bool mirror = ismirror(w);
        if (tile != 2605 && tile != 1641 && tile != 1636 && mirror) {
            // Reflection in angles: with the wall at 512, a shot at 300 leaves at 2 * 512 - 300 =
            // 724, and the mask wraps negative results. The shot becomes its own parent, so it no
            // longer records who fired it.
            s.ang = int16_t((2 * wallangle(w) - s.ang) & 2047);
            s.parent = int16_t(i);
            return true;
        }
        placesprite(i, ox, oy, oz);
        reacttowallhit(i, w, s.x, s.y, s.z, tile);
        if (!spriteinuse(i)) return false;
        if (tile == 1641) {
            s.ang = int16_t((2 * wallangle(w) - s.ang) & 2047);
            if (!mirror) {
                // A bounce off a plain wall halves usertag and uses up one count of vely, while a
                // mirror costs nothing. updateprojectiles ends the shot once usertag is below 2,
                // so 20 goes 10, 5, 2, 1 and allows four bounces at most.
                s.usertag = int16_t(s.usertag >> 1);
                s.vely--;
            }
            return true;
        }
    } else if (kind == HIT_SECTOR) {
        placesprite(i, ox, oy, oz);
        if (s.velz < 0) {
            const sectorrecord& here = sectors[validsector(s.sector) ? s.sector : h & (MAXSECTORS - 1)];
            if ((here.ceilingflags & PLANE_PARALLAX) && here.ceilingpal == 0) {
                freesprite(i);
                return false;
            }
            reacttoceilinghit(h & (MAXSECTORS - 1), spriteinuse(s.parent) ? s.parent : i);
            if (!spriteinuse(i)) return false;
        }
        if (tile == 1641) {
            bounceoffslope(i);
            movespriteforward(i, CLIPMASK_TRACE);
            if (!spriteinuse(i)) return false;
            s.usertag = int16_t(s.usertag >> 1);
            if (s.scalex > 8) s.scalex = uint8_t(s.scalex - 2);
            if (s.scaley > 8) s.scaley = uint8_t(s.scaley - 2);
            s.vely--;
            return true;
        }
    }

    if (tile == 2605) {
        int32_t e = spawnobject(i, 1890);
        if (e >= 0) {
            spriterecord& x = sprites[e];
            x.x = ox, x.y = oy, x.z = oz;
            if (s.scalex < 10) {
                x.scalex = x.scaley = 6;
            } else if (kind == HIT_SECTOR && s.velz > 0) {
                spawnobject(i, 2219);
            } else if (kind == HIT_SECTOR && s.velz < 0) {
                x.cstat |= 8;
                x.z += 12288;
            }
        }
        playspritesound(9, i);
        // usertag is the full damage, and the four values climb to it from a quarter: 140 gives
        // 35, 70, 105 and 140.
        int32_t u = s.usertag, r = blastradiusa;
        if (s.scalex < 10) {
            u = s.usertag + (ticrandom & 3);
            r = blastradiusa / 2;
        }
        radiusdamage(i, r, u / 4, u / 2, u - u / 4, u);
    } else if (tile == 1646) {
        spawnobject(i, 1656);
        playspritesound(246, i);
        radiusdamage(i, blastradiusc, 0, 0, 0, 0);
    }
    if (tile != 1360) {
        freesprite(i);
        return false;
    }
    return true;
}

// The projectile tiles and how each one flies; other tiles in list 4 are
// left to their scripts or owners.
enum class flight : uint8_t { generic, freezing, tongue, removed, scripted };
struct projectilerow {
    int16_t tile;
    flight kind;
};
constexpr projectilerow projectiles[] = {
    {1360, flight::generic}, {1625, flight::generic}, {1636, flight::generic},  {1641, flight::freezing},
    {1646, flight::generic}, {1647, flight::tongue},  {1670, flight::removed},  {2521, flight::removed},
    {2595, flight::scripted}, {2605, flight::generic},
};

const projectilerow* findprojectile(int32_t tile) {
    for (const projectilerow& row : projectiles)
        if (row.tile == tile) return &row;
    return nullptr;
}

}  // namespace

// Takes twice the part of the motion along the plane's normal (nx, ny, 4096) away from the motion.
// On a flat floor nx and ny are 0, so velz 500 gives d = 2048000 and t = 16000, and 500 - 1000
// leaves -500.
void bounceoffslope(int32_t sprite) {
    if (!spriteinuse(sprite) || !validsector(sprites[sprite].sector)) return;
    spriterecord& s = sprites[sprite];
    const spritestate& st = spritestates[sprite];
    const sectorrecord& sec = sectors[s.sector];
    // The shift by 10 instead of 14 makes x and y 16 times larger, to match the finer z units. The
    // shift by 8 under the root undoes it: velx 100 becomes 1600, and 1600 squared >> 8 is 10000,
    // whose root is 100.
    int64_t vx = (int64_t(cosine(s.ang)) * s.velx) >> 10;
    int64_t vy = (int64_t(sine(s.ang)) * s.velx) >> 10;
    int64_t vz = s.velz;
    int32_t first = sec.firstwall;
    int32_t a = first >= 0 && first < wallcount ? wallangle(first) : 0;
    int64_t k = s.z < (st.floorz + st.ceilingz) / 2 ? sec.ceilingslope : sec.floorslope;
    int64_t nx = (sine(a) * k) >> 14, ny = (sine(a - 512) * k) >> 14;
    int64_t d = nx * vx + ny * vy + vz * 4096;
    int64_t nn = nx * nx + ny * ny + (int64_t(1) << 24);
    // Keeps t within 32 bits; a motion too large for that is left unreflected. nn is at least 1 <<
    // 24, so the division is never by zero.
    if ((std::llabs(d) >> 14) < nn) {
        int64_t t = d * (int64_t(1) << 17) / nn;
        vx -= (nx * t) >> 16;
        vy -= (ny * t) >> 16;
        vz -= (t * 4096) >> 16;
    }
    s.velz = int16_t(vz);
    uint64_t sq = uint64_t(vx * vx + vy * vy) >> 8;
    // The root is not negative, so a sprite that moved backwards comes out with a positive speed
    // and a turned heading.
    s.velx = int16_t(tablesqrt(sq > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(sq)));
    s.ang = int16_t(vectorangle(int32_t(vx), int32_t(vy)));
}

void updateprojectiles() {
    for (int32_t i = firstinstatus[STAT_PROJECTILE], next; i >= 0; i = nextinwalk(next, STAT_PROJECTILE)) {
        // Read before the sprite is handled, because handling can free it.
        next = nextinstatus[i];
        spriterecord& s = sprites[i];
        spritestate& st = spritestates[i];
        if (s.sector < 0 || s.sector >= MAXSECTORS) {
            freesprite(i);
            continue;
        }
        st.prevx = s.x, st.prevy = s.y, st.prevz = s.z;
        const projectilerow* row = findprojectile(s.picnum);
        if (!row) continue;
        // The freezing shot ends here, a call after the bounce that used up its vely or usertag,
        // or when it stands still.
        if (row->kind == flight::freezing && (s.vely < 1 || s.usertag < 2 || (s.velx == 0 && s.velz == 0))) {
            freezepuff(i);
            continue;
        }
        if (row->kind == flight::tongue) {
            tongue(i);
            continue;
        }
        if (row->kind == flight::removed) {
            freesprite(i);
            continue;
        }
        if (row->kind == flight::scripted) {
            runscript(i);
            continue;
        }
        if (!flyprojectile(i)) continue;
        // flyprojectile stops this tile on a hit without deleting it, so its age, counted in
        // shade, is what removes it.
        if (s.picnum == 1360) {
            s.shade++;
            if (s.shade >= 40) freesprite(i);
        } else if (s.picnum == 2605 && validsector(s.sector) && sectors[s.sector].lotag == 2 && s.scalex >= 10 &&
                   (rnd() & 0xff00) >= 0x7300) {
            spawnobject(i, 661);
        }
    }
}
