// Object creation, the enemy count, tile predicates, quotes and wake sounds.
#include "world/spawn.h"

#include <cstring>

#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/gamesound.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "platform/osd.h"
#include "platform/util.h"
#include "world/motion.h"
#include "world/tilesetup.h"
#include "world/worldtables.h"
#include "world/worldutil.h"

using namespace worldutil;

namespace {

// Both ends are inclusive, so a lone tile is written with first equal to last, as in {130, 130}.
struct tilerange {
    int16_t first, last;
};

// Scans the table row by row and takes its length from the array type, so rows may stand in any
// order and a table can grow without a count to update.
template <size_t N>
bool intiles(const tilerange (&table)[N], int32_t tile) {
    for (const tilerange& r : table)
        if (tile >= r.first && tile <= r.last) return true;
    return false;
}

// Tested by tile number alone. preparemapsprite uses it to pick out switches among the aligned map
// sprites.
constexpr tilerange switchtiles[] = {
    {130, 130},   {132, 141},   {146, 149},   {162, 170},   {712, 713},   {860, 865},
    {1111, 1112}, {1122, 1123}, {1142, 1143}, {1155, 1156},
};

// The fixed half of the enemy test. isenemytile also accepts tiles whose actor kind is nonzero, so
// a tile absent here can still be an enemy.
constexpr tilerange enemytiles[] = {
    {675, 675},   {1267, 1267}, {1550, 1550}, {1680, 1682}, {1715, 1715}, {1725, 1725}, {1741, 1742},
    {1744, 1744}, {1820, 1820}, {1880, 1880}, {1920, 1921}, {1960, 1960}, {2000, 2001}, {2045, 2045},
    {2120, 2120}, {2150, 2150}, {2160, 2160}, {2165, 2165}, {2360, 2360}, {2370, 2377}, {2420, 2420},
    {2630, 2630}, {2710, 2710}, {2760, 2760}, {4740, 4740},
};

// The enemies of the level statistics.
constexpr int16_t countedenemies[38] = {
    675,  1550, 1680, 1681, 1682, 1715, 1725, 1741, 1742, 1744, 1810, 1820, 1821, 1880, 1920, 1921, 1960, 1975, 2000,
    2001, 2045, 2120, 2121, 2150, 2165, 2360, 2370, 2420, 2630, 2631, 2710, 2760, 4610, 4611, 4670, 4690, 4740, 4741,
};

// Spawners whose enemies do not add to the level's enemy total.
constexpr int16_t uncountedspawners[] = {9, 1232, 1352, 1354, 1355, 4580, 4581, 4582, 4943};

// Map sprites that are aligned to a wall or floor but still get their tile's set-up.
constexpr int16_t alignedwithsetup[] = {499, 502, 2566, 4359, 4361, 4397, 4502};

// Chooses the sound call in playwakesound: tied to the sprite, played at the sprite's coordinates,
// or played without a place.
enum class wakeplay : uint8_t { atsprite, atposition, global };

// One row covers an inclusive tile range and holds one sound for a wake, with an optional
// replacement for pal 1.
struct wakerow {
    tilerange tiles;
    wakeplay how;
    int16_t sound;     // the sound, or with pal 1 for the rows below
    int16_t palsound;  // -1: the same sound whatever the pal
};

// Wake sounds by tile. Rows of tiles 2710, 2760 choose by pal; 4740/4741 are handled apart.
constexpr wakerow wakesounds[] = {
    {{1680, 1681}, wakeplay::atsprite, 111, -1},   {{1715, 1715}, wakeplay::atsprite, 111, -1},
    {{1725, 1725}, wakeplay::atsprite, 111, -1},   {{1741, 1742}, wakeplay::atsprite, 111, -1},
    {{1744, 1744}, wakeplay::atsprite, 111, -1},   {{1820, 1821}, wakeplay::atsprite, 141, -1},
    {{1880, 1880}, wakeplay::atsprite, 131, -1},   {{1920, 1921}, wakeplay::atsprite, 136, -1},
    {{1960, 1960}, wakeplay::atsprite, 126, -1},   {{2000, 2000}, wakeplay::atposition, 121, -1},
    {{2045, 2045}, wakeplay::atposition, 121, -1}, {{2120, 2120}, wakeplay::atsprite, 117, -1},
    {{2150, 2150}, wakeplay::atsprite, 117, -1},   {{2160, 2160}, wakeplay::atsprite, 117, -1},
    {{2165, 2165}, wakeplay::atsprite, 117, -1},   {{2370, 2370}, wakeplay::atsprite, 26, -1},
    {{2420, 2420}, wakeplay::atsprite, 146, -1},   {{2630, 2630}, wakeplay::global, 97, -1},
    {{2710, 2710}, wakeplay::global, 294, 102},    {{2760, 2760}, wakeplay::global, 284, 151},
};

// Copies the seen bit of the sprite's sector into the sprite's own bit. Both arrays pack eight
// flags to a byte, so sprite 13 is bit 5 of byte 1. The bit is cleared explicitly otherwise,
// because a reused slot may still carry the bit of its former sprite. A sector out of range counts
// as unseen.
void setseenbit(int32_t i) {
    int32_t sector = sprites[i].sector;
    bool seen = sector >= 0 && sector < MAXSECTORS && (seensectors[sector >> 3] & (1 << (sector & 7)));
    if (seen)
        seensprites[i >> 3] |= uint8_t(1 << (i & 7));
    else
        seensprites[i >> 3] &= uint8_t(~(1 << (i & 7)));
}

}  // namespace

