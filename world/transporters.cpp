// Transporters, player sprites, sound sprites and followers.
#include "world/transporters.h"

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
#include "sound/fx.h"
#include "sound/mixer.h"
#include "world/items.h"
#include "world/motion.h"
#include "world/player.h"
#include "world/players.h"
#include "world/sectors.h"
#include "world/spawn.h"
#include "world/viewstate.h"
#include "world/worldutil.h"

using namespace worldutil;

namespace {

// Inclusive upper bound for the tile that respawner may spawn from a sprite's hitag.
constexpr int32_t MAXTILENUMBER = 9499;
constexpr uint32_t ACTION_JUMP = 1, ACTION_CROUCH = 2;

bool validplayer(int32_t p) { return p >= 0 && p < MAXPLAYERS; }

// Replaceable through setambientvoicecheck, which swaps null for MV_HasVoiceFor, so it can be
// called without a check.
voicecheck hasvoicefor = MV_HasVoiceFor;

// Tiles that passobject leaves where they are. 1261 and 1380, which this code spawns at
// transporters, are listed, so beams and splashes are not carried across themselves.
constexpr int16_t neverpass[] = {921, 952, 1261, 1380, 1630, 2270, 2271, 2310, 2311, 2566, 2567};
// Actors with these tiles, or tiles 2370 to 2377, are passed over by updateteleporters while their
// usertag is above zero.
constexpr int16_t deadonlypass[] = {1550, 1820, 1920};

// Returns -1 when the player's sprite slot is not in use. The player number itself must already be
// valid, because it indexes gameplayers directly.
int32_t bodyof(int32_t p) {
    int32_t body = gameplayers[p].playersprite;
    return spriteinuse(body) ? body : -1;
}

bool alive(int32_t p) {
    int32_t body = bodyof(p);
    return body >= 0 && sprites[body].usertag > 0;
}

// Neither helper checks the sector number; updateteleporters rejects invalid sectors at both ends
// before passobject gets here.
int32_t floorof(int32_t sprite) { return sectors[sprites[sprite].sector].floorheight; }
int32_t ceilingof(int32_t sprite) { return sectors[sprites[sprite].sector].ceilingheight; }

// A beam at the sprite with sound 70 on it.
void beam(int32_t at) {
    int32_t j = spawnobject(at, 1261);
    if (j >= 0) playspritesound(70, j);
}

// Call this after the new x, y and z are written. Copying them into the previous position keeps
// the jump from counting as movement between two tics.
void arrive(int32_t s, int32_t partner) {
    spritestate& st = spritestates[s];
    st.prevx = sprites[s].x, st.prevy = sprites[s].y, st.prevz = sprites[s].z;
    movespritesector(s, sprites[partner].sector);
}

// The object rules for sprite s in T's sector; false stops the scan of the sector.
bool passobject(int32_t t, int32_t partner, int32_t s, int32_t lotag) {
    spriterecord& T = sprites[t];
    spritestate& tst = spritestates[t];
    const spriterecord& P = sprites[partner];
    spriterecord& o = sprites[s];
    // A non-zero temp[4] marks a transporter worked from the floor; with zero, passing depends on
    // height around the transporter sprite.
    bool floortransporter = tst.temp[4] != 0;
    // The vertical speed serves twice: as the distance from the water surface at which an object
    // crosses, and as its distance from the surface on the far side.
    int32_t d = std::abs(o.velz);
    switch (lotag) {
        case 2:
            // Heights grow downwards. With the ceiling at -20000 and a velz of -512, the object
            // crosses only once its z is below -19488. An object with no vertical speed stays.
            if (d == 0 || o.z >= ceilingof(t) + d) return true;
            break;
        case 1:
            if (d == 0 || o.z <= floorof(t) - d) return true;
            break;
        case 0:
            if (!floortransporter && std::abs(o.z - T.z) >= 4096) return true;
            // While the counter runs, a waiting object adds back what updateteleporters took off
            // this tic: 13 drops to 12 and returns to 13. The pair therefore stays blocked until
            // the object leaves, which stops an arrival from being sent straight back. Effects,
            // and partners that are their own parent, skip this wait.
            if (!(P.parent == partner || !floortransporter || tst.temp[0] <= 0 || o.status == STAT_EFFECT)) {
                tst.temp[0]++;
                return false;
            }
            break;
        default: return true;
    }
    if (inlist(neverpass, o.picnum)) return true;
    if (o.picnum == 1420 && lotag == 2) {
        o.cstat &= uint16_t(~0x8000);
        return true;
    }
    // Effects cross only at water sectors, lotag 1 or 2; tile 661 is the exception.
    if (o.status == STAT_EFFECT && o.picnum != 661 && lotag != 1 && lotag != 2) return true;
    // On a floor transporter everything but projectiles waits while a player stands in the sector
    // at either end.
    if (lotag == 0 && floortransporter && o.status != STAT_PROJECTILE &&
        (findplayerinsector(T.sector) != -1 || findplayerinsector(P.sector) != -1))
        return true;

    if (lotag > 0) {
        // Spawned before the move, so the splash appears on the side being left. For a projectile
        // entering from lotag 1 it also drifts along the same heading at half the speed.
        int32_t j = spawnobject(s, 1380);
        if (j >= 0 && lotag == 1 && o.status == STAT_PROJECTILE) {
            sprites[j].velx = int16_t(o.velx >> 1);
            sprites[j].ang = o.ang;
            movespriteforward(j, CLIPMASK_MOVE);
        }
    }
    // Adding the offset between the two transporters keeps the object's place relative to them, so
    // it does not land exactly on the partner.
    int32_t dx = P.x - T.x, dy = P.y - T.y;
    const sectorrecord& to = sectors[P.sector];
    if (lotag == 2) {
        o.x += dx, o.y += dy;
        o.z = to.floorheight - d;
    } else if (lotag == 1) {
        o.x += dx, o.y += dy;
        o.z = to.ceilingheight + d;
    } else if (floortransporter) {
        o.x += dx, o.y += dy;
        // Height above the transporter sprite becomes height above the far floor: with T.z at 0,
        // an object at -1024 and a far floor of 8192, it lands at 7168.
        o.z += to.floorheight - T.z;
        o.ang = P.ang;
        if (T.pal == 0) {
            beam(t);
            beam(partner);
        }
        // Both ends are blocked, since the partner could otherwise return the object in the same
        // walk. A partner that is its own parent sends nothing, so it needs no counter.
        if (P.parent != partner) tst.temp[0] = spritestates[partner].temp[0] = 13;
    } else {
        o.x += dx, o.y += dy;
        o.z = P.z + 4096;
    }
    arrive(s, partner);
    return true;
}

// Only a pass by the viewed player may cut the sounds heard on this machine.
void stopallforview(int32_t p) {
    if (p != viewplayer) return;
    FX_StopAll();
    clampsoundlocks();
}

// The body's vely holds the player number. Decoys also have player status, but the caller filters
// them out by their parent of -1.
void passplayer(int32_t t, int32_t partner, int32_t s, int32_t lotag) {
    spriterecord& T = sprites[t];
    spritestate& tst = spritestates[t];
    const spriterecord& P = sprites[partner];
    spriterecord& b = sprites[s];
    int32_t p = b.vely;
    if (!validplayer(p)) return;
    gameplayer& pl = gameplayers[p];
    bool floortransporter = tst.temp[4] != 0;
    bool ownparent = P.parent == partner;
    // Set as soon as the body is in the sector, even if no pass follows; updateplayerfollowers
    // reads it.
    pl.inteleporter = 1;
    if (pl.teleportdelay == 0 && pl.jumpcounter == 0 && pl.onground && lotag == 0 && floortransporter &&
        pl.jetpack == 0) {
        if (T.pal == 0) {
            spawnobject(t, 1261);
            playspritesound(70, t);
        }
        // Whoever stands in the destination sector loses all health, with the arriving player
        // recorded as the attacker.
        for (int32_t q = 0; q >= 0; q = nextgameplayer(q)) {
            if (gameplayers[q].sector != P.sector) continue;
            gameplayers[q].lastattacker = int16_t(p);
            int32_t body = bodyof(q);
            if (body >= 0) sprites[body].usertag = 0;
        }
        pl.ang = P.ang;
        if (!ownparent) {
            tst.temp[0] = spritestates[partner].temp[0] = 13;
            pl.teleportdelay = 13;
        }
        pl.x = pl.safex = pl.lastx = P.x;
        pl.y = pl.safey = pl.lasty = P.y;
        // The player's z is kept 9728 above the body sprite, hence the subtraction here and the
        // matching addition in placesprite below.
        pl.z = pl.prevz = P.z - 9728;
        movespritesector(s, P.sector);
        pl.sector = b.sector;
        if (T.pal == 0) beam(partner);
        return;
    }
    // A running delay or jump blocks the pass, except for a grounded player in a lotag 1 sector,
    // who may still dive.
    if ((pl.teleportdelay != 0 || pl.jumpcounter != 0) && !(lotag == 1 && pl.onground == 1)) return;
    uint32_t bits = currentinput[p].actionbits;
    int32_t dx = P.x - T.x, dy = P.y - T.y;
    if (!floortransporter) {
        // Away from the floor, a pass needs the jetpack, jump or crouch held, and a height less
        // than 6144 from the transporter.
        if (std::abs(T.z - pl.z) >= 6144 || pl.jetpack == 0 || !(bits & (ACTION_JUMP | ACTION_CROUCH))) return;
        pl.x += dx, pl.safex = pl.x;
        pl.y += dy, pl.safey = pl.y;
        // The exit lies exactly 6144 from the partner, just outside the strict range tested above,
        // so holding the key does not send the player back from there. Jump wins over crouch, and
        // a jetpack value under 11 also forces the upper exit.
        int32_t z = (bits & ACTION_JUMP) || pl.jetpack < 11 ? P.z - 6144 : P.z + 6144;
        pl.z = pl.prevz = z;
        spritestate& st = spritestates[s];
        st.prevx = pl.x, st.prevy = pl.y, st.prevz = pl.z;
        movespritesector(s, P.sector);
        pl.sector = P.sector;
        return;
    }
    const sectorrecord& here = sectors[T.sector];
    const sectorrecord& to = sectors[P.sector];
    if (lotag == 1) {
        // Diving needs a player on the ground, less than 4096 above the floor, who crouches or
        // falls faster than 2048.
        if (!pl.onground || pl.z <= here.floorheight - 4096 || !((bits & ACTION_CROUCH) || pl.velz > 2048)) return;
        stopallforview(p);
        if (alive(p)) playspritesound(48, s);
        // 1792 under the ceiling is deeper than the 1536 at which lotag 2 lets a player surface,
        // so a dive is not undone at once.
        pl.z = pl.prevz = to.ceilingheight + 1792;
        // The mask leaves 0 or 8192, so each speed becomes either 4096 or -4096, never a value
        // between.
        pl.velx = 4096 - (rnd() & 8192);
        pl.vely = 4096 - (rnd() & 8192);
    } else if (lotag == 2) {
        if (pl.z >= here.ceilingheight + 1536) return;
        stopallforview(p);
        playspritesound(25, s);
        pl.jumpheld = 1;
        pl.z = pl.prevz = to.floorheight - 1792;
        pl.jumpcounter = 0;
    } else {
        return;
    }
    pl.x += dx, pl.safex = pl.x;
    pl.y += dy, pl.safey = pl.y;
    // Any non-zero delay blocks the next pass, so the negative value holds the player back too. It
    // is needed only when the partner can send the player back.
    if (!ownparent) pl.teleportdelay = -2;
    pl.sector = P.sector;
    movespritesector(s, P.sector);
    // Placed last, because it uses the x, y and z that the branches above and the offset have
    // settled.
    placesprite(s, pl.x, pl.y, pl.z + 9728);
    updateplayerpalette(&pl);
    // 32 of 256 values pass, a chance of one in eight.
    if ((rnd() & 255) < 32) spawnobject(s, 1380);
    if (lotag == 1)
        for (int32_t k = 0; k < 9; k++) {
            int32_t j = spawnobject(s, 661);
            if (j >= 0) sprites[j].z += rnd() & 16383;
        }
}

// Grows the sprite to its full scale while it walks eight steps along the player's heading, then
// leaves it in place with a mirrored heading. usertag counts the steps.
void decoy(int32_t b, gameplayer& pl) {
    spriterecord& s = sprites[b];
    spritestate& st = spritestates[b];
    st.prevx = s.x, st.prevy = s.y, st.prevz = s.z;
    s.cstat = 0;
    // Steps of 4 can overshoot: 40 becomes 44, and the next tic sets it back to 42. The same holds
    // for scaley and 36.
    if (s.scalex < 42) {
        s.scalex = uint8_t(s.scalex + 4);
        s.cstat = 2;
    } else {
        s.scalex = 42;
    }
    if (s.scaley < 36) {
        s.scaley = uint8_t(s.scaley + 4);
    } else {
        s.scaley = 36;
        // An invalid sector counts as lotag 0, so gravity still applies but the extra sinking for
        // lotag 1 does not.
        int32_t lotag = validsector(s.sector) ? sectors[s.sector].lotag : 0;
        if (lotag != 2) {
            applyactorgravity(b);
            if (s.velz == 0 && lotag == 1) s.z += 8192;
        }
    }
    if (s.usertag < 8) {
        s.velx = 128;
        s.ang = pl.ang;
        s.usertag++;
        movespriteclipped(b, (128 * cosine(s.ang)) >> 14, (128 * sine(s.ang)) >> 14, s.velz, CLIPMASK_MOVE);
    } else {
        s.ang = int16_t(2047 - pl.ang);
        placesprite(b, s.x, s.y, s.z);
    }
}

// The player's own sprite; false when its script deleted it.
bool playerbody(int32_t b, int32_t p) {
    spriterecord& s = sprites[b];
    gameplayer& pl = gameplayers[p];
    // While a view sprite is set, the body is pinned to the player's stored position and its
    // script does not run.
    if (pl.viewsprite >= 0) {
        s.x = pl.safex, s.y = pl.safey;
        s.z = spritestates[b].prevz = pl.prevz + 9728;
        s.ang = pl.prevang;
        placesprite(b, s.x, s.y, s.z);
        return true;
    }
    int32_t distance = 0;
    // Chosen before the script runs: the player itself, at distance 0, in a single-player game,
    // otherwise the nearest other player. The stomp test below reads it again afterwards.
    if (gamesettings.playercount < 2)
        bodyscriptplayer = int16_t(p);
    else
        bodyscriptplayer = int16_t(nearestotherplayer(p, &distance));
    runactorscript(b, p, distance);
    // The script may have deleted the sprite, so nothing below may touch it before this test.
    if (!spriteinuse(b)) return false;
    if (gamesettings.playercount > 1 && validplayer(bodyscriptplayer)) {
        int32_t o = bodyof(bodyscriptplayer);
        // A stomp starts only against a living, shrunken player: own scaley above 32, the other's
        // below 32, closer than 1400, and no stomp already running.
        if (o >= 0 && sprites[o].usertag > 0 && s.scaley > 32 && sprites[o].scaley < 32 && distance < 1400 &&
            pl.stompcounter == 0) {
            pl.weaponraise = -1;
            pl.stompcounter = 1;
            pl.stomptarget = int16_t(o);
        }
    }
    if (gamesettings.godmode) {
        s.usertag = int16_t(maxplayerhealth);
        s.cstat = 0x101;
        pl.jetpackfuel = 1599;
    }
    if (s.usertag > 0) {
        spritestates[b].hitowner = int16_t(b);
        if (!gamesettings.godmode && (ceilingisspace(s.sector) || floorisspace(s.sector))) gibplayer(&pl);
        s.ang = pl.ang;
        return true;
    }
    // For a dead player the direction of control turns round: the player's position now follows
    // the body, with the view lower, at 5120 above it.
    pl.x = s.x, pl.y = s.y;
    pl.viewsprite = -1;
    pl.z = s.z - 5120;
    int32_t k = pl.killersprite;
    if (spriteinuse(k)) {
        int32_t toward = vectorangle(sprites[k].x - s.x, sprites[k].y - s.y);
        // Turns half of the remaining angle towards the killer each tic. The mask wraps the circle
        // of 2048: 2000 with a difference of 148 gives 2074, stored as 26.
        pl.ang = int16_t((pl.ang + (angledelta(pl.ang, toward) >> 1)) & 2047);
    }
    s.ang = pl.ang;
    return true;
}

void respawner(int32_t i) {
    spriterecord& s = sprites[i];
    // A usertag of 53 or less waits. From 54 it climbs by one per call until 66, when the tile is
    // spawned and this sprite is freed, even if nothing came back.
    if (s.usertag == 66) {
        // A tile number in hitag outside the tile range brings nothing back.
        if (s.hitag >= 0 && s.hitag <= MAXTILENUMBER) spawnobject(i, s.hitag);
        freesprite(i);
    } else if (s.usertag > 53) {
        s.usertag++;
    }
}

// A sound number's flags; a number outside the table has none.
int32_t flagsofsound(int32_t sound) { return sound >= 0 && sound < MAXSOUNDS ? soundflags[sound] : 0; }

// A sound sprite's playing marker, the sound setting it saw and its ambience
// wait are this machine's view state (world/viewstate.h), not the sprite's
// temps: they follow the viewed player, the sound settings and the moment the
// device ends a voice, which differ between machines.
void soundsprite(int32_t i) {
    spriterecord& s = sprites[i];
    soundspriteview& t = soundspriteviews[i];
    // A changed sound setting clears the marker, so the sprite can start its sound or reverb
    // again.
    if (SoundToggle != t.toggle) {
        t.toggle = SoundToggle;
        t.playing = 0;
    }
    int32_t view = validplayer(viewplayer) ? bodyof(viewplayer) : -1;
    // These lotags set reverb instead of a sound: 1100 gives volume 100, and 1300 is capped at
    // 255. The marker makes the calls happen only on entering or leaving the hitag radius.
    if (s.lotag >= 1000 && s.lotag <= 1999) {
        if (view < 0) return;
        bool inside = spritedistance2d(view, i) < s.hitag;
        if (inside && t.playing == 0) {
            t.playing = 1;
            MV_SetReverbVolume(s.lotag - 1000 > 255 ? 255 : s.lotag - 1000);
        } else if (!inside && t.playing == 1) {
            MV_SetReverbVolume(0);
            MV_SetReverbDelayFrames(MV_MixFrames);
            t.playing = 0;
        }
        return;
    }
    if (s.lotag >= 999 || !validsector(s.sector)) return;
    const sectorrecord& sec = sectors[s.sector];
    // The unsigned cast also rejects negative sector lotags, since -1 becomes 65535.
    if (uint16_t(sec.lotag) > 8 || !AmbienceToggle || sec.floorheight == sec.ceilingheight) return;
    int32_t flags = flagsofsound(s.lotag);
    if ((flags & 2) && view >= 0) {
        int32_t d = spritedistance3d(view, i);
        // soundpriority can be indexed here because a sound number outside the table has no flags
        // and never reaches this branch.
        if (d < s.hitag && t.playing == 0 && hasvoicefor(soundpriority[s.lotag] - 1)) {
            bool room = activesoundcount != NumVoices;
            // With every voice taken, the first playing sound sprite in list order that is farther
            // from the view gives up its voice. If none is farther, this one stays silent and
            // tries again next tic.
            for (int32_t j = firstinstatus[STAT_AMBIENT]; j >= 0 && !room; j = nextinstatus[j]) {
                const spriterecord& o = sprites[j];
                if (j == i || o.picnum != 5 || o.lotag >= 999 || soundspriteviews[j].playing != 1 ||
                    spritedistance3d(view, j) <= d)
                    continue;
                stopsoundonsprite(o.lotag, j);
                room = true;
            }
            if (room) {
                playspritesound(s.lotag, i);
                t.playing = 1;
            }
        } else if (d >= s.hitag && t.playing == 1) {
            t.playing = 0;
            stopsoundonsprite(s.lotag, i);
        }
    }
    // Sounds with this flag play now and then, only for a local player in the same sector.
    if (flags & 0x10) {
        if (t.delay > 0) {
            t.delay--;
            return;
        }
        if (validplayer(localplayer) && gameplayers[localplayer].sector == s.sector) {
            // A hitag of -1 makes the range one sound wide rather than divide by zero.
            uint32_t range = uint32_t(int32_t(s.hitag) + 1);
            // Unsigned, so a negative random value cannot give a negative remainder. With lotag 40
            // and hitag 3 the sound played is 40 to 43.
            uint32_t u = uint32_t(int32_t(ticrandom));
            playglobalsound(s.lotag + int32_t(range != 0 ? u % range : 0));
        }
        // Renewed even when nobody was there to hear it; a ticrandom of 500 gives a wait of 1540.
        t.delay = ticrandom % 1040 + 1040;
    }
}

}  // namespace

