// Switches, activators, master switches and respawners.
#include "world/switches.h"

#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/gamesound.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "world/animwalls.h"
#include "world/motion.h"
#include "world/sectors.h"
#include "world/spawn.h"
#include "world/worldtables.h"
#include "world/worldutil.h"

using namespace worldutil;

namespace {

// The kind decides how the picture changes and what a press needs: a card switch wants a key, a
// fourway shifts the fired tag by its position, and a combination fires when its members agree.
enum class family : uint8_t { card, twostate, fourway, combination };

// Switch tiles by pair: the lower tile is the first state, the higher the second.
struct switchrow {
    int16_t low, high;
    family kind;
};
// The ranges do not overlap, so the first match is the sole match. The tile after a card switch,
// 131 or 171, has no row, which makes a used card switch dead to further presses.
constexpr switchrow switchtable[] = {
    {130, 130, family::card},          {170, 170, family::card},          {132, 133, family::twostate},
    {134, 135, family::twostate},      {136, 137, family::twostate},      {138, 139, family::twostate},
    {140, 141, family::twostate},      {164, 165, family::twostate},      {168, 169, family::twostate},
    {712, 713, family::twostate},      {860, 861, family::twostate},      {862, 863, family::twostate},
    {864, 865, family::twostate},      {1111, 1112, family::twostate},    {1122, 1123, family::twostate},
    {146, 149, family::fourway},       {162, 163, family::combination},   {166, 167, family::combination},
    {1142, 1143, family::combination},
};

// These fire when pressed but keep their picture, since they have no row in the switch table.
constexpr int16_t fixedswitchtiles[] = {150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 395,
                                        447, 448, 449, 717, 781, 1102, 1144, 1169, 1178, 1179, 4391};

// Null means the tile has no changing picture; flipswitches passes such tiles over, and
// pressswitch then asks isfixedswitchtile.
const switchrow* findswitchrow(int32_t tile) {
    for (const switchrow& r : switchtable)
        if (tile >= r.low && tile <= r.high) return &r;
    return nullptr;
}

uint8_t flagsofsound(int32_t sound) { return sound >= 0 && sound < MAXSOUNDS ? soundflags[sound] : 0; }

// The new picture of a switch of the row; wall switches 140 and 141 keep theirs.
int16_t flipped(const switchrow& r, int16_t tile, bool wall) {
    switch (r.kind) {
        case family::card: return int16_t(tile + 1);
        // The four pictures run in a ring: 146, 147, 148, 149 and back to 146.
        case family::fourway: return tile == 149 ? int16_t(146) : int16_t(tile + 1);
        case family::twostate:
            if (wall && r.low == 140) return tile;
            [[fallthrough]];
        case family::combination: return tile == r.low ? r.high : r.low;
    }
    return tile;
}

// Flips every switch of the tag and counts the combination members and
// those that show their wanted state (the pressed one counts as right).
void flipswitches(int32_t tag, int32_t index, int32_t kind, int32_t* members, int32_t* right) {
    *members = 0;
    *right = 1;
    // The picture is taken by reference, so the change goes straight into the sprite or wall
    // record.
    auto visit = [&](int16_t& picnum, int16_t hitag, bool wall, bool pressed) {
        const switchrow* r = findswitchrow(picnum);
        if (r == nullptr) return;
        // In a combination just the pressed member flips; the others are judged as they stand.
        // Their hitag is the wanted state, 0 for the low tile and 1 for the high one. With three
        // members, one pressed, one correct and one wrong, members is 3 and right is 2.
        if (r->kind == family::combination) {
            ++*members;
            if (pressed) {
                picnum = flipped(*r, picnum, wall);
            } else if ((hitag == 0 && picnum == r->low) || (hitag == 1 && picnum == r->high)) {
                ++*right;
            }
            return;
        }
        picnum = flipped(*r, picnum, wall);
    };
    // Sprites are searched in the default status list alone, so a switch sprite in another list
    // keeps its picture. Walls have no such lists and are scanned in full.
    for (int32_t i = firstinstatus[STAT_DEFAULT]; i >= 0; i = nextinstatus[i])
        if (sprites[i].lotag == tag)
            visit(sprites[i].picnum, sprites[i].hitag, false, kind == SWITCH_SPRITE && i == index);
    for (int32_t w = 0; w < wallcount; w++)
        if (walls[w].lotag == tag) visit(walls[w].picnum, walls[w].hitag, true, kind == SWITCH_WALL && w == index);
}

void endlevelbyexit() {
    // Every player's level ends, not the local player's only: the records are
    // the same on every machine, and each machine leaves with its own.
    for (int32_t p = 0; p >= 0; p = nextgameplayer(p)) gameplayers[p].modeflags = MODE_EOL;
    // A pending secret level takes precedence over the normal order and is cleared, so it is used
    // once.
    if (gamesettings.secretlevel != 0) {
        gamesettings.level = gamesettings.startlevel = gamesettings.secretlevel;
        gamesettings.secretlevel = 0;
        return;
    }
    int32_t next = gamesettings.level + 1;
    // The last level is 5 in episode 0 and 10 in the others; going past it wraps to 0, so level 5
    // of episode 0 leads to 0.
    if (next > (gamesettings.episode == 0 ? 5 : 10)) next = 0;
    gamesettings.level = gamesettings.startlevel = next;
}

// Effectors bound to the fired tag.
void fireeffectors(int32_t tag, gameplayer& presser) {
    for (int32_t i = firstinstatus[STAT_EFFECTOR]; i >= 0; i = nextinstatus[i]) {
        spriterecord& s = sprites[i];
        // The tag is matched against hitag, because an effector's lotag holds its kind.
        if (s.hitag != tag) continue;
        spritestate& st = spritestates[i];
        switch (s.lotag) {
            case 12:
                if (validsector(s.sector)) sectors[s.sector].floorpal = 0;
                // The counter skips 2: firing takes it from 0 to 1, and from 1 straight to 3.
                st.temp[0]++;
                if (st.temp[0] == 2) st.temp[0] = 3;
                break;
            case 21:
                // The viewed player's quote: view state, out of the world-state hash.
                if (viewplayer >= 0 && viewplayer < MAXPLAYERS) showplayerquote(2, &gameplayers[viewplayer]);
                break;
            case 24:
            case 25:
            case 34:
                // A toggle: each firing reverses the effector and tells the presser which way it
                // went.
                st.temp[4] = st.temp[4] ? 0 : 1;
                showplayerquote(st.temp[4] ? 15 : 2, &presser);
                break;
            default: break;
        }
    }
}

}  // namespace

