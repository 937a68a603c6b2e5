// The player's tic: probes, walking, falling, jumping, swimming, the
// jetpack, turning, damage floors, clipping, squeezing, looking, then the
// weapon states and their firing sequences, or the death view.
#include "world/player.h"

#include <cstdio>
#include <cstdlib>

#include "engine/clipmove.h"
#include "engine/geometry.h"
#include "engine/palette.h"
#include "engine/trace.h"
#include "engine/world.h"
#include "game/gamemain.h"
#include "game/gamesound.h"
#include "game/scriptinterp.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "online/service.h"
#include "platform/clock.h"
#include "platform/osd.h"
#include "world/animwalls.h"
#include "world/debris.h"
#include "world/items.h"
#include "world/motion.h"
#include "world/players.h"
#include "world/sectors.h"
#include "world/spawn.h"
#include "world/weapons.h"
#include "world/worldutil.h"

using namespace worldutil;

namespace {

// Masks for the action word of a player's tic input. updateplayer replaces the word with 0 while
// actionlock runs, so these tests then fail together.
constexpr uint32_t JUMP = 1u << 0, CROUCH = 1u << 1, FIRE = 1u << 2, AIMUP = 1u << 3, AIMDOWN = 1u << 4,
                   RUN = 1u << 5, LOOKLEFT = 1u << 6, LOOKRIGHT = 1u << 7, CENTERVIEW = 1u << 18;

// Fixed-point multiply where a factor of 65536 stands for 1. The product is formed in 64 bits
// because velocity times friction would not fit in 32. With v = 10000 and f = 57344 the result is
// 8750.
inline int32_t mul16(int32_t v, int32_t f) { return int32_t((int64_t(v) * f) >> 16); }
// A hit code keeps its kind in bits 14 and 15 and the index in the low 14 bits, so 0xC005 is
// sprite 5. The sign test matters: -1 has both bits set as well and would otherwise pass as sprite
// 16383.
inline bool spritehit(int32_t code) { return code >= 0 && (code & 0xC000) == 0xC000; }
inline bool sectorhit(int32_t code) { return code >= 0 && (code & 0xC000) == 0x4000; }

// For states that ask for their sound tic after tic: without the test the sound would start again
// on each tic instead of playing through.
void soundonce(int32_t sound, int32_t sprite) {
    if (!isspritesoundplaying(sprite, sound)) playspritesound(sound, sprite);
}

// Replaces the tint in progress, without blending. updateplayer takes one off the count per tic
// until it rests at -1.
void tint(gameplayer& p, uint8_t r, uint8_t g, uint8_t b, int32_t count) {
    p.tintred = r, p.tintgreen = g, p.tintblue = b;
    p.tintcount = count;
}

// screamvoice serves just as a flag that the scream was started; the stop itself goes by sound
// number and sprite. Clearing the flag makes a second call harmless.
void stopscream(gameplayer& p) {
    if (p.screamvoice > 0) stopsoundonsprite(245, p.playersprite);
    p.screamvoice = 0;
}

bool shrunk(const spriterecord& s) { return s.scaley < 32; }

// The player whose sprite this is; -1 none.
int32_t playerofsprite(int32_t sprite) {
    for (int32_t i = 0; i < MAXPLAYERS; i++)
        if (gameplayers[i].playersprite == sprite) return i;
    return -1;
}

// The name of a player for frag messages: its name, or -1 with the
// number to print instead.
const char* playername(int32_t player) {
    // An empty name gives null, and both callers then print the player number plus one. The index
    // is not checked here, so it must already lie within the player table.
    const char* n = gamesettings.playernames[player];
    return n[0] ? n : nullptr;
}

// Books one death, so it must run once per death; deathsteps ensures that through deathroll. The
// credit goes to lastattacker: the player's own number counts as a suicide, another valid number
// as a frag, and a number outside the table credits nobody.
void countfrag(gameplayer& p, int32_t pi) {
    const int32_t k = p.lastattacker;
    if (k == pi) {
        p.suicides++;
    } else if (k >= 0 && k < MAXPLAYERS) {
        gameplayer& killer = gameplayers[k];
        killer.frags++;
        fragtable[k][pi]++;
        if (k == localplayer) StatAddFrag();
        // A limit of 0 switches the test off. Suicides are taken off first, so 12 frags and 2
        // suicides count as 10 towards the limit.
        if (gamesettings.fraglimit && killer.frags - killer.suicides >= gamesettings.fraglimit) exitwithmessage("");
        // The text depends on whose view is shown: the viewed player's own death names the killer
        // in quote 115, while other deaths name the victim in quote 116, which is given to the
        // killer.
        if (pi == viewplayer) {
            const char* n = playername(k);
            if (n)
                std::snprintf(quotes[115], QUOTELENGTH, "KILLED BY %.31s", n);
            else
                std::snprintf(quotes[115], QUOTELENGTH, "KILLED BY PLAYER %d", int(k + 1));
            showplayerquote(115, &p);
        } else {
            const char* n = playername(pi);
            if (n)
                std::snprintf(quotes[116], QUOTELENGTH, "KILLED %.31s", n);
            else
                std::snprintf(quotes[116], QUOTELENGTH, "KILLED PLAYER %d", int(pi + 1));
            if (gamesettings.Messages) {
                // The killer's quote: view state, as every quote (Messages is this machine's).
                killer.quotetimer = 100;
                // When quote 116 is already up, a further kill just renews its timer; the redraw
                // and the console line are skipped.
                if (killer.quotenum != 116) {
                    killer.quotenum = 116;
                    redrawstatusbar = redrawborder = 1;
                    if (k == viewplayer) OSD_Print("%s\n", quotes[116]);
                }
            }
        }
    }
    // Makes the player its own last attacker, so that a later death without a new attacker counts
    // as a suicide and not as another frag for the old killer.
    p.lastattacker = int16_t(pi);
    redrawstatusbar = 1;
}

// Runs on every tic a player spends dead, in place of the rest of updateplayer. The first block is
// done once per death; what follows sinks the body in water, holds the view and tilts it.
void deathsteps(gameplayer& p, int32_t pi, int32_t lotag, int32_t floorz, int32_t ceilingz) {
    spriterecord& s = sprites[p.playersprite];
    // deathroll is both the roll of the death view and the mark that this death was handled. The
    // block below must leave it nonzero, or the frag would be counted again next tic.
    if (p.deathroll == 0) {
        if (s.pal != 1) {
            s.z += 4096;
            p.z += 4096;
            tint(p, 63, 0, 0, 63);
            // The roll falls in 0 to 255 or in 1024 to 1279, which is half a turn further on a
            // circle of 2048. The replacement value 2048 gives the same tilt as 0, since the tilt
            // is masked with 2047.
            const int32_t side = enginerandom() & 1;
            const int32_t roll = (enginerandom() & 255) + (side ? 1024 : 0);
            // A roll of 0 would look like a first tic again next tic.
            p.deathroll = int16_t(roll ? roll : 2048);
        } else {
            p.deathroll = 1;  // marks the death as counted; no roll is drawn
        }
        p.jetpack = 0;
        p.decoysprite = -1;
        stopsoundonsprite(50, p.playersprite);
        stopscream(p);
        // Clearing cstat also drops the invisible bit, so a player hidden by gibplayer is left
        // out; otherwise the body would show again.
        if (s.pal != 1 && !(s.cstat & SPRITE_INVISIBLE)) s.cstat = 0;
        if (gamesettings.playercount > 1 && (s.pal != 1 || (s.cstat & SPRITE_INVISIBLE))) countfrag(p, pi);
    }
    // Under water the body sinks by 348 a tic, as z grows downwards, until it is within 4864 of
    // the floor. In a teleporter the sprite is lifted instead and the view height stays.
    if (lotag == 2) {
        if (p.inteleporter) {
            s.z -= 512;
            s.velz = -348;
        } else if (floorz - p.z > 4864) {
            p.z += 348;
        }
        moveclipped(&p.x, &p.y, &p.z, &p.sector, 0, 0, 164, 1024, 1024, CLIPMASK_MOVE);
    }
    p.prevz = p.z;
    p.prevang = p.ang;
    p.prevbobheight = p.bobheight;
    p.horizonoffset = 0;
    p.safex = p.x;
    p.safey = p.y;
    p.horizon = 100;
    findsector(p.x, p.y, &p.sector);
    pushawayfromwalls(&p.x, &p.y, &p.z, &p.sector, 128, 1024, 5120);
    // The tilt combines the floor and view heights with the drawn roll, so it shifts as the body
    // sinks. If the heights add up to 25600 and the roll is 1100, the tilt is 200 + 1100 = 1300.
    // It is left alone where floor and ceiling are 4096 or less apart.
    if (floorz - ceilingz > 4096 && s.pal != 1) p.screentilt = int16_t((((floorz + p.z) >> 7) + p.deathroll) & 2047);
    p.inteleporter = 0;
    if (gamesettings.playercount > 1) p.ticcounter++;
}

void markmuzzleflash(gameplayer& p) {
    muzzleflashuntil = gameclock + 32;
    p.flashlevel = 0;
}

void shoot(gameplayer& p, int32_t tile) {
    fireweapon(p.playersprite, tile);
    markmuzzleflash(p);
}

// A shell thrown out of the weapon backwards.
void ejectshell(gameplayer& p, int32_t tile, int32_t extraspeed, int32_t lower) {
    int32_t j = spawnobject(p.playersprite, tile);
    if (j < 0) return;
    // Half a turn before the move and half a turn after it: the shell leaves towards the back but
    // keeps the facing it was spawned with. The extra speed must be added before the move to count
    // in it.
    sprites[j].ang = int16_t((sprites[j].ang + 1024) & 2047);
    sprites[j].velx = int16_t(sprites[j].velx + extraspeed);
    sprites[j].z += lower;
    movespriteforward(j, CLIPMASK_MOVE);
    sprites[j].ang = int16_t((sprites[j].ang + 1024) & 2047);
}

// A mine can go on the wall the player faces.
bool minespot(const gameplayer& p) {
    // Answers without changing anything, so startweapon can ask before it commits. The ray follows
    // the view: a horizon of 100 with no offset is level, and 130 gives a vertical part of -960,
    // which is upwards.
    int16_t hsector = -1, hwall = -1, hsprite = -1;
    int32_t hx, hy, hz;
    traceray(p.x, p.y, p.z, p.sector, cosine(p.ang), sine(p.ang), (100 - p.horizonoffset - p.horizon) * 32, &hsector,
             &hwall, &hsprite, &hx, &hy, &hz, CLIPMASK_TRACE);
    // The ray has to end on a wall: a sprite in the way, a hit without a wall or an unusable
    // sector rules the spot out. This also guards the array accesses that follow.
    if (hwall < 0 || hwall >= wallcount || hsprite >= 0 || !validsector(hsector)) return false;
    if (sectors[hsector].lotag > 2 || walls[hwall].maskpicnum == 230) return false;
    for (int32_t j = firstinsector[hsector]; j >= 0; j = nextinsector[j]) {
        const spriterecord& m = sprites[j];
        // Keeps mines apart. One already in the sector blocks the spot if it is within 3072 in
        // height and closer than 290 units on the map; 84100 is 290 squared, which saves a square
        // root.
        if (m.picnum != 2566 || std::abs(m.z - hz) > 3072) continue;
        int64_t dx = m.x - hx, dy = m.y - hy;
        if (dx * dx + dy * dy < 84100) return false;
    }
    if (walls[hwall].cstat & WALL_MASKED) return false;
    // On a wall shared by two sectors the one behind decides, and on a solid wall the sector in
    // front does. A lotag above 2 refuses the mine.
    const int32_t behind = walls[hwall].othersector;
    if (sectors[validsector(behind) ? behind : hsector].lotag > 2) return false;
    int64_t dx = hx - p.x, dy = hy - p.y;
    // The same 290 units serve as the player's reach to the wall, measured on the map without
    // height.
    return dx * dx + dy * dy < 84100;
}

// Called by stepweapon at count 12. weaponaux holds the tics Fire was down during the wind-up and
// becomes 32 units of speed apiece: a tap gives 140, and a full hold adds 5 * 32 for 300.
void throwbomb(gameplayer& p, uint32_t bits) {
    int32_t speed, velz, z = p.z;
    const bool roll = p.onground && (bits & CROUCH);
    // Crouching on the ground rolls the bomb: it starts 2048 lower and, with a level view, has no
    // vertical speed. The ordinary throw starts upwards at -512 with a level view, from 1488 - 100
    // * 20.
    if (roll) {
        speed = p.weaponaux * 32 + 15;
        velz = (p.horizon + p.horizonoffset - 100) * 20;
        z += 2048;
    } else {
        speed = p.weaponaux * 32 + 140;
        velz = 1488 - (p.horizonoffset + p.horizon) * 20;
    }
    int32_t j = createsprite(p.sector, p.x + (cosine(p.ang) >> 6), p.y + (sine(p.ang) >> 6), z, 26, -16, 9, 9, p.ang,
                             int16_t(speed), int16_t(velz), p.playersprite, STAT_ACTOR);
    if (j >= 0) {
        if (roll) sprites[j].vely = 3;
        // With less than 512 free ahead the bomb is turned back towards the thrower at a third of
        // its speed, so 300 becomes 100.
        if (probeaheaddistance(p.playersprite) < 512) {
            sprites[j].ang = int16_t((sprites[j].ang + 1024) & 2047);
            sprites[j].velz = int16_t(sprites[j].velz / 3);
            sprites[j].velx = int16_t(sprites[j].velx / 3);
        }
    }
    // The round is spent and bombout set even when no sprite could be created. Weapon 10 clears
    // bombout again on its second count.
    p.ammo[5]--;
    p.bombout = 1;
}

// Starts the current weapon's sequence on a press of Fire.
void startweapon(gameplayer& p) {
    // Expects a weaponcounter of 0. Setting it to 1 starts the sequence, which stepweapon carries
    // on from the next tic; leaving it at 0 means the press had no effect. Weapon 1 pays for its
    // round here, while the others with ammunition pay in stepweapon.
    const int32_t w = p.curweapon;
    switch (w) {
    case 0:
        if (p.heldbyactor == 0) p.weaponcounter = 1;
        break;
    case 1:
        if (p.ammo[1] >= 1) {
            p.ammo[1]--;
            p.weaponcounter = 1;
        }
        break;
    case 2:
        if (p.ammo[2] >= 1 && p.weaponanim == 0) p.weaponcounter = 1;
        break;
    case 3: case 4:
        if (p.ammo[w] >= 1) p.weaponcounter = 1;
        break;
    case 5:
        p.weaponaux = 0;
        if (p.ammo[5] >= 1) p.weaponcounter = 1;
        break;
    case 6: case 11:
        if (p.ammo[w] >= 1) {
            p.weaponcounter = 1;
            playspritesound(w == 6 ? 11 : 388, p.playersprite);
        }
        break;
    case 7:
        if (p.ammo[7] >= 1) {
            p.weaponcounter = 1;
            // Flips between 0 and 1 on successive bursts.
            p.weaponaux ^= 1;
            playspritesound(10, p.playersprite);
        }
        break;
    case 8:
        // Ammunition is tested first, so the ray is traced just when there is a mine to place.
        if (p.ammo[8] >= 1 && minespot(p)) {
            p.weaponcounter = 1;
            // Undoes this tic's vertical movement so the player stays level with the chosen spot.
            // stepweapon repeats this for counts below 4, until the mine has been placed.
            p.z = p.prevz;
            p.velz = 0;
        }
        break;
    case 9:
        if (p.ammo[9] >= 1) {
            p.weaponcounter = 1;
            playspritesound(10, p.playersprite);
        }
        break;
    case 10:
        p.weaponaux = 0;
        p.weaponcounter = 1;
        break;
    default:
        break;
    }
}

// One tic of the running weapon sequence.
void stepweapon(gameplayer& p, int32_t pi, uint32_t bits, bool fire) {
    // Advances the sequence begun by startweapon. The counter is a reference to the player's own
    // field, so a write to c takes effect at once; 0 ends the sequence and lets a new press start
    // one. The cases compare exact counts, so changing a step shifts whatever is timed after it.
    const spriterecord& s = sprites[p.playersprite];
    int16_t& c = p.weaponcounter;
    switch (p.curweapon) {
    case 0:
        c++;
        if (c == 7)
            fireweapon(p.playersprite, 2521);
        else if (c == 14)
            c = int16_t(fire ? 1 + (enginerandom() & 3) : 0);
        // Runs on each count of this weapon, so a pending change can break in before the swing
        // ends.
        if (p.pendingweapon > 0) selectnextavailableweapon(p);
        break;
    case 1:
        c++;
        if (c == 2) {
            shoot(p, 2595);
            playspritesound(3, p.playersprite);
        } else if (c == 3) {
            spawnobject(p.playersprite, 2533);
        }
        if (c > 4) {
            // Rounds go in groups of 12. With 24 left, 23 remain after the shot and the sequence
            // ends at count 5. With 25 left, 24 remain, which divides by 12, so it runs on to 27
            // with the two reload sounds. An empty weapon also ends at 5.
            if (p.ammo[1] < 1 || p.ammo[1] % 12) {
                c = 0;
                selectnextavailableweapon(p);
            } else if (c == 5) {
                playspritesound(4, p.playersprite);
            } else if (c == 8) {
                playspritesound(5, p.playersprite);
            }
        }
        if (c == 27) {
            c = 0;
            selectnextavailableweapon(p);
        }
        break;
    case 2:
        c++;
        if (c == 4) {
            // Seven projectiles for a single round, with one flash and one sound for the lot.
            for (int32_t i = 0; i < 7; i++) fireweapon(p.playersprite, 2613);
            markmuzzleflash(p);
            p.ammo[2]--;
            playspritesound(109, p.playersprite);
        }
        if (c == 13) selectnextavailableweapon(p);
        if (c == 15) playspritesound(169, p.playersprite);
        // Counts 17 and 20 are stepped over, and so is 24 after the shell leaves, which makes the
        // sequence three tics shorter than its final count of 31 suggests.
        if (c == 17 || c == 20) c++;
        if (c == 24) {
            ejectshell(p, 2535, 0, 0);
            c++;
        } else if (c == 31) {
            c = 0;
        }
        break;
    case 3:
        c++;
        if (c <= 12) {
            // Shots fall on counts 3, 6, 9 and 12. Release of Fire is looked at after a shot, so a
            // tap still gives one, and holding on restarts at 1 from count 13.
            if (c % 3 == 0) {
                p.ammo[3]--;
                ejectshell(p, 2533, 32, 768);
                playspritesound(6, p.playersprite);
                shoot(p, 2536);
                selectnextavailableweapon(p);
                if (!fire || p.ammo[3] <= 0) c = 0;
            }
        } else {
            c = int16_t(fire ? 1 : 0);
        }
        break;
    case 4:
        c++;
        if (c == 4) {
            p.ammo[4]--;
            shoot(p, 2605);
            selectnextavailableweapon(p);
        }
        if (c == 20) c = 0;
        break;
    case 5:
        // Holding Fire stops the wind-up at count 6: the latch makes weaponsteps return early
        // until the key is released. By then weaponaux has grown on counts 2 to 6, so a longer
        // hold adds no more than those 5.
        if (c == 6 && fire) {
            p.firelatch = 1;
            break;
        }
        c++;
        if (c == 12)
            throwbomb(p, bits);
        else if (c < 11 && fire)
            p.weaponaux++;
        else if (c > 19) {
            // After the throw weapon 10 takes over. Writing prevweapon and weaponraise here brings
            // it straight up, without the usual lowering of the old weapon.
            c = 0;
            p.curweapon = 10;
            p.prevweapon = -1;
            p.weaponraise = 10;
        }
        break;
    case 6:
        // Tested before the counter moves, unlike in most cases here. Once started the shot comes
        // at 11 whether or not Fire is still held.
        if (c == 11) {
            p.ammo[6]--;
            shoot(p, 2556);
            selectnextavailableweapon(p);
            c = 0;
        } else {
            c++;
        }
        break;
    case 7:
        c++;
        // One press gives two shots, on counts 3 and 5. The guard on the decrement keeps the count
        // from going below zero on the second.
        if (c == 3 || c == 5) {
            shoot(p, 2605);
            if (p.ammo[7] > 0) p.ammo[7]--;
            selectnextavailableweapon(p);
        }
        if (c > 5) c = 0;
        break;
    case 8:
        // Counts 1 to 3 hold the player's height, and the mine is placed on the last of them.
        // updateplayer blocks turning on counts 2 and 3 for the same weapon.
        if (c < 4) {
            p.z = p.prevz;
            p.velz = 0;
            if (c == 3) shoot(p, 2563);
        }
        if (c == 16) {
            c = 0;
            selectnextavailableweapon(p);
            // -9 stands for fully lowered, so weaponsteps brings the weapon up again on a later
            // tic, provided it is not holstered.
            p.weaponraise = -9;
        } else {
            c++;
        }
        break;
    case 9:
        c++;
        if (c == 3) {
            if (p.ammo[9] > 0) p.ammo[9]--;
            shoot(p, 1641);
            selectnextavailableweapon(p);
        }
        // Ends the sequence as soon as the player is shrunk or out of ammunition. Otherwise count
        // 4 goes back to 1 while Fire is held, which gives a shot every three tics.
        if (c <= 4 && (shrunk(s) || p.ammo[9] <= 0)) {
            c = 0;
        } else if (c >= 4) {
            if (fire) {
                c = 1;
                playspritesound(10, p.playersprite);
            } else {
                c = 0;
            }
        }
        break;
    case 10:
        // The counterpart of weapon 5: after ten counts it gives that weapon back if rounds
        // remain, and otherwise looks for another weapon.
        c++;
        if (c == 2) p.bombout = 0;
        if (c == 10) {
            c = 0;
            if (p.ammo[5] >= 1)
                giveandselectweapon(p, 5);
            else
                selectnextavailableweapon(p);
        }
        break;
    case 11:
        if (c == 4) {
            p.ammo[11]--;
            shoot(p, 2448);
            selectnextavailableweapon(p);
            c = 0;
            if (pi == viewplayer) redrawstatusbar = 1;
        } else {
            c++;
        }
        break;
    default:
        // A number without a sequence must not leave the counter running, or no weapon could start
        // afterwards.
        c = 0;
        break;
    }
}

bool stompablerespawner(int32_t tile) {
    // Tiles that may set off respawners when stomped. stomp also asks for a nonzero vely, which it
    // passes on as the respawner tag.
    static const int16_t tiles[] = {603, 753, 1294, 1312, 1317, 1321, 1323, 1325, 1334, 1336, 1395, 3450, 4864};
    for (int16_t t : tiles)
        if (t == tile) return true;
    return false;
}

// One tic of the stomp, called while stompcounter is above 0. The view is pushed down by 48 and
// turned towards the target for the length of the count, and the effect comes when the count
// reaches 16.
void stomp(gameplayer& p, int32_t pi) {
    p.horizon -= 48;
    p.stompcounter++;
    p.recentercounter = 9;
    const int32_t t = p.stomptarget;
    if (spriteinuse(t)) {
        int32_t d = angledelta(p.ang, vectorangle(sprites[t].x - p.x, sprites[t].y - p.y));
        // Covers a quarter of the remaining angle per tic, so a target 400 off gives a turn of
        // 100, then 75, and the motion slows as it closes.
        p.ang = int16_t((p.ang + (d >> 2)) & 2047);
    }
    if (p.stompcounter <= 15) return;
    p.stompcounter = 0;
    p.holstered = 0;
    if (p.weaponraise < 0) p.weaponraise = int16_t(-p.weaponraise);
    // Tested anew because the target may have gone or moved out of the 1400 reach while the foot
    // was coming down.
    if (spriteinuse(t) && spritedistance3d(p.playersprite, t) < 1400) {
        spawngibs(t, 2286, 7, pi);
        spawnobject(t, 1226);
        playspritesound(69, t);
        // Has to come before the sprite is freed, since the tile and the tag are read from it.
        if (stompablerespawner(sprites[t].picnum) && sprites[t].vely) triggerrespawners(sprites[t].vely);
        int32_t victim = sprites[t].picnum == 1405 ? playerofsprite(t) : -1;
        if (victim >= 0) {
            // The attacker is noted before the gibbing so that countfrag credits this player when
            // the victim's death is handled. A player's sprite is kept, not freed, because the
            // death steps still use it.
            gameplayers[victim].lastattacker = int16_t(pi);
            gibplayer(&gameplayers[victim]);
        } else if (isenemysprite(t)) {
            freesprite(t);
            p.kills++;
            if (pi == localplayer && gamesettings.demostate != 2) {
                StatAddSpecialKill();
                StatAddKill();
            }
        } else {
            freesprite(t);
        }
    }
    p.stomptarget = -1;
}

// The weapon steps of a living player; from the weapon drawing step on when
// `fromcamera`.
void weaponsteps(gameplayer& p, int32_t pi, uint32_t bits, bool fromcamera) {
    // A chain of gates with early returns, from a delayed weapon switch through the stomp, the
    // item countdown and the raising of the weapon to Fire itself. A running sequence is advanced,
    // and a new one begins when nothing else is in the way.
    const spriterecord& s = sprites[p.playersprite];
    if (!fromcamera) {
        if (p.weaponswitchdelay > 0) {
            if (--p.weaponswitchdelay == 0) {
                // Weapons 6 and 11 share bit 11 of altweaponbits as the record of which of the two
                // was chosen; a switch to another weapon leaves it as it is.
                if (p.nextweapon == 11)
                    p.altweaponbits |= 1u << 11;
                else if (p.nextweapon == 6)
                    p.altweaponbits &= uint16_t(~(1u << 11));
                giveandselectweapon(p, p.nextweapon);
                return;
            }
        }
        if (p.stompcounter > 0) stomp(p, pi);
        // A true result ends the weapon steps for this tic. The camera branch of updateplayer
        // makes the same call itself, which is why `fromcamera` skips this part.
        if (countdownplayeritems(&p)) return;
        if (p.weaponraise != 0) {
            // weaponraise counts down from 10 to 0 to bring a weapon up, and from below zero to -9
            // to lower it. At -9 the change is completed by resetting prevweapon and starting
            // again from 10; a holstered weapon with no change under way rests at -9.
            if (p.weaponraise == -9) {
                if (p.prevweapon == -1) {
                    if (!p.holstered) p.weaponraise = 10;
                } else {
                    p.prevweapon = -1;
                    p.weaponraise = 10;
                }
            } else {
                p.weaponraise--;
            }
        }
    }
    if (p.curweapon == 6 || p.curweapon == 11) p.weaponanim = int16_t(p.weaponanim + 64);
    // Set by the bomb's wind-up: nothing below runs until Fire has been released once.
    if (p.firelatch) {
        if (bits & FIRE) return;
        p.firelatch = 0;
    }
    const bool fire = (bits & FIRE) && !shrunk(s) && !p.handanim && !p.switchhand;
    // A start needs an idle counter, no effect lock and no weapon change under way. A running
    // sequence goes on without Fire, which is why the two branches test different things.
    if (fire && p.weaponcounter == 0 && p.effectlock == 0 && p.prevweapon == -1) {
        if (p.weaponraise != 0 && !p.holstered) return;
        p.activitytimer = 777;
        if (p.holstered) {
            // With the weapon put away, Fire draws it and does not shoot; it must have reached -9
            // first.
            if (p.fixturetimer <= 5668 && p.weaponraise == -9) {
                p.weaponraise = 10;
                p.holstered = 0;
                showplayerquote(74, &p);
            }
            return;
        }
        startweapon(p);
    } else if (p.weaponcounter) {
        stepweapon(p, pi, bits, fire);
    }
}

// z and velz grow downwards, so rising means a negative velz. Jump and Crouch add 348 a tic up to
// 1536; without them the speed fades to rest.
void verticalunderwater(gameplayer& p, uint32_t bits, int32_t floorz, int32_t ceilingz) {
    const int32_t ps = p.playersprite;
    p.jumpcounter = 0;
    p.bobphase = int16_t((p.bobphase + 32) & 2047);
    p.bobheight = sine(p.bobphase) >> 7;
    soundonce(48, ps);
    if (bits & JUMP) {
        // Leftover speed the other way is dropped first, so the key answers at once and need not
        // brake.
        if (p.velz > 0) p.velz = 0;
        p.velz -= 348;
        if (p.velz < -1536) p.velz = -1536;
    } else if (bits & CROUCH) {
        if (p.velz < 0) p.velz = 0;
        p.velz += 348;
        if (p.velz > 1536) p.velz = 1536;
    } else if (p.velz < 0) {
        // Moves towards zero by 256 without crossing it: -300 becomes -44, then 0. A plain
        // subtraction would leave the swimmer swinging about zero.
        p.velz = p.velz + 256 > 0 ? 0 : p.velz + 256;
    } else if (p.velz > 0) {
        p.velz = p.velz - 256 < 0 ? 0 : p.velz - 256;
    }
    // Slows a fast entry: a fall arriving at 6144 loses 256 above and is then halved to 2944.
    if (p.velz > 2048) p.velz >>= 1;
    p.z += p.velz;
    // The floor yields softly, the ceiling does not. Being 1000 too deep is corrected by 500 per
    // tic, while the ceiling limit is set outright and stops the movement.
    if (p.z > floorz - 3840) p.z += ((floorz - p.z) - 3840) >> 1;
    if (p.z < ceilingz + 1024) {
        p.z = ceilingz + 1024;
        p.velz = 0;
    }
    if (p.underwatergear && (enginerandom() & 255) < 8) {
        int32_t a = p.ang;
        // The position uses the view angle plus 64, and taking off 128 turns that into minus 64,
        // so the object appears to either side of the view by chance.
        if (enginerandom() & 128) a -= 128;
        int32_t j = spawnobject(ps, 661);
        if (j >= 0) {
            sprites[j].x = p.x + (sine(a + 576) >> 6);
            sprites[j].y = p.y + (sine(a + 64) >> 6);
            sprites[j].z = p.z + 2048;
            sprites[j].scalex = 3;
            sprites[j].scaley = 2;
        }
    }
}

bool footprintnear(const gameplayer& p) {
    // Looks at the player's own sector alone and at a square of 384 units, enough to keep prints
    // from piling up in one place.
    for (int32_t j = firstinsector[p.sector]; j >= 0; j = nextinsector[j]) {
        int16_t t = sprites[j].picnum;
        if ((t == 550 || (t >= 672 && t <= 674)) && std::abs(sprites[j].x - p.x) < 384 &&
            std::abs(sprites[j].y - p.y) < 384)
            return true;
    }
    return false;
}

// The eye is held h * 256 above the floor: higher than that is airborne, lower is standing. Jump
// thrust is applied after both cases, and velz is added to z at the end, so the cases above
// prepare the speed of this tic.
void verticalonfoot(gameplayer& p, uint32_t bits, int32_t lotag, int32_t floorz, int32_t ceilingz,
                    int32_t floordist) {
    const int32_t ps = p.playersprite;
    spriterecord& s = sprites[ps];
    const sectorrecord& sec = sectors[p.sector];
    const bool sloped = sec.floorflags & PLANE_SLOPED;
    p.airsupply = 390;
    p.underwatergear = 0;
    int32_t h = 40;
    if (lotag == 1 && !p.onsprite) {
        if (shrunk(s)) {
            h = 12;
        } else {
            h = 34;
            p.bobphase = int16_t((p.bobphase + 32) & 2047);
            p.bobheight = sine(p.bobphase) >> 6;
            if (floordist <= 9728 && p.onground) {
                // Keeps one splash per player: the stored index is trusted only while it still
                // names a sprite in use with the splash tile, as a freed slot can be taken by
                // something else.
                if (!spriteinuse(p.wadesplash) || sprites[p.wadesplash].picnum != 1420)
                    p.wadesplash = int16_t(spawnobject(ps, 1420));
                // Renewed while wading, so a player stepping out has six prints left.
                p.footprints = 6;
                p.footprintpal = sec.floorpic == 200 ? 8 : 0;
                p.footprintshade = 0;
            }
        }
    } else if (p.footprints && p.onground && !sloped) {
        if (!footprintnear(p)) {
            // The count drops even where the sector has a tag and no print is made.
            p.footprints--;
            if (sec.lotag == 0 && sec.hitag == 0) {
                static const int16_t tiles[4] = {550, 672, 673, 674};
                int32_t j = spawnobject(ps, tiles[enginerandom() & 3]);
                if (j >= 0) {
                    sprites[j].pal = p.footprintpal;
                    sprites[j].shade = int8_t(p.footprintshade);
                }
            }
        }
    }

    const int32_t target = floorz - h * 256;
    if (p.z < target) {
        // Walking down a slope leaves the eye slightly too high each tic. Within 4096 it is set
        // onto the target height; otherwise the player would count as falling and lose the ground
        // on every step.
        if (!(bits & (JUMP | CROUCH)) && p.onground && sloped && p.z >= target - 4096) {
            p.z = target;
        } else {
            p.onground = 0;
            p.velz += gravity + 80;
            if (p.velz >= 6144) p.velz = 6144;
            // Counts the tics of a fast fall and holds at 255. The scream comes once, on reaching
            // 38.
            if (p.velz > 2400 && p.fallcounter != 255) {
                p.fallcounter++;
                if (p.fallcounter == 38) p.screamvoice = playspritesound(245, ps);
            }
            // Looks ahead to the landing, because the speed and the fall count are gone once the
            // ground branch has run. A sector with lotag 1 spares the player.
            if (p.z + p.velz >= target && sec.lotag != 1) {
                if (p.fallcounter >= 63) {
                    gibplayer(&p);
                } else if (p.fallcounter >= 10) {
                    // The loss is the fall count less a random 0 to 3: a count of 20 costs 17 to
                    // 20. From 63 on the fall is fatal outright, and below 10 it costs nothing.
                    s.usertag = int16_t(s.usertag + (enginerandom() & 3) - p.fallcounter);
                    if (s.usertag > 0) {
                        playspritesound(42, ps);
                        playspritesound(200, ps);
                    } else {
                        playspritesound(69, ps);
                    }
                    tint(p, 16, 0, 0, 32);
                } else if (p.velz > 2048) {
                    playspritesound(42, ps);
                }
            }
        }
    } else {
        p.fallcounter = 0;
        stopscream(p);
        // A landing at 6144 gives a dip of 6, which updateplayer works off in the view. It also
        // blocks turning and walking while it lasts.
        if (lotag != 1 && !p.onground && p.velz > 3072) p.landingdip = uint8_t(p.aimmode == 0 ? p.velz >> 10 : 0);
        p.onground = 1;
        if (h == 40) {
            // Closes half the distance to standing height per tic and ignores less than 256, so
            // the view settles without trembling. An eye 1000 too low rises by 500.
            int32_t d = (floorz - p.z - 10240) >> 1;
            if (std::abs(d) < 256) d = 0;
            p.velz -= 768;
            p.z += d;
            if (p.velz < 0) p.velz = 0;
        } else if (p.jumpcounter == 0) {
            p.z += ((floorz - h * 128) - p.z) >> 1;
            if (!p.inteleporter && p.z > floorz - 4096) {
                p.velz >>= 1;
                p.z = floorz - 4096;
            }
        }
        p.inteleporter = 0;
        if (bits & CROUCH) {
            // Works against the halving above: when standing at full height the two balance with
            // the eye 5632 below its normal level, so crouching needs no state of its own, and
            // releasing the key lets the view rise by itself.
            p.z += 2816;
            p.activitytimer = 777;
        }
        // jumpheld demands a release between jumps, so holding the key does not bounce the player.
        // The room check keeps a jump from starting where floor and ceiling are 14336 or less
        // apart.
        if (!(bits & JUMP)) {
            p.jumpheld = 0;
        } else if (!p.jumpheld && p.jumpcounter == 0 && floorz - ceilingz > 14336) {
            p.jumpcounter = 1;
            p.jumpheld = 1;
        }
    }

    if (p.jumpcounter) {
        if (!(bits & JUMP)) p.jumpheld = 0;
        // The counter runs from 1 in steps of 180, giving eight tics of thrust up to 1261 before
        // this end is reached. In shallow water the thrust is cut off after 768.
        if (p.jumpcounter >= 1280) {
            p.velz = 0;
            p.jumpcounter = 0;
        } else if (lotag == 1 && p.jumpcounter > 768) {
            p.velz = -512;
            p.jumpcounter = 0;
        } else {
            p.onground = 0;
            const int64_t sn = sine(p.jumpcounter - 128);
            // Multiplying by -715827883 and keeping the upper 32 bits divides by -6, and the
            // halving below makes it -12. The thrust therefore follows a sine over the jump; the
            // first angle is -127, so it opens with a slight dip.
            const int32_t q = int32_t((sn * -715827883LL) >> 32);
            p.velz += q / 2;
            p.jumpcounter = int16_t(p.jumpcounter + 180);
        }
    }
    // Noted before the ceiling test overwrites velz: sideways speed is lost when the head hits
    // while rising, but not when a ceiling comes down on a falling player.
    const bool rising = p.velz < 0;
    p.z += p.velz;
    if (p.z < ceilingz + 1024) {
        p.jumpcounter = 0;
        if (rising) p.velx = p.vely = 0;
        p.velz = 128;
        p.z = ceilingz + 1024;
    }
}

void verticaljetpack(gameplayer& p, uint32_t bits, int32_t lotag, int32_t floorz) {
    const int32_t ps = p.playersprite;
    const bool small = shrunk(sprites[ps]);
    // Flight has no gravity and no velz; height is changed directly. The jump and fall counts are
    // cleared so that switching off in the air starts a fresh fall.
    p.onground = 0;
    p.jumpcounter = 0;
    p.landingdip = 0;
    p.fallcounter = 0;
    p.bobphase = int16_t((p.bobphase + 32) & 2047);
    p.bobheight = sine(p.bobphase) >> 7;
    if (p.jetpack < 11) {
        // The take-off lifts by a growing step. Starting from 1, ten tics give 256 up to 1408, or
        // 8320 in all, and the running sound begins after that.
        p.z -= (p.jetpack + 1) * 128;
        p.jetpack++;
    } else {
        soundonce(50, ps);
    }
    const int32_t speed = small ? 512 : 2048;
    if (bits & JUMP) {
        p.z -= speed;
        p.activitytimer = 777;
    }
    if (bits & CROUCH) {
        p.z += speed;
        p.activitytimer = 777;
    }
    const int32_t k = small || lotag != 0 ? 16 : 32;
    p.underwatergear = 0;
    if (p.z > floorz - k * 256) p.z += ((floorz - k * 256) - p.z) >> 1;
    // Uses the ceiling stored with the sprite, which still includes an actor overhead even where
    // updateplayer has switched its own copy to the sector ceiling.
    if (p.z < spritestates[ps].ceilingz + 4608) p.z = spritestates[ps].ceilingz + 4608;
}

void damagefloors(gameplayer& p, int32_t floordist) {
    spriterecord& s = sprites[p.playersprite];
    if (!validsector(s.sector)) return;
    const int32_t f = sectors[s.sector].floorpic, c = sectors[s.sector].ceilingpic;
    // This surface acts from above or below, also on a player in the air, and takes one point of
    // boots or health per tic. The floors further down need contact with the ground.
    if (f == 4240 || c == 4240) {
        if (p.boots <= 0) {
            soundonce(211, p.playersprite);
            tint(p, 0, 8, 0, 32);
            s.usertag--;
        } else {
            p.boots--;
            p.curitem = 7;
            if (p.boots < 1) selectfirstinventoryitem(p);
        }
    }
    if (!p.onground || floordist > 13824) return;
    int32_t threshold = f == 200 ? 239 : (f == 859 || f == 1082) ? 223 : -1;
    // The draw has to reach the threshold before anything happens, so the higher value for floor
    // 200 makes its harm the rarer one. Boots pay 2 for a hit; without them it costs 1 to 4
    // health.
    if (threshold < 0 || (enginerandom() >> 8) < threshold) return;
    if (p.boots > 0) {
        showplayerquote(75, &p);
        p.boots = int16_t(p.boots - 2);
        if (p.boots < 1) selectfirstinventoryitem(p);
        return;
    }
    soundonce(211, p.playersprite);
    if (f == 200) {
        tint(p, 0, 8, 0, 32);
    } else if (f == 859) {
        tint(p, 64, 64, 64, 32);
        soundonce(21, p.playersprite);
    } else {
        tint(p, 8, 0, 0, 32);
    }
    s.usertag = int16_t(s.usertag - 1 - (enginerandom() & 3));
}

}  // namespace

