// The engine's packet layer; see netlayer.h.
#include "online/netlayer.h"

#include <cstring>

#include "game/gamemain.h"
#include "game/gamerecords.h"
#include "game/levelsetup.h"
#include "online/playertable.h"
#include "online/service.h"
#include "platform/clock.h"
#include "platform/util.h"

// Carries in-game packets between peers by numbering them, resending them until they are
// acknowledged and delivering them in order. A queued body goes into netring and its offset into
// netsendwindow; netflushpeer packs each peer's waiting packets, with what has been received from
// it, into netbundlebuf. In the other direction netarrival checks a datagram, frees acknowledged
// sends and stores new bodies in the same ring, from which netreceive hands them out one per call.
// netinitsession must run first, then netpollhandshake until it returns 0. All peers share the
// ring and the bundle buffer, so a bundle is built and sent in one go.
uint64_t netpeerids[NETMAXPEERS];
int32_t netsendseq[NETMAXPEERS];
int32_t netackbase[NETMAXPEERS];
int32_t netrecvseq[NETMAXPEERS];
int32_t netsendwindow[NETMAXPEERS][NETWINDOW];
int32_t netrecvwindow[NETMAXPEERS][NETWINDOW];
int32_t netlastsend[NETMAXPEERS];
int32_t netlasttime[NETMAXPEERS];
int32_t netdropped[NETMAXPEERS];
int32_t netkicked[NETMAXPEERS];
int32_t netpeerready[NETMAXPEERS];
uint8_t netring[NETRINGSIZE];
// Starts at 1 because a window entry of 0 means that the slot is free.
int32_t netringpos = 1;
uint8_t netbundlebuf[NETBUNDLEBUFSIZE];
uint16_t netcrctable[256];
uint64_t netlocalid;
int32_t netclock;
int32_t netallpeers = 255;
int32_t netconnected;
int32_t netlastsourcepeer = -1, netlastsourceseq = -1;
int32_t netrefusedcount;
void (*netqueuehook)(int32_t peer, const uint8_t* data, int32_t length);

