// The per-tile set-up table and the sector-effector and crane set-up.
#include "world/tilesetup.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "engine/clipmove.h"
#include "engine/geometry.h"
#include "engine/palette.h"
#include "engine/world.h"
#include "game/gamemain.h"
#include "game/gamerecords.h"
#include "game/scriptinterp.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "platform/osd.h"
#include "platform/util.h"
#include "world/interpolation.h"
#include "world/motion.h"
#include "world/sectors.h"
#include "world/spawn.h"
#include "world/viewstate.h"
#include "world/worldtables.h"
#include "world/worldutil.h"

using namespace worldutil;

namespace {

// What a row of the set-up table does; each kind is one case below.
enum class setup : uint8_t {
    // The order has no meaning, as the kinds are only matched by name. A new kind needs a row in
    // setuptable and a case in the function setuprow; without the case the sprite falls out of the
    // switch untouched and the result is still true.
    effector, activator, pressureplate, soundsprite, locator, masterswitch, off, item, itemtail, tile26,
    list5, light160, solidprop, clipprop, list0, selfowned, breakable, breakable916, footprint, list5solid,
    pickup554, pickup621, tile563, nonblocking, clipself, dormant578, hitagspeed, tile901, dormant1324,
    tile660, bubble, bubblemaker, enemy675, tile762, heavyobject, heavyobjectreset, static908, tile921,
    tile940, bullethole, palonly, tile1020, tile1069, tile1079, crane, splat, tile2200, scattered,
    tile1250, list6, tile1261, tile1630, tile1272, tile1346, tile1518, tile1353, smoke, splash, playerbody,
    follower, tile1620, tile1647, enemy1960, shard, tile2300, list6dark, tile2380, casing, tile2566,
    tile2567, tile2590, tile3190, tile3400, tile3999, tile4095, actor4359, tile4890, list1, enemy,
};

// Both ends belong to the run, so a single tile gives its number twice. The function setuprow
// further down has the same name and hides this one from there on, so code after it would have to
// write "struct setuprow".
struct setuprow {
    int16_t first, last;
    setup kind;
};

// One row per tile or run of tiles; a tile without a row keeps its list
// (scripted tiles get the scripted-actor set-up).
constexpr setuprow setuptable[] = {
    {1, 1, setup::effector},
    {2, 2, setup::activator},
    {4, 4, setup::activator},
    {3, 3, setup::pressureplate},
    {5, 5, setup::soundsprite},
    {9, 9, setup::soundsprite},
    {6, 6, setup::locator},
    {8, 8, setup::masterswitch},
    {634, 637, setup::masterswitch},
    {4525, 4528, setup::masterswitch},
    {13, 13, setup::off},
    {21, 25, setup::item},
    {27, 29, setup::item},
    {37, 37, setup::item},
    {40, 42, setup::item},
    {44, 49, setup::item},
    {51, 57, setup::item},
    {59, 59, setup::item},
    {61, 61, setup::item},
    {100, 100, setup::item},
    {1348, 1348, setup::item},
    {60, 60, setup::itemtail},
    {26, 26, setup::tile26},
    {142, 142, setup::list5},
    {160, 160, setup::light160},
    {255, 255, setup::solidprop},
    {285, 285, setup::solidprop},
    {387, 387, setup::solidprop},
    {391, 391, setup::solidprop},
    {514, 514, setup::solidprop},
    {609, 609, setup::solidprop},
    {830, 830, setup::solidprop},
    {913, 915, setup::solidprop},
    {988, 988, setup::solidprop},
    {1024, 1024, setup::solidprop},
    {1059, 1059, setup::solidprop},
    {1124, 1124, setup::solidprop},
    {1174, 1174, setup::solidprop},
    {342, 343, setup::clipprop},
    {407, 407, setup::clipprop},
    {516, 517, setup::clipprop},
    {556, 557, setup::clipprop},
    {595, 595, setup::clipprop},
    {602, 602, setup::clipprop},
    {607, 607, setup::clipprop},
    {616, 616, setup::clipprop},
    {618, 619, setup::clipprop},
    {669, 669, setup::clipprop},
    {678, 678, setup::clipprop},
    {680, 680, setup::clipprop},
    {685, 686, setup::clipprop},
    {689, 689, setup::clipprop},
    {694, 695, setup::clipprop},
    {697, 697, setup::clipprop},
    {716, 716, setup::clipprop},
    {765, 765, setup::clipprop},
    {768, 769, setup::clipprop},
    {774, 774, setup::clipprop},
    {779, 779, setup::clipprop},
    {792, 792, setup::clipprop},
    {911, 911, setup::clipprop},
    {939, 939, setup::clipprop},
    {954, 957, setup::clipprop},
    {971, 973, setup::clipprop},
    {975, 975, setup::clipprop},
    {979, 979, setup::clipprop},
    {981, 981, setup::clipprop},
    {994, 996, setup::clipprop},
    {1012, 1014, setup::clipprop},
    {1025, 1025, setup::clipprop},
    {1157, 1166, setup::clipprop},
    {1352, 1352, setup::clipprop},
    {1354, 1355, setup::clipprop},
    {1358, 1359, setup::clipprop},
    {4444, 4444, setup::clipprop},
    {4943, 4943, setup::clipprop},
    {974, 974, setup::list0},
    {499, 499, setup::selfowned},
    {502, 502, setup::selfowned},
    {546, 549, setup::breakable},
    {916, 916, setup::breakable916},
    {550, 550, setup::footprint},
    {672, 674, setup::footprint},
    {551, 551, setup::list5solid},
    {925, 926, setup::list5solid},
    {1007, 1009, setup::list5solid},
    {1046, 1046, setup::list5solid},
    {554, 554, setup::pickup554},
    {621, 625, setup::pickup621},
    {563, 563, setup::tile563},
    {568, 568, setup::nonblocking},
    {577, 577, setup::nonblocking},
    {569, 569, setup::clipself},
    {571, 571, setup::clipself},
    {578, 578, setup::dormant578},
    {1088, 1088, setup::dormant578},
    {603, 603, setup::hitagspeed},
    {753, 753, setup::hitagspeed},
    {1294, 1294, setup::hitagspeed},
    {1312, 1312, setup::hitagspeed},
    {1317, 1317, setup::hitagspeed},
    {1321, 1321, setup::hitagspeed},
    {1323, 1323, setup::hitagspeed},
    {1325, 1325, setup::hitagspeed},
    {1334, 1334, setup::hitagspeed},
    {1336, 1336, setup::hitagspeed},
    {1395, 1395, setup::hitagspeed},
    {3450, 3450, setup::hitagspeed},
    {4864, 4864, setup::hitagspeed},
    {4866, 4866, setup::hitagspeed},
    {901, 902, setup::tile901},
    {1324, 1324, setup::dormant1324},
    {660, 660, setup::tile660},
    {661, 661, setup::bubble},
    {662, 662, setup::bubblemaker},
    {675, 675, setup::enemy675},
    {762, 762, setup::tile762},
    {904, 904, setup::heavyobject},
    {1026, 1026, setup::heavyobject},
    {1227, 1229, setup::heavyobject},
    {1238, 1238, setup::heavyobject},
    {1240, 1240, setup::heavyobject},
    {1390, 1390, setup::heavyobject},
    {1062, 1062, setup::heavyobjectreset},
    {1232, 1232, setup::heavyobjectreset},
    {4580, 4582, setup::heavyobjectreset},
    {908, 908, setup::static908},
    {910, 910, setup::static908},
    {951, 951, setup::static908},
    {978, 978, setup::static908},
    {990, 990, setup::static908},
    {921, 921, setup::tile921},
    {940, 940, setup::tile940},
    {952, 952, setup::bullethole},
    {977, 977, setup::palonly},
    {4900, 4900, setup::palonly},
    {4909, 4909, setup::palonly},
    {4912, 4912, setup::palonly},
    {1020, 1020, setup::tile1020},
    {1069, 1069, setup::tile1069},
    {1079, 1079, setup::tile1079},
    {1247, 1247, setup::tile1079},
    {1222, 1222, setup::crane},
    {1226, 1226, setup::splat},
    {4389, 4389, setup::splat},
    {2200, 2200, setup::tile2200},
    {1233, 1233, setup::scattered},
    {4410, 4410, setup::scattered},
    {4460, 4460, setup::scattered},
    {1250, 1250, setup::tile1250},
    {1255, 1255, setup::list6},
    {1261, 1261, setup::tile1261},
    {1630, 1630, setup::tile1630},
    {1272, 1272, setup::tile1272},
    {1346, 1346, setup::tile1346},
    {2491, 2491, setup::tile1346},
    {1518, 1518, setup::tile1518},
    {1353, 1353, setup::tile1353},
    {1360, 1360, setup::smoke},
    {1656, 1656, setup::smoke},
    {1890, 1890, setup::smoke},
    {2219, 2219, setup::smoke},
    {2270, 2270, setup::smoke},
    {2310, 2310, setup::smoke},
    {2329, 2329, setup::smoke},
    {1380, 1380, setup::splash},
    {1405, 1405, setup::playerbody},
    {1420, 1420, setup::follower},
    {1620, 1620, setup::tile1620},
    {1647, 1647, setup::tile1647},
    {1960, 1960, setup::enemy1960},
    {2296, 2299, setup::shard},
    {2300, 2300, setup::tile2300},
    {2309, 2309, setup::tile2300},
    {2333, 2333, setup::list6dark},
    {2380, 2380, setup::tile2380},
    {2533, 2533, setup::casing},
    {2535, 2535, setup::casing},
    {2566, 2566, setup::tile2566},
    {2567, 2567, setup::tile2567},
    {2590, 2590, setup::tile2590},
    {3190, 3190, setup::tile3190},
    {3400, 3400, setup::tile3400},
    {3999, 3999, setup::tile3999},
    {4095, 4095, setup::tile4095},
    {4359, 4359, setup::actor4359},
    {4361, 4361, setup::actor4359},
    {4502, 4502, setup::actor4359},
    {4890, 4890, setup::tile4890},
    {4893, 4893, setup::list1},
    {1520, 1520, setup::list5},
    {1528, 1528, setup::list5},
    {1536, 1536, setup::list5},
    {1768, 1768, setup::list5},
    {1772, 1772, setup::list5},
    {1776, 1776, setup::list5},
    {2201, 2201, setup::list5},
    {2205, 2205, setup::list5},
    {2209, 2209, setup::list5},
    {2245, 2245, setup::list5},
    {2250, 2250, setup::list5},
    {2255, 2255, setup::list5},
    {2260, 2260, setup::list5},
    {2265, 2265, setup::list5},
    {2286, 2286, setup::list5},
    // Enemies with a fixed set-up.
    {1267, 1267, setup::enemy},
    {1550, 1550, setup::enemy},
    {1680, 1682, setup::enemy},
    {1715, 1715, setup::enemy},
    {1725, 1725, setup::enemy},
    {1741, 1742, setup::enemy},
    {1744, 1744, setup::enemy},
    {1820, 1821, setup::enemy},
    {1880, 1880, setup::enemy},
    {1920, 1921, setup::enemy},
    {2000, 2001, setup::enemy},
    {2045, 2045, setup::enemy},
    {2120, 2121, setup::enemy},
    {2150, 2150, setup::enemy},
    {2160, 2160, setup::enemy},
    {2165, 2165, setup::enemy},
    {2360, 2360, setup::enemy},
    {2370, 2370, setup::enemy},
    {2420, 2420, setup::enemy},
    {2630, 2631, setup::enemy},
    {2710, 2710, setup::enemy},
    {2760, 2760, setup::enemy},
    {4740, 4741, setup::enemy},
};

// No tile has two rows.
constexpr bool rowsdisjoint() {
    // Compares each pair of rows at compile time. Two inclusive runs overlap exactly when each
    // starts no later than the other ends: 634-637 against a new row 637-640 would fail, against
    // 638-640 it passes. A run with its ends swapped also fails.
    for (const setuprow& a : setuptable) {
        if (a.first > a.last) return false;
        for (const setuprow& b : setuptable)
            if (&a != &b && a.first <= b.last && b.first <= a.last) return false;
    }
    return true;
}
// Because an overlap stops the build, the order of the rows never changes what findrow answers,
// and new rows may go wherever they read best.
static_assert(rowsdisjoint());

// A linear search through the table. On false *kind is left as it was, and runtilesetup passes an
// uninitialised variable, so the result must be tested before the kind is used.
bool findrow(int32_t tile, setup* kind) {
    for (const setuprow& row : setuptable) {
        if (tile >= row.first && tile <= row.last) {
            *kind = row.kind;
            return true;
        }
    }
    return false;
}

// The context of one set-up: the sprite, its spawner and shorthands.
struct context {
    // Indexes sprites and spritestates alike; runtilesetup binds the two references below to the
    // same index.
    int32_t i;
    int32_t parent;  // the spawner, -1 for a map sprite
    // References into the global arrays, not copies: writes through s and st change the world at
    // once, and calls that take the index, such as movespritestatus, work on the same records.
    spriterecord& s;
    spritestate& st;
    bool spawned() const { return parent >= 0; }
    // Valid only when spawned() is true. With parent at -1 it would index in front of the array,
    // which is why the callers test for a spawner first.
    const spriterecord& spawner() const { return sprites[parent]; }
    // Must hold before sector() is used, since that indexes the sector array without a check of
    // its own.
    bool validsector() const { return s.sector >= 0 && s.sector < sectorcount; }
    sectorrecord& sector() const { return sectors[s.sector]; }
};

// The sprite is not deleted here, only shrunk to nothing and put on STAT_EFFECT. Callers return
// straight afterwards, because a later tolist or setsize would bring it back into play.
void turnoff(context& c) {
    c.s.scalex = c.s.scaley = 0;
    movespritestatus(c.i, STAT_EFFECT);
}

void tolist(context& c, int32_t list) { movespritestatus(c.i, list); }

// Multiplayer-only objects (pal != 0) vanish in single player; true when off.
bool palrule(context& c) {
    // The pal serves as a marker here and is used up: an object with pal 5 goes off with one
    // player, while with two it stays and its pal becomes 0. A set-up that needs the pal has to
    // read it before this call.
    if (gamesettings.playercount < 2 && c.s.pal != 0) {
        turnoff(c);
        return true;
    }
    c.s.pal = 0;
    return false;
}

// Objects above the game's skill vanish; true when off.
bool skillrule(context& c) {
    // The lotag is the lowest skill at which the object appears: lotag 3 vanishes at skill 2 and
    // stays at skill 3. The lotag itself is left unchanged.
    if (c.s.lotag > gamesettings.skill) {
        turnoff(c);
        return true;
    }
    return false;
}

void pushed(context& c) { movespriteforward(c.i, CLIPMASK_MOVE); }

// The scales are bytes, so values must stay within 0 to 255; 256 would wrap to 0.
void setsize(context& c, int32_t x, int32_t y) {
    c.s.scalex = uint8_t(x);
    c.s.scaley = uint8_t(y);
}

// The player of a player sprite, -1 for any other sprite.
int32_t spriteplayer(int32_t sprite) {
    // A player sprite carries its player number in vely. The range check lets callers use any
    // result other than -1 directly as an index into gameplayers.
    if (!spriteinuse(sprite) || sprites[sprite].picnum != PLAYERTILE) return -1;
    int32_t p = sprites[sprite].vely;
    return p >= 0 && p < MAXPLAYERS ? p : -1;
}

// The four corner probes of footprints and splats: 0 all pass, else the
// number (1..4) of the first that failed.
int32_t cornerprobes(context& c, int32_t d) {
    // The order matters to the footprint case, which treats a failure at the fourth point
    // differently from one at the first three. At (1000,1000) with d 84 the third probe lies at
    // (1084,916).
    static constexpr int32_t signs[4][2] = {{1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
    // A sprite outside the map counts as failing the first probe, so the footprint case shrinks it
    // to nothing and the splat case turns it off.
    if (!c.validsector()) return 1;
    int32_t floor = c.sector().floorheight;
    for (int32_t k = 0; k < 4; k++) {
        // A fresh copy for each probe, because findsector writes its answer into it; reusing one
        // variable would start the next search from the previous corner's sector.
        int16_t sector = c.s.sector;
        findsector(c.s.x + signs[k][0] * d, c.s.y + signs[k][1] * d, &sector);
        if (sector < 0) {
            if (k == 3) continue;  // no sector at the fourth point passes
            return k + 1;
        }
        // Compares the stored sector heights, not the sloped height at the point, so a corner
        // across a border passes as long as both sectors have the same floorheight.
        if (sectors[sector].floorheight != floor) return k + 1;
    }
    return 0;
}

// The format must hold exactly two PRId32 conversions, for x and y. Text beyond 159 characters is
// cut off. Callers still return false afterwards rather than go on with a half-built sprite.
void fatal(const char* format, int32_t x, int32_t y) {
    char text[160];
    std::snprintf(text, sizeof(text), format, x, y);
    exitwithmessage(text);
}

bool validwall(int32_t wall) { return wall >= 0 && wall < wallcount; }

// The largest wall shade of the sector, at least 0.
int32_t largestwallshade(const sectorrecord& sec) {
    // Starting at 0 means negative shades never win: walls of -10, 4 and 12 give 12, while -10 and
    // -3 give 0.
    int32_t best = 0;
    for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallsinsector; w++)
        if (validwall(w) && walls[w].shade > best) best = walls[w].shade;
    return best;
}

// Calls f(neighbour sector) for every wall's far sector, in wall order.
template <class F>
void eachneighbour(const sectorrecord& sec, F&& f) {
    // The callback returns true to stop the walk and false to go on. A neighbour that shares
    // several walls is visited once for each of them, so callbacks must cope with repeats; walls
    // without a valid far sector are skipped.
    for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallsinsector; w++) {
        if (!validwall(w)) continue;
        int32_t n = walls[w].othersector;
        if (n >= 0 && n < sectorcount && f(n)) return;
    }
}

// The first sprite in use (by index) of tile 1 with one of two lotags and the hitag, other than skip.
int32_t findeffector(int32_t lotag1, int32_t lotag2, int32_t hitag, int32_t skip) {
    // Scans by index and not through a status list, so it also finds effectors whose own set-up
    // has not run yet. With several matches the lowest index wins. A skip of -1 excludes nothing.
    for (int32_t j = 0; j < MAXSPRITES; j++) {
        if (j == skip || !spriteinuse(j)) continue;
        const spriterecord& t = sprites[j];
        if (t.picnum == 1 && (t.lotag == lotag1 || t.lotag == lotag2) && t.hitag == hitag) return j;
    }
    return -1;
}

// Moving sectors: pivots, wall point offsets, subway data. False when the
// game was stopped.
bool setupmovingsector(context& c) {
    // Runs in three steps: lotag 0 first finds its pivot, then the sector's wall points go into
    // the shared table, then the remaining lotags store their own starting values. The point
    // offsets depend on where the first step leaves the sprite.
    spriterecord& s = c.s;
    sectorrecord& sec = c.sector();
    int32_t lotag = s.lotag;
    if (lotag == 0) {
        // In a sector with lotag 30 this effector registers itself in the sector's hitag, turns
        // its pal into a 0 or 1 flag in clipdist and remembers the starting floor height.
        if (sec.lotag == 30) {
            sec.hitag = int16_t(c.i);
            s.clipdist = s.pal != 0 ? 1 : 0;
            c.st.temp[3] = sec.floorheight;
        }
        // The pivot is an effector with lotag 1 and the same hitag. This sprite has lotag 0 and
        // cannot match itself, so nothing needs skipping. A level without the pivot cannot be
        // played, hence the fatal stop.
        int32_t pivot = findeffector(1, 1, s.hitag, -1);
        if (pivot < 0) {
            fatal("Found lonely Sector Effector (lotag 0) at (%" PRId32 ",%" PRId32 ")\n", s.x, s.y);
            return false;
        }
        // Must come before the loop below: at angle 512 the wall offsets are then measured from
        // the pivot and not from where the mapper put the sprite. The reference sec was taken
        // earlier, so the walls are still those of the original sector.
        if (s.ang == 512) placesprite(c.i, sprites[pivot].x, sprites[pivot].y, s.z);
        s.parent = int16_t(pivot);
    }
    // The first slot of this sector's run in the shared table. Its walls follow in wall order:
    // with 40 slots taken, a four-wall sector gets slots 40 to 43 and the count ends at 44. The
    // table is only appended to here, so earlier movers keep their slots.
    c.st.temp[1] = movingsectorpointcount;
    for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallsinsector; w++) {
        if (!validwall(w)) continue;
        if (movingsectorpointcount >= MAXMOVINGSECTORPOINTS) {
            fatal("Too many moving sectors at (%" PRId32 ",%" PRId32 ").\n", walls[w].x, walls[w].y);
            return false;
        }
        // Offsets are relative to the sprite: a wall point at x 1500 with the sprite at x 1000
        // stores 500, so the outline can be rebuilt around wherever the sprite is later.
        movingsectorpointx[movingsectorpointcount] = walls[w].x - s.x;
        movingsectorpointy[movingsectorpointcount] = walls[w].y - s.y;
        movingsectorpointcount++;
    }
    if (lotag == 5 || lotag == 6 || lotag == 14 || lotag == 30) {
        // Has to read the sector's hitag before the next line overwrites it with the sprite index.
        // A mapper's -1 there gives usertag 0, anything else gives 1.
        s.usertag = sec.hitag != -1 ? 1 : 0;
        sec.hitag = int16_t(c.i);
        int32_t found = -1;
        // Takes the first neighbour, in wall order, that has hitag 0 and a lotag below 3. Its
        // sector number becomes the starting value in temp[0]; without one the set-up ends the
        // game.
        eachneighbour(sec, [&](int32_t n) {
            if (sectors[n].hitag == 0 && sectors[n].lotag < 3) {
                found = n;
                return true;
            }
            return false;
        });
        if (found < 0) {
            fatal("Subway found no zero'd sectors with locators\nat (%" PRId32 ",%" PRId32 ").\n", s.x, s.y);
            return false;
        }
        c.st.temp[0] = found;
        s.parent = -1;
        if (lotag != 30) c.st.temp[3] = s.hitag;
    } else if (lotag == 16) {
        c.st.temp[3] = sec.ceilingheight;
    } else if (lotag == 26) {
        // Keeps the starting position. The shade below acts only as a direction mark: equal to the
        // floor's shade it gives a velz of -256, otherwise 256, and it is cleared once read.
        c.st.temp[3] = s.x;
        c.st.temp[4] = s.y;
        s.velz = s.shade == sec.floorshade ? -256 : 256;
        s.shade = 0;
    } else if (lotag == 2) {
        // The slope is kept in temp[5] and the floor laid flat, so the original slope survives
        // only there.
        c.st.temp[5] = sec.floorslope;
        sec.floorslope = 0;
    }
    return true;
}

