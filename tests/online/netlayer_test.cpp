// The packet layer: the bundle and hello on the wire, the ring and the send
// window that hold packets back rather than overwrite them, in-order
// delivery over a lossy, reordering and duplicating loopback, the arrival
// side's refusals, the hello exchange and the time-outs.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/menuentry.h"
#include "game/gamemain.h"
#include "online/service.h"
#include "tests/online/nettest.h"

namespace {

using namespace nettest;

class NetLayer : public NetTest {};

void put16(std::vector<uint8_t>& b, size_t at, int32_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); }
void put32(std::vector<uint8_t>& b, size_t at, int32_t v) {
    for (int k = 0; k < 4; k++) b[at + size_t(k)] = uint8_t(uint32_t(v) >> (8 * k));
}
int32_t get16(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }

struct item {
    int32_t seq;
    std::vector<uint8_t> bytes;
};

// A bundle as a peer sends it, with its CRC.
std::vector<uint8_t> makebundle(int32_t base, std::vector<item> items, uint32_t mask0 = 0) {
    std::vector<uint8_t> b(NETBUNDLEHEADER, 0);
    put32(b, 2, base);
    put32(b, 6, int32_t(mask0));
    for (const item& it : items) {
        const size_t at = b.size();
        b.resize(at + 6 + it.bytes.size());
        put16(b, at, int32_t(it.bytes.size()));
        put32(b, at + 2, it.seq);
        std::memcpy(&b[at + 6], it.bytes.data(), it.bytes.size());
    }
    b.resize(b.size() + 4, 0);
    const int32_t length = int32_t(b.size()) - 2;
    put16(b, 0, length);
    put16(b, size_t(length), netcrc16(b.data(), length));
    return b;
}

// The datagrams waiting for a user on the bundle channel, taken; only those
// of one size when it is given.
std::vector<std::vector<uint8_t>> takebundles(Endpoints& e, int32_t user, int32_t size = 0) {
    const serviceops_t* running = CurrentServiceOps();
    e.net.install(e.id(user));
    std::vector<std::vector<uint8_t>> out;
    static uint8_t buffer[NETMAXBUNDLE + 2];
    uint64_t sender;
    for (int32_t n; (n = ReadPeerPacket(buffer, sizeof buffer, &sender, SERVICECHANNEL_BUNDLES)) > 0;)
        if (!size || n == size) out.emplace_back(buffer, buffer + n);
    InstallServiceOps(running);
    return out;
}

// This machine alone as player `local` of a session of count players
// (users 100, 101, ...), the packet layer started for it.
void session(int32_t count, int32_t local) {
    uint64_t ids[NETMAXPEERS] = {};
    for (int32_t p = 0; p < count; p++) ids[p] = uint64_t(100 + p);
    ktPlayerCount = count;
    std::memcpy(ktPlayerIDs, ids, sizeof(uint64_t) * size_t(count));
    ktCountPlayers();
    ktLocalIndex = local;
    netinitsession(ids, count, ids[local]);
}

TEST_F(NetLayer, TheBundleCrcIsXmodemOverTheBytesInReverse) {
    std::memcpy(netbundlebuf, "987654321", 9);
    EXPECT_EQ(netbundlecrc(9), 0x31C3);
    EXPECT_EQ(netcrc16(reinterpret_cast<const uint8_t*>("987654321"), 9), 0x31C3);
    EXPECT_EQ(netbundlecrc(0), 0);
}