// Marks the player as dead and no more: the death itself, with the frag, is handled by deathsteps
// when updateplayer finds no health left. The pointer must lie inside gameplayers, because its
// index is computed from it.
void gibplayer(gameplayer* p) {
    if (!p) return;
    tint(*p, 48, 48, 48, 48);
    if (spriteinuse(p->playersprite)) {
        spriterecord& s = sprites[p->playersprite];
        s.usertag = 0;
        s.cstat |= SPRITE_INVISIBLE;
        if (!goreoff) spawngibs(p->playersprite, 2286, 8, int32_t(p - gameplayers));
    }
    gamesettings.nodamage = 0;
}

void resetfrags() {
    for (gameplayer& p : gameplayers) p.frags = p.suicides = 0;
    for (auto& row : fragtable)
        for (int16_t& v : row) v = 0;
}

// One whole tic of a player, in an order the steps depend on: probes set the heights used by
// movement, damage is settled before the death test, and the weapon comes last so it fires from
// the final position and view. The dead and camera cases leave early.
void updateplayer(int32_t pi) {
    if (pi < 0 || pi >= MAXPLAYERS) return;
    gameplayer& p = gameplayers[pi];
    const int32_t ps = p.playersprite;
    if (!spriteinuse(ps)) return;
    spriterecord& s = sprites[ps];
    const playerticinput& in = currentinput[pi];
    // The lock blanks the keys alone; movement and turning input are still read further down.
    const uint32_t bits = p.actionlock > 0 ? 0 : in.actionbits;
    const bool clipoff = gamesettings.clipoff != 0;

    // 1. Input and probes.
    if (!validsector(p.sector)) {
        // Being outside the map is deadly unless clipping is off. Sector 0 is then put in, because
        // the next lines index the sector table with it.
        if (s.usertag > 0 && !clipoff) {
            gibplayer(&p);
            playspritesound(69, ps);
        }
        p.sector = 0;
    }
    p.onsprite = 0;
    // Bound to the sector at the start of the tic. Movement can change p.sector later, which is
    // why the steps after clipping look the sector up again.
    const sectorrecord& sec = sectors[p.sector];
    int32_t lotag = sec.lotag;
    int32_t cz, chit, fz, fhit;
    findzbounds(p.x, p.y, p.z, p.sector, &cz, &chit, &fz, &fhit, 163, CLIPMASK_MOVE);
    p.floorheight = floorheightat(p.sector, p.x, p.y);
    p.ceilingheight = ceilingheightat(p.sector, p.x, p.y);
    const int32_t floordist = std::abs(p.z - p.floorheight);
    // More than 13824 above shallow water, the player no longer counts as wading.
    if (sectorhit(fhit) && lotag == 1 && floordist > 13824) lotag = 0;
    spritestates[ps].floorz = fz;
    spritestates[ps].ceilingz = cz;
    p.prevhorizon = p.horizon;
    p.prevhorizonoffset = p.horizonoffset;

    // 2. Slope look.
    if (p.aimmode == 0 && p.onground && lotag != 2 && (sec.floorflags & PLANE_SLOPED)) {
        const int32_t x = p.x + (cosine(p.ang) >> 5), y = p.y + (sine(p.ang) >> 5);
        int16_t there = p.sector;
        findsector(x, y, &there);
        if (there >= 0) {
            const int32_t h = floorheightat(p.sector, x, y);
            // A step of more than 1024 into another sector is a ledge, not a slope, and is
            // ignored. Otherwise a floor that rises by 2048 ahead lifts the view by 5, as z is
            // smaller higher up.
            if (!(there != p.sector && std::abs(floorheightat(there, x, y) - h) > 1024))
                p.horizonoffset = int16_t(p.horizonoffset + (((p.floorheight - h) * 5) >> 11));
        }
    }
    // Fades by an eighth plus one, so 40 becomes 34; the extra one lets small values reach zero.
    if (p.horizonoffset > 0)
        p.horizonoffset = int16_t(p.horizonoffset - ((p.horizonoffset >> 3) + 1));
    else if (p.horizonoffset < 0)
        p.horizonoffset = int16_t(p.horizonoffset + (((-p.horizonoffset) >> 3) + 1));

    // 3. Sprites above and below.
    if (spritehit(chit)) {
        const spriterecord& o = sprites[chit & 0x3FFF];
        // A live actor overhead does not count as a ceiling here, so it cannot press the player
        // down.
        if (o.status == STAT_ACTOR && o.usertag >= 0) cz = p.ceilingheight;
    }
    if (spritehit(fhit)) {
        const int32_t j = fhit & 0x3FFF;
        const spriterecord& o = sprites[j];
        // Both bits must be set for the sprite to serve as a floor. lotag is then cleared, because
        // what lies beneath the sprite no longer matters to the walker.
        if ((o.cstat & 0x21) == 0x21) {
            p.onsprite = 1;
            lotag = 0;
            p.footprints = 0;
        } else if (isenemysprite(j) && o.scalex > 24 && std::abs(s.z - o.z) < 21504) {
            // Nobody can stay standing on an enemy: the player is pushed away from its centre.
            const int32_t a = vectorangle(o.x - p.x, o.y - p.y);
            p.velx -= cosine(a) * 16;
            p.vely -= sine(a) * 16;
        }
    }

    // 4. Health and timers.
    if (s.usertag < 1) {
        s.usertag = 0;
        p.armor = 0;
        gamesettings.nodamage = 0;
    } else {
        applyplayerdamage(&p);
    }
    p.healthcopy = s.usertag;
    if (p.splattercounter > 0) p.splattercounter--;
    if (p.tintcount >= 0) p.tintcount--;
    if (p.quotetimer > 0 && --p.quotetimer == 0) {
        p.quotenum = 0;
        redrawstatusbar = redrawborder = 1;
    }

    // 5. Death, achievements, transporter delay.
    if (s.usertag < 1) {
        deathsteps(p, pi, lotag, fz, cz);
        return;
    }
    if (p.handanim == 1 && gamesettings.gametype != 2 && pi == localplayer) AchievementOnPlayerState();
    if (p.teleportdelay > 0) {
        // Inside a teleporter the delay goes back from 0 to 2 and so does not run out, yet it
        // stays low enough for turning. Negative delays count up to 0.
        if (--p.teleportdelay == 0 && p.inteleporter) p.teleportdelay = 2;
    } else if (p.teleportdelay < 0) {
        p.teleportdelay++;
    }

    // 6. Camera view.
    if (p.viewsprite >= 0) {
        if (spriteinuse(p.viewsprite)) {
            const spriterecord& v = sprites[p.viewsprite];
            p.x = v.x, p.y = v.y, p.z = v.z;
            p.ang = v.ang;
        }
        s.velx = 0;
        p.velx = p.vely = 0;
        p.lookang = p.screentilt = 0;
        countdownplayeritems(&p);
        if (p.curweapon == 10) weaponsteps(p, pi, bits, true);
        return;
    }

    // 7. Sideways look and tilt.
    if (p.screentilt > 0)
        p.screentilt = int16_t(p.screentilt - ((p.screentilt >> 1) + 1));
    else if (p.screentilt < 0)
        p.screentilt = int16_t(p.screentilt + (((-p.screentilt) >> 1) + 1));
    p.lookang = int16_t(p.lookang - (p.lookang >> 2));
    if (bits & LOOKLEFT) {
        p.screentilt = int16_t(p.screentilt + 24);
        p.lookang = int16_t(p.lookang - 152);
    }
    if (bits & LOOKRIGHT) {
        p.screentilt = int16_t(p.screentilt - 24);
        p.lookang = int16_t(p.lookang + 152);
    }
    // Scale for the walking input: 4 normally, 0 when the turning step finds the player locked,
    // and doubled by steroids in use.
    int32_t factor = 4;

    // 8. Held in place: no stride, vertical movement, turning or floor damage.
    if (p.heldbysprite < 0) {
        // 9. Stride and safe position.
        if (s.velx < 32 || !p.onground || p.bobcounter == 1024) {
            // A player at rest brings the sway back to 1024 in steps of 96; the band from 928 to
            // 1120 is set directly, so it cannot swing past.
            if ((p.swaycounter & 2047) > 1120)
                p.swaycounter -= 96;
            else if ((p.swaycounter & 2047) > 927)
                p.swaycounter = 1024;
            else
                p.swaycounter += 96;
        } else {
            p.swaycounter = p.bobcounter;
        }
        // Speed is what the player really covered since the last tic, so walking into a wall
        // counts as standing. Unsigned arithmetic lets the squares wrap without undefined
        // overflow.
        const uint32_t dx = uint32_t(p.x - p.lastx), dy = uint32_t(p.y - p.lasty);
        s.velx = int16_t(tablesqrt(dx * dx + dy * dy));
        if (p.onground) p.bobcounter += s.velx >> 1;
        if (!clipoff) {
            // On floor 560 the player is put back to the last position accepted here, which is
            // refreshed on other floors.
            if (!validsector(p.sector) || sectors[p.sector].floorpic == 560) {
                p.x = p.safex;
                p.y = p.safey;
            } else {
                p.safex = p.x;
                p.safey = p.y;
            }
        }
        p.lastx = p.x;
        p.lasty = p.y;
        p.prevz = p.z;
        p.prevbobheight = p.bobheight;
        p.prevang = p.ang;
        // Starting from -1024, eight steps of 128 make a half turn.
        if (p.turnaround < 0) {
            p.turnaround = int16_t(p.turnaround + 128);
            p.ang = int16_t((p.ang + 128) & 2047);
        }

        // 10. Vertical movement.
        if (lotag == 2)
            verticalunderwater(p, bits, fz, cz);
        else if (p.jetpack == 0)
            verticalonfoot(p, bits, lotag, fz, cz, floordist);
        else
            verticaljetpack(p, bits, lotag, fz);

        // 11. Turning.
        if (p.effectlock == 0 && p.teleportdelay <= 2 && p.landingdip == 0 && p.switchhand <= 0 &&
            p.stompcounter <= 0 && !(p.curweapon == 8 && (p.weaponcounter == 2 || p.weaponcounter == 3))) {
            int32_t t = in.turnspeed * 2;
            if (lotag == 2) t -= t >> 3;
            if (t != 0) {
                p.angvel = int16_t(t);
                p.ang = int16_t((p.ang + t) & 2047);
                p.activitytimer = 777;
            }
        } else {
            factor = 0;
            p.velx = p.vely = 0;
        }

        // 12. Damage floors.
        if (!p.onsprite) damagefloors(p, floordist);
    }

    // 13. Walking.
    if (p.velx || p.vely || in.movex || in.movey) p.activitytimer = 777;
    const int32_t b = sine(p.bobcounter) >> 12;
    // The sound is tied to two heights of the stride's sine, and the latch keeps it from repeating
    // while the stride lingers there.
    if (floordist < 11776 && (b == 1 || b == 3) && !p.onsprite && !p.stepsoundlatch && p.onground) {
        if (lotag == 0) {
            const int32_t surface = spritehit(fhit) ? sprites[fhit & 0x3FFF].picnum : sectors[p.sector].floorpic;
            if (surface == 342 || surface == 343) playspritesound(43, ps);
            p.stepsoundlatch = 1;
        } else if (lotag == 1) {
            if (!(enginerandom() & 1)) playspritesound(40, ps);
            p.stepsoundlatch = 1;
        }
    } else if (p.stepsoundlatch > 0) {
        p.stepsoundlatch--;
    }
    if (p.jetpack == 0 && p.steroids > 0 && p.steroids < 400) factor <<= 1;
    p.velx += in.movex * factor * 64;
    p.vely += in.movey * factor * 64;
    int32_t friction = playerfriction;
    if ((p.curweapon == 0 && p.weaponcounter > 10 && p.onground) || (p.onground && (bits & CROUCH)))
        friction -= 8192;
    else if (lotag == 2)
        friction -= 5120;
    p.velx = mul16(p.velx, friction);
    p.vely = mul16(p.vely, friction);
    // Cuts off the long tail of the friction, which would otherwise leave the player creeping.
    if (std::abs(p.velx) < 2048 && std::abs(p.vely) < 2048) p.velx = p.vely = 0;
    if (shrunk(s)) {
        const int32_t f0 = playerfriction;
        // Works out as three quarters of the friction, applied on top of the one above.
        const int32_t m = f0 + (f0 >> 2) - (f0 >> 1);
        p.velx = mul16(p.velx, m);
        p.vely = mul16(p.vely, m);
    }

    // 14. Clipping.
    const int32_t floorclip = lotag == 1 || p.onsprite ? 1024 : 5120;
    if (!clipoff) {
        const int32_t hit =
            moveclipped(&p.x, &p.y, &p.z, &p.sector, p.velx, p.vely, 164, 4 * 256, floorclip, CLIPMASK_MOVE);
        if (hit) playertouchhazard(pi, hit);
    } else {
        p.x += p.velx >> 14;
        p.y += p.vely >> 14;
        findsector(p.x, p.y, &p.sector);
        // Without clipping the sprite's sector list still has to follow the player.
        if (validsector(p.sector) && p.sector != s.sector) movespritesector(ps, p.sector);
    }
    if (shrunk(s) && p.jetpack == 0 && lotag != 1 && lotag != 2) p.z += 8192;

    // 15. View bob.
    if (p.jetpack == 0) {
        const int32_t v = s.velx;
        // On foot the bob ends below a speed of 17; in water it is set by the vertical steps and
        // must not be cleared here.
        if (v < 17) {
            if (lotag != 1 && lotag != 2) p.bobheight = 0;
        } else if (p.onground && lotag != 1 && lotag != 2) {
            p.bobphase = int16_t((p.bobphase + 52) & 2047);
            p.bobheight = std::abs(sine(p.bobphase) * v) / 1596;
        }
    }

    // 16. Placing and squeezing.
    placesprite(ps, p.x, p.y, p.z + 9728);
    if (lotag < 3 && !clipoff && validsector(s.sector) && sectors[s.sector].lotag == 31) {
        // The sector's hitag is used as a sprite index. While that sprite moves and its first temp
        // value is 0, the player inside is crushed.
        const int32_t e = sectors[s.sector].hitag;
        if (spriteinuse(e) && sprites[e].velx != 0 && spritestates[e].temp[0] == 0) {
            gibplayer(&p);
            return;
        }
    }
    if (floordist < 9728 && p.onground && lotag != 1 && !shrunk(s) && validsector(p.sector) &&
        sectors[p.sector].lotag == 1)
        soundonce(40, ps);
    if (validsector(p.sector) && p.sector != s.sector) movespritesector(ps, p.sector);
    if (!clipoff) {
        // The search for open space runs when the push has failed; both must fail for the player
        // to count as stuck.
        const bool stuck = pushawayfromwalls(&p.x, &p.y, &p.z, &p.sector, 164, 1024, 1024) < 0 &&
                           findopendistance(ps, 8) < 512;
        if (std::abs(spritestates[ps].floorz - spritestates[ps].ceilingz) < 12288 || stuck) {
            if (validsector(s.sector)) {
                const int32_t kind = sectors[s.sector].lotag;
                // A tight gap first sets off the sector's own mechanism, so that it can give way,
                // before a stuck player is killed.
                if (!(kind & 0x8000) &&
                    (isinsideoperablesectortype(kind & 0xFF) || isoperablesectortype(kind & 0xFF)))
                    actuatesectororactivators(s.sector, ps);
            }
            if (stuck) {
                gibplayer(&p);
                return;
            }
        } else if (std::abs(fz - cz) < 8192 && validsector(p.sector) &&
                   isinsideoperablesectortype(sectors[p.sector].lotag & 0xFF)) {
            actuatesectororactivators(p.sector, ps);
        }
    }

    // 17. Looking.
    if ((bits & CENTERVIEW) || p.landingdip) p.recentercounter = 9;
    const int32_t aimstep = bits & RUN ? 12 : 6;
    if (bits & AIMUP) p.horizon += aimstep;
    if (bits & AIMDOWN) p.horizon -= aimstep;
    if (p.recentercounter) {
        p.recentercounter--;
        // Draws the view towards 100: 160 becomes 140, and 100 stays. Nine tics of this follow a
        // press or a landing dip.
        p.horizon = p.horizon - p.horizon / 3 + 33;
    }
    if (p.landingdip) {
        // A dip of 6 lowers the view by 80, 64, 48, 32, 16 and 0 in turn, while the recentring
        // pulls it back.
        p.landingdip--;
        p.horizon -= p.landingdip * 16;
    }
    if (p.aimmode) {
        p.horizon += in.lookspeed >> 1;
    } else {
        // Whole-number division leaves the recentring stuck at 99 or 101, so values this close are
        // set to 100.
        if (p.horizon > 95 && p.horizon < 105) p.horizon = 100;
        if (p.horizonoffset > -5 && p.horizonoffset < 5) p.horizonoffset = 0;
    }
    if (p.horizon < -99) p.horizon = -99;
    if (p.horizon > 299) p.horizon = 299;

    weaponsteps(p, pi, bits, false);
}
