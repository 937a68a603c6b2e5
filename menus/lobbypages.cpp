// The lobby pages: creating, listing, filtering, joining, showing, chatting
// in, starting and leaving a lobby, over the platform service's lobby row
// and its answers.
#include "menus/lobbypages.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/commandline.h"
#include "game/gamemain.h"
#include "game/gamerecords.h"
#include "game/gamesound.h"
#include "game/levelsetup.h"
#include "game/menuentry.h"
#include "game/settings.h"
#include "menus/menugame.h"
#include "menus/menushell.h"
#include "menus/usermaps.h"
#include "online/netlayer.h"
#include "online/session.h"
#include "online/service.h"
#include "platform/clock.h"
#include "platform/groupfile.h"
#include "platform/osd.h"
#include "platform/platform.h"
#include "rocket/Controls.h"
#include "rocket/Factory.h"

using Rocket::Core::Element;
using Rocket::Core::ElementDocument;
using Rocket::Core::String;

namespace {

constexpr const char* kLobbyPage = "menu-multiplayer-lobby";
// A ping without a pong for longer than this counts as failed. JoinLobby gives up at three
// failures, so a silent lobby is dropped after a little over 16.2 seconds.
constexpr double kPingTimeoutMs = 5400;
constexpr double kHighLatencyMs = 180;

// The row is looked up on every call and not kept, so a change of the current row takes effect
// with the next call.
const lobbyserviceops_t& lobbyservice() { return *CurrentLobbyServiceOps(); }

// Sets an element's content as plain text (nothing in it is read as markup).
void settext(ElementDocument* page, const char* id, const String& text) {
    // A missing page or element is passed over, so callers need not test for either.
    if (Element* element = page ? page->GetElementById(id) : nullptr) element->SetInnerText(text);
}

void setshown(Element* element, bool shown) {
    if (element) element->SetProperty("display", shown ? "block" : "none");
}

const char* modename(int32_t mode) {
    switch (mode) {
    case 0: return "DM";
    case 1: return "TDM";
    case 2: return "COOP";
    default: return "Unknown";
    }
}

// True while the shell's message box waits for an answer. Escape closes its
// page without a button: then nothing can answer it any more.
bool boxup(RocketMenuShell* shell) {
    // Waiting loops call this every frame. It also corrects box.open, so a box whose page is gone
    // stops counting as up.
    MenuMessageBox& box = *shell->messageBox;
    if (box.open) {
        MenuContextData* data = GetContextData(shell->context);
        ElementDocument* page = shell->context->GetDocument("messagebox");
        // The box is up only while its page is the current document of a modal context; if one of
        // these fails, it is marked closed.
        if (!data || !page || !data->modal || data->current != page) box.open = 0;
    }
    return box.open != 0;
}

// A message box with "Close", waited for.
void showmessage(RocketMenuShell* shell, const String& text) {
    shell->messageBox->Show(text, {"Close"});
    shell->messageBox->Run();
}

const char* onoff(int32_t value) { return value ? "ON" : "OFF"; }

bool optionis(RocketMenuPlugin* plugin, ElementDocument* page, const char* id, const char* value) {
    // With no page or no selected option the answer is false, so a setting read this way falls
    // back to off.
    Element* option = page ? plugin->GetSelectedOption(page->GetElementById(id)) : nullptr;
    return option && option->GetId() == value;
}

template <size_t N>
void terminate(char (&field)[N]) {
    // The last byte is overwritten whatever it held: a text that fills the field loses its last
    // character, a shorter one is unchanged.
    field[N - 1] = 0;
}

// Reads a 64-bit value at offset in the answer's bytes; false when short.
bool readu64(const void* data, int32_t length, int32_t offset, uint64_t* value) {
    // All eight bytes must lie within the answer: at offset 4 it has to be at least 12 bytes long.
    if (!data || length < offset + 8) return false;
    // The value may lie at an unaligned address, so it is copied and not read through a cast
    // pointer.
    std::memcpy(value, static_cast<const uint8_t*>(data) + offset, 8);
    return true;
}

// A record from an answer: exactly one record's bytes, terminated.
bool readrecord(const void* data, int32_t length, lobby_info_t* record) {
    // A shorter or longer answer is refused before anything is copied, so the caller's record
    // keeps what it held.
    if (!data || length != int32_t(sizeof(lobby_info_t))) return false;
    std::memcpy(record, data, sizeof *record);
    TerminateLobbyTexts(record);
    return true;
}

}  // namespace

// ---- Records --------------------------------------------------------------------

void TerminateLobbyTexts(lobby_info_t* record) {
    // These fields are later printed and compared as C strings, which need an end within the
    // field. Records that come from the service pass through here before their texts are used.
    terminate(record->name);
    terminate(record->mapname);
    for (lobby_member_t& member : record->members) terminate(member.name);
}

int32_t LobbyMemberCount(const lobby_info_t* record) {
    // Gives -1 for a null record or a count outside 0 to LOBBY_MAXMEMBERS. Callers test for that
    // before they use the count as a loop bound over the members array.
    if (!record || record->membercount < 0 || record->membercount > LOBBY_MAXMEMBERS) return -1;
    return record->membercount;
}

