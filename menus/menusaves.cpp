// The save and load pages: the ten slots of the current add-on filled from
// the savegame headers, the highlighted slot's details and thumbnail, and
// loading, saving and deleting with a question where one is asked.
#include <SDL.h>

#include <cstdio>

#include "game/commandline.h"
#include "game/gamerecords.h"
#include "game/menuentry.h"
#include "game/savegame.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "menus/menugame.h"
#include "menus/menushell.h"
#include "online/service.h"

using Rocket::Core::Context;
using Rocket::Core::Element;
using Rocket::Core::ElementDocument;
using Rocket::Core::String;

namespace {

constexpr const char* kNoThumbnail = "<img src=\"tile:-3281\"></img>";

// The slot number of an item "slot%d", 0..9; -1 for any other item.
int32_t slotof(Element* item) {
    int slot = -1;
    if (!item || std::sscanf(item->GetId().c_str(), "slot%d", &slot) != 1) return -1;
    return slot >= 0 && slot < MAXSAVESLOTS ? slot : -1;
}

void cleardetails(ElementDocument* page) {
    SetElementText(page, "skill", "");
    SetElementText(page, "episode", "");
    SetElementText(page, "thumbnail", kNoThumbnail);
    SetElementText(page, "level", "");
}

// The titles a header names; empty for numbers outside the tables (a
// savegame's header is outside input).
const char* episodetext(int32_t episode) {
    return episode >= 0 && episode < MAXEPISODES ? episodenames[episode] : "";
}
const char* leveltext(int32_t episode, int32_t level) {
    return episode >= 0 && episode < MAXEPISODES && level >= 0 && level < MAXLEVELSPEREPISODE
               ? levelnames[episode][level]
               : "";
}

// Saves into the slot; a failed save says why over the save page.
void savetoslot(int32_t slot) {
    if (menugame.savegame(slot) != 0 && savegamefailure()[0] && menushell)
        menushell->ShowNotice("menu-save", EscapeXml(savegamefailure()));
}

bool loadslot(Context* context, RocketMenuPlugin* plugin, int32_t slot) {
    if (menugame.loadgame(slot) != 0) {
        // A damaged file says why over the load page.
        if (savegamefailure()[0] && menushell) menushell->ShowNotice("menu-load", EscapeXml(savegamefailure()));
        return false;
    }
    plugin->ShowDocument(context, "menu-ingame", false);
    return true;
}

}  // namespace

String GetSkillText(Context* context, int32_t skill) {
    ElementDocument* page = context ? context->GetDocument("menu-skill") : nullptr;
    Element* item = page ? page->GetElementById(String(32, "skill-%d", int(skill))) : nullptr;
    return item ? item->GetInnerRML() : String();
}

void RocketMenuShell::FillSaveSlots(ElementDocument* page) {
    if (!page) return;
    for (int32_t n = MAXSAVESLOTS - 1; n >= 0; n--) {
        Element* item = page->GetElementById(String(32, "slot%d", int(n)));
        if (!item) continue;
        saveheader header{};
        const int32_t read = readsaveheader(n, &header);
        if (read != 0) {
            // A damaged file says so; like a free slot it can be saved over.
            item->SetInnerText(read == 2 ? "DAMAGED" : "EMPTY");
            item->SetClass("empty", true);
            item->SetAttribute("noanim", 1);
        } else {
            // The name comes from the file: it is shown as text.
            item->SetInnerText(header.name);
            item->SetClass("empty", false);
            item->RemoveAttribute("noanim");
        }
    }
    // Through slot 1, so slot 0 is highlighted anew and shows its details.
    plugin->HighlightItem(page, "slot1");
    plugin->HighlightItem(page, "slot0");
}

void RocketMenuShell::OnItemHighlight(Element* item) {
    int32_t slot = slotof(item);
    if (slot < 0) return;
    ElementDocument* page = item->GetOwnerDocument();
    saveheader header{};
    bool filled = readsaveheader(slot, &header) == 0 && !item->IsClassSet("empty");
    if (!filled) {
        cleardetails(page);
        return;
    }
    SetElementText(page, "thumbnail",
                   String(64, "<img src=\"tile:%d?%u\"></img>", int(LOADEDTHUMBTILE), unsigned(SDL_GetTicks())));
    SetElementText(page, "skill", GetSkillText(context, header.skill));
    SetElementText(page, "episode", episodetext(header.episode));
    SetElementText(page, "level", leveltext(header.episode, header.level));
}

void RocketMenuShell::AskLoadGame(Element* item) {
    int32_t slot = slotof(item);
    if (slot < 0 || item->IsClassSet("empty")) return;
    if (gameplayers[localplayer].modeflags & MODE_GAME) {
        auto* action = new LoadGameConfirm(context, plugin.get(), slot);
        action->callingDocument = item->GetOwnerDocument();
        AskQuestion(action, "yesno", "Load Game?", "yes");
        return;
    }
    loadslot(context, plugin.get(), slot);
}

void LoadGameConfirm::OnYes() { loadslot(context, plugin, slot); }

void RocketMenuShell::AskSaveGame(Element* item) {
    int32_t slot = slotof(item);
    if (slot < 0) return;
    saveheader header{};
    if (readsaveheader(slot, &header) != 0) {
        savetoslot(slot);
        return;
    }
    auto* action = new SaveGameConfirm(slot);
    action->callingDocument = item->GetOwnerDocument();
    AskQuestion(action, "yesno", "Save Game?", "yes");
}

void SaveGameConfirm::OnYes() { savetoslot(slot); }

void RocketMenuShell::OnItemDelete(Element* item) {
    if (!item || !item->IsClassSet("game-slot") || item->IsClassSet("empty")) return;
    int32_t slot = slotof(item);
    if (slot < 0) return;
    auto* action = new DeleteSaveConfirm(item, slot);
    action->callingDocument = item->GetOwnerDocument();
    AskQuestion(action, "yesno", "Remove saved game?", "yes");
}

void DeleteSaveConfirm::OnYes() {
    cleardetails(item->GetOwnerDocument());
    item->SetInnerText("EMPTY");
    item->SetClass("empty", true);
    char name[32];
    std::snprintf(name, sizeof name, "game%d_%d.sav", int(slot), int(addonid));
    DeleteCloudFile();
    std::remove(name);
}
