// The actor movers and the built-in actors.
#include "world/actors.h"

#include <cstdlib>

#include "engine/clipmove.h"
#include "engine/geometry.h"
#include "engine/palette.h"
#include "engine/trace.h"
#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/gamesound.h"
#include "game/scriptinterp.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "game/worldtic.h"
#include "online/service.h"
#include "world/animwalls.h"
#include "world/hitreact.h"
#include "world/motion.h"
#include "world/players.h"
#include "world/spawn.h"
#include "world/switches.h"
#include "world/worldtables.h"
#include "world/worldutil.h"

using namespace worldutil;

namespace {

// Fixed objects that go to list 6 when they wake.
constexpr int16_t wakeasfixed[] = {904, 978, 1062, 1227, 1228, 1229, 1232, 1238, 1240, 1390, 2566, 4580, 4581, 4582};

// The shade of the sector's sky ceiling, or of its floor.
int32_t sectorshade(int32_t sector) {
    // The index isn't checked here. wakedormantactors tests validsector before it asks, and
    // updateactors has already freed actors whose sector is out of range before flyingboss gets
    // here.
    const sectorrecord& sec = sectors[sector];
    return (sec.ceilingflags & PLANE_PARALLAX) ? sec.ceilingshade : sec.floorshade;
}

// The direction from the wall's first point to its second, in units of 2048 to a full turn. A
// nextpoint out of range falls back to the wall itself, which avoids a read outside the array and
// measures a zero-length vector instead.
int32_t wallangle(int32_t wall) {
    const wallrecord& w = walls[wall];
    int32_t next = w.nextpoint >= 0 && w.nextpoint < wallcount ? w.nextpoint : wall;
    return vectorangle(walls[next].x - w.x, walls[next].y - w.y);
}

// A hit code carries the kind of thing hit in its two top bits and the index below them. Masking
// with MAXWALLS - 1 works as long as MAXWALLS is a power of two.
int32_t wallofhit(int32_t code) { return code & (MAXWALLS - 1); }
bool hitwall(int32_t code) { return (code & 0xC000) == HIT_WALL && wallofhit(code) < wallcount; }
bool hitsprite(int32_t code) { return (code & 0xC000) == HIT_SPRITE; }

// The sprite of player p, -1 when it has none.
int32_t bodyof(int32_t p) {
    // The stored index may name a sprite that has been freed, so it is tested before it is handed
    // out. Callers must check for -1 before they index sprites.
    int32_t body = gameplayers[p].playersprite;
    return spriteinuse(body) ? body : -1;
}

// A player's sprite's health; a player without a sprite counts as alive.
int32_t healthof(int32_t p) {
    int32_t body = bodyof(p);
    return body >= 0 ? sprites[body].usertag : 1;
}

// Takes the amount straight off the health kept in usertag, with no lower limit. It can go below
// zero, which is why the tests for a dead player use "<= 0". Without a sprite nothing happens.
void hurtplayer(int32_t p, int32_t amount) {
    int32_t body = bodyof(p);
    if (body >= 0) sprites[body].usertag = int16_t(sprites[body].usertag - amount);
}

void tintplayer(gameplayer& pl, int32_t red, int32_t count) {
    pl.tintred = uint8_t(red), pl.tintgreen = 0, pl.tintblue = 0;
    pl.tintcount = count;
}

// Sound 211 on the player's sprite unless it plays there already.
void zapsound(int32_t p) {
    int32_t body = bodyof(p);
    if (body >= 0 && !isspritesoundplaying(body, 211)) playspritesound(211, body);
}

int32_t angletoplayer(const spriterecord& s, const gameplayer& pl) {
    return vectorangle(pl.safex - s.x, pl.safey - s.y);
}

void creditkill(int32_t p) {
    gameplayers[p].kills++;
    if (gamesettings.playercount < 2) StatAddKill();
}

int32_t spawnat(int32_t sprite, int32_t tile) { return spawnobject(sprite, tile); }

// The actor-freeze cheat in single player: true when the enemy skips its tic.
bool frozenbycheat(int32_t i) {
    // Works on enemies with fewer than two players. At 1 the enemy is hidden and its tic skipped;
    // at 2 cstat is put back to 0x101 and the tic goes on. Behaviours that end with done must call
    // this themselves, as flyingboss and clinger do, because updateactors makes its own call after
    // them.
    if (gamesettings.playercount >= 2 || !isenemysprite(i)) return false;
    if (actorfreeze == 1) {
        sprites[i].cstat = 0x8000;
        return true;
    }
    if (actorfreeze == 2) sprites[i].cstat = 0x101;
    return false;
}

// The nearest player is looked up again here rather than taken from the built-in behaviour, since
// that may just have moved the sprite and changed the distance.
void runscript(int32_t i) {
    int32_t d;
    int32_t p = nearestplayer(i, &d);
    runactorscript(i, p, d);
}

// Wakes the sprite when it sees the player; the sight test's random draws
// follow the order of the steps.
bool seesforwaking(int32_t i, const gameplayer& pl) {
    const spriterecord& s = sprites[i];
    if (isenemysprite(i)) {
        // For enemies both ends of the sight line are shifted at random by -63 to +64 in x and y,
        // so repeated tests from the same spot can give different answers. The draws are separate
        // statements because C++ doesn't fix the order in which function arguments are evaluated.
        int32_t ax = pl.safex + 64 - (rnd() & 127);
        int32_t ay = pl.safey + 64 - (rnd() & 127);
        int32_t bx = s.x + 64 - (rnd() & 127);
        int32_t by = s.y + 64 - (rnd() & 127);
        int16_t as = pl.sector, bs = s.sector;
        findsector(ax, ay, &as);
        findsector(bx, by, &bs);
        // A shifted point that lies in no sector counts as not seen. This leaves before the two
        // height draws, so a failed test uses four random numbers and a full one six. The sectors
        // found serve this test alone; the trace gets the real ones.
        if (as < 0 || bs < 0) return false;
        int32_t az = pl.prevz - (rnd() & 8191);
        int32_t bz = s.z - rnd() % 13312;
        return lineofsight(bx, by, bz, s.sector, ax, ay, az, pl.sector) != 0;
    }
    int32_t sz = s.z - ((rnd() & 31) << 8);
    int32_t pz = pl.prevz - ((rnd() & 31) << 8);
    return lineofsight(s.x, s.y, sz, s.sector, pl.safex, pl.safey, pz, pl.sector) != 0;
}

// How a built-in behaviour ends the tic: the actor's script follows, or not.
enum class builtinend : uint8_t { done, script };

builtinend nothing(int32_t) { return builtinend::done; }

// ---- Floor buttons ------------------------------------------------------

builtinend floorbutton(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    // Bit 0x20 marks a pressed button. On the 60th tic it is released: 0x191 lacks that bit, and
    // the usertag is set to 1 again.
    if (s.cstat & 0x20) {
        if (++st.temp[0] >= 60) {
            st.temp[0] = 0;
            s.cstat = 0x191;
            s.usertag = 1;
        }
        return builtinend::done;
    }
    if (takependingdamage(i) < 0) return builtinend::done;
    s.cstat = 0xa0;
    // Compares the buttons that share this one's tile and lotag, itself included. Each must be
    // pressed if its hitag is nonzero and unpressed if it is zero. With hitags 1, 0 and 1, the
    // first and third must be down together and the second up. As a button comes up after 60 tics,
    // the right ones must be hit within that time.
    for (int32_t j = firstinstatus[STAT_ACTOR]; j >= 0; j = nextinstatus[j]) {
        const spriterecord& o = sprites[j];
        if (o.picnum != s.picnum || o.lotag != s.lotag) continue;
        bool pressed = (o.cstat & 0x20) != 0;
        if (pressed != (o.hitag != 0)) return builtinend::done;
    }
    triggeractivators(s.lotag, -1);
    toggleforcefieldwalls(i, s.lotag);
    armmasterswitches(s.lotag);
    return builtinend::done;
}

// ---- Respawn markers ----------------------------------------------------

builtinend respawnmarker(int32_t i) {
    spriterecord& s = sprites[i];
    int32_t t = ++spritestates[i].temp[0];
    // With an objectlifetime of 768 the marker shows 3200 from tic 384, 3210 from tic 577, and is
    // freed on tic 769. A bomb hidden by hidebombforrespawn counts down the same length, so the
    // marker lasts about as long as the wait.
    int32_t v = objectlifetime;
    if (t > v) {
        freesprite(i);
        return builtinend::done;
    }
    if (t >= v / 2 && t < v / 2 + v / 4)
        s.picnum = 3200;
    else if (t > v / 2 + v / 4)
        s.picnum = 3210;
    applyactorgravity(i);
    return builtinend::script;
}

// ---- Balls --------------------------------------------------------------

builtinend ball(int32_t i) {
    spriterecord& s = sprites[i];
    if (s.velx != 0) {
        for (int32_t j = firstinstatus[STAT_DEFAULT]; j >= 0; j = nextinstatus[j])
            if (sprites[j].picnum == 903 && spritedistance2d(i, j) < 52) {
                freesprite(i);
                return builtinend::done;
            }
        // The move works on copies, and x and y are written back but z is not, so rolling doesn't
        // change the ball's height.
        int32_t x = s.x, y = s.y, z = s.z;
        int16_t sector = s.sector;
        // The engine's clipped move keeps its own ceiling clearance; 1024 is passed.
        int32_t code = moveclipped(&x, &y, &z, &sector, s.velx * cosine(s.ang), s.velx * sine(s.ang), 24, 1024, 1024,
                                   CLIPMASK_TRACE);
        s.x = x, s.y = y;
        if (sector >= 0 && sector != s.sector) movespritesector(i, sector);
        // Bounces by mirroring the heading about the wall's direction. A wall at angle 512 and a
        // ball heading 100 give 2 * 512 - 100 = 924.
        if (hitwall(code))
            s.ang = int16_t((2 * wallangle(wallofhit(code)) - s.ang) & 2047);
        else if (hitsprite(code))
            reacttospritehit(i, code & (MAXSPRITES - 1));
        // Friction takes one unit a tic, so a kick of 140 rolls for 140 tics and one of 164 for
        // 164, if nothing stops the ball earlier.
        s.velx--;
        if (s.velx < 0) s.velx = 0;
        if (s.picnum == 901) s.cstat = uint16_t((s.velx & 12) | 0x101);
        return spriteinuse(i) ? builtinend::script : builtinend::done;
    }
    int32_t d;
    int32_t p = nearestplayer(i, &d);
    gameplayer& pl = gameplayers[p];
    // True when the ball lies within 63 of 2048 angle units, about 11 degrees, to either side of
    // where the player looks.
    auto incone = [&](int32_t j) {
        return std::abs(angledelta(pl.ang, vectorangle(sprites[j].x - pl.safex, sprites[j].y - pl.safey))) <= 63;
    };
    // Kicking needs the player near, facing the ball and with the use key latched at 1. Setting
    // the latch to 2 below uses up that press, so it can't kick a second ball.
    if (d < 1596 && incone(i) && (currentinput[p].actionbits & (1u << 29)) && pl.usekeylatch == 1) {
        bool nearer = false;
        // A ball that is closer and also in the player's view takes the kick instead. The
        // comparison is strict, so of two balls equally far away the one updated first is kicked
        // and the latch stops the other.
        for (int32_t j = firstinstatus[STAT_ACTOR]; j >= 0 && !nearer; j = nextinstatus[j]) {
            if (j == i || (sprites[j].picnum != 901 && sprites[j].picnum != 902) || !incone(j)) continue;
            int32_t dj;
            nearestplayer(j, &dj);
            nearer = dj < d;
        }
        if (!nearer) {
            s.velx = s.pal == 12 ? 164 : 140;
            s.ang = pl.ang;
            pl.usekeylatch = 2;
        }
    }
    // A player who walks into the ball pushes it straight away from himself. This comes after the
    // kick, so within 512 in the same sector its angle and speed replace the ones set there.
    if (d < 512 && pl.sector == s.sector) {
        s.ang = int16_t(vectorangle(s.x - pl.safex, s.y - pl.safey));
        s.velx = 48;
    }
    return builtinend::script;
}

// ---- Reactor ------------------------------------------------------------

builtinend reactor(int32_t i) {
    // temp1 is 0 while the reactor is whole and counts tics once it blows up. temp4 set to 1 marks
    // the wreck. The wreck branch changes the tile to 579 or 1096, and the table gives those to
    // nothing, so the branch runs once.
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    if (st.temp[4] == 1) {
        for (int32_t j = firstinsector[s.sector]; j >= 0; j = nextinsector[j]) {
            spriterecord& o = sprites[j];
            if (o.picnum == 1 && o.lotag == 1) o.lotag = o.hitag = -1;
            if (o.picnum == 580 || o.picnum == 1092) o.cstat = 0x8000;
        }
        if (s.picnum == 578) s.picnum = 579;
        if (s.picnum == 1088) s.picnum = 1096;
        return builtinend::done;
    }
    // The wreck is kept for the next tic: the explosion steps below would
    // overwrite temp4 on this one.
    if (st.temp[1] >= 20) {
        st.temp[4] = 1;
        return builtinend::done;
    }
    int32_t d;
    int32_t p = nearestplayer(i, &d);
    st.temp[2] = (st.temp[2] + 1) % 4;
    if (d < 4096) {
        if ((rnd() & 255) < 16) {
            zapsound(p);
            playspritesound(21, i);
            tintplayer(gameplayers[p], 32, 32);
            hurtplayer(p, 1);
        }
        st.temp[0] += 128;
        st.temp[3] = 1;
    } else {
        st.temp[3] = 0;
    }
    if (st.temp[1] != 0) {
        st.temp[1]++;
        // The z moves to a random height for this tic, so damage and shrapnel come from varying
        // places between floor and ceiling. temp4 holds the true height meanwhile and must be 0
        // again before returning, or a height of 1 would read as the wreck mark.
        st.temp[4] = s.z;
        const sectorrecord& sec = sectors[s.sector];
        int32_t gap = sec.floorheight - sec.ceilingheight;
        int32_t r = rnd();
        // The test for a zero gap avoids a division by zero. The random number is drawn before it,
        // so the sequence advances equally either way.
        s.z = sec.floorheight - (gap != 0 ? r % gap : 0);
        // The fatal hit sets the counter to 1, so the blast comes two tics later.
        if (st.temp[1] == 3) {
            int32_t u = 4 * impactdamage;
            radiusdamage(i, 4096, u, u, u, u);
            for (int32_t j = firstinstatus[STAT_STATIC]; j >= 0; j = nextinstatus[j])
                if (sprites[j].picnum == 8 && sprites[j].hitag == s.hitag && sprites[j].vely == 0)
                    sprites[j].vely = 1;
        }
        int32_t t = st.temp[1];
        if (t == 4 || t == 7 || t == 10 || t == 15)
            for (int32_t j = firstinsector[s.sector]; j >= 0; j = nextinsector[j])
                if (j != i) {
                    freesprite(j);
                    break;
                }
        spawnshrapnel(i, 16);
        s.z = st.temp[4];
        st.temp[4] = 0;
        return builtinend::done;
    }
    if (takependingdamage(i) >= 0) {
        spawnshrapnel(i, 32);
        if (s.usertag < 0) st.temp[1] = 1;
    }
    return builtinend::done;
}

// ---- Bombs --------------------------------------------------------------

// A bomb placed in the map (its own parent) waits hidden to come back.
void hidebombforrespawn(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    st.temp[2] = objectlifetime;
    spawnat(i, 3190);
    // The explosion in bomb sets scaley to 0. Restoring it makes the returning bomb visible and
    // lets its next explosion pass the scaley test there.
    s.scaley = 9;
    s.cstat = 0x8000;
    // It comes back whole: the detonation starts again from the beginning.
    st.temp[3] = st.temp[4] = 0;
}

// The bomb's index is worked out from its address, so the argument must be a reference into
// sprites and not a copy. The player number comes from the parent's vely and is range-checked
// before it indexes gameplayers.
bool thrownbybomber(const spriterecord& s) {
    if (!spriteinuse(s.parent) || s.parent == &s - sprites) return false;
    const spriterecord& o = sprites[s.parent];
    return o.picnum == PLAYERTILE && o.vely >= 0 && o.vely < MAXPLAYERS && gameplayers[o.vely].bombout;
}

int32_t bombradius(int32_t tile) {
    if (tile == 940) return blastradiusf;
    if (tile == 1650) return blastradiuse;
    return blastradiusb;
}

// Handles a bomb in three stages: hidden and waiting to return, lying or flying, and going off.
// temp2 counts down the wait, temp3 is set once it is lit, temp4 counts the tics of the explosion,
// temp0 its age up to 8, and temp5 remembers that it has already sunk into a sector tagged 1.
// Hidden bombs return before the damage and pickup steps.
builtinend bomb(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    if (s.picnum == 940 || s.picnum == 1650) {
        int32_t j = spawnat(i, scriptversion == 14 ? 4095 : 3999);
        if (j >= 0) spritestates[j].temp[0] = 3;
    }
    if (s.cstat & 0x8000) {
        if (--st.temp[2] <= 0) {
            playspritesound(70, i);
            spawnat(i, 1630);
            s.cstat = 0x101;
        }
        return builtinend::done;
    }
    int32_t d;
    int32_t p = nearestplayer(i, &d);
    gameplayer& pl = gameplayers[p];
    if (d < 1220)
        s.cstat &= uint16_t(~0x101);
    else
        s.cstat |= 0x101;

    bool detonating = false;
    // The test of temp3 keeps a second hit from restarting an explosion that is under way. A hit
    // bomb skips this tic's movement and goes straight to the explosion steps.
    if (takependingdamage(i) >= 0 && st.temp[3] == 0) {
        st.temp[3] = 1;
        st.temp[4] = 0;
        s.velx = 0;
        detonating = true;
    }
    if (!detonating) {
        const sectorrecord& sec = sectors[s.sector];
        if (s.picnum != 940) {
            applyactorgravity(i);
            // z grows downwards, so a negative velz is a bounce up. vely counts the bounces:
            // starting from 0, they get -1024, -768 and -512, and at 3 the bomb stays down. In a
            // sector tagged 2 they are a quarter of that, the first being -256.
            if (sec.lotag != 1 && s.z >= st.floorz - 256 && s.vely < 3) {
                if (s.vely > 0 || (s.vely == 0 && st.floorz == sec.floorheight)) playspritesound(13, i);
                int32_t vz = (s.vely - 4) * 256;
                if (sec.lotag == 2) vz /= 4;
                s.velz = int16_t(vz);
                s.vely++;
            }
            if (s.z < st.ceilingz) {
                s.z = st.ceilingz + 768;
                s.velz = 0;
            }
        }
        int32_t h = movespriteclipped(i, (s.velx * cosine(s.ang)) >> 14, (s.velx * sine(s.ang)) >> 14, s.velz,
                                      CLIPMASK_MOVE);
        // The move may have freed the bomb, so this must come before its fields are used again.
        if (!spriteinuse(i)) return builtinend::done;
        if (validsector(s.sector) && sectors[s.sector].lotag == 1 && s.velz == 0) {
            s.z += 8192;
            // Makes the 1380 sprite appear once on entry instead of on every tic spent there;
            // leaving the sector or gaining vertical speed clears the mark.
            if (st.temp[5] == 0) {
                st.temp[5] = 1;
                spawnat(i, 1380);
            }
        } else {
            st.temp[5] = 0;
        }
        // Tiles 940 and 1650 go off on touching something or with a player within 844. Tile 26 has
        // to be hit or set off by its thrower.
        if ((s.picnum == 940 || s.picnum == 1650) && st.temp[3] == 0 && (h != 0 || d < 844)) {
            st.temp[3] = 1;
            st.temp[4] = 0;
        }
        int32_t lotag = validsector(s.sector) ? sectors[s.sector].lotag : 0;
        s.velx = int16_t(s.velx - (lotag == 2 ? 15 : 5));
        if (s.velx < 0) s.velx = 0;
        if (s.velx & 8) s.cstat ^= 4;
        if (hitwall(h)) {
            int32_t w = wallofhit(h);
            reacttowallhit(i, w, s.x, s.y, s.z, s.picnum);
            s.ang = int16_t((2 * wallangle(w) - s.ang) & 2047);
            s.velx = int16_t(s.velx >> 1);
        }
    }

    if (thrownbybomber(s) || st.temp[3] == 1) {
        // The count reaches 1 on the tic the bomb is lit and 2 on the next, when it does its
        // damage once. With a usertag of 150 the four damage values are 37, 75, 113 and 150. The
        // sprite then stays, flattened to nothing, until the count passes 20.
        st.temp[4]++;
        if (st.temp[4] == 2) {
            int32_t u = s.usertag;
            radiusdamage(i, bombradius(s.picnum), u / 4, u / 2, u - u / 4, u);
            spawnat(i, 1890);
            if (s.velz == 0) spawnat(i, 2219);
            playspritesound(14, i);
            spawnshrapnel(i, 8);
        }
        if (st.temp[4] >= 2 && s.scaley != 0) {
            s.scaley = 0;
            return builtinend::done;
        }
        if (st.temp[4] > 20) {
            if (s.parent == i && gamesettings.respawnitems)
                hidebombforrespawn(i);
            else
                freesprite(i);
        }
        return builtinend::done;
    }

    if (s.picnum == 26 && d < 788 && st.temp[0] > 7 && s.velx == 0 &&
        lineofsight(s.x, s.y, s.z - 2048, s.sector, pl.safex, pl.safey, pl.prevz, pl.sector) &&
        pl.ammo[5] < maxammo[5]) {
        bool mapbomb = s.parent == i;
        // In game types from 1 up, a bomb placed in the map can stay for other players, so each
        // player's list remembers having taken it. A player on that list is refused while he still
        // has ammunition for weapon 5, and may take it again when he has run out.
        if (gamesettings.gametype >= 1 && mapbomb) {
            bool taken = false;
            for (int32_t k = 0; k < pl.takenweaponcount && k < 16; k++) taken |= pl.takenweapons[k] == 26;
            if (taken && pl.ammo[5] > 0) {
                if (st.temp[0] < 8) st.temp[0]++;
                return builtinend::done;
            }
            if (!taken && pl.takenweaponcount < 16) pl.takenweapons[pl.takenweaponcount++] = 26;
        }
        grantammo(5, pl, 1);
        int32_t body = bodyof(p);
        if (body >= 0) playspritesound(210, body);
        bool thrownbyplayer = spriteinuse(s.parent) && sprites[s.parent].picnum == PLAYERTILE && !mapbomb;
        // The weapon is given and brought up when the player doesn't own it yet, or when he picks
        // up a bomb he threw himself.
        if (!pl.ownedweapons[5] || (thrownbyplayer && s.parent == body)) giveandselectweapon(pl, 5);
        if (!thrownbyplayer) {
            pl.tintgreen = 32, pl.tintred = 0, pl.tintblue = 0;
            pl.tintcount = 32;
        }
        // A map bomb hides and returns if items respawn, is freed in game types below 1, and
        // otherwise stays where it lies. Thrown bombs are freed in each case.
        if (mapbomb) {
            if (gamesettings.respawnitems)
                hidebombforrespawn(i);
            else if (gamesettings.gametype < 1)
                freesprite(i);
        } else {
            freesprite(i);
        }
        return builtinend::done;
    }
    // Pickup needs a count above 7, so a bomb can't be collected during its first eight tics, for
    // instance straight from the hand that threw it.
    if (st.temp[0] < 8) st.temp[0]++;
    return builtinend::done;
}

// ---- Crawler 1267 and the rolling mine 1346/2491 --------------------------

builtinend crawler(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    applyactorgravity(i);
    if (movespriteforward(i, CLIPMASK_MOVE)) {
        if ((rnd() & 255) < 3) playspritesound(247, i);
        s.ang = int16_t(s.ang + (sine((st.temp[0] & 7) * 256) >> 11) - 15 + (rnd() & 31));
    } else {
        if (!spriteinuse(i)) return builtinend::done;
        // The count isn't cleared after a free move, so the second blocked move of its life
        // removes the creature, however far apart the two are. After the first it leaves in a
        // random direction.
        if (++st.temp[0] >= 2) {
            freesprite(i);
            return builtinend::done;
        }
        s.ang = int16_t(rnd() & 2047);
    }
    if (s.velx < 128) s.velx = int16_t(s.velx + 2 > 128 ? 128 : s.velx + 2);
    s.ang = int16_t((s.ang + (rnd() & 3) - 6) & 2047);
    return builtinend::script;
}

builtinend rollingmine(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    s.z += s.velz;
    st.temp[0]++;
    if (st.temp[0] == 4) playspritesound(232, i);
    if (st.temp[0] > 208) {
        playglobalsound(9);
        spawnshrapnel(i, 32);
        quaketimer = 16;
        freesprite(i);
        return builtinend::done;
    }
    if ((st.temp[0] & 3) == 0) spawnat(i, 1890);
    movespriteforward(i, CLIPMASK_MOVE);
    return spriteinuse(i) ? builtinend::script : builtinend::done;
}

builtinend columnsprite(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    probeactorfloorceiling(i);
    // The height of the gap sets the vertical scale, kept within 0 to 255 because the field is one
    // byte. The width shrinks as the column grows: a gap of 4096 gives scale 8 and width 21, and a
    // gap of 32768 gives 64 and the smallest width, 8.
    int32_t h = (st.floorz - st.ceilingz) >> 9;
    if (h > 255) h = 255;
    if (h < 0) h = 0;
    s.scaley = uint8_t(h);
    int32_t w = 25 - h / 2;
    s.scalex = uint8_t(w < 8 ? 8 : w > 48 ? 48 : w);
    s.z = st.floorz;
    return builtinend::done;
}

// ---- The sphere of 2590 pieces ------------------------------------------

builtinend sphere(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    // vely records that the pieces have been made. It is set before the loops, so a failure to
    // create one leaves a partial sphere and isn't tried again. Eight steps of e by sixteen of h
    // make 128 pieces, which carry this sprite's index as parent.
    if (s.vely == 0) {
        s.vely = 1;
        for (int32_t e = 512; e <= 1408; e += 128)
            for (int32_t h = 0; h <= 1920; h += 128) {
                int32_t j = createsprite(s.sector, s.x, s.y, s.z, 2590, 0, s.scalex, s.scaley, int16_t(h),
                                         int16_t(cosine(e) >> 9), int16_t(sine(e) >> 5), int16_t(i), STAT_EFFECT);
                if (j < 0) return builtinend::done;
                sprites[j].cstat = 0x181;
                sprites[j].clipdist = 64;
            }
        return builtinend::done;
    }
    // The falling stage lasts the 64 tics set below. Speed grows by 192 a tic and reaches its
    // limit of 6144 after 32 of them.
    if (st.temp[3] > 0) {
        s.velz = int16_t(s.velz + 192 > 6144 ? 6144 : s.velz + 192);
        s.z += s.velz;
        if (s.z > st.floorz) s.z = st.floorz;
        if (--st.temp[3] <= 0) freesprite(i);
        return builtinend::done;
    }
    if (st.temp[2] > 10) {
        // Finds the pieces again by tile and parent, and gives each a random temp1 from 0 to 63.
        // They were created in STAT_EFFECT, so that is the list to walk.
        for (int32_t j = firstinstatus[STAT_EFFECT]; j >= 0; j = nextinstatus[j])
            if (sprites[j].picnum == 2590 && sprites[j].parent == i) spritestates[j].temp[1] = rnd() & 63;
        st.temp[3] = 64;
    }
    return builtinend::done;
}

// ---- Flying boss --------------------------------------------------------

void turnboss(spriterecord& s, int32_t target, int32_t divisor) {
    // Turns by a fraction of the remaining angle, so the turn slows as it nears the target. With
    // divisor 4 a difference of 100 turns 25; a difference below the divisor rounds to 0 and is
    // left as it is.
    s.ang = int16_t((s.ang + angledelta(s.ang, target) / divisor) & 2047);
}

// temp0 is the state: -1 shot down and falling, 0 choosing a locator, 1 flying to it, 2 matching
// the player's height, 3 hovering and firing, and 4 and 5 like 1 and 0 but firing on the way.
// temp2 times the states, temp5 is the hitag the route starts again from, and savedpal holds the
// firing angle in states 4 and 5.
builtinend flyingboss(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    int32_t* t = st.temp;
    probeactorfloorceiling(i);
    s.shade = int8_t(s.shade + ((sectorshade(s.sector) - s.shade) >> 1));
    if (s.z < st.ceilingz + 8192) s.z = st.ceilingz + 8192;
    if (frozenbycheat(i)) return builtinend::done;

    if (takependingdamage(i) >= 0) {
        // The test of the state lets the fall begin once; later hits on the falling boss still
        // make sound and shrapnel.
        if (s.usertag < 0 && t[0] != -1) {
            t[0] = -1;
            s.usertag = 0;
        }
        playspritesound(128, i);
        spawnshrapnel(i, 1);
    }
    int32_t d;
    int32_t p = nearestplayer(i, &d);
    gameplayer& pl = gameplayers[p];
    if (t[0] == -1) {
        s.z += 1024;
        t[2]++;
        if ((t[2] & 3) == 0) spawnat(i, 1890);
        probeactorfloorceiling(i);
        s.ang = int16_t((s.ang + 96) & 2047);
        s.velx = 128;
        bool moved = movespriteforward(i, CLIPMASK_MOVE);
        if (!spriteinuse(i)) return builtinend::done;
        // The fall ends at a wall or at the floor. The kill is credited here and not at the fatal
        // hit, so it goes to the player nearest the crash.
        if (!moved || s.z > st.floorz) {
            spawnshrapnel(i, 16);
            playsoundat(17, i, s.x, s.y, s.z);
            spawnat(i, 2000);
            creditkill(p);
            freesprite(i);
        }
        return builtinend::done;
    }
    // Keeps 12288 above the floor. It runs after the ceiling limit near the top, so in a space too
    // low for both, this one wins.
    if (s.z > st.floorz - 12288) s.z = st.floorz - 12288;

    auto fire = [&](int32_t angle) {
        playspritesound(127, i);
        // fireweapon is given no direction, so the boss is turned for the shot and turned back
        // afterwards, unless the shot freed it.
        int16_t saved = s.ang;
        s.ang = int16_t(angle & 2047);
        fireweapon(i, 1625);
        if (spriteinuse(i)) s.ang = saved;
    };
    bool sight = lineofsight(s.x, s.y, s.z - 4096, s.sector, pl.safex, pl.safey, pl.prevz, pl.sector) != 0;
    int32_t toplayer = angletoplayer(s, pl);

    if (t[0] == 4 || t[0] == 5) {
        t[2]++;
        // One shot in 16 tics, along an angle that closes a third of its distance to the player
        // each tic, so a moving player is trailed. After 78 tics, or when sight is lost, the state
        // drops to 0 and a new locator is chosen further down in this same tic.
        if ((t[2] & 15) == 0) fire(st.savedpal);
        if (t[2] <= 78 && sight)
            st.savedpal = int16_t((st.savedpal + angledelta(st.savedpal, toplayer) / 3) & 2047);
        else
            t[0] = t[2] = 0;
    }
    if (t[0] == 2 || t[0] == 3) {
        s.velx = int16_t(s.velx - 16 < 0 ? 0 : s.velx - 16);
        if (t[0] == 2) {
            t[3] = 0;
            if (std::abs(pl.z - s.z) < 12288)
                t[0] = 3;
            else
                s.z += pl.z > s.z ? 1024 : -1024;
        } else {
            t[2]++;
            if (t[2] > 78 || !sight) t[0] = 1;
            if ((t[2] & 15) == 0) fire(s.ang);
        }
        turnboss(s, toplayer, 4);
    } else {
        int32_t loc = s.parent;
        bool haslocator = spriteinuse(loc) && sprites[loc].status == STAT_LOCATOR;
        if (haslocator && spritedistance2d(i, loc) < 1524) s.velx = int16_t(s.velx >> 1);
        if (t[0] == 1 || t[0] == 4) {
            if (haslocator && spritedistance3d(i, loc) < 1524)
                t[0] = t[0] == 1 ? 0 : 5;
            else {
                s.velx = int16_t(s.velx + 32 > 256 ? 256 : s.velx + 32);
                if (t[0] == 1) t[2]++;
            }
        }
        if (d < 6144 && t[0] < 2 && t[2] > 104) {
            t[2] = 0;
            // Gives 2 or 4: stop and hover, or keep flying while firing.
            t[0] = 2 + (rnd() & 2);
            st.savedpal = s.ang;
        }
        if (t[0] == 0 || t[0] == 5) {
            t[0] = t[0] == 0 ? 1 : 4;
            // Locators are visited in the order of their hitags. With locators 5, 6 and 7 and a
            // temp5 of 5, the search for 8 fails and the route starts again at 5. If that one is
            // missing too, the boss is freed.
            loc = findlocator(s.hitag, -1);
            if (loc < 0) {
                s.hitag = int16_t(t[5]);
                loc = findlocator(s.hitag, -1);
            }
            if (loc < 0) {
                freesprite(i);
                return builtinend::done;
            }
            s.hitag++;
            s.parent = int16_t(loc);
            haslocator = true;
        }
        if (haslocator) {
            const spriterecord& l = sprites[loc];
            t[3] = angledelta(s.ang, vectorangle(l.x - s.x, l.y - s.y));
            s.ang = int16_t((s.ang + t[3] / 8) & 2047);
            if (std::abs(l.z - s.z) >= 1024) s.z += l.z > s.z ? 1024 : -1024;
        }
    }
    if (!isspritesoundplaying(i, 125)) playspritesound(125, i);
    movespriteforward(i, CLIPMASK_MOVE);
    return builtinend::done;
}

// ---- Clinging creature --------------------------------------------------

void clingerdies(int32_t i, int32_t p) {
    spriterecord& s = sprites[i];
    for (int32_t k = 0; k < 8; k++) {
        int32_t tile = 2408 + (rnd() & 3);
        int32_t velz = -((s.velz >> 2) + (rnd() & 4095));
        int32_t velx = 64 + (rnd() & 63);
        int32_t ang = rnd() & 2047;
        int32_t j = createsprite(s.sector, s.x, s.y, s.z - 2048, int16_t(tile), 0, 32, 32, int16_t(ang), int16_t(velx),
                                 int16_t(velz), int16_t(i), STAT_EFFECT);
        if (j >= 0) sprites[j].pal = 6;
    }
    playspritesound(149, i);
    playspritesound(69, i);
    if ((rnd() & 255) < 32) {
        int32_t j = spawnat(i, 1226);
        if (j >= 0) sprites[j].pal = 0;
    }
    creditkill(p);
    spritestates[i].temp[0] = -3;
    // Lets go of the player before the slot is freed. Otherwise faceclinger would still name it,
    // and no other creature could take hold, since that needs a value below 0.
    if (gameplayers[p].faceclinger == i) gameplayers[p].faceclinger = -1;
    freesprite(i);
}

void clingershatters(int32_t i, int32_t p) {
    spriterecord& s = sprites[i];
    creditkill(p);
    for (int32_t k = 0; k < 16; k++) {
        int32_t tile = 1031 + k % 3;
        int32_t velz = 1024 - (rnd() & 1023);
        int32_t velx = 32 + (rnd() & 63);
        int32_t ang = rnd() & 2047;
        int32_t j = createsprite(s.sector, s.x, s.y, s.z, int16_t(tile), -32, 36, 36, int16_t(ang), int16_t(velx),
                                 int16_t(velz), int16_t(i), STAT_EFFECT);
        if (j >= 0) sprites[j].pal = 1;
    }
    playspritesound(19, i);
    freesprite(i);
}

constexpr int16_t clingerprey[] = {1680, 2000, 2120, 4610};
// The pictures of a bite, indexed by temp3 - 1. The damage is done at step 5, the second showing
// of 2377.
constexpr int16_t clingerbite[6] = {2375, 2376, 2376, 2377, 2377, 2376};

// temp0 is the state: -5 frozen, -4 on a player's face, -2 swallowing a victim, -1 shrinking back,
// 0 crawling on the floor, 1 leaping up, 2 crawling on the ceiling and 3 dropping. temp1 drives
// the pulsing, temp2 is the height offset on the face, temp3 counts the thaw or the bite, and
// temp5 is the victim.
builtinend clinger(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    int32_t* t = st.temp;
    if (frozenbycheat(i)) return builtinend::done;
    t[1] += 128;
    if (sectors[s.sector].floorflags & PLANE_PARALLAX) {
        freesprite(i);
        return builtinend::done;
    }
    int32_t d;
    int32_t p = nearestplayer(i, &d);
    gameplayer& pl = gameplayers[p];
    if (d > 20480) {
        // A creature more than 20480 from the nearest player adds up tics and goes back to the
        // dormant list after 1536. The timer must be 0 by then, because wakedormantactors uses the
        // same field to space its sight tests.
        if (++st.sleeptimer > 1536) {
            st.sleeptimer = 0;
            movespritestatus(i, STAT_DORMANT);
            return builtinend::done;
        }
    }
    int32_t toplayer = angletoplayer(s, pl);
    auto facing = [&](int32_t within) {
        return std::abs(angledelta(pl.ang, vectorangle(s.x - pl.safex, s.y - pl.safey))) <= within;
    };
    if (t[0] == -5) {
        if (++t[3] > 280) {
            s.pal = 0;
            t[0] = 0;
            return builtinend::done;
        }
        applyactorgravity(i);
        s.cstat = 0x101;
        s.picnum = 2372;
        s.usertag = 1;
        s.pal = 1;
        int32_t hit = takependingdamage(i);
        // Projectile 1641 is the one that froze it, so being hit by that again does nothing, while
        // another hit shatters it. Left alone, it thaws after 280 tics.
        if (hit >= 0 && hit != 1641) {
            clingershatters(i, p);
            return builtinend::done;
        }
        if (d < 1024 && facing(127) && pl.heldbyactor == 0) pl.heldbyactor = 14;
        return builtinend::done;
    }
    s.cstat = d < 1596 ? 0 : 0x101;
    if (t[0] == -4) {
        if (healthof(p) <= 0) {
            t[0] = 0;
            return builtinend::done;
        }
        placesprite(i, s.x, s.y, s.z);
        s.ang = pl.ang;
        int32_t w = pl.curweapon;
        // Firing kills the creature on the face, except with weapons 5, 8 and 10. The range tests
        // stand before the ammunition test so that a bad weapon number isn't used as an index.
        bool fires = (currentinput[p].actionbits & 4) && w != 5 && w != 8 && w != 10 && w >= 0 && w < MAXWEAPONS &&
                     pl.ammo[w] >= 0;
        if (fires || pl.heldbyactor > 0) {
            clingerdies(i, p);
            return builtinend::done;
        }
        s.z = pl.z + pl.bobheight + (228 - pl.horizon) * 16 - t[2];
        // Slides the creature into place in steps of 128. From 3072 it comes down to 512 in 20
        // steps; from -3328 it comes up to 384 in 29.
        if (t[2] < 348)
            t[2] += 128;
        else if (t[2] > 512)
            t[2] -= 128;
        leaveplayercamera(p);
        if (t[3] >= 1 && t[3] <= 6) {
            s.picnum = clingerbite[t[3] - 1];
            if (t[3] == 5) {
                hurtplayer(p, 5 + (rnd() & 3));
                playspritesound(34, i);
            }
            if (++t[3] > 6) t[3] = 0;
        } else {
            s.picnum = 2375;
            if ((rnd() & 0xff00) >= 0xdf00) t[3] = 1;
        }
        // temp1 grows by 128 a tic and a full turn is 2048, so the pulse repeats every 16 tics.
        s.scalex = uint8_t(20 + (sine(t[1]) >> 13));
        s.scaley = uint8_t(15 + (sine(t[1]) >> 13));
        s.x = pl.x + (cosine(pl.ang) >> 7);
        s.y = pl.y + (sine(pl.ang) >> 7);
        return builtinend::done;
    }
    // A slow creature close to a player takes hold if no other has him. The starting offset is
    // subtracted from z, so 3072 begins above him, for one that was on the ceiling or dropping,
    // and -3328 below.
    if (s.velx < 64 && d < 768 && pl.faceclinger < 0) {
        pl.faceclinger = int16_t(i);
        t[2] = t[0] == 2 || t[0] == 3 ? 3072 : -3328;
        t[0] = -4;
        return builtinend::done;
    }
    int32_t hit = takependingdamage(i);
    if (hit >= 0) {
        playspritesound(149, i);
        if (hit == 1641) {
            playspritesound(303, i);
            t[0] = -5;
            t[3] = 0;
        } else {
            clingerdies(i, p);
        }
        return builtinend::done;
    }
    // Creatures already swallowing or shrinking have negative states and don't look for prey. A
    // find sets the state to -2, which the switch below carries out in this same tic.
    if (t[0] >= 0 && (rnd() & 0xff00) >= 0xdf00) {
        for (int32_t j = firstinsector[s.sector]; j >= 0; j = nextinsector[j]) {
            const spriterecord& v = sprites[j];
            if (!inlist(clingerprey, v.picnum) || spritedistance2d(i, j) >= 768 || std::abs(v.z - s.z) >= 8192) continue;
            t[5] = j;
            t[0] = -2;
            break;
        }
    }
    const sectorrecord& sec = sectors[s.sector];
    switch (t[0]) {
        case -2: {
            // The victim may have been freed since the last tic, so the index is tested before it
            // is used.
            if (!spriteinuse(t[5])) {
                t[0] = 0;
                break;
            }
            spriterecord& v = sprites[t[5]];
            s.z = v.z;
            s.x = v.x + (cosine(s.ang) >> 11);
            s.y = v.y + (sine(s.ang) >> 11);
            v.velx = 0;
            s.picnum = (ticrandom & 1) ? 2373 : 2372;
            if (s.scaley < 64)
                s.scaley = uint8_t(s.scaley + 2);
            else if (s.scalex < 32)
                s.scalex = uint8_t(s.scalex + 4);
            else
                t[0] = -1;
            if (spritedistance2d(i, t[5]) < 768) {
                // A scale of 0 does more than hide the victim: updateactors frees an actor whose
                // scalex is 0.
                v.scalex = v.scaley = 0;
                // A victim is taken off the level's count once.
                if (v.usertag > 0) {
                    v.usertag = 0;
                    // Every player's count, the same on every machine.
                    for (int32_t p = 0; p >= 0; p = nextgameplayer(p)) gameplayers[p].maxkills--;
                    totalenemies--;
                }
            }
            break;
        }
        case -1:
            s.picnum = 2374;
            s.cstat &= uint16_t(~8);
            if (s.scalex > 32 || s.scaley > 16) {
                int32_t a = rnd() & 7, b = rnd() & 7;
                s.scalex = uint8_t(s.scalex - a < 32 ? 32 : s.scalex - a);
                s.scaley = uint8_t(s.scaley - b < 16 ? 16 : s.scaley - b);
            } else {
                s.scalex = 40;
                s.scaley = 16;
                t[5] = -1;
                t[0] = 0;
            }
            break;
        case 0:
        case 2: {
            s.picnum = 2370;
            if ((rnd() & 511) == 0) playspritesound(163, i);
            if (t[0] == 2) {
                s.cstat &= uint16_t(~8);
                s.velz = 0;
                // Under an open sky, or more than 6144 below the ceiling, it loses its hold and
                // begins to drop.
                if ((sec.ceilingflags & PLANE_PARALLAX) || s.z > st.ceilingz + 6144) {
                    t[0] = 3;
                    s.z += 2048;
                }
            } else {
                s.cstat |= 8;
            }
            // Hanging from the ceiling it drifts down too, and lets go
            // once it hangs too far below it.
            applyactorgravity(i);
            if (worldticcount & 1) {
                movespriteforward(i, CLIPMASK_MOVE);
                if (!spriteinuse(i)) return builtinend::done;
            }
            // Above the crawling speed it slows by 2 a tic and skips the steering, pulsing and
            // leaping below until it is down to 96.
            if (s.velx > 96) {
                s.velx = int16_t(s.velx - 2);
                return builtinend::done;
            }
            if (s.velx < 32) s.velx = int16_t(s.velx + 4);
            s.velx = int16_t(64 - (cosine(t[1]) >> 9));
            turnboss(s, toplayer, 8);
            s.scalex = uint8_t(36 + (cosine(t[1]) >> 11));
            s.scaley = uint8_t(16 + (sine(t[1]) >> 13));
            // Leaves the surface at random, if there is a real ceiling less than 49152 above the
            // floor. Adding one turns 0 into the leap, 1, and 2 into the drop, 3.
            if ((rnd() & 0xff00) >= 0xfb00 && !(sec.ceilingflags & PLANE_PARALLAX) &&
                st.floorz - st.ceilingz < 49152) {
                t[0]++;
                s.velz = 0;
            }
            break;
        }
        case 1:
            s.picnum = 2370;
            if (s.scaley < 40) s.scaley = uint8_t(s.scaley + 8);
            if (s.scalex > 8) s.scalex = uint8_t(s.scalex - 4);
            // Gathers speed upwards by 348 a tic. From 0 it takes nine tics to pass -3072 and ends
            // at -3132.
            if (s.velz > -3072) s.velz = int16_t(s.velz - 348);
            s.z += s.velz;
            if (s.z <= st.ceilingz + 4096) {
                s.z = st.ceilingz + 4096;
                t[0] = 2;
                s.velx = 0;
            }
            break;
        case 3:
            s.picnum = 2371;
            applyactorgravity(i);
            if (s.z < st.floorz - 2048) {
                if (s.scaley < 36) s.scaley = uint8_t(s.scaley + 8);
                if (s.scalex > 8) s.scalex = uint8_t(s.scalex - 4);
            } else {
                s.scaley = uint8_t(s.scaley - 4);
                s.scalex = uint8_t(s.scalex + 2);
                s.z = st.floorz - 2048;
                t[0] = 0;
                s.velx = 0;
            }
            break;
        default: break;
    }
    return builtinend::done;
}

// The built-in behaviours by tile.
struct builtinrow {
    int16_t first, last;
    builtinend (*run)(int32_t sprite);
};
// Behaviours that change their sprite's tile need a row for each tile they use, or the sprite
// would lose its behaviour on the next tic. This is why the clinger covers 2370 to 2377 and the
// respawn marker has 3190, 3200 and 3210. A tile given to nothing doesn't run its script either.
constexpr builtinrow builtins[] = {
    {26, 26, bomb},          {578, 578, reactor},       {579, 579, nothing},         {901, 902, ball},
    {940, 940, bomb},        {1088, 1088, reactor},     {1096, 1096, nothing},       {1267, 1267, crawler},
    {1346, 1346, rollingmine}, {1650, 1650, bomb},      {1960, 1960, flyingboss},    {2300, 2300, columnsprite},
    {2309, 2309, columnsprite}, {2370, 2377, clinger},  {2491, 2491, rollingmine},   {2590, 2590, sphere},
    {3190, 3190, respawnmarker}, {3200, 3200, respawnmarker}, {3210, 3210, respawnmarker},
    {4359, 4359, floorbutton}, {4361, 4361, floorbutton},
};

const builtinrow* findbuiltin(int32_t tile) {
    for (const builtinrow& row : builtins)
        if (tile >= row.first && tile <= row.last) return &row;
    return nullptr;
}

}  // namespace

