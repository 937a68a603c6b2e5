// The platform service over a stream socket; see socketservice.h.
#include "tests/support/socketservice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace support {

// Carries packets between two processes by framing them on a stream socket and sorting arrivals
// into a queue per channel. The callbacks are static and find their object through the context
// pointer in the row, so the object must stay at its address while installed. Reading, waiting and
// blocked writing all pass through the same drain step, which keeps an unfinished frame in the
// input buffer until the rest arrives.
SocketService::SocketService(int fd, uint64_t self, uint64_t peer) : fd_(fd), self_(self), peer_(peer) {
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    ops_ = {"socket", this, localuserid, username, send, read};
}

SocketService::~SocketService() {
    // A row installed later by someone else is left alone.
    if (CurrentServiceOps() == &ops_) InstallServiceOps(nullptr);
}

void SocketService::install() { InstallServiceOps(&ops_); }

bool SocketService::wait(int32_t ms) {
    // Draining comes first because a packet already queued would not wake poll. True can mean just
    // part of a frame, so a read may still find nothing.
    drain();
    if (!queues_[0].empty() || !queues_[1].empty()) return true;
    pollfd p = {fd_, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}

// Takes every byte waiting and cuts the whole frames out of them.
void SocketService::drain() {
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) break;
        input_.insert(input_.end(), buffer, buffer + n);
    }
    size_t at = 0;
    while (input_.size() - at >= 5) {
        const uint8_t* h = input_.data() + at;
        const uint32_t length = uint32_t(h[1]) | uint32_t(h[2]) << 8 | uint32_t(h[3]) << 16 | uint32_t(h[4]) << 24;
        // An unfinished frame stays for the next call. With 12 bytes and a length of 4, one frame
        // takes 9 and the other 3 wait.
        if (input_.size() - at - 5 < length) break;
        const int32_t channel = h[0] & 1;
        queues_[channel].push_back({peer_, std::vector<uint8_t>(h + 5, h + 5 + length)});
        received_++;
        at += 5 + length;
    }
    input_.erase(input_.begin(), input_.begin() + long(at));
}

// Writes everything, reading meanwhile, so that two peers writing at once
// never wait on each other.
void SocketService::writeall(const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
        if (n > 0) {
            // The socket may take part of the data, so the loop goes on from what is left.
            data += n;
            size -= size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
        drain();
        pollfd p = {fd_, POLLOUT, 0};
        // The wait is short because poll watches for room to write, not for input; the loop must
        // return to drain so the peer can progress.
        poll(&p, 1, 10);
    }
}

uint64_t SocketService::localuserid(void* context) { return static_cast<SocketService*>(context)->self_; }

const char* SocketService::username(void*, uint64_t) { return nullptr; }

int32_t SocketService::send(void* context, uint64_t user, const void* data, int32_t length, int32_t channel) {
    SocketService* s = static_cast<SocketService*>(context);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Packets to oneself skip the socket and both frame counters.
    if (user == s->self_) {
        s->queues_[channel & 1].push_back({s->self_, std::vector<uint8_t>(bytes, bytes + length)});
        return 1;
    }
    if (user != s->peer_) return 0;
    const uint8_t header[5] = {uint8_t(channel & 1), uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16),
                               uint8_t(length >> 24)};
    s->sent_++;
    s->writeall(header, 5);
    s->writeall(bytes, size_t(length));
    return 1;
}

int32_t SocketService::read(void* context, void* buffer, int32_t size, uint64_t* sender, int32_t channel) {
    SocketService* s = static_cast<SocketService*>(context);
    s->drain();
    std::deque<Packet>& q = s->queues_[channel & 1];
    while (!q.empty()) {
        Packet p = std::move(q.front());
        q.pop_front();
        // A packet too large for the buffer is dropped and the next one tried.
        if (p.data.size() > size_t(size)) continue;
        std::memcpy(buffer, p.data.data(), p.data.size());
        *sender = p.sender;
        return int32_t(p.data.size());
    }
    return 0;
}

}  // namespace support