namespace {

constexpr uint8_t HELLOBYTE = 0xAA;
constexpr int32_t FLUSHINTERVAL = 10;

// The clock of the last hello. It has its own time: the bundles flushed to
// the server every 10 ms would otherwise keep the hello from ever going out.
int32_t lasthello;

// Reads byte by byte, so the offset needs no alignment and the wire order stays little-endian on
// any host.
int32_t get16(const uint8_t* p) { return p[0] | p[1] << 8; }
int32_t get32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
void put16(uint8_t* p, int32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, int32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}

// Milliseconds from then to now across a wrap of the 32-bit clock.
int32_t since(int32_t now, int32_t then) { return int32_t(uint32_t(now) - uint32_t(then)); }

bool validpeer(int32_t p) { return p >= 0 && p < NETMAXPEERS; }

// The mask works as a remainder because NETWINDOW is a power of two: sequence 513 gives slot 1.
// Sequences 512 apart share a slot, so no more than 512 may be live per peer.
int32_t slot(int32_t seq) { return seq & (NETWINDOW - 1); }

bool isserver() { return localplayer == masterplayer; }

// The player list from its head, at most 16 steps whatever the links say.
template <class F>
void walklist(F&& visit) {
    int32_t p = masterplayer;
    for (int32_t steps = 0; validpeer(p) && steps < NETMAXPEERS; steps++) {
        if (!visit(p)) return;
        p = nextplayer[p];
    }
}

// A client with netallpeers 0 talks to the server only.
bool serveronly() { return netallpeers == 0 && !isserver(); }

// Counts the 2-byte length prefix too. The prefix is read from the ring itself, so the offset must
// belong to an entry that has not been overwritten.
int32_t entrysize(int32_t offset) { return get16(&netring[offset]) + 2; }

// Both ranges are half-open, so entries that merely touch do not overlap.
bool overlaps(int32_t a, int32_t alength, int32_t b, int32_t blength) { return a < b + blength && b < a + alength; }

// True when [pos, pos + size) holds no packet still waiting for an
// acknowledgement or for delivery.
bool ringspacefree(int32_t pos, int32_t size) {
    for (int32_t p = 0; p < NETMAXPEERS; p++) {
        for (int32_t s = netackbase[p]; s < netsendseq[p]; s++) {
            const int32_t o = netsendwindow[p][slot(s)];
            if (o && overlaps(pos, size, o, entrysize(o))) return false;
        }
        // Held packets can sit in any slot ahead of netrecvseq, so the whole window is searched,
        // unlike the send side with its known range.
        for (int32_t k = 0; k < NETWINDOW; k++) {
            const int32_t o = netrecvwindow[p][k];
            if (o && overlaps(pos, size, o, entrysize(o))) return false;
        }
    }
    return true;
}

// Writes a packet body into the ring; its offset, or 0 when the space it
// needs still holds live packets.
int32_t ringstore(const uint8_t* data, int32_t length) {
    int32_t pos = netringpos;
    // An entry is never split across the ring's end: at position 4194300 a 10-byte body would end
    // at 4194312, past 4194304, so it goes to offset 1 and the tail stays unused.
    if (pos < 1 || pos + length + 2 > NETRINGSIZE) pos = 1;
    // Only this one place is tried. On failure netringpos stays put, and a later call can succeed
    // once the packets there are acknowledged or delivered.
    if (!ringspacefree(pos, length + 2)) return 0;
    put16(&netring[pos], length);
    std::memcpy(&netring[pos + 2], data, size_t(length));
    netringpos = pos + length + 2;
    return pos;
}

// Acknowledgements can clear slots out of order, so the base moves over cleared slots and stops at
// the first packet still waiting. With base 5, slots 5 and 6 cleared and 7 live, it becomes 7.
void advanceackbase(int32_t peer) {
    while (netackbase[peer] < netsendseq[peer] && netsendwindow[peer][slot(netackbase[peer])] == 0) netackbase[peer]++;
}

void sendbundle(int32_t peer, int32_t length) {
    SendPeerPacket(netpeerids[peer], netbundlebuf, length, SERVICECHANNEL_BUNDLES);
}

// The peer a user's datagrams come from: the last index below the player
// count with that ID, never the local player; -1 for anyone else.
int32_t peerofuser(uint64_t user) {
    // Empty entries in netpeerids are 0 as well, so a zero ID would otherwise match one of them.
    if (user == 0) return -1;
    const int32_t count = networkplayers < NETMAXPEERS ? networkplayers : NETMAXPEERS;
    for (int32_t p = count - 1; p >= 0; p--) {
        if (netpeerids[p] == user && p != localplayer) return p;
    }
    return -1;
}

int32_t refuse() {
    netrefusedcount++;
    return -1;
}

}  // namespace

int32_t netclockms() { return int32_t(currentmilliseconds()); }

void netinitcrctable() {
    for (int32_t i = 0; i < 256; i++) {
        uint32_t crc = uint32_t(i) << 8;
        // Bits above 15 pile up in the 32-bit value, but the test looks at bit 15 alone and the
        // final cast drops them. Entry 1 comes out as 0x1021.
        for (int32_t k = 0; k < 8; k++) crc = crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1;
        netcrctable[i] = uint16_t(crc);
    }
}

uint16_t netcrc16(const uint8_t* data, int32_t length) {
    // Entry 1 is non-zero in a built table, so a zero there means the table has not been filled
    // yet.
    if (netcrctable[1] == 0) netinitcrctable();
    uint32_t crc = 0;
    for (int32_t i = length - 1; i >= 0; i--) crc = ((crc << 8) ^ netcrctable[((crc >> 8) ^ data[i]) & 0xFF]) & 0xFFFF;
    return uint16_t(crc);
}

uint16_t netbundlecrc(int32_t length) {
    if (length < 0 || length > NETBUNDLEBUFSIZE) return 0;
    return netcrc16(netbundlebuf, length);
}

