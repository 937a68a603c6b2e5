// The settings pages: filled from the settings when shown, every changed
// option and slider written straight into the settings and the running
// game, the generated lists (video modes, frame-rate cap), and the video
// mode's choice with its apply, confirm and restore steps.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <tuple>

#include "engine/engine.h"
#include "engine/palette.h"
#include "game/gamerecords.h"
#include "game/levelsetup.h"
#include "game/menuentry.h"
#include "game/settings.h"
#include "glrender/fog.h"
#include "glrender/glstate.h"
#include "glrender/fog.h"
#include "glrender/textures.h"
#include "menus/menushell.h"
#include "platform/events.h"
#include "platform/osd.h"
#include "platform/video.h"

using Rocket::Core::Element;
using Rocket::Core::ElementDocument;
using Rocket::Core::String;

// A replaceable pointer to SDL's mode check, which answers with the closest colour depth, or 0
// when the size is not available. GetVideoModes asks through it.
int (*videomodeok)(int width, int height, int bpp, uint32_t flags) = [](int w, int h, int b, uint32_t flags) {
    return SDL_VideoModeOK(w, h, b, flags);
};

namespace {

// The number after prefix in an option id; fallback when it has none.
int32_t optionnumber(Element* option, const char* prefix, int32_t fallback) {
    // For "autoswitch-2" with prefix "autoswitch-" the result is 2. The number is not
    // range-checked, so the ids in the document decide what can come back. The prefix becomes part
    // of a scanf format and must not contain a percent sign.
    if (!option) return fallback;
    int n = 0;
    String format = String(prefix) + "%d";
    return std::sscanf(option->GetId().c_str(), format.c_str(), &n) == 1 ? n : fallback;
}

const char* onoff(bool on, const char* yes, const char* no) { return on ? yes : no; }

// Builds ids such as "1920x1080@32", the form ParseVideoMode reads back. The two must change
// together.
String modeid(const VideoMode& mode) {
    return String(64, "%dx%d@%d", int(mode.width), int(mode.height), int(mode.bpp));
}

Element* newoption(Element* list, const String& id, const String& text) {
    Rocket::Core::XMLAttributes attributes;
    Element* option = Rocket::Core::Factory::InstanceElement(list, "option", "option", attributes);
    option->SetId(id);
    // The text is parsed as markup, so a caller passing other than plain text has to escape it.
    option->SetInnerRML(text);
    list->AppendChild(option);
    return option;
}

}  // namespace

// ---- Video modes ------------------------------------------------------------------

bool VideoMode::Equals(const VideoMode& o) const {
    // Fullscreen is compared as on or off, so the values 1 and 2 count as equal.
    return bpp == o.bpp && (fullscreen > 0) == (o.fullscreen > 0) && width == o.width && height == o.height;
}

VideoMode VideoMode::Current() {
    displaymode_t d{};
    getdisplaymode(&d);
    return VideoMode{d.xdim, d.ydim, d.bpp, d.fullscreen};
}

bool VideoMode::Set(const VideoMode& mode, bool force) {
    // Read before the switch, because afterwards the display no longer describes the mode to fall
    // back to.
    VideoMode old = Current();
    // The renderer's GL state is reset ahead of the mode change, here and again before the
    // fallback.
    polyresetgl();
    if (setgraphicsmode(mode.fullscreen ? 1 : 0, mode.width, mode.height, mode.bpp, force ? 1 : 0) == 0) return true;
    // A refused mode may leave no usable screen: the one in force before comes back.
    logprintf("Menus: the video mode %dx%d (%d bits) could not be set.\n", int(mode.width), int(mode.height),
              int(mode.bpp));
    // A zero size means there was no earlier mode to return to. The fallback is forced, and the
    // result is still false, since the requested mode is not in force.
    if (old.width > 0 && old.height > 0) {
        polyresetgl();
        setgraphicsmode(old.fullscreen ? 1 : 0, old.width, old.height, old.bpp, 1);
    }
    return false;
}

// Writes the mode into the settings and updates the view; the display mode itself is changed by
// Set.
void VideoMode::Store(const VideoMode& mode) {
    ScreenWidth = mode.width;
    ScreenHeight = mode.height;
    ScreenBPP = mode.bpp;
    ScreenMode = mode.fullscreen;
    updateviewwindow();
}

