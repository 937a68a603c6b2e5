// The captured in-game packets; see netcapture.h.
#include "tests/support/netcapture.h"

std::vector<netpacket> netsentpackets;

namespace support {

namespace {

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

}  // namespace support
