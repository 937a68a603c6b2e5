// Level set-up: new game, level start, map scan, players, precache,
// "lookup.dat", the view window and the loading screen.
#include "game/levelsetup.h"

#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "engine/geometry.h"
#include "engine/mapfile.h"
#include "engine/mapoverride.h"
#include "engine/palette.h"
#include "engine/rendertarget.h"
#include "engine/screen.h"
#include "engine/sectorscan.h"
#include "engine/sprites.h"
#include "engine/tiles.h"
#include "engine/world.h"
#include "game/anim.h"
#include "game/demo.h"
#include "game/gamemain.h"
#include "game/gamerecords.h"
#include "game/gamesound.h"
#include "game/levelend.h"
#include "game/menuhelpers.h"
#include "game/overlay.h"
#include "game/playerview.h"
#include "game/scriptcompiler.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "game/statusbar.h"
#include "game/tics.h"
#include "game/worldtic.h"
#include "glrender/precache.h"
#include "glrender/textures.h"
#include "online/netlayer.h"
#include "online/playertable.h"
#include "online/session.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/groupfile.h"
#include "platform/osd.h"
#include "sound/mixer.h"
#include "world/effectors.h"
#include "world/input.h"
#include "world/interpolation.h"
#include "world/items.h"
#include "world/sectors.h"
#include "world/spawn.h"
#include "world/worldtables.h"

// Builds a playable level from the settings and a map file. setupnewgame fixes the episode, level
// and skill; startlevel then takes over the pending settings, loads the map, and runs scanlevel,
// placeplayers and precachelevel in that order before it draws the first view and zeroes the
// clocks. The scan fills the shared tables below from the map's tags and tiles, and placeplayers
// fills the start list from which pickspawnpoint later chooses. Failures come back as return
// values, because the fatal-error call can return. The remaining functions size the view window,
// draw the loading screen, read the palette file and render a camera's view into a tile.
playerstart playerstarts[MAXPLAYERSTARTS];
uint8_t playerstartcount;
animatedwall animatedwalls[MAXANIMATEDWALLS];
int16_t animatedwallcount;
// Parallel to mirrorlistsectors: entry m is a mirror wall and the sector behind it.
int16_t mirrorlistwalls[MAXMIRRORS];
int16_t mirrorlistsectors[MAXMIRRORS];
int16_t mirrorlistcount;
int16_t statsecretsectors[MAXSECRETSECTORS];
int32_t secretsectorcount;
int16_t pansectors[128];
int16_t pansectorcount;
// -1 while the level has no sector with sky tile 79.
int16_t firstskysector = -1;
// Set by the scan from a sector with lotag -1, or from a sprite with that lotag, which is looked
// at later and wins.
int32_t exitpointx, exitpointy;
char usermapname[MAXPATHNAME];
// These four palettes and endscreenpalette are filled by loadlookupfile, 256 colours of three
// bytes each.
uint8_t waterpalette[768], specialpalette[768], lookuppalette3[768], lookuppalette4[768];
uint8_t endscreenpalette[768];
uint8_t editiondefinitions;
// One bit per tile: tile 2462 is bit 6 of byte 307. marktileprecache sets the bits and
// precachelevel loads from them and clears them.
uint8_t tileprecachebits[(30720 + 7) / 8];

