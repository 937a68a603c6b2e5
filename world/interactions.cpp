// Special sectors, the use key and camera screens.
#include "world/interactions.h"

#include <cstdlib>

#include "engine/clipmove.h"
#include "engine/fixedpoint.h"
#include "engine/geometry.h"
#include "engine/palette.h"
#include "engine/tiles.h"
#include "engine/trace.h"
#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/gamesound.h"
#include "game/levelsetup.h"
#include "game/playerview.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "online/service.h"
#include "platform/events.h"
#include "world/debris.h"
#include "world/fixedobjects.h"
#include "world/items.h"
#include "world/motion.h"
#include "world/players.h"
#include "world/sectors.h"
#include "world/spawn.h"
#include "world/switches.h"
#include "world/worldutil.h"

int16_t usedtilevalue = 0;

using namespace worldutil;

namespace {

constexpr uint32_t OPEN = 1u << 29;
// gatherlocalinput sets this bit from keystate[1], the entry ESCAPEKEY names here.
constexpr uint32_t ESCAPE = 1u << 31;
constexpr int32_t ESCAPEKEY = 1;
constexpr int16_t CAMERA = 621;

inline bool validwall(int32_t w) { return w >= 0 && w < MAXWALLS; }
// A player's health lives in the usertag of the body sprite. The reference is valid only for a
// player with a sprite, so callers check that first.
int16_t& health(const gameplayer& p) { return sprites[p.playersprite].usertag; }
// Decides sound only. World state must not depend on it, since viewplayer differs between
// machines.
bool heard(int32_t pi) { return pi == viewplayer || gamesettings.gametype == 1; }

// Tiles found on the floor that react to the player on their own.
constexpr int16_t floorreactors[] = {603, 753, 1294, 1312, 1317, 1321, 1323, 1325, 1334, 1336, 1395, 3450, 4864};

bool isfloorreactor(int32_t tile) {
    for (int16_t t : floorreactors)
        if (t == tile) return true;
    return false;
}

// Sectors holding a sprite of tile 2 or 8 are not operated by the use key.
bool heldsector(int32_t sector) {
    for (int32_t j = firstinsector[sector]; j >= 0; j = nextinsector[j])
        if (sprites[j].picnum == 2 || sprites[j].picnum == 8) return true;
    return false;
}

void actuateunlessheld(int32_t sector, const gameplayer& p) {
    if (!heldsector(sector)) actuatesector(sector, p.playersprite);
}

// Clearing the key keeps the press that left the camera from being read a second time from
// keystate.
void leavecamera(int32_t pi) {
    leaveplayercamera(pi);
    keystate[ESCAPEKEY] = 0;
}

// Runs for single player games only, and stops at the first listed sector that matches, so one
// find makes one round of calls.
void secretstathook(const gameplayer& p) {
    if (gamesettings.playercount != 1) return;
    for (int32_t i = 0; i < secretsectorcount && i < MAXSECRETSECTORS; i++)
        if (statsecretsectors[i] == p.sector) {
            GetStat();
            SetStat();
            IndicateProgress();
            return;
        }
}

// The special sector kinds; true when the call ends.
bool specialsector(int32_t pi, gameplayer& p) {
    if (!validsector(p.sector)) return false;
    sectorrecord& sec = sectors[p.sector];
    // The tag is cleared as it is acted on here and in the branches below, so each of these
    // sectors works once.
    if (sec.lotag == -2) {
        sec.lotag = 0;
        p.endleveltimer = 208;
        p.endlevelnext = sec.hitag;
        return true;
    }
    if (sec.lotag == -1) {
        // One player's exit ends the level for all of them. The q >= 0 test stops the walk when
        // nextgameplayer has no further player.
        for (int32_t q = 0; q >= 0 && q < MAXPLAYERS; q = nextgameplayer(q)) gameplayers[q].modeflags |= MODE_EOL;
        sec.lotag = 0;
        // A normal exit counts on and wraps: from level 5 it goes to 6 and then to 0. A nonzero
        // secretlevel is used once as the destination and cleared, so the exit after it counts on
        // from there.
        if (gamesettings.secretlevel == 0) {
            gamesettings.level++;
            if (gamesettings.level > 5) gamesettings.level = 0;
            gamesettings.startlevel = gamesettings.level;
        } else {
            gamesettings.level = gamesettings.startlevel = gamesettings.secretlevel;
            gamesettings.secretlevel = 0;
        }
        return true;
    }
    if (sec.lotag == 32767) {
        sec.lotag = 0;
        showplayerquote(9, &p);
        p.secrets++;
        if (gamesettings.demostate != 2) secretstathook(p);
        return true;
    }
    if (sec.lotag >= 10000 && sec.lotag <= 16382) {
        // Sounds above the sound table's range stay silent, as the level asks.
        if (heard(pi)) playspritesound(sec.lotag, p.playersprite);
        // Cleared even when nobody on this machine heard it, which keeps the sector the same on
        // all machines. The call then carries on, so the use key still works in this tic.
        sec.lotag = 0;
    }
    return false;
}

void entercamera(int32_t pi, gameplayer& p, int32_t screen) {
    spriterecord& sc = sprites[screen];
    for (int32_t j = firstinstatus[STAT_ACTOR]; j >= 0; j = nextinstatus[j]) {
        spriterecord& c = sprites[j];
        // A nonzero vely marks a camera already taken. Using the screen again therefore moves on
        // to the next camera whose lotag equals the screen's hitag, and when none is left the loop
        // ends and the player leaves the view.
        if (c.picnum != CAMERA || c.vely != 0 || c.lotag != sc.hitag) continue;
        c.vely = 1;
        sc.vely = 1;
        playspritesound(212, p.playersprite);
        sc.parent = int16_t(j);
        // Saved on first entry only. Stepping from one camera to the next must not overwrite the
        // place saved at the start.
        if (p.viewsprite < 0) {
            p.safex = p.x, p.safey = p.y, p.prevz = p.z, p.prevang = p.ang;
        }
        // updateplayerpalette chooses by the player's sector, so the camera's sector is lent to
        // the player for that call and taken back. A camera under water thus shows the water
        // palette.
        const int16_t own = p.sector;
        p.sector = c.sector;
        updateplayerpalette(&p);
        p.sector = own;
        p.viewsprite = int16_t(j);
        return;
    }
    leavecamera(pi);
}

// A sprite the use key found that is no switch; true when the call ends.
bool usesprite(int32_t pi, gameplayer& p, int32_t j, int16_t facingwall) {
    spriterecord& s = sprites[j];
    spritestate& st = spritestates[j];
    switch (s.picnum) {
    case 563:
        // temp[0] admits one use at a time, and each accepted use gives a single point of health.
        if (st.temp[0] == 0) {
            st.temp[0] = 1;
            s.parent = p.playersprite;
            if (health(p) < maxplayerhealth) {
                health(p)++;
                playspritesound(36, p.playersprite);
            }
        }
        return true;
    case 142:
        if (validwall(facingwall) && walls[facingwall].maskpicnum == 0 && st.temp[0] == 0) {
            st.temp[0] = 1;
            s.parent = p.playersprite;
            p.usedpal = s.pal;
            usedtilevalue = s.pal ? s.lotag : 0;
        }
        return true;
    case 499: case 502:
        entercamera(pi, p, j);
        return true;
    case 569: case 571:
        // While the timer runs, another use gives no health; it only starts sound 79 if that is
        // not playing yet. countdownplayeritems runs the timer down and brings the weapon back.
        if (p.fixturetimer > 0) {
            if (!isspritesoundplaying(j, 79)) playspritesound(79, j);
            return true;
        }
        if (!gamesettings.Out) playspritesound(28, j);
        p.fixturetimer = 5720;
        p.teleportdelay = 58;
        if (!p.holstered) {
            p.holstered = 1;
            p.weaponraise = -1;
        }
        if (health(p) < maxplayerhealth) {
            // A tenth of the maximum, capped. With a maximum of 100, health 95 becomes 105 and is
            // cut to 100. healthcopy moves along because applyplayerdamage measures losses from
            // it.
            int32_t h = health(p) + maxplayerhealth / 10;
            if (h > maxplayerhealth) h = maxplayerhealth;
            health(p) = int16_t(h);
            p.healthcopy = int16_t(h);
        }
        return true;
    case 1069:
        playspritesound(21, p.playersprite);
        p.tintred = 48, p.tintgreen = 48, p.tintblue = 64;
        p.tintcount = 32;
        // Costs 2 to 5 points with no lower limit. Returning false lets the use key go on to
        // whatever else was found.
        health(p) = int16_t(health(p) - 2 - (enginerandom() & 3));
        return false;
    default: return false;
    }
}

// One findnearesttag probe of the use key; true when it found anything.
bool probetags(const gameplayer& p, int32_t z, int32_t kind) {
    // These outputs are not used. The finds are read from the tagfound globals, which the next
    // probe replaces.
    int16_t u1, u2, u3;
    int32_t u4;
    findnearesttag(p.x, p.y, z, sprites[p.playersprite].sector, p.prevang, &u1, &u2, &u3, &u4, 1280, kind);
    return tagfoundsector >= 0 || tagfoundwall >= 0 || tagfoundsprite >= 0;
}

void nofinds() { tagfoundsector = tagfoundwall = tagfoundsprite = -1; }

// The camera screen's drawing state.
int32_t screenframe = 0;
int16_t screenshown = -1;    // the screen the override belongs to
int16_t screencamera = -1;   // the camera the viewer looked through, -1 none
void (*camerarenderer)(int32_t) = rendercameraview;

}  // namespace

