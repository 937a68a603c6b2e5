// Weapon firing: instant hits traced along a ray with their impacts, holes
// and puffs, the kick, blood on walls, wall mines, the projectiles the
// projectile mover flies, and the ray probes used for aiming.
#include "world/players.h"

#include <climits>
#include <cstdlib>

#include "engine/clipmove.h"
#include "engine/fixedpoint.h"
#include "engine/palette.h"
#include "engine/geometry.h"
#include "engine/tiles.h"
#include "engine/trace.h"
#include "engine/world.h"
#include "game/gamesound.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "world/hitreact.h"
#include "world/motion.h"
#include "world/spawn.h"
#include "world/switches.h"
#include "world/worldutil.h"

int16_t bodyscriptplayer = 0;

using namespace worldutil;

namespace {

// The mask for rays cast by the firing functions; the level probes further down use CLIPMASK_TRACE
// instead.
constexpr uint32_t SHOTCLIP = 0x1000040;
constexpr uint32_t PUSHCLIP = 0x10001;
constexpr int16_t PUFF = 2329;
// Doubles as a weapon tile and as the tile of the impact sprite. instanthit creates this sprite
// for each weapon tile it serves, and compares the weapon tile with it to choose the spread.
constexpr int16_t IMPACT = 2595;

inline bool validwall(int32_t w) { return w >= 0 && w < MAXWALLS; }
inline bool inrange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }
// Divisions by a distance are never by less than 1.
inline int32_t atleast1(int32_t d) { return d < 1 ? 1 : d; }

// An index outside the tile table counts as height 0, so the aim formulas still run and simply use
// the sprite's own z.
int32_t tileheight(int32_t tile) { return tile >= 0 && tile < MAXTILES ? tileheights[tile] : 0; }

}  // namespace

// Estimates the length without a square root, from the longer side M and one and a half times the
// shorter. For 300 and 400, m1 is 450 and the result is 400 - 12 - 3 + 112 + 7 = 504, where the
// true length is 500. Along an axis it runs low: 1024 gives 984.
int32_t approxdistance(int32_t dx, int32_t dy) {
    int32_t a = std::abs(dx), b = std::abs(dy);
    int32_t m = a < b ? a : b, M = a < b ? b : a;
    int32_t m1 = m + (m >> 1);
    return M - (M >> 5) - (M >> 7) + (m1 >> 2) + (m1 >> 6);
}

