// The lobby pages and the map lists in their plainest form: the platform
// service's stub answers nothing, so a lobby is never listed, joined or
// started through it. The lobby data and the workshop download keep their
// records for the service's answers.
#include "menus/lobby.h"

#include <cstring>

#include "game/levelsetup.h"
#include "game/settings.h"
#include "menus/menushell.h"
#include "platform/clock.h"
#include "platform/osd.h"
#include "rocket/StyleSheet.h"

using Rocket::Core::Element;
using Rocket::Core::ElementDocument;
using Rocket::Core::String;

// ---- Records ------------------------------------------------------------------

void LobbyInfoRequest::Begin(uint64_t lobby_) {
    // Starting over clears the flags and the record together, because Poll takes a nonzero version
    // and serviceid in the record as an answer and would report the former lobby again.
    lobby = lobby_;
    received = valid = 0;
    // TimedOut counts from requesttime, which stays put until the next Begin, while Poll moves
    // lastrefresh forward.
    requesttime = lastrefresh = elapsedms();
    std::memset(&record, 0, sizeof record);
}

bool LobbyInfoRequest::Poll() {
    double now = elapsedms();
    if (now - lastrefresh > 2000) lastrefresh = now;
    // A filled record raises both flags, and they stay up on later calls until Begin lowers them.
    if (record.version != 0 && record.serviceid != 0) received = valid = 1;
    return received != 0;
}

// The pointer leads into this object, so the next Begin or Store changes what a caller sees
// through it.
const lobby_info_t* LobbyInfoRequest::GetInfo() const { return received && valid ? &record : nullptr; }

bool LobbyInfoRequest::TimedOut() const { return elapsedms() - requesttime > 10000; }

void LobbyInfoRequest::Store(const lobby_info_t& info) {
    // Unlike Poll, this raises the flags without a look at the record's version or serviceid.
    record = info;
    received = valid = 1;
}

bool WorkshopDownload::SetResult(bool failed) {
    // A failed download counts as done too; ok tells the two apart. SetResult(true) leaves done 1
    // and ok 0 and returns false.
    done = 1;
    ok = !failed;
    return ok != 0;
}

// A lambda without captures converts to a plain function pointer, so the variable can be pointed
// at another function. The file string is left untouched.
bool (*GetWorkshopItemFile)(uint64_t item, String* file) = [](uint64_t, String*) { return false; };

void RegisterMapItemProperties() {
    // Only a property the style system lacks is registered, so both fill methods below can call
    // this each time.
    for (const char* name : {"map-name", "item-id"})
        if (!Rocket::Core::StyleSheetProperties::GetProperty(name))
            Rocket::Core::StyleSheetProperties::RegisterProperty(name, "", false).AddParser("string");
}

// ---- Pages ----------------------------------------------------------------------

void RocketMenuShell::CreateLobby() {
    plugin->ShowDocument(context, "menu-multiplayer-lobby", true);
    logprintf("*** Creating Lobby ***\n");
}

void RocketMenuShell::JoinLobby(uint64_t lobby) {
    logprintf("[KOVOMP] starting lobby join (%llu)\n", static_cast<unsigned long long>(lobby));
}

void RocketMenuShell::StartLobbyGame() {
    // Without the page or its button, nothing happens.
    ElementDocument* page = context->GetDocument("menu-multiplayer-lobby");
    if (Element* start = page ? page->GetElementById("start-lobby") : nullptr) {
        start->SetProperty("display", "block");
        start->SetClass("disabled", true);
    }
}

// Leaves at once: the stub service holds no lobby to leave.
void RocketMenuShell::AskLeaveLobby() {
    joinRequestLobby = 0;
    plugin->GoBack(context, true);
}

void RocketMenuShell::RequestLobbyList(ElementDocument* document) {
    Element* menu = document ? document->GetElementById("menu") : nullptr;
    if (!menu) return;
    // The highlighted element may be a child of the menu, which SetInnerRML destroys, so the
    // pointer is dropped first.
    if (MenuDocumentData* data = GetDocumentData(document)) data->highlighted = nullptr;
    menu->SetInnerRML("<div id='stub' noanim class='empty'>Updating...</div>");
    plugin->HighlightItem(document, "stub");
}

void RocketMenuShell::FillLobbyFilter(ElementDocument* document) {
    if (!document) return;
    // The option's id is built from the setting: a GameMode of 2 selects "gamemode-filter-2".
    plugin->SelectOptionByValue(document->GetElementById("gamemode-filter"),
                                String(32, "gamemode-filter-%d", int(ClampMiddle(0, GameMode, 3))), false);
    plugin->SelectOptionByValue(document->GetElementById("show-full"),
                                ShowFullLobies ? "show-full-on" : "show-full-off", false);
    plugin->SelectOptionByValue(document->GetElementById("maps-filter"),
                                String(32, "maps-filter-%d", int(ClampMiddle(0, Maps, 3))), false);
}

void RocketMenuShell::FillUserMaps() { RegisterMapItemProperties(); }

void RocketMenuShell::FillMapList(ElementDocument*) { RegisterMapItemProperties(); }