void netresetstate() {
    netinitcrctable();
    std::memset(netrecvseq, 0, sizeof netrecvseq);
    std::memset(netackbase, 0, sizeof netackbase);
    std::memset(netsendseq, 0, sizeof netsendseq);
    std::memset(netsendwindow, 0, sizeof netsendwindow);
    std::memset(netrecvwindow, 0, sizeof netrecvwindow);
    std::memset(netring, 0, sizeof netring);
    const int32_t now = netclockms();
    // Counting from now makes the first bundle to each peer wait a full interval.
    for (int32_t& t : netlastsend) t = now;
    lasthello = now;
    for (int32_t p = 1; p < NETMAXPEERS; p++) netlasttime[p] = 0;
    networkplayers = 1;
    localplayer = 0;
    std::memset(netpeerids, 0, sizeof netpeerids);
    std::memset(netpeerready, 0, sizeof netpeerready);
    std::memset(netdropped, 0, sizeof netdropped);
    std::memset(netkicked, 0, sizeof netkicked);
    // The next session does its hello exchange again.
    netconnected = 0;
    netrefusedcount = 0;
    netlastsourcepeer = netlastsourceseq = -1;
}

int32_t netinitsession(const uint64_t* ids, int32_t count, uint64_t localid) {
    // The reset has to come first, since it clears the peer IDs and sets the player count and
    // local index that are filled in below.
    netresetstate();
    netlocalid = localid;
    if (count > NETMAXPEERS) count = NETMAXPEERS;
    if (count < 1) count = 1;
    networkplayers = count;
    for (int32_t p = 0; p < count; p++) netpeerids[p] = ids ? ids[p] : 0;
    netallpeers = 0;
    masterplayer = 0;
    // Links the players in index order: a count of 3 gives 0, 1, 2, then -1 as the end.
    for (int32_t p = 0; p < NETMAXPEERS; p++) nextplayer[p] = p + 1 < count ? p + 1 : -1;
    localplayer = 0;
    for (int32_t p = 0; p < count; p++) {
        if (netpeerids[p] == localid) localplayer = p;
    }
    resetinputfifos();
    return 0;
}

int32_t netqueuepacket(int32_t peer, const uint8_t* data, int32_t length) {
    if (networkplayers < 2) return -1;
    if (!validpeer(peer) || !data || length < 1 || length > MAXNETPACKET) return -1;
    // Slots already acknowledged are released first, so they don't count against the limit below.
    advanceackbase(peer);
    // One more packet would take the slot of the oldest one in flight: with base 0, sequence 512
    // maps to slot 0 again.
    if (netsendseq[peer] - netackbase[peer] >= NETWINDOW) {
        debuglogline("[KOVOMP] netqueuepacket: %d packets in flight for player %d, packet held back", int(NETWINDOW),
                     int(peer));
        return -1;
    }
    const int32_t pos = ringstore(data, length);
    if (!pos) {
        debuglogline("[KOVOMP] netqueuepacket: packet ring full, packet for player %d held back", int(peer));
        return -1;
    }
    netsendwindow[peer][slot(netsendseq[peer])] = pos;
    netsendseq[peer]++;
    if (netqueuehook) netqueuehook(peer, data, length);
    // Within 10 ms of the last bundle this sends nothing. The packet stays in the window and goes
    // out with a later flush, so 0 from here means queued, not sent.
    netflushpeer(peer, FLUSHINTERVAL);
    return 0;
}

