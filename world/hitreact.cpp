// Hit reactions of sprites, walls and ceilings. Every random number is drawn
// from the engine's generator in the order the steps below are written.
#include "world/hitreact.h"

#include <initializer_list>

#include "engine/clipmove.h"
#include "engine/geometry.h"
#include "engine/palette.h"
#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/gamesound.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "world/debris.h"
#include "world/players.h"
#include "world/spawn.h"
#include "world/items.h"
#include "world/motion.h"
#include "world/worldutil.h"

using namespace worldutil;

namespace {

// Two upper limits apply: wallcount is the number of walls in use, MAXWALLS the size the index
// must stay under.
bool validwall(int32_t wall) { return wall >= 0 && wall < wallcount && wall < MAXWALLS; }
// Guards the actorkinds lookup in generalhit, which is indexed by tile.
bool validtile(int32_t tile) { return tile >= 0 && tile < MAXSCRIPTTILES; }

// What a breakable sprite does when hit; arg is the new picture where one is named.
enum class spritereaction : uint8_t {
    picturesound18,  // picture arg, blocking cleared, sound 18
    tile407,
    tile516,
    tile556,
    tile563,
    tile569,
    tile571,
    lamp616,         // picture arg, a 1250 spawned at floor - 8192
    glassy,          // the shattering row (money, glass first for some)
    burst1delete,
    tile901,
    tile908,
    tile911,
    tile969,
    tile971,
    tile979,
    tile981,
    tile1003,
    tile1025,
    tile1352,
    tile1353,
    tile1358,
    tile1359,
    tile1420,
    tile2590,
};

// Both ends of the range are included. An arg of 0 marks a reaction that does not read it.
struct spriterow {
    int16_t first, last;
    spritereaction what;
    int16_t arg;
};

// The ranges do not overlap, so row order does not matter. Some replacement pictures have a row of
// their own, which makes a chain of hits: 563 becomes 567, which shatters on the next hit; 969
// becomes 1003; 1358 becomes 1359. Keep this in mind when changing an arg.
constexpr spriterow spritereactions[] = {
    {342, 343, spritereaction::picturesound18, 341},
    {595, 595, spritereaction::picturesound18, 596},
    {1113, 1113, spritereaction::picturesound18, 1114},
    {4099, 4099, spritereaction::picturesound18, 4100},
    {407, 407, spritereaction::tile407, 411},
    {516, 517, spritereaction::tile516, 0},
    {602, 602, spritereaction::tile516, 0},
    {607, 607, spritereaction::tile516, 0},
    {556, 557, spritereaction::tile556, 559},
    {563, 566, spritereaction::tile563, 567},
    {569, 569, spritereaction::tile569, 615},
    {571, 571, spritereaction::tile571, 573},
    {616, 616, spritereaction::lamp616, 633},
    {618, 618, spritereaction::lamp616, 700},
    {619, 619, spritereaction::lamp616, 617},
    {994, 994, spritereaction::lamp616, 1005},
    {995, 995, spritereaction::lamp616, 1260},
    {996, 996, spritereaction::lamp616, 997},
    {551, 551, spritereaction::glassy, 0},
    {567, 567, spritereaction::glassy, 0},
    {716, 716, spritereaction::glassy, 0},
    {753, 753, spritereaction::glassy, 0},
    {765, 765, spritereaction::glassy, 0},
    {768, 769, spritereaction::glassy, 0},
    {774, 774, spritereaction::glassy, 0},
    {779, 779, spritereaction::glassy, 0},
    {792, 792, spritereaction::glassy, 0},
    {869, 869, spritereaction::glassy, 0},
    {954, 957, spritereaction::glassy, 0},
    {1012, 1014, spritereaction::glassy, 0},
    {1157, 1166, spritereaction::glassy, 0},
    {669, 669, spritereaction::burst1delete, 0},
    {678, 678, spritereaction::burst1delete, 0},
    {680, 680, spritereaction::burst1delete, 0},
    {685, 686, spritereaction::burst1delete, 0},
    {689, 689, spritereaction::burst1delete, 0},
    {694, 695, spritereaction::burst1delete, 0},
    {697, 697, spritereaction::burst1delete, 0},
    {4444, 4444, spritereaction::burst1delete, 0},
    {901, 902, spritereaction::tile901, 0},
    {908, 908, spritereaction::tile908, 0},
    {910, 910, spritereaction::tile908, 0},
    {951, 951, spritereaction::tile908, 0},
    {978, 978, spritereaction::tile908, 0},
    {990, 990, spritereaction::tile908, 0},
    {911, 911, spritereaction::tile911, 939},
    {969, 969, spritereaction::tile969, 1003},
    {971, 975, spritereaction::tile971, 0},
    {979, 979, spritereaction::tile979, 0},
    {4465, 4465, spritereaction::tile979, 0},
    {981, 981, spritereaction::tile981, 950},
    {1003, 1003, spritereaction::tile1003, 0},
    {1025, 1025, spritereaction::tile1025, 0},
    {1352, 1352, spritereaction::tile1352, 0},
    {1354, 1355, spritereaction::tile1352, 0},
    {4943, 4943, spritereaction::tile1352, 0},
    {1353, 1353, spritereaction::tile1353, 0},
    {1358, 1358, spritereaction::tile1358, 1359},
    {1359, 1359, spritereaction::tile1359, 0},
    {1420, 1420, spritereaction::tile1420, 0},
    {2590, 2590, spritereaction::tile2590, 0},
};

// A null result is not an error: reacttospritehit then treats the sprite as an actor and calls
// generalhit.
const spriterow* findspriterow(int32_t tile) {
    for (const spriterow& r : spritereactions)
        if (tile >= r.first && tile <= r.last) return &r;
    return nullptr;
}

// Shots that break the heavier objects.
constexpr int16_t heavyhitters[] = {26, 981, 1625, 1670, 2605};
// Shots that break mirrors.
constexpr int16_t mirrorbreakers[] = {26, 981, 1079, 1238, 1247, 1670, 2605};
// The shots and gibs of a breaking 1353.
constexpr int16_t shots1353[] = {2296, 2298, 2297, 2299, 2296, 2298, 2297, 2299};
constexpr int16_t gibs1353[][2] = {{2245, 1}, {2250, 2}, {2255, 3}, {2260, 4}, {2265, 1}, {2255, 6}};
// Enemies that bleed no blood of their own.
constexpr int16_t bloodless[] = {1880, 1920, 2360, 2370, 2371, 2372, 2373, 2374, 2375, 2376, 2377};
// Enemies that a hit neither turns nor pushes. They still bleed, wake and take damage as the other
// tests in generalhit allow.
constexpr int16_t unmoved[] = {1960, 1975, 2360, 2630, 2710, 2760, 4740};

// Takes the sprite out of both of its lists. The reactions call it as their last step, since
// bursts, sounds and spawns before it still read the sprite.
void deletesprite(int32_t s) {
    unlinkspritestatus(s);
    unlinkspritesector(s);
}

// Clears just these two bits and keeps flips, orientation and the rest, unlike the reactions that
// set cstat to 0.
void notblocking(spriterecord& s) { s.cstat = uint16_t(s.cstat & ~(SPRITE_BLOCKING | SPRITE_HITSCAN)); }

// Makes one debris sprite in the sector of s and returns its number, negative when none could be
// made, so test the result before indexing with it.
int32_t piece(const spriterecord& s, int32_t owner, int32_t x, int32_t y, int32_t z, int32_t tile, int32_t scale,
              int32_t ang, int32_t velx, int32_t velz) {
    return createsprite(s.sector, x, y, z, int16_t(tile), -8, uint8_t(scale), uint8_t(scale), int16_t(ang),
                        int16_t(velx), int16_t(velz), int16_t(owner), STAT_EFFECT);
}

// The four debris bursts; each piece draws its numbers column by column.
void burst(int32_t which, int32_t i) {
    // A copy, so that the pieces are placed from the state the sprite had when the burst began.
    const spriterecord s = sprites[i];
    switch (which) {
        case 1: throwrubble(i, 16); break;
        case 2:
            for (int32_t k = 0; k < 6; k++) {
                // Each draw has its own statement because C++ does not fix the order in which
                // function arguments are evaluated; drawing inside the call to piece could change
                // the random sequence. The ranges here are tiles 2400 to 2415 and velx 64 to 127.
                int32_t tile = 2400 + (rnd() & 15);
                int32_t ang = rnd() & 2047;
                int32_t velx = 64 + (rnd() & 63);
                // Smaller z is higher, so the pieces fly upwards, less a quarter of the sprite's
                // own velz: with velz 400 the result lies between -100 and -4195.
                int32_t velz = -(rnd() & 4095) - (s.velz >> 2);
                piece(s, i, s.x, s.y, s.z - 2048, tile, 48, ang, velx, velz);
            }
            break;
        case 3: {
            // Without a valid sector the sprite's own z stands in for the floor.
            int32_t floor = validsector(s.sector) ? sectors[s.sector].floorheight : s.z;
            for (int32_t k = 0; k < 15; k++) {
                int32_t tile = 2400 + (rnd() & 15);
                int32_t ang = rnd() & 2047;
                int32_t velx = 64 + (rnd() & 127);
                int32_t velz = -256 - (rnd() & 511);
                // The pieces form a column above the floor: the first starts 3072 above it, the
                // fifteenth 3072 + 512 * 14 = 10240 above it.
                piece(s, i, s.x, s.y, floor - 3072 - 512 * k, tile, 64, ang, velx, velz);
            }
            break;
        }
        default:
            for (int32_t k = 0; k < 64; k++) {
                int32_t tile = 2408 + (rnd() & 3);
                // Start heights are spread from the sprite's z to 12287 above it. This draw comes
                // second, between tile and angle.
                int32_t z = s.z - (rnd() % 12288);
                int32_t ang = rnd() & 2047;
                int32_t velx = 64 + (rnd() & 63);
                int32_t velz = -(rnd() & 4095) - (s.velz >> 2);
                int32_t j = piece(s, i, s.x, s.y, z, tile, 48, ang, velx, velz);
                if (j >= 0) sprites[j].pal = 8;
            }
            break;
    }
}

void sound(int32_t n, int32_t s) { playspritesound(n, s); }

// The hit of an enemy, player or other actor, recorded for its damage code.
void generalhit(int32_t si, int32_t pi) {
    // si is the sprite struck and pi the one that struck it, whose usertag is the damage. An enemy
    // first bleeds, is pushed and wakes; then the hit is recorded; then players get their extra
    // handling. Early returns cut this short, so the order of the blocks matters.
    spriterecord& s = sprites[si];
    spriterecord& p = sprites[pi];
    // Wall-aligned sprites of default status with no tags take no part in hits.
    if ((s.cstat & SPRITE_WALL) && s.status == STAT_DEFAULT && s.lotag == 0 && s.hitag == 0) return;
    // A sprite's own shot does not hurt it. 1641 is let through here because its owner is judged
    // further down by explosiveownerflag.
    if (p.parent == si && p.picnum != 1641) return;
    if (s.status == STAT_PROJECTILE) return;

    if (isenemysprite(si)) {
        // The hitter's usertag itself is changed, so the push and the record below both see the
        // doubled value: 50 becomes 100, the push -400, and pendingdamage grows by 100.
        if (p.picnum == 2605) p.usertag = int16_t(p.usertag * 2);
        bool kind = validtile(s.picnum) && actorkinds[s.picnum] != 0;
        if (!inlist(bloodless, s.picnum) && p.picnum != 1641 && !kind) {
            // The blood starts at the hitter, not at the enemy's centre, and is then lowered by
            // 1024. Its number is tested because the spawn can fail.
            int32_t b = spawnobject(pi, 2286);
            if (b >= 0) {
                spriterecord& blood = sprites[b];
                if (p.pal == 6) blood.pal = 6;
                blood.z += 1024;
                blood.velx = 16;
                blood.scalex = blood.scaley = 24;
                // Turns the blood by -31 to +32, a small spread around its spawned angle.
                blood.ang = int16_t((blood.ang + 32 - (rnd() & 63)) & 2047);
            }
        }
        // On a player's sprite vely holds the player number, which is why it is range checked and
        // then used as an index into gameplayers. When that player's current weapon is 2, the
        // struck enemy itself fires four more shots.
        if (spriteinuse(p.parent) && sprites[p.parent].picnum == PLAYERTILE && s.picnum != 2360 && s.picnum != 1880) {
            int32_t owner = sprites[p.parent].vely;
            if (owner >= 0 && owner < MAXPLAYERS && gameplayers[owner].curweapon == 2)
                for (int32_t tile : {2297, 2296, 2298, 2299}) fireweapon(si, tile);
        }
        if (!inlist(unmoved, s.picnum)) {
            // The enemy turns to face against the shot: a shot heading 300 gives (300 - 1024) &
            // 2047 = 1324. The negative velx then drives it backwards, along the shot's path.
            // Sprites with orientation bits keep their angle.
            if ((s.cstat & SPRITE_ORIENTATION) == 0) s.ang = int16_t((p.ang - 1024) & 2047);
            s.velx = int16_t(-4 * p.usertag);
            int32_t x = s.x, y = s.y, z = s.z;
            int16_t sector = s.sector;
            // Works on local copies because it takes pointers and may change position and sector.
            // The sector goes through movespritesector rather than a plain assignment, so that the
            // sector lists stay in step with the sprite.
            pushawayfromwalls(&x, &y, &z, &sector, 128, 1024, 1024);
            s.x = x, s.y = y, s.z = z;
            if (sector != s.sector && sector >= 0 && sector < MAXSECTORS) movespritesector(si, sector);
        }
        // Must come before the dormant test below: an enemy woken here is no longer dormant, so
        // the hit that wakes it is also recorded.
        if (s.status == STAT_DORMANT) {
            movespritestatus(si, STAT_ACTOR);
            spritestates[si].sleeptimer = 1536;
        }
        // Small enemies, and 1550 at any size, are pushed and woken by 1646 but get no damage
        // recorded from it.
        if ((s.scalex < 24 || s.picnum == 1550) && p.picnum == 1646) return;
    }

    if (s.status != STAT_DORMANT) {
        // 1641 has two exceptions: a player sprite with pal 1 is spared, and so is its own parent
        // while explosiveownerflag is 0.
        bool record = true;
        if (p.picnum == 1641) {
            if (s.picnum == PLAYERTILE && s.pal == 1) record = false;
            if (explosiveownerflag == 0 && p.parent == si) record = false;
        }
        if (record) {
            spritestate& st = spritestates[si];
            st.hittile = p.picnum;
            // No damage pending (-1) counts as none, so the hit adds its whole damage.
            st.pendingdamage = int16_t((st.pendingdamage < 0 ? 0 : st.pendingdamage) + p.usertag);
            // Damage adds up over several hits until it is consumed, while tile, angle and owner
            // describe the latest recorded hit alone. Pending -1, then hits of 30 and 20, gives 30
            // and then 50.
            st.hitangle = p.ang;
            st.hitowner = p.parent;
        }
    }

    if (s.status == STAT_PLAYER && s.vely >= 0 && s.vely < MAXPLAYERS) {
        leaveplayercamera(s.vely);
        if (p.picnum == 1646 && s.scalex < 24) return;
        // Read after the record above, so a recorded hit is judged by its own owner. Hits owned by
        // a player's sprite end here and skip the skill step.
        int32_t owner = spritestates[si].hitowner;
        if (spriteinuse(owner) && sprites[owner].picnum == PLAYERTILE) return;
        if (gamesettings.skill >= 3) p.usertag = int16_t(p.usertag + (p.usertag >> 1));
    }
}

// The player of the sprite that caused a hit, or of its owner; player 0 when
// neither is a player's sprite.
int32_t causingplayer(int32_t hitter) {
    // The hitter is tried before its parent, and the parent is read only when the hitter is in
    // use.
    for (int32_t s : {hitter, spriteinuse(hitter) ? int32_t(sprites[hitter].parent) : -1})
        if (spriteinuse(s) && sprites[s].picnum == PLAYERTILE && sprites[s].vely >= 0 && sprites[s].vely < MAXPLAYERS)
            return sprites[s].vely;
    return 0;
}

// Breaking 1353 and its kin: eight shots, gibs, a global sound.
void break1353(int32_t si, int32_t pi) {
    spriterecord& s = sprites[si];
    // usertag is the remaining strength. With 30 left and hits of 20, the first leaves 10 and
    // returns; the second leaves -10 and breaks it.
    s.usertag = int16_t(s.usertag - sprites[pi].usertag);
    if (s.usertag > 0) return;
    for (int16_t tile : shots1353) {
        // A fresh angle is drawn before each of the eight shots, so the draws alternate with the
        // fireweapon calls.
        s.ang = int16_t(rnd() & 2047);
        fireweapon(si, tile);
    }
    // The gibs belong to the player whose sprite (or whose sprite's shot)
    // broke it, else to player 0: the same on every machine.
    for (const auto& g : gibs1353) spawngibs(si, g[0], g[1], causingplayer(pi));
    playglobalsound(69);
    deletesprite(si);
}

}  // namespace