bool IsMapBaseName(const char* name) {
    // The name becomes the last part of a path, so it must not be empty, hold a slash of either
    // kind or contain "..". "arena.map" passes, "../arena.map" and "a/b.map" do not.
    if (!name || !*name) return false;
    if (std::strchr(name, '/') || std::strchr(name, '\\')) return false;
    return std::strstr(name, "..") == nullptr;
}

static bool serviceworkshopitemfile(uint64_t item, String* file) {
    char name[260] = {};
    // Item 0 stands for no workshop item and is refused before the service is asked.
    if (!item || !lobbyservice().workshopitemfile(lobbyservice().context, item, name, int32_t(sizeof name))) return false;
    // The service fills the buffer, so its end is set here before the name is read as a string.
    name[sizeof name - 1] = 0;
    if (!IsMapBaseName(name)) return false;
    // Callers that only want to know whether the item is there may pass null; on a false return
    // the string is untouched.
    if (file) *file = name;
    return true;
}

// Both pointers are variables that start at the real functions, so a replacement can be set
// without a change to the callers.
bool (*GetWorkshopItemFile)(uint64_t item, String* file) = serviceworkshopitemfile;
int (*lobbyrelaunch)(const char* arguments) = relaunchprogram;

String WorkshopMapPath(uint64_t item, const String& file) {
    // Item 42 with the file "arena.map" gives "workshop/maps/42/arena.map". The caller checks the
    // file name first, since it goes into the path as it is.
    return String(512, "workshop/maps/%llu/%s", static_cast<unsigned long long>(item), file.c_str());
}

void LobbyInfoRequest::Begin(uint64_t lobby_) {
    // The old record has to go along with the flags: Poll raises them again for a record whose
    // version and serviceid are nonzero.
    lobby = lobby_;
    received = valid = 0;
    requesttime = lastrefresh = elapsedms();
    std::memset(&record, 0, sizeof record);
}

bool LobbyInfoRequest::Poll() {
    double now = elapsedms();
    // Begin sets lastrefresh to the current time, so the first request from here goes out more
    // than 2 seconds later, then again at that spacing for as long as Poll is called.
    if (now - lastrefresh > 2000) {
        lastrefresh = now;
        lobbyservice().requestlobbydata(lobbyservice().context, lobby);
    }
    // The service's own copy is tried on every call until an answer is in, so a record it already
    // holds is taken without waiting for a request. Afterwards the record changes only through
    // Store or Begin.
    if (!received) {
        lobby_info_t fresh{};
        if (lobbyservice().getlobbyrecord(lobbyservice().context, lobby, &fresh)) {
            TerminateLobbyTexts(&fresh);
            // The record is filled through a local one, so a failed lookup leaves the stored one
            // alone.
            record = fresh;
        }
    }
    // A record that is only partly filled, with version or serviceid still 0, does not count as an
    // answer, and polling goes on.
    if (record.version != 0 && record.serviceid != 0) received = valid = 1;
    return received != 0;
}

// Null covers both no answer yet and an answer that reported failure, where received is 1 and
// valid 0.
const lobby_info_t* LobbyInfoRequest::GetInfo() const { return received && valid ? &record : nullptr; }

// The time runs from Begin, not from the last request, and says nothing about whether an answer
// came.
bool LobbyInfoRequest::TimedOut() const { return elapsedms() - requesttime > 10000; }

void LobbyInfoRequest::Store(const lobby_info_t& info) {
    record = info;
    // The texts are ended in the stored copy, so callers go on with this record and not with the
    // one they passed in.
    TerminateLobbyTexts(&record);
    received = valid = 1;
}

bool WorkshopDownload::SetResult(bool failed) {
    // Done means that the service answered, with success or failure; ok holds which.
    done = 1;
    ok = !failed;
    return ok != 0;
}

// ---- Service answers --------------------------------------------------------------

