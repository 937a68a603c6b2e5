// The run-time effect of every command and condition opcode of the game
// script, for the actor the interpreter is running.
#include <cinttypes>
#include <cstdio>

#include "engine/fixedpoint.h"
#include "engine/geometry.h"
#include "engine/clipmove.h"
#include "engine/tiles.h"
#include "engine/trace.h"
#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/gamesound.h"
#include "game/levelsetup.h"
#include "game/menurequests.h"
#include "game/scriptinterp.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "online/service.h"
#include "platform/clock.h"
#include "world/items.h"
#include "world/debris.h"
#include "world/motion.h"
#include "world/players.h"
#include "world/sectors.h"
#include "world/spawn.h"

namespace {

// Each script opcode is carried out here against the running actor (sprites and spritestates at
// scriptsprite) and the player at scriptplayer. runscriptopcode switches on the opcode, does short
// effects inline and hands longer ones to the helpers above it. Commands finish through command(),
// conditions through condition(), and these two move scriptip past what was read, so operands must
// be fetched before either is called. Some paths set scriptkilled and return without moving
// scriptip. The scripttemps slots hold the actor's current action, move and ai with their
// counters, which later conditions compare.
constexpr int16_t PLAYERTILE = 1405;

// The bound is the size of the table, not the count of sectors in the loaded map, so this guards
// the array index only. Sector fields can be negative, which is why effects test them before
// indexing sectors.
bool validsector(int32_t s) { return s >= 0 && s < MAXSECTORS; }
bool validsprite(int32_t s) { return s >= 0 && s < MAXSPRITES; }
bool validtile(int32_t t) { return t >= 0 && t < MAXTILES; }
bool validsound(int32_t n) { return n >= 0 && n < MAXSOUNDS; }
bool validweapon(int32_t w) { return w >= 0 && w < MAXWEAPONS; }
bool validplayer(int32_t p) { return p >= 0 && p < MAXPLAYERS; }

// The operand k words after the opcode.
int32_t operand(int32_t k) { return scriptwordat(scriptip + k); }

// Ends a command with n operands.
int32_t command(int32_t n) {
    // On entry scriptip stands on the opcode itself, so the step is one word more than the
    // operands: with n = 2 and scriptip at 100 it ends at 103, the next command.
    scriptip += 1 + n;
    return 0;
}

// Ends a condition with n operands.
int32_t condition(int32_t n, bool truth) {
    // Unlike command(), this stops on the condition's last word, not after it: one operand takes
    // scriptip from 100 to 101. scriptconditionstep goes on from there, so the extra 1 must not be
    // added here.
    scriptip += n;
    return scriptconditionstep(truth);
}

// The reference is looked up from scriptsprite on each call and points into the shared table, so
// writes through it change the world at once.
spriterecord& actor() { return sprites[scriptsprite]; }
spritestate& actorstate() { return spritestates[scriptsprite]; }
gameplayer& player() { return gameplayers[scriptplayer]; }

// The player's sprite, or null when the record names none.
spriterecord* playersprite(const gameplayer& p) {
    // The record's index is checked here because callers would otherwise index sprites with it
    // directly; they must handle the null.
    return validsprite(p.playersprite) ? &sprites[p.playersprite] : nullptr;
}

// Tiles whose respawn follows the inventory switch.
bool isinventorytile(int32_t tile) {
    switch (tile) {
        case 53: case 55: case 56: case 57: case 59: case 61: case 1348:
            return true;
        default:
            return false;
    }
}

// Tiles whose respawners fire by their vely.
bool respawnsbyvely(int32_t tile) {
    static constexpr int16_t tiles[] = {603, 753, 1294, 1312, 1317, 1321, 1323, 1325, 1334, 1336, 1395, 3450, 4864};
    for (int16_t t : tiles)
        if (t == tile) return true;
    return false;
}

// The item-6 flag that goes with a palette, 0 for none.
int32_t keycardbit(int32_t pal) {
    // The values are single bits, so cards add up with OR: palettes 0 and 21 together give 1 | 2 =
    // 3. With another palette the 0 makes addinventory change nothing and ifpinventory answer
    // false.
    switch (pal) {
        case 0: return 1;
        case 21: return 2;
        case 23: return 4;
        default: return 0;
    }
}

// The amount field of an inventory item, null for items without one.
int16_t* itemamount(gameplayer& p, int32_t item) {
    // The pointer leads into the player's record, so one lookup serves both the write in
    // addinventory and the comparison in ifpinventory. Item 6 is absent because it holds bits, not
    // an amount, and both callers handle it first.
    switch (item) {
        case 0: return &p.steroids;
        case 1: return &p.armor;
        case 2: return &p.scuba;
        case 3: return &p.holocharge;
        case 4: return &p.jetpackfuel;
        case 7: return &p.nightvision;
        case 9: return &p.medkit;
        case 10: return &p.boots;
        default: return nullptr;
    }
}

// The item selected after addinventory, -1 unchanged.
int32_t selecteditem(int32_t item) {
    // This numbering is separate from the item numbers: item 9 selects 1, while item 1 (armor) and
    // item 6 select nothing and leave curitem alone.
    switch (item) {
        case 0: return 2;
        case 2: return 6;
        case 3: return 3;
        case 4: return 4;
        case 7: return 5;
        case 9: return 1;
        case 10: return 7;
        default: return -1;
    }
}

// The heights are passed apart from the sprites so that callers can look from or at a point above
// a sprite's own z. Smaller z is higher, so subtracting raises the point.
bool lineofsightto(const spriterecord& from, int32_t fromz, const spriterecord& to, int32_t toz) {
    return lineofsight(from.x, from.y, fromz, from.sector, to.x, to.y, toz, to.sector) != 0;
}

// Picks a target, the player or a visible decoy, tests the sight line to it and stores where it
// was seen in lastseenx and lastseeny. On failure the stored point keeps its old value.
int32_t ifcansee() {
    spriterecord& s = actor();
    spritestate& st = actorstate();
    gameplayer& p = player();
    int32_t target = p.playersprite;
    // A decoy replaces the player as target only if its slot is in use and the actor sees it. The
    // draw r1 is made only in this case, so a decoy also shifts the random numbers that follow.
    if (validsprite(p.decoysprite) && sprites[p.decoysprite].status != MAXSTATUS) {
        int32_t r1 = enginerandom();
        const spriterecord& d = sprites[p.decoysprite];
        if (lineofsightto(s, s.z - (r1 & 0x1FFF), d, d.z)) target = p.decoysprite;
    }
    int32_t r2 = enginerandom();
    bool truth = false;
    if (validsprite(target)) {
        const spriterecord& t = sprites[target];
        // The mask lifts the actor's eye by 0 to 3840 or 8192 to 12032 in steps of 256, so
        // repeated tests look from different heights. The target is aimed at 6144 above its z,
        // whether it is the player or the decoy.
        if (lineofsightto(s, s.z - (r2 & 0x2F00), t, t.z - 6144)) {
            st.lastseenx = t.x;
            st.lastseeny = t.y;
            truth = true;
        } else {
            int32_t x, y;
            // With the direct line blocked, a point found by findsightpoint still counts as
            // seeing, and that point, not the target's position, is what gets remembered.
            if (findsightpoint(target, &x, &y) >= 0) {
                st.lastseenx = x;
                st.lastseeny = y;
                truth = true;
            }
        }
    }
    // Seeing the target restarts the sleep timer, but only for sprites on status lists 1 and 6.
    if (truth && (s.status == 1 || s.status == 6)) st.sleeptimer = 1536;
    return condition(0, truth);
}

// Applies one step of gravity, or settles the actor on the floor and deals with the landing. The
// resting height is 256 above st.floorz, and both the airborne test and the landing use it.
int32_t fall() {
    spriterecord& s = actor();
    spritestate& st = actorstate();
    s.xoffset = s.yoffset = 0;
    if (!validsector(s.sector)) return command(0);
    const sectorrecord& sec = sectors[s.sector];
    int32_t g = sectorgravity(s.sector);
    // On a flat floor the stored floor and ceiling are reused for six calls after a probe and the
    // seventh probes again. A sloped floor is probed on every call, since its height changes as
    // the actor moves across it.
    if (st.probecountdown != 0 && !(sec.floorflags & PLANE_SLOPED)) {
        st.probecountdown--;
    } else {
        probeactorfloorceiling(scriptsprite);
        st.probecountdown = 6;
    }
    if (s.z < st.floorz - 256) {
        s.velz = int16_t(s.velz + g);
        s.z += s.velz;
        // The limit is applied after the move, so one step can exceed it: at 6144 with g = 176 the
        // actor moves 6320 and velz then returns to 6144.
        if (s.velz > 6144) s.velz = 6144;
        return command(0);
    }
    s.z = st.floorz - 256;
    if (isenemysprite(scriptsprite) || (s.picnum == PLAYERTILE && s.parent >= 0)) {
        // A hard landing with usertag at 1 or less records a hit of tile 2595 with damage 1
        // instead of changing usertag here. The gibs and sound are left out for palette 1, tile
        // 1880 and a player body that still has health.
        if (s.velz > 3084 && s.usertag <= 1) {
            if (s.pal != 1 && s.picnum != 1880 && !(s.picnum == PLAYERTILE && s.usertag > 0)) {
                spawngibs(scriptsprite, 2286, 15, scriptplayer);
                playspritesound(69, scriptsprite);
                spawnobject(scriptsprite, 1226);
            }
            st.hittile = 2595;
            st.pendingdamage = 1;
            s.velz = 0;
        } else if (s.velz > 2048 && sec.lotag != 1) {
            // Copies are passed because pushawayfromwalls changes position and sector together.
            // The sprite's sector is then changed through movespritesector, not by assignment,
            // because sprites are also linked in per-sector lists.
            int32_t x = s.x, y = s.y, z = s.z;
            int16_t sector = s.sector;
            pushawayfromwalls(&x, &y, &z, &sector, 128, 1024, 1024);
            s.x = x, s.y = y, s.z = z;
            if (sector != s.sector && sector >= 0 && sector < sectorcount) movespritesector(scriptsprite, sector);
            playspritesound(158, scriptsprite);
        }
    }
    // The sector is read again here because the push above may have moved the actor, while sec
    // still refers to the sector it started in.
    if (validsector(s.sector) && sectors[s.sector].lotag == 1) {
        // In a sector with lotag 1 the actor is sunk 6144 below the resting height, except for
        // these three tiles, and velz is not cleared as it is on other floors.
        if (s.picnum != 1820 && s.picnum != 1880 && s.picnum != 1920) s.z += 6144;
    } else {
        s.velz = 0;
    }
    return command(0);
}

// Changes the health in the player's sprite (usertag), with n negative for harm. The camera is
// left first, even when the health then stays as it is.
int32_t addphealth(int32_t n) {
    spriterecord& s = actor();
    gameplayer& p = player();
    leaveplayercamera(scriptplayer);
    spriterecord* ps = playersprite(p);
    if (!ps) return command(1);
    int32_t h = ps->usertag;
    // Tile 100 may raise health to twice maxplayerhealth; other actors stop at maxplayerhealth and
    // do nothing for a player already above it, so the surplus is not cut off. Health of 0 or less
    // is never raised, so this cannot revive a dead player.
    if (s.picnum != 100) {
        if (h > maxplayerhealth && n > 0) return command(1);
        if (h > 0) h += n;
        if (n > 0 && h > maxplayerhealth) h = maxplayerhealth;
    } else if (h > 0) {
        h += n;
        if (h > 2 * maxplayerhealth) h = 2 * maxplayerhealth;
    }
    if (h < 0) h = 0;
    // In god mode the new value is not stored at all, so healing is dropped along with harm.
    if (!gamesettings.godmode) {
        if (n > 0) {
            // The sound plays only when the gain crosses a quarter of full health. With a maximum
            // of 100, going from 20 to 30 plays it (20 < 25 <= 30), while 30 to 40 does not.
            if (h - n < maxplayerhealth / 4 && maxplayerhealth / 4 <= h) playspritesound(229, p.playersprite);
            p.healthcopy = int16_t(h);
        }
        ps->usertag = int16_t(h);
    }
    return command(1);
}

int32_t sizeto() {
    spriterecord& s = actor();
    spritestate& st = actorstate();
    // This writes into the compiled script itself, so later runs of the same command, by other
    // actors too, read 4 instead of 0. It has to come before the operands are fetched below.
    if (scriptversion == 13 && operand(1) == 0 && !scriptkilled) scriptcode[scriptip + 1] = 4;
    int32_t n = operand(1), m = operand(2);
    // One call moves the scale by a single unit towards n, and signof gives 0 once it is reached,
    // so the script must repeat the command to finish the change.
    s.scalex = uint8_t(s.scalex + signof(2 * (n - s.scalex)));
    int32_t height = validtile(s.picnum) ? tileheights[s.picnum] : 0;
    // Shrinking is always allowed, but growing needs room between floor and ceiling: a tile 56
    // high at scaley 40 needs a gap above 4 * 40 * 64 = 10240. The player tile may grow to 36
    // without that room.
    if ((s.picnum == PLAYERTILE && s.scaley < 36) || m < s.scaley ||
        4 * s.scaley * (height + 8) < st.floorz - st.ceilingz)
        s.scaley = uint8_t(s.scaley + signof(2 * (m - s.scaley)));
    return command(2);
}

// Throws m pieces around the actor, using tile n or one of the two after it, hence the n + 2
// bound. For actor tile 3400 with n = 2400 the tile is fixed and vely carries an entry of pieces
// instead; m = 14 uses each entry once, from last to first.
int32_t debris(int32_t n, int32_t m) {
    static constexpr int16_t pieces[14] = {23, 22, 42, 44, 44, 57, 54, 53, 55, 44, 44, 23, 44, 24};
    const spriterecord& s = actor();
    if (!validsector(s.sector) || m <= 0 || n < 0 || n + 2 >= MAXTILES) return command(2);
    bool special = s.picnum == 3400 && n == 2400;
    for (int32_t k = m - 1; k >= 0; k--) {
        int32_t j = special ? 0 : enginerandom() % 3;
        // Each draw has its own statement because C++ does not fix the order in which function
        // arguments are evaluated. Drawn inside the createsprite call, the same random sequence
        // could give different pieces from one build to another.
        int32_t velz = -(enginerandom() & 2047);
        int32_t velx = (enginerandom() & 127) + 32;
        int32_t ang = enginerandom() & 2047;
        int32_t scaley = (enginerandom() & 15) + 32;
        int32_t scalex = (enginerandom() & 15) + 32;
        int32_t height = enginerandom() & 8191;
        int32_t dy = (enginerandom() & 255) - 128;
        int32_t dx = (enginerandom() & 255) - 128;
        int32_t l = createsprite(s.sector, s.x + dx, s.y + dy, s.z - height - 2048, n + j, s.shade, scalex, scaley, ang,
                                 velx, velz, scriptsprite, 5);
        // With the sprites used up nothing more can be made.
        if (l < 0) break;
        sprites[l].pal = s.pal;
        sprites[l].vely = special ? pieces[k % 14] : -1;
    }
    return command(2);
}

// Starts a stomp on this actor if none is running, the player's scalex is at least 40 and there is
// a clear line between them. The non-zero stompcounter keeps a second actor from replacing
// stomptarget.
int32_t pstomp() {
    const spriterecord& s = actor();
    gameplayer& p = player();
    spriterecord* ps = playersprite(p);
    if (ps && p.stompcounter == 0 && ps->scalex >= 40 &&
        lineofsight(s.x, s.y, s.z - 1024, s.sector, p.x, p.y, p.z + 4096, ps->sector)) {
        p.stompcounter = 1;
        if (p.weaponraise == 0) p.weaponraise = -1;
        p.stomptarget = int16_t(scriptsprite);
    }
    return command(0);
}

int32_t resetplayer() {
    spriterecord& s = actor();
    spritestate& st = actorstate();
    gameplayer& p = player();
    // With a single player nothing is respawned here: MODE_RESTART replaces all the mode flags and
    // the script is stopped through scriptkilled. The rest of the function is for games with
    // several players.
    if (gamesettings.playercount < 2) {
        scriptkilled = 2;
        p.modeflags = MODE_RESTART;
        updateplayerpalette(&p);
        return command(0);
    }
    // A map without player starts respawns the player where it is.
    if (pickspawnpoint(scriptplayer) < 0) {
        p.lastx = p.safex = p.x;
        p.lasty = p.safey = p.y;
        p.prevz = p.z;
    }
    st.prevx = p.x;
    st.prevy = p.y;
    st.prevz = p.z;
    // The body is placed from the player's own coordinates, whichever way they were chosen, so
    // p.sector must be found for them too. The sprite goes 9728 below p.z, which is the view
    // height.
    findsector(p.x, p.y, &p.sector);
    placesprite(scriptsprite, p.x, p.y, p.z + 9728);
    s.parent = int16_t(scriptsprite);
    s.cstat = 257;
    s.shade = -12;
    s.clipdist = 64;
    s.scalex = 42;
    s.scaley = 36;
    s.xoffset = 0;
    s.pal = p.playerpal;
    // Health is kept twice, in the sprite and in healthcopy, and the two must start equal.
    s.usertag = int16_t(maxplayerhealth);
    p.healthcopy = int16_t(maxplayerhealth);
    p.viewsprite = -1;
    p.velx = p.vely = 0;
    p.tintcount = 0;
    // This empties the list that ifgotweaponce searches, so weapons taken before the death count
    // as new again.
    p.takenweaponcount = 0;
    // The old hit is wiped: -1 leaves no damage waiting, and the owner becomes the player's own
    // sprite, so an earlier attacker does not carry over into the new life.
    st.pendingdamage = -1;
    st.hitowner = int16_t(scriptsprite);
    st.hitangle = 0;
    st.lastmove = 0;
    st.probecountdown = 0;
    st.stayputsector = -1;
    st.viewtile = 0;
    p.horizon = 100;
    p.horizonoffset = 0;
    p.stompcounter = 0;
    p.stomptarget = -1;
    p.quickkick = 0;
    p.tipcounter = 0;
    p.jumpcounter = 0;
    p.onground = 0;
    p.jetpack = 0;
    p.heldbyactor = 0;
    p.faceclinger = 0;
    p.deathroll = 0;
    p.screentilt = 0;
    p.airsupply = 0;
    p.endleveltimer = 0;
    p.armor = startitemamount;
    resetplayerinventory(scriptplayer);
    resetplayerweapons(scriptplayer);
    chasecameralimit = 0;  // the chase camera pulls out again from the new body
    chasecameraclock = gameclock;
    updateplayerpalette(&p);
    return command(0);
}

// Tests whether the way ahead is clear for a shot, so that an actor does not fire into a near wall
// or another actor of its own tile. Within 1024 of the player the answer is yes with no tracing.
int32_t ifcanshoottarget() {
    spriterecord& s = actor();
    if (scriptdistance <= 1024) return condition(0, true);
    bool large = isenemysprite(scriptsprite) && s.scalex > 56;
    // Enemies with scalex above 56 need more free space ahead and are tested over a wider angle.
    int32_t limit = large ? 3084 : 768, side = large ? 48 : 16;
    auto sametile = [&](int16_t hit) { return validsprite(hit) && sprites[hit].picnum == s.picnum; };
    int16_t hit = -1;
    int32_t d = clearshotdistance(scriptsprite, &hit);
    if (d == 0x40000000) return condition(0, true);
    if (d <= limit || sametile(hit)) return condition(0, false);
    // clearshotdistance traces along s.ang, so the sprite is turned for the side shots and turned
    // back right after. Each change needs its opposite before any return, or the actor would be
    // left facing aside.
    s.ang = int16_t(s.ang + side);
    d = clearshotdistance(scriptsprite, &hit);
    s.ang = int16_t(s.ang - side);
    if (d <= limit || sametile(hit)) return condition(0, false);
    s.ang = int16_t(s.ang - side);
    d = clearshotdistance(scriptsprite, &hit);
    s.ang = int16_t(s.ang + side);
    if (d <= 768) return condition(0, false);
    if (!validsprite(hit)) return condition(0, true);
    return condition(0, !sametile(hit));
}

// The mask f may hold several states and one that matches is enough, so a script can ask for
// "standing or crouching" in a single condition. A bit tested here has no effect on the others.
bool ifpmatches(int32_t f) {
    const spriterecord& a = actor();
    const gameplayer& p = player();
    const spriterecord* ps = playersprite(p);
    int32_t s = a.velx;
    uint32_t bits = currentinput[scriptplayer].actionbits;
    bool crouch = bits & 0x2, run = bits & 0x20;
    if ((f & 0x8) && p.onground && crouch) return true;
    if ((f & 0x10) && p.jumpcounter == 0 && !p.onground && p.velz > 2048) return true;
    if ((f & 0x20) && p.jumpcounter > 348) return true;
    // The five speed states use the velx of the running actor: 10 with the run key held matches
    // 0x4, -10 without it matches 0x80, and -1 to -7 matches none of them.
    if ((f & 0x1) && s >= 0 && s <= 7) return true;
    if ((f & 0x2) && s >= 8 && !run) return true;
    if ((f & 0x4) && s >= 8 && run) return true;
    if ((f & 0x40) && p.z < a.z - 12288) return true;
    if ((f & 0x80) && s <= -8 && !run) return true;
    if ((f & 0x100) && s <= -8 && run) return true;
    if ((f & 0x200) && (p.quickkick > 0 || (p.curweapon == 0 && p.weaponcounter > 0))) return true;
    if ((f & 0x400) && ps && ps->scalex < 32) return true;
    if ((f & 0x800) && p.jetpack) return true;
    if ((f & 0x1000) && p.steroids > 0 && p.steroids < 400) return true;
    if ((f & 0x2000) && p.onground) return true;
    if ((f & 0x4000) && ps && ps->scalex > 32 && ps->usertag > 0 && p.endleveltimer == 0) return true;
    if ((f & 0x8000) && ps && ps->usertag <= 0) return true;
    if (f & 0x10000) {
        int32_t d;
        // For a player's body in a game with several players the question becomes whether the
        // player at bodyscriptplayer faces p; otherwise it is whether p faces the actor. A full
        // turn is 2048, so the limit of 127 either way is about 22 degrees.
        if (a.picnum == PLAYERTILE && gamesettings.playercount > 1 && validplayer(bodyscriptplayer)) {
            const gameplayer& w = gameplayers[bodyscriptplayer];
            d = angledelta(w.ang, vectorangle(p.x - w.x, p.y - w.y));
        } else {
            d = angledelta(p.ang, vectorangle(a.x - p.x, a.y - p.y));
        }
        if (d > -128 && d < 128) return true;
    }
    return false;
}

// A non-zero n records the pickup and 0 asks whether this tile was taken before. It works only
// with a game type other than 0 and more than one player. Both forms also need the sprite to be
// its own parent.
bool ifgotweaponce(int32_t n) {
    const spriterecord& s = actor();
    gameplayer& p = player();
    if (gamesettings.gametype == 0 || gamesettings.playercount <= 1) return false;
    if (n) {
        // The list holds 16 tiles; a further pickup is not listed.
        if (p.takenweaponcount >= 0 && p.takenweaponcount < 16) p.takenweapons[p.takenweaponcount++] = s.picnum;
        return s.parent == scriptsprite;
    }
    int32_t count = p.takenweaponcount < 0 ? 0 : (p.takenweaponcount > 16 ? 16 : p.takenweaponcount);
    // This reads past the condition's single operand into the script compiled after it, taking the
    // fifth word from the opcode as a weapon number. It therefore depends on the layout of the
    // commands that follow.
    int32_t w = scriptwordat(scriptip + 5);
    // A listed tile counts as taken only while the player still has no ammo for that weapon,
    // except for weapon 5, where the ammo does not matter.
    bool counts = w == 5 || (validweapon(w) && p.ammo[w] <= 0);
    for (int32_t j = 0; j < count; j++)
        if (p.takenweapons[j] == s.picnum) return counts && s.parent == scriptsprite;
    return false;
}

// Lets an actor work a nearby sector such as a door. The actor must itself stand in a sector with
// lotag 0, and the search reports its find through the global tagfoundsector, which has to be read
// before another search.
void operate() {
    const spriterecord& s = actor();
    if (!validsector(s.sector) || sectors[s.sector].lotag != 0) return;
    findnearesttag(s.x, s.y, s.z - 8192, s.sector, s.ang, nullptr, nullptr, nullptr, nullptr, 768, 1);
    int32_t ns = tagfoundsector;
    if (!validsector(ns)) return;
    const sectorrecord& sec = sectors[ns];
    // The low byte is the sector's type. The unsigned cast turns a negative lotag into a large
    // number, -1 into 65535, so the 0x3FFF limit rejects it together with tags that have either of
    // the top two bits set.
    uint16_t lotag = uint16_t(sec.lotag);
    if (!isoperablesectortype(lotag & 0xFF) || lotag > 0x3FFF) return;
    // Other than type 23, a sector is worked only while shut, with ceiling and floor at one
    // height, so an actor does not close a door that is already open.
    if ((lotag & 0xFF) != 23 && sec.ceilingheight != sec.floorheight) return;
    // A sprite of tile 2 in the sector blocks the action. The guard count ends the walk even if
    // the sector's list were linked into a loop.
    for (int32_t i = firstinsector[ns], guard = 0; i >= 0 && guard < MAXSPRITES; i = nextinsector[i], guard++)
        if (sprites[i].picnum == 2) return;
    actuatesector(ns, scriptsprite);
}

}  // namespace

