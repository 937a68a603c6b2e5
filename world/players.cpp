// PLACEHOLDER until the world simulation is built: the smallest forms of the
// player, weapon and aiming services.
#include "world/players.h"

#include "engine/clipmove.h"
#include "engine/fixedpoint.h"
#include "engine/palette.h"
#include "engine/trace.h"
#include "engine/world.h"
#include "game/scriptwords.h"

int16_t bodyscriptplayer = 0;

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

// Distance |dx| + |dy| to what a level ray from height z along the sprite's angle hits.
static int32_t probealong(int32_t sprite, int32_t z, int16_t* hitsprite) {
    const spriterecord& s = sprites[sprite];
    int16_t hsector, hwall, hsprite;
    int32_t hx, hy, hz;
    traceray(s.x, s.y, z, s.sector, sinetable[(s.ang + 512) & 2047], sinetable[s.ang & 2047], 0, &hsector, &hwall,
             &hsprite, &hx, &hy, &hz, CLIPMASK_TRACE);
    if (hitsprite) *hitsprite = hsprite;
    return absvalue(hx - s.x) + absvalue(hy - s.y);
}

int32_t probeaheaddistance(int32_t sprite) {
    if (sprite < 0 || sprite >= MAXSPRITES) return 0;
    return probealong(sprite, sprites[sprite].z - 8192, nullptr);
}

int32_t clearshotdistance(int32_t sprite, int16_t* hitsprite) {
    if (hitsprite) *hitsprite = -1;
    if (sprite < 0 || sprite >= MAXSPRITES) return 0;
    return probealong(sprite, sprites[sprite].z - 10752, hitsprite);
}