void GetVideoModes(std::vector<VideoMode>& list) {
    // The set drops duplicates and sorts by width, then height, then depth, so 800x600 is listed
    // before 1024x768 whatever order the driver reports.
    std::set<std::tuple<int32_t, int32_t, int32_t>> modes;
    for (int32_t i = 0; i < videomodecount && i < kMaxVideoModes; i++) {
        int32_t w = videomodes[i].xdim, h = videomodes[i].ydim;
        // A size is kept if fullscreen and windowed GL give the same depth and that depth is 24 or
        // 32. With 32 in fullscreen and 24 in a window it is skipped, as it is when both give 0.
        int b = videomodeok(w, h, 32, SDL_FULLSCREEN | SDL_OPENGL);
        if (videomodeok(w, h, 32, SDL_OPENGL) != b || (b != 24 && b != 32)) continue;
        // A size offered at 32 bits is listed once, at 32.
        if (b == 32) modes.erase({w, h, 24});
        // Covers the opposite order to the erase above: a 24-bit entry arriving after the 32-bit
        // one of the same size is not added.
        if (b == 24 && modes.count({w, h, 32})) continue;
        modes.insert({w, h, b});
    }
    list.clear();
    // Fullscreen is left at 0 because the page has a separate option for it.
    for (const auto& [w, h, b] : modes) list.push_back(VideoMode{w, h, b, 0});
}

// All three numbers must be present; "800x600" fails and leaves the mode untouched.
bool ParseVideoMode(const String& text, VideoMode* mode) {
    int w = 0, h = 0, b = 0;
    if (std::sscanf(text.c_str(), "%dx%d@%d", &w, &h, &b) != 3) return false;
    mode->width = w;
    mode->height = h;
    mode->bpp = b;
    return true;
}

// Makes the page show a mode without switching to it. The ids must match those OnFillOptions
// generated, or the list has no such entry to select.
void RocketMenuShell::SelectVideoMode(const VideoMode& mode) {
    ElementDocument* video = context->GetDocument("menu-video");
    if (!video) return;
    plugin->SelectOptionByValue(video->GetElementById("video-mode"), modeid(mode), true);
    plugin->SelectOptionByValue(video->GetElementById("fullscreen-mode"),
                                mode.fullscreen ? "fullscreen-on" : "fullscreen-off", true);
}

void RocketMenuShell::ReadVideoMode(VideoMode* mode) {
    *mode = VideoMode{};
    // Without the page, the caller gets the default mode set above. With the page but no selected
    // size, the fullscreen choice is still read.
    ElementDocument* video = context->GetDocument("menu-video");
    if (!video) return;
    if (Element* option = plugin->GetSelectedOption(video->GetElementById("video-mode")))
        ParseVideoMode(option->GetId(), mode);
    Element* full = plugin->GetSelectedOption(video->GetElementById("fullscreen-mode"));
    mode->fullscreen = full && full->GetId() == "fullscreen-on" ? 1 : 0;
}

// Compares the page's choice with the mode in force. videoApplyPending is updated even when the
// button cannot be found.
void RocketMenuShell::UpdateApplyButton() {
    VideoMode chosen;
    ReadVideoMode(&chosen);
    bool same = chosen.Equals(VideoMode::Current());
    videoApplyPending = !same;
    ElementDocument* video = context->GetDocument("menu-video");
    Element* apply = video ? video->GetElementById("apply") : nullptr;
    if (!apply) return;
    apply->SetClass("disabled", same);
    // The highlight moves on, so it does not rest on a button that has just been disabled.
    if (same && plugin->GetHighlightedItem(video) == apply) plugin->HighlightNextItem(video);
}

void RocketMenuShell::ConfirmVideoMode() {
    // Saved before the switch, so there is a mode to go back to if the player declines.
    restoreMode = VideoMode::Current();
    ReadVideoMode(&chosenMode);
    VideoMode::Set(chosenMode);
    updateviewwindow();
    plugin->ShowDocument(context, "video-confirm", true);
    // The safe answer is the one preselected.
    if (ElementDocument* confirm = context->GetDocument("video-confirm")) plugin->HighlightItem(confirm, "no");
}