void RocketMenuShell::OnServiceCallback(int32_t type, int32_t failed, const void* data, int32_t length,
                                        void* target) {
    // The service hands back the pointer it was given as target; without a shell there is nobody
    // to tell.
    auto* shell = static_cast<RocketMenuShell*>(target);
    if (!shell) return;
    lobby_info_t record{};
    uint64_t value = 0;
    // Of the failed answers only types 3 and 12 matter here, because a lobby request or a download
    // may be waiting for them. The others are dropped.
    if (failed) {
        if (type == 3) {
            if (!readrecord(data, length, &record)) record.version = 1;  // a failure without a record still answers
            shell->OnLobbyData(record, true);
        } else if (type == 12) {
            shell->workshopDownload->SetResult(true);
        }
        return;
    }
    switch (type) {
    case 1:
        // The lobby number sits at bytes 4 to 11, so a shorter answer is ignored.
        if (readu64(data, length, 4, &value)) shell->OnLobbyJoinRequested(value);
        break;
    case 2:
        if (readrecord(data, length, &record)) shell->OnLobbyEntered(record);
        break;
    case 3:
        if (readrecord(data, length, &record)) shell->OnLobbyData(record, false);
        break;
    case 5:
        // The sender fills bytes 8 to 15. A successful read proves at least 16 bytes, so the text
        // size below cannot be negative; at exactly 16 the text is empty.
        if (readu64(data, length, 8, &value)) {
            // The text follows the sender; it need not be terminated.
            const char* text = static_cast<const char*>(data) + 16;
            int32_t size = length - 16;
            int32_t n = 0;
            while (n < size && n < kLobbyChatMax && text[n]) n++;
            // The length is passed along, since the counted bytes may have no zero after them.
            shell->OnLobbyChat(value, String(text, size_t(n)));
        }
        break;
    case 6: shell->OnGameStarted(); break;
    case 7: shell->FillLobbyList(); break;
    case 9:
        if (readu64(data, length, 4, &value)) shell->joinRequestLobby = value;
        break;
    case 11: shell->FillUserMaps(); break;
    case 12: shell->workshopDownload->SetResult(false); break;
    default: break;
    }
}

// ---- Creating ---------------------------------------------------------------------

void RocketMenuShell::FillLobbyInfo(lobby_info_t* record) {
    ElementDocument* page = context->GetDocument("menu-multiplayer-create");
    record->version = LOBBYINFO_VERSION;
    // The mask keeps the key within 0 to 32767, whatever the range of rand on the platform.
    record->sessionkey = uint32_t(std::rand() & 0x7FFF);
    // The record is packed: its fields are read into aligned values first.
    int32_t mode = 0, maxplayers = 0, fraglimit = 0, timelimit = 0, skill = 0;
    GetOptionNumber(page, "gamemode", "mode-", &mode);
    GetOptionNumber(page, "maxplayers", "maxp-", &maxplayers);
    GetOptionNumber(page, "fraglimit", "fraglimit-", &fraglimit);
    GetOptionNumber(page, "timelimit", "timelimit-", &timelimit);
    GetOptionNumber(page, "skill", "skill-", &skill);
    record->mode = mode;
    record->maxplayers = maxplayers;
    record->fraglimit = fraglimit;
    record->timelimit = timelimit;
    record->skill = skill;
    record->friendlyfire = optionis(plugin.get(), page, "friendlyfire", "ff-enabled");
    record->isprivate = optionis(plugin.get(), page, "private", "private-on");
    record->markers = optionis(plugin.get(), page, "markers", "markers-on");
    record->addon = addonid;
    // The mode overrides what the page says. Mode 2, COOP, has no frag or time limit but keeps the
    // chosen skill and friendly fire. The other modes force friendly fire on and skill to 0, which
    // StartNetworkGame turns into a game without monsters.
    if (record->mode == 2) {
        record->fraglimit = record->timelimit = 0;
    } else {
        record->friendlyfire = 1;
        record->skill = 0;
    }

    Element* level = page ? page->GetElementById("mp-level") : nullptr;
    String mapname = level ? level->GetAttribute<String>("mapname", "") : String();
    // A name of 50 characters or more is replaced as a whole, since a cut name would point to a
    // different file or to none.
    std::snprintf(record->mapname, sizeof record->mapname, "%s", mapname.size() >= 50 ? "<N/A>" : mapname.c_str());
    record->grpsignature = groupfilescrc();
    // The hash is taken only for a user map; for other maps mapcrc is 0. CheckLobbyCompatible
    // compares it with the joining player's own file.
    record->usermap = level && level->IsClassSet("usermap") ? 1 : 0;
    record->mapcrc = record->usermap ? GetUserMapHash(record->mapname) : 0;
    if (level && level->IsClassSet("workshop")) {
        unsigned long long item = 0;
        // Without a readable number in the attribute the item stays as the caller left it, 0 for a
        // fresh record.
        if (std::sscanf(level->GetAttribute<String>("item-id", "").c_str(), "%llu", &item) == 1)
            record->workshopitem = item;
    }

    // The filtered name is a buffer of its own and is freed here once its start has been copied.
    char* user = filterallowedchars(GetUsername());
    // Twelve bytes hold 11 characters and the end, so "abcdefghijklmn" becomes "abcdefghijk's
    // lobby".
    char cut[12] = {};
    std::snprintf(cut, sizeof cut, "%s", user ? user : "");
    std::free(user);
    std::snprintf(record->name, sizeof record->name, "%s's lobby", cut);
}