// Returns the previous check so that the caller can put it back; null restores the mixer's own.
voicecheck setambientvoicecheck(voicecheck check) {
    voicecheck old = hasvoicefor;
    hasvoicefor = check ? check : MV_HasVoiceFor;
    return old;
}

// A follower's parent is a player's body. It lives only while that player is alive, not held and
// in a lotag 1 sector; otherwise the player's wadesplash is reset and the follower freed.
void updateplayerfollowers() {
    for (int32_t i = firstinstatus[STAT_FOLLOWER], next; i >= 0; i = nextinwalk(next, STAT_FOLLOWER)) {
        // Read before the follower can be freed, which would lose its place in the list.
        next = nextinstatus[i];
        spriterecord& s = sprites[i];
        spritestate& st = spritestates[i];
        int32_t body = s.parent;
        int32_t p = spriteinuse(body) ? sprites[body].vely : -1;
        if (validplayer(p)) {
            gameplayer& pl = gameplayers[p];
            if (pl.heldbysprite < 0 && validsector(pl.sector) && sectors[pl.sector].lotag == 1 &&
                sprites[body].usertag > 0 && validsector(s.sector)) {
                if (pl.onground && pl.inteleporter == 1) {
                    s.cstat = 0x101;
                    s.z = sectors[s.sector].ceilingheight + 6912;
                    s.ang = pl.ang;
                    // Cycles through 0 to 8.
                    st.temp[0] = (st.temp[0] + 1) % 9;
                } else {
                    if (sectors[s.sector].lotag != 2) s.z = sectors[s.sector].floorheight;
                    s.cstat = 0x8000;
                }
                // Moves the follower by the gap between the player's current and stored position,
                // so it keeps pace.
                s.x += pl.x - pl.safex;
                s.y += pl.y - pl.safey;
                placesprite(i, s.x, s.y, s.z);
                continue;
            }
            pl.wadesplash = -1;
        }
        freesprite(i);
    }
}

