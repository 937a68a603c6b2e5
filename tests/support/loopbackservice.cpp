// A loopback network for the platform service; see loopbackservice.h.
#include "tests/support/loopbackservice.h"

#include <cstring>

namespace support {

// Carries packets between endpoints in one process, each with a service row whose context points
// back at its Endpoint. The static callbacks recover the endpoint from that context; send() looks
// up the receiver and hands a copy of the bytes to deliver(), which applies the faults and queues
// it until read() takes it out. The rows live inside the endpoints, so an installed one is
// replaced here before its memory goes.
LoopbackNetwork::~LoopbackNetwork() {
    for (const auto& e : endpoints_) {
        if (CurrentServiceOps() == &e->ops) InstallServiceOps(nullptr);
    }
}

// Endpoints are held by pointer so that the row and its context keep their addresses when the
// vector grows.
const serviceops_t* LoopbackNetwork::addendpoint(uint64_t userid, const std::string& name) {
    auto e = std::make_unique<Endpoint>();
    e->network = this;
    e->userid = userid;
    e->name = name;
    e->ops = {"loopback", e.get(), localuserid, username, send, read};
    endpoints_.push_back(std::move(e));
    return &endpoints_.back()->ops;
}

// An unknown user ID installs null, which brings back the stub row.
void LoopbackNetwork::install(uint64_t userid) {
    Endpoint* e = find(userid);
    InstallServiceOps(e ? &e->ops : nullptr);
}

size_t LoopbackNetwork::pending(uint64_t userid, int32_t channel) const {
    Endpoint* e = find(userid);
    size_t count = 0;
    if (e) {
        for (const Packet& p : e->inbox) count += p.channel == channel;
    }
    return count;
}

LoopbackNetwork::Endpoint* LoopbackNetwork::find(uint64_t userid) const {
    for (const auto& e : endpoints_) {
        if (e->userid == userid) return e.get();
    }
    return nullptr;
}

uint64_t LoopbackNetwork::localuserid(void* context) { return static_cast<Endpoint*>(context)->userid; }

const char* LoopbackNetwork::username(void* context, uint64_t user) {
    Endpoint* e = static_cast<Endpoint*>(context)->network->find(user);
    return e ? e->name.c_str() : nullptr;
}

int32_t LoopbackNetwork::send(void* context, uint64_t user, const void* data, int32_t length, int32_t channel) {
    Endpoint* self = static_cast<Endpoint*>(context);
    Endpoint* to = self->network->find(user);
    if (!to) {
        self->network->dropped_++;
        return 0;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    self->network->deliver(to, {self->userid, channel, std::vector<uint8_t>(bytes, bytes + length)});
    return 1;
}

void LoopbackNetwork::setfaults(int32_t channel, uint32_t seed, int32_t drop, int32_t duplicate, int32_t reorder) {
    faultchannel_ = channel;
    seed_ = seed;
    drop_ = drop, duplicate_ = duplicate, reorder_ = reorder;
}

// A linear congruential step that wraps at 32 bits; its upper half gives 0 to 99, so a limit of 0
// never hits and 100 always does.
uint32_t LoopbackNetwork::nextrandom() {
    seed_ = seed_ * 1103515245u + 12345u;
    return (seed_ >> 16) % 100;
}

void LoopbackNetwork::deliver(Endpoint* to, Packet packet) {
    // Packets on other channels draw no random numbers, so they don't disturb the seeded sequence.
    if (packet.channel != faultchannel_) {
        to->inbox.push_back(std::move(packet));
        return;
    }
    if (int32_t(nextrandom()) < drop_) {
        lost_++;
        return;
    }
    if (int32_t(nextrandom()) < duplicate_) {
        doubled_++;
        to->inbox.push_back(packet);
    }
    std::unique_ptr<Packet> late;
    // The one holding slot serves all users. With A held for this user, a B that isn't held itself
    // is queued first and A after it; a packet to another user leaves A waiting.
    if (held_ && heldfor_ == to) late = std::move(held_);
    if (!held_ && int32_t(nextrandom()) < reorder_) {
        moved_++;
        held_ = std::make_unique<Packet>(std::move(packet));
        heldfor_ = to;
    } else {
        to->inbox.push_back(std::move(packet));
    }
    if (late) to->inbox.push_back(std::move(*late));
}

int32_t LoopbackNetwork::read(void* context, void* buffer, int32_t size, uint64_t* sender, int32_t channel) {
    Endpoint* self = static_cast<Endpoint*>(context);
    // Takes the oldest packet of the channel and leaves the others in order.
    for (auto it = self->inbox.begin(); it != self->inbox.end(); ++it) {
        if (it->channel != channel) continue;
        Packet packet = std::move(*it);
        self->inbox.erase(it);
        // The packet is already out of the queue, so one that is too long is lost rather than
        // blocking the channel.
        if (packet.data.size() > size_t(size)) {
            self->network->dropped_++;
            return 0;
        }
        if (!packet.data.empty()) std::memcpy(buffer, packet.data.data(), packet.data.size());
        *sender = packet.sender;
        return int32_t(packet.data.size());
    }
    return 0;
}

}  // namespace support