void RocketMenuShell::CreateLobby() {
    lobby_info_t record{};
    FillLobbyInfo(&record);
    // Peer ids from an earlier lobby must not carry over into the new one; JoinLobby clears them
    // as well.
    netclearpeerids();
    // The page has to be shown before ShowLobby runs, which fills the lobby page only while it is
    // the current document.
    plugin->ShowDocument(context, kLobbyPage, true);
    // The creator's own view until the service reports the lobby entered.
    record.membercount = 1;
    std::snprintf(record.members[0].name, sizeof record.members[0].name, "%s", GetUsername());
    record.members[0].userid = GetLocalUserID();
    // The owner is a member's place counted from 1, so this means members[0].
    record.owner = 1;
    ShowLobby(record);
    logprintf("*** Creating Lobby ***\n");
    logprintf("My SteamID: %llu\n", static_cast<unsigned long long>(GetLocalUserID()));
    // The service gets the settings alone. The member and owner entries above were made up for the
    // local view and are cleared in the copy.
    lobby_info_t announced = record;
    announced.membercount = 0;
    announced.owner = 0;
    std::memset(announced.members, 0, sizeof announced.members);
    lobbyservice().createlobby(lobbyservice().context, &announced);
}

// ---- Showing ----------------------------------------------------------------------

void RocketMenuShell::ShowLobby(const lobby_info_t& record) {
    ElementDocument* page = plugin->GetCurrentDocument(context);
    // Records can arrive while the player is on some other page; they are then ignored, as is an
    // empty record with version 0.
    if (!page || page->GetId() != kLobbyPage || record.version == 0) return;
    lobby_info_t shown = record;
    TerminateLobbyTexts(&shown);
    int32_t members = LobbyMemberCount(&shown);
    if (members < 0) {
        logprintf("[KOVOMP] lobby record with %d members refused\n", int(shown.membercount));
        // With a refused count the settings are still shown, but the member list stays empty and
        // the owner test below fails.
        members = 0;
    }

    Element* chat = page->GetElementById("chat");
    // The scroll position is taken before the page is refilled and put back at the end, so an
    // update does not move the chat under the reader.
    float scroll = chat ? chat->GetScrollTop() : 0;
    if (Element* input = page->GetElementById("message-input")) input->SetAttribute("maxlength", kLobbyChatMax);

    if (Element* list = page->GetElementById("member-list")) {
        list->SetInnerRML("");
        for (int32_t i = 0; i < members; i++) {
            Element* entry = Rocket::Core::Factory::InstanceElement(list, "div", "div", Rocket::Core::XMLAttributes());
            // A member's name is another player's text, so it goes in as plain text and not as
            // markup.
            entry->SetInnerText(shown.members[i].name);
            list->AppendChild(entry);
        }
    }
    settext(page, "info-mode", String(64, "Mode: %s", modename(shown.mode)));
    settext(page, "info-maxplayers", String(64, "Max Players: %d", int(shown.maxplayers)));
    settext(page, "info-level", String(128, "Map: %s", shown.mapname));
    settext(page, "info-fraglimit", String(64, "Fraglimit: %d", int(shown.fraglimit)));
    settext(page, "info-timelimit", String(64, "Timelimit: %d", int(shown.timelimit)));
    settext(page, "info-markers", String(64, "Respawn Markers: %s", onoff(shown.markers)));
    settext(page, "info-friendlyfire", String(64, "Friendly Fire: %s", onoff(shown.friendlyfire)));
    settext(page, "info-skill", String(64, "Monster Skill: %d", int(shown.skill)));

    // The owner entry is an index the local service set: only within the members.
    bool owner = shown.owner >= 1 && shown.owner <= members && shown.members[shown.owner - 1].userid == GetLocalUserID();
    Element* start = page->GetElementById("start-lobby");
    Element* invite = page->GetElementById("invite-friend");
    Element* clientinfo = page->GetElementById("client-info");
    if (owner) {
        setshown(start, true);
        // The owner sees the start button at once, but it is greyed while nobody else has joined.
        if (start) start->SetClass("disabled", members == 1);
        setshown(invite, true);
        if (invite) invite->SetClass("disabled", false);
        setshown(clientinfo, false);
    } else {
        // Guests have both buttons hidden and also disabled, so the class is right even where
        // something else shows the element again.
        for (Element* e : {start, invite}) {
            setshown(e, false);
            if (e) e->SetClass("disabled", true);
        }
        setshown(clientinfo, true);
    }
    if (chat) chat->SetScrollTop(scroll);
}

// ---- Listing ----------------------------------------------------------------------

void RocketMenuShell::RequestLobbyList(ElementDocument* document) {
    Element* menu = document ? document->GetElementById("menu") : nullptr;
    if (!menu) return;
    // The highlighted item may be one of the menu's children, which the new content destroys, so
    // the pointer is cleared before the replacement.
    if (MenuDocumentData* data = GetDocumentData(document)) data->highlighted = nullptr;
    menu->SetInnerRML("<div id='stub' noanim class='empty'>Updating...</div>");
    plugin->HighlightItem(document, "stub");
    // This only sends the request. The list is filled later, when answer type 7 calls
    // FillLobbyList.
    lobbyservice().requestlobbylist(lobbyservice().context, GameMode, ShowFullLobies, Maps);
}