namespace {

// The player whose sprite this is, when it is a player's sprite; -1 otherwise.
int32_t shooterplayer(int32_t sprite) {
    // A sprite with the player tile that no player owns also yields -1, and so fires along the
    // non-player paths.
    if (sprites[sprite].picnum != PLAYERTILE) return -1;
    for (int32_t p = 0; p < MAXPLAYERS; p++)
        if (gameplayers[p].playersprite == sprite) return p;
    return -1;
}

// The first header word of the tile's actor script serves as the shot's damage and goes into
// usertag. A tile without a header gives 0.
int32_t scriptstrength(int32_t tile) {
    int32_t header[4];
    return actorheader(tile, header) ? header[0] : 0;
}

// Tiles that a player's instant hit presses like a switch. The test serves both wall tiles and
// sprite tiles.
bool shootableswitchwall(int32_t tile) {
    switch (tile) {
    case 162: case 163: case 164: case 165: case 168: case 169: case 1111: case 1112: return true;
    default: return false;
    }
}

// Walks the sector's sprite list for an effector with lotag 13. The sector may be -1, as it is
// behind a one-sided wall, and the answer is then false.
bool hasdoorbreaker(int32_t sector) {
    if (!validsector(sector)) return false;
    for (int32_t j = firstinsector[sector]; j >= 0; j = nextinsector[j])
        if (sprites[j].status == STAT_EFFECTOR && sprites[j].lotag == 13) return true;
    return false;
}

// The angle of the wall's edge.
int32_t wallangle(int32_t w) {
    // The direction runs from the wall's own point to its next one. Callers add or subtract 512, a
    // quarter of the 2048-step circle, to get an angle square to the wall.
    const wallrecord& a = walls[w];
    const wallrecord& b = walls[a.nextpoint];
    return vectorangle(b.x - a.x, b.y - a.y);
}

// A two-sided wall flagged 0x02 hit at or below the other side's floor
// stands for its other wall.
int32_t effectivewall(int32_t w, int32_t hz) {
    // Heights grow downward, so hz at or above the floor value means the ray struck the step
    // beneath the opening. A one-sided wall is returned unchanged.
    const wallrecord& wr = walls[w];
    if ((wr.cstat & 0x02) && validsector(wr.othersector) && validwall(wr.otherwall) &&
        hz >= sectors[wr.othersector].floorheight)
        return wr.otherwall;
    return w;
}

// A field of -1 means nothing of that kind was hit. Callers test sector first, because a negative
// sector makes the whole result unusable. A valid sector with neither wall nor sprite means the
// ray ended on a floor or ceiling.
struct rayhit {
    int16_t sector = -1, wall = -1, sprite = -1;
    int32_t x = 0, y = 0, z = 0;
};

// A shot's ray; the shooter's blocking bits are cleared while it runs so the
// ray leaves the shooter's own body.
rayhit castray(int32_t shooter, int32_t ox, int32_t oy, int32_t oz, int32_t sector, int32_t ang, int32_t vz,
               uint32_t clip) {
    rayhit h;
    spriterecord& s = sprites[shooter];
    // The whole flag word is kept and put back after the trace, so a shooter that was not blocking
    // beforehand does not become so.
    const uint16_t saved = s.cstat;
    s.cstat &= uint16_t(~0x0101);
    traceray(ox, oy, oz, sector, cosine(ang), sine(ang), vz, &h.sector, &h.wall, &h.sprite, &h.x, &h.y, &h.z, clip);
    s.cstat = saved;
    // Out-of-range indices become -1, so callers can index the tables after a plain sign test.
    if (!validsector(h.sector)) h.sector = -1;
    if (h.wall >= MAXWALLS) h.wall = -1;
    if (h.sprite >= MAXSPRITES) h.sprite = -1;
    return h;
}

// The shooter's origin and angle.
struct origin {
    // Firing functions take this by value and shift their own copy. Such shifts must come before
    // the aim is computed, since the vertical speed is measured from z.
    int32_t x, y, z, ang, sector;
};

origin shooterorigin(int32_t sprite, int32_t player) {
    const spriterecord& s = sprites[sprite];
    origin o{s.x, s.y, 0, s.ang, s.sector};
    // Position and angle come from the player record, while the sector stays that of the sprite.
    // The activity timer is set here, before fireweapon looks at the tile, so even a tile it does
    // not handle sets it.
    if (player >= 0) {
        gameplayer& p = gameplayers[player];
        o.x = p.x, o.y = p.y;
        o.z = p.z + p.bobheight + 1024;
        o.ang = p.ang;
        p.activitytimer = 777;
        return o;
    }
    // Smaller z is higher. With a tile height of 64 and scaley 40 the top lies 5120 above s.z, and
    // the shot starts 768 above that. Tile 2360 instead fires from 1024 below its top.
    const int32_t top = s.z - tileheight(s.picnum) * s.scaley * 2;
    o.z = s.picnum == 2360 ? top + 1024 : top - 768;
    // Moves the start about 128 units toward angle ang + 608, a little more than a quarter turn
    // from the facing, so the shot leaves from the enemy's side and not its centre.
    if (isenemysprite(sprite) && s.picnum != 1920) {
        o.x += sine(o.ang - 928) >> 7;
        o.y += sine(o.ang + 608) >> 7;
    }
    return o;
}

// The player's vertical speed along the view for the factor k.
int32_t viewvz(const gameplayer& p, int32_t k) { return (100 - p.horizonoffset - p.horizon) * k; }

// The player nearest the sprite (0 when none is found) and its distance.
int32_t nearest(int32_t sprite, int32_t* distance) {
    // A bad player index becomes 0 so that callers may index gameplayers directly. The distance is
    // passed on as it came and can be 0, which is why callers raise it before dividing.
    int32_t d = 0;
    int32_t p = nearestplayer(sprite, &d);
    if (p < 0 || p >= MAXPLAYERS) p = 0;
    *distance = d;
    return p;
}

// Prefers the position of the body sprite and falls back to the player record when that sprite is
// not in use.
int32_t bodyx(int32_t p) {
    int32_t b = gameplayers[p].playersprite;
    return spriteinuse(b) ? sprites[b].x : gameplayers[p].x;
}
int32_t bodyy(int32_t p) {
    int32_t b = gameplayers[p].playersprite;
    return spriteinuse(b) ? sprites[b].y : gameplayers[p].y;
}

void setsize(int32_t k, int32_t x, int32_t y) {
    sprites[k].scalex = uint8_t(x);
    sprites[k].scaley = uint8_t(y);
}

// The sound that sometimes plays at an instant hit's impact.
void ricochetsound(int32_t k) {
    // Four values out of 256, so one impact in 64 makes the sound.
    if ((rnd() & 255) < 4) playsoundat(1, k, sprites[k].x, sprites[k].y, sprites[k].z);
}

// True when a bullet hole already lies near the point.
bool holenear(int32_t x, int32_t y, int32_t within) {
    // Scans the sprite table and not a status list; a status of MAXSTATUS or more marks a free
    // slot. Height is ignored, so a hole far above or below the point also counts as near.
    for (int32_t j = 0; j < MAXSPRITES; j++) {
        const spriterecord& t = sprites[j];
        if (t.status >= MAXSTATUS || t.picnum != 952) continue;
        if (approxdistance(t.x - x, t.y - y) < within) return true;
    }
    return false;
}

// Leaves no hole on walls or sectors that carry tags, on masked tile 230, on walls flagged 0x10 or
// beside a sector with a lotag 13 effector. These cheap tests come before the scan over the
// sprites and before a sprite is used up.
void bullethole(int32_t k, int32_t wall, const rayhit& h) {
    const wallrecord& w = walls[wall];
    const int32_t other = w.othersector;
    if (w.hitag != 0 || (validwall(w.otherwall) && walls[w.otherwall].hitag != 0)) return;
    if (sectors[h.sector].lotag != 0 || w.maskpicnum == 230) return;
    if (validsector(other) && sectors[other].lotag != 0) return;
    if (w.cstat & 0x10) return;
    if (hasdoorbreaker(other)) return;
    // The spacing varies from 12 to 19 units, so holes do not settle into an even pattern.
    const int32_t within = 12 + (rnd() & 7);
    if (holenear(h.x, h.y, within)) return;
    int32_t l = spawnobject(k, 952);
    if (l < 0) return;
    spriterecord& hole = sprites[l];
    hole.velx = -1;
    hole.ang = int16_t((wallangle(wall) + 512) & 2047);
    movespriteforward(l, PUSHCLIP);
}

// Where a player's instant hit aims at its target: the angle and the
// vertical speed at 256 per unit of the height difference over the distance.
void aimat(int32_t target, const origin& o, int32_t* ang, int32_t* vz) {
    const spriterecord& t = sprites[target];
    // The aim point is measured from a top computed out of scalex: 1280 above it for ordinary
    // targets, 768 below it for tile 2360 and tiles 2370 to 2377.
    const int32_t h = tileheight(t.picnum) * t.scalex * 2;
    const int32_t term = (t.picnum == 2360 || inrange(t.picnum, 2370, 2377)) ? h - 768 : h + 1280;
    // An aim point 2048 above the origin at distance 1024 gives -2048 * 256 / 1024 = -512. Callers
    // shift this left by 6 for the ray, which matches 256 to the 16384 length of the sine and
    // cosine direction.
    const int32_t d = atleast1(approxdistance(t.x - o.x, t.y - o.y));
    *vz = ((t.z - term) - o.z) * 256 / d;
    *ang = vectorangle(t.x - o.x, t.y - o.y);
}

// The other shooters' instant aim at the nearest player, with spread.
void aimatplayer(int32_t sprite, origin& o, int32_t* vz) {
    // Sets the vertical speed alone, with a spread of -127 to +128; the angle is left to the
    // caller. The origin's height must already be final.
    int32_t d = 0;
    const int32_t np = nearest(sprite, &d);
    *vz = ((gameplayers[np].z - o.z) << 8) / atleast1(d);
    *vz -= rnd() & 255;
    *vz += 128;
}

// Traces the shot at once, then creates an impact sprite that carries the damage and is handed to
// the hit reactions. If that sprite cannot be created the shot has no effect, as there is nothing
// to pass on.
void instanthit(int32_t i, int32_t tile, int32_t player, origin o) {
    int32_t vz = 0;
    if (player < 0) {
        o.z -= 1024;
        aimatplayer(i, o, &vz);
        // Tile 2630 turns toward the player's body with a spread of -63 to +64. Other shooters
        // keep the way they face, give or take about 32, so they must already be turned toward the
        // target.
        if (sprites[i].picnum == 2630) {
            int32_t d = 0;
            const int32_t np = nearest(i, &d);
            o.ang = vectorangle(bodyx(np) - o.x, bodyy(np) - o.y) + 64;
            o.ang -= rnd() & 127;
        } else {
            o.ang += 32;
            o.ang -= rnd() & 63;
        }
    } else {
        const gameplayer& p = gameplayers[player];
        o.z -= 512;
        const int32_t target = findaimtarget(i);
        if (target >= 0) aimat(target, o, &o.ang, &vz);
        // With a target this weapon hits exactly where aimat points, and it scatters when there is
        // none. The other instant weapons scatter in both cases, by -15 to +16 in angle and -127
        // to +128 in vertical speed.
        if (tile == IMPACT) {
            if (target < 0) {
                o.ang += 16;
                o.ang -= rnd() & 31;
                vz = viewvz(p, 32) + 4 * 32;
                vz -= rnd() & 255;
            }
        } else {
            if (target < 0) vz = viewvz(p, 32);
            o.ang += 16;
            o.ang -= rnd() & 31;
            vz += 128;
            vz -= rnd() & 255;
        }
    }
    const rayhit h = castray(i, o.x, o.y, o.z, o.sector, o.ang, vz << 6, SHOTCLIP);
    if (h.sector < 0) return;
    // In a sector with lotag 2 one shot in 16 leaves a trail. The puff count falls with the number
    // of players: 8 for one player, 4 for eight.
    if (validsector(o.sector) && sectors[o.sector].lotag == 2 && (rnd() & 15) == 0)
        spawntrailpuffs(h.x, h.y, h.z, o.x, o.y, o.z, 8 - (gamesettings.playercount >> 1));

    // Shots by anything but a player end in this branch: they leave no bullet holes and press no
    // switches, and their damage has no random part.
    if (player < 0) {
        const int32_t k = createsprite(h.sector, h.x, h.y, h.z, IMPACT, -15, 24, 24, int16_t(o.ang), 0, 0,
                                       int16_t(i), STAT_PROJECTILE);
        if (k < 0) return;
        sprites[k].usertag = int16_t(scriptstrength(tile));
        if (h.sprite >= 0) {
            reacttospritehit(h.sprite, k);
            // The impact is given zero width when a player is hit, so nothing is drawn over the
            // victim. Other targets get a puff.
            if (sprites[h.sprite].picnum == PLAYERTILE)
                sprites[k].scalex = 0;
            else
                spawnobject(k, PUFF);
        } else if (h.wall >= 0) {
            reacttowallhit(k, h.wall, h.x, h.y, h.z, IMPACT);
        }
        ricochetsound(k);
        return;
    }

    const int32_t k = createsprite(h.sector, h.x, h.y, h.z, IMPACT, -15, 10, 10, int16_t(o.ang), 0, 0, int16_t(i),
                                   STAT_PROJECTILE);
    if (k < 0) return;
    // Damage is the script strength plus 0 to 5.
    sprites[k].usertag = int16_t(scriptstrength(tile) + rnd() % 6);
    if (h.wall < 0 && h.sprite < 0) {
        // Negative vertical speed is upward, so this end point is on a ceiling. With ceiling flag
        // 1 the impact is hidden and the function leaves without puff or sound. Otherwise the
        // ceiling reacts, and it is given the shooter and not the impact sprite.
        if (vz < 0) {
            if (sectors[h.sector].ceilingflags & 1) {
                sprites[k].scalex = 0;
                return;
            }
            reacttoceilinghit(h.sector, i);
        }
        spawnobject(k, PUFF);
    } else if (h.sprite >= 0) {
        reacttospritehit(h.sprite, k);
        const spriterecord& t = sprites[h.sprite];
        // In game type 1 without friendly fire a player who is hit shows a plain puff in place of
        // sprite 2286. This choice affects the looks; the hit reaction has already been called.
        if (t.picnum == PLAYERTILE && (gamesettings.gametype != 1 || gamesettings.friendlyfire)) {
            sprites[k].scalex = 0;
            int32_t l = spawnobject(k, 2286);
            if (l >= 0) {
                sprites[l].z -= 1024;
                sprites[l].velx = 16;
                setsize(l, 24, 24);
                sprites[l].ang = int16_t(sprites[l].ang + 64);
                sprites[l].ang = int16_t((sprites[l].ang - (rnd() & 127)) & 2047);
            }
        } else {
            spawnobject(k, PUFF);
        }
        // Leaves after the press, so a switch makes no impact sound. The wall branch below does
        // the same.
        if (shootableswitchwall(t.picnum)) {
            pressswitch(h.sprite, player, SWITCH_SPRITE);
            return;
        }
    } else {
        spawnobject(k, PUFF);
        const int32_t w = effectivewall(h.wall, h.z);
        // Fixed switch tiles get neither a press nor a hole and go straight to the wall reaction.
        // Shootable ones are pressed and skip both the hole and the reaction.
        if (!isfixedswitchtile(walls[w].picnum)) {
            if (shootableswitchwall(walls[w].picnum)) {
                pressswitch(w, player, SWITCH_WALL);
                return;
            }
            bullethole(k, w, h);
        }
        reacttowallhit(k, w, h.x, h.y, h.z, IMPACT);
    }
    ricochetsound(k);
}

// A short ray whose hit is dropped when it lands out of reach. A player strikes along the view
// from 1536 lower; other attackers aim at the nearest player's body.
void meleehit(int32_t i, int32_t player, origin o) {
    int32_t vz = 0;
    if (player >= 0) {
        const gameplayer& p = gameplayers[player];
        o.ang += 15;
        vz = viewvz(p, 32);
        o.z += 1536;
    } else {
        int32_t d = 0;
        const int32_t np = nearest(i, &d);
        const int32_t b = gameplayers[np].playersprite;
        const int32_t tz = spriteinuse(b) ? sprites[b].z : gameplayers[np].z;
        vz = ((tz - o.z) << 8) / atleast1(d + 1);
        o.ang = vectorangle(bodyx(np) - o.x, bodyy(np) - o.y);
    }
    const rayhit h = castray(i, o.x, o.y, o.z, o.sector, o.ang, vz << 6, SHOTCLIP);
    if (h.sector < 0) return;
    // Reach is the sum of both axis distances, so it is shorter on a diagonal: 1000 straight along
    // one axis connects, 512 along both does not.
    if (std::abs(h.x - o.x) + std::abs(h.y - o.y) > 1023) return;
    if (h.wall < 0 && h.sprite < 0) {
        // A player's downward blow that meets the floor of a lotag 1 sector leaves sprite 1380
        // there. The speed of 32 serves for one forward move and is then cleared, so the sprite
        // stays put.
        if (player >= 0 && vz > 0 && sectors[h.sector].lotag == 1) {
            int32_t l = spawnobject(i, 1380);
            if (l < 0) return;
            placesprite(l, h.x, h.y, h.z);
            sprites[l].ang = gameplayers[player].ang;
            sprites[l].velx = 32;
            movespriteforward(l, PUSHCLIP);
            sprites[l].velx = 0;
        }
        return;
    }
    const int32_t k =
        createsprite(h.sector, h.x, h.y, h.z, 2521, -15, 0, 0, int16_t(o.ang), 32, 0, int16_t(i), STAT_PROJECTILE);
    if (k < 0) return;
    // Random 0 to 7 is added to the usertag that createsprite left. This and the steroid bonus
    // must come before the reactions below, which receive this sprite.
    sprites[k].usertag = int16_t(sprites[k].usertag + (rnd() & 7));
    if (player >= 0) {
        int32_t l = spawnobject(k, PUFF);
        if (l >= 0) sprites[l].z += 2048;
        playspritesound(0, k);
        const int32_t st = gameplayers[player].steroids;
        // While the steroid count is between 1 and 399 a blow gains a quarter of maxplayerhealth,
        // for example 25 when that is 100. At 400 or more there is no bonus.
        if (st > 0 && st < 400) sprites[k].usertag = int16_t(sprites[k].usertag + (maxplayerhealth >> 2));
    }
    if (h.sprite >= 0) {
        const int32_t t = sprites[h.sprite].picnum;
        // Tiles 130 and 170 neither react nor count as switches, here for sprites and below for
        // walls.
        if (t != 130 && t != 170) {
            reacttospritehit(h.sprite, k);
            if (player >= 0) pressswitch(h.sprite, player, SWITCH_SPRITE);
        }
    } else {
        const int32_t w = effectivewall(h.wall, h.z);
        const int32_t t = walls[w].picnum;
        if (t != 130 && t != 170) {
            reacttowallhit(k, w, h.x, h.y, h.z, 2521);
            if (player >= 0) pressswitch(w, player, SWITCH_WALL);
        }
    }
}

// Throws a ray within about 64 of the facing, turned half round for non-players, and puts the
// splat on a wall less than 1024 away. The vertical speed is random from -1023 to 1024.
void bloodsplatter(int32_t i, int32_t tile, int32_t player, origin o) {
    o.ang += 64;
    o.ang -= rnd() & 127;
    if (player < 0) o.ang += 1024;
    int32_t vz = 1024 - (rnd() & 2047);
    const rayhit h = castray(i, o.x, o.y, o.z, o.sector, o.ang, vz << 6, SHOTCLIP);
    if (h.sector < 0 || h.wall < 0) return;
    if (approxdistance(h.x - o.x, h.y - o.y) >= 1024) return;
    const wallrecord& w = walls[h.wall];
    if (w.maskpicnum == 230) return;
    const int32_t other = w.othersector;
    const sectorrecord& hs = sectors[h.sector];
    bool fits;
    // A two-sided wall needs a face to hold the splat: the floor beyond must be more than 4096
    // higher than the one in front. Both sectors must be untagged. A one-sided wall needs just an
    // untagged sector.
    if (validsector(other))
        fits = hs.lotag == 0 && sectors[other].lotag == 0 && hs.floorheight - sectors[other].floorheight > 4096;
    else
        fits = hs.lotag == 0;
    if (!fits || (w.cstat & 0x10) || hasdoorbreaker(other)) return;
    if (w.hitag != 0 || (validwall(w.otherwall) && walls[w.otherwall].hitag != 0)) return;
    // The splat is spawned from the shooter, so it has to be placed at the hit point before it is
    // moved along the wall's angle.
    int32_t l = spawnobject(i, tile);
    if (l < 0) return;
    spriterecord& b = sprites[l];
    b.velx = -12;
    b.ang = int16_t((wallangle(h.wall) + 512) & 2047);
    // Half of the splats get flag 4, so that they do not all look alike.
    b.cstat |= uint16_t(rnd() & 4);
    placesprite(l, h.x, h.y, h.z);
    movespriteforward(l, PUSHCLIP);
    if (sprites[i].picnum == 1079 || sprites[i].picnum == 4610) sprites[l].pal = 6;
}

// Aims much like instanthit, but its hit sprite is tiny, goes on the actor list and carries the
// script strength without a random part.
void markedhit(int32_t i, int32_t player, origin o) {
    int32_t vz = 0;
    if (player >= 0) {
        o.z -= 512;
        const int32_t target = findaimtarget(i);
        if (target >= 0) {
            aimat(target, o, &o.ang, &vz);
        } else {
            o.ang += 16;
            o.ang -= rnd() & 31;
            vz = viewvz(gameplayers[player], 32) + 4 * 32;
            vz -= rnd() & 255;
        }
    } else {
        o.z -= 1024;
        aimatplayer(i, o, &vz);
        o.ang += 32;
        o.ang -= rnd() & 63;
    }
    const rayhit h = castray(i, o.x, o.y, o.z, o.sector, o.ang, vz << 6, SHOTCLIP);
    if (h.sector < 0) return;
    const int32_t k =
        createsprite(h.sector, h.x, h.y, h.z, 2448, -15, 1, 1, int16_t(o.ang), 0, 0, int16_t(i), STAT_ACTOR);
    if (k < 0) return;
    sprites[k].cstat |= 0x82;
    sprites[k].pal = 2;
    sprites[k].usertag = int16_t(scriptstrength(2448));
    if (h.wall < 0 && h.sprite < 0) {
        // A floor hit causes no reaction here. A ceiling reacts unless its flag 1 is set, and it
        // receives the shooter's index.
        if (vz < 0 && !(sectors[h.sector].ceilingflags & 1)) reacttoceilinghit(h.sector, i);
    } else if (h.sprite >= 0) {
        reacttospritehit(h.sprite, k);
    } else if (walls[h.wall].picnum != 130 && walls[h.wall].picnum != 170) {
        reacttowallhit(k, h.wall, h.x, h.y, h.z, 2448);
    }
}

void wallmine(int32_t i, int32_t player, origin o) {
    int32_t vz = 0;
    if (player >= 0) {
        // Takes out the bob that shooterorigin added, so the mine's height does not swing with the
        // player's walk.
        o.z -= gameplayers[player].bobheight;
        vz = viewvz(gameplayers[player], 32);
    }
    const rayhit h = castray(i, o.x, o.y, o.z, o.sector, o.ang, vz << 6, SHOTCLIP);
    if (h.sector < 0 || h.sprite >= 0 || h.wall < 0) return;
    // Squares are taken in 64 bits because a ray across the map would overflow 32. The limit is
    // just under 290 units: 289 squared is 83521 and passes, 290 squared is 84100 and does not.
    const int64_t dx = h.x - o.x, dy = h.y - o.y;
    if (dx * dx + dy * dy >= 84099) return;
    const int32_t other = walls[h.wall].othersector;
    // Sectors tagged above 2 on either side of the wall refuse the mine.
    if (validsector(other) && sectors[other].lotag > 2) return;
    if (sectors[h.sector].lotag > 2) return;
    const int32_t m =
        createsprite(h.sector, h.x, h.y, h.z, 2566, -16, 4, 5, int16_t(o.ang), 0, 0, int16_t(i), STAT_STATIC);
    if (m < 0) return;
    sprites[m].hitag = int16_t(m);
    playspritesound(15, m);
    // The sprite still has the shot's angle here, so the negative speed backs it off along the
    // line of fire. The wall's angle is set after the move; setting it earlier would change the
    // direction of the shift.
    sprites[m].velx = -20;
    movespriteforward(m, PUSHCLIP);
    sprites[m].cstat = 16;
    sprites[m].ang = int16_t((wallangle(h.wall) - 512) & 2047);
    spritestates[m].temp[5] = sprites[m].ang;
    // Ammunition is spent at the very end, so a refused placement or a failed sprite costs
    // nothing.
    if (player >= 0) gameplayers[player].ammo[8]--;
}

// A created projectile: list 4 unless given, cstat 128, damage raised by 0-7.
int32_t launch(int32_t i, const origin& o, int32_t x, int32_t y, int32_t z, int32_t tile, int32_t shade, int32_t size,
               int32_t ang, int32_t speed, int32_t vz, int32_t status = STAT_PROJECTILE) {
    // Angles may arrive outside 0 to 2047 after spread and offsets and are wrapped here. Callers
    // must test for -1 before they touch the sprite.
    const int32_t k = createsprite(int16_t(o.sector), x, y, z, int16_t(tile), int8_t(shade), uint8_t(size),
                                   uint8_t(size), int16_t(ang & 2047), int16_t(speed), int16_t(vz), int16_t(i),
                                   int8_t(status));
    if (k < 0) return -1;
    sprites[k].cstat = 128;
    sprites[k].usertag = int16_t(sprites[k].usertag + (rnd() & 7));
    return k;
}

void projectile1646(int32_t i, int32_t player, origin o) {
    int32_t vz = 0;
    if (player < 0) {
        // An effector fires level, with no vertical speed. Other non-players aim at the height the
        // nearest player had before, from prevz.
        if (sprites[i].status != STAT_EFFECTOR) {
            int32_t d = 0;
            const int32_t np = nearest(i, &d);
            vz = ((gameplayers[np].prevz - o.z) << 9) / atleast1(d);
        }
    } else {
        const int32_t target = findaimtarget(i);
        if (target >= 0) {
            const spriterecord& t = sprites[target];
            const int32_t d = atleast1(approxdistance(t.x - o.x, t.y - o.y));
            // The factor 768 is the launch speed, so height and distance are covered in the same
            // time. With the aim point 1024 higher at distance 2048 this gives -384.
            vz = ((t.z - (tileheight(t.picnum) * t.scalex * 2 + 1024)) - o.z) * 768 / d;
            o.ang = vectorangle(t.x - o.x, t.y - o.y);
        } else {
            vz = viewvz(gameplayers[player], 98);
        }
    }
    const int32_t k = launch(i, o, o.x - (sine(o.ang) >> 12), o.y + (cosine(o.ang) >> 12), o.z + 512, 1646, -16, 28,
                             o.ang, 768, vz);
    if (k >= 0) sprites[k].clipdist = 32;
}

void homingprojectile(int32_t i, int32_t tile, int32_t player, origin o) {
    int32_t speed = 644;
    int32_t vz = 0;
    int32_t target = -1;
    const spriterecord& s = sprites[i];
    if (tile == 1641) o.z -= 768;
    if (player < 0) {
        int32_t d = 0;
        const int32_t np = nearest(i, &d);
        const int32_t b = gameplayers[np].playersprite;
        const int32_t px = spriteinuse(b) ? spritestates[b].prevx : gameplayers[np].x;
        const int32_t py = spriteinuse(b) ? spritestates[b].prevy : gameplayers[np].y;
        // Height and speed are adjusted per shooter before the vertical speed is worked out, since
        // that depends on both.
        if (s.picnum == 2760) o.z += 8192;
        if (s.picnum == 2710) o.z -= 6144, speed = 772;
        const int32_t dist = atleast1(approxdistance(px - o.x, py - o.y));
        vz = (gameplayers[np].prevz - o.z) * speed / dist;
        // An enemy with hitag bit 0x40 fires the way it faces, off by -16 to +15, while the
        // vertical speed still follows the player.
        if (isenemysprite(i) && (s.hitag & 0x40)) {
            o.ang = s.ang + (rnd() & 31) - 16;
        } else {
            o.ang = vectorangle(px - o.x, py - o.y);
        }
    } else {
        if (tile == 2605) playspritesound(7, i);
        target = findaimtarget(i);
        if (target >= 0) {
            const spriterecord& t = sprites[target];
            const int32_t d = atleast1(approxdistance(t.x - o.x, t.y - o.y));
            vz = (t.z - tileheight(t.picnum) * t.scalex * 2 - o.z - 2048) * 644 / d;
            // Tile 1960 is aimed at in height alone; the heading stays the player's own.
            if (t.picnum != 1960) o.ang = vectorangle(t.x - o.x, t.y - o.y);
        } else {
            vz = viewvz(gameplayers[player], 81);
        }
    }
    // Starts about 36 units out, toward angle ang + 348.
    int32_t x = o.x + sine(o.ang + 860) / 448;
    int32_t y = o.y + sine(o.ang + 348) / 448;
    int32_t size = 14;
    int32_t ang = o.ang;
    if (tile == 1641) size = 7, vz -= 32;
    bool quarter = false;
    if (player < 0) {
        if (s.picnum == 2760) {
            size = 42;
            // A coin toss picks one of two launch points 256 units to either side, each with its
            // own small turn.
            if (rnd() & 1) {
                x += sine(ang) >> 6, y -= cosine(ang) >> 6, ang -= 8;
            } else {
                x -= sine(ang) >> 6, y += cosine(ang) >> 6, ang += 4;
            }
        } else if (s.picnum == 2710) {
            size = 24;
            // Starts about 292 units behind the origin and scatters widely, from -135 to +120.
            x -= cosine(ang) / 56, y -= sine(ang) / 56;
            ang += 120;
            ang -= rnd() & 255;
        } else if (tile != 1641) {
            size = 30;
            quarter = true;
        }
    } else if (gameplayers[player].curweapon == 7) {
        quarter = true;
        ang += 16;
        ang -= rnd() & 31;
        vz += 256;
        vz -= rnd() & 511;
        size /= 2;
        if (gameplayers[player].weaponaux & 1) {
            x -= sine(ang) / 644, y -= sine(ang - 512) / 644;
        } else {
            x += sine(ang) >> 8, y += sine(ang - 512) >> 8;
        }
    }
    const int32_t k = launch(i, o, x, y, o.z - 256, tile, 0, size, ang, speed, vz);
    if (k < 0) return;
    spriterecord& pr = sprites[k];
    // vely is used here as storage and not as a speed: the target's sprite index, or
    // weaponstartupvalue for tile 1641. It is -1 when there is no target, as for every non-player
    // launching another tile.
    pr.vely = int16_t(tile == 1641 ? weaponstartupvalue : target);
    // Applied after launch has added its random part, so that is quartered too: 143 becomes 35.
    if (quarter) pr.usertag = int16_t(pr.usertag >> 2);
    pr.clipdist = uint8_t(tile == 2605 ? 4 : 40);
}

void plainprojectile(int32_t i, int32_t tile, int32_t player, origin o) {
    const spriterecord& s = sprites[i];
    // The speed is also the factor in the vertical aim below, so the shot arrives at the aimed
    // height. At speed 840, a point 1024 higher at distance 1680 gives -512.
    int32_t speed = tile == 1625 ? 840 : tile == 1636 ? 292 : (s.picnum == 2710 ? 644 : 348);
    o.z -= tile == 1636 ? 2560 : 512;
    int32_t vz = 0;
    if (player < 0) {
        o.ang += 16;
        o.ang -= rnd() & 31;
        int32_t d = 0;
        const int32_t np = nearest(i, &d);
        vz = (gameplayers[np].prevz - o.z + 768) * speed / atleast1(d);
    } else {
        const int32_t target = findaimtarget(i);
        if (target >= 0) {
            const spriterecord& t = sprites[target];
            const int32_t d = atleast1(approxdistance(t.x - o.x, t.y - o.y));
            // The aim point is 3072 below the top computed from the tile height and scalex.
            vz = (t.z + (1536 - tileheight(t.picnum) * t.scalex) * 2 - o.z) * speed / d;
            o.ang = vectorangle(t.x - o.x, t.y - o.y);
        } else {
            vz = viewvz(gameplayers[player], 98);
        }
    }
    int32_t size = player >= 0 ? 7 : (tile == 1625 ? 34 : 18);
    int32_t shade = tile == 1360 ? 0 : -127;
    int32_t x = o.x, y = o.y;
    if (tile == 1360 && player < 0 && s.picnum == 2710) {
        // Moves the start 1024 units ahead along the unscattered angle; the spread of -127 to +128
        // is applied afterwards, so it alters the flight and not the starting point.
        x += cosine(o.ang) >> 4;
        y += sine(o.ang) >> 4;
        o.ang += 128;
        o.ang -= rnd() & 255;
    }
    const int32_t k = launch(i, o, x, y, o.z, tile, shade, size, o.ang, speed, vz);
    if (k >= 0) sprites[k].clipdist = 4;
}

void lobbed(int32_t i, int32_t tile, origin o) {
    int32_t d = 0;
    nearest(i, &d);
    // The throw rises with distance up to a limit, beyond which it drops to a flatter one. A
    // distance of 8000 gives -4000; 9000 would give -4500 and becomes -2048. Forward speed is a
    // sixteenth of the distance, 562 for 9000.
    int32_t vz = -d >> 1;
    if (vz < -4096) vz = -2048;
    launch(i, o, o.x + (cosine(o.ang) >> 8), o.y + (sine(o.ang) >> 8), o.z + 1536, tile, -64, 32, o.ang, d >> 4, vz,
           STAT_ACTOR);
}

// Weapon tiles that light up the shooter for the shot.
bool flashes(int32_t tile) {
    switch (tile) {
    case 2595: case 2536: case 2613: case 2448: case 1360: case 1625: case 1636: case 940: case 1650: case 2556:
        return true;
    default: return false;
    }
}

// The point and sprite a level ray from height z along the sprite's angle
// reaches.
rayhit probe(int32_t sprite, int32_t z) {
    // The ray has no vertical speed, so it can end on a wall or sprite but does not rise or dip
    // toward one.
    const spriterecord& s = sprites[sprite];
    return castray(sprite, s.x, s.y, z, s.sector, s.ang, 0, CLIPMASK_TRACE);
}

}  // namespace