// Each piece takes seven random numbers, one per statement, so their order is fixed. Pieces start
// up to 128 to the side and 2048 to 10239 above the sprite, and fly upwards. When no more sprites
// can be created the rest are dropped.
void spawnshrapnel(int32_t sprite, int32_t count) {
    if (!spriteinuse(sprite)) return;
    const spriterecord& s = sprites[sprite];
    for (int32_t k = 0; k < count; k++) {
        int32_t r = rnd();
        int32_t velz = -512 - (r & 2047);
        r = rnd();
        int32_t velx = 64 + (r & 63);
        r = rnd();
        int32_t ang = r & 2047;
        r = rnd();
        int32_t tile = 2390 + (r & 15);
        r = rnd();
        int32_t z = s.z - (r & 8191) - 2048;
        r = rnd();
        int32_t y = s.y + (r & 255) - 128;
        r = rnd();
        int32_t x = s.x + (r & 255) - 128;
        if (createsprite(s.sector, x, y, z, int16_t(tile), -8, 48, 48, int16_t(ang), int16_t(velx), int16_t(velz),
                         int16_t(sprite), STAT_EFFECT) < 0)
            return;
    }
}

void wakedormantactors() {
    for (int32_t i = firstinstatus[STAT_DORMANT], next; i >= 0; i = nextinwalk(next, STAT_DORMANT)) {
        // The next sprite is read before the body runs, because moving this one to another list
        // changes its link.
        next = nextinstatus[i];
        spriterecord& s = sprites[i];
        spritestate& st = spritestates[i];
        int32_t d;
        int32_t p = nearestplayer(i, &d);
        if (healthof(p) <= 0) continue;
        const gameplayer& pl = gameplayers[p];
        if (d < 30000) {
            st.sleeptimer++;
            // The farther the player, the rarer the sight test: at a distance of 2560 it comes
            // every 10 tics, at 25600 every 100, and from 30000 on not at all. The timer starts
            // again whether or not the sprite saw him.
            if (st.sleeptimer >= (d >> 8)) {
                if (validsector(s.sector) && seesforwaking(i, pl)) {
                    if (inlist(wakeasfixed, s.picnum)) {
                        s.shade = int8_t(sectorshade(s.sector));
                        if (s.status != STAT_STATIC) movespritestatus(i, STAT_STATIC);
                    } else {
                        playwakesound(i);
                        movespritestatus(i, STAT_ACTOR);
                    }
                }
                st.sleeptimer = 0;
            }
        }
        // Sleeping enemies take on the light of their sector on each pass with a living nearest
        // player, so they match it when they wake.
        if (isenemysprite(i) && validsector(s.sector)) s.shade = int8_t(sectorshade(s.sector));
    }
}

void updateactors() {
    for (int32_t i = firstinstatus[STAT_ACTOR], next; i >= 0; i = nextinwalk(next, STAT_ACTOR)) {
        next = nextinstatus[i];
        spriterecord& s = sprites[i];
        spritestate& st = spritestates[i];
        // A scalex of 0 is how other code marks an actor for removal, as the clinger does with its
        // victim. The sector test protects the behaviours, most of which index sectors with
        // s.sector directly.
        if (s.scalex == 0 || s.sector < 0 || s.sector >= MAXSECTORS) {
            freesprite(i);
            continue;
        }
        // Stored before the behaviour or script can move the sprite, so they hold where it stood
        // at the start of the tic.
        st.prevx = s.x, st.prevy = s.y, st.prevz = s.z;
        const builtinrow* row = findbuiltin(s.picnum);
        // A behaviour that frees its sprite returns done, which keeps the script from running on a
        // freed slot. Tiles without a row go straight to the script.
        if (row && row->run(i) != builtinend::script) continue;
        if (frozenbycheat(i)) continue;
        runscript(i);
    }
}