void RocketMenuShell::FillLobbyList() {
    // The page is looked up anew because the player may have left it since the request; without
    // its menu the answer is dropped.
    ElementDocument* page = context->GetDocument("menu-multiplayer-join");
    Element* menu = page ? page->GetElementById("menu") : nullptr;
    if (!menu) return;
    if (MenuDocumentData* data = GetDocumentData(page)) data->highlighted = nullptr;
    menu->SetInnerRML("");
    int32_t count = lobbyservice().lobbycount(lobbyservice().context);
    String first;
    for (int32_t i = 0; i < count; i++) {
        uint64_t lobby = 0;
        lobby_info_t record{};
        // Entries the service cannot give are skipped, and below also those with a bad member
        // count or version 0, so the list can be shorter than count.
        if (!lobbyservice().getlobby(lobbyservice().context, i, &lobby, &record)) continue;
        TerminateLobbyTexts(&record);
        int32_t members = LobbyMemberCount(&record);
        if (members < 0 || record.version == 0) continue;
        Element* item = Rocket::Core::Factory::InstanceElement(menu, "div", "div", Rocket::Core::XMLAttributes());
        // The id carries the full lobby number, so an item can be traced back to its lobby.
        String id(64, "lobby-%llu", static_cast<unsigned long long>(lobby));
        item->SetId(id);
        item->SetAttribute("command", "join-game");
        String players(32, "%d/%d", int(members), int(record.maxplayers));
        // The columns are built as markup, so the lobby and map names are escaped; otherwise a "<"
        // in a name would be read as a tag.
        item->SetInnerRML(String(1024,
                                 "<p class=\"column1\">%s</p><p class=\"column2\">%s</p><p class=\"column3\">%s</p>"
                                 "<p class=\"column4\">%s</p>",
                                 EscapeXml(record.name).c_str(), EscapeXml(record.mapname).c_str(),
                                 record.mode == 2 ? "COOP" : modename(record.mode), players.c_str()));
        menu->AppendChild(item);
        plugin->SetupElement(item);
        // This keeps the first entry that was really listed, which need not be index 0, for the
        // highlight below.
        if (first.empty()) first = id;
    }
    // The stub gives HighlightItem something to land on when no lobby was listed.
    if (first.empty()) {
        menu->SetInnerRML("<div noanim class='empty' id='stub'>No games found</div>");
        first = "stub";
    }
    plugin->HighlightItem(page, first);
}

void RocketMenuShell::FillLobbyFilter(ElementDocument* document) {
    if (!document) return;
    // A stored setting outside 0 to 3 would name an option that is not meant: 7 becomes 3 and -1
    // becomes 0, so GameMode 7 selects "gamemode-filter-3".
    auto clamp03 = [](int32_t v) { return v < 0 ? 0 : v > 3 ? 3 : v; };
    plugin->SelectOptionByValue(document->GetElementById("gamemode-filter"),
                                String(32, "gamemode-filter-%d", int(clamp03(GameMode))), false);
    plugin->SelectOptionByValue(document->GetElementById("show-full"),
                                ShowFullLobies ? "show-full-on" : "show-full-off", false);
    plugin->SelectOptionByValue(document->GetElementById("maps-filter"),
                                String(32, "maps-filter-%d", int(clamp03(Maps))), false);
}

// ---- Joining ----------------------------------------------------------------------


bool RocketMenuShell::CheckLobbyCompatible(const lobby_info_t& record) {
    // An empty record is refused without a message; every other refusal here writes to the log and
    // shows a box that waits for the player.
    if (record.version == 0) return false;
    // The version is compared first, before the meaning of the other fields is relied on.
    if (record.version != uint32_t(LOBBYINFO_VERSION)) {
        logprintf("[KOVOMP] Wrong server version: %d (mine is %d)\n", int(record.version), int(LOBBYINFO_VERSION));
        showmessage(this, "Wrong server version");
        return false;
    }
    if (LobbyMemberCount(&record) < 0) {
        logprintf("[KOVOMP] lobby record with %d members refused\n", int(record.membercount));
        showmessage(this, "Bad lobby data");
        return false;
    }
    if (record.grpsignature != groupfilescrc()) {
        logprintf("[KOVOMP] GRP signature mismatch\n");
        showmessage(this, "GRP signature mismatch");
        return false;
    }
    // Only a plain user map is compared by hash. Built-in maps come with the group files, whose
    // signature was just compared, and workshop maps are fetched by item number.
    if (record.workshopitem != 0 || record.usermap == 0) return true;
    // The name is tested before it is used to find a file, so a name with a path in it ends as a
    // mismatch.
    if (IsMapBaseName(record.mapname) && GetUserMapHash(record.mapname) == record.mapcrc) return true;
    logprintf("[KOVOMP] Custom map hash mismatch\n");
    showmessage(this, "Custom map hash mismatch");
    return false;
}