// Walls whose hitag has bit 1 set are left out and keep their own shade. Where cstat has bit 2
// set, the shade also goes to the wall on the far side, which belongs to the neighbouring sector.
void shadeeffectorwalls(context& c) {
    sectorrecord& sec = c.sector();
    for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallsinsector; w++) {
        if (!validwall(w) || (walls[w].hitag & 1)) continue;
        walls[w].shade = c.s.shade;
        if ((walls[w].cstat & 2) && validwall(walls[w].otherwall)) walls[walls[w].otherwall].shade = c.s.shade;
    }
}

// Fills in only walls whose hitag is 0, so tags the mapper gave them survive. Running it twice
// changes nothing more.
void tagsectorwalls(context& c) {
    sectorrecord& sec = c.sector();
    for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallsinsector; w++)
        if (validwall(w) && walls[w].hitag == 0) walls[w].hitag = 9999;
}

// Sector effectors; false when the enemy count does not follow.
bool setupeffector(context& c) {
    spriterecord& s = c.s;
    spritestate& st = c.st;
    // Size and cstat are set before the sector test, so an effector outside the map gets them too.
    // The transporter case below resets cstat again.
    setsize(c, 0, 0);
    s.cstat |= 0x8000;
    // Without a sector there is nothing to drive; the effector only joins its list. The rest of
    // the function relies on sec and must stay below this test.
    if (!c.validsector()) {
        tolist(c, STAT_EFFECTOR);
        return true;
    }
    sectorrecord& sec = c.sector();
    // Gives the effector the sector's usertag as its starting vely; lotag 24 replaces it with
    // twice that value further down.
    s.vely = sec.usertag;
    int32_t lotag = s.lotag;
    // The first switch records starting values and reshapes the sector, the second registers
    // interpolation and sound. Transporters and failed set-ups return from the first and so skip
    // the second, along with the list move at the end.
    switch (lotag) {
        case 0: case 2: case 5: case 6: case 14: case 15: case 16: case 26: case 30:
            if (!setupmovingsector(c)) return false;
            break;
        case 1:
            s.parent = -1;
            st.temp[0] = 1;
            break;
        case 3:
            // Saves the floor shade before the next line replaces both plane shades with the
            // sprite's own.
            st.temp[3] = sec.floorshade;
            sec.floorshade = sec.ceilingshade = s.shade;
            // Packs both palettes into one field: ceilingpal 2 and floorpal 5 give 2 * 256 + 5 =
            // 517. The field has 16 signed bits, so the value stays positive only while ceilingpal
            // is below 128.
            s.parent = int16_t(sec.ceilingpal * 256 + sec.floorpal);
            shadeeffectorwalls(c);
            break;
        case 4:
            st.temp[2] = sec.floorshade;
            s.parent = int16_t(sec.ceilingpal * 256 + sec.floorpal);
            st.temp[3] = largestwallshade(sec);
            break;
        case 7: case 23: {
            // A transporter without a partner, like lotag 23, is its own partner.
            int32_t partner = lotag == 23 ? c.i : findeffector(7, 23, s.hitag, c.i);
            // The fallback to its own index keeps parent a usable sprite number even when no
            // partner is found, so a reader of parent needs no test for -1.
            s.parent = int16_t(partner >= 0 ? partner : c.i);
            // Records whether the sprite lies exactly at floor height; even one unit of difference
            // gives 0.
            st.temp[4] = s.z == sec.floorheight ? 1 : 0;
            s.cstat = 0;
            // Transporters live on a list of their own, so the function returns here; going on to
            // the end would move the sprite to the effector list.
            tolist(c, STAT_TRANSPORTER);
            return false;
        }
        case 9:
            // A ceiling more than 1024 units from the sprite marks the sector by setting the top
            // bit of its lotag. The 16-bit value turns negative: 20 becomes -32748. A sector with
            // lotag 0 stays unmarked.
            if (sec.lotag != 0 && std::abs(sec.ceilingheight - s.z) > 1024) sec.lotag = int16_t(sec.lotag | 0x8000);
            [[fallthrough]];
        case 8:
            st.temp[0] = sec.floorshade;
            st.temp[1] = sec.ceilingshade;
            st.temp[2] = largestwallshade(sec);
            st.temp[3] = 1;
            break;
        case 11:
            // The direction comes from which half of the circle the sprite faces: angles above
            // 1024 give 2, the others -2. For lotag 11 setupmovingsector only adds wall points, so
            // this value survives the call.
            st.temp[3] = s.ang > 1024 ? 2 : -2;
            if (!setupmovingsector(c)) return false;
            break;
        case 12:
            st.temp[1] = sec.floorshade;
            st.temp[2] = sec.ceilingshade;
            break;
        case 13: {
            // Both original heights are saved first, because the code below moves one or both
            // planes to the sprite.
            st.temp[0] = sec.ceilingheight;
            st.temp[1] = sec.floorheight;
            // Picks the nearer plane, a tie going to the floor. With the ceiling at -8192, the
            // floor at 0 and the sprite at -6000, the distances are 2192 and 6000, so parent
            // becomes 1. It must be worked out before either plane moves.
            bool nearceiling = std::abs(s.z - sec.ceilingheight) < std::abs(s.z - sec.floorheight);
            s.parent = nearceiling ? 1 : 0;
            // Angle 512 moves just the nearer plane; any other angle brings both to the sprite's
            // height, which leaves the sector with no gap at all.
            if (s.ang == 512) {
                if (nearceiling)
                    sec.ceilingheight = s.z;
                else
                    sec.floorheight = s.z;
            } else {
                sec.ceilingheight = sec.floorheight = s.z;
            }
            // A sky ceiling stays only if just the floor was moved. Otherwise the parallax flag is
            // cleared, and temp[3] at 1 records that it was taken away.
            if (sec.ceilingflags & PLANE_PARALLAX) {
                if (s.parent == 0 && s.ang == 512) {
                    st.temp[3] = 0;
                } else {
                    sec.ceilingflags &= uint16_t(~PLANE_PARALLAX);
                    st.temp[3] = 1;
                }
                sec.ceilingshade = sec.floorshade;
                if (s.ang == 512) {
                    // Without such a neighbour the ceiling keeps its tile and the floor's shade.
                    eachneighbour(sec, [&](int32_t n) {
                        if (sectors[n].ceilingflags & PLANE_PARALLAX) return false;
                        sec.ceilingpic = sectors[n].ceilingpic;
                        sec.ceilingshade = sectors[n].ceilingshade;
                        return true;
                    });
                }
            }
            break;
        }
        case 17: {
            // Saves the starting floor, then looks for the end stops. Heights grow downwards, so
            // the smallest neighbour ceiling is the highest and the largest neighbour floor the
            // lowest.
            st.temp[2] = sec.floorheight;
            // Without a qualifying neighbour the sector's own plane stands in.
            int32_t ceiling = sec.ceilingheight, floor = sec.floorheight;
            bool hasceiling = false, hasfloor = false;
            eachneighbour(sec, [&](int32_t n) {
                int32_t nc = sectors[n].ceilingheight, nf = sectors[n].floorheight;
                // Only ceilings above this sector's floor count, and the highest wins; floors work
                // the other way round. With the own floor at 0, neighbour ceilings at -16384 and
                // -40000 give -40000. A neighbour seen through several walls does no harm, as it
                // only repeats the comparison.
                if (nc < sec.floorheight && (!hasceiling || nc < ceiling)) ceiling = nc, hasceiling = true;
                if (nf > sec.ceilingheight && (!hasfloor || nf > floor)) floor = nf, hasfloor = true;
                return false;
            });
            st.temp[3] = ceiling;
            st.temp[4] = floor;
            if (networkplayers < 2) {
                addinterpolation(&sec.floorheight);
                addinterpolation(&sec.ceilingheight);
            }
            break;
        }
        case 18:
            // Angle 512 selects the ceiling, other angles the floor. The original height goes to
            // temp[1] either way, and it is saved before a non-zero pal moves that plane to the
            // sprite.
            if (s.ang == 512) {
                st.temp[1] = sec.ceilingheight;
                if (s.pal != 0) sec.ceilingheight = s.z;
            } else {
                st.temp[1] = sec.floorheight;
                if (s.pal != 0) sec.floorheight = s.z;
            }
            s.hitag = int16_t(s.hitag * 4);
            break;
        case 19:
            s.parent = -1;
            break;
        case 20: {
            // Finds the two walls whose first points lie closest to the sprite in a single pass. A
            // new best pushes the old one down to second: distances 500, 300, 400 end with the
            // second wall as best and the third as second. An equal distance does not displace the
            // earlier wall, and with one valid wall second stays -1.
            int32_t best = -1, second = -1, bestd = 0, secondd = 0;
            for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallsinsector; w++) {
                if (!validwall(w)) continue;
                int32_t d = ApproxDistance2D(walls[w].x - s.x, walls[w].y - s.y);
                if (best < 0 || d < bestd) {
                    second = best, secondd = bestd;
                    best = w, bestd = d;
                } else if (second < 0 || d < secondd) {
                    second = w, secondd = d;
                }
            }
            st.temp[1] = best;
            st.temp[2] = second;
            break;
        }
        case 24:
            s.vely = int16_t(2 * sec.usertag);
            break;
        case 25:
            // Remembers the original ceiling before it is moved to the sprite's height, as nothing
            // else keeps it.
            st.temp[3] = sec.ceilingheight;
            st.temp[4] = 1;
            sec.ceilingheight = s.z;
            addinterpolation(&sec.ceilingheight);
            break;
        case 27:
            // The marker a recording shows at each demo camera is the drawing's
            // (game/playerview.cpp): whether this machine records is no part
            // of the world.
            resetspriteview(c.i);
            break;
        case 28:
            st.temp[5] = 65;
            break;
        case 31:
            // Keeps the mapped floor height, then starts the floor at the sprite unless the angle
            // is 1536, in which case it stays where it is. Lotag 32 does the same with the ceiling
            // and also keeps its hitag.
            st.temp[1] = sec.floorheight;
            if (s.ang != 1536) sec.floorheight = s.z;
            tagsectorwalls(c);
            addinterpolation(&sec.floorheight);
            break;
        case 32:
            st.temp[1] = sec.ceilingheight;
            st.temp[2] = s.hitag;
            if (s.ang != 1536) sec.ceilingheight = s.z;
            tagsectorwalls(c);
            addinterpolation(&sec.ceilingheight);
            break;
        case 35:
            sec.ceilingheight = s.z;
            break;
        default:
            break;
    }

    // Lotags 6, 14 and 30 interpolate only with fewer than two networked players, while the first
    // group does so regardless.
    switch (lotag) {
        case 0: case 1: case 5: case 11: case 15: case 16: case 26:
            addsectorinterpolation(c.i);
            break;
        case 6: case 14: {
            // The sector's sound result is kept in lastseenx, which an effector uses for this
            // instead of its usual purpose; -1 is replaced by 75.
            int32_t sound = playsectorsound(s.sector, c.i);
            st.lastseenx = sound == -1 ? 75 : sound;
            if (networkplayers < 2) addsectorinterpolation(c.i);
            break;
        }
        case 30:
            if (networkplayers < 2) addsectorinterpolation(c.i);
            break;
        default:
            break;
    }
    bool viewonly = lotag == 40 || lotag == 41 || lotag == 43 || lotag == 44 || lotag == 45;
    // The list move comes last and covers every lotag that got this far. Lotags 40, 41 and 43 to
    // 45 go to the list for view effects, the others to the ordinary effector list.
    tolist(c, viewonly ? STAT_VIEWEFFECTOR : STAT_EFFECTOR);
    return true;
}