// Looks up the struck sprite's current picture and runs that row's reaction. As many reactions
// change the picture, the next hit may find another row, or none and end in generalhit.
void reacttospritehit(int32_t target, int32_t hitter) {
    // Keeps the low 14 bits, so a hit value with flag bits above the sprite number also works:
    // 49152 + 25 gives 25.
    int32_t si = target & 0x3fff;
    if (!spriteinuse(si) || !spriteinuse(hitter)) return;
    spriterecord& s = sprites[si];
    spriterecord& p = sprites[hitter];
    const spriterow* row = findspriterow(s.picnum);
    if (row == nullptr) {
        generalhit(si, hitter);
        return;
    }
    switch (row->what) {
        case spritereaction::picturesound18:
            s.picnum = row->arg;
            notblocking(s);
            sound(18, si);
            break;
        case spritereaction::tile407:
            s.picnum = row->arg;
            notblocking(s);
            // The floor under it changes too, but only where it shows 412.
            if (validsector(s.sector) && sectors[s.sector].floorpic == 412) sectors[s.sector].floorpic = 416;
            sound(20, si);
            burst(1, si);
            break;
        case spritereaction::tile516: {
            int32_t header[4];
            // A hit whose usertag equals the first header word of actor 2595 does nothing. When no
            // header is found, any hit breaks it.
            if (actorheader(2595, header) && p.usertag == header[0]) break;
            burst(3, si);
            spawnobject(si, 1890);
            deletesprite(si);
            break;
        }
        case spritereaction::tile556:
            s.picnum = row->arg;
            // Drops every bit, including flips and orientation, not just the blocking ones.
            s.cstat = 0;
            break;
        case spritereaction::tile563:
            // 567 has a glassy row, so a second hit shatters it.
            s.picnum = row->arg;
            spawnobject(si, 921);
            break;
        case spritereaction::tile569:
        case spritereaction::tile571:
            s.picnum = row->arg;
            // The flip is set on an odd draw and never cleared. The draw comes before the spawn,
            // which keeps the random order fixed.
            if (rnd() & 1) s.cstat |= SPRITE_XFLIP;
            notblocking(s);
            spawnobject(si, 921);
            sound(row->what == spritereaction::tile569 ? 19 : 20, si);
            break;
        case spritereaction::lamp616: {
            s.picnum = row->arg;
            int32_t j = spawnobject(si, 1250);
            // Raised 8192 above the floor. With an invalid sector it stays where spawnobject put
            // it.
            if (j >= 0 && validsector(s.sector)) sprites[j].z = sectors[s.sector].floorheight - 8192;
            break;
        }
        case spritereaction::glassy:
            // Of the range 1157 to 1166 only the first picture drops money, 4 to 7 as the amount.
            if (s.picnum == 1157) scattermoney(si, 4 + (rnd() & 3));
            if (s.picnum == 753 || s.picnum == 869) {
                scattercolouredglass(si, -1, 40);
                sound(20, si);
            }
            if (s.picnum == 765) scatterwallglass(si, -1, 40);
            playsoundat(19, si, s.x, s.y, s.z);
            // The new angle is drawn before the glass is scattered and stays part of the random
            // sequence even though the sprite is deleted just after.
            s.ang = int16_t(rnd() & 2047);
            scatterwallglass(si, -1, 8);
            deletesprite(si);
            break;
        case spritereaction::burst1delete:
            sound(20, si);
            burst(1, si);
            deletesprite(si);
            break;
        case spritereaction::tile901:
            // Two of the same kind meet. The hitter leaves with three quarters of the struck one's
            // speed: 164 gives 82 + 41 = 123.
            if (p.picnum == 901 || p.picnum == 902) {
                p.velx = int16_t((s.velx >> 1) + (s.velx >> 2));
                // Uses the struck sprite's angle, so it must run before the next line overwrites
                // it. With p.ang 100 and s.ang 200 the result is (100 - 1024 - 400) & 2047 = 724.
                p.ang = int16_t((p.ang - 1024 - 2 * s.ang) & 2047);
                s.ang = int16_t((vectorangle(s.x - p.x, s.y - p.y) - 512) & 2047);
                if (soundcache[8].instances < 2) sound(8, si);
            } else if (rnd() & 3) {
                s.velx = 164;
                s.ang = p.ang;
            } else {
                scatterwallglass(si, -1, 3);
                deletesprite(si);
            }
            break;
        case spritereaction::tile908:
            // temp[0] is a latch. The picture does not change, so later hits reach this row again,
            // and the latch keeps them from spawning a second 2270.
            if (!inlist(heavyhitters, p.picnum) || spritestates[si].temp[0] != 0) break;
            spritestates[si].temp[0] = 1;
            notblocking(s);
            spawnobject(si, 2270);
            break;
        case spritereaction::tile911:
            if (!inlist(heavyhitters, p.picnum)) break;
            // Any number but 1, 2 and 3 selects the default burst, that of 64 pieces.
            burst(4, si);
            s.picnum = row->arg;
            notblocking(s);
            break;
        case spritereaction::tile969:
            // cstat is left alone: the 1003 reaction needs the blocking bit to accept the next
            // hit.
            s.picnum = row->arg;
            sound(19, si);
            scatterwallglass(si, -1, 10);
            break;
        case spritereaction::tile971:
            spawnobject(si, 2329);
            deletesprite(si);
            break;
        case spritereaction::tile979:
            burst(2, si);
            sound(20, si);
            deletesprite(si);
            break;
        case spritereaction::tile981:
            s.picnum = row->arg;
            spawnobject(si, 921);
            sound(20, si);
            break;
        case spritereaction::tile1003:
            // The blocking bit tells whether it is still whole. Clearing cstat below makes later
            // hits stop here, so it is lowered by 4096 just once.
            if (!(s.cstat & SPRITE_BLOCKING)) break;
            sound(19, si);
            s.z += 4096;
            s.cstat = 0;
            scatterwallglass(si, -1, 5);
            break;
        case spritereaction::tile1025:
            sound(19, si);
            scatterwallglass(si, -1, 10);
            deletesprite(si);
            break;
        case spritereaction::tile1352:
            // The sound and the spawn come with every hit, also with one that break1353 only
            // counts against the strength.
            playspritesound(s.lotag, si);
            // Only a tile number spawns.
            if (s.hitag >= 0 && s.hitag < MAXSCRIPTTILES) spawnobject(si, s.hitag);
            break1353(si, hitter);
            break;
        case spritereaction::tile1353: break1353(si, hitter); break;
        case spritereaction::tile1358:
            // The sprite stays in place as 1359, whose own row fires the shots on the next hit.
            s.picnum = row->arg;
            sound(19, si);
            scatterwallglass(si, -1, 10);
            break;
        case spritereaction::tile1359:
            for (int32_t k = 0; k < 48; k++) {
                fireweapon(si, 2296);
                // 333 is odd and a full turn is 2048, so the 48 shots have 48 different angles.
                // From 0 they run 333, 666 and so on to 1998, then wrap to 283.
                s.ang = int16_t((s.ang + 333) & 2047);
            }
            sound(20, si);
            sound(69, si);
            sound(19, si);
            scatterwallglass(si, -1, 10);
            deletesprite(si);
            break;
        case spritereaction::tile1420:
            // The hit passes to the parent, when there is one.
            if (spriteinuse(s.parent) && s.parent != si) generalhit(s.parent, hitter);
            break;
        case spritereaction::tile2590: {
            // Reduced to zero width rather than deleted, so its parent link stays.
            s.scalex = 0;
            int32_t e = s.parent;
            if (spriteinuse(e) && e != si) {
                spritestate& st = spritestates[e];
                st.temp[0] = 32;
                // Flips between 0 and 1, so a second such hit on the same parent turns it back,
                // while temp[2] counts the hits.
                st.temp[1] = st.temp[1] ? 0 : 1;
                st.temp[2] += 1;
            }
            spawnobject(si, 1890);
            break;
        }
    }
}