// Reads the number at the end of the selected option's id: "mode-2" with prefix "mode-" gives 2.
// On failure the caller's value stays unchanged, so it can hold a default beforehand.
bool RocketMenuShell::GetOptionNumber(ElementDocument* document, const String& itemid, const String& prefix,
                                      int32_t* n) {
    Element* option = document ? plugin->GetSelectedOption(document->GetElementById(itemid)) : nullptr;
    int value = 0;
    if (!option || std::sscanf(option->GetId().c_str(), (prefix + "%d").c_str(), &value) != 1) return false;
    *n = value;
    return true;
}

// ---- Generated lists ------------------------------------------------------------

void RocketMenuShell::OnFillOptions(Element* item, Element* list) {
    if (!item || !list) return;
    const String& id = item->GetId();
    if (id == "video-mode") {
        std::vector<VideoMode> modes;
        GetVideoModes(modes);
        // The visible text leaves out the depth; the id carries it, and ReadVideoMode takes it
        // from there.
        for (const VideoMode& m : modes) newoption(list, modeid(m), String(32, "%dx%d", int(m.width), int(m.height)));
    } else if (id == "max-fps") {
        newoption(list, "fps-0", "OFF");
        // Offers 30 to 180 in steps of 10. FillVideoOptions rounds and limits the stored cap to
        // these same values, so a change here needs one there.
        for (int n = 30; n <= 180; n += 10) newoption(list, String(16, "fps-%d", n), String(16, "%d", n));
    }
}

// ---- Filling the pages ----------------------------------------------------------

void RocketMenuShell::FillGameOptions(ElementDocument* d) {
    const settingsrecord& s = gamesettings;
    auto choose = [&](const char* item, const String& value) {
        plugin->SelectOptionByValue(d->GetElementById(item), value, false);
    };
    choose("crosshair", onoff(s.Crosshairs, "crosshair-on", "crosshair-off"));
    choose("level-stats", onoff(s.ShowLevelStats, "stats-on", "stats-off"));
    choose("auto-aiming", onoff(AutoAim, "autoaim-on", "autoaim-off"));
    choose("run-key-style", onoff(s.RunKeyBehaviour, "runkey-classic", "runkey-modern"));
    choose("weapon-switch", String(32, "autoswitch-%d", int(ClampMiddle(0, s.WeaponSwitchMode, 3))));
    // ScreenSize moves in steps of 4 per status bar style: 8 selects statusbar-2, and 5 selects
    // statusbar-1. OnOptionChanged multiplies by 4 to go back.
    choose("statusbar", String(32, "statusbar-%d", int(ClampMiddle(0, s.ScreenSize / 4, 2))));
    choose("messages", onoff(s.Messages, "messages-on", "messages-off"));
    // The flag is inverted: Out set means mature content is off. OnOptionChanged inverts it again
    // when storing.
    choose("mature-content", onoff(s.Out, "mature-content-off", "mature-content-on"));
    choose("opponents-weapon", onoff(ShowOpponentWeapons, "opponents-weapon-on", "opponents-weapon-off"));
}

void RocketMenuShell::FillSoundOptions(ElementDocument* d) {
    auto choose = [&](const char* item, const String& value) {
        plugin->SelectOptionByValue(d->GetElementById(item), value, false);
    };
    choose("sound", onoff(SoundToggle, "sound-on", "sound-off"));
    choose("music", onoff(MusicToggle, "music-on", "music-off"));
    plugin->SetRangeValue(d->GetElementById("sound-volume"), float(FXVolume), false);
    plugin->SetRangeValue(d->GetElementById("music-volume"), float(MusicVolume), false);
    choose("kovo-talk", onoff(VoiceToggle, "talk-on", "talk-off"));
}