// The range test comes first so that any index, -1 included, can be asked about. A status of
// MAXSTATUS or above means the slot is not in use.
bool spriteinuse(int32_t sprite) {
    return sprite >= 0 && sprite < MAXSPRITES && sprites[sprite].status >= 0 && sprites[sprite].status < MAXSTATUS;
}

// Looks at the successor's present status, so it must be called after the handling and with the
// number of the list being walked.
int32_t nextinwalk(int32_t next, int32_t status) {
    return next >= 0 && next < MAXSPRITES && sprites[next].status == status ? next : -1;
}

// The script reference is turned into an index of scriptcode, and all four words must lie inside
// the array. On false the header is left unwritten, so callers must not read it then.
bool actorheader(int32_t tile, int32_t header[4]) {
    if (tile < 0 || tile >= MAXSCRIPTTILES || actorscripts[tile] == 0) return false;
    int32_t at = scriptreferenceindex(actorscripts[tile]);
    if (at < 0 || at + 3 >= SCRIPTCODESIZE) return false;
    for (int32_t k = 0; k < 4; k++) header[k] = scriptcode[at + k];
    return true;
}

bool isswitchtile(int32_t sprite) {
    return sprite >= 0 && sprite < MAXSPRITES && intiles(switchtiles, sprites[sprite].picnum);
}

bool isenemysprite(int32_t sprite) {
    if (sprite < 0 || sprite >= MAXSPRITES) return false;
    return isenemytile(sprites[sprite].picnum);
}

// The range guard protects the actorkinds lookup; a tile outside the script range is simply no
// enemy.
bool isenemytile(int32_t tile) {
    if (intiles(enemytiles, tile)) return true;
    return tile >= 0 && tile < MAXSCRIPTTILES && actorkinds[tile] != 0;
}

bool iscountedenemytile(int32_t tile) { return inlist(countedenemies, tile); }

// Several locators may match; the one met first in list order wins.
int32_t findlocator(int32_t lotag, int32_t sector) {
    for (int32_t i = firstinstatus[STAT_LOCATOR]; i >= 0; i = nextinstatus[i])
        if (sprites[i].lotag == lotag && (sector == -1 || sprites[i].sector == sector)) return i;
    return -1;
}

int32_t createsprite(int16_t sector, int32_t x, int32_t y, int32_t z, int16_t tile, int8_t shade, uint8_t scalex,
                     uint8_t scaley, int16_t ang, int16_t velx, int16_t velz, int16_t parent, int8_t status) {
    // The parent is judged before a sprite is taken, so that a free parent
    // slot the new sprite fills is not read as its own creator.
    bool hasparent = spriteinuse(parent);
    // The status link is made before the sector link. If the second fails, the first is undone, so
    // a failed call leaves no half-linked sprite behind.
    int32_t first = linkspritestatus(int32_t(status));
    if (first < 0) {
        debuglogline("Too many sprites spawned");
        return -1;
    }
    int32_t i = linkspritesector(sector);
    if (i < 0) {
        // A bad sector: the sprite taken for the status list goes back.
        unlinkspritestatus(first);
        debuglogline("Too many sprites spawned");
        return -1;
    }
    // From here on the slot comes from the sector link alone, so both links must have handed out
    // the same index. The sector and status fields are not assigned here; they are left to the
    // link calls.
    spriterecord& s = sprites[i];
    s.x = x, s.y = y, s.z = z;
    s.picnum = tile, s.shade = shade, s.scalex = scalex, s.scaley = scaley;
    s.ang = ang, s.parent = parent, s.velx = velx, s.velz = velz;
    s.cstat = 0, s.pal = 0, s.clipdist = 0, s.xoffset = 0, s.yoffset = 0, s.vely = 0, s.lotag = 0;

    forgetspritesound(-1, i);  // a new sprite has started no sound yet
    spritestate& st = spritestates[i];
    int16_t hittile = tile;
    int32_t floorz = sectors[sector].floorheight, ceilingz = sectors[sector].ceilingheight;
    // A parent in use passes on its own floor and ceiling heights, which may differ from its
    // sector's, and its tile becomes the new sprite's hittile.
    if (hasparent) {
        hittile = sprites[parent].picnum;
        floorz = spritestates[parent].floorz;
        ceilingz = spritestates[parent].ceilingz;
    }
    st.probecountdown = 0;
    st.hittile = hittile;
    st.pendingdamage = -1;
    st.hitowner = parent;
    st.lastmove = 0;
    st.savedpal = 0;
    st.stayputsector = -1;
    st.viewtile = 0;
    st.sleeptimer = 0;
    st.floorz = floorz;
    st.ceilingz = ceilingz;
    st.lastseenx = st.lastseeny = 0;
    // The previous position starts equal to the present one, so the new sprite shows no movement
    // from wherever the slot's last user stood.
    st.prevx = x, st.prevy = y, st.prevz = z;
    // Must come before the header is read, since temp[4] and temp[1] are filled from it below and
    // would otherwise be wiped.
    std::memset(st.temp, 0, sizeof(st.temp));

    int32_t header[4];
    if (actorheader(tile, header)) {
        // The header's strength, action, move and move flags land in usertag, temp[4], temp[1] and
        // hitag. Without a script the two temp words keep the zeros written above.
        s.usertag = int16_t(header[0]);
        st.temp[4] = header[1];
        st.temp[1] = header[2];
        s.hitag = int16_t(header[3]);
    } else {
        s.usertag = 0;
        s.hitag = 0;
    }
    // Reads the sprite's sector, so it has to follow the sector link.
    setseenbit(i);
    std::memset(&spriteextras[i], 0, sizeof(spriteextra));
    return i;
}