int32_t playerfacingdistance(int32_t pi, int16_t* wall) {
    if (wall) *wall = -1;
    if (pi < 0 || pi >= MAXPLAYERS) return 0;
    const gameplayer& p = gameplayers[pi];
    int16_t hs, hw, hsp;
    int32_t hx, hy, hz;
    // The ray is level: its z direction is 0, and the 512 offset makes the cosine for x.
    traceray(p.x, p.y, p.z, p.sector, sinetable[(p.ang + 512) & 2047], sinetable[p.ang & 2047], 0, &hs, &hw, &hsp,
             &hx, &hy, &hz, 0x10001);
    // The ray may end on something other than a wall, and then the distance still counts while the
    // wall is -1.
    if (wall) *wall = validwall(hw) ? hw : -1;
    return approxdistance(hx - p.x, hy - p.y);
}

void checkplayerinteractions(int32_t pi) {
    if (pi < 0 || pi >= MAXPLAYERS) return;
    gameplayer& p = gameplayers[pi];
    // Must precede the health test, which reads through the sprite index.
    if (!spriteinuse(p.playersprite)) return;
    if (specialsector(pi, p)) return;
    // A player typing a message sends empty inputs; the typing flag itself is
    // only set on that player's machine, so the world does not read it.
    if (health(p) <= 0) return;
    const playerticinput& in = currentinput[pi];
    const uint32_t bits = in.actionbits;

    if (gamesettings.moneypickups && (bits & OPEN)) scattermoney(p.playersprite, 2);
    // Walking away ends the camera view. Movement of up to 768 on both axes keeps it.
    if (p.viewsprite >= 0 && (std::abs(in.movex) > 768 || std::abs(in.movey) > 768)) {
        leavecamera(pi);
        return;
    }
    // The latch gives one use per press: it is set when a use begins and released once both bits
    // are up. Escape returns before setting it.
    if (!(bits & (OPEN | ESCAPE))) {
        p.uselatch = 0;
        return;
    }
    if (p.uselatch) return;
    if (bits & ESCAPE) {
        if (p.viewsprite >= 0) leavecamera(pi);
        return;
    }

    p.uselatch = 1;
    int16_t facing = -1;
    const int32_t d = playerfacingdistance(pi, &facing);
    if (facing >= 0) {
        const wallrecord& w = walls[facing];
        if (d < 1280 && w.maskpicnum == 560 && w.lotag > 0) {
            // Heard by the viewed player only: the world keeps no record of
            // it (world state does not depend on the machine).
            if (!isspritesoundplaying(p.playersprite, w.lotag) && pi == viewplayer)
                playspritesoundforview(w.lotag, p.playersprite);
            return;
        }
        // A tagged wall with this bit straight ahead ends the use, so nothing beyond it gets
        // operated.
        if ((w.cstat & 0x10) && w.lotag != 0) return;
    }

    bool found;
    // Through a camera the probe uses the height saved on entry, so the screen the player stands
    // at can be found again.
    if (p.viewsprite >= 0) {
        found = probetags(p, p.prevz, 1);
    } else {
        // Three heights, from the eye downward as z grows. The first success stops the chain,
        // which leaves that probe's finds in the globals for the code below.
        found = probetags(p, p.z, 1) || probetags(p, p.z + 2048, 1) || probetags(p, p.z + 4096, 1);
        // This wider probe only asks whether a floor reactor is there, in which case the use ends.
        // Other finds are wiped, or the steps below would act on them.
        if (!found) {
            probetags(p, p.z + 4096, 3);
            if (tagfoundsprite >= 0 && isfloorreactor(sprites[tagfoundsprite].picnum)) return;
            nofinds();
        }
    }
    const int16_t own = sprites[p.playersprite].sector;
    if (!found) {
        // With nothing in reach, the sector the player stands in may itself be operable. Failing
        // that, in a sector tagged 2, a sprite hit within 1280 along the line of fire is taken
        // instead.
        if (validsector(own) && isinsideoperablesectortype(sectors[own].lotag)) {
            tagfoundsector = own;
        } else if (validsector(p.sector) && sectors[p.sector].lotag == 2) {
            int16_t hit = -1;
            if (clearshotdistance(p.playersprite, &hit) < 1280 && hit >= 0) tagfoundsprite = hit;
        }
    }
    if (validsector(tagfoundsector) && (sectors[tagfoundsector].lotag & 0x4000)) return;

    if (spriteinuse(tagfoundsprite)) {
        if (pressswitch(tagfoundsprite, pi, SWITCH_SPRITE)) return;
        if (usesprite(pi, p, tagfoundsprite, facing)) return;
    }
    if (!(currentinput[pi].actionbits & OPEN)) return;
    // No switch or usable sprite ended the call, so the use key leaves the camera rather than
    // working on the world around the body.
    if (p.viewsprite >= 0) {
        leavecamera(pi);
        return;
    }

    const int16_t wall = validwall(tagfoundwall) ? tagfoundwall : -1;
    if (wall >= 0 && walls[wall].lotag > 0 && isfixedswitchtile(walls[wall].picnum)) {
        // The probe can pick a wall beside the one looked at. A fixed switch answers here only if
        // it is the faced wall or the ray met no wall.
        if (wall == facing || facing < 0) {
            pressswitch(wall, pi, SWITCH_WALL);
            return;
        }
    }
    if (validsector(tagfoundsector) && isoperablesectortype(sectors[tagfoundsector].lotag)) {
        actuateunlessheld(tagfoundsector, p);
        return;
    }
    if (wall < 0 && !validsector(tagfoundsector) && !spriteinuse(tagfoundsprite)) {
        if (probeaheaddistance(p.playersprite) < 512) {
            // Using a bare surface closer than 512 makes a sound: 207 in 16 of 256 draws, 209
            // otherwise.
            playspritesound((enginerandom() & 255) < 16 ? 207 : 209, p.playersprite);
        }
        return;
    }
    if (!validsector(own) || (sectors[own].lotag & 0x4000)) return;
    // Something was found but did not take the use. The sector around the player comes first, then
    // the found wall as a switch.
    if (isinsideoperablesectortype(sectors[own].lotag))
        actuateunlessheld(own, p);
    else if (wall >= 0)
        pressswitch(wall, pi, SWITCH_WALL);
}