void RocketMenuShell::FillVideoOptions(ElementDocument* d) {
    // The page must show the current mode before the button is updated, since UpdateApplyButton
    // reads the choice back from the page. After this the two agree and Apply starts disabled.
    SelectVideoMode(VideoMode::Current());
    UpdateApplyButton();
    const settingsrecord& s = gamesettings;
    auto choose = [&](const char* item, const String& value) {
        plugin->SelectOptionByValue(d->GetElementById(item), value, false);
    };
    // OnOptionChanged stores 2 for retro and 5 for smooth; other indexes are shown by which side
    // of this limit they fall on.
    choose("texture-filter", gltexturemodeindex > 2 ? "smooth" : "retro");
    plugin->SetRangeValue(d->GetElementById("gamma"), float(s.ScreenGamma), false);
    choose("vertical-sync", onoff(s.VerticalSync, "vsync-on", "vsync-off"));
    // Rounds to the nearest ten to meet an entry of the list: 144 becomes 140 and 145 becomes 150.
    // A cap of 1 to 4 rounds to 0 and shows as OFF, while 5 becomes 10 and is then raised to 30.
    int32_t m = (s.MaxFPS + 5) / 10 * 10;
    choose("max-fps", m == 0 ? String("fps-0") : String(16, "fps-%d", int(ClampMiddle(30, m, 180))));
    choose("accurate-lighting", onoff(AccurateLighting, "accurate-lighting-on", "accurate-lighting-off"));
}

void RocketMenuShell::FillMouseOptions(ElementDocument* d) {
    auto choose = [&](const char* item, const String& value) {
        plugin->SelectOptionByValue(d->GetElementById(item), value, false);
    };
    // Maps sensitivity 1 to 17 onto the slider's 0 to 1, in steps of 1/65536. A sensitivity of 9
    // gives 8 / 16 = 0.5; values outside the range are clamped to the ends.
    double s = std::trunc((mousesensitivity - 1.0) * 65536.0 * 0.0625) / 65536.0;
    plugin->SetRangeValue(d->GetElementById("mouse-sens"), float(std::clamp(s, 0.0, 1.0)), true);
    choose("invert-y-axis", onoff(gamesettings.MouseAimingFlipped, "invert-y-on", "invert-y-off"));
    // Inverted: with AimingFlag set, the vertical axis is not locked.
    choose("lock-y-axis", onoff(AimingFlag, "lock-y-off", "lock-y-on"));
    plugin->SetRangeValue(d->GetElementById("x-mouse-scale"), float(MouseScaleX), true);
    plugin->SetRangeValue(d->GetElementById("y-mouse-scale"), float(MouseScaleY), true);
}

// ---- Changes --------------------------------------------------------------------

bool RocketMenuShell::OnOptionChanging(Element* item, int) {
    if (!item || item->GetId() != "creategame-level") return true;
    // The level is chosen from the map list, not stepped.
    plugin->ShowDocument(context, "menu-multiplayer-maps", true);
    // Vetoes the step, so the option keeps its value while the map page is open.
    return false;
}