namespace {

constexpr int32_t kPlayerTile = 1405;
constexpr int32_t kMaxSwitchTags = 64;

// A free slot carries the status MAXSTATUS.
bool inuse(int32_t sprite) { return sprites[sprite].status != MAXSTATUS; }

// Also true without a network when the settings ask for more than one player.
bool multiplayergame() { return networkplayers > 1 || gamesettings.playercount > 1; }

// A fatal end of the scan; exitwitherror returns only on the title path.
bool scanfailed;
// The flag is set before the call, so that the failure is still on record if exitwitherror comes
// back.
void scanerror(const char* message) {
    scanfailed = true;
    exitwitherror(message);
}

bool oneof(int32_t v, std::initializer_list<int32_t> list) {
    for (int32_t x : list)
        if (v == x) return true;
    return false;
}

bool between(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

void markrange(int32_t first, int32_t last, int32_t kind) {
    for (int32_t t = first; t <= last; t++) marktileprecache(t, kind);
}

// Does not check for room; the caller must have tested animatedwallcount first.
void addanimatedwall(int32_t wall, int32_t state) {
    animatedwalls[animatedwallcount].wall = int16_t(wall);
    animatedwalls[animatedwallcount].state = state;
    animatedwallcount++;
}

// The tile rules of one wall that is not a mirror.
bool scanwall(int32_t w) {
    wallrecord& wall = walls[w];
    // One wall can take two entries, one for its overlay and one for its tile, so the room is
    // tested here and again before the tile rules.
    if (animatedwallcount >= MAXANIMATEDWALLS) {
        scanerror("\nToo many 'anim' walls (max 512.)");
        return false;
    }
    animatedwalls[animatedwallcount] = animatedwall{0, 0};
    int32_t over = wall.maskpicnum;
    if (over == 407 || over == 412) {
        wall.cstat |= 0x41;
        addanimatedwall(w, 0);
    } else if (over == 663 || over == 664 || over == 665) {
        if (over == 663) markrange(663, 665, 0);
        // A shade of 32 or more on the map means that the force field begins with its flags
        // cleared.
        if (wall.shade < 32)
            wall.cstat |= 0x155;
        else
            wall.cstat = 0;
        // The next wall gets the same tag, so that both answer to it.
        if (wall.lotag != 0 && wall.nextpoint >= 0 && wall.nextpoint < wallcount) walls[wall.nextpoint].lotag = wall.lotag;
        addanimatedwall(w, 0);
        return true;  // a force field keeps its usertag and takes no tile rule
    } else if (over == 230) {
        addanimatedwall(w, 0);
        return true;
    }
    // The overlay rule may have taken the last entry. The wall then keeps that one and goes
    // without a tile rule.
    if (animatedwallcount >= MAXANIMATEDWALLS) return true;
    // -1 is the default; the three pictures of the parental lock replace it with their own tile
    // number.
    wall.usertag = -1;
    int32_t tile = wall.picnum;
    if (tile == 120 || tile == 122) {
        marktileprecache(tile, 0);
    } else if (between(tile, 263, 267) || between(tile, 271, 275) || oneof(tile, {4120, 4123, 4125, 4127, 4128, 4129})) {
        addanimatedwall(w, tile);
    } else if (between(tile, 268, 270)) {
        markrange(268, 270, 0);
        addanimatedwall(w, -1);
    } else if (oneof(tile, {293, 297, 301, 305})) {
        addanimatedwall(w, 0);
    } else if (tile == 336) {
        markrange(336, 338, 0);
    } else if (oneof(tile, {1280, 1289, 1298})) {
        // The parental lock's pictures are the drawing's (game/playerview.cpp):
        // the lock is this machine's setting, and the picture decides how the
        // wall animates and reacts to hits.
        wall.usertag = int16_t(tile);
        addanimatedwall(w, wall.picnum);
    }
    return true;
}

// The picture numbers that countlevelenemies tries on each sprite. Their order does not matter,
// since a sprite is counted at its first match.
const int32_t kEnemyTiles[] = {675,  1550, 1680, 1681, 1682, 1715, 1725, 1741, 1742, 1744, 1810, 1820, 1821,
                               1880, 1920, 1921, 1960, 1975, 2000, 2001, 2045, 2120, 2121, 2150, 2165, 2360,
                               2370, 2420, 2630, 2631, 2710, 2760, 4610, 4611, 4670, 4690, 4740, 4741};

bool switchtile(int32_t t) {
    return between(t, 132, 141) || between(t, 162, 169) || oneof(t, {712, 713, 1111, 1112, 1122, 1123, 1142, 1143}) ||
           between(t, 860, 865);
}

// A sprite with a nonzero palette takes part only in a network game of gametype 0.
bool palallowed(const spriterecord& s) {
    return s.pal == 0 || (networkplayers > 1 && gamesettings.gametype == 0);
}

// A respawner can be set off by something of the level.
bool respawnertriggered(const spriterecord& r) {
    for (int32_t i = 0; i < MAXSPRITES; i++) {
        if (!inuse(i)) continue;
        const spriterecord& s = sprites[i];
        int32_t t = s.picnum;
        // Tiles that share the respawner's own lotag. The switches among them must also be present
        // in this kind of game.
        if (s.lotag == r.lotag &&
            (oneof(t, {3, 130, 170, 4359, 4361}) || (switchtile(t) && palallowed(s))))
            return true;
        // One of these tiles covers four tags: with lotag 20 it reaches respawners tagged 20 to
        // 23.
        if (r.lotag - s.lotag >= 0 && r.lotag - s.lotag <= 3 && between(t, 146, 149) && palallowed(s)) return true;
        // These objects carry the tag they set off in vely instead of lotag.
        if (s.vely == r.lotag &&
            oneof(t, {603, 753, 1294, 1312, 1317, 1321, 1323, 1325, 1334, 1336, 1395, 3450, 4864}))
            return true;
    }
    for (int32_t w = 0; w < wallcount; w++) {
        const wallrecord& wall = walls[w];
        int32_t t = wall.picnum;
        // The flag 0x10 rules a wall out for the plain match, but not for the four-tag tiles
        // tested below.
        if (!(wall.cstat & 0x10) && wall.lotag == r.lotag &&
            (t == 130 || between(t, 132, 141) || between(t, 150, 159) || between(t, 162, 170) ||
             oneof(t, {395, 712, 713, 717, 781, 1102, 1111, 1112, 1122, 1123, 1169, 1178, 1179, 4391}) ||
             between(t, 447, 449) || between(t, 860, 865) || between(t, 1142, 1144)))
            return true;
        if (r.lotag - wall.lotag >= 0 && r.lotag - wall.lotag <= 3 && between(t, 146, 149)) return true;
    }
    return false;
}

// Tells whether a sprite stands for one enemy of picture T, directly or as an object that releases
// one. Placed enemies count up to the current skill by their lotag, except 675, which ignores it;
// a 1960 with a palette is left out when there is no network game.
bool countsasenemy(const spriterecord& s, int32_t T) {
    if (s.picnum == T) {
        if (T == 1960 && s.pal != 0 && networkplayers < 2) return false;
        return T == 675 || s.lotag <= gamesettings.skill;
    }
    // Containers name their content: the first group in lotag, the second in hitag.
    if (oneof(s.picnum, {1232, 4580, 4581, 4582}) && s.lotag == T) return true;
    if (oneof(s.picnum, {1352, 1354, 1355, 4943}) && s.hitag == T) return true;
    // A respawner counts only if something in the level can set it off. The cheap tests come first
    // because respawnertriggered walks all sprites and walls.
    if (s.picnum == 9 && s.hitag == T && T != 675 && T != 1960 && (s.pal != 1 || gamesettings.playercount > 1))
        return respawnertriggered(s);
    return false;
}

// The total that the bonus screen and the rating compare kills with for "Max%". The break after a
// match keeps a sprite from counting twice.
int32_t countlevelenemies() {
    int32_t total = 0;
    for (int32_t i = 0; i < MAXSPRITES; i++) {
        if (!inuse(i)) continue;
        for (int32_t T : kEnemyTiles)
            if (countsasenemy(sprites[i], T)) {
                total++;
                break;
            }
    }
    return total;
}

// Every sprite of a status list, collected first so that the caller may
// delete sprites as it goes.
int32_t collectstatus(int32_t status, int16_t* out) {
    // out must hold MAXSPRITES entries. It is a snapshot: sprites that join the list later are not
    // in it.
    int32_t n = 0;
    for (int32_t i = firstinstatus[status]; i >= 0 && n < MAXSPRITES; i = nextinstatus[i]) out[n++] = int16_t(i);
    return n;
}

// Lets four clock ticks pass while events and packets are still handled; a quit request cuts the
// wait short.
void loadingwait() {
    int32_t until = gameclock + 4;
    while (gameclock < until) {
        pumpevents();
        receivegamepackets();
        if (quitevent) break;
    }
}

// A level's map that did not load: a damaged file says so and why, in the
// log and, for a game the player started, as the notice the menus show
// when they open again.
void reportmapfailure(const char* mapname, const char* why, int32_t flags) {
    // An empty reason means that the map was not found. That case goes to the log alone and leaves
    // quitreason as it was.
    if (!why[0]) {
        logprintf("Map %s not found!\n", mapname);
        return;
    }
    logprintf("Map %s is damaged: %s.\n", mapname, why);
    if (!(flags & MODE_DEMO))
        std::snprintf(quitreason, sizeof quitreason, "Map %.120s is damaged: %.100s.", mapname, why);
}

}  // namespace

void setupsky(int32_t tile) {
    std::memset(skytileoffsets, 0, sizeof skytileoffsets);
    // A scale of 65536 survives this reset. Tile 78 sets it, and a later sky sector of another
    // kind does not lower it unless its own case does; setupnewgame zeroes the scale so that it
    // returns to 32768.
    if (skyyscale != 65536) skyyscale = 32768;
    // Three bits make a sky of eight tiles, one for each offset set below.
    skytilebits = 3;
    switch (tile) {
    case 78: skyyscale = 65536; break;
    case 80:
        skytileoffsets[1] = 2, skytileoffsets[2] = 3, skytileoffsets[4] = 2, skytileoffsets[6] = 1;
        break;
    case 84:
        skytileoffsets[2] = 4, skytileoffsets[5] = 1, skytileoffsets[6] = 2, skytileoffsets[7] = 3;
        break;
    case 89: {
        const int16_t offsets[8] = {1, 2, 1, 3, 4, 0, 2, 3};
        std::memcpy(skytileoffsets, offsets, sizeof offsets);
        skyyscale = 17408;
        break;
    }
    default: break;
    }
}

void resetplayerinventory(int32_t player) {
    if (player < 0 || player >= MAXPLAYERS) return;
    gameplayer& p = gameplayers[player];
    p.steroids = 0;
    p.scuba = 0;
    p.holocharge = 0;
    p.jetpackfuel = 0;
    p.nightvision = 0;
    p.medkit = 0;
    p.boots = 0;
    // The armour starts at the configured amount; the other items start empty.
    // resetplayerinventory ignores a player number out of range.
    p.armor = startitemamount;
    p.decoysprite = -1;
    p.curitem = 0;
    p.jetpack = 0;
    p.nightvisionon = 0;
    p.underwatergear = 0;
}

void resetplayerweapons(int32_t player) {
    if (player < 0 || player >= MAXPLAYERS) return;
    gameplayer& p = gameplayers[player];
    for (int32_t w = 0; w < MAXWEAPONS; w++) {
        p.ammo[w] = 0;
        p.ownedweapons[w] = 0;
    }
    p.ammo[1] = 48;
    // Weapons 0, 1 and 10 are the starting set, and weapon 1 comes with the 48 rounds above.
    // startlevel takes weapon 1 away again on certain floors.
    p.ownedweapons[0] = p.ownedweapons[1] = p.ownedweapons[10] = 1;
    p.curweapon = 1;
    p.prevweapon = -1;
    p.weaponcounter = 5;
    p.weaponraise = 6;
    p.weaponanim = 0;
    p.weaponaux = 0;
    p.holstered = 0;
    p.pendingweapon = 0;
    p.weaponswitchdelay = 0;
}

// Returns the chosen index, or -1 with nothing changed. It moves the player's record but not the
// player's sprite.
int32_t pickspawnpoint(int32_t player) {
    if (player < 0 || player >= MAXPLAYERS) return -1;
    // A map without player starts has nowhere to put anyone.
    if (playerstartcount == 0) return -1;
    int32_t index;
    // Outside gametype 1 a multiplayer start is drawn at random, so two players may get the same
    // one. Otherwise player 2 gets start 2, and a player beyond the list gets start 0.
    if (gamesettings.playercount > 1 && gamesettings.gametype != 1)
        index = enginerandom() % playerstartcount;
    else
        index = player < playerstartcount ? player : 0;
    const playerstart& s = playerstarts[index];
    gameplayer& p = gameplayers[player];
    // The previous positions are set along with the current one, so the jump is not taken for
    // movement.
    p.x = p.lastx = p.safex = s.x;
    p.y = p.lasty = p.safey = s.y;
    p.z = p.prevz = s.z;
    p.ang = p.prevang = s.ang;
    p.sector = s.sector;
    return index;
}

// Works on player 0 alone. placeplayers copies that record to the other players afterwards.
void resetplayerlevelstate() {
    gameplayer& p = gameplayers[0];
    p.viewsprite = -1;
    p.velx = p.vely = p.velz = 0;
    p.angvel = 0;
    // 100 is the level view, the value to which the previous horizon is set as well.
    p.horizon = p.prevhorizon = 100;
    p.horizonoffset = 0;
    p.prevhorizonoffset = 0;
    p.lookang = 0;
    p.jumpcounter = 0;
    p.fallcounter = 0;
    p.onground = 1;
    p.effectlock = 0;
    p.endleveltimer = 0;
    p.endlevelnext = -1;
    p.secretexit = 0;
    p.ticcounter = 0;
    p.quotetimer = 0;
    p.heldbysprite = -1;
    p.stomptarget = -1;
    p.tintcount = 0;
    p.screentilt = 0;
    p.deathroll = 0;
    p.airsupply = 0;
    p.splatternumber = 0;
}

// Runs at the start of the scan, because the scan appends to the lists and counters that are
// emptied here.
void resetlevelplayer(int32_t flags) {
    // The configured limit is cut to 0 to MAXSPENTSPRITES, since it bounds the loop over the ring.
    // -1 marks an empty place.
    int32_t limit = spentspritelimit < 0 ? 0 : spentspritelimit > MAXSPENTSPRITES ? MAXSPENTSPRITES : spentspritelimit;
    for (int32_t k = 0; k < limit; k++) spentspritering[k] = -1;
    spentspritepos = 0;
    gameplayer& p = gameplayers[0];
    p.tintcount = 0;
    p.tintred = p.tintgreen = p.tintblue = 0;
    p.viewsprite = -1;
    p.kills = p.maxkills = 0;
    p.secrets = p.maxsecrets = 0;
    p.weaponraise = 0;
    p.viewshade = defaultviewshade;
    viewplayer = int16_t(localplayer);
    animatedwallcount = 0;
    resetsectoranimations();
    cyclingsectorcount = 0;
    skymode = 0;
    mirrorlistcount = 0;
    pansectorcount = 0;
    secretsectorcount = 0;
    firstskysector = -1;
    exitpointx = exitpointy = 0;
    // A fixed seed starts the random sequence at the same point on each level.
    randomstate = 17;
    // Weapons carry over from a finished level in a single-player game, and in a multiplayer game
    // of gametype 1.
    bool keepweapons = ((flags & MODE_EOL) && networkplayers < 2 && gamesettings.playercount < 2) ||
                       (multiplayergame() && gamesettings.gametype == 1);
    if (!keepweapons) {
        resetplayerweapons(0);
        resetplayerinventory(0);
        p.armor = startitemamount;
    } else if (p.curweapon == 10) {
        p.curweapon = 5;
        p.ammo[5]++;
    }
}

// Returns 0, or -1 after a fatal error. The passes depend on each other: sector tags, then marker
// sprites, spawning, switches, walls, and finally the enemy count, which reads the finished map.
int32_t scanlevel(int32_t flags) {
    scanfailed = false;
    std::memset(statsecretsectors, 0, sizeof statsecretsectors);
    std::memset(seensectors, 0, sizeof seensectors);
    std::memset(seenwalls, 0, sizeof seenwalls);
    std::memset(seensprites, 0, sizeof seensprites);
    clearspritesoundmarks();  // the world's record of started sounds begins empty
    resetlevelplayer(flags);

    for (int32_t s = 0; s < sectorcount; s++) {
        sectorrecord& sec = sectors[s];
        // The default, set before the marker sprites are read, because a sprite of tile 10
        // replaces it.
        sec.usertag = 256;
        if (sec.lotag == 20 || sec.lotag == 22) {
            // Sets the top bit and keeps the tag below it: 20 becomes 0x8014, which is -32748 as a
            // signed value. The continue means that these sectors take no sky, secret or exit
            // rule.
            if (sec.ceilingheight < sec.floorheight) sec.lotag = int16_t(sec.lotag | 0x8000);
            continue;
        }
        if (sec.ceilingflags & 1) {
            if (!tilepixels[89]) markrange(89, 93, 0);
            setupsky(sec.ceilingpic);
            // Sectors beyond the limit are left out of the list without an error.
            if (sec.ceilingpic == 79 && pansectorcount < MAXPANSECTORS) {
                if (firstskysector < 0) firstskysector = int16_t(s);
                pansectors[pansectorcount++] = int16_t(s);
            }
        }
        if (sec.lotag == 32767) {
            // The list holds 16; further secret sectors still count.
            if (secretsectorcount < MAXSECRETSECTORS) statsecretsectors[secretsectorcount++] = int16_t(s);
            // Counted on player 0; placeplayers later copies that record, with the count, to the
            // others.
            gameplayers[0].maxsecrets++;
        } else if (sec.lotag == -1) {
            // A sector has no single position, so its first wall's corner marks the exit.
            int32_t w = sec.firstwall;
            if (w >= 0 && w < wallcount) exitpointx = walls[w].x, exitpointy = walls[w].y;
        }
    }

    // Static, to keep MAXSPRITES entries off the stack. The same storage is filled again for the
    // switch pass.
    static int16_t list[MAXSPRITES];
    int32_t n = collectstatus(0, list);
    for (int32_t k = 0; k < n; k++) {
        int32_t i = list[k];
        spriterecord& s = sprites[i];
        // Runs after the sector pass and so replaces an exit point found there.
        if (s.lotag == -1 && (s.cstat & 0x10)) exitpointx = s.x, exitpointy = s.y;
        if (s.picnum == 7) {
            if (cyclingsectorcount >= MAXCYCLINGSECTORS) {
                scanerror("\nToo many cycling sectors.");
                return -1;
            }
            // The marker's fields are copied before the sprite is freed, and it is freed before
            // the spawn passes so that it does not become an object.
            cyclingsector& c = cyclingsectors[cyclingsectorcount++];
            c.sector = s.sector;
            c.phase = s.lotag;
            c.lowshade = s.shade;
            c.highshade = sectors[s.sector].floorshade;
            c.activatortag = s.hitag;
            c.enabled = s.ang == 1536 ? 1 : 0;
            freesprite(i);
        } else if (s.picnum == 10) {
            sectors[s.sector].usertag = s.lotag;
            freesprite(i);
        }
    }

    // Sprites of tile 1 with lotag 14 are held back for the second loop, so that they are set up
    // when the other sprites already are.
    for (int32_t i = 0; i < MAXSPRITES; i++)
        if (inuse(i) && !(sprites[i].picnum == 1 && sprites[i].lotag == 14)) spawnobject(-1, i);
    for (int32_t i = 0; i < MAXSPRITES; i++)
        if (inuse(i) && sprites[i].picnum == 1 && sprites[i].lotag == 14) spawnobject(-1, i);

    int16_t tags[kMaxSwitchTags];
    int32_t tagcount = 0;
    // The list is taken afresh, since spawning may have moved sprites out of status 0.
    n = collectstatus(0, list);
    for (int32_t k = 0; k < n; k++) {
        const spriterecord& s = sprites[list[k]];
        if (!oneof(s.picnum, {133, 135, 137, 139, 141, 163, 165, 713, 861, 863, 865, 1112, 1123})) continue;
        bool seen = false;
        // The limit of 64 applies to different tags. A second switch with a known tag has nothing
        // to add, because its effectors were marked the first time.
        for (int32_t j = 0; j < tagcount; j++) seen |= tags[j] == s.lotag;
        if (seen) continue;
        if (tagcount >= kMaxSwitchTags) {
            scanerror("\nToo many switches (64 max).");
            return -1;
        }
        tags[tagcount++] = s.lotag;
        // These switch pictures mean that the sprites with lotag 12 and this hitag begin with
        // their first state value set to 1. It comes after spawning, so that the spawn does not
        // overwrite it.
        for (int32_t e = firstinstatus[3]; e >= 0; e = nextinstatus[e])
            if (sprites[e].lotag == 12 && sprites[e].hitag == s.lotag) spritestates[e].temp[0] = 1;
    }

    for (int32_t w = 0; w < wallcount; w++) {
        wallrecord& wall = walls[w];
        if (wall.maskpicnum == 560 && (wall.cstat & 0x20)) {
            if (mirrorlistcount >= MAXMIRRORS) {
                scanerror("\nToo many mirrors (64 max.)");
                return -1;
            }
            int32_t next = wall.othersector;
            // Picture 560 on the sector behind also marks it as taken: a second mirror wall before
            // the same sector is not listed again.
            if (next >= 0 && next < sectorcount && sectors[next].ceilingpic != 560) {
                sectors[next].ceilingpic = sectors[next].floorpic = 560;
                mirrorlistwalls[mirrorlistcount] = int16_t(w);
                mirrorlistsectors[mirrorlistcount] = int16_t(next);
                mirrorlistcount++;
            }
            // A mirror wall gets no overlay or tile rule.
            continue;
        }
        if (!scanwall(w)) return -1;
    }
    // Done after the wall loop: had these walls received overlay 560 earlier, those with flag 0x20
    // would have been taken for mirrors themselves.
    for (int32_t m = 0; m < mirrorlistcount; m++) {
        const sectorrecord& sec = sectors[mirrorlistsectors[m]];
        for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallsinsector && w < wallcount; w++)
            walls[w].picnum = walls[w].maskpicnum = 560;
    }
    gamesettings.levelkilltotal = countlevelenemies();
    return scanfailed ? -1 : 0;
}