void updateteleporters() {
    for (int32_t t = firstinstatus[STAT_TRANSPORTER], next; t >= 0; t = nextinwalk(next, STAT_TRANSPORTER)) {
        next = nextinstatus[t];
        spriterecord& T = sprites[t];
        int32_t partner = T.parent;
        // A transporter that is its own partner is only an exit and sends nothing.
        if (partner == t || !spriteinuse(partner) || !validsector(T.sector) || !validsector(sprites[partner].sector))
            continue;
        spritestate& tst = spritestates[t];
        // Must come before the scan, because passobject adds one back for a waiting object.
        if (tst.temp[0] > 0) tst.temp[0]--;
        int32_t lotag = sectors[T.sector].lotag;
        int32_t sector = T.sector;
        for (int32_t s = firstinsector[sector], snext; s >= 0; s = snext) {
            // Taken first, since a pass moves the sprite into another sector's list.
            snext = nextinsector[s];
            const spriterecord& o = sprites[s];
            switch (o.status) {
                case STAT_PLAYER:
                    if (o.parent != -1) passplayer(t, partner, s, lotag);
                    break;
                case STAT_ACTOR:
                    if ((inlist(deadonlypass, o.picnum) || (o.picnum >= 2370 && o.picnum <= 2377)) && o.usertag > 0)
                        break;
                    [[fallthrough]];
                case STAT_PROJECTILE:
                case STAT_EFFECT:
                case STAT_FALLING:
                case STAT_FOLLOWER:
                    if (!passobject(t, partner, s, lotag)) snext = -1;
                    break;
                default: break;
            }
            // A successor that left the sector ends the scan, as in the list walks.
            if (snext >= 0 && sprites[snext].sector != sector) snext = -1;
        }
    }
}