namespace {

// lampsound differs from lamp only by playing sound 18 once more.
enum class wallreaction : uint8_t { light, screen, lamp, lampsound, money };

struct wallrow {
    int16_t first, last;
    wallreaction what;
    int16_t arg;  // the broken light's tile; -1 tile + 1, -2 tile + 2
};

// No replacement picture has a row here, so a wall reacts once and then stays broken. Keep that in
// mind when adding a row or a replacement.
constexpr wallrow wallreactions[] = {
    {120, 120, wallreaction::light, 0},     {122, 122, wallreaction::light, 0},
    {124, 124, wallreaction::light, 0},     {701, 701, wallreaction::light, 0},
    {703, 703, wallreaction::light, 0},     {705, 705, wallreaction::light, 0},
    {263, 275, wallreaction::screen, 0},    {806, 806, wallreaction::screen, 0},
    {1289, 1289, wallreaction::screen, 0},  {1298, 1298, wallreaction::screen, 0},
    {3370, 3370, wallreaction::screen, 0},  {4120, 4120, wallreaction::screen, 0},
    {4123, 4123, wallreaction::screen, 0},  {4125, 4125, wallreaction::screen, 0},
    {4127, 4129, wallreaction::screen, 0},  {293, 293, wallreaction::lamp, 363},
    {4130, 4133, wallreaction::lamp, 363},  {297, 297, wallreaction::lamp, 362},
    {299, 299, wallreaction::lamp, 4147},   {301, 301, wallreaction::lamp, 360},
    {305, 305, wallreaction::lamp, 361},    {306, 306, wallreaction::lamp, 4145},
    {307, 307, wallreaction::lamp, 4144},   {4134, 4134, wallreaction::lamp, -1},
    {4136, 4136, wallreaction::lamp, -1},   {4138, 4138, wallreaction::lamp, -1},
    {4140, 4140, wallreaction::lamp, -1},   {4142, 4142, wallreaction::lamp, -1},
    {4181, 4181, wallreaction::lamp, 4203}, {1212, 1212, wallreaction::lampsound, -2},
    {1215, 1215, wallreaction::lampsound, -2}, {867, 867, wallreaction::money, 888},
};

// The same pictures as the wall light rows. Each is followed by its broken picture, tile + 1,
// which is not in the list.
constexpr int16_t ceilinglights[] = {120, 122, 124, 701, 703, 705};

const wallrow* findwallrow(int32_t tile) {
    for (const wallrow& r : wallreactions)
        if (tile >= r.first && tile <= r.last) return &r;
    return nullptr;
}

// The sector at the hit point, searched from nothing; -1 outside every sector.
int32_t sectorat(int32_t x, int32_t y) {
    int16_t sector = -1;
    findsector(x, y, &sector);
    return sector;
}

// An opening between two sectors has a wall on each side. Clearing one alone would leave the other
// still blocking; a wall without a valid other side is cleared by itself.
void clearbothsides(wallrecord& w) {
    w.cstat = 0;
    if (validwall(w.otherwall)) walls[w.otherwall].cstat = 0;
}

}  // namespace

