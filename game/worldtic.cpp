// The world tic, the level-exit countdowns and the prediction.
#include "game/worldtic.h"

#include <cstdio>
#include <cstring>

#include "engine/clipmove.h"
#include "engine/geometry.h"
#include "engine/world.h"
#include "game/commandline.h"
#include "game/demo.h"
#include "game/gamemain.h"
#include "game/gamerecords.h"
#include "game/gamesound.h"
#include "game/levelsetup.h"
#include "game/overlay.h"
#include "game/playerview.h"
#include "game/savegame.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "game/statusbar.h"
#include "game/tics.h"
#include "online/netlayer.h"
#include "online/playertable.h"
#include "online/session.h"
#include "platform/osd.h"
#include "platform/util.h"
#include "world/actors.h"
#include "world/animwalls.h"
#include "world/effectors.h"
#include "world/effects.h"
#include "world/fixedobjects.h"
#include "world/interactions.h"
#include "world/interpolation.h"
#include "world/player.h"
#include "world/projectiles.h"
#include "world/sectors.h"
#include "world/spawn.h"
#include "world/transporters.h"
#include "world/weapons.h"
#include "world/worldtables.h"

int32_t worldclock;
int32_t worldticcount;
int16_t ticrandom;
int32_t statuscountdown;
int32_t viewheighttarget, viewheightcurrent;
int32_t synccheckpos;
uint8_t serverquit;
predictionstate prediction;
int32_t predictpos;
int32_t predictedxs[256], predictedys[256], predictedzs[256], predictedhorizons[256];
int16_t predictedangs[256];

namespace {

constexpr uint32_t kSaveRequest = 1u << 17;
constexpr uint32_t kSaveNotLoad = 1u << 18;

bool multiplayer() { return networkplayers > 1; }

// The level after the current one, wrapped within the episode's table.
int32_t followinglevel() {
    int32_t next = gamesettings.level + 1;
    return next >= MAXLEVELS || next < 0 ? 0 : next;
}

// The pending return level when one is set (then cleared), else the next.
int32_t takereturnlevel() {
    int32_t r = gamesettings.returnlevel;
    if (r > 0) {
        gamesettings.returnlevel = 0;
        if (r < MAXLEVELS) return r;
    }
    return followinglevel();
}

void endlevelforall(int32_t level) {
    gamesettings.level = level;
    gamesettings.startlevel = level;
    for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p)) gameplayers[p].modeflags = MODE_EOL;
}

void exitbybutton(gameplayer& pl) {
    int32_t level = gamesettings.level;
    if (pl.secretexit) {
        if (gamesettings.returnlevel > 0) {
            level = takereturnlevel();
        } else {
            gamesettings.returnlevel = int16_t(followinglevel());
            if (gamesettings.secretlevel >= 1 && gamesettings.secretlevel <= MAXLEVELS)
                level = gamesettings.secretlevel - 1;
        }
    } else {
        level = takereturnlevel();
    }
    endlevelforall(level);
    pl.effectlock = 0;
}

// Removes a player whose input carries the quit bit; false when the tic
// must not go on.
bool removequittingplayer(int32_t p) {
    // Only a level demo ends here; a continuous one records on.
    if (gamesettings.demostate == 1) closedemorecording();
    if (p == localplayer) {
        exitwithmessage(" ");
        return false;
    }
    if (p == viewplayer) {
        int32_t next = nextplayerinorder(p);
        viewplayer = int16_t(next >= 0 ? next : masterplayer);
    }
    bool wasmultiplayer = multiplayer();
    int32_t predecessor = -1;
    for (int32_t q = 0; q < MAXPLAYERS; q++)
        if (nextplayer[q] == p) predecessor = q;
    if (p == masterplayer) {
        if (multiplayer()) {
            debuglogline("[KOVOMP] Server quit\n");
            serverquit = 1;
        }
        if (nextplayer[p] >= 0) masterplayer = nextplayer[p];
    } else if (predecessor >= 0) {
        nextplayer[predecessor] = nextplayer[p];
    }
    gamesettings.playercount--;
    networkplayers--;
    if (networkplayers < 2) playglobalsound(177);
    redrawborder = 1;
    redrawstatusbar = 1;
    updateviewwindow();
    char message[64];
    std::snprintf(message, sizeof message, "%.31s is history!", gamesettings.playernames[p]);
    debuglogline("[KOVOMP] ktRemovePlayer %d\n", int(p));
    if (p < ktPlayerCount) ktRemovePlayer(p);
    gibplayer(&gameplayers[p]);
    int32_t sprite = gameplayers[p].playersprite;
    if (sprite >= 0 && sprite < MAXSPRITES && sprites[sprite].status != MAXSTATUS) freesprite(sprite);
    adduserquote(message);
    if (wasmultiplayer && predecessor < 0 && networkmode == 0) {
        // The head of a master/slave connection list is gone.
        networkplayers = 999;
        gamesettings.playercount = 999;
        exitwithmessage(" ");
        return false;
    }
    return true;
}