void netflushpeer(int32_t peer, int32_t interval) {
    if (!validpeer(peer) || netpeerids[peer] == 0) return;
    const int32_t now = netclockms();
    netclock = now;
    int32_t elapsed = since(now, netlastsend[peer]);
    if (elapsed < 0) {
        // The clock went back.
        netlastsend[peer] = now;
        elapsed = 0;
    }
    // Past this point a bundle goes out even with no packets waiting: 40 bytes plus the CRC, which
    // still carries acknowledgements and shows the peer that this side is alive.
    if (elapsed < interval) return;
    netlastsend[peer] = now;

    uint8_t* b = netbundlebuf;
    // The base tells the peer that every sequence below it was delivered; mask bit k reports base
    // + k as held. With base 10 and packet 12 waiting, bit 2 is set and the first mask byte is 4.
    const int32_t base = netrecvseq[peer];
    put32(b + 2, base);
    std::memset(b + 6, 0, 32);
    for (int32_t k = 0; k < NETACKBITS; k++) {
        if (netrecvwindow[peer][slot(base + k)]) b[6 + k / 8] |= uint8_t(1 << (k % 8));
    }
    advanceackbase(peer);
    int32_t offset = NETBUNDLEHEADER;
    // Each flush repeats every packet not yet acknowledged, which is how lost ones are resent.
    // Slots acknowledged out of order are 0 and are skipped, so each packet carries its own
    // sequence number.
    for (int32_t s = netackbase[peer]; s < netsendseq[peer]; s++) {
        const int32_t o = netsendwindow[peer][slot(s)];
        if (!o) continue;
        const int32_t n = get16(&netring[o]);
        if (n <= 0) continue;
        // The length field is 16 bits: the bundle, terminator included, stays
        // within it; the rest goes in a later flush.
        if (offset + 6 + n + 2 > NETMAXBUNDLE) break;
        put16(b + offset, n);
        put32(b + offset + 2, s);
        std::memcpy(b + offset + 6, &netring[o + 2], size_t(n));
        offset += n + 6;
    }
    put16(b + offset, 0);
    const int32_t length = offset + 2;
    // The length must be written before the CRC is taken, because the CRC covers it. It leaves out
    // the CRC's own 2 bytes, hence length + 2 when sending.
    put16(b, length);
    put16(b + length, netbundlecrc(length));
    sendbundle(peer, length + 2);
}

int32_t netnopacket(int32_t* peer) {
    if (peer) *peer = -1;
    netlastsourcepeer = netlastsourceseq = -1;
    return 0;
}

int32_t netreceive(int32_t* peer, uint8_t* buffer) {
    if (ktPlayerCount == 0) return 0;
    if (peer) *peer = -1;
    // Reading arrivals first lets a packet that has just come in be delivered by this call and be
    // acknowledged by the flushes below.
    netpollarrivals();
    // Without a buffer a pending quit is left for a later call rather than lost.
    if (buffer) {
        int32_t found = -1;
        walklist([&](int32_t p) {
            if (!netdropped[p]) return true;
            found = p;
            return false;
        });
        if (found >= 0) {
            // Cleared before returning, so the quit is delivered once.
            netdropped[found] = 0;
            debuglogline("[KOVOMP] fake quit packet for %d", int(found));
            buffer[0] = 0x01, buffer[1] = 0x40, buffer[2] = 0x04;
            if (peer) *peer = found;
            return 3;
        }
    }
    const bool onlyserver = serveronly();
    walklist([&](int32_t p) {
        if (p != localplayer) netflushpeer(p, FLUSHINTERVAL);
        // The walk starts at the server, so stopping after the first step limits a client to the
        // server alone.
        return !onlyserver;
    });
    netlastsourcepeer = netlastsourceseq = -1;
    if (!buffer) return 0;
    int32_t length = 0;
    walklist([&](int32_t p) {
        if (p == localplayer) return !onlyserver;
        // Only the next sequence in line is looked at. If it is missing, later packets already
        // held for this peer wait until it arrives.
        int32_t& entry = netrecvwindow[p][slot(netrecvseq[p])];
        if (!entry) return !onlyserver;
        length = get16(&netring[entry]);
        std::memcpy(buffer, &netring[entry + 2], size_t(length));
        if (peer) *peer = p;
        netlastsourcepeer = p;
        netlastsourceseq = netrecvseq[p];
        // Emptying the entry after the copy releases the ring space and frees the slot for the
        // sequence 512 later.
        entry = 0;
        netrecvseq[p]++;
        // One packet ends the walk, so peers nearer the head of the list are served first and the
        // caller repeats until it gets 0.
        return false;
    });
    return length;
}