// The sounds play at the hitter's position, not at the wall, and the glass is scattered on its
// behalf.
void breakwalllight(int32_t newtile, int32_t hitter, int32_t wall) {
    if (!validwall(wall) || !spriteinuse(hitter)) return;
    const spriterecord& s = sprites[hitter];
    walls[wall].picnum = int16_t(newtile);
    playsoundat(18, hitter, s.x, s.y, s.z);
    playsoundat(20, hitter, s.x, s.y, s.z);
    scatterwallglass(hitter, wall, 10);
}

// Tries the mirror first, then the masked picture, then the wall's base picture, and stops at the
// first that reacts. tile is the shot's picture and may be -1.
void reacttowallhit(int32_t hitter, int32_t wall, int32_t x, int32_t y, int32_t z, int32_t tile) {
    if (!validwall(wall) || !spriteinuse(hitter)) return;
    wallrecord& w = walls[wall];
    const spriterecord& s = sprites[hitter];
    // Other shots do not break 560 and go on to the tests below. Once broken the wall holds 70, so
    // this branch is not entered again.
    if (w.maskpicnum == 560 && inlist(mirrorbreakers, tile)) {
        scatterwallglass(hitter, wall, 70);
        w.cstat = uint16_t(w.cstat & ~WALL_MASKED);
        w.maskpicnum = 70;
        playsoundat(20, hitter, s.x, s.y, s.z);
        return;
    }
    int32_t far = w.othersector;
    // The masked picture counts only if the hit lies above the far sector's floor and that sector
    // is not closed to zero height. With a far floor of 8192, z 4096 passes, while 9000 goes on to
    // the base picture. 230 is accepted even without the masked bit.
    if (((w.cstat & WALL_MASKED) || w.maskpicnum == 230) && validsector(far) && sectors[far].floorheight > z &&
        sectors[far].floorheight != sectors[far].ceilingheight) {
        switch (w.maskpicnum) {
            case 407:
                // Both sides change together, so the opening clears and looks the same from either
                // sector.
                for (int32_t k : {wall, int32_t(w.otherwall)}) {
                    if (!validwall(k)) continue;
                    walls[k].cstat = uint16_t(walls[k].cstat & ~(WALL_BLOCKING | 0x40));
                    walls[k].maskpicnum = 411;
                }
                sound(18, hitter);
                sound(19, hitter);
                return;
            case 503: {
                int32_t sector = sectorat(x, y);
                // Left before anything changes, since the effector made below needs a sector to be
                // in.
                if (sector < 0) return;
                w.maskpicnum = 504;
                scatterwallglass(hitter, wall, 10);
                clearbothsides(w);
                int32_t e = createsprite(int16_t(sector), x, y, z, 1, 0, 0, 0, gameplayers[0].ang, 0, 0,
                                         int16_t(hitter), STAT_EFFECTOR);
                if (e >= 0) {
                    // The effector carries the wall number in temp[2], which ties it to this wall.
                    sprites[e].lotag = 128;
                    spritestates[e].temp[1] = 5;
                    spritestates[e].temp[2] = wall;
                    sound(19, e);
                }
                return;
            }
            case 510:
                if (sectorat(x, y) < 0) return;
                scattercolouredglass(hitter, wall, 80);
                clearbothsides(w);
                sound(18, hitter);
                sound(19, hitter);
                return;
            case 663:
            case 664:
            case 665:
            case 230: {
                // Set for 663 to 665 before the sector test, so the wall is marked even when no
                // sprite can be placed.
                if (w.maskpicnum != 230) w.usertag = 1;
                int32_t sector = sectorat(x, y);
                if (sector < 0) return;
                // The size of the mark: 32 by default, 8 for tile -1, and for 2536 the hitter's
                // scale plus 16, so 40 gives 56.
                uint8_t sx = 32, sy = 32;
                if (tile == -1) {
                    sx = sy = 8;
                } else if (tile == 2536) {
                    sx = uint8_t(s.scalex + 16), sy = uint8_t(s.scaley + 16);
                }
                int32_t j = createsprite(int16_t(sector), x, y, z, 1671, -127, sx, sy, 0, 0, 0, int16_t(hitter),
                                         STAT_EFFECT);
                if (j >= 0) {
                    sprites[j].cstat |= 0x92;
                    int32_t next = validwall(w.nextpoint) ? w.nextpoint : wall;
                    // Takes the direction along the wall and turns it back by 512, a quarter of
                    // 2048, which sets the mark at right angles to the wall.
                    sprites[j].ang = int16_t((vectorangle(w.x - walls[next].x, w.y - walls[next].y) - 512) & 2047);
                    sound(35, j);
                }
                return;
            }
            default: break;
        }
    }
    // Reached also when the masked picture has no case above.
    const wallrow* row = findwallrow(w.picnum);
    if (row == nullptr) return;
    switch (row->what) {
        case wallreaction::light: {
            // Drawn before the glass is scattered, so its place in the random sequence is fixed.
            int32_t r = rnd();
            sound(r >= 32512 ? 20 : 19, hitter);
            scatterwallglass(hitter, wall, 30);
            w.picnum = int16_t(w.picnum + 1);
            // lotag links the wall to its light effectors; 0 means there are none to change.
            if (w.lotag == 0 || !validsector(far)) return;
            // Finds the highest shade among the far sector's walls. Starting from 0, it ignores
            // negative shades: -5, 12 and 7 give 12.
            int32_t m = 0;
            const sectorrecord& fs = sectors[far];
            for (int32_t k = fs.firstwall; k >= 0 && k < fs.firstwall + fs.wallsinsector && k < wallcount; k++)
                if (walls[k].shade > m) m = walls[k].shade;
            // One draw for all linked effectors, so they get the same value in temp[2].
            int32_t b = rnd() & 1;
            for (int32_t i = firstinstatus[STAT_EFFECTOR]; i >= 0; i = nextinstatus[i]) {
                if (sprites[i].lotag != 3 || sprites[i].hitag != w.lotag) continue;
                spritestates[i].temp[2] = b;
                spritestates[i].temp[3] = m;
                spritestates[i].temp[4] = 1;
            }
            return;
        }
        case wallreaction::screen:
            scatterwallglass(hitter, wall, 30);
            // Gives 357, 358 or 359.
            w.picnum = int16_t(357 + rnd() % 3);
            sound(20, hitter);
            return;
        case wallreaction::lamp:
        case wallreaction::lampsound: {
            // Worked out before breakwalllight overwrites the picture: with -1, 4134 becomes 4135;
            // with -2, 1212 becomes 1214.
            int32_t newtile = row->arg == -1 ? w.picnum + 1 : row->arg == -2 ? w.picnum + 2 : row->arg;
            breakwalllight(newtile, hitter, wall);
            if (row->what == wallreaction::lampsound) sound(18, hitter);
            return;
        }
        case wallreaction::money:
            w.picnum = row->arg;
            scattermoney(hitter, 1 + (rnd() & 7));
            sound(20, hitter);
            return;
    }
}

