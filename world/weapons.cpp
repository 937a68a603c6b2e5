// Weapon ownership and selection, the item helpers and the action keys.
#include "world/weapons.h"

#include "engine/geometry.h"
#include "engine/world.h"
#include "game/gamemain.h"
#include "game/gamesound.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "platform/events.h"
#include "world/items.h"
#include "world/spawn.h"

// Turns a player's action bits into pause, item and weapon changes, and holds the helpers that
// give, select and drop weapons. handleplayeractionkeys compares the input with heldbits to find
// new presses, then hands them through the item, weapon, holster, decoy, medkit and jetpack steps.
// A step can add a bit to the new presses for a later one, so their order matters.
// giveandselectweapon and selectnextavailableweapon set curweapon, prevweapon, weaponraise and
// weaponcounter together, since the weapon drawing reads them as one state. The table here is
// indexed by weapon number.
const int16_t weaponpickuptiles[MAXWEAPONS] = {2521, 21, 28, 22, 23, 26, 25, 29, 27, 24, 26, 25};

namespace {

// The bits that act once per press. Bit 23 (aim) and bit 5 (read along with pause) are left out
// because they are read as held states.
constexpr uint32_t EDGEBITS = 0xFB799F00u;
constexpr uint32_t WEAPONBITS = 0xF00u;

inline uint32_t bit(int32_t n) { return 1u << n; }

bool validweapon(int32_t w) { return w >= 0 && w < MAXWEAPONS; }

// The player sprite's health, 0 when the player has no sprite.
int32_t health(const gameplayer& p) {
    return spriteinuse(p.playersprite) ? sprites[p.playersprite].usertag : 0;
}

// Items are numbered 1 to 7. Callers in this code dereference the result untested, so they must
// keep the number in that range.
int16_t* itemcharge(gameplayer& p, int32_t item) {
    switch (item) {
    case 1: return &p.medkit;
    case 2: return &p.steroids;
    case 3: return &p.holocharge;
    case 4: return &p.jetpackfuel;
    case 5: return &p.nightvision;
    case 6: return &p.scuba;
    case 7: return &p.boots;
    default: return nullptr;
    }
}

bool loaded(const gameplayer& p, int32_t w) { return validweapon(w) && p.ownedweapons[w] && p.ammo[w] > 0; }

int32_t playerindexof(const gameplayer& p) { return int32_t(&p - gameplayers); }

void soundatplayer(int32_t sound, const gameplayer& p) {
    if (spriteinuse(p.playersprite)) playspritesound(sound, p.playersprite);
}

// One of the player's own bombs lies in the world.
bool bombinworld(const gameplayer& p) {
    for (int32_t i = firstinstatus[STAT_ACTOR]; i >= 0; i = nextinstatus[i])
        if (sprites[i].picnum == 26 && sprites[i].parent == p.playersprite) return true;
    return false;
}

// Next or previous weapon from the current one; the choice, -1 for none.
int32_t stepweapon(gameplayer& p, int32_t step) {
    const bool extended = scriptversion == 14;
    int32_t w = p.curweapon;
    if (w == 11 && extended) w = 6;
    if (w < 0 || w > 9) return step > 0 ? 1 : -1;
    for (int32_t tries = 0; tries < 10; tries++) {
        w += step;
        if (w > 9) w = 0;
        if (w < 0) w = 9;
        int32_t c = w;
        // Weapons 6 and 11 share one place in the ring, and bit 11 of altweaponbits says which of
        // them stands there. If that one is not loaded, the tests below try the other and change
        // the bit to match.
        if (extended && w == 6 && (p.altweaponbits & bit(11))) c = 11;
        if (loaded(p, c)) return c;
        if (extended && c == 11 && loaded(p, 6)) {
            p.altweaponbits &= uint16_t(~bit(11));
            return 6;
        }
        if (extended && c == 6 && loaded(p, 11)) {
            p.altweaponbits |= uint16_t(bit(11));
            return 11;
        }
    }
    return 0;
}

// Weapon choice from the four weapon-number bits.
void chooseweapon(gameplayer& p, int32_t pi, uint32_t& fresh, int32_t v) {
    const bool extended = scriptversion == 14;
    int32_t n = v - 1;
    // Remembers a choice made while the weapon is busy, for selectnextavailableweapon to take up.
    // It stands before the test of n, so a call without a weapon key writes -1 and drops an
    // earlier choice.
    if (p.weaponcounter > 0 && n != 0) p.pendingweapon = int16_t(n);
    if (n < 0) return;
    const int32_t scalex = spriteinuse(p.playersprite) ? sprites[p.playersprite].scalex : 0;
    if (p.fixturetimer > 5668 || p.weaponswitchdelay || p.weaponcounter || p.quickkick || scalex < 33 ||
        p.switchhand || p.stompcounter || (p.weaponraise != 0 && !(p.holstered && p.weaponraise == -9)))
        return;
    int32_t j = n;
    if (j == 10 || j == 11) j = stepweapon(p, j == 11 ? 1 : -1);
    if (j == 5 && p.ammo[5] == 0 && bombinworld(p)) {
        p.ownedweapons[5] = 1;
        j = 10;
    }
    if (j == 6 && extended) {
        if (pi == viewplayer) redrawstatusbar = 1;
        if (p.curweapon == 11) {
            p.altweaponbits &= uint16_t(~bit(11));
            j = 6;
        } else if (p.curweapon == 6) {
            p.altweaponbits |= uint16_t(bit(11));
            j = 11;
        } else if (p.ammo[11] > 0 && ((p.altweaponbits & bit(11)) || p.ammo[6] == 0)) {
            p.altweaponbits |= uint16_t(bit(11));
            j = 11;
        } else {
            j = 6;
        }
    }
    // With the weapon holstered, a weapon key only brings the current one back. fresh is the
    // caller's own variable: bit 19 and a raise of -9 make the holster step of
    // handleplayeractionkeys draw the weapon in the same call.
    if (p.holstered) {
        fresh |= bit(19);
        p.weaponraise = -9;
        return;
    }
    if (!validweapon(j) || j == p.curweapon) return;
    // Weapon 10 comes up at once, with no old weapon to put away, and must be handled before the
    // ownership test below.
    if (j == 10) {
        p.curweapon = 10;
        p.prevweapon = -1;
        p.weaponraise = 10;
        return;
    }
    if (!p.ownedweapons[j]) return;
    switch (j) {
    case 1: case 2: case 3: case 4: case 6: case 7: case 9: case 11:
        // An empty weapon can still be selected, but the weapon to return to is noted with a delay
        // of 32, which also blocks further choices. This must come before giveandselectweapon
        // overwrites curweapon.
        if (p.ammo[j] == 0 && p.weaponswitchdelay == 0) {
            p.nextweapon = p.curweapon;
            p.weaponswitchdelay = 32;
        }
        giveandselectweapon(p, j);
        break;
    case 5: case 8:
        if (p.ammo[j] > 0) giveandselectweapon(p, j);
        break;
    default:
        giveandselectweapon(p, j);
        break;
    }
}

void chooseitem(gameplayer& p, uint32_t fresh) {
    static const int16_t itemquotes[8] = {0, 3, 90, 91, 88, 101, 89, 6};
    p.invbartimer = 52;
    p.itemselectrequest = 0;
    const int32_t step = (fresh & bit(20)) && !(fresh & bit(27)) ? -1 : 1;
    int32_t k = p.curitem;
    for (int32_t tries = 0; tries < 8; tries++) {
        // A number outside 1 to 7 enters the ring at one end. Inside it the step wraps: 7 forward
        // gives 13 % 7... that is, item 1 follows 7, and 7 precedes 1.
        if (k < 1 || k > 7)
            k = step > 0 ? 1 : 7;
        else
            k = (k - 1 + step + 7) % 7 + 1;
        if (*itemcharge(p, k) > 0) {
            p.curitem = uint8_t(k);
            showplayerquote(itemquotes[k], &p);
            return;
        }
    }
    p.curitem = 0;
}

void usedecoy(gameplayer& p, int32_t pi) {
    if (!spriteinuse(p.decoysprite) || p.decoysprite < 0) {
        if (p.holocharge <= 0) {
            showplayerquote(49, &p);
            return;
        }
        p.curitem = 3;
        int32_t s = createsprite(p.sector < 0 ? 0 : p.sector, p.x, p.y, p.z + 7680, 1405, -64, 0, 0, p.ang, 0, 0, -1,
                                 STAT_PLAYER);
        if (s < 0) return;
        p.decoysprite = int16_t(s);
        sprites[s].vely = int16_t(pi);
        sprites[s].usertag = 0;
        spritestates[s].temp[3] = spritestates[s].temp[4] = 0;
        showplayerquote(47, &p);
        playspritesound(70, s);
        return;
    }
    // The sound needs the index, so it is played before the link is cleared. The sprite itself is
    // not deleted here.
    playspritesound(70, p.decoysprite);
    p.decoysprite = -1;
    showplayerquote(48, &p);
}

void usemedkit(gameplayer& p) {
    if (p.medkit <= 0 || !spriteinuse(p.playersprite)) return;
    int16_t& hp = sprites[p.playersprite].usertag;
    if (hp >= maxplayerhealth) return;
    int32_t missing = maxplayerhealth - hp;
    // With a maximum of 100, health 70 and a medkit of 50, 30 are used and 20 stay. A medkit of
    // exactly 30 takes the other branch, which also fills health but empties the kit and selects
    // another item.
    if (missing < p.medkit) {
        p.medkit = int16_t(p.medkit - missing);
        hp = int16_t(maxplayerhealth);
        p.curitem = 1;
    } else {
        hp = int16_t(hp + p.medkit);
        p.medkit = 0;
        selectfirstinventoryitem(p);
    }
    soundatplayer(216, p);
}

void togglejetpack(gameplayer& p) {
    if (p.jetpackfuel <= 0) {
        showplayerquote(50, &p);
        return;
    }
    if (p.jetpack) {
        p.jetpack = 0;
        p.landingdip = 0;
        p.velz = 0;
        soundatplayer(51, p);
        if (spriteinuse(p.playersprite)) {
            stopsoundonsprite(50, p.playersprite);
            stopsoundonsprite(49, p.playersprite);
        }
        showplayerquote(53, &p);
    } else {
        p.jetpack = 1;
        p.curitem = 4;
        if (p.screamvoice > 0 && spriteinuse(p.playersprite)) stopsoundonsprite(245, p.playersprite);
        p.screamvoice = 0;
        soundatplayer(49, p);
        showplayerquote(52, &p);
    }
}

}  // namespace

