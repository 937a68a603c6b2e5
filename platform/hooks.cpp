// The platform's row of upward entries and its defaults.
#include "platform/hooks.h"

#include "platform/clock.h"
#include "platform/util.h"

namespace {

// Keeps one table of function pointers through which the platform calls upward, filled from the
// start with the small functions below. Upper layers overlay their own entries with
// installplatformhooks, where the latest non-null entry wins, and resetplatformhooks undoes them
// all.
int noservice() { return 1; }
int nogame(int, char**) { return 0; }
void defaultsettings(platformsettings_t* s) { *s = {0, 180, 10, 10, 0, 0}; }
int32_t platformclock() { return gameclock; }
int nomenus(SDL_Event*) { return 0; }
void nothing() {}
void nothingsized(int32_t, int32_t) {}
int32_t zero() { return 0; }
int32_t selectnothing(int32_t) { return 0; }

[[noreturn]] void shutdownandexit() { FatalError(nullptr); }

// Backs both default capture entries, so a layer should replace the two together; with one
// replaced, reads and writes would part.
int32_t keptcaptureformat = 0;
int32_t getkeptformat() { return keptcaptureformat; }
void setkeptformat(int32_t format) { keptcaptureformat = format; }

// A field left out here would stay null and crash its caller. Initializers must follow the
// declaration order.
constexpr platformhooks_t kDefaultHooks = {
    .startservice = noservice,
    .gamemain = nogame,
    .readsettings = defaultsettings,
    .gameclock = platformclock,
    .menuevent = nomenus,
    .refillmusic = nothing,
    .endprogram = shutdownandexit,
    .menubeginmodechange = nothing,
    .menuendmodechange = nothingsized,
    .menudraw = nothing,
    .resetgl = nothing,
    .multisamples = zero,
    .nomultisample = nothing,
    .brightness = zero,
    .refreshpalette = nothing,
    .drawfade = nothing,
    .afterswap = nothing,
    .framepitch = nothingsized,
    .finishdrawing = nothing,
    .setrendermode = selectnothing,
    .getcaptureformat = getkeptformat,
    .setcaptureformat = setkeptformat,
};

}  // namespace

// Constant-initialized, so the defaults are in place before static constructors run.
platformhooks_t platformhooks = kDefaultHooks;

// Copies the pointers, so the row may be temporary. A row holding just menudraw changes that entry
// alone; null cannot uninstall one.
void installplatformhooks(const platformhooks_t* row) {
    if (!row) return;
    platformhooks_t& h = platformhooks;
// A new hook needs its line below, or installing it has no effect.
#define KOVO_TAKE(entry) \
    if (row->entry) h.entry = row->entry
    KOVO_TAKE(startservice);
    KOVO_TAKE(gamemain);
    KOVO_TAKE(readsettings);
    KOVO_TAKE(gameclock);
    KOVO_TAKE(menuevent);
    KOVO_TAKE(refillmusic);
    KOVO_TAKE(endprogram);
    KOVO_TAKE(menubeginmodechange);
    KOVO_TAKE(menuendmodechange);
    KOVO_TAKE(menudraw);
    KOVO_TAKE(resetgl);
    KOVO_TAKE(multisamples);
    KOVO_TAKE(nomultisample);
    KOVO_TAKE(brightness);
    KOVO_TAKE(refreshpalette);
    KOVO_TAKE(drawfade);
    KOVO_TAKE(afterswap);
    KOVO_TAKE(framepitch);
    KOVO_TAKE(finishdrawing);
    KOVO_TAKE(setrendermode);
    KOVO_TAKE(getcaptureformat);
    KOVO_TAKE(setcaptureformat);
#undef KOVO_TAKE
}

void resetplatformhooks() {
    platformhooks = kDefaultHooks;
    // This value lives outside the table, so restoring the row alone would keep it.
    keptcaptureformat = 0;
}