int32_t findaimtarget(int32_t sprite) {
    if (!spriteinuse(sprite)) return -1;
    const int32_t player = shooterplayer(sprite);
    const spriterecord& s = sprites[sprite];
    const gameplayer* p = player >= 0 ? &gameplayers[player] : nullptr;
    // With autoaim off no target is reported, and the firing functions fall back to the player's
    // view.
    if (p && p->autoaim == 0) return -1;
    const int32_t a = p ? p->ang : s.ang;
    // Lists are searched in order of preference and the first with a candidate wins, so a player
    // in the first list is chosen over a nearer enemy in a later one.
    for (int32_t list : {STAT_PLAYER, STAT_FOLLOWER, STAT_ACTOR, STAT_DORMANT}) {
        int32_t best = -1, bestf = INT32_MAX;
        for (int32_t j = firstinstatus[list]; j >= 0; j = nextinstatus[j]) {
            if (j == sprite) continue;
            const spriterecord& t = sprites[j];
            // Skips sprites without width, with negative usertag, with flag 0x8000, or lacking
            // either of the blocking bits 0x0001 and 0x0100.
            if (t.scalex == 0 || t.usertag < 0 || (t.cstat & 0x0101) != 0x0101 || (t.cstat & 0x8000)) continue;
            const bool enemy = isenemysprite(j);
            if (!enemy && !((list == STAT_PLAYER || list == STAT_FOLLOWER) && (t.picnum == PLAYERTILE || t.picnum == 1550)))
                continue;
            if (p && gamesettings.gametype == 1 && t.picnum == PLAYERTILE) continue;
            // Weapon 6 passes over targets already narrower than 30, apart from tiles 2370 to
            // 2377; weapon 9 below passes over those with palette 1.
            if (p && p->curweapon == 6 && t.scalex < 30 && !inrange(t.picnum, 2370, 2377)) continue;
            if (p && p->curweapon == 9 && t.pal == 1) continue;
            const int32_t dx = t.x - s.x, dy = t.y - s.y;
            // These two tests keep targets within 48 angle steps, about 8.4 degrees, to each side
            // of the facing. Facing along x, a target 1000 ahead may be about 148 off the line.
            if (dy * sine(a + 464) < dx * sine(a - 48)) continue;
            if (dx * sine(a + 48) < dy * sine(a + 560)) continue;
            const int32_t f = ((dy * sine(a)) >> 14) + ((dx * cosine(a)) >> 14);
            // f is the distance along the facing. Targets closer than 513 are left out, which also
            // keeps the division below away from zero. On a tie the earlier one in the list stays.
            if (f < 513 || f >= bestf) continue;
            // Drops targets too far above or below the player's view. Looking level, with horizon
            // 100 and no offset, a target 1024 ahead is lost once it is 10240 higher or lower.
            if (p && std::abs((t.z - s.z) * 10 / f + 100 - p->horizon - p->horizonoffset) >= 100) continue;
            const int32_t tz = (t.picnum == 2420 || t.picnum == 2360) ? t.z : t.z - 8192;
            // Line of sight is tested last, after the cheaper tests have thinned out the
            // candidates.
            if (!lineofsight(t.x, t.y, tz, t.sector, s.x, s.y, s.z - 8192, s.sector)) continue;
            best = j, bestf = f;
        }
        if (best >= 0) return best;
    }
    return -1;
}

