// The effect and falling-sprite movers.
#include "world/effects.h"

#include <cstdlib>

#include "engine/clipmove.h"
#include "engine/geometry.h"
#include "engine/palette.h"
#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/gamesound.h"
#include "game/scriptinterp.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "game/worldtic.h"
#include "world/actors.h"
#include "world/motion.h"
#include "world/spawn.h"

namespace {

// Runs short-lived effect sprites and the hanging things that can be brought down.
// updateeffectsprites walks one status list, notes each sprite's old position and finds its
// routine in a table of tile ranges. updatefallingsprites walks another, where a sprite waits for
// a heavy hit, which releases its whole group, and then falls and shatters. Counters sit in the
// temp slots, whose meaning belongs to the routine using them. Sprites can be freed while being
// moved, so the walks read the next index first and spriteinuse is tested wherever the sprite is
// still needed after a move.
constexpr int32_t PLAYERTILE = 1405;
constexpr int32_t MAXTILENUMBER = 9499;

int32_t sine(int32_t a) { return sinetable[a & 2047]; }
int32_t cosine(int32_t a) { return sinetable[(a + 512) & 2047]; }
int32_t rnd() { return enginerandom(); }
bool validsector(int32_t sector) { return sector >= 0 && sector < sectorcount && sector < MAXSECTORS; }

template <size_t N>
bool inlist(const int16_t (&list)[N], int32_t tile) {
    for (int16_t t : list)
        if (t == tile) return true;
    return false;
}

// These gibs cycle through seven frames; the other tiles sent to gib use three.
constexpr int16_t longgibs[] = {1520, 1528, 1536};
// Only these hits can bring down a hanging sprite; updatefallingsprites undoes the damage of
// others.
constexpr int16_t heavyfallhits[] = {916, 1079, 1247, 1670, 2605};

void runscript(int32_t i) {
    int32_t d;
    int32_t p = nearestplayer(i, &d);
    runactorscript(i, p, d);
}

// Gives -1 if the player's sprite slot is not in use, so the result must be tested before it is
// used as an index.
int32_t bodyof(int32_t p) {
    int32_t body = gameplayers[p].playersprite;
    return spriteinuse(body) ? body : -1;
}

// The screen tint is set even if the player has no sprite, while health is taken only from an
// existing one. Health is not held at zero here and can go negative.
void hurtplayer(int32_t p, int32_t redtint, int32_t amount) {
    gameplayer& pl = gameplayers[p];
    pl.tintred = uint8_t(redtint), pl.tintgreen = 0, pl.tintblue = 0;
    pl.tintcount = 32;
    int32_t body = bodyof(p);
    if (body >= 0) sprites[body].usertag = int16_t(sprites[body].usertag - amount);
}

bool underwater(const spriterecord& s) { return sectors[s.sector].lotag == 2; }

// The player of the sprite's parent, -1 when the parent is no player's sprite.
int32_t parentplayer(const spriterecord& s) {
    if (!spriteinuse(s.parent) || sprites[s.parent].picnum != PLAYERTILE) return -1;
    int32_t p = sprites[s.parent].vely;
    return p >= 0 && p < MAXPLAYERS ? p : -1;
}

void exitbutton(int32_t i) {
    spriterecord& s = sprites[i];
    int32_t* t = spritestates[i].temp;
    // A button does nothing until something outside sets t[0]; from then on the counter runs by
    // itself in a game for one.
    if (t[0] == 0) return;
    int32_t p = parentplayer(s);
    if (gamesettings.playercount < 2) {
        t[0]++;
        if (t[0] == 8) s.picnum = 143;
        if (t[0] == 16) {
            s.picnum = 144;
            if (p >= 0) gameplayers[p].effectlock = 1;
        }
    } else if (gamesettings.gametype == 1) {
        s.picnum = 143;
    }
    // Comes last so that this tile wins over whatever the steps above chose.
    if (p >= 0 && gameplayers[p].effectlock == 26) s.picnum = 145;
}

void flickerlight(int32_t i) {
    spriterecord& s = sprites[i];
    // A lotag of -1 would divide by zero: it counts as 0.
    int32_t divisor = s.lotag + 1 == 0 ? 1 : s.lotag + 1;
    // 27 of the 32 possible values are above 4, so the light is mostly bright. ticrandom is
    // shared, so lights with the same lotag flicker together.
    s.shade = ((ticrandom / divisor) & 31) > 4 ? -127 : 127;
}

void glass(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    applyactorgravity(i);
    if (s.velz > 4096) s.velz = 4096;
    // The piece has come to rest on the floor. temp[0] counts the bounces, and the fourth landing
    // frees it.
    if (s.z == st.floorz - 256) {
        if (st.temp[0] >= 3) {
            freesprite(i);
            return;
        }
        // Negative is upwards. The first bounce gets -768 to -1279, the second -512 to -1023 and
        // the third -256 to -767, and underwater these are halved.
        int32_t vz = (st.temp[0] - 3) * 256 - (rnd() & 511);
        if (underwater(s)) vz /= 2;
        s.velz = int16_t(vz);
        s.scalex = uint8_t(s.scalex >> 1);
        s.scaley = uint8_t(s.scaley >> 1);
        if ((rnd() & 0xff00) >= 0x9f00) placesprite(i, s.x, s.y, s.z);
        st.temp[0]++;
    }
    if (s.velx > 0) {
        s.velx = int16_t(s.velx - 2);
        // velx falls by 2 a tic, so bit 8 switches on and off from tic to tic, which makes the
        // piece tumble. The assignment clears the other cstat bits.
        s.cstat = uint16_t((s.velx & 3) << 2);
    } else {
        s.velx = 0;
    }
    movespriteforward(i, CLIPMASK_MOVE);
}

void pool(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    int32_t* t = st.temp;
    if (t[0] == 0) {
        t[0] = 1;
        // A pool lies flat, so one that starts on a sloped floor is removed on its first tic.
        if (sectors[s.sector].floorflags & PLANE_SLOPED) {
            freesprite(i);
            return;
        }
        limitspentsprites(i);
    }
    applyactorgravity(i);
    s.z = st.floorz - 256;
    if (t[2] < 32) {
        t[2]++;
        // Growth lasts 32 tics at 0 to 3 per side. Blood from tile 990 may reach 64, the rest
        // stops at 32.
        int32_t most = st.hittile == 990 ? 64 : 32;
        int32_t gx = rnd() & 3, gy = rnd() & 3;
        s.scalex = uint8_t(s.scalex + gx > most ? most : s.scalex + gx);
        s.scaley = uint8_t(s.scaley + gy > most ? most : s.scaley + gy);
    }
    int32_t d;
    int32_t p = nearestplayer(i, &d);
    gameplayer& pl = gameplayers[p];
    if (d < 844 && s.scalex > 6 && s.scaley > 6) {
        // The chance is 16 in 256 per tic. Boots wear by one point instead of the player losing
        // health.
        if (s.pal == 0 && s.picnum != 4389 && (rnd() & 255) < 16) {
            if (pl.boots > 0) {
                pl.boots--;
            } else {
                int32_t body = bodyof(p);
                if (body >= 0 && !isspritesoundplaying(body, 211)) playspritesound(211, body);
                hurtplayer(p, 16, 1);
            }
        }
        // t[1] remembers that somebody is in the pool, so footprints are handed out once per visit
        // and not on every tic.
        if (t[1] == 0) {
            t[1] = 1;
            pl.footprints = st.hittile == 990 ? 10 : 3;
            pl.footprintpal = s.pal;
            pl.footprintshade = uint8_t(s.shade);
            if (t[2] == 32) {
                // A fully grown pool loses 6 per visit. Both sides were tested to be above 6, so
                // the unsigned sizes cannot wrap, and at 6 or less the pool has no more effect.
                s.scalex = uint8_t(s.scalex - 6);
                s.scaley = uint8_t(s.scaley - 6);
            }
        }
    } else {
        t[1] = 0;
    }
}

void floatingpaper(int32_t i) {
    spriterecord& s = sprites[i];
    int32_t* t = spritestates[i].temp;
    s.velx = int16_t((sine(t[0]) >> 9) + (rnd() & 7));
    t[0] += rnd() & 63;
    int32_t phase = t[0] & 2047;
    // Fall speed builds up only in this part of the sway, and the cap is lower underwater.
    if (phase > 512 && phase < 1596) {
        int32_t most = underwater(s) ? 64 : 144;
        int32_t vz = s.velz + (gravity >> 5) + (rnd() & 7);
        s.velz = int16_t(vz > most ? most : vz);
    }
    movespriteforward(i, CLIPMASK_MOVE);
    // The move may have freed the sprite, and its record must not be used after that.
    if (!spriteinuse(i)) return;
    if ((rnd() & 3) == 0) placesprite(i, s.x, s.y, s.z);
    if (!validsector(s.sector)) {
        freesprite(i);
        return;
    }
    int32_t floor = floorheightat(s.sector, s.x, s.y);
    if (s.z > floor) {
        s.z = floor;
        limitspentsprites(i);
        // The next tile number is the landed form: 1233, 4410 and 4460 become tiles that the table
        // gives to landedpaper.
        s.picnum++;
        for (int32_t j = firstinstatus[STAT_EFFECT]; j >= 0; j = nextinstatus[j])
            if (sprites[j].picnum == 1226 && spritedistance2d(i, j) < 348) {
                s.pal = 2;
                break;
            }
    }
}

void splash(int32_t i) {
    spriterecord& s = sprites[i];
    int32_t* t = spritestates[i].temp;
    t[0]++;
    // True on the first tic only. A splash is kept just in sectors of lotag 1 or 2.
    if (t[0] == 1 && t[1] == 0) {
        int32_t lotag = sectors[s.sector].lotag;
        if (lotag != 1 && lotag != 2) {
            freesprite(i);
            return;
        }
        if (soundcache[22].instances == 0) playspritesound(22, i);
    }
    // Three tics make a frame and five frames end it, so a splash lasts 15 tics.
    if (t[0] >= 3) {
        t[1]++;
        t[0] = 0;
    }
    if (t[1] >= 5) freesprite(i);
}

void gib(int32_t i) {
    spriterecord& s = sprites[i];
    int32_t* t = spritestates[i].temp;
    if (s.velx > 0) s.velx--;
    // A gib that has not finished by itself is removed after 300 tics.
    if (++t[5] >= 300) {
        freesprite(i);
        return;
    }
    // Flight writes x and y directly, so the sprite is placed again while it passes through this
    // band of fall speeds, and the sector is checked right after.
    if (s.velz > 1024 && s.velz < 1280) placesprite(i, s.x, s.y, s.z);
    if (!validsector(s.sector)) {
        freesprite(i);
        return;
    }
    int32_t ceil, floor;
    planeheightsat(s.sector, s.x, s.y, &ceil, &floor);
    if (ceil >= floor) {
        freesprite(i);
        return;
    }
    if (t[2] == 0 && s.z < floor - 512) {
        if (++t[1] >= 3) {
            t[1] = 0;
            if (!underwater(s)) t[0] = (t[0] + 1) % (inlist(longgibs, s.picnum) ? 7 : 3);
        }
        if (s.velz < 6144) {
            // Underwater a gib gains 48 a tic up to 1024 and its frame stands still; in air it
            // gains gravity less 50 until it reaches 6144.
            if (underwater(s)) {
                int32_t vz = s.velz + 48;
                s.velz = int16_t(vz > 1024 ? 1024 : vz);
            } else {
                s.velz = int16_t(s.velz + gravity - 50);
            }
        }
        s.x += (s.velx * cosine(s.ang)) >> 14;
        s.y += (s.velx * sine(s.ang)) >> 14;
        s.z += s.velz;
        return;
    }
    if (t[2] == 0) {
        if (sectors[s.sector].floorflags & PLANE_SLOPED) {
            freesprite(i);
            return;
        }
        t[2] = 1;
        s.z = floor - 512;
        s.velx = 0;
        // Tile 2286 also belongs to this routine in the table, so the next tic continues with the
        // landed part below.
        s.picnum = 2286;
        t[0] = t[1] = 0;
        return;
    }
    // Landed: the last form animates and then goes.
    t[1]++;
    // A frame lasts four tics. Counts 4 to 20 bring it to 5, and count 21 frees the sprite.
    if ((t[1] & 3) == 0 && t[0] < 7) t[0]++;
    if (t[1] > 20) freesprite(i);
}

void tonguetip(int32_t i) {
    spriterecord& s = sprites[i];
    int32_t d;
    int32_t p = nearestplayer(i, &d);
    if (d >= 512) return;
    hurtplayer(p, 32, 4);
    // The usertag 999 marks the first hit, so a tongue tip can hurt twice, for 4 each, before it
    // is gone.
    if (s.usertag == 999)
        freesprite(i);
    else
        s.usertag = 999;
}

void casing(int32_t i) {
    spriterecord& s = sprites[i];
    int32_t* t = spritestates[i].temp;
    movespriteforward(i, CLIPMASK_MOVE);
    if (!spriteinuse(i) || !validsector(s.sector)) return;
    // A casing is not stopped by the floor here; it goes once it is 6144 below it.
    if (s.z > sectors[s.sector].floorheight + 6144) {
        freesprite(i);
        return;
    }
    t[1]++;
    if (underwater(s)) {
        if (t[1] % 9 == 0) t[0] = (t[0] + 1) & 3;
        if (s.velz > 127)
            s.velz = int16_t(s.velz - 64);
        else
            s.velz = int16_t(s.velz + gravity / 13);
        s.velx = int16_t(s.velx - 4 < 0 ? 0 : s.velx - 4);
        // Returning here keeps a casing in water after its speed has reached zero. On dry ground
        // velx drops by 1 a tic and doubles as the remaining life.
        return;
    }
    if ((t[1] & 3) == 0) t[0] = (t[0] + 1) & 3;
    if (s.velz < 512) s.velz = int16_t(s.velz + gravity / 3);
    s.velx--;
    if (s.velx <= 0) freesprite(i);
}

void orbitpiece(int32_t i) {
    spriterecord& s = sprites[i];
    int32_t* t = spritestates[i].temp;
    // The life span runs down even when the parent is gone; only the movement below needs a
    // parent.
    if (--t[1] == 0) {
        freesprite(i);
        return;
    }
    if (!spriteinuse(s.parent)) return;
    const spriterecord& p = sprites[s.parent];
    int32_t size = s.scalex;
    // While the parent's temp[1] is 0 the piece moves outwards and grows; otherwise it closes in
    // and shrinks.
    if (spritestates[s.parent].temp[1] == 0) {
        if (t[0] < 64) t[0]++;
        size += 3;
    } else {
        if (t[0] > 0) t[0]--;
        size -= 3;
    }
    // The piece starts at the parent and makes t[0] forward moves, so t[0] sets the radius of the
    // orbit. The ring follows a moving parent for the same reason.
    s.x = p.x, s.y = p.y, s.z = p.z;
    s.ang = int16_t((s.ang + spritestates[s.parent].temp[0]) & 2047);
    size = size < 1 ? 1 : size > 64 ? 64 : size;
    s.scalex = s.scaley = uint8_t(size);
    // Smaller pieces get a lower shade: size 64 gives -16 and size 1 gives -48.
    s.shade = int8_t(size / 2 - 48);
    for (int32_t k = 0; k < t[0] && spriteinuse(i); k++) movespriteforward(i, CLIPMASK_MOVE);
}

void blinker(int32_t i) {
    spriterecord& s = sprites[i];
    int32_t* t = spritestates[i].temp;
    if (!spriteinuse(s.parent)) return;
    if (++t[0] > 7) {
        freesprite(i);
        return;
    }
    if (t[0] >= 3) s.cstat |= 2;
    if (t[0] >= 5) s.cstat |= 0x200;
    s.xoffset = sprites[s.parent].xoffset;
    s.yoffset = sprites[s.parent].yoffset;
}

void shrapnel(int32_t i) {
    spriterecord& s = sprites[i];
    int32_t* t = spritestates[i].temp;
    if (s.velx > 0) s.velx--;
    if (s.velz > 1024 && s.velz < 1280) placesprite(i, s.x, s.y, s.z);
    if (!validsector(s.sector)) {
        freesprite(i);
        return;
    }
    if (s.z < floorheightat(s.sector, s.x, s.y) - 512) {
        if (++t[1] >= 2) {
            t[1] = 0;
            // Tiles below 2398 have seven frames and the rest three, at two tics a frame.
            t[0] = (t[0] + 1) % (s.picnum < 2398 ? 7 : 3);
        }
        if (s.velz < 4096) s.velz = int16_t(s.velz + gravity - 50);
        s.x += (s.velx * cosine(s.ang)) >> 14;
        s.y += (s.velx * sine(s.ang)) >> 14;
        s.z += s.velz;
        return;
    }
    // A tile number in vely outside the tile range makes nothing.
    if (s.picnum == 2400 && s.vely > 0 && s.vely <= MAXTILENUMBER) {
        int32_t j = spawnobject(i, s.vely);
        if (j >= 0) {
            placesprite(j, s.x, s.y, s.z);
            probeactorfloorceiling(j);
            // The new object starts without tags, so it cannot act on any that came with the
            // spawn.
            sprites[j].lotag = sprites[j].hitag = 0;
        }
    }
    freesprite(i);
}

void landedpaper(int32_t i) {
    spriterecord& s = sprites[i];
    // The floor is read again on each tic, so the paper stays on a floor that moves.
    s.z = spritestates[i].floorz = floorheightat(s.sector, s.x, s.y);
}

void drip(int32_t i) {
    spriterecord& s = sprites[i];
    int32_t* t = spritestates[i].temp;
    if (t[0] >= 182) return;
    s.z += 16 + (rnd() & 15);
    // Over the 182 tics of a drip this stretches it 20 times, at counts 9, 18 and so on up to 180.
    if (++t[0] % 9 == 0) s.scaley++;
}

void scriptedblinker(int32_t i) {
    // Tile 3999 is the blinker only with the standard scripts.
    if (sprites[i].picnum == 3999 && scriptversion == 14) return;
    blinker(i);
}

void expire(int32_t i) { freesprite(i); }

// The effect behaviours by tile; tiles without a row are left alone.
struct effectrow {
    // Both ends belong to the range, and a row for a single tile repeats it.
    int16_t first, last;
    void (*run)(int32_t sprite);
};
constexpr effectrow effects[] = {
    {142, 145, exitbutton},     {661, 661, runscript},      {925, 926, flickerlight},   {1007, 1009, flickerlight},
    {1031, 1033, glass},        {1046, 1046, flickerlight}, {1226, 1226, pool},         {1233, 1233, floatingpaper},
    {1234, 1234, landedpaper},  {1261, 1261, runscript},    {1380, 1380, splash},       {1520, 1520, gib},
    {1528, 1528, gib},          {1536, 1536, gib},          {1620, 1620, runscript},    {1630, 1630, runscript},
    {1647, 1647, expire},       {1656, 1656, runscript},    {1671, 1671, runscript},    {1768, 1768, gib},
    {1772, 1772, gib},          {1776, 1776, gib},          {1860, 1861, tonguetip},    {1890, 1890, runscript},
    {2200, 2200, runscript},    {2201, 2201, gib},          {2205, 2205, gib},          {2209, 2209, gib},
    {2219, 2219, runscript},    {2245, 2245, gib},          {2250, 2250, gib},          {2255, 2255, gib},
    {2260, 2260, gib},          {2265, 2265, gib},          {2270, 2270, runscript},    {2286, 2286, gib},
    {2296, 2299, drip},         {2310, 2310, runscript},    {2329, 2329, runscript},    {2390, 2419, shrapnel},
    {2533, 2533, casing},       {2535, 2535, casing},       {2590, 2590, orbitpiece},   {2612, 2612, runscript},
    {3999, 3999, scriptedblinker}, {4095, 4095, blinker},   {4389, 4389, pool},         {4410, 4410, floatingpaper},
    {4411, 4411, landedpaper},  {4460, 4460, floatingpaper}, {4461, 4461, landedpaper},
};

// Every tile has at most one row.
constexpr bool effectrowsdisjoint() {
    // Two ranges overlap if each begins no later than the other ends. An overlap stops the build,
    // so the order of rows never decides which routine runs.
    for (const effectrow& a : effects)
        for (const effectrow& b : effects)
            if (&a != &b && a.first <= b.last && b.first <= a.last) return false;
    return true;
}
static_assert(effectrowsdisjoint());

}  // namespace