// Cranes take three moving-sector slots: their own spot, the pole's spot,
// and their z with the pole's sprite (-1 without a pole).
bool setupcrane(context& c) {
    // Changes the tile to 1224, hangs the crane 12288 units below the ceiling, reserves its slots
    // and then takes hold of the pole with the same hitag.
    spriterecord& s = c.s;
    s.cstat |= 0x141;
    s.picnum = 1224;
    if (c.validsector()) s.z = c.sector().ceilingheight + 12288;
    int32_t n = movingsectorpointcount;
    // Slot n + 2 is the last one written, so that is the one to test. Nothing has been reserved
    // yet at this point, so a failure leaves the count unchanged.
    if (n + 2 >= MAXMOVINGSECTORPOINTS) {
        fatal("Too many moving sectors at (%" PRId32 ",%" PRId32 ").\n", s.x, s.y);
        return false;
    }
    // The base slot: the crane's own spot is at temp[4], the pole's spot one further, and the
    // height with the pole's sprite number two further.
    c.st.temp[4] = n;
    movingsectorpointx[n] = s.x;
    movingsectorpointy[n] = s.y;
    movingsectorpointx[n + 2] = s.z;
    int32_t pole = -1;
    // Searches only the STAT_DEFAULT list, so the pole must still be on it when the crane is set
    // up. Tile 1221 has no row in setuptable, so no row moves it away. The first match in list
    // order wins.
    for (int32_t j = firstinstatus[STAT_DEFAULT]; j >= 0; j = nextinstatus[j]) {
        if (sprites[j].picnum == 1221 && sprites[j].hitag == s.hitag) {
            pole = j;
            break;
        }
    }
    if (pole >= 0) {
        spriterecord& p = sprites[pole];
        movingsectorpointy[n + 2] = pole;
        // The pole's sector and position must be read before placesprite moves it onto the crane;
        // afterwards the mapped spot exists only in temp[1] and slot n + 1.
        c.st.temp[1] = p.sector;
        movingsectorpointx[n + 1] = p.x;
        movingsectorpointy[n + 1] = p.y;
        p.scalex = 48;
        p.scaley = 128;
        p.shade = s.shade;
        placesprite(pole, s.x, s.y, s.z);
    } else {
        // Without a pole the crane's own sector and position stand in, so slot n + 1 and temp[1]
        // are filled in either case.
        movingsectorpointy[n + 2] = -1;
        c.st.temp[1] = s.sector;
        movingsectorpointx[n + 1] = s.x;
        movingsectorpointy[n + 1] = s.y;
    }
    // Claims all three slots at once, after they have been filled, so the next mover starts behind
    // them.
    movingsectorpointcount = n + 3;
    s.parent = -1;
    s.usertag = 8;
    tolist(c, STAT_STATIC);
    return true;
}

