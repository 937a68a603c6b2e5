// Feeds arbitrary session packets to the session dispatcher. Byte 0 picks
// the player count (bits 0-2: 2 to 9), this machine's index (bits 3-4), the
// session state (bits 5-6) and whether a block transfer runs (bit 7); byte 1
// bit 0 puts the session key into every packet (to reach past the key
// check). Then each packet is its sender byte (player index, anything above
// 15 a stranger), a 24-bit length and its bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "online/blocktransfer.h"
#include "online/session.h"
#include "tests/fuzz/fuzzwork.h"

namespace {

using fuzz::check;

constexpr uint32_t KEY = 0x12345;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::startworkdir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int32_t count = 2 + (data[0] & 7);
    ktPlayerCount = count;
    std::memset(ktPlayerIDs, 0, sizeof ktPlayerIDs);
    for (int32_t p = 0; p < count; p++) ktPlayerIDs[p] = uint64_t(100 + p);
    ktCountPlayers();
    ktLocalIndex = ((data[0] >> 3) & 3) % count;
    ktSessionKey = KEY;
    ktSessionState = (data[0] >> 5) & 3;
    ktReadyMask = 0;
    ktStartDelay = -1;
    ktForceResync = ktResyncSent = 0;
    ktBlockSize = ktBlockMask = 0;
    ktBlockBusy = data[0] >> 7;
    ktResetChunkAnswers();
    const bool keyed = data[1] & 1;
    size_t pos = 2;
    while (pos + 4 <= size) {
        const int32_t sender = data[pos];
        size_t length = size_t(data[pos + 1] | data[pos + 2] << 8 | data[pos + 3] << 16);
        pos += 4;
        if (length > size - pos) length = size - pos;
        if (length > size_t(KT_PACKETBUFFERSIZE)) length = KT_PACKETBUFFERSIZE;
        std::memcpy(ktPacketBuffer, data + pos, length);
        pos += length;
        if (keyed && length >= 4) {
            ktPacketBuffer[0] = uint8_t(KEY), ktPacketBuffer[1] = uint8_t(KEY >> 8);
            ktPacketBuffer[2] = uint8_t(KEY >> 16), ktPacketBuffer[3] = uint8_t(KEY >> 24);
        }
        const uint64_t user = sender < 16 ? uint64_t(100 + sender) : uint64_t(sender) << 20;
        ktProcessPacket(user, int32_t(length));
        // The state stays inside what the protocol allows.
        check(ktBlockSize <= uint32_t(KT_MAXBLOCK));
        check((ktBlockMask & ~ktAllChunksMask(ktBlockSize)) == 0);
        check(ktStartDelay == -1 || (ktStartDelay >= 0 && ktStartDelay <= KT_MAXSTARTDELAY));
        if (ktLocalIndex == 0) check((ktReadyMask & 1) == 0);
        check(ktResyncSent == 0 || ktLocalIndex == 0);
    }
    ktPlayerCount = 0;
    ktBlockBusy = 0;
    return 0;
}