TEST_F(NetLayer, AnEmptyBundleIsFortyBytesAndTheHelloNine) {
    Endpoints e(2);
    e.become(0);
    fakems += 50;
    netflushpeer(1, 0);
    auto sent = takebundles(e, 1);
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& b = sent[0];
    ASSERT_EQ(b.size(), size_t(NETEMPTYBUNDLE + 2));
    EXPECT_EQ(get16(b, 0), NETEMPTYBUNDLE);
    EXPECT_EQ(get16(b, 38), 0);
    EXPECT_EQ(get16(b, 40), netcrc16(b.data(), 40));
    for (size_t k = 2; k < 38; k++) EXPECT_EQ(b[k], 0) << k;

    // The client's hello, every 250 ms while it waits.
    e.become(1);
    fakems += 300;
    EXPECT_EQ(netpollhandshake(), 1);
    fakems += 100;
    EXPECT_EQ(netpollhandshake(), 1);
    auto hellos = takebundles(e, 0, NETHELLOSIZE);
    ASSERT_EQ(hellos.size(), 1u);
    const std::vector<uint8_t> hello = {7, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xAA};
    ASSERT_EQ(hellos[0].size(), size_t(NETHELLOSIZE));
    EXPECT_TRUE(std::equal(hello.begin(), hello.end(), hellos[0].begin()));
    EXPECT_EQ(get16(hellos[0], 7), netcrc16(hello.data(), 7));
    fakems += 150;
    netpollhandshake();
    EXPECT_EQ(takebundles(e, 0, NETHELLOSIZE).size(), 1u);

    // The server marks the client ready and is connected; the client is once
    // a bundle of the server reaches it.
    e.become(0);
    EXPECT_EQ(netarrival(e.id(1), hellos[0].data(), NETHELLOSIZE), 0);
    EXPECT_EQ(netpeerready[1], 1);
    EXPECT_EQ(netpollhandshake(), 0);
    EXPECT_EQ(netconnected, 1);
    e.become(1);
    EXPECT_EQ(netpollhandshake(), 0);
    EXPECT_EQ(netconnected, 1);
    // The next session does the exchange again.
    netresetstate();
    EXPECT_EQ(netconnected, 0);
}

TEST_F(NetLayer, AloneNothingIsQueued) {
    const uint8_t packet[2] = {4, 1};
    EXPECT_EQ(networkplayers, 1);
    EXPECT_EQ(netqueuepacket(1, packet, 2), -1);
    netsendtermination(2);
    for (int32_t p = 0; p < NETMAXPEERS; p++) EXPECT_EQ(netsendseq[p], 0);
    EXPECT_STREQ(netterminationtext(2), "Server quit");
    EXPECT_STREQ(netterminationtext(3), "Kicked");
    EXPECT_STREQ(netterminationtext(1), "");
}

TEST_F(NetLayer, TheServersTerminationGoesToEveryClient) {
    session(3, 0);
    netsendtermination(3);
    for (int32_t p : {1, 2}) {
        ASSERT_EQ(netsendseq[p], 1) << p;
        const int32_t o = netsendwindow[p][0];
        EXPECT_EQ(netring[o] | netring[o + 1] << 8, 2);
        EXPECT_EQ(netring[o + 2], 0xFE);
        EXPECT_EQ(netring[o + 3], 3);
    }
    EXPECT_EQ(netsendseq[0], 0);
}

TEST_F(NetLayer, TheRingWrapsToOffsetOneAndNeverOverwritesALivePacket) {
    networkplayers = 2;
    const std::vector<uint8_t> packet(20, 7);
    netringpos = NETRINGSIZE - 10;
    ASSERT_EQ(netqueuepacket(1, packet.data(), 20), 0);
    EXPECT_EQ(netsendwindow[1][0], 1);
    EXPECT_EQ(netringpos, 23);
    // The next wrap would land on the packet not yet acknowledged.
    netringpos = NETRINGSIZE - 10;
    EXPECT_EQ(netqueuepacket(1, packet.data(), 20), -1);
    EXPECT_EQ(netsendseq[1], 1);
    // Once it is acknowledged the space is free again.
    netsendwindow[1][0] = 0;
    EXPECT_EQ(netqueuepacket(1, packet.data(), 20), 0);
    EXPECT_EQ(netsendwindow[1][1], 1);
    EXPECT_EQ(netackbase[1], 1);
}