int32_t placeplayers(int32_t flags) {
    gameplayer& first = gameplayers[0];
    // The first player's own sprite heads the start list, so it is the first
    // start and goes to the first player.
    int32_t own = allocsprite(first.sector >= 0 ? first.sector : 0, 10);
    if (own >= 0) {
        spriterecord& s = sprites[own];
        s.x = first.x, s.y = first.y, s.z = first.z, s.ang = first.ang;
        s.picnum = kPlayerTile;
    }
    // In playback the players are not copied from player 0, so what the demo's header set for them
    // stays.
    bool demo = gamesettings.demostate == 2;
    // A demo's first player starts the level as the recording's did: its
    // level state reset (the header brought the preferences), not left at
    // whatever the game before it or a fresh program holds.
    if (demo) resetplayerlevelstate();
    if (!demo) {
        // The copy from player 0 below would overwrite each player's preferences, health and
        // weapons, so they are put aside first.
        int32_t aim[MAXPLAYERS], autoaim[MAXPLAYERS], swtch[MAXPLAYERS];
        static gameplayer kept[MAXPLAYERS];
        // lastlevel is -1 on the first level of a new game, so weapons are kept only from the
        // second level on.
        bool keepweapons = multiplayergame() && gamesettings.gametype == 1 && gamesettings.lastlevel >= 0;
        for (int32_t p = 0; p < MAXPLAYERS; p++) {
            aim[p] = gameplayers[p].aimmode;
            autoaim[p] = gameplayers[p].autoaim;
            swtch[p] = gameplayers[p].weaponswitch;
            kept[p] = gameplayers[p];
        }
        int16_t health[MAXPLAYERS];
        for (int32_t p = 0; p < MAXPLAYERS; p++) health[p] = gameplayers[p].healthcopy;
        resetplayerlevelstate();
        // A new level begins with both marks intact. startlevel has already folded the previous
        // level's values into the rating bits.
        gamesettings.nodamage = gamesettings.furthercategory = 1;
        gameplayers[localplayer].kills += 0;
        // Spreads the reset state, and the secret count that the scan left in player 0, to the
        // rest.
        for (int32_t p = 1; p < MAXPLAYERS; p++) gameplayers[p] = gameplayers[0];
        for (int32_t p = 0; p < MAXPLAYERS; p++) {
            gameplayer& pl = gameplayers[p];
            pl.aimmode = aim[p];
            pl.autoaim = autoaim[p];
            pl.weaponswitch = swtch[p];
            pl.healthcopy = health[p];
            if (keepweapons) {
                std::memcpy(pl.ammo, kept[p].ammo, sizeof pl.ammo);
                std::memcpy(pl.ownedweapons, kept[p].ownedweapons, sizeof pl.ownedweapons);
                pl.curweapon = kept[p].curweapon;
                pl.prevweapon = kept[p].prevweapon;
            }
        }
    }

    static int16_t list[MAXSPRITES];
    int32_t n = collectstatus(10, list);
    playerstartcount = 0;
    // Players are dealt to the starts in their playing order, beginning with the master.
    int32_t player = masterplayer;
    int32_t palcounter = 9;
    for (int32_t k = 0; k < n; k++) {
        int32_t i = list[k];
        spriterecord& s = sprites[i];
        if (playerstartcount >= MAXPLAYERSTARTS) {
            exitwitherror("\nToo many player sprites (max 16.)");
            return -1;
        }
        playerstarts[playerstartcount++] = playerstart{s.x, s.y, s.z, s.ang, s.sector};
        // When the players have run out, a start is still recorded for later respawns, but its
        // sprite is not needed.
        if (player < 0) {
            freesprite(i);
            continue;
        }
        gameplayer& pl = gameplayers[player];
        s.parent = int16_t(i);
        s.shade = 0;
        s.scalex = 42;
        s.scaley = 36;
        s.cstat = 257;
        s.xoffset = 0;
        s.clipdist = 64;
        // Health carries over at a level's end: 37 stays 37, while a stored 0 gives the full
        // maxplayerhealth.
        s.usertag = int16_t(((flags & MODE_EOL) && pl.healthcopy != 0) ? pl.healthcopy : maxplayerhealth);
        pl.healthcopy = s.usertag;
        // The sprite carries its player's number in vely.
        s.vely = int16_t(player);
        if (s.pal == 0) {
            s.pal = uint8_t(palcounter);
            // Hands out palettes 9 to 16 in turn, so the ninth uncoloured player gets 9 again.
            palcounter = palcounter >= 16 ? 9 : palcounter + 1;
        }
        pl.playerpal = s.pal;
        pl.playersprite = int16_t(i);
        pl.playerindex = int16_t(player);
        pl.x = pl.lastx = pl.safex = s.x;
        pl.y = pl.lasty = pl.safey = s.y;
        pl.z = pl.prevz = s.z;
        pl.ang = pl.prevang = s.ang;
        // The sector is looked up from the position instead of being taken from the sprite.
        findsector(s.x, s.y, &pl.sector);
        player = nextplayerinorder(player);
    }
    return 0;
}