void handleplayeractionkeys(int32_t pi) {
    if (pi < 0 || pi >= MAXPLAYERS) return;
    gameplayer& p = gameplayers[pi];
    // Returns before heldbits is updated, so a key pressed during the lock and still down
    // afterwards counts as a new press.
    if (p.actionlock == 1) return;
    const uint32_t bits = currentinput[pi].actionbits;

    const int32_t aim = int32_t((bits >> 23) & 1);
    if (p.aimmode == 1 && aim == 0) p.recentercounter = 9;
    p.aimmode = aim;

    // Read from the raw bits, so holding the key kicks again once quickkick is back at 0. Weapon 0
    // must first finish its own counter.
    if ((bits & bit(22)) && p.quickkick == 0 && (p.curweapon != 0 || p.weaponcounter == 0)) {
        p.quickkick = 14;
        showplayerquote(80, &p);
    }

    // The four weapon-number bits act as one key.
    uint32_t fresh = bits & EDGEBITS & ~p.heldbits;
    // A press of one weapon bit marks the four as held. Going from 0x100 straight to 0x200
    // therefore gives no new press; the group is freed only when its four bits are up together.
    uint32_t seen = p.heldbits | fresh | ((fresh & WEAPONBITS) ? WEAPONBITS : 0);
    p.heldbits = seen & ((bits & EDGEBITS) | ((bits & WEAPONBITS) ? WEAPONBITS : 0));
    if (!fresh) return;

    if (fresh & bit(21)) {
        keystate[0x59] = 0;
        if (gamesettings.pause) {
            gamesettings.pause = 0;
            setmusicpaused(0);
            redrawborder = redrawstatusbar = 1;
        } else {
            gamesettings.pause = (bits & bit(5)) ? 2 : 1;
            setmusicpaused(1);
            stopallsounds();
        }
    }
    if (gamesettings.pause || health(p) < 1) return;

    // The use key is turned into the selected item's own key bit, so the steps below handle both
    // alike. Items 6 and 7 have no such bit.
    if ((fresh & bit(30)) && p.viewsprite < 0) {
        static const int8_t usebits[8] = {-1, 16, 12, 24, 25, 15, -1, -1};
        if (p.curitem < 8 && usebits[p.curitem] >= 0) fresh |= bit(usebits[p.curitem]);
    }

    if ((fresh & bit(15)) && p.nightvision > 0) {
        p.nightvisionon = !p.nightvisionon;
        updateplayerpalette(&p);
        p.curitem = 5;
        soundatplayer(213, p);
        showplayerquote(p.nightvisionon ? 106 : 107, &p);
    }

    // Only a full charge of 400 can be started, and 399 marks it as running. The return skips the
    // remaining steps for this call in either case.
    if (fresh & bit(12)) {
        if (p.steroids == 400) {
            p.steroids = 399;
            soundatplayer(217, p);
            p.curitem = 2;
            showplayerquote(12, &p);
        }
        return;
    }

    if (p.viewsprite < 0 && ((fresh & (bit(20) | bit(27))) || p.itemselectrequest)) chooseitem(p, fresh);

    int32_t v = int32_t((fresh >> 8) & 15);
    if (v > 12) v = 0;  // no such weapon choice: a corrupt peer or demo
    chooseweapon(p, pi, fresh, v);

    if ((fresh & bit(19)) && p.curweapon > 0) {
        // Holstering starts only from a raise of 0 and drawing only from -9, so a press while the
        // weapon is still moving does nothing.
        if (!p.holstered && p.weaponraise == 0) {
            p.holstered = 1;
            p.weaponraise = -1;
            showplayerquote(73, &p);
        } else if (p.holstered && p.weaponraise == -9) {
            p.weaponraise = 10;
            p.holstered = 0;
            showplayerquote(74, &p);
        }
    }

    if ((fresh & bit(24)) && p.viewsprite < 0) usedecoy(p, pi);
    if (fresh & bit(16)) usemedkit(p);
    if ((fresh & bit(25)) && p.viewsprite < 0) togglejetpack(p);
    if ((fresh & bit(28)) && p.turnaround == 0) p.turnaround = -1024;
}

