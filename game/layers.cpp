// The rows the game's cluster installs into the lower layers' tables.
#include "game/layers.h"

#include <cstring>

#include "engine/engine.h"
#include "game/gamemain.h"
#include "game/gamerecords.h"
#include "game/menurequests.h"
#include "game/settings.h"
#include "game/tics.h"
#include "glrender/defs.h"
#include "glrender/fog.h"
#include "glrender/glstate.h"
#include "glrender/hightile.h"
#include "glrender/models.h"
#include "glrender/polydraw.h"
#include "glrender/polyrender.h"
#include "glrender/precache.h"
#include "glrender/screentiles.h"
#include "glrender/softpoly.h"
#include "glrender/sprites.h"
#include "glrender/texcache.h"
#include "glrender/textures.h"
#include "glrender/voxels.h"
#include "menus/menushell.h"
#include "online/service.h"
#include "platform/hooks.h"
#include "sound/oggstream.h"

namespace {

// --- The GL renderer as the engine's polygon renderer ---

void sethightile(int32_t on) { usehightile = on; }

int32_t printtext(int32_t x, int32_t y, int16_t colour, int16_t backcolour, const char* text, int32_t font) {
    return polyprinttext(x, y, colour, backcolour, text, font);
}

int32_t fogmode() { return polyfogmode; }

// Returns 1 when this call took the 2D projection and 0 when it was already taken. The mark is
// polyviewtop == -1, so a second call in a row returns 0 until other code gives polyviewtop a new
// value.
int32_t take2dprojection() {
    if (polyviewtop == -1) return 0;
    polyviewtop = -1;
    return 1;
}

// The two inited flags keep a second start from repeating the high-tile and model set-up. The
// texture cache index is loaded on each call, as the counterpart of the unload in stoprenderer.
void startrenderer() {
    if (!hightileinited) hightileinit();
    if (!modelsinited) {
        std::memset(tilehudplace, 0, sizeof tilehudplace);
        mdfreeall();
        modelsinited = 1;
    }
    texcacheloadindex();
}

// Tears down the texture, high-tile and model state around the GL reset. It does not itself clear
// hightileinited or modelsinited, which is why it runs hightileinit and mdfreeall directly.
void stoprenderer() {
    pthfreeall();
    polysoftreset();
    texcacheunloadindex();
    polyresetgl();
    hightileinit();
    mdfreeall();
}

// Kind 1 is the clamped textures, which the invalidation selects with flag 4.
void marktexture(int32_t tile, int32_t pal, int32_t kind) { polyinvalidatetile(tile, pal, kind << 2); }

int32_t opaquetexture(int32_t tile, int32_t pal) { return polytexturehasalpha(tile, pal) ? 0 : 1; }

void clearpalettefog(int32_t pal) { polypalettefog[pal][0] = polypalettefog[pal][1] = polypalettefog[pal][2] = 0.0f; }

// Reading the slot does not reserve it: two calls give the same number until nextvoxelslot is
// moved elsewhere.
int32_t voxelslot() { return nextvoxelslot; }

// The slot's present model is freed before the load, so it is gone even if the new file fails to
// load. The slot must be a valid index of voxelmodels.
void loadvoxelmodel(int32_t slot, const char* filename) {
    if (voxelmodels[slot]) voxfree(voxelmodels[slot]);
    voxelmodels[slot] = voxloadmodel(filename);
}

// Handed over by address in installlayers, so it needs static storage that lasts as long as the
// program.
constexpr polyrenderer_t kGLRenderer = {
    .drawview = polydrawview,
    .drawmaskwall = polydrawmaskwall,
    .drawsprite = polydrawsprite,
    .sethightile = sethightile,
    .drawscreentile = polydrawscreentile,
    .fillpolygon = polyfillpolygon,
    .printtext = printtext,
    .fogmode = fogmode,
    .take2dprojection = take2dprojection,
    .registercvars = polyregistercvars,
    .initgl = polyinitgl,
    .resetgl = polyresetgl,
    .start = startrenderer,
    .stop = stoprenderer,
    .invalidatetextures = pthinvalidateall,
    .marktexture = marktexture,
    .opaquetexture = opaquetexture,
    .clearpalettefog = clearpalettefog,
    .nextvoxelslot = voxelslot,
    .loadvoxelmodel = loadvoxelmodel,
};

// --- The game, the menus, the music, the GL renderer and the service as the platform sees them ---

void readsettings(platformsettings_t* s) {
    s->verticalsync = gamesettings.VerticalSync;
    s->maxfps = gamesettings.MaxFPS;
    s->mousescalex = MouseScaleX;
    s->mousescaley = MouseScaleY;
    // The aim mode comes from the player's record and not from the settings, so it follows
    // localplayer.
    s->aimmode = gameplayers[localplayer].aimmode;
    s->aimflipped = gamesettings.MouseAimingFlipped;
}

// With no stream open there is nothing to refill, and the call does nothing.
void refillmusic() {
    if (CD_MusicStream) CD_MusicStream->Refill();
}

// A termination signal ends the program as the menus' quit does.
void endprogram() {
    quittotitle = 0;
    exitwithmessage(" ");
}

int32_t multisamples() { return glmultisample; }
void nomultisample() { glmultisample = 0; }

constexpr platformhooks_t kGameHooks = {
    .startservice = Initialization,
    .gamemain = gamemain,
    .readsettings = readsettings,
    .gameclock = readgameclock,
    .menuevent = MENU_HandleEvent,
    .refillmusic = refillmusic,
    .endprogram = endprogram,
    .menubeginmodechange = MENU_BeginModeChange,
    .menuendmodechange = MENU_EndModeChange,
    .menudraw = MENU_Draw,
    .resetgl = polyresetgl,
    .multisamples = multisamples,
    .nomultisample = nomultisample,
};

}  // namespace

// Must run before the platform or the engine first reaches through one of these rows.
void installlayers() {
    installplatformhooks(&kGameHooks);
    installpolyrenderer(&kGLRenderer);
    installtichandler(tickinputhandler);
}
