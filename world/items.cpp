// Item timers, damage, the view palette and palette fades.
#include "world/items.h"

#include <cstdlib>

#include "engine/engine.h"
#include "engine/geometry.h"
#include "engine/palette.h"
#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/gamesound.h"
#include "game/levelsetup.h"
#include "game/statusbar.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "game/tics.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "world/players.h"
#include "world/spawn.h"
#include "world/switches.h"
#include "world/weapons.h"

namespace {

constexpr uint32_t FIRE = 1u << 2;

// Pointer arithmetic on the player table, so the reference must be to an element of gameplayers
// and not to a copy.
int32_t indexof(const gameplayer& p) { return int32_t(&p - gameplayers); }
bool heard(const gameplayer& p) { return indexof(p) == viewplayer || gamesettings.gametype == 1; }
bool hasbody(const gameplayer& p) { return spriteinuse(p.playersprite); }
int16_t& health(const gameplayer& p) { return sprites[p.playersprite].usertag; }
void soundatplayer(int32_t sound, const gameplayer& p) { playsoundat(sound, p.playersprite, p.x, p.y, p.z); }

// The key card goes into the switch: the used object's palette names the card.
void usekeycard(gameplayer& p) {
    const int32_t pi = indexof(p);
    int32_t pal = -1;
    // A sprite switch takes precedence over a wall. Its index is cleared after use, and pal stays
    // -1 when there was no valid object, so no card is spent.
    if (p.switchsprite < 0) {
        if (p.switchwall >= 0 && p.switchwall < MAXWALLS) {
            pressswitch(p.switchwall, pi, SWITCH_WALL);
            pal = walls[p.switchwall].pal;
        }
    } else {
        if (spriteinuse(p.switchsprite)) {
            pressswitch(p.switchsprite, pi, SWITCH_SPRITE);
            pal = sprites[p.switchsprite].pal;
        }
        p.switchsprite = -1;
    }
    // Each palette clears one bit: holding all three cards (7), a switch of palette 21 leaves 5.
    if (pal == 0) p.keycards = int16_t(p.keycards & ~1);
    if (pal == 21) p.keycards = int16_t(p.keycards & ~2);
    if (pal == 23) p.keycards = int16_t(p.keycards & ~4);
}

void underwater(gameplayer& p) {
    const bool insidewater = p.sector >= 0 && p.sector < sectorcount && sectors[p.sector].lotag == 2;
    // Under water without gear, the scuba goes on by itself if any is left. Otherwise the air
    // supply runs down, and only after that does drowning start.
    if (insidewater && !p.underwatergear) {
        if (p.scuba > 0) {
            p.underwatergear = 1;
            p.curitem = 6;
            showplayerquote(76, &p);
        } else if (p.airsupply > 0) {
            p.airsupply--;
        } else {
            // applyplayerdamage takes the high byte as health. At 32 per tic, 8 tics make 256,
            // which costs one point.
            p.drowndamage = int16_t(p.drowndamage + 32);
            const int32_t h = health(p);
            if (h < maxplayerhealth / 2 && h % 4 == 0) playspritesound(211, p.playersprite);
        }
    } else if (p.underwatergear && p.scuba > 0) {
        // The gear uses up scuba for as long as it is worn, out of the water too.
        if (--p.scuba == 0) {
            p.underwatergear = 0;
            selectfirstinventoryitem(p);
        }
    }
}

void defaultfadestep(int32_t level) {
    fadepalette(0, 0, 0, level & 127);
    // Bit 128 asks for the palette change alone, with no frame shown and no waiting.
    if (level & 128) return;
    presentframe();
    const int32_t start = gameclock;
    // Holds each step for 4 clock ticks while events and network packets are still served.
    while (gameclock - start < 4) {
        advanceclock();
        pumpevents();
        receivegamepackets();
        if (!timerisrunning()) break;  // no clock: nothing to wait for
    }
}

void (*fadestep)(int32_t) = defaultfadestep;

}  // namespace