void fireweapon(int32_t sprite, int32_t tile) {
    if (!spriteinuse(sprite)) return;
    const int32_t player = shooterplayer(sprite);
    const origin o = shooterorigin(sprite, player);
    // A shooter with negative usertag is not brightened.
    if (flashes(tile) && sprites[sprite].usertag >= 0) sprites[sprite].shade = -96;
    switch (tile) {
    case 2521: meleehit(sprite, player, o); break;
    case 2595: case 2536: case 2613: instanthit(sprite, tile, player, o); break;
    case 2448: markedhit(sprite, player, o); break;
    case 2563: wallmine(sprite, player, o); break;
    case 2296: case 2297: case 2298: case 2299: bloodsplatter(sprite, tile, player, o); break;
    // The weapon tile need not be the tile that appears: 2556 launches sprite 1646, and 2563
    // places sprite 2566.
    case 2556: projectile1646(sprite, player, o); break;
    case 2605: case 1641: homingprojectile(sprite, tile, player, o); break;
    case 1360: case 1625: case 1636: plainprojectile(sprite, tile, player, o); break;
    case 940: case 1650: lobbed(sprite, tile, o); break;
    default: break;
    }
}

int32_t probeaheaddistance(int32_t sprite) {
    if (!spriteinuse(sprite)) return 0;
    const spriterecord& s = sprites[sprite];
    // A player's sprite is probed from 10240 above its z, other sprites from their z itself.
    const int32_t z = shooterplayer(sprite) >= 0 ? s.z - 10240 : s.z;
    const rayhit h = probe(sprite, z);
    return approxdistance(h.x - s.x, h.y - s.y);
}

