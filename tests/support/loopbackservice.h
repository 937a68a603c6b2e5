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
    // Makes the channel unreliable from now on: of the packets sent on it,
    // drop in 100 are lost, duplicate in 100 arrive twice and reorder in 100
    // are held back until the next packet to the same user has overtaken
    // them; the choices follow the seed.
    void setfaults(int32_t channel, uint32_t seed, int32_t drop, int32_t duplicate, int32_t reorder);
    // Packets lost, doubled and moved by the faults so far.
    int32_t lost() const { return lost_; }
    int32_t doubled() const { return doubled_; }
    int32_t moved() const { return moved_; }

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

    uint32_t nextrandom();
    void deliver(Endpoint* to, Packet packet);

    std::vector<std::unique_ptr<Endpoint>> endpoints_;
    int32_t dropped_ = 0;
    int32_t faultchannel_ = -1;
    uint32_t seed_ = 0;
    int32_t drop_ = 0, duplicate_ = 0, reorder_ = 0;
    int32_t lost_ = 0, doubled_ = 0, moved_ = 0;
    std::unique_ptr<Packet> held_;
    Endpoint* heldfor_ = nullptr;
};

}  // namespace support
