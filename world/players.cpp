// PLACEHOLDER until the world simulation is built: the smallest forms of the
// player and weapon services.
#include "world/players.h"

#include "game/scriptwords.h"

int16_t bodyscriptplayer = 0;

void showplayerquote(int32_t quote, gameplayer& player) {
    player.quotetimer = 100;
    player.quotenum = int16_t(quote);
}

int32_t grantammo(int32_t weapon, gameplayer& player, int32_t amount) {
    if (weapon < 0 || weapon >= MAXWEAPONS) return 0;
    int32_t a = player.ammo[weapon] + amount;
    if (a > maxammo[weapon]) a = maxammo[weapon];
    player.ammo[weapon] = int16_t(a);
    return a;
}

void setweaponowned(gameplayer& player, int32_t weapon) {
    if (weapon < 0 || weapon >= MAXWEAPONS) return;
    player.ownedweapons[weapon] = 1;
    if (weapon == 6) player.ownedweapons[11] = 1;
}

void giveandselectweapon(gameplayer& player, int32_t weapon) {
    if (weapon < 0 || weapon >= MAXWEAPONS) return;
    setweaponowned(player, weapon);
    player.prevweapon = player.curweapon;
    player.curweapon = int16_t(weapon);
    player.weaponcounter = 0;
}

void dropplayerweapon(gameplayer&) {}
void fireweapon(int32_t, int32_t) {}
void joltplayerview(gameplayer&) {}
void updateplayerpalette(gameplayer&) {}