// Runs one opcode, with scriptip standing on it. Cases return through command() or condition()
// with the exact number of operands they own; a wrong count would make the next operand be read as
// an opcode.
int32_t runscriptopcode(int32_t op) {
    spriterecord& s = actor();
    spritestate& st = actorstate();
    gameplayer& p = player();
    int32_t* t = scripttemps;
    switch (op) {
        case 2: {  // addammo
            int32_t w = operand(1), m = operand(2);
            if (!validweapon(w)) return command(2);
            // With the ammo already full the pickup is refused: scriptkilled becomes 2 and
            // scriptip stays on the opcode, so neither the ammo nor the weapon changes.
            if (p.ammo[w] >= maxammo[w]) {
                scriptkilled = 2;
                return 0;
            }
            grantammo(w, p, m);
            if (p.curweapon == 0 && p.ownedweapons[w]) giveandselectweapon(p, w);
            return command(2);
        }
        case 3: {  // ifrnd
            int32_t n = operand(1);
            // For draws of 0 to 65535 the chance is n + 1 in 256: n = 127 passes for high bytes
            // from 128 up, which is half of them, and n = 0 still passes for 255.
            return condition(1, (enginerandom() >> 8) >= 255 - n);
        }
        case 5: return ifcansee();
        case 6: return condition(0, takependingdamage(scriptsprite) >= 0);
        case OP_ACTION:
            t[4] = operand(1);
            t[2] = t[3] = 0;
            return command(1);
        case 8:
        case 9: {  // ifpdistl, ifpdistg
            int32_t n = operand(1);
            // Both comparisons are strict, so at a distance of exactly n neither condition holds.
            bool truth = op == 8 ? scriptdistance < n : scriptdistance > n;
            condition(1, truth);
            if (scriptdistance > 16384 && st.sleeptimer == 0) st.sleeptimer = 1536;
            return 0;
        }
        case 11: s.usertag = int16_t(operand(1)); return command(1);
        case 13: {  // shoot
            int32_t n = operand(1);
            if (validtile(n)) fireweapon(scriptsprite, n);
            return command(1);
        }
        case OP_PALFROM:
            p.tintcount = operand(1);
            p.tintred = uint8_t(operand(2));
            p.tintgreen = uint8_t(operand(3));
            p.tintblue = uint8_t(operand(4));
            return command(4);
        case 15: {  // sound
            int32_t n = operand(1);
            if (validsound(n)) playspritesound(n, scriptsprite);
            return command(1);
        }
        case 16: return fall();
        case 21: return condition(1, t[5] == operand(1));
        case 22: scriptkilled = 1; return command(0);
        case 23: {  // addweapon
            int32_t w = operand(1), m = operand(2);
            if (!validweapon(w)) return command(2);
            // A weapon not yet owned is accepted even with full ammo; only an owned one is
            // refused. Bit 0 of weaponswitch decides whether the new weapon is also brought to
            // hand.
            if (!p.ownedweapons[w]) {
                if (p.weaponswitch & 1)
                    giveandselectweapon(p, w);
                else
                    setweaponowned(p, w);
            } else if (p.ammo[w] >= maxammo[w]) {
                scriptkilled = 2;
                return 0;
            }
            grantammo(w, p, m);
            if (p.curweapon == 0 && p.ownedweapons[w] && (p.weaponswitch & 1)) giveandselectweapon(p, w);
            return command(2);
        }
        case OP_AI: {
            // The operand is the position of a three-word record: action, move and move flags. If
            // it gives no valid record, the old action, move and flags stay, but the ai is still
            // noted and all three counters restart.
            t[5] = operand(1);
            int32_t a = scriptrecordindex(t[5], 3);
            if (a >= 0) {
                t[4] = scriptcode[a];
                t[1] = scriptcode[a + 1];
                s.hitag = int16_t(scriptcode[a + 2]);
            }
            t[3] = t[2] = t[0] = 0;
            if (s.hitag & 8) s.ang = int16_t(enginerandom() & 2047);
            return command(1);
        }
        case 25: return addphealth(operand(1));
        // The limits differ: a player's body counts as dead at 0, other actors only below 0, so an
        // actor with usertag exactly 0 is still alive here.
        case 26: return condition(0, s.picnum == PLAYERTILE ? s.usertag <= 0 : s.usertag < 0);
        case 27: return condition(0, testcrushed() == 1);
        case 28: return sizeto();
        case 31: {  // spawn
            int32_t n = operand(1);
            if (validsector(s.sector) && validtile(n)) spawnobject(scriptsprite, n);
            return command(1);
        }
        case OP_MOVE:
            t[0] = 0;
            t[1] = operand(1);
            s.hitag = int16_t(operand(2));
            // Flag 8 in hitag asks for a random heading, drawn once when the move starts. hitag
            // must be set first, as the test reads the new flags.
            if (s.hitag & 8) s.ang = int16_t(enginerandom() & 2047);
            return command(2);
        case 33: return condition(1, st.hittile == operand(1));
        case 34: return condition(1, t[4] == operand(1));
        case 35: return condition(1, t[2] >= operand(1));
        case 36: t[2] = 0; return command(0);
        case 37: return debris(operand(1), operand(2));
        case 38: return pstomp();
        case 40: s.cstat = uint16_t(operand(1)); return command(1);
        case 41: return condition(1, t[1] == operand(1));
        case 42: return resetplayer();
        case 43:
            return condition(0, validsector(s.sector) && sectors[s.sector].lotag == 1 &&
                                    absvalue(s.z - sectors[s.sector].floorheight) < 8192);
        case 44: return condition(0, validsector(s.sector) && sectors[s.sector].lotag == 2);
        case 45: return ifcanshoottarget();
        case 46: return condition(1, t[0] >= operand(1));
        case 47: t[0] = 0; return command(0);
        case 48: {  // addinventory
            int32_t n = operand(1), m = operand(2);
            // Armor is added to and capped at maxplayerhealth, item 6 gains a bit, and the
            // remaining items are set to m outright, replacing what the player had left.
            if (n == 1) {
                int32_t a = p.armor + m;
                p.armor = int16_t(a > maxplayerhealth ? maxplayerhealth : a);
            } else if (n == 6) {
                p.keycards = int16_t(p.keycards | keycardbit(s.pal));
            } else if (int16_t* amount = itemamount(p, n)) {
                *amount = int16_t(m);
            }
            if (selecteditem(n) >= 0) p.curitem = uint8_t(selecteditem(n));
            return command(2);
        }
        case 49: return condition(0, st.stayputsector == -1);
        case 50:
            radiusdamage(scriptsprite, operand(1), operand(2), operand(3), operand(4), operand(5));
            return command(5);
        case OP_IFP: return condition(1, ifpmatches(operand(1)));
        case 52: t[0] = int16_t(operand(1)); return command(1);
        case 53: return condition(1, s.picnum == operand(1));
        case 56: return condition(1, s.usertag <= operand(1));
        case 58: {  // guts
            int32_t n = operand(1), m = operand(2);
            if (validtile(n)) spawngibs(scriptsprite, n, m, scriptplayer);
            return command(2);
        }
        // This reads the same field as opcode 33, so a later hit that overwrites hittile, as a
        // hard landing in fall() does with 2595, changes this answer too.
        case OP_IFSPAWNEDBY: return condition(1, st.hittile == operand(1));
        case 61: joltplayerview(p); return command(0);
        case 62: return condition(1, (st.floorz - st.ceilingz) / 256 < operand(1));
        case 63: return condition(0, (currentinput[scriptplayer].actionbits & 0x20000000) != 0);
        case 64:
            return condition(0, validsector(s.sector) && (sectors[s.sector].ceilingflags & PLANE_PARALLAX));
        case 65: return condition(0, gamesettings.playercount > 1);
        case 66: operate(); return command(0);
        case 67: return condition(0, ceilingisspace(s.sector) != 0);
        case 68: std::printf("%" PRId32 "\n", operand(1)); return command(1);
        case 69:
            gamesettings.episodeended = 1;
            p.endleveltimer = int16_t(operand(1));
            p.endlevelnext = -1;
            return command(1);
        case 70: return condition(0, (dodgeprojectiles() & 0xFF) != 0);
        case 71: {  // ifrespawn
            bool on;
            // Enemies are sorted out first, then the inventory tiles, and what is left follows the
            // item switch, so each actor obeys exactly one of the three settings.
            if (isenemysprite(scriptsprite))
                on = gamesettings.respawnmonsters;
            else if (isinventorytile(s.picnum))
                on = gamesettings.respawninventory;
            else
                on = gamesettings.respawnitems;
            return condition(0, on);
        }
        case 72: return condition(1, operand(1) * 256 >= st.floorz - s.z);
        case 73: return condition(1, operand(1) * 256 >= s.z - st.ceilingz);
        case 74:
            // The old palette is kept for opcode 95 to put back. Two changes in a row keep only
            // the middle one: 0 to 6 to 1 saves 6. Player bodies save nothing, since opcode 95
            // takes their colour from the player's record.
            if (s.picnum != PLAYERTILE) st.savedpal = s.pal;
            s.pal = uint8_t(operand(1));
            return command(1);
        case 75: {  // ifpinventory
            int32_t n = operand(1), m = operand(2);
            // The sense differs by item. For amounts, true means the player's value differs from
            // m, so a pickup would change something; armor compares with maxplayerhealth and
            // ignores m; for item 6 true means the player already holds the card.
            bool truth = false;
            if (n == 1)
                truth = p.armor != maxplayerhealth;
            else if (n == 6)
                truth = (p.keycards & keycardbit(s.pal)) != 0;
            else if (int16_t* amount = itemamount(p, n))
                truth = *amount != m;
            return condition(2, truth);
        }
        case 77: {  // cactor
            int32_t n = operand(1);
            if (validtile(n)) s.picnum = int16_t(n);
            return command(1);
        }
        case 78: {
            spriterecord* ps = playersprite(p);
            return condition(1, ps && ps->usertag < operand(1));
        }
        case 80: {  // quote
            int32_t n = operand(1);
            if (n >= 0 && n < MAXQUOTES) showplayerquote(int16_t(n), &p);
            return command(1);
        }
        case 81: return condition(0, floorisspace(s.sector) != 0);
        // The top two bits of lastmove form a class, and only 0x8000 and 0xC000 pass. The unsigned
        // cast keeps values with the top bit set from comparing as negative.
        case 82: return condition(0, (uint16_t(st.lastmove) & 0xC000) > 0x4000);
        case 83:
            if (respawnsbyvely(s.picnum)) {
                // For the listed tiles a vely of 0 triggers nothing, while for other tiles a hitag
                // of 0 does trigger, as only negative values are left out.
                if (s.vely) triggerrespawners(s.vely);
            } else if (s.hitag >= 0) {
                triggerrespawners(s.hitag);
            }
            return command(0);
        case 84: p.tipcounter = 26; return command(0);
        case 85: return condition(1, s.pal == operand(1));
        case 86: scattermoney(scriptsprite, operand(1)); return command(1);
        case 87:
        case 89: {  // soundonce, stopsound
            int32_t n = operand(1);
            if (validsound(n)) {
                // The world's record of the actor's sound goes whatever this
                // machine's voices do (world state does not depend on the machine).
                if (op == 89) forgetspritesound(n, scriptsprite);
                bool playing = isspritesoundplaying(scriptsprite, n);
                if (op == 87 && !playing) playspritesound(n, scriptsprite);
                if (op == 89 && playing) stopsoundnumber(n);
            }
            return command(1);
        }
        case 88:
            p.kills += operand(1);
            StatAddKill();
            st.stayputsector = -1;
            return command(1);
        case 90: {  // ifawayfromwall
            bool away = validsector(s.sector);
            // Tries the four corners 108 units out, bit 0 of k choosing the x side and bit 1 the y
            // side. Each search starts from a fresh copy of the actor's sector, and the first
            // corner in another sector ends the test as false.
            for (int32_t k = 0; k < 4 && away; k++) {
                int16_t sector = s.sector;
                findsector(s.x + (k & 1 ? 108 : -108), s.y + (k & 2 ? 108 : -108), &sector);
                away = sector == s.sector;
            }
            return condition(0, away);
        }
        case 91: {  // ifcanseetarget
            int32_t r = enginerandom();
            spriterecord* ps = playersprite(p);
            // The eye is raised by one of eight heights, from 0 to 10496, as the mask keeps three
            // bits. Unlike opcode 5 this ignores decoys and does not remember where the player was
            // seen.
            bool truth = ps && lineofsight(s.x, s.y, s.z - ((r & 0x29) << 8), s.sector, p.x, p.y, p.z, ps->sector);
            if (truth) st.sleeptimer = 1536;
            return condition(0, truth);
        }
        case 92: {  // globalsound
            int32_t n = operand(1);
            // The sound is attached to the sprite of the player being viewed, so it is heard at
            // full presence wherever the actor is. With gametype 1 it plays for whichever player
            // is viewed, otherwise only when that is scriptplayer.
            if (validsound(n) && validplayer(viewplayer) && (viewplayer == scriptplayer || gamesettings.gametype == 1) &&
                validsprite(gameplayers[viewplayer].playersprite))
                playspritesound(n, gameplayers[viewplayer].playersprite);
            return command(1);
        }
        case 93: scatterglass(operand(1)); return command(1);
        case 94: {
            bool truth = ifgotweaponce(operand(1));
            return condition(1, truth);
        }
        case 95:  // getlastpal
            if (s.picnum == PLAYERTILE) {
                // On a player's body vely is the player's number, so it is checked as an index
                // before use.
                if (validplayer(s.vely)) s.pal = gameplayers[s.vely].playerpal;
            } else {
                s.pal = uint8_t(st.savedpal);
            }
            st.savedpal = 0;
            return command(0);
        case 96:  // pkick
            // In a game with several players a player's body makes the player at bodyscriptplayer
            // kick; other actors make scriptplayer kick. A kick already under way is not
            // restarted, and with one player a body starts none.
            if (gamesettings.playercount > 1 && s.picnum == PLAYERTILE) {
                if (validplayer(bodyscriptplayer) && gameplayers[bodyscriptplayer].quickkick == 0)
                    gameplayers[bodyscriptplayer].quickkick = 14;
            } else if (s.picnum != PLAYERTILE && p.quickkick == 0) {
                p.quickkick = 14;
            }
            return command(0);
        case 97:  // mikesnd
            // Here vely holds a sound number, so its range is checked first; the sound is not
            // started again while it still plays for this actor.
            if (validsound(s.vely) && !isspritesoundplaying(scriptsprite, s.vely)) playspritesound(s.vely, scriptsprite);
            return command(0);
        case 99:
            // Sets both scales at once, without the gradual steps or the check for room that
            // sizeto() makes.
            s.scalex = uint8_t(operand(1));
            s.scaley = uint8_t(operand(2));
            return command(2);
        case 100: s.usertag = int16_t(s.usertag + operand(1)); return command(1);
        case 101: s.cstat = uint16_t(s.cstat | operand(1)); return command(1);
        case 102: scattermail(operand(1)); return command(1);
        case 103: scatterpaper(operand(1)); return command(1);
        case 104:
            if (validplayer(s.vely)) dropplayerweapon(gameplayers[s.vely]);
            return command(0);
        case 105: st.sleeptimer = int16_t(operand(1)); return command(1);
        case OP_NULLOP: return command(0);
        case 109:  // ifnosounds
            // World state does not depend on the machine: the voice table
            // follows this machine's device and settings, so the answer comes
            // from the world's own record of the sounds it started for the
            // actor and the tics they play.
            return condition(0, !spritehassounds(scriptsprite));
        case 110: s.clipdist = uint8_t(operand(1)); return command(1);
        case 111: return condition(1, absvalue(angledelta(p.ang, s.ang)) <= operand(1));
        default:
            // Every opcode is handled above or by the interpreter itself.
            scriptkilled = 1;
            return 0;
    }
}
