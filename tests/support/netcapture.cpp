// The captured in-game packets; see netcapture.h.
#include "tests/support/netcapture.h"

#include <cstring>

#include "game/gamerecords.h"
#include "game/settings.h"
#include "online/playertable.h"
#include "online/session.h"

std::vector<netpacket> netsentpackets;

namespace support {

namespace {

// Copies the bytes, so a captured packet outlives the buffer it was queued from.
void capture(int32_t peer, const uint8_t* data, int32_t length) {
    netsentpackets.push_back({peer, std::vector<uint8_t>(data, data + length)});
}

}  // namespace

void capturenetpackets() {
    netsentpackets.clear();
    netqueuehook = capture;
}

void stopcapturingnetpackets() {
    netqueuehook = nullptr;
    netsentpackets.clear();
}

// Capturing starts last and clears the list, so nothing queued during the reset shows up in a
// test.
void startcapturednet() {
    inputsperpacket = 1;
    networkmode = 1;
    ktPlayerCount = 0;
    std::memset(ktPlayerIDs, 0, sizeof ktPlayerIDs);
    netresetstate();
    capturenetpackets();
}

// The hook stays in place through the resets; removing it afterwards also discards whatever they
// queued.
void stopcapturednet() {
    ktPlayerCount = 0;
    std::memset(ktPlayerIDs, 0, sizeof ktPlayerIDs);
    resetplayerlist();
    netresetstate();
    stopcapturingnetpackets();
}

void startsession(int32_t count, int32_t local) {
    ktPlayerCount = count;
    // Ids and count are set before ktCountPlayers is called. The count must fit the player arrays.
    for (int32_t p = 0; p < count; p++) ktPlayerIDs[p] = uint64_t(100 + p);
    ktCountPlayers();
    ktLocalIndex = local;
    localplayer = local;
    networkplayers = count;
    gamesettings.playercount = count;
    // Three players give 1, 2, -1, where -1 ends the chain; entries past the count are left alone.
    for (int32_t p = 0; p < count; p++) nextplayer[p] = p + 1 < count ? p + 1 : -1;
}

}  // namespace support