// The map sprite's state at level start; returns true when the call ends here.
static bool preparemapsprite(int32_t i) {
    spriterecord& s = sprites[i];
    spritestate& st = spritestates[i];
    st.sleeptimer = 0;
    st.pendingdamage = -1;
    st.prevx = s.x, st.prevy = s.y, st.prevz = s.z;
    // A map sprite has no creator, so it is entered as its own parent and its own hitowner.
    st.hitowner = int16_t(i);
    s.parent = int16_t(i);
    st.lastmove = 0;
    st.savedpal = 0;
    st.hittile = s.picnum;
    st.probecountdown = 0;
    // With a sector out of range the stored heights stay as they were.
    if (s.sector >= 0 && s.sector < MAXSECTORS) {
        st.floorz = sectors[s.sector].floorheight;
        st.ceilingz = sectors[s.sector].ceilingheight;
    }
    st.stayputsector = -1;
    st.lastseenx = st.lastseeny = 0;
    std::memset(st.temp, 0, sizeof(st.temp));

    // Bits 0x30 mark wall or floor alignment. Upright sprites, the listed tiles and 546 to 549
    // skip this block and go on to the script header; the others may finish here without a tile
    // set-up.
    if (!inlist(alignedwithsetup, s.picnum) && (s.cstat & 0x30) && !(s.picnum >= 546 && s.picnum <= 549)) {
        if (s.shade == 127) return true;
        if (isswitchtile(i) && (s.cstat & 0x10)) {
            // These two are the card switches. Their pal must survive because pressswitch reads
            // from it which card is needed; other switches have it reset to 0 below.
            bool keepspal = s.picnum == 130 || s.picnum == 170;
            // A nonzero pal restricts a switch to some games. With one player, a switch of pal 3
            // is removed; with two players and gametype 1, pal 1 is removed but pal 2 stays.
            if (!keepspal && s.pal != 0 &&
                (gamesettings.playercount < 2 || (gamesettings.gametype == 1 && s.pal == 1) ||
                 (gamesettings.gametype == 0 && s.pal == 2))) {
                // The sprite stays in its lists but has no size, tags or flags left, so no tag
                // search for a nonzero tag finds it.
                s.scalex = s.scaley = 0;
                s.lotag = s.hitag = 0;
                s.cstat = 0;
                return true;
            }
            s.cstat |= 0x101;
            if (!keepspal) s.pal = 0;
            return true;
        }
        // An aligned sprite with a hitag moves to the falling list with impactdamage as its
        // usertag, and gets neither script header nor tile set-up.
        if (s.hitag != 0) {
            movespritestatus(i, STAT_FALLING);
            s.cstat |= 0x101;
            s.usertag = int16_t(impactdamage);
            return true;
        }
    }
    if (s.cstat & 1) s.cstat |= 0x100;
    int32_t header[4];
    if (actorheader(s.picnum, header)) {
        s.usertag = int16_t(header[0]);
        st.temp[4] = header[1];
        st.temp[1] = header[2];
        // A hitag set in the map wins over the script's move flags, unlike in createsprite, where
        // the header's value is always taken. Without a script the map sprite also keeps its
        // usertag.
        if (header[3] != 0 && s.hitag == 0) s.hitag = int16_t(header[3]);
    } else {
        st.temp[4] = 0;
        st.temp[1] = 0;
    }
    return false;
}

