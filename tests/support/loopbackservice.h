// A loopback network for the platform service: endpoints with their own user
// IDs, whose peer packets land in each other's queues. A test installs the
// row of the endpoint whose code runs next.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "online/service.h"

namespace support {

class LoopbackNetwork {
public:
    LoopbackNetwork() = default;
    // Restores the stub row when one of this network's rows is installed.
    ~LoopbackNetwork();
    LoopbackNetwork(const LoopbackNetwork&) = delete;
    LoopbackNetwork& operator=(const LoopbackNetwork&) = delete;

    // Adds an endpoint; its row lives as long as the network.
    const serviceops_t* addendpoint(uint64_t userid, const std::string& name);
    // Installs the row of the endpoint with that user ID.
    void install(uint64_t userid);
    // Packets waiting for the user on the channel.
    size_t pending(uint64_t userid, int32_t channel) const;
    // Packets given up: sent to an unknown user, or too long for the buffer
    // they were read into.
    int32_t dropped() const { return dropped_; }

    struct Packet {
        uint64_t sender;
        int32_t channel;
        std::vector<uint8_t> data;
    };
    struct Endpoint {
        LoopbackNetwork* network;
        uint64_t userid;
        std::string name;
        std::deque<Packet> inbox;
        serviceops_t ops;
    };

private:
    Endpoint* find(uint64_t userid) const;
    static uint64_t localuserid(void* context);
    static const char* username(void* context, uint64_t user);
    static int32_t send(void* context, uint64_t user, const void* data, int32_t length, int32_t channel);
    static int32_t read(void* context, void* buffer, int32_t size, uint64_t* sender, int32_t channel);

    std::vector<std::unique_ptr<Endpoint>> endpoints_;
    int32_t dropped_ = 0;
};

}  // namespace support