void netsendtermination(int32_t reason) {
    debuglogline("[MP] Sending termination packet");
    const uint8_t packet[2] = {0xFE, uint8_t(reason)};
    if (!validpeer(masterplayer)) return;
    int32_t p = nextplayer[masterplayer];
    for (int32_t steps = 0; validpeer(p) && steps < NETMAXPEERS && networkplayers >= 2; steps++) {
        netqueuepacket(p, packet, 2);
        netflushpeer(p, FLUSHINTERVAL);
        p = nextplayer[p];
    }
}

const char* netterminationtext(int32_t reason) {
    if (reason == 2) return "Server quit";
    if (reason == 3) return "Kicked";
    return "";
}

void netchecktimeouts() {
    if (ktPlayerCount == 0) return;
    const int32_t timeout = ktLocalIndex == 0 && ktPresentCount > 1 ? NETSERVERTIMEOUT : NETCLIENTTIMEOUT;
    const int32_t now = netclockms();
    // The server gets no datagrams from itself, so its own time is refreshed here; otherwise it
    // could time itself out and end the game.
    if (isserver() && validpeer(localplayer)) netlasttime[localplayer] = now;
    const int32_t count = networkplayers < NETMAXPEERS ? networkplayers : NETMAXPEERS;
    for (int32_t i = 0; i < count; i++) {
        // A peer not heard from yet has time 0 and cannot time out. A silence of exactly the limit
        // is still accepted.
        if (netlasttime[i] == 0 || netkicked[i] || since(now, netlasttime[i]) <= timeout) continue;
        debuglogline("[KOVOMP] Player#%d is timed out", int(i));
        if (i == masterplayer) {
            exitwithmessage("Server timed out");
            return;
        }
        if (i != localplayer) netkickpeer(i);
    }
}

// Sets flags only: the game learns of the kick from the fake quit packet of the next netreceive
// with a buffer. netkicked stays set until netresetstate, so repeated calls don't produce a second
// quit.
void netkickpeer(int32_t peer) {
    if (networkplayers < 2 || peer < 0 || peer >= networkplayers || !validpeer(peer)) return;
    if (!isserver() || peer == localplayer || netkicked[peer]) return;
    debuglogline("[KOVOMP] actually kicking player #%d", int(peer));
    netdropped[peer] = 1;
    netkicked[peer] = 1;
}

void netdroppeer(int32_t peer) {
    if (validpeer(peer)) netdropped[peer] = 1;
}

int32_t netpollhandshake() {
    // Null arguments take in arrivals and send bundles without consuming packets meant for the
    // game.
    netreceive(nullptr, nullptr);
    const int32_t now = netclockms();
    netclock = now;
    if (isserver()) {
        // The server waits for a hello from every client. A client instead counts as connected
        // when a full bundle from the server arrives, which netarrival records.
        for (int32_t p = 1; p < networkplayers && p < NETMAXPEERS; p++) {
            if (!netpeerready[p]) return 1;
        }
        netconnected = 1;
        return 0;
    }
    if (netconnected) return 0;
    if (!validpeer(masterplayer)) return 1;
    if (since(now, lasthello) < 0) lasthello = now;
    if (since(now, lasthello) >= NETHELLOINTERVAL) {
        lasthello = now;
        // A hello is 7 bytes, namely length, a base of -1 and the marker byte, followed by the
        // CRC, 9 in all. It is repeated every NETHELLOINTERVAL until the server answers.
        put16(netbundlebuf, 7);
        put32(netbundlebuf + 2, -1);
        netbundlebuf[6] = HELLOBYTE;
        put16(netbundlebuf + 7, netbundlecrc(7));
        if (netpeerids[masterplayer]) sendbundle(masterplayer, NETHELLOSIZE);
    }
    return 1;
}

void netclearpeerids() { std::memset(netpeerids, 0, sizeof netpeerids); }

