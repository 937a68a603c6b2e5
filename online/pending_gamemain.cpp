// PLACEHOLDER until the multiplayer session and the packet layer are built;
// see pending_gamemain.h.
#include "online/pending_gamemain.h"

#include <algorithm>
#include <cstring>

#include "game/gamerecords.h"
#include "online/lobbyinfo.h"
#include "online/playertable.h"
#include "online/service.h"

// Keeps the game's packets in memory instead of on a network: netqueuepacket appends to
// netsentpackets, and netreceive takes from the front of netincomingpackets, which is filled from
// outside. ktEnterMultiMode turns a lobby record into the player table and session key.
int32_t ktSessionRunning;
uint32_t ktSessionKey = 0xDEADBEEFu;
int32_t ktForceResync;
int32_t ktResyncSent;

void ktWaitForServer(int32_t) {}
void ktWaitForClients(int32_t) {}
void ktStampPlayerTimes() { ktSessionRunning = 1; }

std::vector<netpacket> netsentpackets;
std::vector<netpacket> netincomingpackets;

void netqueuepacket(int32_t peer, const uint8_t* data, int32_t length) {
    if (networkplayers < 2 || length <= 0) return;
    netsentpackets.push_back({peer, std::vector<uint8_t>(data, data + length)});
}

void netflushpeer(int32_t, int32_t) {}

int32_t netreceive(int32_t* sender, uint8_t* buffer) {
    if (netincomingpackets.empty()) return 0;
    // Moved out before the erase, which destroys the front element.
    netpacket p = std::move(netincomingpackets.front());
    netincomingpackets.erase(netincomingpackets.begin());
    // A longer packet is cut to MAXNETPACKET and its remainder is dropped.
    int32_t length = std::min<int32_t>(int32_t(p.data.size()), MAXNETPACKET);
    std::memcpy(buffer, p.data.data(), size_t(length));
    *sender = p.peer;
    return length;
}

void netchecktimeouts() {}
void netresetstate() {
    netsentpackets.clear();
    netincomingpackets.clear();
}

void netclearpeerids() {}

void ktEnterMultiMode(const lobby_info_t* record) {
    // Clamps the count to 0 .. 8, so a bad record can't read past members.
    int32_t count = record->membercount < 0 ? 0 : std::min(record->membercount, LOBBY_MAXMEMBERS);
    std::memset(ktPlayerIDs, 0, sizeof ktPlayerIDs);
    for (int32_t i = 0; i < count; i++) ktPlayerIDs[i] = record->members[i].userid;
    ktPlayerCount = count;
    ktSessionKey = record->sessionkey;
    ktCountPlayers();
    // The search covers ktPlayerCount slots, so the count and IDs must be set first.
    ktLocalIndex = ktFindPlayer(GetLocalUserID());
}
