// The lobby side of the menus: the lobby data being fetched, a workshop
// download in progress, and the workshop item's map file. The pages' own
// operations are members of the shell.
#pragma once
#include <cstdint>

#include "online/lobbyinfo.h"
#include "rocket/Core.h"

class LobbyInfoRequest {
public:
    virtual ~LobbyInfoRequest() = default;
    void Begin(uint64_t lobby);
    // Asks again every 2 seconds; true once an answer has come.
    bool Poll();
    const lobby_info_t* GetInfo() const;
    bool TimedOut() const;
    void Store(const lobby_info_t& info);

    double requesttime = 0;
    double lastrefresh = 0;
    uint8_t received = 0;
    uint8_t valid = 0;
    uint64_t lobby = 0;
    lobby_info_t record{};
};

class WorkshopDownload {
public:
    virtual ~WorkshopDownload() = default;
    void SetItem(uint64_t item_) { item = item_; }
    bool IsDone() const { return done != 0; }
    bool SetResult(bool failed);

    uint64_t item = 0;
    uint8_t ok = 0;
    uint8_t done = 0;
};

// The file name of a subscribed workshop item as the platform service
// describes it; false when the service knows no such item (the stub knows
// none). Tests replace it.
extern bool (*GetWorkshopItemFile)(uint64_t item, Rocket::Core::String* file);
// The inline string properties "map-name" and "item-id" that user-map items
// carry; registered once per start of the style system.
void RegisterMapItemProperties();