int32_t findexplosioninsector(int32_t sector) {
    for (int32_t i = firstinstatus[STAT_EFFECT]; i >= 0; i = nextinstatus[i])
        if (sprites[i].picnum == 1890 && sprites[i].sector == sector) return i;
    return -1;
}

void updateeffectsprites() {
    for (int32_t i = firstinstatus[STAT_EFFECT], next; i >= 0; i = nextinwalk(next, STAT_EFFECT)) {
        next = nextinstatus[i];
        spriterecord& s = sprites[i];
        spritestate& st = spritestates[i];
        if (!validsector(s.sector) || s.scalex == 0) {
            freesprite(i);
            continue;
        }
        st.prevx = s.x, st.prevy = s.y, st.prevz = s.z;
        for (const effectrow& row : effects)
            if (s.picnum >= row.first && s.picnum <= row.last) {
                row.run(i);
                // Leaving after one row matters when a routine changes the tile: the new tile's
                // routine then has to wait for the next tic.
                break;
            }
    }
}

void updatefallingsprites() {
    for (int32_t i = firstinstatus[STAT_FALLING], next; i >= 0; i = nextinwalk(next, STAT_FALLING)) {
        next = nextinstatus[i];
        spriterecord& s = sprites[i];
        spritestate& st = spritestates[i];
        if (st.temp[0] == 0) {
            st.temp[1] = s.ang;
            // Health and angle are saved because taking the damage may change them. The angle is
            // always put back, health only after a hit that is not on the heavy list.
            int32_t health = s.usertag;
            s.z -= 4096;
            int32_t hit = takependingdamage(i);
            s.z += 4096;
            s.ang = int16_t(st.temp[1]);
            if (hit < 0) continue;
            if (inlist(heavyfallhits, hit)) {
                if (s.usertag > 0) continue;
                // The loop covers the sprite itself too, since it shares its own hitag. Members
                // further down the list already start in this tic.
                for (int32_t j = firstinstatus[STAT_FALLING]; j >= 0; j = nextinstatus[j]) {
                    if (sprites[j].hitag != s.hitag) continue;
                    spritestates[j].temp[0] = 1;
                    sprites[j].cstat &= uint16_t(~0x40);
                    if (sprites[j].picnum == 1250 || sprites[j].picnum == 1255) sprites[j].cstat |= 0x8000;
                }
            } else {
                s.usertag = int16_t(health);
                st.pendingdamage = 0;
            }
            continue;
        }
        if (s.lotag > 0) {
            // lotag is a delay that drops by 3 a tic: 10 goes to 7, 4, 1 and -2, so the fourth tic
            // gives the sprite its upward push. A lotag of 0 falls without one.
            s.lotag = int16_t(s.lotag - 3);
            if (s.lotag > 0) continue;
            s.velx = int16_t(32 + (rnd() & 63));
            s.velz = int16_t(-1024 - (rnd() & 1023));
        }
        if (s.velx > 0) s.velx = int16_t(s.velx - 8 < 0 ? 0 : s.velx - 8);
        movespriteforward(i, CLIPMASK_MOVE);
        if (!spriteinuse(i) || !validsector(s.sector)) continue;
        // Open space below means no pull, and open space above leaves a sixth of it.
        int32_t g = floorisspace(s.sector) ? 0 : ceilingisspace(s.sector) ? gravity / 6 : gravity;
        const sectorrecord& sec = sectors[s.sector];
        if (s.z < sec.floorheight - 256) {
            if (s.velz < 6144) s.velz = int16_t(s.velz + g > 6144 ? 6144 : s.velz + g);
            s.z += s.velz;
        }
        // The sprite breaks 4096 above the floor into one to eight pieces, so it does not come to
        // rest.
        if (s.z > sec.floorheight - 4096) {
            spawnshrapnel(i, 1 + (rnd() & 7));
            freesprite(i);
        }
    }
}