bool countdownplayeritems(gameplayer* player) {
    if (!player || !hasbody(*player)) return false;
    gameplayer& p = *player;
    p.ticcounter++;
    if (p.invbartimer > 0) p.invbartimer--;
    if (p.handanim > 0) p.handanim--;

    if (p.fixturetimer > 0) {
        p.fixturetimer--;
        // usesprite starts the timer at 5720, so this comes 26 tics into it, and the weapon
        // returns after 52.
        if (p.fixturetimer == 5694) {
            soundatplayer(79, p);
            if (heard(p)) playspritesound(218, p.playersprite);
        } else if (p.fixturetimer == 5668) {
            p.holstered = 0;
            p.weaponraise = 10;
        }
    }
    // When the timer runs out, the idle gesture starts and the timer is set for the next one.
    if (p.activitytimer > 0 && --p.activitytimer == 0) {
        p.idlegesture = 1;
        p.activitytimer = 777;
    }
    // A full 400 is not in use and does not drain; counting begins once something has lowered it.
    if (p.steroids > 0 && p.steroids < 400) {
        p.steroids--;
        if (p.steroids == 0) selectfirstinventoryitem(p);
        if ((p.steroids & 7) == 0 && heard(p)) playspritesound(39, p.playersprite);
    }
    if (p.nightvisionon && p.nightvision > 0) {
        if (--p.nightvision == 0) {
            // The flag must be off before updateplayerpalette runs, since that reads it to choose
            // the palette.
            p.nightvisionon = 0;
            selectfirstinventoryitem(p);
            playspritesound(213, p.playersprite);
            updateplayerpalette(&p);
        }
    }
    if (p.decoysprite >= 0) {
        p.holocharge--;
        if (p.holocharge < 1) {
            soundatplayer(70, p);
            p.decoysprite = -1;
            selectfirstinventoryitem(p);
        }
    }
    if (p.jetpack && p.jetpackfuel > 0) {
        p.jetpackfuel--;
        if (p.jetpackfuel < 1) {
            p.jetpack = 0;
            selectfirstinventoryitem(p);
            playspritesound(51, p.playersprite);
            stopsoundnumber(50);
            stopsoundnumber(49);
        }
    }
    // Palette 1 on the body suspends both the kick and the switch hand; their counters wait.
    const bool tinted = sprites[p.playersprite].pal == 1;
    if (p.quickkick > 0 && !tinted) {
        if (--p.quickkick == 8) fireweapon(p.playersprite, 2521);
    }
    // The counter drives the hand: the card acts at 12, and past 20 the hand is done and the
    // weapon comes up again.
    if (p.switchhand != 0 && !tinted) {
        p.switchhand = int16_t(health(p) < 1 ? 12 : p.switchhand + 1);
        if (p.switchhand == 12) usekeycard(p);
        if (p.switchhand > 20) {
            p.switchhand = 0;
            p.weaponraise = 10;
            p.weaponcounter = 0;
        }
    }
    underwater(p);

    if (p.idlegesture) {
        p.idlegesture++;
        if (p.idlegesture == 10) {
            // std::rand is used because only some machines reach this draw. Taking it from
            // enginerandom would put their world random sequences out of step.
            if (gameclock > 1024 && heard(p)) playspritesound((std::rand() & 1) ? 208 : 33, p.playersprite);
            soundatplayer(215, p);
        }
        const int32_t pi = indexof(p);
        // The gesture ends at 22 or on fire, and the caller still gets true in the tic that ends
        // it.
        if (p.idlegesture >= 22 || (currentinput[pi].actionbits & FIRE)) p.idlegesture = 0;
        return true;
    }
    return false;
}

void applyplayerdamage(gameplayer* player) {
    if (!player || !hasbody(*player)) return;
    gameplayer& p = *player;
    int16_t& h = health(p);
    h = int16_t(h - int8_t(uint16_t(p.drowndamage) >> 8));
    // Damage is whatever has lowered the health below healthcopy. With no loss the function stops
    // here, so drowndamage keeps adding up towards its next whole point.
    int32_t d = h - p.healthcopy;
    if (d >= 0) return;
    p.drowndamage = 0;
    if (p.armor > 0) {
        // Armor takes 20 to 49 percent, and all amounts here are negative. Example: a loss of 20
        // at 30 percent gives a = -6 and d = -14. With 4 armor the result is -2, which goes back
        // to the health: d = -16, armor 0.
        const int32_t a = d * (20 + enginerandom() % 30) / 100;
        d -= a;
        p.armor = int16_t(p.armor + a);
        if (p.armor < 0) {
            d += p.armor;
            p.armor = 0;
        }
    }
    // Rebuilt from the copy, which replaces the full loss with the part the armor let through.
    h = int16_t(p.healthcopy + d);
    gamesettings.nodamage = 0;
}

void updateplayerpalette(gameplayer* player) {
    if (!player) return;
    int32_t palette = VIEWPALETTE_BASE;
    if (player->sector >= 0 && player->sector < sectorcount) {
        const sectorrecord& sec = sectors[player->sector];
        // Night vision and ceiling tiles 200 to 202 come before water, so they also win inside a
        // sector tagged 2.
        if (player->nightvisionon || (sec.ceilingpic >= 200 && sec.ceilingpic <= 202))
            palette = VIEWPALETTE_SPECIAL;
        else if (sec.lotag == 2)
            palette = VIEWPALETTE_WATER;
    } else if (player->nightvisionon) {
        palette = VIEWPALETTE_SPECIAL;
    }
    setplayerpalette(player, palette);
}

void runpalettefade(int32_t start, int32_t end, int32_t step) {
    if (rendermode >= 3 || step == 0) return;  // a step of 0 would never end
    // A rising fade stops short of end, while a falling one includes it: 0 to 64 by 8 finishes at
    // 56, but 56 to 0 by -8 does reach 0.
    if (step >= 1) {
        for (int32_t level = start; level < end; level += step) fadestep(level);
    } else {
        for (int32_t level = start; level >= end; level += step) fadestep(level);
    }
}

void setpalettefadestep(void (*step)(int32_t)) { fadestep = step ? step : defaultfadestep; }