int32_t clearshotdistance(int32_t sprite, int16_t* hitsprite) {
    // Set before the early return, so the caller gets -1 even when the sprite is not in use. The
    // pointer may be null.
    if (hitsprite) *hitsprite = -1;
    if (!spriteinuse(sprite)) return 0;
    const spriterecord& s = sprites[sprite];
    const bool enemy = isenemysprite(sprite);
    const int32_t z = enemy ? s.z - 10752 : shooterplayer(sprite) >= 0 ? s.z - 9984 : s.z;
    const rayhit h = probe(sprite, z);
    if (hitsprite) *hitsprite = h.sprite;
    // For an enemy, a wall flagged 0x10 does not count as an obstacle: a huge distance is returned
    // in place of the measured one.
    if (enemy && h.wall >= 0 && (walls[h.wall].cstat & 0x10)) return 0x40000000;
    return approxdistance(h.x - s.x, h.y - s.y);
}

void spawntrailpuffs(int32_t hx, int32_t hy, int32_t hz, int32_t ox, int32_t oy, int32_t oz, int32_t n) {
    // Short shots, 3083 or less by the sum of both axis distances, get no trail, nor does a count
    // of zero or less.
    if (std::abs(hx - ox) + std::abs(hy - oy) <= 3083 || n <= 0) return;
    // Dividing by n + 1 keeps puffs off both ends. With n = 3 over 4000 units they lie 1000, 2000
    // and 3000 from the hit, going back toward the origin.
    const int32_t sx = (ox - hx) / (n + 1), sy = (oy - hy) / (n + 1), sz = (oz - hz) / (n + 1);
    const int16_t owner = gameplayers[0].playersprite;
    int16_t sector = -1;
    for (int32_t i = 1; i <= n; i++) {
        const int32_t x = hx + sx * i, y = hy + sy * i, z = hz + sz * i;
        // The sector found for one puff is handed in again for the next point. Points that end up
        // in no sector are skipped.
        findsector(x, y, &sector);
        if (!validsector(sector)) continue;
        // Each point is judged by its own sector, so a trail crossing into or out of a lotag 2
        // sector changes its sprites on the way.
        if (sectors[sector].lotag == 2) {
            const int32_t size = 4 + (rnd() & 3);
            const int32_t ang = rnd() & 2047;
            createsprite(sector, x, y, z, 661, 0, uint8_t(size), uint8_t(size), int16_t(ang), 0, 0, owner, STAT_EFFECT);
        } else {
            createsprite(sector, x, y, z, PUFF, -32, 14, 14, 0, 0, 0, owner, STAT_EFFECT);
        }
    }
}