// Marks a tile with its whole animation. The low six bits of tileanims are the frame count and the
// next two the type; type 3 runs backwards. Tile 100 with 3 frames marks 97 to 100 for type 3, and
// 100 to 103 otherwise.
void marktileprecache(int32_t tile, int32_t kind) {
    if (tile < 0 || tile >= MAXTILES) return;
    int32_t frames = int32_t(tileanims[tile] & 63);
    int32_t type = int32_t((tileanims[tile] >> 6) & 3);
    int32_t first = tile, last = tile;
    if (frames > 0) {
        if (type == 3)
            first = tile - frames;
        else
            last = tile + frames;
    }
    // Both ends are clipped, because an animation near the table's edge could reach past it.
    for (int32_t t = first < 0 ? 0 : first; t <= last && t < MAXTILES; t++) {
        tileprecachebits[t >> 3] |= uint8_t(1 << (t & 7));
        if (UsePrecache) polyprecachetile(t, kind);
    }
}

// Marks what the map itself does not name but play needs, in inclusive ranges.
void precachealwaystiles() {
    marktileprecache(2462, 1);
    if (networkplayers > 1) marktileprecache(2465, 1);
    marktileprecache(502, 1);
    const int32_t ranges[][2] = {{2822, 2915}, {2940, 3021}, {3072, 3134}, {550, 552},   {2270, 2283}, {2310, 2327},
                                 {2524, 2526}, {2528, 2535}, {1890, 1910}, {952, 952},   {2329, 2332}, {2245, 2269},
                                 {2400, 2418}, {2605, 2611}, {1641, 1643}, {1646, 1649}, {2448, 2451}, {1656, 1659}};
    for (const auto& r : ranges) markrange(r[0], r[1], 1);
    markrange(1650, 1653, 4);
}