// With all times at 0, no peer can time out until it is heard from again.
void netclearlasttimes() { std::memset(netlasttime, 0, sizeof netlasttime); }

// Works in two passes: the whole datagram is checked first and state changes only afterwards, so a
// refused one leaves no half-applied acknowledgements or packets.
int32_t netarrival(uint64_t sender, const uint8_t* data, int32_t length) {
    const int32_t peer = peerofuser(sender);
    if (peer < 0 || (serveronly() && peer != masterplayer)) return refuse();
    if (!data || length < NETHELLOSIZE) return refuse();
    const int32_t l = get16(data);
    // The length is compared first, because it proves that the 2 CRC bytes at data + l lie inside
    // the datagram.
    if (l + 2 != length || get16(data + l) != netcrc16(data, l)) return refuse();
    int32_t now = netclockms();
    if (now == 0) now = 1;  // 0 means "not heard"
    if (l == 7) {
        if (get32(data + 2) != -1 || data[6] != HELLOBYTE) return refuse();
        netlasttime[peer] = now;
        if (isserver()) netpeerready[peer] = 1;
        return 0;
    }
    // Anything shorter could not hold the header and the terminator that are read below.
    if (l < NETEMPTYBUNDLE) return refuse();
    // Every packet inside the bundle, the terminator exactly at its end.
    for (int32_t pos = NETBUNDLEHEADER;;) {
        if (pos + 2 > l) return refuse();
        const int32_t n = get16(data + pos);
        if (n == 0) {
            if (pos + 2 != l) return refuse();
            break;
        }
        // Leaves room for the terminator. A single 10-byte packet runs from 38 to 54 and the
        // terminator follows, so the length must be 56.
        if (n > MAXNETPACKET || pos + 6 + n > l - 2) return refuse();
        pos += 6 + n;
    }
    // The peer acknowledges only what this machine has sent.
    const int32_t base = get32(data + 2);
    if (base < 0 || base > netsendseq[peer]) return refuse();

    netlasttime[peer] = now;
    if (!isserver() && peer == masterplayer) netconnected = 1;
    // Everything below the base was delivered. A late bundle with an older base makes this loop
    // run zero times.
    for (int32_t s = netackbase[peer]; s < base; s++) netsendwindow[peer][slot(s)] = 0;
    for (int32_t k = 0; k < NETACKBITS; k++) {
        if (!(data[6 + k / 8] & (1 << (k % 8)))) continue;
        const int64_t s = int64_t(base) + k;
        // A sequence below netackbase may share its slot with a newer packet, as 0 does with 512,
        // so clearing it would lose a packet that is still waiting.
        if (s >= netackbase[peer] && s < netsendseq[peer]) netsendwindow[peer][slot(int32_t(s))] = 0;
    }
    for (int32_t pos = NETBUNDLEHEADER;;) {
        const int32_t n = get16(data + pos);
        if (n == 0) break;
        const int32_t seq = get32(data + pos + 2);
        // The sequence can be any 32-bit value, so the difference is taken in 64 bits to keep it
        // from overflowing.
        const int64_t ahead = int64_t(seq) - netrecvseq[peer];
        // Packets already delivered, already held, beyond the window or
        // without ring space are left out; the sender resends what is missing.
        if (ahead >= 0 && ahead < NETWINDOW && netrecvwindow[peer][slot(seq)] == 0) {
            // The body is copied because the caller's datagram buffer is reused for the next read.
            const int32_t o = ringstore(data + pos + 6, n);
            if (o) netrecvwindow[peer][slot(seq)] = o;
        }
        pos += 6 + n;
    }
    return 0;
}

void netpollarrivals() {
    // Sized for the largest bundle plus its 2-byte CRC, 65537 bytes.
    static uint8_t datagram[NETMAXBUNDLE + 2];
    uint64_t sender = 0;
    for (int32_t n; (n = ReadPeerPacket(datagram, int32_t(sizeof datagram), &sender, SERVICECHANNEL_BUNDLES)) > 0;)
        netarrival(sender, datagram, n);
}
