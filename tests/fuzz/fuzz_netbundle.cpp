// Feeds arbitrary datagrams to the packet layer's arrival side and drains
// what it delivers. Byte 0 picks the player count (bits 0-1: 2 to 4), this
// machine's index (bits 2-3), whether a client hears every peer (bit 4) and
// whether each datagram's length field and CRC are made right before it
// arrives (bit 5, to reach past those checks). Then each datagram is its
// sender byte (player index, anything above 15 a stranger), a 16-bit length
// and its bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/gamerecords.h"
#include "online/netlayer.h"
#include "online/playertable.h"
#include "tests/fuzz/fuzzwork.h"

namespace {

using fuzz::check;

int32_t get16(const uint8_t* p) { return p[0] | p[1] << 8; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::startworkdir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int32_t count = 2 + (data[0] & 3) % 3;
    const int32_t local = ((data[0] >> 2) & 3) % count;
    uint64_t ids[NETMAXPEERS] = {};
    for (int32_t p = 0; p < count; p++) ids[p] = uint64_t(100 + p);
    ktPlayerCount = count;
    std::memcpy(ktPlayerIDs, ids, sizeof ids);
    ktCountPlayers();
    ktLocalIndex = local;
    netinitsession(ids, count, ids[local]);
    if (data[0] & 0x10) netallpeers = 255;
    const bool fixframe = data[0] & 0x20;
    // Packets in flight to every peer, for the acknowledgements to clear.
    const uint8_t out[4] = {1, 2, 3, 4};
    for (int32_t p = 0; p < count; p++)
        for (int32_t k = 0; k < 3 && p != local; k++) netqueuepacket(p, out, 1 + k);

    static std::vector<uint8_t> datagram;
    static uint8_t buffer[MAXNETPACKET];
    static int32_t sendwindow[NETMAXPEERS][NETWINDOW], recvwindow[NETMAXPEERS][NETWINDOW];
    size_t pos = 1;
    while (pos + 3 <= size) {
        const int32_t sender = data[pos];
        size_t length = size_t(get16(data + pos + 1));
        pos += 3;
        if (length > size - pos) length = size - pos;
        datagram.assign(data + pos, data + pos + length);
        pos += length;
        if (fixframe && datagram.size() >= 4) {
            const int32_t l = int32_t(datagram.size()) - 2;
            datagram[0] = uint8_t(l), datagram[1] = uint8_t(l >> 8);
            const uint16_t crc = netcrc16(datagram.data(), l);
            datagram[size_t(l)] = uint8_t(crc), datagram[size_t(l) + 1] = uint8_t(crc >> 8);
        }
        const uint64_t user = sender < NETMAXPEERS ? uint64_t(100 + sender) : uint64_t(sender) << 20;
        std::memcpy(sendwindow, netsendwindow, sizeof sendwindow);
        std::memcpy(recvwindow, netrecvwindow, sizeof recvwindow);
        int32_t before[NETMAXPEERS];
        std::memcpy(before, netrecvseq, sizeof before);
        const int32_t r = netarrival(user, datagram.data(), int32_t(datagram.size()));
        check(r == 0 || r == -1);
        if (r != 0) {
            // A refused datagram changes nothing.
            check(std::memcmp(sendwindow, netsendwindow, sizeof sendwindow) == 0);
            check(std::memcmp(recvwindow, netrecvwindow, sizeof recvwindow) == 0);
        }
        // Delivery in sequence order, each packet whole.
        int32_t peer = -1;
        for (int32_t n; (n = netreceive(&peer, buffer)) > 0;) {
            check(n <= MAXNETPACKET);
            check(peer >= 0 && peer < count && peer != local);
        }
        for (int32_t p = 0; p < NETMAXPEERS; p++) {
            check(netrecvseq[p] >= before[p]);
            check(netackbase[p] <= netsendseq[p] && netsendseq[p] - netackbase[p] <= NETWINDOW);
            for (int32_t k = 0; k < NETWINDOW; k++) {
                const int32_t o = netrecvwindow[p][k];
                check(o >= 0 && o < NETRINGSIZE);
                if (o) check(o + 2 + get16(&netring[o]) <= NETRINGSIZE && get16(&netring[o]) >= 1);
            }
        }
    }
    netresetstate();
    ktPlayerCount = 0;
    return 0;
}
