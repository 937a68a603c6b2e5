// PLACEHOLDER until level setup is built.
#include "game/levelsetup.h"

#include "engine/geometry.h"
#include "game/gamerecords.h"
#include "game/scriptwords.h"
#include "game/settings.h"

playerstart playerstarts[MAXPLAYERSTARTS];
uint8_t playerstartcount;
animatedwall animatedwalls[MAXANIMATEDWALLS];
int16_t animatedwallcount;

int32_t pickspawnpoint(int32_t player) {
    if (player < 0 || player >= MAXPLAYERS) return -1;
    int32_t count = playerstartcount < MAXPLAYERSTARTS ? playerstartcount : MAXPLAYERSTARTS;
    // A map without player starts has nowhere to put anyone.
    if (count == 0) return -1;
    int32_t k;
    if (gamesettings.playercount > 1 && gamesettings.gametype != 1)
        k = enginerandom() % count;
    else
        k = player < count ? player : 0;
    const playerstart& s = playerstarts[k];
    gameplayer& p = gameplayers[player];
    p.x = p.lastx = p.safex = s.x;
    p.y = p.lasty = p.safey = s.y;
    p.z = p.prevz = s.z;
    p.ang = s.ang;
    p.sector = s.sector;
    return k;
}

void resetplayerinventory(int32_t player) {
    if (player < 0 || player >= MAXPLAYERS) return;
    gameplayer& p = gameplayers[player];
    p.steroids = p.scuba = p.holocharge = p.jetpackfuel = p.nightvision = p.medkit = p.boots = 0;
    p.armor = startitemamount;
    p.decoysprite = -1;
    p.curitem = 0;
    p.jetpack = p.nightvisionon = p.underwatergear = 0;
}

void resetplayerweapons(int32_t player) {
    if (player < 0 || player >= MAXPLAYERS) return;
    gameplayer& p = gameplayers[player];
    for (int32_t w = 0; w < MAXWEAPONS; w++) {
        p.ammo[w] = 0;
        p.ownedweapons[w] = 0;
    }
    p.ammo[1] = 48;
    p.ownedweapons[0] = p.ownedweapons[1] = p.ownedweapons[10] = 1;
    p.curweapon = 1;
    p.prevweapon = -1;
    p.weaponcounter = 5;
    p.weaponraise = 6;
    p.weaponanim = p.weaponaux = p.holstered = p.pendingweapon = 0;
}