// Returns true only when a light in the ceiling broke; an invalid sector or another ceiling
// picture changes nothing.
bool reacttoceilinghit(int32_t sector, int32_t hitter) {
    if (!validsector(sector)) return false;
    sectorrecord& sec = sectors[sector];
    if (!inlist(ceilinglights, sec.ceilingpic)) return false;
    // The glass is owned by the sprite that caused the hit, or by player 0's
    // sprite when there is none: the same on every machine, where the local
    // player's sprite would differ between them. The sound plays at the viewed
    // player (sound only).
    dropglassfromceiling(spriteinuse(hitter) ? hitter : gameplayers[0].playersprite, sector);
    if (viewplayer >= 0 && viewplayer < MAXPLAYERS && spriteinuse(gameplayers[viewplayer].playersprite)) {
        int32_t v = gameplayers[viewplayer].playersprite;
        playsoundat(19, v, sprites[v].x, sprites[v].y, sprites[v].z);
    }
    sec.ceilingpic = int16_t(sec.ceilingpic + 1);
    // A sector without a hitag finds its effectors through a sprite of picture 1 and lotag 12
    // inside it. The first such sprite decides, and effectors of any lotag that share its hitag
    // get temp[3] set.
    if (sec.hitag == 0) {
        for (int32_t i = firstinsector[sector]; i >= 0; i = nextinsector[i]) {
            if (sprites[i].picnum != 1 || sprites[i].lotag != 12) continue;
            int32_t h = sprites[i].hitag;
            for (int32_t j = firstinstatus[STAT_EFFECTOR]; j >= 0; j = nextinstatus[j])
                if (sprites[j].hitag == h) spritestates[j].temp[3] = 1;
            break;
        }
    }
    // Drawn whether or not an effector matches, so the random sequence does not depend on the
    // links. Unlike the wall version, this loop leaves temp[3] alone.
    int32_t b = rnd() & 1;
    for (int32_t i = firstinstatus[STAT_EFFECTOR]; i >= 0; i = nextinstatus[i]) {
        if (sprites[i].lotag != 3 || sprites[i].hitag != sec.hitag) continue;
        spritestates[i].temp[2] = b;
        spritestates[i].temp[4] = 1;
    }
    return true;
}