void selectnextavailableweapon(gameplayer& p) {
    const int32_t old = p.curweapon;
    if (p.pendingweapon > 0) {
        int32_t n = p.pendingweapon;
        p.pendingweapon = -1;
        if (n != old && loaded(p, n)) {
            giveandselectweapon(p, n);
            return;
        }
    }
    if (validweapon(old) && p.ownedweapons[old] && (p.ammo[old] > 0 || !(p.weaponswitch & 2))) return;
    int32_t row = spriteinuse(p.playersprite) ? sprites[p.playersprite].vely : playerindexof(p);
    if (row < 0 || row >= 16) row = playerindexof(p);
    int32_t chosen = 0;
    for (int32_t i = 0; i < 10; i++) {
        int32_t e = gamesettings.weaponorder[row][i];
        if (e < 0 || e > 10) continue;  // not a key number
        // Entry 1 stands for weapon 0, which needs no ammo, so the search ends there with chosen
        // still 0. An order of 3, 4, 1 tries weapon 2, then weapon 3, then settles for weapon 0.
        if (e == 1) break;
        int32_t w = e == 0 ? 9 : e - 1;
        if (loaded(p, w)) {
            chosen = w;
            break;
        }
    }
    p.prevweapon = int16_t(old);
    p.curweapon = int16_t(chosen);
    p.weaponanim = 0;
    p.weaponcounter = 0;
    if (p.holstered) {
        p.holstered = 0;
        p.weaponraise = 10;
    } else {
        p.weaponraise = -1;
    }
}

