// The in-game packets the game queues, captured through the packet layer's
// queue hook, for tests that watch what the game sends.
#pragma once
#include <cstdint>
#include <vector>

#include "online/netlayer.h"

// One packet: the peer it was queued for and its bytes.
struct netpacket {
    int32_t peer;
    std::vector<uint8_t> data;
};
// Every packet queued since the capture started or was last cleared.
extern std::vector<netpacket> netsentpackets;

namespace support {

// Starts capturing (clearing what was captured); stops with stop.
void capturenetpackets();
void stopcapturingnetpackets();

// A network game of no players yet, one input a packet, its packet layer
// fresh and the packets it queues captured; stop empties it all again.
void startcapturednet();
void stopcapturednet();

// Makes the game a session of count players (ids 100 on), this machine at
// index local, each player followed by the next in the connection order.
void startsession(int32_t count, int32_t local);

}  // namespace support
