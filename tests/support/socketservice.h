// The platform service over one stream socket to one other process: each
// peer packet travels as a frame of its channel, its length and its bytes.
// Packets to the local user stay in this process.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "online/service.h"

namespace support {

class SocketService {
public:
    // fd: this end of a connected stream socket (made non-blocking here).
    SocketService(int fd, uint64_t self, uint64_t peer);
    SocketService(const SocketService&) = delete;
    SocketService& operator=(const SocketService&) = delete;
    ~SocketService();

    // Installs this row.
    void install();
    // Waits up to ms of real time until bytes from the peer are waiting;
    // true when some are.
    bool wait(int32_t ms);
    // Frames received so far.
    int32_t received() const { return received_; }
    // Frames sent so far.
    int32_t sent() const { return sent_; }

private:
    struct Packet {
        uint64_t sender;
        std::vector<uint8_t> data;
    };
    void drain();
    void writeall(const uint8_t* data, size_t size);
    static uint64_t localuserid(void* context);
    static const char* username(void* context, uint64_t user);
    static int32_t send(void* context, uint64_t user, const void* data, int32_t length, int32_t channel);
    static int32_t read(void* context, void* buffer, int32_t size, uint64_t* sender, int32_t channel);

    int fd_;
    uint64_t self_, peer_;
    serviceops_t ops_;
    std::vector<uint8_t> input_;
    std::deque<Packet> queues_[2];
    int32_t received_ = 0;
    int32_t sent_ = 0;
};

}  // namespace support