void RocketMenuShell::JoinLobby(uint64_t lobby) {
    // The box goes up first, because the loop below runs only while it is open and Cancel is the
    // player's way out.
    messageBox->Show("Retrieving lobby info...", {"Cancel"});
    lobbyRequest->Begin(lobby);
    netclearpeerids();
    logprintf("[KOVOMP] starting lobby join (%llu)\n", static_cast<unsigned long long>(lobby));

    int32_t failed = 0, succeeded = 0, pings = 0;
    double latency = 0;
    bool pinging = false;
    int32_t pingvalue = 0;
    double pingtime = 0;
    bool badaddon = false;
    // Pings are counted when sent, so the loop ends right after the tenth goes out and the average
    // rests on at most nine pongs.
    while (boxup(this) && failed < 3 && pings < 10) {
        menuwaitframe();
        // No ping is sent until the lobby's record is in. The wait has no time limit of its own;
        // it ends with an answer or with Cancel.
        if (!lobbyRequest->Poll()) continue;
        const lobby_info_t& record = lobbyRequest->record;
        if (record.addon != addonid) {
            // Only an installed add-on is started; any other number would
            // start a program that asks for the same lobby again.
            if (record.addon < 0 || record.addon > 3) {
                logprintf("[KOVOMP] the lobby's add-on %d is not installed\n", int(record.addon));
                badaddon = true;
                break;
            }
            lobbyrelaunch(String(128, "-addon %d +connect_lobby %llu", int(record.addon),
                                   static_cast<unsigned long long>(lobby))
                                .c_str());
            badaddon = true;  // the relaunch failed or was refused
            break;
        }
        double now = elapsedms();
        if (!pinging) {
            // A fresh random value marks each ping, so a late pong to an earlier one is not taken
            // for the current one.
            pingvalue = std::rand();
            pingtime = now;
            pinging = true;
            pings++;
            lobbyservice().sendping(lobbyservice().context, lobby, pingvalue);
        } else if (lobbyservice().takepong(lobbyservice().context, pingvalue)) {
            logprintf("[KOVOMP] got pong\n");
            succeeded++;
            // Time is read once a frame, so the measured latency includes the wait for the next
            // frame.
            latency += now - pingtime;
            pinging = false;
        } else if (now - pingtime > kPingTimeoutMs) {
            logprintf("[KOVOMP] ping timed out\n");
            failed++;
            pinging = false;
        }
    }

    // This must be read before Close, since afterwards a finished loop and a cancelled one would
    // look the same.
    bool cancelled = !boxup(this);
    // Without a pong the average is 0 and not a division by zero. Nine pongs with 900 ms in total
    // give 100.
    double average = succeeded ? latency / succeeded : 0;
    logprintf("[KOVOMP] cancelled: %s\n", cancelled ? "yes" : "no");
    logprintf("[KOVOMP] failed attempts: %d\n", int(failed));
    logprintf("[KOVOMP] succeded attempts: %d\n", int(succeeded));
    logprintf("[KOVOMP] avg latency: %g\n", average);
    if (cancelled) return;
    messageBox->Close();

    if (badaddon) {
        showmessage(this, "The lobby needs an add-on that is not installed");
        return;
    }
    if (failed >= 3) {
        logprintf("[KOVOMP] Network connection is not stable enough (too many packet drops)\n");
        showmessage(this, "Timed out");
        return;
    }
    if (average > kHighLatencyMs) {
        // The lobbies match only when the join came through OnLobbyJoinRequested, which sets
        // connectLobby; only then can the player choose to go on.
        if (lobby == connectLobby)
            messageBox->Show("Network latency is too high", {"Close", "Ignore"});
        else
            messageBox->Show("Network latency is too high", {"Close"});
        // Run gives the index of the button, so 1 is "Ignore". With "Close" alone that answer
        // cannot come, and the join ends here.
        if (messageBox->Run() != 1) return;
    }
    // From here on a copy is used, because an answer that arrives during the waits below can
    // replace the request's record through Store.
    lobby_info_t record = lobbyRequest->record;
    if (!CheckLobbyCompatible(record)) {
        logprintf("[KOVOMP] the lobby isn't suitable, no connect\n");
        return;
    }

    String installed;
    if (record.workshopitem != 0 && !GetWorkshopItemFile(record.workshopitem, &installed)) {
        // The map name becomes part of the path looked for below, so it is tested before the
        // download starts.
        if (!IsMapBaseName(record.mapname)) {
            logprintf("[KOVOMP] the lobby's map name is not a file name\n");
            showmessage(this, "Bad lobby data");
            return;
        }
        *workshopDownload = WorkshopDownload();
        // The download object was just reset, so a done flag from an earlier item cannot end the
        // wait for this one.
        workshopDownload->SetItem(record.workshopitem);
        lobbyservice().downloadworkshopitem(lobbyservice().context, record.workshopitem);
        messageBox->Show("Downloading map...", {"Cancel"});
        String path = WorkshopMapPath(record.workshopitem, record.mapname);
        double lasttest = elapsedms();
        bool there = false;
        while (boxup(this) && !there) {
            menuwaitframe();
            // The disk is looked at only after the service has reported the download done, and
            // then at most every 500 ms, not every frame.
            if (workshopDownload->IsDone() && elapsedms() - lasttest >= 500) {
                lasttest = elapsedms();
                there = fileexists(path.c_str()) != 0;
            }
        }
        // A box that is no longer up means the player cancelled; when the file turned up, the box
        // is still open and is closed below.
        if (!boxup(this)) {
            logprintf("[KOVOMP] Workshop download cancelled\n");
            return;
        }
        messageBox->Close();
    }

    // Chat, start, game start and leave all read the lobby from this field, so it is set before
    // the page appears and before the service is asked to join.
    joinRequestLobby = lobby;
    if (ElementDocument* page = context->GetDocument(kLobbyPage)) page->SetAttribute("parent", "menu-main");
    plugin->ShowDocument(context, kLobbyPage, false);
    // The fetched record fills the page at once; OnLobbyEntered shows it again with the service's
    // own data.
    ShowLobby(record);
    lobbyservice().joinlobby(lobbyservice().context, lobby);
}