// Marks the pictures a sprite may change into. extra adds ranges elsewhere in the tile table, and
// count covers consecutive tiles from the sprite's own, so count 0 leaves even that one out.
void precachespritetiles(int32_t sprite) {
    const spriterecord& s = sprites[sprite];
    if (gamesettings.monstersoff && isenemysprite(sprite)) return;
    int32_t t = s.picnum;
    int32_t count = 1;
    auto extra = [](int32_t a, int32_t b) { markrange(a, b, 0); };
    switch (t) {
    case 22: extra(2536, 2543); break;
    case 23: extra(2544, 2546); break;
    case 24: extra(2548, 2553); break;
    case 25:
    case 32: extra(2554, 2561); break;
    case 26:
    case 47: extra(2570, 2575); break;
    case 27: extra(2563, 2567); break;
    case 28: extra(2535, 2535), extra(2613, 2619); break;
    case 29: extra(2510, 2511); break;
    case 100: count = 14; break;
    case 569: extra(615, 615), extra(921, 924); break;
    case 571: extra(573, 573), extra(921, 924); break;
    case 904: extra(1026, 1029), count = 5; break;
    case 621:
    case 1227: count = 5; break;
    case 921: count = 4; break;
    case 981: extra(950, 950), extra(921, 924); break;
    case 1062: count = 2; break;
    case 1079:
    case 1238:
    case 1247: count = 3; break;
    case 1280: count = 44; break;
    case 1405:
        // In a game without a network the player's sprite marks nothing.
        if (networkplayers > 1) extra(1420, 1525), count = 5;
        else count = 0;
        break;
    case 1550:
    case 2630:
    case 2710:
    case 2760: count = 30; break;
    case 1680:
    case 1681:
    case 1715:
    case 1725:
    case 1741:
    // The range 1680 to 1751 already contains each of these tiles, hence count 0.
    case 1744: extra(1680, 1751), extra(1768, 1778), count = 0; break;
    case 1820:
    case 1821:
    case 1920:
    case 1921: count = 38; break;
    case 1880: count = 10; break;
    case 1960: count = 13; break;
    case 2000:
    case 2045: count = 61; break;
    case 2120:
    case 2150:
    case 2160:
    case 2165: extra(2201, 2211), count = 80; break;
    case 4610:
    case 4611: count = 90; break;
    default: break;
    }
    for (int32_t k = 0; k < count; k++) marktileprecache(t + k, 0);
}

void precacheallsounds() {
    if (!SoundToggle || FXDevice < 0) return;
    // Longer sounds are loaded when first played; the first level loads
    // only the five it needs at once.
    constexpr int32_t kLongestPrecached = 12287;
    const bool firstlevel = gamesettings.episode == 0 && gamesettings.level == 0;
    for (int32_t n = 0; n < MAXSOUNDS; n++) {
        // Skips sounds without a file and those already in memory, so a later level loads only
        // what is new.
        if (!soundfilenames[n][0] || soundcache[n].data) continue;
        int32_t longest = kLongestPrecached;
        // The value is a size limit: -1 lifts it for the five, and 0 leaves the others until they
        // are played.
        if (firstlevel) longest = oneof(n, {17, 99, 189, 232, 233}) ? -1 : 0;
        precachesoundfile(n, longest);
    }
}