// Enemies with a fixed set-up.
constexpr int16_t stayputenemies[] = {1682, 1821, 1921, 2001, 2045, 2121, 2631, 4741};
// These tiles get pal 22 in setupenemy, but only where the pal is still 0, so a colour set in the
// map is kept.
constexpr int16_t paintedenemies[] = {1680, 1681, 1682, 1715, 1725, 1741, 1742, 1744};
// For these tiles the pal decides the size, so setupenemy has to settle the pal before it picks
// scale and clipdist.
constexpr int16_t bigenemies[] = {2630, 2631, 2710, 2760, 4740, 4741};

bool setupenemy(context& c) {
    spriterecord& s = c.s;
    // Stores the starting sector for the tiles that are to stay put; for other tiles the field is
    // not touched here.
    if (inlist(stayputenemies, s.picnum)) c.st.stayputsector = s.sector;
    if (s.picnum == 2370) s.usertag = 1;
    if (s.pal == 0 && inlist(paintedenemies, s.picnum)) s.pal = 22;
    if (inlist(bigenemies, s.picnum)) {
        // An enemy that comes from a tile 9 spawner takes over its pal, and must do so before the
        // size test: any pal other than 0 gives scale 40 and clipdist 80, pal 0 gives scale 80 and
        // clipdist 164.
        if (c.spawned() && c.spawner().picnum == 9) s.pal = c.spawner().pal;
        if (s.pal != 0) {
            setsize(c, 40, 40);
            s.clipdist = 80;
        } else {
            setsize(c, 80, 80);
            s.clipdist = 164;
        }
    } else if (s.picnum == 1550) {
        setsize(c, 60, 60);
        s.clipdist = 40;
    } else {
        setsize(c, 40, 40);
        s.clipdist = 80;
    }
    // Must stand before skillrule: with the lotag at 0 a spawned enemy passes at every skill from
    // 0 up, so only enemies placed in the map are filtered.
    if (c.spawned()) s.lotag = 0;
    if (skillrule(c)) return true;
    if (gamesettings.monstersoff) {
        turnoff(c);
        return true;
    }
    applyactorgravity(c.i);
    // Tile 1267 is the exception: it gets its own size, a random heading and cstat 0, while the
    // others gain the 0x101 bits.
    if (s.picnum == 1267) {
        setsize(c, 48, 48);
        s.ang = int16_t(enginerandom() & 2047);
        s.cstat = 0;
    } else {
        s.cstat |= 0x101;
    }
    if (s.picnum == 2420) s.cstat |= 0x80;
    // Spawned enemies start awake, with the sleep timer at 0, their wake sound and a place on the
    // actor list. Those from the map wait on the dormant list.
    if (c.spawned()) {
        c.st.sleeptimer = 0;
        playwakesound(c.i);
        tolist(c, STAT_ACTOR);
    } else {
        tolist(c, STAT_DORMANT);
    }
    if (s.picnum == 2360) s.velz = 0;
    return true;
}

