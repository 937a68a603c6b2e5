// The tic of the fixed objects of status list 6.
#include "world/fixedobjects.h"

#include <cstdlib>

#include "engine/geometry.h"
#include "engine/tiles.h"
#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/gamesound.h"
#include "game/scriptinterp.h"
#include "game/scriptwords.h"
#include "game/worldtic.h"
#include "world/effectorkinds.h"
#include "world/effectors.h"
#include "world/motion.h"
#include "world/players.h"
#include "world/sectors.h"
#include "world/spawn.h"
#include "world/switches.h"
#include "world/worldtables.h"

// Walks the static sprites once per call and sends each to a routine picked by its tile number;
// the routines keep their stages and countdowns in the sprite's temp slots. Objects also act on
// one another through marks that are read when the other sprite's turn comes: an explosive's shade
// tells how far it is towards going off, and a pressure plate copies its motion to plates with its
// lotag. explode wakes the effectors that share the object's hitag and then deletes the object, so
// callers must not use the sprite afterwards. activecamerascreen is the sprite index of the screen
// that last claimed the view, or -1.
int16_t activecamerascreen = -1;


using namespace effector;

namespace {

int32_t rnd() { return enginerandom(); }

// Burst pieces thrown around a sprite: kind 1 the scrap pieces, 4 the
// red-tinted chunks.
void burst(int32_t i, int32_t kind, int32_t count, int32_t pal = -1) {
    // Taken by value, so the pieces all start from the same state whatever createsprite does to
    // the sprite array.
    const spriterecord s = sprites[i];
    for (int32_t k = 0; k < count; k++) {
        int32_t tile, x = s.x, y = s.y, z, ang, velx, velz, scale = 48;
        if (kind == 1) {
            tile = 2390 + (rnd() & 15);
            x = s.x - 128 + (rnd() & 255);
            y = s.y - 128 + (rnd() & 255);
            // Smaller z is higher: scrap starts 2048 to 10239 above the sprite and flies upwards.
            z = s.z - 2048 - (rnd() & 8191);
            ang = rnd() & 2047;
            velx = 64 + (rnd() & 63);
            velz = -512 - (rnd() & 2047);
        } else {
            tile = 2408 + (rnd() & 3);
            z = s.z - (rnd() % 12288);
            ang = rnd() & 2047;
            velx = 64 + (rnd() & 63);
            // A quarter of the sprite's own velz is taken off, so a falling sprite throws its
            // chunks up harder.
            velz = -(rnd() & 4095) - (s.velz >> 2);
        }
        int32_t j = createsprite(s.sector, x, y, z, int16_t(tile), -8, uint8_t(scale), uint8_t(scale), int16_t(ang),
                                 int16_t(velx), int16_t(velz), int16_t(i), STAT_EFFECT);
        // A negative pal leaves the piece with the palette createsprite gave it; j is negative
        // when no sprite was made.
        if (j >= 0 && pal >= 0) sprites[j].pal = uint8_t(pal);
    }
}

// Marks explosives of the group with shade -32, which explosiveobject reads as a burning fuse.
// Only tiles 1079 and 1247 match, so an object already showing a later frame of 1247 is not set
// back.
void armchain(int32_t hitag) {
    for (int32_t k = firstinstatus[STAT_STATIC]; k >= 0; k = nextinstatus[k])
        if ((sprites[k].picnum == 1079 || sprites[k].picnum == 1247) && sprites[k].hitag == hitag) sprites[k].shade = -32;
}

// The blast of an explosive object; the object is deleted.
void explode(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    quaketimer = 16;
    for (int32_t k = firstinstatus[STAT_EFFECTOR]; k >= 0; k = nextinstatus[k]) {
        spriterecord& e = sprites[k];
        if (e.hitag != s.hitag) continue;
        spritestate& es = spritestates[k];
        // Kinds 13 and 18 are started only from 0, so a second blast of the same hitag does not
        // restart one that is under way.
        if (e.lotag == 13 && es.temp[2] == 0) es.temp[2] = 1;
        if (e.lotag == 8) es.temp[4] = 1;
        if (e.lotag == 18 && es.temp[0] == 0) es.temp[0] = 1;
        if (e.lotag == 21) es.temp[0] = 1;
    }
    // Raises the object first, so that the explosion, the damage and the scrap all come from 8192
    // above where it stood.
    s.z -= 8192;
    bool visible = s.scalex != 0;
    // The blast needs a visible object that was itself hit or switched (temp[3]), or the -99 that
    // a burnt-down fuse leaves in lotag. Otherwise the object goes with scrap alone, or with
    // nothing if its width is 0.
    if ((st.temp[3] == 1 && visible) || s.lotag == -99) {
        spawnobject(i, 1890);
        int32_t u = s.usertag;
        // The four strengths are about a quarter, half, three quarters and all of usertag: 100
        // gives 25, 50, 75 and 100, and an odd 101 gives 25, 51, 76 and 101.
        radiusdamage(i, blastradiusg, u / 4, u - u / 2, u - u / 4, u);
        playspritesound(14, i);
    }
    if (visible) burst(i, 1, 8);
    deleteobject(i);
}

// Slots: temp[0] is set while a press is being held, temp[1] while the floor moves, temp[2] is the
// lowered floor height, temp[3] is 1 for down and 0 for up, and temp[5] marks a used-up plate. A
// moving plate returns early, so it takes no new press until it has arrived.
void pressureplate(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    sectorrecord& sec = sectors[s.sector];
    int32_t u = sec.usertag;
    int32_t p = findplayerinsector(s.sector);
    if (st.temp[1] == 1 && s.hitag >= 0) {
        int32_t step = 0;
        if (st.temp[3] == 1) {
            if (sec.floorheight < st.temp[2])
                step = u;
            else
                st.temp[1] = 0;
        } else {
            // Going up, the floor may step past the plate's own z, so the next tic sets it exactly
            // to s.z before the motion ends.
            if (sec.floorheight > s.z)
                step = -u;
            else
                sec.floorheight = s.z, st.temp[1] = 0;
        }
        sec.floorheight += step;
        // The player is moved by the same step, so he rides with the floor.
        if (p >= 0) gameplayers[p].z += step;
        return;
    }
    // Tested after the motion, so a plate on its last use still finishes moving.
    if (st.temp[5] == 1) return;
    // A player in the air does not count as standing on the plate unless its angle is 512.
    // Clearing temp[0] here is what allows the next press; without it one press would be the last.
    if (p < 0 || (!gameplayers[p].onground && s.ang != 512)) {
        st.temp[0] = 0;
    } else if (st.temp[0] == 0 && !issectortagbusy(s.lotag)) {
        st.temp[0] = st.temp[1] = 1;
        // Each press reverses the direction, so from 0 the first lowers the floor and the second
        // raises it.
        st.temp[3] = !st.temp[3];
        armmasterswitches(s.lotag);
        triggeractivators(s.lotag, p);
        // A positive hitag is the number of presses left: with 2, the second press brings it to 0
        // and retires the plate. A hitag of 0 sets no limit.
        if (s.hitag > 0 && --s.hitag == 0) st.temp[5] = 1;
    }
    if (st.temp[1] == 1)
        for (int32_t k = firstinstatus[STAT_STATIC]; k >= 0; k = nextinstatus[k])
            if (k != i && sprites[k].picnum == 3 && sprites[k].lotag == s.lotag) {
                // Linked plates are given this plate's direction rather than toggled, so they all
                // head the same way.
                spritestates[k].temp[1] = 1;
                spritestates[k].temp[3] = st.temp[3];
            }
}

void masterswitch(int32_t i) {
    spriterecord& s = sprites[i];
    // vely 1 means the switch has been set off; hitag then counts down in tics, so 5 fires on the
    // fifth tic, while 0 or 1 fires on the first.
    if (s.vely != 1) return;
    if (--s.hitag > 0) return;
    actuatesector(s.sector, i);
    for (int32_t k = firstinsector[s.sector]; k >= 0; k = nextinsector[k]) {
        spriterecord& o = sprites[k];
        if (o.status == STAT_EFFECTOR) {
            if (o.lotag == 2 || o.lotag == 21 || o.lotag == 31 || o.lotag == 32 || o.lotag == 36)
                spritestates[k].temp[0] = 1;
            else if (o.lotag == 3)
                spritestates[k].temp[4] = 1;
        } else if (o.status == STAT_STATIC && (o.picnum == 1079 || o.picnum == 1247)) {
            // Shade -31 makes explosiveobject treat the object as hit on its own turn, so it also
            // arms its group.
            o.shade = -31;
        }
    }
    // Deleting the switch makes it work once only.
    deleteobject(i);
}

void camerascreen(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    if (s.scalex == 0) {
        deleteobject(i);
        return;
    }
    // nearestplayer hands back the distance through d.
    int32_t d = 0;
    nearestplayer(i, &d);
    if (d >= 2048) {
        // Beyond 2048 a screen with temp[0] set gives up the shared view; closer in, a screen with
        // vely 1 claims it.
        if (activecamerascreen != -1 && st.temp[0] == 1) {
            st.temp[0] = 0;
            activecamerascreen = -1;
            tilelocks[9495] = 199;
        }
    } else if (s.vely == 1) {
        activecamerascreen = int16_t(i);
    }
}

// Shade is the stage: -31 or a hit arms the group, -32 burns the fuse held in lotag, and -33 plays
// the last frames and explodes. The stages are tested from the last to the first, so an object
// moves on by one stage a tic at most, and damage is not looked at once the fuse burns.
void explosiveobject(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    if (s.shade == -33) {
        if (s.scalex == 0) {
            explode(i);
            return;
        }
        // Every frame lasts three tics. Tile 1247 passes through 1248 and 1249 and explodes on the
        // ninth tic; tile 1079 has no further frames and explodes on the third.
        if (++st.temp[2] < 3) return;
        if (s.picnum == 1247 || s.picnum == 1248) {
            s.picnum = int16_t(s.picnum + 1);
            st.temp[2] = 0;
            return;
        }
        explode(i);
        return;
    }
    if (s.shade == -32) {
        // The fuse loses 3 a tic. A lotag of 7 goes to 4, 1 and -99, and on the fourth tic the
        // shade becomes -33. The -99 also tells explode to make a blast although this object was
        // never hit itself.
        if (s.lotag < 1)
            s.shade = -33;
        else if (s.lotag <= 3)
            s.lotag = -99;
        else
            s.lotag = int16_t(s.lotag - 3);
        return;
    }
    bool hit = takependingdamage(i) >= 0;
    // A direct hit on a visible object clears the fuse, so it goes off without the delay of a
    // chained one.
    if (hit && s.scalex) s.lotag = 0;
    if (hit || s.shade == -31) {
        st.temp[3] = 1;
        // The object lies in the same list with the same hitag, so with tile 1079 or 1247 this
        // arms it too.
        armchain(s.hitag);
    }
}

void explosivebase(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    if (s.hitag <= 0) return;
    // cstat and angle are kept and put back below, so a hit that does not set the object off
    // leaves both as they were.
    st.temp[0] = s.cstat, st.temp[1] = s.ang;
    int32_t hit = takependingdamage(i);
    int32_t by = hit;
    // Only hits by these tiles count, among them the tank and the explosives run here; any other
    // hit is dropped and usertag is cleared.
    if (hit >= 0 && (by == 916 || by == 1079 || by == 1247 || by == 1670 || by == 2605)) {
        // The group is armed before explode, which deletes this sprite and with it the hitag.
        armchain(s.hitag);
        explode(i);
        return;
    }
    s.cstat = uint16_t(st.temp[0]), s.ang = int16_t(st.temp[1]);
    s.usertag = 0;
}

void explosivetank(int32_t i) {
    spriterecord& s = sprites[i];
    if (takependingdamage(i) < 0) return;
    burst(i, 4, 16, 2);
    spawnobject(i, 1890);
    playspritesound(14, i);
    playspritesound(20, i);
    // With a hitag the tank arms its group and does damage scaled by usertag; without one it does
    // a small fixed damage and starts no chain.
    if (s.hitag > 0) {
        armchain(s.hitag);
        spawnobject(i, 1890);
        int32_t u = s.usertag;
        radiusdamage(i, blastradiusb, u / 4, u - u / 2, u - u / 4, u);
        playspritesound(14, i);
        explode(i);
    } else {
        radiusdamage(i, blastradiusg, 10, 15, 20, 25);
        deleteobject(i);
    }
}

void fan(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    // From 1 to 19 the fan turns, swapping tiles 564 and 565. At 20 it looks for a player within
    // 512 and either starts again at 1 or rests at 0 on tile 563.
    if (st.temp[0] >= 1 && st.temp[0] < 20) {
        s.picnum = int16_t(s.picnum + 1 > 565 ? 564 : s.picnum + 1);
        st.temp[0]++;
    } else if (st.temp[0] >= 20) {
        int32_t d = 0;
        nearestplayer(i, &d);
        if (d < 512)
            st.temp[0] = 1;
        else
            st.temp[0] = 0, s.picnum = 563;
    }
}

void bubble(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    if (st.temp[1] > 0) {
        if (--st.temp[1] == 1) s.cstat &= 0x7fff;
        else s.cstat |= 0x8000;
        return;
    }
    applyactorgravity(i);
    movespriteforward(i, 65537);
    if (s.velx > 0) s.velx = int16_t(std::max(0, s.velx - 2));
    if (s.velz >= 0) {
        s.cstat |= 0x8000;
        if (s.pal != 2 && s.hitag == 0) playspritesound(92, i);
        // A bubble whose parent is another 660 is used again: it returns to the height in temp[0]
        // and gets a wait of 48 to 79 tics. With any other parent, or none, it is deleted.
        if (validsprite(s.parent) && sprites[s.parent].picnum == 660) {
            s.z = st.temp[0];
            st.temp[1] = 48 + (rnd() & 31);
        } else {
            deleteobject(i);
        }
    }
}

void sinking(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    // Nothing happens until temp[0] is 1. The fading and shrinking below run on every fourth tic
    // only, while tile 951 falls on each tic.
    if (st.temp[0] != 1) return;
    st.temp[1]++;
    if (s.picnum == 951) {
        applyactorgravity(i);
        st.ceilingz = sectors[s.sector].ceilingheight;
    }
    if ((st.temp[1] & 3) != 0) return;
    // 32 is a multiple of 4, so the test above lets this tic through; the tile is left unfaded
    // this once while 1226 is spawned.
    if (s.picnum == 990 && st.temp[1] == 32) {
        s.cstat = 0;
        int32_t j = spawnobject(i, 1226);
        if (j >= 0) sprites[j].shade = 127;
        return;
    }
    s.shade = int8_t(s.shade + 1);
    if (s.shade > 63) {
        deleteobject(i);
        return;
    }
    // Each size is drawn and judged in turn: a sprite gone on its width
    // draws nothing for its height.
    int32_t sx = s.scalex - (rnd() & 7);
    if (sx < 10) {
        deleteobject(i);
        return;
    }
    s.scalex = uint8_t(sx);
    int32_t sy = s.scaley - (rnd() & 7);
    if (sy < 4) {
        deleteobject(i);
        return;
    }
    s.scaley = uint8_t(sy);
}

void breakablefixture(int32_t i) {
    spriterecord& s = sprites[i];
    applyactorgravity(i);
    if (takependingdamage(i) < 0) return;
    playspritesound(18, i);
    burst(i, 1, 10);
    // Only tiles that exist are spawned.
    if (s.lotag > 0 && s.lotag < 9500) spawnobject(i, s.lotag);
    deleteobject(i);
}

void junk(int32_t i) {
    spriterecord& s = sprites[i];
    if (s.velx == 0) s.velx = 1;
    if (!movespriteforward(i, 65537)) {  // stopped by something: gone
        deleteobject(i);
        return;
    }
    applyactorgravity(i);
    if (rnd() & 1) s.velz = int16_t(s.velz - 256);
    // Slow pieces gain 0 to 3 a tic until they reach 48, so they do not settle to a halt.
    if (std::abs(s.velx) < 48) s.velx = int16_t(s.velx + (rnd() & 3));
}

// Flickers the sign. While it is dark its size is 0, the real size waits in temp[0] and temp[1],
// and temp[2] counts the dark tics. Tiles 634 to 637 also drive the shade of their whole sector.
void sign(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    int32_t d = 0;
    nearestplayer(i, &d);
    if (d > 20480) return;
    bool lit = s.picnum >= 634 && s.picnum <= 637;
    sectorrecord& sec = sectors[s.sector];
    if (lit && st.temp[3] == 0) st.temp[3] = sec.floorshade;
    if (st.temp[2] > 0) {
        st.temp[2]--;
        if (lit) sec.ceilingshade = sec.floorshade = 20;
        return;
    }
    // Each turn shows the sign or blanks it. ticrandom is not assigned in the loop, so with its
    // bit 4 set the first blanking lasts and the sign stays dark for 3 tics. With the bit clear
    // the size is restored on the next turn, and the loop ends with the sign showing.
    for (;;) {
        bool show = false;
        if (s.scalex == 0 && s.scaley == 0) {
            s.scalex = uint8_t(st.temp[0]), s.scaley = uint8_t(st.temp[1]);
            if (lit) show = true;
        }
        if (!show && (rnd() & 8)) show = true;
        if (show) break;
        st.temp[0] = s.scalex, st.temp[1] = s.scaley;
        s.scalex = s.scaley = 0;
        st.temp[2] = ticrandom & 4;
        if (st.temp[2] == 4) {
            st.temp[2] = 3;
            if (lit) sec.ceilingshade = sec.floorshade = 20;
            return;
        }
    }
    if (lit) {
        // The frame wraps inside its own set of four, so runobject still knows the tile as a sign.
        s.picnum = int16_t(s.picnum + 1 == 638 ? 634 : s.picnum + 1);
    } else {
        s.picnum = int16_t(s.picnum + 1 == 4529 ? 4525 : s.picnum + 1);
    }
    if (ticrandom & 1) s.cstat ^= 2;
    if (lit) {
        s.scalex = uint8_t(8 + (ticrandom & 7));
        if (s.picnum == 635 && (rnd() & 7) == 0 && sec.floorpic == 859) playspritesound(21, i);
        // Odd tiles light the sector with shade 0 and even ones darken it to 20, so the room
        // blinks as the frames advance.
        sec.ceilingshade = sec.floorshade = (s.picnum & 1) ? 0 : 20;
    } else if ((rnd() & 1) && sec.floorpic == 859) {
        playspritesound(21, i);
    }
}

// Steps along an angle by (cos >> shift, sin >> shift).
void stepalong(spriterecord& s, int32_t ang, int32_t shift) {
    s.x += cosine(ang) >> shift;
    s.y += sine(ang) >> shift;
}

// temp[0] counts up to 32, where the beam is laid, and stays at 33 while the beam is watched.
// temp[2] above 0 is the countdown to the blast, which replaces all of the watching. temp[5] is
// the beam's direction.
void tripmine(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    if (st.temp[2] <= 0) {
        int16_t user = s.usertag, ang = s.ang;
        // usertag is 1 only while damage is taken, then it and the angle are put back, since
        // usertag is also the strength of the blast.
        s.usertag = 1;
        int32_t hit = takependingdamage(i);
        s.usertag = user, s.ang = ang;
        if (hit >= 0) st.temp[2] = 16;
        int32_t d = 0;
        nearestplayer(i, &d);
        // A player within 768 holds the count while it is 16 or less, so the mine waits for him to
        // step away; past 16 it runs on regardless.
        if (st.temp[0] < 32 && (d > 768 || st.temp[0] > 16)) st.temp[0]++;
        if (st.temp[0] == 32) {
            int32_t sx = s.x, sy = s.y, sz = s.z;
            // The mine itself is walked along the beam to place the segments, so its position is
            // kept here and restored after the loop.
            st.temp[3] = sx, st.temp[4] = sy;
            s.z -= 768;
            stepalong(s, st.temp[5], 9);
            int16_t hitsprite = -1;
            int32_t dist = clearshotdistance(i, &hitsprite);
            // This length is what later tics compare with. Both measurements must start from the
            // same point, 768 up and one step along temp[5], or the mine would set itself off.
            st.lastseenx = dist;
            while (dist > 0) {
                int32_t seg = spawnobject(i, 2567);
                if (seg < 0) break;
                placesprite(seg, s.x, s.y, s.z);
                sprites[seg].hitag = s.hitag;
                spritestates[seg].temp[1] = sprites[seg].z;
                stepalong(s, st.temp[5], 4);
                if (dist < 1024) {
                    // The last segment is cut to what is left: 1024 would give a width of 32, so
                    // 512 gives 16.
                    sprites[seg].scalex = uint8_t(dist >> 5);
                    break;
                }
                dist -= 1024;
            }
            placesprite(i, st.temp[3], st.temp[4], sz);
            st.temp[3] = 0;
            st.temp[0] = 33;
            // A sprite already in the way when the beam is laid sets the mine off at once.
            if (hitsprite >= 0) {
                st.temp[2] = 13;
                playspritesound(16, i);
            }
        } else if (st.temp[0] == 33) {
            st.temp[1]++;
            int32_t sx = s.x, sy = s.y, sz = s.z;
            s.z -= 768;
            stepalong(s, st.temp[5], 9);
            int16_t hitsprite = -1;
            int32_t dist = clearshotdistance(i, &hitsprite);
            s.x = sx, s.y = sy, s.z = sz;
            // Any change in length, shorter or longer, means something has crossed or left the
            // beam.
            if (dist != st.lastseenx) {
                st.temp[2] = 13;
                playspritesound(16, i);
            }
        }
        return;
    }
    // The blast comes at 8: five tics after the beam is broken (13) and eight after a hit (16).
    if (--st.temp[2] != 8) return;
    playspritesound(17, i);
    burst(i, 1, 5);
    int32_t u = s.usertag;
    radiusdamage(i, blastradiusd, u / 4, u / 2, u - u / 4, u);
    int32_t e = spawnobject(i, 1890);
    if (e >= 0) sprites[e].ang = s.ang, sprites[e].velx = 348, movespriteforward(e, 65537);
    // The beam segments share the mine's hitag. They are shrunk to size 0, which takes them out of
    // view without unlinking them during the walk.
    for (int32_t k = firstinstatus[STAT_EFFECT]; k >= 0; k = nextinstatus[k])
        if (sprites[k].picnum == 2567 && sprites[k].hitag == s.hitag) sprites[k].scalex = sprites[k].scaley = 0;
    deleteobject(i);
}

// The crane's slots in the point tables, or -1 when they lie outside them.
int32_t craneslot(const spritestate& st) {
    int32_t c = st.temp[4];
    // The crane uses three slots in a row, c to c + 2, so the last must still fit in the tables.
    return c >= 0 && c + 2 < MAXMOVINGSECTORPOINTS ? c : -1;
}

void turntowards(spriterecord& s, int32_t x, int32_t y) { s.ang = int16_t(vectorangle(x - s.x, y - s.y)); }

// The stages in temp[0] run: 0 aim, 1 travel to the pole's sector, 2 lower, 3 grab, 4 wait, 5
// rise, 6 go home, 7 let go, 8 rise empty, 9 start over. s.parent is the load: -2 for a player, -1
// for nothing, otherwise a sprite index.
void crane(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    int32_t c = craneslot(st);
    if (c < 0) return;
    int32_t homex = movingsectorpointx[c], homey = movingsectorpointy[c];
    int32_t polex = movingsectorpointx[c + 1], poley = movingsectorpointy[c + 1];
    // The third slot holds no point: its x is the height the crane rises to and its y the index of
    // the pole sprite.
    int32_t topz = movingsectorpointx[c + 2];
    int32_t pole = movingsectorpointy[c + 2];
    // A pole slot whose sprite is gone is no pole.
    if (pole >= 0 && (!validsprite(pole) || sprites[pole].picnum != 1221)) pole = -1;
    int32_t polesector = st.temp[1];
    if (s.velx) probeactorfloorceiling(i);
    sectorrecord* ps = validsector(polesector) ? &sectors[polesector] : nullptr;
    switch (st.temp[0]) {
        case 0:
            if (ps)
                for (int32_t k = firstinsector[polesector]; k >= 0; k = nextinsector[k]) {
                    int32_t l = sprites[k].status;
                    if (l == STAT_ACTOR || l == STAT_DORMANT || l == STAT_STATIC || l == STAT_PLAYER) {
                        // Only the first fitting sprite is brought under the pole; the walk stops
                        // there.
                        sprites[k].x = polex, sprites[k].y = poley;
                        break;
                    }
                }
            turntowards(s, polex, poley);
            st.temp[0] = 1;
            break;
        case 1:
            s.picnum = 1223;
            // Gains 8 a tic, so a standing crane reaches its full 184 after 23 tics.
            s.velx = int16_t(std::min(184, s.velx + 8));
            movespriteforward(i, 65537);
            if (s.sector == polesector) st.temp[0] = 2;
            break;
        case 2:
        case 7:
            if (!ps) break;
            if (st.temp[0] == 2) {
                // Larger z is lower, so this goes down 1536 a tic until less than 5120 is left
                // above the floor.
                s.z += 1536;
                if (ps->floorheight - s.z < 16384 && s.picnum > 1222) s.picnum = int16_t(s.picnum - 1);
                if (ps->floorheight - s.z < 5120) st.temp[0] = 3;
            } else {
                if (sectors[s.sector].floorheight - s.z >= 16383) s.z += 1536;
                if (s.picnum > 1222) s.picnum = int16_t(s.picnum - 1);
                if (s.picnum == 1222) {
                    if (s.parent == -2)
                        for (int32_t p = 0; p < MAXPLAYERS; p++)
                            if (gameplayers[p].heldbysprite == i) {
                                gameplayers[p].heldbysprite = -1;
                                playspritesound(38, i);
                            }
                    s.parent = -1;
                    st.temp[0] = 8;
                }
            }
            break;
        case 3:
            s.picnum = int16_t(s.picnum + 1);
            if (s.picnum == 1224) {
                int32_t p = ps ? findplayerinsector(polesector) : -1;
                // A player on the ground is taken before any sprite.
                if (p >= 0 && gameplayers[p].onground) {
                    s.parent = -2;
                    gameplayers[p].heldbysprite = int16_t(i);
                    playspritesound(38, i);
                    gameplayers[p].ang = int16_t((s.ang + 1024) & 2047);
                } else if (ps) {
                    // There is no break, so the last fitting sprite in the list becomes the load.
                    // The crane is itself a static sprite in this sector and may be the one found,
                    // which is why the carrying code below tests s.parent != i.
                    for (int32_t k = firstinsector[polesector]; k >= 0; k = nextinsector[k])
                        if (sprites[k].status == STAT_ACTOR || sprites[k].status == STAT_STATIC) s.parent = int16_t(k);
                }
                st.temp[0] = 4;
                st.temp[2] = 0;
            }
            break;
        case 4:
            if (++st.temp[2] >= 10) st.temp[0] = 5;
            break;
        case 5:
        case 8:
            // On the way up empty, the claws close again once clear of the floor.
            if (st.temp[0] == 8 && s.picnum < 1224 && sectors[s.sector].floorheight - s.z > 8192)
                s.picnum = int16_t(s.picnum + 1);
            if (s.z > topz) {
                // Clamped, so the last step cannot carry the crane above topz.
                s.z = std::max(topz, s.z - 1536);
            } else {
                // One line serves both climbs: 5 goes on to 6 with the load, 8 to 9 without it.
                st.temp[0]++;
                s.velx = 0;
            }
            break;
        case 6:
            s.velx = int16_t(std::min(192, s.velx + 8));
            turntowards(s, homex, homey);
            movespriteforward(i, 65537);
            if (std::abs(s.x - homex) + std::abs(s.y - homey) < 128) st.temp[0] = 7;
            break;
        case 9:
            st.temp[0] = 0;
            break;
        default:
            break;
    }
    // Runs after the stage has moved the crane, so pole and load follow its new position in the
    // same tic.
    if (pole >= 0) placesprite(pole, s.x, s.y, s.z - 8704);
    if (s.parent == -2) {
        for (int32_t p = 0; p < MAXPLAYERS; p++) {
            gameplayer& pl = gameplayers[p];
            if (pl.heldbysprite != i) continue;
            pl.x = s.x - (cosine(s.ang) >> 6), pl.y = s.y - (sine(s.ang) >> 6);
            // The safe position and prevz move along, so none of them keeps a value from before
            // the carry.
            pl.safex = pl.x, pl.safey = pl.y;
            pl.z = s.z + 512, pl.prevz = pl.z;
            if (validsprite(pl.playersprite)) {
                placesprite(pl.playersprite, pl.x, pl.y, pl.z);
                // Read after placesprite, so the player takes the sector of the body at its new
                // place.
                pl.sector = sprites[pl.playersprite].sector;
            }
        }
    } else if (validsprite(s.parent) && s.parent != i) {
        int32_t l = s.parent;
        placesprite(l, s.x, s.y, s.z);
        spritestates[l].prevx = s.x, spritestates[l].prevy = s.y, spritestates[l].prevz = s.z;
        // Cleared each tic, so a carried sprite does not keep a falling speed.
        sprites[l].velz = 0;
    }
    // A hit makes the crane drop its load. Both ends of the hold are cleared, the player's and the
    // crane's, but temp[0] is not, so the crane goes on with its round.
    if (takependingdamage(i) >= 0) {
        for (int32_t p = 0; p < MAXPLAYERS; p++)
            if (gameplayers[p].heldbysprite == i) gameplayers[p].heldbysprite = -1;
        s.parent = -1;
        s.picnum = 1222;
    }
}

bool scriptedprop(int32_t t) {
    return t == 662 || t == 904 || t == 921 || t == 1026 || t == 1062 || (t >= 1227 && t <= 1229) || t == 1238 ||
           t == 1240 || t == 1250 || t == 1255 || t == 1390 || t == 2333;
}

// The tile number alone picks the routine, so a routine that animates its sprite must keep picnum
// within its own range here, such as 1222 to 1225 for the crane, or the object stops being run.
void runobject(int32_t i) {
    spriterecord& s = sprites[i];
    int32_t t = s.picnum;
    if (t == 3) pressureplate(i);
    else if (t == 8) masterswitch(i);
    else if (t == 160) {
        const sectorrecord& sec = sectors[s.sector];
        s.scalex = 16;
        // The height follows the gap between ceiling and floor, so it fits a moving sector: a gap
        // of 32768 gives 64 + 4 = 68.
        s.scaley = uint8_t((std::abs(sec.ceilingheight - sec.floorheight) >> 9) + 4);
        s.z = sec.floorheight;
    } else if (t == 499 || t == 502) camerascreen(i);
    else if (t >= 546 && t <= 549) explosivebase(i);
    else if (t >= 563 && t <= 566) fan(i);
    else if ((t >= 634 && t <= 637) || (t >= 4525 && t <= 4528)) sign(i);
    else if (t == 660) bubble(i);
    else if (scriptedprop(t)) {
        int32_t d = 0;
        int32_t p = nearestplayer(i, &d);
        runactorscript(i, p, d);
    } else if (t == 908 || t == 910 || t == 951 || t == 978 || t == 990) sinking(i);
    else if (t == 916) explosivetank(i);
    else if (t == 1079 || (t >= 1247 && t <= 1249)) explosiveobject(i);
    else if (t == 1232 || (t >= 4580 && t <= 4582)) breakablefixture(i);
    else if (t == 1272) junk(i);
    else if (t == 2566) tripmine(i);
    else if (t >= 1222 && t <= 1225) crane(i);
}

}  // namespace

void updatestaticobjects() {
    for (int32_t i = firstinstatus[STAT_STATIC], next; i >= 0; i = nextinwalk(next, STAT_STATIC)) {
        // Read before the object runs, since it may delete itself and lose its link.
        next = nextinstatus[i];
        spriterecord& s = sprites[i];
        // The routines index sectors with s.sector unchecked, so a sprite outside the valid
        // sectors must go before it gets there.
        if (!validsector(s.sector)) {
            deleteobject(i);
        } else {
            // Stored before the object moves, so prevx, prevy and prevz hold the position at the
            // start of the tic.
            spritestates[i].prevx = s.x, spritestates[i].prevy = s.y, spritestates[i].prevz = s.z;
            runobject(i);
        }
    }
}