// Loads the sound whatever its length.
int32_t precachesound(int32_t sound) { return precachesoundfile(sound, -1); }

// Collects tiles first and loads afterwards, so a tile used many times is fetched once. The marks
// made during scanlevel are still in the bits and are loaded along with these.
void precachelevel() {
    uint32_t start = currentmilliseconds();
    pthprecachereset();
    precacheallsounds();
    precachealwaystiles();
    for (int32_t w = 0; w < wallcount; w++) {
        marktileprecache(walls[w].picnum, 0);
        if (walls[w].maskpicnum >= 0) marktileprecache(walls[w].maskpicnum, 0);
    }
    for (int32_t s = 0; s < sectorcount; s++) {
        marktileprecache(sectors[s].floorpic, 0);
        marktileprecache(sectors[s].ceilingpic, 0);
        if (sectors[s].ceilingpic == 89) marktileprecache(90, 0), marktileprecache(91, 0);
        // Sprites with no size or with flag 0x8000 are passed over.
        for (int32_t i = firstinsector[s]; i >= 0; i = nextinsector[i])
            if (sprites[i].scalex && sprites[i].scaley && !(sprites[i].cstat & 0x8000)) precachespritetiles(i);
    }
    if (UsePrecache && rendermode == 3) {
        int32_t loaded = 0, requested = 0, lastloaded = -1, repeats = 0;
        while (pthprecachestep(&loaded, &requested)) {
            // Events are handled when a further texture has loaded, or after 1024 steps without
            // progress, so the program stays responsive without paying for it on each step.
            if (loaded != lastloaded || ++repeats >= 1024) {
                repeats = 0;
                lastloaded = loaded;
                pumpevents();
                receivegamepackets();
            }
        }
    }
    int32_t fetched = 0;
    for (int32_t t = 0; t < MAXTILES; t++) {
        if (!(tileprecachebits[t >> 3] & (1 << (t & 7)))) continue;
        // Tiles already in memory and tiles with no area are skipped.
        if (!tilepixels[t] && tilewidths[t] > 0 && tileheights[t] > 0) {
            fetchtile(t);
            // Events and packets get a turn after every eighth fetched tile.
            if ((++fetched & 7) == 0) {
                pumpevents();
                receivegamepackets();
            }
        }
    }
    std::memset(tileprecachebits, 0, sizeof tileprecachebits);
    logprintf("Cache time: %dms\n", int(currentmilliseconds() - start));
}

// The file is a count, that many records of 257 bytes (a palette number and 256 remap entries),
// then five palettes of 768 bytes. With 2 records that is 1 + 514 + 3840 = 4355 bytes. Returns 0,
// or -1 if the fatal-error call returns.
int32_t loadlookupfile() {
    int32_t handle = grpopen("lookup.dat", 0);
    if (handle < 0) {
        exitwitherror("\nERROR: File 'LOOKUP.DAT' not found.");
        return -1;
    }
    // Closes the file before the error is raised, since control may come back and the handle would
    // stay open.
    auto fail = [&] {
        grpclose(handle);
        exitwitherror("\nERROR: File 'LOOKUP.DAT' is damaged or too short.");
        return -1;
    };
    uint8_t count = 0;
    if (grpread(handle, &count, 1) != 1) return fail();
    for (int32_t k = 0; k < count; k++) {
        uint8_t record[257];
        if (grpread(handle, record, 257) != 257) return fail();
        // The number comes from the file, so it is checked before it selects a remap table.
        if (record[0] >= MAXPALETTES) return fail();
        makepaletteremap(record[0], record + 1);
    }
    uint8_t* palettes[5] = {waterpalette, specialpalette, lookuppalette3, lookuppalette4, endscreenpalette};
    for (uint8_t* p : palettes)
        if (grpread(handle, p, 768) != 768) return fail();
    grpclose(handle);
    // Colour 255 is forced to black here and in the water and special palettes, where it is bytes
    // 765 to 767.
    basepalette[255][0] = basepalette[255][1] = basepalette[255][2] = 0;
    for (uint8_t* p : {waterpalette, specialpalette}) p[765] = p[766] = p[767] = 0;
    return 0;
}

// The positions must go back to 0 together with the emptied queue; a position left over would
// point at input of the previous level.
void resetinputfifos() {
    clearinputfifo();
    resetlocalinput();
    resetticstate();
    synccheckpos = 0;
    predictpos = 0;
    inputfifopos = 0;
}

// The level's last real time is taken at this moment, so loading does not count as playing time.
void resetlevelclocks() {
    gameclock = 0;
    lasttickclock = 0;
    worldclock = 0;
    worldticcount = 0;
    gamesettings.leveltics = 0;
    gamesettings.lastrealtime = int32_t(currentmilliseconds());
}

// Registers the addresses of values that move, so it must run again when a new map has replaced
// the walls and sectors. Sprites of status 3 tell by lotag what moves in their sector: its wall
// corners, both heights, or one of them.
void setupinterpolations() {
    clearinterpolations();
    for (int32_t i = firstinstatus[3]; i >= 0; i = nextinstatus[i]) {
        const spriterecord& e = sprites[i];
        if (e.sector < 0 || e.sector >= sectorcount) continue;
        sectorrecord& sec = sectors[e.sector];
        switch (e.lotag) {
        case 0:
        case 5:
        case 6:
        case 11:
        case 14:
        case 15:
        case 16:
        case 26:
        case 30:
            for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallsinsector && w < wallcount; w++) {
                addinterpolation(&walls[w].x);
                addinterpolation(&walls[w].y);
            }
            break;
        case 17:
        case 25:
            addinterpolation(&sec.floorheight);
            addinterpolation(&sec.ceilingheight);
            break;
        case 31: addinterpolation(&sec.floorheight); break;
        case 32: addinterpolation(&sec.ceilingheight); break;
        default: break;
        }
    }
    // Height animations already running are added too; a target that yields no address is passed
    // over.
    for (int32_t k = 0; k < sectoranimcount && k < MAXSECTORANIMS; k++)
        if (int32_t* value = sectoranimvalue(sectoranimtargets[k])) addinterpolation(value);
}

// Turns ScreenSize (0 to 64) into a window in pixels. Sizes up to 8 use the full width; from 9 on
// a border of s - 8 units grows. Size 24 gives c = 16, which on a 640 by 480 screen is x1 = 64
// and, without a multiplayer strip, y1 = 38.
void updateviewwindow() {
    settingsrecord& st = gamesettings;
    if (st.ScreenSize < 0) st.ScreenSize = 0;
    if (st.ScreenSize > 63) st.ScreenSize = 64;
    int32_t s = st.ScreenSize;
    int32_t c = s >= 9 ? s - 8 : 0;
    int32_t x1 = screenwidth * c / 160;
    int32_t top = c;
    if (networkplayers > 1 && st.gametype != 1 && s >= 1) {
        // Leaves a strip of 8 units at the top in network games other than gametype 1, and 8 more
        // when the player numbers pass 3, 7 and 11.
        top = s < 9 ? 8 : s;
        int32_t highest = 0;
        for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p)) highest = p;
        if (highest > 3) top += 8;
        if (highest > 7) top += 8;
        if (highest > 11) top += 8;
    }
    int32_t bottom = 200;
    // From size 8 on the status bar lies below the window, so its scaled height is taken off.
    if (s >= 8) bottom = 200 - tileheights[2462] * st.StatusBarScale / 100 - c;
    int32_t y1 = top * screenheight / 200;
    // Without the bar on a 480-line screen this gives 480 + 1 - 2 = 479, the last line.
    int32_t y2 = bottom * screenheight / 200 + 1 - (s < 8 ? 2 : 0);
    if (y2 > screenheight - 1) y2 = screenheight - 1;
    int32_t x2 = screenwidth - x1 - 1;
    // Keeps the window at least two pixels each way, whatever the bar and border take.
    if (y2 <= y1) y2 = y1 + 1;
    if (x2 <= x1) x2 = x1 + 1;
    setviewwindow(x1, y1, x2, y2);
    // Target and current height are set together, so no change between them is left to run.
    viewheighttarget = viewheightcurrent = y2 - y1 + 1;
    redrawstatusbar = 1;
}