// Actors of the game script without a row of their own.
bool setupscripted(context& c) {
    // Bits 1 and 2 of the tile's kind pick the enemy path, which obeys the no-monsters setting;
    // the rest become plain actors. The size test before it comes too early to bring back an
    // object that is turned off.
    spriterecord& s = c.s;
    if (!c.spawned() && skillrule(c)) return true;
    // If either scale is 0 both become 1, so 0 by 40 ends up as 1 by 1. A size with both values
    // set is kept.
    if (s.scalex == 0 || s.scaley == 0) setsize(c, 1, 1);
    uint8_t kind = actorkinds[s.picnum];
    // Either bit makes an enemy, and bit 2 also records the sector it is to stay in: kind 1 gives
    // a free enemy, kind 2 one that stays put.
    if (kind & 3) {
        if (gamesettings.monstersoff) {
            turnoff(c);
            return true;
        }
        applyactorgravity(c.i);
        if (kind & 2) c.st.stayputsector = s.sector;
        s.clipdist = 80;
        if (c.spawned()) {
            // As in setupenemy, a tile 9 spawner passes on its pal. Here the colour also goes into
            // savedpal, so both fields agree from the start.
            if (c.spawner().picnum == 9) {
                s.pal = c.spawner().pal;
                c.st.savedpal = s.pal;
            }
            tolist(c, STAT_ACTOR);
        } else {
            tolist(c, STAT_DORMANT);
        }
    } else {
        // An actor that is no enemy is its own parent and goes to the actor list directly, even
        // when it was placed in the map.
        s.clipdist = 40;
        s.parent = int16_t(c.i);
        tolist(c, STAT_ACTOR);
    }
    c.st.sleeptimer = 0;
    if (c.spawned()) s.ang = c.spawner().ang;
    return true;
}

// The common tail of the dormant pickups 26, 578, 1088 and 1960.
void dormantpickup(context& c) {
    // The early return matters: a sprite that palrule turned off is already on STAT_EFFECT, and
    // the list move below would make it dormant instead.
    c.s.cstat |= 0x101;
    if (palrule(c)) return;
    c.s.shade = -17;
    tolist(c, STAT_DORMANT);
}

// The tail of the breakables 546-549 and 916 from the pal rule on.
void breakabletail(context& c) {
    // Callers must have set cstat and usertag by now, since the small push at the end already
    // moves the sprite with them.
    if (palrule(c)) return;
    c.s.parent = int16_t(c.i);
    tolist(c, STAT_STATIC);
    c.s.velx = 8;
    pushed(c);
}

void heavyobject(context& c) {
    spriterecord& s = c.s;
    // Only spawned objects get a fixed size; those from the map keep the size given there.
    if (c.spawned()) setsize(c, 32, 32);
    s.clipdist = 72;
    applyactorgravity(c.i);
    s.parent = int16_t(c.spawned() ? c.parent : c.i);
    // Without monsters the object is left on its current list with its current cstat. It is not
    // turned off, unlike the enemies.
    if (gamesettings.monstersoff) return;
    // The random bit makes cstat 0x101 or 0x105, which gives the objects some variety.
    s.cstat = uint16_t(0x101 | (enginerandom() & 4));
    tolist(c, STAT_DORMANT);
}

// From "shade" on: the tail shared by 1261 and 1630.
void tile1630tail(context& c) {
    // Needs a spawner because it copies the spawner's angle; both callers return early without
    // one. It replaces cstat and shade whole, so callers set only size and height beforehand.
    spriterecord& s = c.s;
    s.shade = -127;
    s.cstat = 0x82;
    s.ang = c.spawner().ang;
    s.velx = 128;
    tolist(c, STAT_EFFECT);
    pushed(c);
    placesprite(c.i, s.x, s.y, s.z);
}