// Finds the setting by the item's id and the new value by the option's id. Most changes take
// effect at once; the display mode and vertical sync are only noted as pending. Item ids without a
// branch change nothing.
void RocketMenuShell::OnOptionChanged(Element* item, Element* option) {
    if (!item) return;
    const String& id = item->GetId();
    const String chosen = option ? option->GetId() : String();
    auto is = [&](const char* value) { return chosen == value; };
    settingsrecord& s = gamesettings;
    gameplayer& local = gameplayers[localplayer];
    // The mode is not switched here. That waits for ConfirmVideoMode, so the player can set size
    // and fullscreen together.
    if (id == "video-mode" || id == "fullscreen-mode") {
        UpdateApplyButton();
    } else if (id == "texture-filter") {
        gltexturemodeindex = is("retro") ? 2 : 5;
        polyapplytexfilter();
    } else if (id == "accurate-lighting") {
        AccurateLighting = is("accurate-lighting-on");
        // Fog mode and shaded textures follow the lighting setting and must change with it.
        polyfogmode = AccurateLighting ? 2 : 0;
        polyshadedtextures = AccurateLighting ? 1 : 0;
    } else if (id == "sound") {
        menusetsoundon(is("sound-on"));
    } else if (id == "music") {
        menusetmusicon(is("music-on"));
    } else if (id == "kovo-talk") {
        menusetvoiceon(is("talk-on"));
    } else if (id == "crosshair") {
        s.Crosshairs = is("crosshair-on");
    } else if (id == "level-stats") {
        s.ShowLevelStats = is("stats-on");
    } else if (id == "auto-aiming") {
        // With two or more players the choice is ignored. Otherwise the setting and the local
        // player's own copy are written together, so they do not disagree; weapon switching below
        // follows the same rule.
        if (s.playercount < 2) AutoAim = local.autoaim = is("autoaim-on");
    } else if (id == "run-key-style") {
        s.RunKeyBehaviour = is("runkey-classic");
    } else if (id == "mature-content") {
        s.Out = !is("mature-content-on");
    } else if (id == "messages") {
        s.Messages = is("messages-on");
    } else if (id == "opponents-weapon") {
        ShowOpponentWeapons = is("opponents-weapon-on");
        s.showopponentweapons = uint8_t(ShowOpponentWeapons);
    } else if (id == "weapon-switch") {
        if (s.playercount < 2) s.WeaponSwitchMode = local.weaponswitch = optionnumber(option, "autoswitch-", 3);
    } else if (id == "statusbar") {
        // The style number times 4 is what FillGameOptions divides again: statusbar-1 stores 4.
        // The view is updated after both fields are set, so it sees the new size and scale.
        s.ScreenSize = optionnumber(option, "statusbar-", 2) * 4;
        s.StatusBarScale = 100;
        updateviewwindow();
    } else if (id == "max-fps") {
        int n = 0;
        // "fps-0" stores 0, which means no cap. An id that does not parse leaves the cap as it
        // was.
        if (option && std::sscanf(chosen.c_str(), "fps-%d", &n) == 1) s.MaxFPS = n;
    } else if (id == "vertical-sync") {
        // Records whether the choice differs from the stored setting, without storing it. Choosing
        // on and then off again, with off stored, ends with no change pending.
        vsyncChanged = (s.VerticalSync != 0) != is("vsync-on");
    } else if (id == "gamemode") {
        // What a lobby of the mode keeps: friendly fire and the monster skill
        // in a cooperative game, the frag and time limits in the others.
        ElementDocument* page = item->GetOwnerDocument();
        // Limits the rules below to the page that creates a game, where the four items they touch
        // are looked up.
        if (page && page->GetId() == "menu-multiplayer-create") {
            bool coop = is("mode-2");
            auto disable = [&](const char* name, bool off) {
                if (Element* e = page->GetElementById(name)) e->SetClass("disabled", off);
            };
            disable("friendlyfire", !coop);
            disable("skill", !coop);
            disable("timelimit", coop);
            disable("fraglimit", coop);
        }
    } else if (id == "gamemode-filter") {
        GameMode = optionnumber(option, "gamemode-filter-", 3);
    } else if (id == "show-full") {
        ShowFullLobies = is("show-full-on");
    } else if (id == "maps-filter") {
        Maps = optionnumber(option, "maps-filter-", 0);
    }
}

// The slider's value is cut to a whole number, so 7.9 counts as 7, and is then limited before use.
void RocketMenuShell::OnRangeChanged(Element* slider, float value) {
    if (!slider) return;
    const String& id = slider->GetId();
    int32_t v = int32_t(value);
    if (id == "gamma") {
        gamesettings.ScreenGamma = ClampMiddle(0, v, 63);
        // ScreenGamma runs from 0 to 63 and the brightness step from 0 to 15: a slider at 40 gives
        // step 10, and moving to 43 keeps it there.
        applybrightness(gamesettings.ScreenGamma / 4, &basepalette[0][0], 0);
    } else if (id == "sound-volume") {
        int32_t c = ClampMiddle(0, v, 255);
        // Compared after clamping, so a slider event that leaves the volume unchanged does not set
        // it again.
        if (c != FXVolume) menusetsoundvolume(c);
    } else if (id == "music-volume") {
        menusetmusicvolume(ClampMiddle(0, v, 255));
    } else if (id == "x-mouse-scale") {
        // The lower bound of 1 keeps the scale from reaching zero; the vertical scale has the same
        // limits.
        MouseScaleX = ClampMiddle(1, v, 20);
    } else if (id == "y-mouse-scale") {
        MouseScaleY = ClampMiddle(1, v, 20);
    }
}