void updatecamerascreen() {
    const int32_t screen = activecamerascreen;
    if (!spriteinuse(screen)) return;
    // Eleven calls only count and the twelfth goes on, so the picture is redrawn at most once in
    // twelve calls.
    if (screenframe < 11) {
        screenframe++;
        return;
    }
    screenframe = 0;
    if (viewplayer < 0 || viewplayer >= MAXPLAYERS) return;
    const gameplayer& v = gameplayers[viewplayer];
    // While the viewer looks through a camera, that camera is only noted for the screen.
    // Afterwards the screen goes on showing it instead of the camera in its parent field.
    if (v.viewsprite >= 0) {
        screenshown = int16_t(screen);
        screencamera = v.viewsprite;
        return;
    }
    const int32_t camera = screenshown == screen && screencamera >= 0 ? screencamera : sprites[screen].parent;
    if (!spriteinuse(camera) || !spriteinuse(v.playersprite)) return;
    if (spritedistance3d(v.playersprite, screen) >= 2048) return;
    // The scratch tile takes the size of the screen tile that is active when it is first made.
    if (!tilepixels[9495]) {
        const int32_t tile = sprites[screen].picnum;
        makescratchtile(tilewidths[tile], tileheights[tile]);
    } else {
        tilelocks[9495] = 255;
    }
    camerarenderer(camera);
}

void setcamerarenderer(void (*render)(int32_t camera)) { camerarenderer = render ? render : rendercameraview; }

void resetcamerascreen() {
    screenframe = 0;
    screenshown = screencamera = -1;
}