bool setuprow(context& c, setup kind) {
    // Each case finishes its own sprite and returns. True also covers sprites that were turned
    // off; false comes from an effector that returns early, a crane without slots, and tile 1960
    // above the current skill.
    spriterecord& s = c.s;
    spritestate& st = c.st;
    bool spawned = c.spawned();
    switch (kind) {
        case setup::effector: return setupeffector(c);
        case setup::activator:
            s.cstat = 0x8000;
            // Only tile 4 marks its sector, with an added bit: lotag 20 becomes 16404. Tile 2
            // leaves the sector alone.
            if (s.picnum == 4 && c.validsector()) c.sector().lotag = int16_t(c.sector().lotag | 0x4000);
            tolist(c, STAT_ACTIVATOR);
            return true;
        case setup::pressureplate:
            if (c.validsector()) {
                // Saves the floor height, then moves the floor to the plate, except in sectors
                // with lotag 1 or 2. This runs before the pal test below, so it applies whether or
                // not the plate stays.
                st.temp[2] = c.sector().floorheight;
                if (c.sector().lotag != 1 && c.sector().lotag != 2) c.sector().floorheight = s.z;
            }
            // The reverse of palrule: a plate with a pal goes off when there is more than one
            // player. The pal is not cleared if it stays.
            if (s.pal != 0 && gamesettings.playercount > 1) {
                turnoff(c);
                return true;
            }
            s.cstat |= 0x8000;
            tolist(c, STAT_STATIC);
            return true;
        case setup::soundsprite:
            if (s.picnum == 9) s.usertag = 53;
            // Only pal 1 removes the sprite in single player, so palrule does not fit here: it
            // would react to every pal and clear it. That would cost tile 9 the colour it hands to
            // the enemies it spawns.
            if (gamesettings.playercount < 2 && s.pal == 1) {
                turnoff(c);
                return true;
            }
            s.cstat = 0x8000;
            tolist(c, STAT_AMBIENT);
            resetspriteview(c.i);
            return true;
        case setup::locator:
            s.cstat |= 0x8000;
            tolist(c, STAT_LOCATOR);
            return true;
        case setup::masterswitch:
            // Tiles other than 8 keep their size in temp[0] and temp[1] and stay as drawn; tile 8
            // gets the 0x8000 bit instead.
            if (s.picnum != 8) {
                st.temp[0] = s.scalex;
                st.temp[1] = s.scaley;
            } else {
                s.cstat |= 0x8000;
            }
            s.vely = 0;
            tolist(c, STAT_STATIC);
            return true;
        case setup::off: turnoff(c); return true;
        case setup::item:
            // A spawned item starts 8192 units higher with an upward velz of -1024, so it pops out
            // of its spawner. One from the map becomes its own parent.
            if (spawned) {
                s.z -= 8192;
                s.velz = -1024;
                pushed(c);
                s.cstat = uint16_t(enginerandom() & 4);
            } else {
                s.parent = int16_t(c.i);
                s.cstat = 0;
            }
            if (palrule(c) || skillrule(c)) return true;
            [[fallthrough]];
        // Tile 60 enters here directly and so skips the pal and skill rules. It has its own rule
        // below: with several players it stays only in game type 1.
        case setup::itemtail:
            if (s.picnum == 100) s.cstat |= 0x80;
            if (s.picnum == 60 && gamesettings.playercount > 1 && gamesettings.gametype != 1) {
                turnoff(c);
                return true;
            }
            if (s.picnum == 40)
                setsize(c, 16, 16);
            else
                setsize(c, 32, 32);
            s.shade = -17;
            // A spawned item has to move at once and goes to the actor list. One from the map
            // waits on the dormant list and is given gravity here.
            if (spawned) {
                tolist(c, STAT_ACTOR);
            } else {
                tolist(c, STAT_DORMANT);
                applyactorgravity(c.i);
            }
            return true;
        case setup::tile26:
            s.parent = int16_t(spawned ? c.parent : c.i);
            setsize(c, 9, 9);
            s.vely = 4;
            dormantpickup(c);
            return true;
        case setup::list5: tolist(c, STAT_EFFECT); return true;
        case setup::light160:
            s.shade = -12;
            s.cstat |= 0x101;
            tolist(c, STAT_STATIC);
            return true;
        case setup::solidprop:
            // Keeps only the 0x3c bits of the mapped cstat and adds bit 1: 0x145 becomes 0x05.
            s.cstat = uint16_t((s.cstat & 0x3c) | 1);
            if (s.status != STAT_DEFAULT && s.status != MAXSTATUS) tolist(c, STAT_DEFAULT);
            return true;
        case setup::clipprop:
            s.clipdist = 32;
            s.cstat |= 0x101;
            tolist(c, STAT_DEFAULT);
            return true;
        case setup::list0: tolist(c, STAT_DEFAULT); return true;
        case setup::selfowned:
            s.parent = int16_t(c.i);
            s.lotag = 1;
            s.usertag = 1;
            tolist(c, STAT_STATIC);
            return true;
        case setup::breakable:
            s.usertag = 1;
            // A cstat that already has one of the 0x30 bits gets only bit 1 added; otherwise 0x10
            // comes with it, so one of those bits is set in either case.
            if (s.cstat & 0x30)
                s.cstat |= 1;
            else
                s.cstat |= 0x11;
            breakabletail(c);
            return true;
        case setup::breakable916:
            s.cstat = 0x101;
            s.usertag = int16_t(4 * impactdamage);
            breakabletail(c);
            return true;
        case setup::footprint: {
            // Only spawned footprints are tested and turned. A failure at the first three corners
            // shrinks the print but leaves its list; one at the fourth turns it off.
            if (spawned) {
                int32_t failed = cornerprobes(c, 84);
                if (failed >= 1 && failed <= 3) {
                    setsize(c, 0, 0);
                    return true;
                }
                if (failed == 4) {
                    turnoff(c);
                    return true;
                }
                s.cstat = 32;
                int32_t p = spriteplayer(c.parent);
                // Bit 1 of the player's footprint value sets cstat bit 4, so prints from odd and
                // even values differ.
                if (p >= 0 && (gameplayers[p].footprints & 1)) s.cstat |= 4;
                s.ang = c.spawner().ang;
            }
            if (c.validsector()) {
                // Laid on the stored floor height, which suits the corner test that compared the
                // same value. In sectors with lotag 1 or 2 the print keeps the size it came with.
                s.z = c.sector().floorheight;
                if (c.sector().lotag != 1 && c.sector().lotag != 2) setsize(c, 32, 32);
            }
            limitspentsprites(c.i);
            tolist(c, STAT_EFFECT);
            return true;
        }
        case setup::list5solid:
            s.cstat |= 0x101;
            tolist(c, STAT_EFFECT);
            return true;
        case setup::pickup554:
        case setup::pickup621:
            s.usertag = 1;
            s.cstat = blockingpickups ? 257 : 0;
            if (palrule(c)) return true;
            // Tiles 621 to 625 all turn into 621 and become active; tile 554 keeps its tile and
            // its list.
            if (kind == setup::pickup621) {
                s.picnum = 621;
                tolist(c, STAT_ACTOR);
            }
            return true;
        case setup::tile563:
            s.lotag = 1;
            [[fallthrough]];
        case setup::static908:
            s.usertag = 1;
            s.cstat = 0x101;
            tolist(c, STAT_STATIC);
            return true;
        case setup::nonblocking:
            s.cstat &= uint16_t(~0x101);
            tolist(c, STAT_DEFAULT);
            return true;
        case setup::clipself:
            s.clipdist = 8;
            s.lotag = 1;
            s.cstat |= 0x101;
            s.parent = int16_t(c.i);
            return true;
        case setup::dormant578:
            s.usertag = int16_t(impactdamage);
            dormantpickup(c);
            return true;
        case setup::hitagspeed:
            // The hitag moves to vely and is then set to -1, so the copy must come first. Tile
            // 1324 enters at the next case and keeps its hitag.
            s.vely = s.hitag;
            s.hitag = -1;
            if (s.picnum == 1294) s.usertag = int16_t(s.usertag * 2);
            [[fallthrough]];
        case setup::dormant1324:
            s.clipdist = 32;
            s.cstat |= 0x101;
            tolist(c, STAT_DORMANT);
            return true;
        case setup::tile901:
            s.clipdist = 8;
            s.cstat = 0x100;
            tolist(c, STAT_DORMANT);
            return true;
        case setup::tile660:
            if (spawned) {
                // A spawner on another list changes only the common size and list below; height,
                // colour and heading stay as they came.
                if (c.spawner().status == STAT_PLAYER || c.spawner().status == STAT_ACTOR) {
                    s.shade = 32;
                    if (c.spawner().pal != 1) {
                        s.z -= 4608;
                        s.pal = 2;
                    } else {
                        s.z -= 3328;
                    }
                    // An invalid master player falls back to player 0, so the array access below
                    // stays in range.
                    int32_t m = masterplayer >= 0 && masterplayer < MAXPLAYERS ? masterplayer : 0;
                    s.ang = int16_t(vectorangle(gameplayers[m].x - s.x, gameplayers[m].y - s.y));
                    // The speed lies between 17 and 48, since the random part is 0 to 31.
                    s.velx = int16_t(48 - (enginerandom() & 31));
                    pushed(c);
                }
            } else {
                s.z += 1024;
                // Stored after the shift by 1024, so temp[0] holds the resting height; temp[1] is
                // a random value from 0 to 127, which keeps neighbouring sprites out of step.
                st.temp[0] = s.z;
                st.temp[1] = enginerandom() & 127;
            }
            setsize(c, 24, 24);
            tolist(c, STAT_STATIC);
            return true;
        case setup::bubble:
            if (spawned && c.spawner().picnum == PLAYERTILE) s.z -= 4096;
            if (spawned) s.ang = c.spawner().ang;
            setsize(c, 4, 4);
            tolist(c, STAT_EFFECT);
            return true;
        case setup::bubblemaker:
            if (s.hitag != 0) {
                OSD_Print("WARNING: WATERBUBBLEMAKER %d @ %d,%d with hitag!=0. Applying fixup.\n", int(c.i),
                          int(s.x), int(s.y));
                s.hitag = 0;
            }
            s.cstat |= 0x8000;
            tolist(c, STAT_STATIC);
            return true;
        case setup::enemy675:
            if (gamesettings.monstersoff) {
                turnoff(c);
                return true;
            }
            s.clipdist = 24;
            s.cstat = uint16_t(0x101 | (enginerandom() & 4));
            tolist(c, STAT_DORMANT);
            return true;
        case setup::tile762:
            s.vely = s.hitag;
            tolist(c, STAT_ACTOR);
            return true;
        case setup::heavyobjectreset:
            s.usertag = 0;
            [[fallthrough]];
        case setup::heavyobject: heavyobject(c); return true;
        case setup::tile921:
            s.shade = -16;
            tolist(c, STAT_STATIC);
            return true;
        case setup::tile940:
            s.parent = int16_t(c.i);
            s.cstat |= 0x101;
            setsize(c, 24, 24);
            s.shade = -127;
            s.usertag = int16_t(4 * impactdamage);
            tolist(c, STAT_DORMANT);
            return true;
        case setup::bullethole:
            setsize(c, 3, 3);
            // The random part is 0, 4, 8 or 12, so cstat becomes 16, 20, 24 or 28 and holes do not
            // all look alike.
            s.cstat = uint16_t(16 + (enginerandom() & 12));
            limitspentsprites(c.i);
            tolist(c, STAT_EFFECT);
            return true;
        case setup::palonly: palrule(c); return true;
        case setup::tile1020:
            st.temp[0] = s.x;
            st.temp[1] = s.y;
            return true;
        case setup::tile1069:
            s.lotag = 9999;
            tolist(c, STAT_STATIC);
            return true;
        case setup::tile1079:
            s.shade = -16;
            // The mapped width chooses the form, so it is read before setsize clears it: 8 or less
            // gives a sprite of size 0, anything wider a solid one with cstat 0x101.
            if (s.scalex <= 8) {
                s.cstat = 0x8000;
                setsize(c, 0, 0);
            } else {
                s.cstat = 0x101;
            }
            s.usertag = int16_t(4 * impactdamage);
            s.parent = int16_t(c.i);
            tolist(c, STAT_STATIC);
            return true;
        case setup::crane: return setupcrane(c);
        case setup::splat: {
            // Stricter than the footprint: a failure at any of the four corners, here 108 units
            // out, turns the splat off.
            if (cornerprobes(c, 108) != 0) {
                turnoff(c);
                return true;
            }
            if (c.validsector() && c.sector().lotag == 1) {
                tolist(c, STAT_EFFECT);
                return true;
            }
            // The colour follows the spawner, and the tests run in order: pal 1 wins over the tile
            // tests. A spawner of tile 990 with pal 0 gives pal 0 and shade 127; with pal 1 the
            // splat gets pal 1, still with shade 127.
            if (spawned && s.picnum != 4389) {
                const spriterecord& p = c.spawner();
                if (p.pal == 1)
                    s.pal = 1;
                else if (p.pal == 6 || p.picnum == 1227 || p.picnum == 990)
                    s.pal = 0;
                else if (p.picnum == 2200)
                    s.pal = 7;
                else
                    s.pal = 2;
                if (p.picnum == 990) s.shade = 127;
            }
            s.cstat |= 0x20;
            if (spawned) setsize(c, 1, 1);
            tolist(c, STAT_EFFECT);
            return true;
        }
        case setup::tile2200:
            if (spawned) setsize(c, 1, 1);
            tolist(c, STAT_EFFECT);
            return true;
        case setup::scattered:
            setsize(c, 8, 8);
            st.temp[0] = enginerandom() & 2047;
            s.cstat = uint16_t(enginerandom() & 12);
            s.ang = int16_t(enginerandom() & 2047);
            tolist(c, STAT_EFFECT);
            return true;
        case setup::tile1250:
            if (spawned) {
                s.ang = c.spawner().ang;
                s.cstat = 0x92;
                setsize(c, 1, 1);
                s.velx = -8;
                pushed(c);
            }
            tolist(c, STAT_STATIC);
            return true;
        case setup::list6: tolist(c, STAT_STATIC); return true;
        case setup::tile1261:
            // Without a spawner the sprite is left exactly as it is, because the floor height and
            // the shared tail both read the spawner.
            if (!spawned) return true;
            setsize(c, 31, 1);
            s.z = spritestates[c.parent].floorz - 10240;
            tile1630tail(c);
            return true;
        case setup::tile1630: {
            if (!spawned) return true;
            const spriterecord& p = c.spawner();
            // The spawner decides the size: 8 by 8 from a projectile, 48 by 64 and 8192 units
            // higher from a player or an enemy. Any other spawner leaves size and height alone.
            if (p.status == STAT_PROJECTILE) {
                setsize(c, 8, 8);
            } else if (p.status == STAT_PLAYER || isenemysprite(c.parent)) {
                setsize(c, 48, 64);
                s.z -= 8192;
            }
            tile1630tail(c);
            return true;
        }
        case setup::tile1272:
            s.ang = int16_t(enginerandom() & 2047);
            setsize(c, 24, 24);
            tolist(c, STAT_STATIC);
            return true;
        case setup::tile1518:
            // Copies the look of the player it came from, then falls into the next case for speed
            // and cstat, so nothing set here may depend on cstat.
            if (spawned && c.spawner().picnum == PLAYERTILE) {
                setsize(c, c.spawner().scalex, c.spawner().scaley);
                s.shade = c.spawner().shade;
                int32_t p = spriteplayer(c.parent);
                if (p >= 0) s.pal = gameplayers[p].playerpal;
            }
            [[fallthrough]];
        case setup::tile1346:
            s.cstat = 0;
            s.usertag = 1;
            s.velx = 292;
            s.velz = 360;
            s.clipdist = 128;
            s.cstat |= 0x101;
            tolist(c, STAT_ACTOR);
            return true;
        case setup::tile1353:
            s.usertag = 20;
            s.cstat |= 0x101;
            tolist(c, STAT_DORMANT);
            return true;
        case setup::smoke:
            if (spawned) {
                s.ang = c.spawner().ang;
                s.shade = -64;
                s.cstat = uint16_t(0x80 | (enginerandom() & 4));
            }
            // Tile 1360 matches none of these and keeps its size. For 1890 and 2219 the darker or
            // lighter shade set above is replaced by -127.
            if (s.picnum == 1890 || s.picnum == 2219) {
                setsize(c, 48, 48);
                s.cstat |= 0x80;
                s.shade = -127;
            } else if (s.picnum == 1656) {
                setsize(c, 32, 32);
            } else if (s.picnum == 2329) {
                setsize(c, 24, 24);
            } else if (s.picnum == 2270 || s.picnum == 2310) {
                setsize(c, 4, 4);
            }
            if (spawned && c.validsector()) {
                // Keeps spawned smoke at least 3072 units above the floor, slope included: over a
                // floor at 0 a z of 0 becomes -3072, while -5000 stays.
                int32_t floor = floorheightat(s.sector, s.x, s.y) - 3072;
                if (s.z > floor) s.z = floor;
            }
            tolist(c, STAT_EFFECT);
            return true;
        case setup::splash: {
            if (spawned) {
                const spriterecord& p = c.spawner();
                placesprite(c.i, p.x, p.y, p.z);
                // Spawned splashes measure 8 to 15, those from the map 16 to 31. One draw serves
                // both directions, so the splash keeps its proportions.
                int32_t size = 8 + (enginerandom() & 7);
                setsize(c, size, size);
            } else {
                int32_t size = 16 + (enginerandom() & 15);
                setsize(c, size, size);
            }
            s.cstat |= 0x80;
            s.shade = -16;
            if (c.validsector()) {
                const sectorrecord& sec = c.sector();
                // With sector lotag 2 the splash hangs 4096 units below the ceiling with cstat bit
                // 8 added; with lotag 1 it lies on the floor. Both apply to spawned splashes only.
                if (spawned && sec.lotag == 2) {
                    s.z = ceilingheightat(s.sector, s.x, s.y) + 4096;
                    s.cstat |= 8;
                } else if (spawned && sec.lotag == 1) {
                    s.z = floorheightat(s.sector, s.x, s.y);
                }
                if (sec.floorpic == 200 || sec.ceilingpic == 200) s.pal = 7;
            }
            tolist(c, STAT_EFFECT);
            return true;
        }
        case setup::playerbody: {
            setsize(c, 0, 0);
            // Game type 2 counts as 0, so sprites with lotag 0 serve both types. With fewer than
            // two players, or a different lotag, the sprite goes to STAT_EFFECT instead.
            int32_t type = gamesettings.gametype == 2 ? 0 : gamesettings.gametype;
            if (gamesettings.playercount >= 2 && s.lotag == type)
                tolist(c, STAT_PLAYER);
            else
                tolist(c, STAT_EFFECT);
            return true;
        }
        case setup::follower:
            if (spawned) {
                setsize(c, c.spawner().scalex, c.spawner().scaley);
                s.velz = 128;
                if (!(c.validsector() && c.sector().lotag == 2)) s.cstat |= 0x8000;
            }
            tolist(c, STAT_FOLLOWER);
            return true;
        case setup::tile1620:
            s.z -= 6656;
            setsize(c, 16, 16);
            if (spawned && c.spawner().pal == 6) s.pal = 6;
            tolist(c, STAT_EFFECT);
            return true;
        case setup::tile1647:
            if (spawned) {
                s.ang = c.spawner().ang;
                s.z -= 9728;
                // The sprites scatter both ways: velz runs from -255 to 256 and velx from -63 to
                // 64.
                s.velz = int16_t(256 - (enginerandom() & 511));
                s.velx = int16_t(64 - (enginerandom() & 127));
            }
            tolist(c, STAT_PROJECTILE);
            return true;
        case setup::enemy1960:
            // Written out instead of calling skillrule because this case returns false, while the
            // no-monsters case below returns true.
            if (s.lotag > gamesettings.skill) {
                turnoff(c);
                return false;
            }
            st.temp[5] = 0;
            if (gamesettings.monstersoff) {
                turnoff(c);
                return true;
            }
            s.usertag = 130;
            dormantpickup(c);
            return true;
        case setup::shard:
            s.cstat |= 0x10;
            s.z -= 4096;
            // Width and height are drawn separately, each from 7 to 14, so shards differ in shape
            // as well as size.
            s.scalex = uint8_t(7 + (enginerandom() & 7));
            s.scaley = uint8_t(7 + (enginerandom() & 7));
            if (spawned && c.spawner().pal == 6) s.pal = 6;
            limitspentsprites(c.i);
            tolist(c, STAT_EFFECT);
            return true;
        case setup::tile2300:
            s.shade = -12;
            if (spawned) {
                if (c.spawner().picnum == 1227) s.pal = 8;
                limitspentsprites(c.i);
            }
            tolist(c, STAT_ACTOR);
            // Has to run before the size is worked out, as the next line reads this sprite's
            // floorz and ceilingz.
            probeactorfloorceiling(c.i);
            // The height follows the gap between floor and ceiling and the width shrinks as it
            // grows: a gap of 16384 gives a height of 32 and a width of 25 - 16 = 9.
            s.scaley = uint8_t((st.floorz - st.ceilingz) >> 9);
            s.scalex = uint8_t(25 - (s.scaley >> 1));
            s.cstat |= uint16_t(enginerandom() & 4);
            return true;
        case setup::list6dark:
            s.shade = -127;
            tolist(c, STAT_STATIC);
            return true;
        case setup::tile2380:
            setsize(c, 24, 24);
            tolist(c, STAT_STATIC);
            return true;
        case setup::casing: {
            if (!spawned) return true;
            const spriterecord& p = c.spawner();
            int32_t base;
            int32_t player = spriteplayer(c.parent);
            if (player >= 0) {
                const gameplayer& pl = gameplayers[player];
                // The heading varies from 55 below the player's angle to 8 above it.
                base = pl.ang - (enginerandom() & 63) + 8;
                st.temp[0] = enginerandom() & 1;
                // Ties the height to the player's view, 16 units for each step of horizon. With z
                // 0, a horizon sum of 100 and no bob, tile 2533 comes out at -1600 + 2368 = 768.
                s.z = pl.z - 16 * (pl.horizon + pl.horizonoffset) + pl.bobheight + (s.picnum == 2535 ? 3136 : 2368);
                s.velz = int16_t(-(enginerandom() & 255));
            } else {
                s.z = p.z - 8960;
                base = s.ang;
            }
            s.x = p.x + (cosine(base) >> 7);
            s.y = p.y + (sine(base) >> 7);
            s.shade = -8;
            // Turned a quarter circle from the base angle, the mask keeping it within 0 to 2047:
            // base 100 gives 1636.
            s.ang = int16_t((base - 512) & 2047);
            s.velx = 20;
            setsize(c, 4, 4);
            tolist(c, STAT_EFFECT);
            return true;
        }
        case setup::tile2566:
            if (skillrule(c)) return true;
            setsize(c, 4, 5);
            s.velx = 16;
            s.parent = int16_t(c.i);
            s.hitag = int16_t(c.i);
            pushed(c);
            st.temp[0] = 17;
            st.temp[2] = 0;
            // Keeps the angle for its offspring: tile 2567 reads temp[5] of its spawner to work
            // out its own angle.
            st.temp[5] = s.ang;
            tolist(c, STAT_DORMANT);
            return true;
        case setup::tile2567: {
            setsize(c, 32, 6);
            // objectmode counts only under script version 14; other versions behave as mode 0.
            // Modes outside 0 to 2 shrink the sprite to nothing but still let it join its list.
            int32_t mode = scriptversion == 14 ? objectmode : 0;
            if (mode == 1)
                s.cstat = 18;
            else if (mode == 0 || mode == 2)
                s.cstat = 16;
            else
                setsize(c, 0, 0);
            // A quarter turn from the spawner's stored angle: 1800 gives 2312, which the mask
            // brings back to 264.
            if (spawned) s.ang = int16_t((512 + spritestates[c.parent].temp[5]) & 2047);
            tolist(c, STAT_EFFECT);
            return true;
        }
        case setup::tile2590:
            if (spawned) {
                setsize(c, 1, 1);
                tolist(c, STAT_EFFECT);
            } else {
                s.cstat = 0x8000;
                tolist(c, STAT_DORMANT);
            }
            return true;
        case setup::tile3190:
            setsize(c, 24, 24);
            if (spawned) s.z = spritestates[c.parent].floorz;
            tolist(c, STAT_ACTOR);
            return true;
        case setup::tile3400:
            s.clipdist = 128;
            s.cstat |= 0x101;
            tolist(c, STAT_ACTOR);
            return true;
        case setup::tile3999:
            // Under script version 14 tile 3999 is left alone; otherwise it is set up like tile
            // 4095.
            if (scriptversion == 14) return true;
            [[fallthrough]];
        case setup::tile4095:
            // This set-up copies the spawner's size and tile number, so a sprite placed in the map
            // has nothing to copy and is turned off.
            if (!spawned) {
                turnoff(c);
                return true;
            }
            setsize(c, c.spawner().scalex, c.spawner().scaley);
            st.temp[1] = c.spawner().picnum;
            tolist(c, STAT_EFFECT);
            return true;
        case setup::actor4359:
            s.cstat |= 0x101;
            s.usertag = 1;
            tolist(c, STAT_ACTOR);
            return true;
        case setup::tile4890:
            // Clears the 0x101 bits and sets 0x8000, leaving the other cstat bits and the list as
            // they were.
            s.cstat = uint16_t((s.cstat & ~0x101) | 0x8000);
            return true;
        case setup::list1: tolist(c, STAT_ACTOR); return true;
        case setup::enemy: return setupenemy(c);
    }
    return true;
}

}  // namespace

// Looks for a table row first and asks for a script header only without one, so a row wins over
// the script. The header's contents are not read, only whether there is one. A spawner no longer
// in use is treated as none, which keeps the cases from reading a freed sprite. A tile with
// neither row nor script is left unchanged and gives true.
bool runtilesetup(int32_t i, int32_t parent) {
    if (!spriteinuse(i)) return false;
    if (parent >= 0 && !spriteinuse(parent)) parent = -1;
    context c{i, parent, sprites[i], spritestates[i]};
    setup kind;
    if (findrow(c.s.picnum, &kind)) return setuprow(c, kind);
    int32_t header[4];
    if (actorheader(c.s.picnum, header)) return setupscripted(c);
    return true;
}