// An entry that ends exactly at the end of the ring is written in place;
// one byte more and it goes to offset 1.
TEST_F(NetLayer, TheRingWrapsOnlyWhenAnEntryWouldPassItsEnd) {
    struct Case {
        int32_t room;  // bytes from the write offset to the ring's end
        int32_t at;
    } cases[] = {{22, NETRINGSIZE - 22}, {21, 1}, {23, NETRINGSIZE - 23}};
    const std::vector<uint8_t> packet(20, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        netresetstate();
        networkplayers = 2;
        netringpos = NETRINGSIZE - c.room;
        ASSERT_EQ(netqueuepacket(1, packet.data(), 20), 0);
        EXPECT_EQ(netsendwindow[1][0], c.at);
        EXPECT_EQ(netringpos, c.at + 22);
    }
}

// A peer's bundle goes out once the flush interval has passed in full.
TEST_F(NetLayer, AFlushWaitsItsWholeInterval) {
    struct Case {
        int32_t elapsed;
        bool sent;
    } cases[] = {{9, false}, {10, true}, {11, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        Endpoints e(2);
        e.become(0);
        fakems += 100;
        netflushpeer(1, 0);
        takebundles(e, 1);
        fakems += c.elapsed;
        netflushpeer(1, 10);
        EXPECT_EQ(takebundles(e, 1).size(), c.sent ? 1u : 0u);
    }
}

TEST_F(NetLayer, FiveHundredAndTwelveInFlightHoldTheNextBack) {
    networkplayers = 2;
    const uint8_t packet[3] = {1, 2, 3};
    for (int32_t k = 0; k < NETWINDOW; k++) ASSERT_EQ(netqueuepacket(1, packet, 3), 0) << k;
    EXPECT_EQ(netqueuepacket(1, packet, 3), -1);
    EXPECT_EQ(netsendseq[1], NETWINDOW);
    netsendwindow[1][0] = 0;
    EXPECT_EQ(netqueuepacket(1, packet, 3), 0);
    EXPECT_EQ(netsendseq[1], NETWINDOW + 1);
    // Bad lengths and peers are refused.
    std::vector<uint8_t> big(MAXNETPACKET + 1, 0);
    EXPECT_EQ(netqueuepacket(2, big.data(), MAXNETPACKET + 1), -1);
    EXPECT_EQ(netqueuepacket(2, packet, 0), -1);
    EXPECT_EQ(netqueuepacket(16, packet, 3), -1);
    EXPECT_EQ(netqueuepacket(2, big.data(), MAXNETPACKET), 0);
}

TEST_F(NetLayer, ALossyReorderingLoopbackDeliversInOrderAndAcknowledgesAll) {
    constexpr int32_t PACKETS = 400;
    Endpoints e(2);
    e.net.setfaults(SERVICECHANNEL_BUNDLES, 1234, 25, 15, 30);
    std::vector<int32_t> received[2];
    int32_t queued[2] = {0, 0};
    bool acked[2] = {false, false};
    for (int32_t round = 0; round < 3000; round++) {
        fakems += 7;
        for (int32_t side = 0; side < 2; side++) {
            e.become(side);
            for (int32_t k = 0; k < 2 && queued[side] < PACKETS; k++) {
                // Packets of different lengths, numbered.
                std::vector<uint8_t> p(size_t(3 + queued[side] % 50), uint8_t(side));
                p[0] = uint8_t(queued[side]), p[1] = uint8_t(queued[side] >> 8);
                ASSERT_EQ(netqueuepacket(1 - side, p.data(), int32_t(p.size())), 0);
                queued[side]++;
            }
            uint8_t buffer[MAXNETPACKET];
            int32_t peer;
            for (int32_t n; (n = netreceive(&peer, buffer)) > 0;) {
                ASSERT_EQ(peer, 1 - side);
                ASSERT_EQ(n, 3 + int32_t(received[side].size()) % 50);
                received[side].push_back(buffer[0] | buffer[1] << 8);
            }
            netflushpeer(1 - side, 10);
            acked[side] = netackbase[1 - side] == PACKETS;
        }
        if (acked[0] && acked[1] && received[0].size() == PACKETS && received[1].size() == PACKETS) break;
    }
    for (int32_t side = 0; side < 2; side++) {
        ASSERT_EQ(received[side].size(), size_t(PACKETS)) << side;
        for (int32_t k = 0; k < PACKETS; k++) ASSERT_EQ(received[side][size_t(k)], k);
        e.become(side);
        EXPECT_EQ(netackbase[1 - side], PACKETS) << "every packet acknowledged";
    }
    EXPECT_GT(e.net.lost(), 40);
    EXPECT_GT(e.net.doubled(), 15);
    EXPECT_GT(e.net.moved(), 25);
}

TEST_F(NetLayer, AGapHoldsBackWhatFollowsUntilItArrives) {
    session(2, 1);
    support::LoopbackNetwork net;
    net.addendpoint(101, "me");
    net.install(101);
    uint8_t buffer[MAXNETPACKET];
    int32_t peer = 9;
    auto arrive = [&](std::vector<item> items) {
        std::vector<uint8_t> b = makebundle(0, std::move(items));
        return netarrival(100, b.data(), int32_t(b.size()));
    };
    ASSERT_EQ(arrive({{1, {11, 12}}, {2, {21}}}), 0);
    EXPECT_EQ(netreceive(&peer, buffer), 0);
    EXPECT_EQ(peer, -1);
    ASSERT_EQ(arrive({{0, {1, 2, 3}}, {1, {99}}}), 0);  // 1 again: the first copy stays
    EXPECT_EQ(netreceive(&peer, buffer), 3);
    EXPECT_EQ(peer, 0);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(netreceive(&peer, buffer), 2);
    EXPECT_EQ(buffer[0], 11);
    EXPECT_EQ(netreceive(&peer, buffer), 1);
    EXPECT_EQ(buffer[0], 21);
    EXPECT_EQ(netreceive(&peer, buffer), 0);
    // Delivered packets are not taken again.
    ASSERT_EQ(arrive({{0, {1, 2, 3}}}), 0);
    EXPECT_EQ(netreceive(&peer, buffer), 0);
    EXPECT_EQ(netrecvseq[0], 3);
    // A gap far ahead is held; the bundle's acknowledgement state says so.
    ASSERT_EQ(arrive({{5, {55}}}), 0);
    fakems += 20;
    netflushpeer(0, 10);
    EXPECT_EQ(netbundlebuf[2], 3);  // receive base
    EXPECT_EQ(netbundlebuf[6], 1 << 2);  // sequence 5 held
}

// The receive window holds the 512 sequences from the receive base on: a
// packet 511 ahead is kept, one 512 ahead (whose slot is the base's) is
// left out and the base's own packet still takes its slot.
TEST_F(NetLayer, ThePacketFiveHundredAndTwelveAheadIsLeftOut) {
    session(2, 1);
    support::LoopbackNetwork net;
    net.addendpoint(101, "me");
    net.install(101);
    auto arrive = [&](std::vector<item> items) {
        std::vector<uint8_t> b = makebundle(0, std::move(items));
        return netarrival(100, b.data(), int32_t(b.size()));
    };
    uint8_t buffer[MAXNETPACKET];
    int32_t peer = -1;
    // Move the receive base off zero first.
    ASSERT_EQ(arrive({{0, {1}}, {1, {2}}, {2, {3}}}), 0);
    for (int32_t k = 0; k < 3; k++) ASSERT_EQ(netreceive(&peer, buffer), 1);
    ASSERT_EQ(netrecvseq[0], 3);
    ASSERT_EQ(arrive({{3 + 511, {51}}, {3 + 512, {52}}}), 0);
    EXPECT_NE(netrecvwindow[0][(3 + 511) % NETWINDOW], 0);
    EXPECT_EQ(netrecvwindow[0][3 % NETWINDOW], 0);
    EXPECT_EQ(netreceive(&peer, buffer), 0);
    ASSERT_EQ(arrive({{3, {33, 34}}}), 0);
    EXPECT_EQ(netreceive(&peer, buffer), 2);
    EXPECT_EQ(buffer[0], 33);
    EXPECT_EQ(netrecvseq[0], 4);
}

TEST_F(NetLayer, TheArrivalSideRefusesMalformedBundlesAndChangesNothing) {
    session(3, 1);
    netallpeers = 0;
    // The client has sent two packets to the server, none acknowledged.
    const uint8_t packet[2] = {1, 0};
    netqueuepacket(0, packet, 2);
    netqueuepacket(0, packet, 2);
    const std::vector<uint8_t> good = makebundle(1, {{0, {5, 6}}});
    struct Case {
        const char* what;
        uint64_t sender;
        std::function<void(std::vector<uint8_t>&)> change;
    };
    auto recrc = [](std::vector<uint8_t>& b) {
        const int32_t l = get16(b, 0);
        put16(b, size_t(l), netcrc16(b.data(), l));
    };
    const Case cases[] = {
        {"datagram longer than its length", 100, [](std::vector<uint8_t>& b) { b.push_back(0); }},
        {"datagram shorter than its length", 100, [](std::vector<uint8_t>& b) { b.pop_back(); }},
        {"damaged CRC", 100, [](std::vector<uint8_t>& b) { b[10] ^= 1; }},
        {"packet past the bundle", 100, [&](std::vector<uint8_t>& b) { put16(b, 38, 200), recrc(b); }},
        {"packet into the terminator", 100, [&](std::vector<uint8_t>& b) { put16(b, 38, 3), recrc(b); }},
        {"terminator before the end", 100, [&](std::vector<uint8_t>& b) { put16(b, 38, 0), recrc(b); }},
        {"receive base past what was sent", 100, [&](std::vector<uint8_t>& b) { put32(b, 2, 3), recrc(b); }},
        {"negative receive base", 100, [&](std::vector<uint8_t>& b) { put32(b, 2, -2), recrc(b); }},
        {"shorter than a bundle", 100, [&](std::vector<uint8_t>& b) {
             b.resize(9);
             put16(b, 0, 7), put32(b, 2, 0), b[6] = 0, recrc(b);
         }},
        {"unknown sender", 999, [](std::vector<uint8_t>&) {}},
        {"this machine's own ID", 101, [](std::vector<uint8_t>&) {}},
        {"another client, heard only through the server", 102, [](std::vector<uint8_t>&) {}},
        {"no sender", 0, [](std::vector<uint8_t>&) {}},
    };
    std::vector<uint8_t> big = makebundle(0, {{0, std::vector<uint8_t>(MAXNETPACKET + 1, 1)}});
    auto state = [] {
        std::vector<uint8_t> s;
        auto add = [&](const void* p, size_t n) {
            const size_t at = s.size();
            s.resize(at + n);
            std::memcpy(s.data() + at, p, n);
        };
        add(netrecvwindow, sizeof netrecvwindow), add(netsendwindow, sizeof netsendwindow);
        add(netlasttime, sizeof netlasttime), add(netrecvseq, sizeof netrecvseq);
        add(&netconnected, sizeof netconnected), add(netpeerready, sizeof netpeerready);
        return s;
    };
    const std::vector<uint8_t> before = state();
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        c.change(b);
        const int32_t refused = netrefusedcount;
        EXPECT_EQ(netarrival(c.sender, b.data(), int32_t(b.size())), -1) << c.what;
        EXPECT_EQ(netrefusedcount, refused + 1) << c.what;
        EXPECT_TRUE(state() == before) << c.what;
    }
    EXPECT_EQ(netarrival(100, big.data(), int32_t(big.size())), -1) << "packet above 32767 bytes";
    EXPECT_TRUE(state() == before);
    // The sound bundle is taken: its packet held, its acknowledgement applied.
    std::vector<uint8_t> b = good;
    EXPECT_EQ(netarrival(100, b.data(), int32_t(b.size())), 0);
    EXPECT_NE(netrecvwindow[0][0], 0);
    EXPECT_EQ(netsendwindow[0][0], 0);
    EXPECT_NE(netsendwindow[0][1], 0);
    EXPECT_EQ(netconnected, 1);
}

