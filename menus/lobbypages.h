// The lobby side of the menus: the lobby data being fetched, a workshop
// download in progress, and the checks a lobby record from another machine
// passes before the pages use it. The pages' own operations are members of
// the shell.
#pragma once
#include <cstdint>

#include "online/lobbyinfo.h"
#include "rocket/Core.h"

// The lobby record being fetched from the service.
class LobbyInfoRequest {
public:
    virtual ~LobbyInfoRequest() = default;
    // Starts a request for the lobby: nothing received, both times now.
    void Begin(uint64_t lobby);
    // Asks again every 2 seconds and takes the service's record once it has
    // one; true once an answer has come.
    bool Poll();
    // The record when an answer with a record has come, else null.
    const lobby_info_t* GetInfo() const;
    // More than 10 seconds since Begin.
    bool TimedOut() const;
    // An answer with a record (terminated within its fields).
    void Store(const lobby_info_t& info);

    double requesttime = 0;
    double lastrefresh = 0;
    uint8_t received = 0;
    uint8_t valid = 0;
    uint64_t lobby = 0;
    lobby_info_t record{};
};

// A workshop map being downloaded.
class WorkshopDownload {
public:
    virtual ~WorkshopDownload() = default;
    void SetItem(uint64_t item_) { item = item_; }
    bool IsDone() const { return done != 0; }
    // Marks the download done; true when it did not fail.
    bool SetResult(bool failed);

    uint64_t item = 0;
    uint8_t ok = 0;
    uint8_t done = 0;
};

// The longest chat line sent or taken, and the most of the conversation kept.
constexpr int32_t kLobbyChatMax = 200;
constexpr int32_t kLobbyConversationMax = 8000;

// Sends a typed chat line, cut to kLobbyChatMax, to the lobby (none when 0).
void SendLobbyChat(uint64_t lobby, const Rocket::Core::String& text);

// Terminates the record's texts (name, map name, member names) within their
// fields, so a record from another machine never reads past them.
void TerminateLobbyTexts(lobby_info_t* record);
// The number of members to walk, or -1 when the record claims fewer than 0
// or more than 8.
int32_t LobbyMemberCount(const lobby_info_t* record);
// True when a lobby's map name is a plain file name: not empty, no "/",
// "\" or "..".
bool IsMapBaseName(const char* name);

// The file name of a subscribed, installed workshop item; false when the
// service knows no such item or its name is not a plain file name. Tests
// may replace it.
extern bool (*GetWorkshopItemFile)(uint64_t item, Rocket::Core::String* file);
// The map of a workshop item: "workshop/maps/<item>/<file>" under the
// game's folder.
Rocket::Core::String WorkshopMapPath(uint64_t item, const Rocket::Core::String& file);

// Starts the program again with the arguments (the add-on of a lobby);
// the platform's relaunch, which tests replace.
extern int (*lobbyrelaunch)(const char* arguments);
