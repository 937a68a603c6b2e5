// Animated walls and force fields.
#include "world/animwalls.h"

#include "engine/geometry.h"
#include "engine/palette.h"
#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/gamesound.h"
#include "game/levelsetup.h"
#include "world/hitreact.h"
#include "world/spawn.h"
#include "world/worldutil.h"

using namespace worldutil;

namespace {

// Changes the pictures of listed walls, switches force fields by tag and hurts a player who runs
// into one. The list entry's state has two uses: for a screen it holds the picture to go back to,
// for a field it is a counter. A field is off when its cstat is 0; the toggle flips that, and both
// the animation and the touch code test cstat before treating the wall as a field.
bool validwall(int32_t wall) { return wall >= 0 && wall < wallcount && wall < MAXWALLS; }

// Screens that now and then flicker into static.
constexpr int16_t screentiles[] = {263, 264, 265, 266, 267, 271, 272, 273, 274, 275, 4120, 4123, 4125, 4127, 4128, 4129};

bool isscreen(int32_t tile) {
    for (int16_t t : screentiles)
        if (t == tile) return true;
    return false;
}

bool isfieldmask(int32_t mask) { return mask >= 663 && mask <= 665; }

// Takes 5 straight from the body's usertag, the value the bots read as health, and starts a
// 16-count delay before the next hurt.
void hurtbytouch(gameplayer& p) {
    if (spriteinuse(p.playersprite)) sprites[p.playersprite].usertag = int16_t(sprites[p.playersprite].usertag - 5);
    p.hurtdelay = 16;
    p.tintcount = 32;
    p.tintred = 32;
    p.tintgreen = 0;
    p.tintblue = 0;
    playspritesound(211, p.playersprite);
}

}  // namespace

void updateanimatedwalls() {
    for (int32_t i = 0; i < animatedwallcount && i < MAXANIMATEDWALLS; i++) {
        animatedwall& a = animatedwalls[i];
        if (!validwall(a.wall)) continue;
        wallrecord& w = walls[a.wall];
        if (isscreen(w.picnum)) {
            // A chance of 16 in 256 per update. The picture is saved first, because the next
            // update restores it from state.
            if ((enginerandom() & 255) < 16) {
                a.state = w.picnum;
                w.picnum = 268;
            }
        } else if (w.picnum >= 268 && w.picnum <= 270) {
            // With a negative state there is no picture to restore, so the wall runs 268, 269, 270
            // and round again.
            if (a.state < 0 || w.usertag == 1289 || w.usertag == 1298)
                w.picnum = w.picnum == 270 ? int16_t(268) : int16_t(w.picnum + 1);
            else
                w.picnum = int16_t(a.state);
        } else if ((w.cstat & WALL_MASKED) && isfieldmask(w.maskpicnum)) {
            // The panning speed is the counter divided by 1024, so a field stands still below 1024
            // and then speeds up; the uint8_t offsets wrap.
            int32_t s = a.state;
            w.panx = uint8_t(w.panx - (s >> 10));
            w.pany = uint8_t(w.pany - (s >> 10));
            if (w.usertag == 1) {
                w.usertag = 0;
                s = 0;
            } else {
                s += 128;
            }
            a.state = s;
            // From 0 the counter needs 16 updates to reach 2048, swapping 663 and 664 on the way.
            // After that, 32 times in 256 it falls back to 128, 256, 512 or 1024.
            if (s >= 2048) {
                if ((enginerandom() & 255) >= 32)
                    w.maskpicnum = 664;
                else
                    a.state = 128 << (enginerandom() & 3);
            } else {
                w.maskpicnum = (s & 0x80) ? 663 : 664;
            }
        }
    }
}

void toggleforcefieldwalls(int32_t sprite, int32_t tag) {
    bool forgood = spriteinuse(sprite) && sprites[sprite].picnum == 1 && sprites[sprite].lotag == 30;
    int32_t count = animatedwallcount < MAXANIMATEDWALLS ? animatedwallcount : MAXANIMATEDWALLS;
    for (int32_t i = count - 1; i >= 0; i--) {
        animatedwall& a = animatedwalls[i];
        if (!validwall(a.wall)) continue;
        wallrecord& w = walls[a.wall];
        if ((tag != -1 && w.lotag != tag) || !(w.maskpicnum == 230 || isfieldmask(w.maskpicnum))) continue;
        a.state = 0;
        if (w.cstat != 0) {
            w.cstat = 0;
            // With its lotag at 0 the wall no longer answers to its old tag, though -1 still
            // matches it.
            if (forgood) w.lotag = 0;
        } else {
            // 85 is 0x55, the mask playertouchhazard tests.
            w.cstat = 85;
        }
    }
}

void playertouchhazard(int32_t player, int32_t hit) {
    if (player < 0 || player >= MAXPLAYERS) return;
    gameplayer& p = gameplayers[player];
    // The top two bits of the code tell the kind of thing hit and the low 14 its index.
    if ((hit & 0xc000) == 0xc000) {
        int32_t s = hit & 0x3fff;
        if (spriteinuse(s) && sprites[s].picnum == 911 && p.hurtdelay < 8) hurtbytouch(p);
        return;
    }
    if ((hit & 0xc000) != 0x8000) return;
    int32_t wall = hit & 0x3fff;
    if (!validwall(wall)) return;
    // Touching a wall is what counts the delay down here, one per call.
    if (p.hurtdelay > 0) {
        p.hurtdelay--;
        return;
    }
    const wallrecord& w = walls[wall];
    if (!(w.cstat & 0x55)) return;
    if (w.maskpicnum == 230) {
        p.hurtdelay = 26;
    } else if (isfieldmask(w.maskpicnum)) {
        hurtbytouch(p);
        // Replaces the velocity with one directly against the facing, so the player is thrown back
        // out of the field.
        p.velx = -(cosine(p.ang) * 256);
        p.vely = -(sine(p.ang) * 256);
    } else {
        return;
    }
    reacttowallhit(p.playersprite, wall, p.x + (cosine(p.ang) >> 9), p.y + (sine(p.ang) >> 9), p.z, -1);
}