bool isfixedswitchtile(int32_t tile) {
    for (int16_t t : fixedswitchtiles)
        if (t == tile) return true;
    return false;
}

// Reads the switch, checks that it may be used, flips the pictures of its tag, then fires the tag.
// True means the switch took effect; a false result can still have changed something, such as a
// combination picture or the remembered card switch.
bool pressswitch(int32_t index, int32_t player, int32_t kind) {
    if (index < 0 || player < 0 || player >= MAXPLAYERS) return false;
    int32_t lotag, hitag, pal, x, y, tile;
    if (kind == SWITCH_WALL) {
        if (index >= wallcount) return false;
        const wallrecord& w = walls[index];
        // The values are copied before any flip, and the fourway step below depends on having the
        // old tile.
        lotag = w.lotag, hitag = w.hitag, pal = w.pal, x = w.x, y = w.y, tile = w.picnum;
    } else {
        if (!spriteinuse(index)) return false;
        const spriterecord& s = sprites[index];
        lotag = s.lotag, hitag = s.hitag, pal = s.pal, x = s.x, y = s.y, tile = s.picnum;
    }
    // Tag 0 means unconnected. Going on would flip and fire everything that has no tag.
    if (lotag == 0) return false;
    gameplayer& p = gameplayers[player];
    int32_t playersprite = spriteinuse(p.playersprite) ? p.playersprite : -1;

    const switchrow* row = findswitchrow(tile);
    // A card switch takes two calls. The first, with switchhand 0, checks the key, remembers the
    // switch and returns false; a later call with switchhand nonzero passes this block and
    // operates it.
    if (row && row->kind == family::card && p.switchhand == 0) {
        int32_t need, quote;
        switch (pal) {
            case 0: need = 1, quote = 70; break;
            case 21: need = 2, quote = 71; break;
            case 23: need = 4, quote = 72; break;
            default: return false;
        }
        // The cards are bits 1, 2 and 4. With keycards 5, a switch of pal 21 needs bit 2, so the
        // press is refused with quote 71.
        if (p.keycards & need) {
            p.switchhand = 1;
            // The card goes to the wall only while no sprite is remembered:
            // a sprite left from before (or a fresh record's 0) would take it.
            if (kind == SWITCH_WALL)
                p.switchwall = int16_t(index), p.switchsprite = -1;
            else
                p.switchsprite = int16_t(index);
        } else {
            showplayerquote(int16_t(quote), &p);
        }
        return false;
    }
    bool combination = row && row->kind == family::combination;
    // A switch with a row waits until the sectors of its tag stand still. Combination and fixed
    // switches are not held back by this.
    if (row && !combination) {
        if (issectortagbusy(lotag)) return false;
    } else if (!row && !isfixedswitchtile(tile)) {
        return false;
    }

    int32_t members, right;
    // Comes after the refusals above, so a refused press leaves the pictures alone.
    flipswitches(lotag, index, kind, &members, &right);

    // The tag is stored as a signed 16-bit value, so -1 reads as 65535 through the cast. Such a
    // switch ends the level and fires nothing else.
    if (uint16_t(lotag) == 65535) {
        endlevelbyexit();
        return true;
    }
    int32_t source = kind == SWITCH_SPRITE ? index : playersprite;
    if (combination) {
        playsoundat(row->low == 1142 ? 272 : 76, source, x, y, p.z);
        // The flip and its click have already happened, so a wrong combination still shows the new
        // picture; it just fires nothing.
        if (members != right) return false;
        playsoundat(83, playersprite, x, y, p.z);
    }
    int32_t tag = lotag;
    // The position before the flip selects the tag: lotag 10 on tile 147 fires 11. A fourway
    // switch therefore uses the tags from lotag to lotag + 3.
    if (row && row->kind == family::fourway) tag = lotag + (tile - 146);

    fireeffectors(tag, p);
    triggeractivators(tag, player);
    toggleforcefieldwalls(playersprite, tag);
    armmasterswitches(tag);
    // Must return before the sound choice, because a combination's hitag is its wanted state and
    // not a sound number.
    if (combination) return true;

    // A nonzero hitag replaces the default click, 76. A fixed switch without one stays silent.
    if (hitag != 0) {
        if (kind == SWITCH_WALL || (flagsofsound(hitag) & 4))
            playspritesound(hitag, playersprite);
        else
            playsoundat(hitag, index, x, y, p.z);
    } else if (!isfixedswitchtile(tile)) {
        playsoundat(76, source, x, y, p.z);
    }
    return true;
}