void RocketMenuShell::OnLobbyJoinRequested(uint64_t lobby) {
    // A running game is left first, so that the menus and the join do not run on top of it.
    if (gameplayers[localplayer].modeflags & MODE_GAME) menugame.exitgame(" ");
    plugin->ShowDocument(context, "menu-main", false);
    // Set before the call, as JoinLobby compares against it to offer "Ignore" on high latency.
    connectLobby = lobby;
    JoinLobby(lobby);
}

void RocketMenuShell::OnLobbyEntered(const lobby_info_t& record) {
    // The invitation has been used up once the lobby is entered.
    connectLobby = 0;
    ShowLobby(record);
}

void RocketMenuShell::OnLobbyData(const lobby_info_t& record, bool failed) {
    if (record.version == 0) return;
    if (failed) {
        // Received ends the waiting in Poll, while valid at 0 makes GetInfo return null, which
        // OnGameStarted reports as a failed start.
        lobbyRequest->received = 1;
        lobbyRequest->valid = 0;
        return;
    }
    lobbyRequest->Store(record);
    // The stored copy is shown because Store has ended its texts.
    ShowLobby(lobbyRequest->record);
    // The sound plays for two or more members; a refused count is -1 and stays silent.
    if (LobbyMemberCount(&lobbyRequest->record) > 1) playglobalsound(243);
}

// ---- Chat -------------------------------------------------------------------------

void RocketMenuShell::OnLobbyChat(uint64_t sender, const String& text) {
    lobby_info_t record{};
    // The message carries only the sender's number, so the current member list is fetched to find
    // the name.
    if (!lobbyservice().getlobbyrecord(lobbyservice().context, joinRequestLobby, &record)) return;
    TerminateLobbyTexts(&record);
    int32_t members = LobbyMemberCount(&record);
    const lobby_member_t* from = nullptr;
    // A refused count of -1 skips the loop, and a sender who is not in the list has the message
    // dropped.
    for (int32_t i = 0; i < members && !from; i++)
        if (record.members[i].userid == sender) from = &record.members[i];
    if (!from) return;
    ElementDocument* page = context->GetDocument(kLobbyPage);
    Element* chat = page ? page->GetElementById("chat") : nullptr;
    if (!chat) return;
    // The conversation is a control's value, shown as typed text.
    String line = text.substr(0, kLobbyChatMax);
    String conversation = chat->GetAttribute<String>("value", "") + from->name + ": " + line + "\n";
    // The oldest text is removed from the front. If the value is 30 characters too long, the
    // search for a line end starts at position 30 and everything after that line end is kept, so
    // no line is left half cut.
    if (int32_t(conversation.size()) > kLobbyConversationMax) {
        size_t cut = conversation.size() - size_t(kLobbyConversationMax);
        size_t end = conversation.find('\n', cut);
        conversation = end == String::npos ? String() : conversation.substr(end + 1);
    }
    chat->SetAttribute("value", conversation);
    // The value is set first, so the scroll height already includes the new line.
    chat->SetScrollTop(chat->GetScrollHeight());
}

void SendLobbyChat(uint64_t lobby, const String& text) {
    // Without a lobby or a text nothing is sent. Longer text is cut to the same limit that the
    // receiving side applies.
    if (!lobby || text.empty()) return;
    String line = text.substr(0, kLobbyChatMax);
    lobbyservice().sendchat(lobbyservice().context, lobby, line.c_str());
}

// ---- Starting and leaving ---------------------------------------------------------

void RocketMenuShell::StartLobbyGame() {
    ElementDocument* page = context->GetDocument(kLobbyPage);
    if (Element* start = page ? page->GetElementById("start-lobby") : nullptr) {
        start->SetProperty("display", "block");
        // The button is greyed as soon as the start is requested; the game itself begins in
        // OnGameStarted, when answer type 6 comes.
        start->SetClass("disabled", true);
    }
    lobbyservice().startgame(lobbyservice().context, joinRequestLobby);
}