int32_t spawnobject(int32_t parent, int32_t tile) {
    int32_t i;
    if (parent >= 0) {
        if (!spriteinuse(parent)) return -1;
        const spriterecord& p = sprites[parent];
        // The object starts with scale 0, angle 0 and status 0 at the parent's position; anything
        // else has to come from the tile set-up.
        i = createsprite(p.sector, p.x, p.y, p.z, int16_t(tile), 0, 0, 0, 0, 0, 0, int16_t(parent), 0);
        if (i < 0) return -1;
        spritestates[i].hittile = p.picnum;
    } else {
        i = tile;
        if (!spriteinuse(i)) return -1;
        // True means the sprite is finished, so both the tile set-up and the enemy count are
        // passed over.
        if (preparemapsprite(i)) return i;
    }

    // Taken before the set-up runs. It is -1 for a map sprite, which matches none of the uncounted
    // spawners.
    int32_t spawnertile = spriteinuse(parent) ? sprites[parent].picnum : -1;
    if (!runtilesetup(i, parent)) return i;

    // The enemy count of the level statistics.
    const spriterecord& s = sprites[i];
    // Map sprites whose lotag exceeds the skill are not counted: at skill 2, lotag 3 is left out.
    // Tile 675 is exempt, and objects made by a parent are not tested.
    if (parent < 0 && s.lotag > gamesettings.skill && s.picnum != 675) return i;
    // The set-up may have released the sprite. The index is still returned, so a caller that goes
    // on to use it should ask spriteinuse.
    if (s.status == MAXSTATUS) return i;
    if (!iscountedenemytile(s.picnum)) return i;
    // Two totals with different exclusions: this one skips the listed spawners, while maxkills
    // skips just tiles 675 and 1960 coming from spawner 9.
    if (!inlist(uncountedspawners, spawnertile)) totalenemies++;
    // Every player's count, not the local player's only: the records are
    // the same on every machine, and each shows its own player's.
    if (!((s.picnum == 675 || s.picnum == 1960) && spawnertile == 9))
        for (int32_t p = 0; p >= 0; p = nextgameplayer(p)) gameplayers[p].maxkills++;
    return i;
}

// A player's quote is view state: it follows this machine's Messages setting
// (and callers pick the local or viewed player), so the world never reads it
// and the world-state hash leaves it out.
void showplayerquote(int16_t quote, gameplayer* player) {
    if (!gamesettings.Messages || player == nullptr) return;
    if (quote < 0 || quote >= MAXQUOTES) return;
    bool showing = player->quotetimer > 0;
    // Quotes 115 and 116 hold the display until their time runs out; they can be replaced by each
    // other but not by another quote.
    if (showing && (player->quotenum == 115 || player->quotenum == 116) && quote != 115 && quote != 116) return;
    player->quotetimer = 100;
    // Repeating the quote on show merely restarts its 100 ticks, without a redraw or another
    // console line. Quote 26 is exempt and is printed each time.
    if (showing && quote == player->quotenum && quote != 26) return;
    player->quotenum = quote;
    redrawborder = 1;
    redrawstatusbar = 1;
    if (viewplayer >= 0 && viewplayer < MAXPLAYERS && player == &gameplayers[viewplayer])
        OSD_Print("%s\n", quotes[quote]);
}

void playwakesound(int32_t sprite) {
    if (!spriteinuse(sprite)) return;
    const spriterecord& s = sprites[sprite];
    // Strength is kept in usertag, so a sprite with none left wakes silently.
    if (s.usertag <= 0) return;
    // Kept out of the table because pal 1 plays a second sound on top of 371, and a row can hold
    // just one per wake.
    if (s.picnum == 4740 || s.picnum == 4741) {
        if (s.pal == 1) playglobalsound(342);
        playglobalsound(371);
        return;
    }
    for (const wakerow& row : wakesounds) {
        if (s.picnum < row.tiles.first || s.picnum > row.tiles.last) continue;
        // Tile 2710 plays 102 with pal 1 and 294 with any other pal. A palsound of -1 ignores the
        // pal.
        int32_t sound = row.palsound >= 0 && s.pal == 1 ? row.palsound : row.sound;
        switch (row.how) {
            case wakeplay::atsprite: playspritesound(sound, sprite); break;
            case wakeplay::atposition: playsoundat(sound, sprite, s.x, s.y, s.z); break;
            case wakeplay::global: playglobalsound(sound); break;
        }
        return;
    }
}