void triggeractivators(int32_t tag, int32_t player) {
    for (int32_t k = cyclingsectorcount - 1; k >= 0; k--) {
        if (k >= MAXCYCLINGSECTORS) continue;
        cyclingsector& c = cyclingsectors[k];
        if (c.activatortag != tag) continue;
        // Toggles the cycling of each sector with the tag. Whichever way it goes, floor, ceiling
        // and walls are set to the high shade, so no sector is left at a shade from the middle of
        // its cycle.
        c.enabled = c.enabled ? 0 : 1;
        if (!validsector(c.sector)) continue;
        sectorrecord& sec = sectors[c.sector];
        sec.ceilingshade = sec.floorshade = int8_t(c.highshade);
        for (int32_t w = sec.firstwall; w >= 0 && w < sec.firstwall + sec.wallsinsector && w < wallcount; w++)
            walls[w].shade = int8_t(c.highshade);
    }

    // A player outside the range, such as -1, still fires the tag; just the quotes are dropped.
    gameplayer* quoted = player >= 0 && player < MAXPLAYERS ? &gameplayers[player] : nullptr;
    // One sound serves the whole call, however many sectors of kind 22 are fired. It stays false
    // while the sectors tried have no sound, so the next one gets its chance.
    bool soundedkind22 = false;
    for (int32_t i = firstinstatus[STAT_ACTIVATOR]; i >= 0; i = nextinstatus[i]) {
        const spriterecord& a = sprites[i];
        if (a.lotag != tag || !validsector(a.sector)) continue;
        int32_t sector = a.sector;
        sectorrecord& sec = sectors[sector];
        if (a.picnum == 4) {
            // An activator of tile 4 flips this bit of the sector's lotag instead of operating the
            // sector; firing it again restores the old lotag.
            sec.lotag = int16_t(sec.lotag ^ 0x4000);
            if (quoted) showplayerquote((sec.lotag & 0x4000) ? 4 : 8, quoted);
            continue;
        }
        bool closed = sec.floorheight == sec.ceilingheight;
        // Hitag 1 limits the activator to a closed sector and hitag 2 to an open one, where closed
        // means that floor and ceiling meet. Other values fire in both states.
        if ((a.hitag == 1 && !closed) || (a.hitag == 2 && closed)) continue;
        if (sec.lotag < 3) {
            for (int32_t j = firstinsector[sector]; j >= 0; j = nextinsector[j]) {
                const spriterecord& e = sprites[j];
                if (e.status != STAT_EFFECTOR) continue;
                if (e.lotag != 18 && e.lotag != 31 && e.lotag != 32 && e.lotag != 36) continue;
                // Switches temp[0] between 0 and 1, so the next firing reverses it.
                spritestates[j].temp[0] = 1 - spritestates[j].temp[0];
                playsectorsound(sector, j);
            }
        }
        // The mask drops the high bits of the lotag, so a sector carrying the 0x4000 bit is still
        // recognised as kind 22.
        if ((sec.lotag & 0xff) == 22 && !soundedkind22) {
            if (playsectorsound(sector, i) != -1) soundedkind22 = true;
        }
        actuatesector(sector, i);
    }
    // Runs even when no activator carries the tag, so a switch can serve respawners alone.
    triggerrespawners(tag);
}

void armmasterswitches(int32_t tag) {
    // Here vely serves as the armed mark. Only a 0 is changed, so a switch already armed or
    // further along is not set back.
    for (int32_t i = firstinstatus[STAT_STATIC]; i >= 0; i = nextinstatus[i])
        if (sprites[i].picnum == 8 && sprites[i].lotag == tag && sprites[i].vely == 0) sprites[i].vely = 1;
}

void triggerrespawners(int32_t tag) {
    for (int32_t i = firstinstatus[STAT_AMBIENT]; i >= 0;) {
        // The successor is taken before spawnobject runs, since that call links new sprites and
        // may change the list being walked.
        int32_t next = nextinstatus[i];
        spriterecord& s = sprites[i];
        // The respawner's hitag names a tile; with monsters off, one that names an enemy is passed
        // over.
        if (s.lotag == tag && s.picnum == 9 && !(isenemytile(s.hitag) && gamesettings.monstersoff)) {
            int32_t j = spawnobject(i, 1630);
            // Smaller z is higher, so the new object is lifted above the respawner. The usertag
            // below is set even when no sprite was free.
            if (j >= 0) sprites[j].z -= 8192;
            s.usertag = 54;
        }
        i = next;
    }
}