TEST_F(NetLayer, SilentPeersTimeOutAfterThreeOrSixSeconds) {
    quittotitle = 1;
    struct Case {
        int32_t local;
        uint64_t start;
        int32_t timeout;
    } cases[] = {{0, 1000, 3000}, {1, 1000, 6000}, {0, 0xFFFFFFFFull - 1500, 3000}, {1, 0xFFFFFFFFull - 100, 6000}};
    auto fresh = [] {
        netresetstate();
        ktLeaveMultiMode();
        resetplayerlist();
    };
    for (const Case& c : cases) {
        fresh();
        fakems = c.start;
        session(2, c.local);
        const int32_t other = 1 - c.local;
        netlasttime[other] = netclockms();
        fakems += uint64_t(c.timeout);
        netchecktimeouts();
        EXPECT_EQ(ktPlayerCount, 2);
        EXPECT_EQ(netkicked[other], 0);
        fakems += 1;
        netchecktimeouts();
        if (c.local == 0) {
            // The server kicks the client, whose quit the game then receives once.
            EXPECT_EQ(netkicked[1], 1) << c.start;
            uint8_t buffer[MAXNETPACKET];
            int32_t peer = -1;
            ASSERT_EQ(netreceive(&peer, buffer), 3);
            EXPECT_EQ(peer, 1);
            EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 3), (std::vector<uint8_t>{1, 0x40, 4}));
            fakems += 10000;
            netchecktimeouts();
            EXPECT_EQ(netdropped[1], 0) << "a kicked peer is not timed out again";
        } else {
            // A silent server ends the game.
            EXPECT_EQ(ktPlayerCount, 0) << c.start;
            char reason[64];
            takequitreason(reason, sizeof reason);
            EXPECT_STREQ(reason, "Server timed out");
        }
    }
    // A peer not heard since the last clear never times out; a client kicks nobody.
    fresh();
    session(3, 1);
    netlasttime[0] = netclockms();
    fakems += 5000;
    netlasttime[2] = 0;
    netchecktimeouts();
    netkickpeer(2);
    EXPECT_EQ(netkicked[2], 0);
    EXPECT_EQ(ktPlayerCount, 3);
    quittotitle = 0;
}