// A null text means the first drawing of the screen, with the palette, the cleared view and the
// fades; with a text the screen is redrawn with that line and without fades.
void drawloadingscreen(const char* text) {
    int32_t backdrop = editiondefinitions ? 9400 : 3281;
    bool demo = gamesettings.demostate == 2 && !(gameplayers[localplayer].modeflags & MODE_EOL);
    if (demo) {
        if (!text) {
            clearviewwindow();
            setplayerpalette(&gameplayers[localplayer], 0);
        }
        drawscreentile(160 << 16, 100 << 16, 65536, 0, backdrop, 0, 0, 74, 0, 0, screenwidth - 1, screenheight - 1);
        drawmenutext(105, "LOADING...");
        if (text) drawgametext(160, 180, text, 0, 26);
        presentframe();
        return;
    }
    // The size is set to 0 for a full window and put back at the end. The window itself stays full
    // until updateviewwindow is next called.
    int32_t size = gamesettings.ScreenSize;
    if (!text) {
        setplayerpalette(&gameplayers[localplayer], 0);
        runpalettefade(0, 64, 7);
        gamesettings.ScreenSize = 0;
        updateviewwindow();
        clearviewwindow();
    }
    drawscreentile(160 << 16, 100 << 16, 65536, 0, backdrop, 0, 0, 74, 0, 0, screenwidth - 1, screenheight - 1);
    if (usermapname[0] && gamesettings.startlevel == 7 && gamesettings.startepisode == 0) {
        drawmenutext(90, "ENTERING USER MAP");
        drawloadingline();
    } else {
        drawmenutext(90, "ENTERING");
        int32_t e = gamesettings.episode, l = gamesettings.level;
        if (e >= 0 && e < MAXEPISODES && l >= 0 && l < MAXLEVELS) drawmenutext(114, levelnames[e][l]);
    }
    if (text) drawgametext(160, 180, text, 0, 26);
    presentframe();
    if (!text) {
        runpalettefade(63, 0, -7);
        gamesettings.ScreenSize = size;
    }
}

// Index 0 waits for the clients when others are present; in the other cases of a session the wait
// is for the server.
void syncsessionplayers() {
    if (ktPlayerCount == 0) return;
    if (ktLocalIndex == 0 && ktPresentCount > 1)
        ktWaitForClients(0);
    else
        ktWaitForServer(0);
    ktStampPlayerTimes();
}

void rendercameraview(int32_t sprite) {
    if (sprite < 0 || sprite >= MAXSPRITES || !inuse(sprite)) return;
    const spriterecord& s = sprites[sprite];
    // Drawing goes into tile 9495 until rendertoscreen, so there must be no return between the
    // two.
    rendertotile(9495, tilewidths[9495], tileheights[9495]);
    // The sprite's shade tilts the camera around the level horizon of 100.
    renderworld(s.x, s.y, s.z, s.ang, s.shade + 100, s.sector);
    adjustvisiblesprites(s.x, s.y, s.ang, 65536);
    rendermasked();
    rendertoscreen();
    // The view lands transposed in the tile; turn it upright.
    rotatescratchtile();
    // Comes last, because textures made from the tile's earlier contents no longer match it.
    discardtiletextures(9495, 0, 0xFF);
}

// -1 means that no sound is awaited; setupnewgame waits for the one named here and resets it.
int32_t pendingskillsound = -1;

int32_t setupnewgame(int32_t episode, int32_t level, int32_t skill) {
    settingsrecord& s = gamesettings;
    // The skill's sound plays out before the level start retires every voice.
    if (pendingskillsound >= 0 && networkplayers < 2) {
        while (getsoundstat(pendingskillsound, 2) > 0 && !quitevent) {
            // Held keys are wiped on each pass, so that a press during the wait does not act.
            std::memset(keystate, 0, sizeof keystate);
            pumpevents();
            receivegamepackets();
        }
        pendingskillsound = -1;
    }
    // Must come before the settings change below, since the totals are titled by the old episode
    // and lastlevel. A lastlevel below 0 means there is nothing to report.
    if (networkplayers > 1 && s.gametype != 1 && s.lastlevel >= 0 && s.demostate != 2) showmultiplayerendscreens();
    if (level == 0 && episode == 3 && networkplayers < 2 && !s.Out && addonid == 0) {
        clearviewwindow();
        playmusicfile(specialsongs[1]);
        playanm("vol41a.anm", 6);
        playanm("vol42a.anm", 7);
        playanm("vol43a.anm", 9);
        stopallsounds();
    }
    if (addonid == 2 && networkplayers < 2) {
        stopallsounds();
        stopmusic();
        clearviewwindow();
        clearviewwindow();
        setviewwindow(0, 0, screenwidth - 1, screenheight - 1);
        playanm("logo.anm", 5);
        stopallsounds();
    }
    s.level = level;
    s.episode = episode;
    s.skill = skill;
    // Marks that no level is finished yet; placeplayers and the totals above test for it.
    s.lastlevel = -1;
    s.returnlevel = 0;
    s.segmentnewgame = 1;
    // Lets setupsky go back to its normal scale if the previous game left 65536.
    skyyscale = 0;
    gameplayer& p = gameplayers[0];
    p.mapzoom = 768;
    p.modeflags = 0;
    int32_t result = 0;
    // The pending game type is tested, because gametype itself changes only in startlevel.
    if (s.nextgametype != 1) {
        for (int32_t w = 0; w < MAXWEAPONS; w++) p.ownedweapons[w] = 0;
        p.ownedweapons[0] = p.ownedweapons[1] = p.ownedweapons[10] = 1;
        p.curweapon = 1;
        p.ammo[1] = 48;
        p.prevweapon = -1;
        result = 48;
    }
    if (ktPlayerCount > 0) getnames();
    return result;
}