void giveandselectweapon(gameplayer& p, int32_t w) {
    if (!validweapon(w)) return;
    setweaponowned(p, w);
    p.weaponanim = 0;
    if (p.holstered) {
        p.holstered = 0;
        p.weaponraise = 10;
        p.prevweapon = -1;
    } else {
        // prevweapon must be taken before curweapon is overwritten below, or the old weapon would
        // not be shown going down.
        p.weaponraise = -1;
        p.prevweapon = p.curweapon;
    }
    p.curweapon = int16_t(w);
    p.weaponcounter = 0;
}

void setweaponowned(gameplayer& p, int32_t w) {
    if (!validweapon(w)) return;
    if (!p.ownedweapons[w]) {
        p.ownedweapons[w] = 1;
        if (w == 6) p.ownedweapons[11] = 1;
    }
    if (w == 0 || w == 5 || w == 8 || w == 10 || !spriteinuse(p.playersprite)) return;
    const spriterecord& s = sprites[p.playersprite];
    if (w == 1)
        playspritesound(5, p.playersprite);
    else if (w == 2)
        playspritesound(169, p.playersprite);
    else
        playsoundat(219, p.playersprite, s.x, s.y, s.z);
}

int32_t grantammo(int32_t w, gameplayer& p, int32_t amount) {
    if (!validweapon(w)) return 0;
    // The sum is held to the maximum while still 32 bits wide, before it is stored in 16: 190 plus
    // 20 with a maximum of 200 stores and returns 200.
    int32_t a = p.ammo[w] + amount;
    if (a > maxammo[w]) a = maxammo[w];
    p.ammo[w] = int16_t(a);
    return a;
}

void selectfirstinventoryitem(gameplayer& p) {
    for (int32_t k = 1; k <= 7; k++)
        if (*itemcharge(p, k) >= 1) {
            p.curitem = uint8_t(k);
            return;
        }
    p.curitem = 0;
}

void dropplayerweapon(gameplayer& p) {
    const int32_t w = p.curweapon;
    if (w < 1 || w > 11 || !spriteinuse(p.playersprite)) return;
    // Half the time the weapon's own pickup appears. In the other half weapons 4 and 5 leave
    // object 1890 and the others nothing.
    if (enginerandom() & 1)
        spawnobject(p.playersprite, weaponpickuptiles[w]);
    else if (w == 4 || w == 5)
        spawnobject(p.playersprite, 1890);
}

void joltplayerview(gameplayer& p) {
    p.horizon += 64;
    p.recentercounter = 9;
    // The difference runs from -127 to 128, so the halved value lies between -64 and 64. Tilt and
    // look angle share it and lean the same way.
    int16_t v = int16_t((128 - (enginerandom() & 255)) >> 1);
    p.screentilt = v;
    p.lookang = v;
}