TEST_F(NetLayer, BundlesStayWithinTheirSixteenBitLength) {
    Endpoints e(2);
    e.become(0);
    std::vector<uint8_t> p(30000, 3);
    for (int32_t k = 0; k < 3; k++) {
        p[0] = uint8_t(k);
        ASSERT_EQ(netqueuepacket(1, p.data(), 30000), 0);
    }
    takebundles(e, 1);
    fakems += 20;
    netflushpeer(1, 10);
    auto sent = takebundles(e, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(get16(sent[0], 0), NETBUNDLEHEADER + 2 * 30006 + 2);
    // The peer takes both; the third follows in the next bundle.
    e.become(1);
    ASSERT_EQ(netarrival(e.id(0), sent[0].data(), int32_t(sent[0].size())), 0);
    fakems += 20;
    netflushpeer(0, 10);
    auto acks = takebundles(e, 0);
    e.become(0);
    ASSERT_FALSE(acks.empty());
    ASSERT_EQ(netarrival(e.id(1), acks.back().data(), int32_t(acks.back().size())), 0);
    fakems += 20;
    netflushpeer(1, 10);
    sent = takebundles(e, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(get16(sent[0], 0), NETBUNDLEHEADER + 30006 + 2);
    EXPECT_EQ(sent[0][NETBUNDLEHEADER + 6], 2);
}

}  // namespace