// Returns 0 when the level is ready and 1 when the map or its set-up failed; after a failure the
// clocks are not reset and tickready is not set here.
int32_t startlevel(int32_t flags) {
    settingsrecord& st = gamesettings;
    gameplayer& local = gameplayers[localplayer];
    // Rates the level just finished while its kills and secrets are still in the record; the scan
    // resets them.
    if (flags & MODE_EOL) {
        int32_t result;
        if (local.secrets != local.maxsecrets)
            result = 0;
        else if (local.kills == st.levelkilltotal)
            result = 3;
        else if (local.kills == local.maxkills)
            result = 2;
        else
            result = 1;
        int32_t P = st.nodamage, Q = st.furthercategory;
        // The AND means that a bit once lost stays lost. Bits 0 and 1 take the result, bit 2
        // follows nodamage, bit 3 furthercategory, and the upper bits are kept. Result 3 with
        // nodamage 0 and furthercategory 1 gives the mask 0xFB, which clears bit 2 alone.
        st.levelratingbits &= uint8_t(result | ((((Q | 0xFE) * 2) | P) * 4));
    }
    // Choices made during play wait in the "next" fields and take effect here, so a running level
    // does not change its rules.
    st.respawnmonsters = st.nextrespawnmonsters;
    st.respawnitems = st.nextrespawnitems;
    st.respawninventory = st.nextrespawninventory;
    st.monstersoff = st.nextmonstersoff;
    st.gametype = st.nextgametype;
    st.friendlyfire = st.nextfriendlyfire;
    st.respawnmarkers = st.nextrespawnmarkers;
    if (!(flags & MODE_DEMO)) st.demostate = st.recordmode == 2 ? 0 : st.recordmode;

    MV_RetireAllVoices();
    clampsoundlocks();

    // drawloadingscreen saves and restores the 0 set here, so the player's real size has to be
    // kept at this level.
    int32_t size = st.ScreenSize;
    st.ScreenSize = 0;
    updateviewwindow();
    drawloadingscreen(nullptr);
    st.ScreenSize = size;

    const char* mapname = usermapname[0] && st.startlevel == 7 && st.startepisode == 0
                              ? usermapname
                              : levelfilenames[st.episode & 3][st.level >= 0 && st.level < MAXLEVELS ? st.level : 0];
    gameplayer& first = gameplayers[0];
    // The map's start position goes into player 0, and placeplayers makes it the first entry of
    // the start list.
    if (!mapname[0] || loadmapfile(mapname, usedefaultscripts, &first.x, &first.y, &first.z, &first.ang, &first.sector) != 0) {
        // A level the game script gives no map is named by its place.
        char slot[48];
        std::snprintf(slot, sizeof slot, "episode %d level %d", int(st.episode + 1), int(st.level + 1));
        reportmapfailure(mapname[0] ? mapname : slot, mapname[0] ? mapfileerror() : "", flags);
        return 1;
    }
    char hack[MAXPATHNAME + 4];
    std::snprintf(hack, sizeof hack, "%s", mapname);
    char* dot = std::strrchr(hack, '.');
    char* slash = std::strrchr(hack, '/');
    // A dot counts as the extension only after the last slash: "maps/e1.map" gives "maps/e1.mhk",
    // and "maps.old/e1" gives "maps.old/e1.mhk". The four extra bytes of the buffer are for that
    // appended ending.
    if (dot && (!slash || dot > slash))
        std::strcpy(dot + 1, "mhk");
    else
        std::strcat(hack, ".mhk");
    // The file is optional, so a failure to load it is passed over.
    if (loadspriteoverrides(hack) == 0) logprintf("Loaded map hack file %s\n", hack);

    // Has to precede the scan, which already marks tiles.
    std::memset(tileprecachebits, 0, sizeof tileprecachebits);
    if (scanlevel(flags) != 0) return 1;
    alignlinkedsectorheights();
    // Comes after the scan, whose counts in player 0 are copied to the other players here.
    if (placeplayers(flags) != 0) return 1;

    // Demo playback leaves the current music alone.
    bool demomusicoff = st.demostate == 2;
    if (!demomusicoff) stopmusic();
    precachelevel();
    if (!demomusicoff) {
        int32_t index = st.episode * MAXLEVELS + st.level;
        if (index >= 0 && index < MAXEPISODES * MAXLEVELS) playmusicfile(levelmusicnames[index]);
    }

    bool demo = st.demostate == 2;
    if (!demo && (flags & (MODE_GAME | MODE_EOL))) {
        local.modeflags = MODE_GAME;
    } else if ((flags & MODE_RESTART) && demo) {
        local.modeflags = MODE_DEMO;
    } else if (!demo) {
        local.modeflags = MODE_GAME;
    }
    if (!((flags & MODE_RESTART) && demo)) {
        // A continuous recording goes on with a segment for this level;
        // the first level of one opens its file.
        if (st.demostate == 1 && !(flags & MODE_RESTART))
            opendemorecording();
        else if (st.demostate == 3 && demorecordingopen())
            writedemosegmentheader();
        else if (st.demostate == 3)
            opendemorecording();
    }

    for (int32_t p = firstplayer(); p >= 0 && p < MAXPLAYERS; p = nextplayerinorder(p)) {
        gameplayer& pl = gameplayers[p];
        int32_t sprite = pl.playersprite;
        if (sprite < 0 || sprite >= MAXSPRITES || sprites[sprite].sector < 0 || sprites[sprite].sector >= sectorcount)
            continue;
        int32_t floor = sectors[sprites[sprite].sector].floorpic;
        // A start on one of these floors is a start without equipment: the reset gives weapons 0,
        // 1 and 10, and then weapon 1 and its rounds are taken away.
        if (floor == 200 || floor == 859 || floor == 1082) {
            resetplayerweapons(p);
            pl.ownedweapons[1] = 0;
            pl.ammo[1] = 0;
            pl.curweapon = 0;
            pl.weaponcounter = 0;
            resetplayerinventory(p);
        }
    }

    resetprediction();
    // Night vision or a ceiling of tiles 200 to 202 goes before water, so a flooded sector with
    // such a ceiling gets the special palette.
    int32_t palette = VIEWPALETTE_BASE;
    if (local.sector >= 0 && local.sector < sectorcount) {
        const sectorrecord& sec = sectors[local.sector];
        if (local.nightvisionon || (sec.ceilingpic >= 200 && sec.ceilingpic <= 202))
            palette = VIEWPALETTE_SPECIAL;
        else if (sec.lotag == 2)
            palette = VIEWPALETTE_WATER;
    }
    setplayerpalette(&local, palette);

    // One-based, and set only now because placeplayers still had to see whether an earlier level
    // existed.
    st.lastlevel = int16_t(st.level + 1);
    resetinputfifos();
    // Makes the stored positions equal to the current ones, so the first frame does not blend in
    // the old level.
    snapshotinterpolations();

    // Waits after the loading is done, so that a slower machine in the session can catch up.
    syncsessionplayers();

    clearuserquotes();
    resetplayerview();
    resetoverlay();
    fadepalette(0, 0, 0, 0);
    redrawstatusbar = 1;
    presentframe();
    loadingwait();
    // The window was full for the loading screen; this applies the restored ScreenSize.
    updateviewwindow();
    clearviewwindow();
    drawviewborder();
    renderplayerview(localplayer, 65536);

    for (int32_t p = 0; p < MAXPLAYERS; p++) {
        playingflags[p] = 1;
        gameplayers[p].weaponraise = 0;
    }
    // The clocks start last, so that loading and waiting leave no backlog of tics, and only then
    // is tickready set.
    resetlevelclocks();
    tickready = 1;
    return 0;
}