void RocketMenuShell::OnGameStarted() {
    // The record is fetched anew, since members or settings may have changed since the page was
    // last filled.
    lobbyRequest->Begin(joinRequestLobby);
    double t0 = elapsedms();
    while (!lobbyRequest->TimedOut()) {
        // After the first millisecond the box is put up again in each round. It has no buttons, so
        // the wait ends only with an answer or after 10 seconds.
        if (elapsedms() - t0 > 1) {
            if (boxup(this)) messageBox->Close();
            messageBox->Show("Updating lobby info...", {});
        }
        menuwaitframe();
        if (lobbyRequest->Poll()) break;
    }
    // One more try takes an answer that came in during the last frame before the time ran out.
    lobbyRequest->Poll();
    if (boxup(this)) messageBox->Close();
    const lobby_info_t* record = lobbyRequest->GetInfo();
    if (!record || LobbyMemberCount(record) < 0) {
        showmessage(this, "Could not start the game");
        return;
    }
    // The game starts from a copy, so a later answer that overwrites the request's record cannot
    // change it midway.
    lobby_info_t info = *record;
    SetVisible(false);
    // The menu is hidden and its mode flag cleared before the start, so the new game does not
    // begin in menu mode.
    gameplayers[localplayer].modeflags &= uint8_t(~MODE_MENU);
    plugin->ShowDocument(context, "menu-ingame", false);
    StartNetworkGame(info);
    joinRequestLobby = 0;
}

bool RocketMenuShell::StartNetworkGame(const lobby_info_t& source) {
    // The source is const, so the texts are ended in a copy, and that copy is used throughout.
    lobby_info_t record = source;
    TerminateLobbyTexts(&record);
    int32_t members = LobbyMemberCount(&record);
    if (members < 0) {
        logprintf("[KOVOMP] lobby record with %d members refused\n", int(record.membercount));
        return false;
    }
    // A built-in level is given by a name such as "e1m1" and never becomes a path, so only the
    // other maps have their names tested as file names.
    bool named = record.usermap == 0 && record.workshopitem == 0;
    if (!named && !IsMapBaseName(record.mapname)) {
        logprintf("[KOVOMP] the lobby's map name is not a file name\n");
        ShowNotice(kLobbyPage, "The map isn't downloaded yet");
        return false;
    }
    newgamerecord game;
    // Fields not set below stay 0, including the ids of unused player places.
    std::memset(&game, 0, sizeof game);
    uint64_t local = GetLocalUserID();
    logprintf("*** STARTING NETWORK GAME ***\n");
    for (int32_t i = 0; i < members; i++) {
        logprintf("[%s]Player #%d: %s\n", record.members[i].userid == local ? "*" : " ", int(i), record.members[i].name);
        // The players keep the order of the lobby's member list, and the count was checked above.
        game.playerids[i] = record.members[i].userid;
    }

    if (named) {
        int episode = 0, level = 0;
        // Names count from 1 and the game from 0: "e2m5" gives episode 1 and level 4. A name that
        // fits neither pattern leaves both at 0.
        if (std::sscanf(record.mapname, "e%dm%d", &episode, &level) == 2 ||
            std::sscanf(record.mapname, "E%dM%d", &episode, &level) == 2) {
            game.episode = uint8_t(episode - 1);
            game.level = uint8_t(level - 1);
        }
    } else if (record.workshopitem == 0) {
        // Both kinds of map from a file use level 7 of episode 0; the file itself is set apart
        // from the number.
        game.level = 7;
        makeusermappath(record.mapname);
    } else {
        game.level = 7;
        // The group of an earlier user map is closed before the new one is set, so the test of
        // usergroupfd below speaks of this map.
        menucloseusergroup();
        menusetusermap(record.mapname, WorkshopMapPath(record.workshopitem, record.mapname).c_str());
        if (usergroupfd == -1) {
            ShowNotice(kLobbyPage, "The map isn't downloaded yet");
            return false;
        }
    }

    // Skill 0 means no monsters, but the game still gets a skill of at least 1: 0 gives skill 1
    // with monsters off, 3 gives skill 3 with monsters on. Only skill 4 makes monsters respawn.
    game.skill = uint8_t(record.skill ? record.skill : 1);
    game.monstersoff = record.skill == 0;
    game.respawnmonsters = game.skill == 4;
    game.respawnitems = game.respawninventory = 1;
    game.multiplayer = 1;
    game.playercount = uint8_t(members);
    game.gametype = record.mode == 2;
    game.respawnmarkers = record.markers != 0;
    game.friendlyfire = record.friendlyfire != 0;
    game.fraglimit = record.fraglimit;
    game.timelimit = record.timelimit;
    game.localid = local;
    // This has to succeed before the game starts; when it does not, the function returns false and
    // startgame is not called.
    if (!ktEnterMultiMode(&record)) {
        logprintf("[KOVOMP] the local user is not a member of the lobby\n");
        return false;
    }
    menugame.startgame(&game);
    return true;
}

void RocketMenuShell::AskLeaveLobby() {
    messageBox->Show("Leave this lobby?", {"Yes", "No"});
    // Button 0 is "Yes"; any other result keeps the player in the lobby.
    if (messageBox->Run() != 0) return;
    // The number is saved before the field is cleared, because the service still needs it for the
    // leave call.
    uint64_t lobby = joinRequestLobby;
    joinRequestLobby = 0;
    lobbyservice().leavelobby(lobbyservice().context, lobby);
    plugin->GoBack(context, true);
}