uint8_t syncbyte() {
    uint32_t sum = randomstate & 255;
    for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p)) {
        const gameplayer& pl = gameplayers[p];
        sum += uint32_t(pl.x & 255) + uint32_t(pl.y & 255) + uint32_t(pl.z & 255) + uint32_t(pl.horizon & 255) +
               uint32_t(pl.ang & 255);
    }
    return uint8_t(sum);
}

// A save or load request that a player's input carries runs on the tic that
// carries it, so every machine acts on the same tic.
void runsaverequests() {
    for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p)) {
        uint32_t bits = currentinput[p].actionbits;
        if (!(bits & kSaveRequest)) continue;
        int32_t slot = int32_t((bits >> 19) & 15);
        if (slot >= MAXSAVESLOTS) continue;
        if (bits & kSaveNotLoad)
            writesavegame(slot);
        else
            readsavegame(slot);
        return;
    }
}

void loadprediction() {
    const gameplayer& pl = gameplayers[localplayer];
    prediction.x = pl.x;
    prediction.y = pl.y;
    prediction.z = pl.z;
    prediction.lastx = pl.lastx;
    prediction.lasty = pl.lasty;
    prediction.velx = pl.velx;
    prediction.vely = pl.vely;
    prediction.velz = pl.velz;
    prediction.horizon = pl.horizon;
    prediction.horizonoffset = pl.horizonoffset;
    prediction.ang = pl.ang;
    prediction.sector = pl.sector;
    prediction.lookang = pl.lookang;
    prediction.onground = pl.onground;
}

}  // namespace

void resetprediction() {
    loadprediction();
    predictpos = inputfifopos;
}

uint8_t runpendingtics() {
    if (multiplayer())
        while (predictpos < inputfifoend[localplayer]) predictionstep();
    receivegamepackets();
    int32_t allowance = multiplayer() ? jitterallowance : 0;
    jitterallowance = allowance;
    while (inputfifoend[localplayer] - inputfifopos > allowance) {
        runlevelexitcountdowns();
        for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p))
            if (inputfifoend[p] == inputfifopos && playingflags[p]) return 0;
        if (runworldtic() != 0) return 1;
    }
    return 0;
}

uint8_t runworldtic() {
    settingsrecord& s = gamesettings;
    bool paused = s.pause != 0;
    if (!paused && s.levelclockstopped == 0) s.leveltics++;
    if (ktForceResync) ktForceResync = ktResyncSent = 0;

    worldclock += 4;
    overlayquote = -1;
    if (quaketimer) quaketimer--;
    if (rtsdelay) rtsdelay--;
    for (int16_t& t : userquotetimers)
        if (t && --t == 0) redrawborder = 1;

    int32_t gap = viewheighttarget - viewheightcurrent;
    if (gap >= -16 && gap <= 16 && s.ScreenSize <= 8)
        viewheightcurrent += gap > 0 ? 1 : gap < 0 ? -1 : 0;
    else
        viewheightcurrent = viewheighttarget;
    if (statuscountdown > 0 && --statuscountdown == 0) redrawstatusbar = redrawborder = 1;

    worldticcount++;
    agespritesoundmarks();  // the world's own clock of the sounds it started
    for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p))
        currentinput[p] = inputfifo[inputfifoslot(inputfifopos)][p];
    inputfifopos++;

    snapshotinterpolations();

    for (int32_t p = firstplayer(); p >= 0;) {
        int32_t next = nextplayerinorder(p);
        if ((currentinput[p].actionbits & INPUT_QUIT) && !removequittingplayer(p)) return 0;
        p = next;
    }

    if (multiplayer() && inputfifopos % 8 == 7) {
        syncring[localplayer][syncend[localplayer] & 255] = syncbyte();
        syncend[localplayer]++;
    }
    if (s.demostate == 1 || s.demostate == 3) recorddemotic();

    if (!paused) {
        randomstate = randomstate * 27584621u + 1u;
        ticrandom = int16_t(randomstate >> 16);
        updateplayerfollowers();
    }
    for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p)) {
        handleplayeractionkeys(p);
        if (!paused) {
            updateplayer(p);
            checkplayerinteractions(p);
        }
    }
    if (!paused) {
        wakedormantactors();
        updateprojectiles();
        updateteleporters();
        updateplayersprites();
        updatefallingsprites();
        updateeffectsprites();
        updateactors();
        updatesectoreffectors();
        updatestaticobjects();
        stepsectoranimations();
        updateambientsounds();
    }
    checkprediction();
    if ((worldticcount & 1) == 0) {
        updateanimatedwalls();
        updatecyclingsectors();
        updatesoundpositions();
    }
    if (s.timelimit != 0 && (gameplayers[localplayer].ticcounter / 26.0) * 1000.0 > double(s.timelimit)) {
        exitwithmessage(" ");
        return 0;
    }
    runsaverequests();
    if (serverquit) {
        serverquit = 0;
        exitorderly("Server quit");
    }
    return 0;
}