void updateplayersprites() {
    for (int32_t b = firstinstatus[STAT_PLAYER], next; b >= 0; b = nextinwalk(next, STAT_PLAYER)) {
        next = nextinstatus[b];
        spriterecord& s = sprites[b];
        int32_t p = s.vely;
        // A vely that names no player leaves the sprite alone.
        if (!validplayer(p)) continue;
        gameplayer& pl = gameplayers[p];
        // A negative parent marks a decoy, which lasts until the player's decoysprite is -1.
        if (s.parent < 0) {
            if (pl.decoysprite == -1) {
                freesprite(b);
                continue;
            }
            decoy(b, pl);
        } else if (!playerbody(b, p)) {
            continue;
        }
        // Tested again because moving the sprite may have removed it or left it without a valid
        // sector.
        if (!spriteinuse(b) || !validsector(s.sector)) continue;
        const sectorrecord& sec = sectors[s.sector];
        int32_t target = (sec.ceilingflags & PLANE_PARALLAX) ? sec.ceilingshade : sec.floorshade;
        // Closes half the gap each tic. The shift rounds down, so from 0 towards 10 it goes 5, 7,
        // 8, 9 and stays at 9, while a falling shade reaches its target.
        s.shade = int8_t(s.shade + ((target - s.shade) >> 1));
    }
}

// Tile 9 respawns objects and tile 5 plays sounds; other ambient sprites are left alone.
void updateambientsounds() {
    for (int32_t i = firstinstatus[STAT_AMBIENT], next; i >= 0; i = nextinwalk(next, STAT_AMBIENT)) {
        next = nextinstatus[i];
        if (sprites[i].picnum == 9)
            respawner(i);
        else if (sprites[i].picnum == 5)
            soundsprite(i);
    }
}
