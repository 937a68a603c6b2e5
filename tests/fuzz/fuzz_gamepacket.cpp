// Feeds arbitrary in-game packets to the packet handler of a session of two
// to four players: byte 0 chooses the player count (bits 0-1), the mode
// (bit 2: peer-to-peer) and this machine's index (bits 3-4); then each
// packet is framed as its sender byte, its length byte and its bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "game/gamerecords.h"
#include "game/settings.h"
#include "game/tics.h"
#include "menus/menushell.h"
#include "online/netlayer.h"
#include "online/session.h"
#include "online/playertable.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    // An exit request goes back to the title instead of ending the run.
    quittotitle = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    int32_t count = 2 + (data[0] & 3) % 3;
    clearinputfifo();
    resetticstate();
    resetplayerlist();
    netresetstate();
    ktPlayerCount = count;
    for (int32_t p = 0; p < KT_MAXPLAYERS; p++) ktPlayerIDs[p] = p < count ? uint64_t(p + 1) : 0;
    ktCountPlayers();
    networkmode = (data[0] >> 2) & 1;
    localplayer = ((data[0] >> 3) & 3) % count;
    ktLocalIndex = localplayer;
    networkplayers = count;
    gamesettings.playercount = count;
    // A co-op game: a quit goes back to the title without the deathmatch
    // scoreboard, which waits for a key that never comes here.
    gamesettings.gametype = 1;
    inputsperpacket = 1 << ((data[0] >> 5) % 3);
    for (int32_t p = 0; p < count; p++) {
        nextplayer[p] = p + 1 < count ? p + 1 : -1;
        playingflags[p] = 1;
    }
    size_t pos = 1;
    while (pos + 2 <= size) {
        int32_t sender = data[pos];
        size_t length = data[pos + 1];
        pos += 2;
        if (length > size - pos) length = size - pos;
        // Packets that start a level or load a game need a running engine.
        uint8_t kind = length ? data[pos] : 0;
        if (kind != 5 && kind != 8 && kind != 126) {
            int32_t before[MAXPLAYERS];
            std::memcpy(before, inputfifoend, sizeof before);
            int32_t r = handlegamepacket(sender, data + pos, int32_t(length));
            if (r != 0) check(std::memcmp(before, inputfifoend, sizeof before) == 0);
            // The input records (kinds 0, 1, 17) only add to a sender's
            // count; a first record (16) starts it again, and the packets
            // that change the session (names, the end) may start it afresh.
            if (kind == 0 || kind == 1 || kind == 17)
                for (int32_t p = 0; p < MAXPLAYERS; p++) check(inputfifoend[p] >= before[p]);
        }
        pos += length;
    }
    return 0;
}