void runlevelexitcountdowns() {
    for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p)) {
        gameplayer& pl = gameplayers[p];
        if (pl.effectlock != 0) {
            int16_t old = pl.effectlock++;
            if (old == 27) {
                if (gamesettings.demostate == 1) closedemorecording();
                playglobalsound(14);
                pl.tintred = pl.tintgreen = pl.tintblue = 64;
                pl.tintcount = 48;
            }
            if (pl.effectlock > 42) {
                exitbybutton(pl);
                return;
            }
        }
        if (pl.endleveltimer > 1 && pl.healthcopy > 0) {
            pl.endleveltimer--;
            if (pl.endleveltimer == 131) {
                stopallsounds();
                stopmusic();
                if (pl.endlevelnext >= 0) playglobalsound(pl.endlevelnext);
                // The level-end quote: view state, as every quote (Messages is this machine's).
                bool keep = gamesettings.Messages && (pl.quotenum == 115 || pl.quotenum == 116) && pl.quotetimer > 0;
                if (!keep) {
                    bool newly = pl.quotenum != 102 || pl.quotetimer == 0;
                    pl.quotenum = 102;
                    pl.quotetimer = 100;
                    if (newly && p == viewplayer) logprintf("%s\n", quotes[102]);
                }
            }
            if (pl.endleveltimer == 2) {
                for (int32_t q = firstplayer(); q >= 0; q = nextplayerinorder(q)) gameplayers[q].modeflags = MODE_EOL;
                int32_t level = takereturnlevel();
                gamesettings.level = level;
                gamesettings.startlevel = level;
                return;
            }
        }
    }
}

void predictionstep() {
    const playerticinput& in = inputfifo[inputfifoslot(predictpos)][localplayer];
    predictionstate& q = prediction;
    q.ang = int16_t((q.ang + in.turnspeed) & 2047);
    q.horizon += in.lookspeed;
    if (q.horizonoffset > 0)
        q.horizonoffset -= 1 + (q.horizonoffset >> 3);
    else if (q.horizonoffset < 0)
        q.horizonoffset += 1 + ((-q.horizonoffset) >> 3);
    q.lastx = q.x;
    q.lasty = q.y;
    q.velx += in.movex * 64;
    q.vely += in.movey * 64;
    if (q.sector >= 0 && q.sector < sectorcount) {
        int32_t floorz = 0, ceilz = 0, floorhit = 0, ceilhit = 0;
        if (q.velx != 0 || q.vely != 0)
            moveclipped(&q.x, &q.y, &q.z, &q.sector, q.velx, q.vely, 164, 4 << 8, 4 << 8, CLIPMASK_MOVE);
        if (q.sector >= 0) {
            findzbounds(q.x, q.y, q.z, q.sector, &ceilz, &ceilhit, &floorz, &floorhit, 163, CLIPMASK_MOVE);
            q.onground = q.z >= floorz - (40 << 8) - 256;
            if (q.onground) q.z = floorz - (40 << 8);
        }
    }
    q.velx = int32_t((int64_t(q.velx) * playerfriction) >> 16);
    q.vely = int32_t((int64_t(q.vely) * playerfriction) >> 16);
    int32_t slot = predictpos & 255;
    predictedxs[slot] = q.x;
    predictedys[slot] = q.y;
    predictedzs[slot] = q.z;
    predictedhorizons[slot] = q.horizon;
    predictedangs[slot] = q.ang;
    predictpos++;
}

void checkprediction() {
    if (!multiplayer()) return;
    const gameplayer& pl = gameplayers[localplayer];
    int32_t slot = (inputfifopos - 1) & 255;
    if (pl.x == predictedxs[slot] && pl.y == predictedys[slot] && pl.z == predictedzs[slot] &&
        pl.horizon == predictedhorizons[slot] && pl.ang == predictedangs[slot])
        return;
    loadprediction();
    predictpos = inputfifopos;
    while (predictpos < inputfifoend[localplayer]) predictionstep();
}
