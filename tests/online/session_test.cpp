// The session protocol: the session from the lobby record, the packet
// dispatcher's refusals by size, key, role and state, and the pre-match
// timing of both sides against a scripted peer with a fake clock.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/menuentry.h"
#include "game/gamemain.h"
#include "online/blocktransfer.h"
#include "online/service.h"
#include "tests/online/nettest.h"

namespace {

using namespace nettest;

// The key that session() sets and that packet() writes by default, so a packet belongs to the
// running session unless a case passes another key.
constexpr uint32_t KEY = 4242;

// Writes the low byte first, whatever the machine's own byte order. A delay of -1 passed as
// uint32_t becomes four bytes of 0xFF.
void put32(uint8_t* p, uint32_t v) {
    for (int k = 0; k < 4; k++) p[k] = uint8_t(v >> (8 * k));
}
// The top byte is widened before the shift, because from 0x80 upwards its shifted value no longer
// fits an int.
uint32_t get32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }

// A session packet: header, then the bytes after it.
std::vector<uint8_t> packet(uint16_t tag, std::vector<uint8_t> body, uint32_t key = KEY) {
    // Bytes 0 to 3 hold the key, 4 and 5 the tag, and the body starts at 6. Offset 4 of a body is
    // therefore byte 10 of the packet.
    std::vector<uint8_t> p(6 + body.size());
    put32(p.data(), key);
    p[4] = uint8_t(tag), p[5] = uint8_t(tag >> 8);
    std::copy(body.begin(), body.end(), p.begin() + 6);
    return p;
}

// Hands a packet straight to the dispatcher, past the network. The dispatcher finds the bytes in
// ktPacketBuffer, so p must fit there; bytes of an earlier, longer packet remain behind it, and
// only the size passed marks the end.
void process(uint64_t sender, const std::vector<uint8_t>& p) {
    std::memcpy(ktPacketBuffer, p.data(), p.size());
    ktProcessPacket(sender, int32_t(p.size()));
}

// What a waiting frame does here: 10 ms pass and the scripted peer acts.
std::function<void()> script;
std::vector<std::string> drawn;
// The clock moves before the script runs, so the script's first call already sees 10 ms gone. The
// waits measure time by this clock and would not reach their limits if it stood still.
void scriptedpump() {
    fakems += 10;
    if (script) script();
}
// A text drawn over many frames in a row is kept once; one that returns after a different text is
// kept again.
void recorddraw(const char* text) {
    if (drawn.empty() || drawn.back() != text) drawn.push_back(text);
}
const ktframeops_t scriptedframes = {scriptedpump, recorddraw};

// Adds to NetTest a network of ten users, 100 to 109, and frames driven by script. Player p of a
// session is user 100 + p. A case sets up its table with session(), lets script play the other
// side during a wait, and reads what was sent with take().
class Session : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        ktSetFrameOps(&scriptedframes);
        script = nullptr;
        drawn.clear();
        quittotitle = 1;
        for (int32_t i = 0; i < 10; i++) net.addendpoint(uint64_t(100 + i), "P" + std::to_string(i));
    }
    void TearDown() override {
        ktSetFrameOps(nullptr);
        // A script holds references to locals of the case that set it, so it must not outlive that
        // case.
        script = nullptr;
        quittotitle = 0;
        ktBlockBusy = 0;
        ktSessionState = KT_IDLE;
        ktReadyMask = 0;
        ktStartDelay = -1;
        ktForceResync = ktResyncSent = 0;
        NetTest::TearDown();
    }
    // A session of count players, this machine at index local.
    void session(int32_t count, int32_t local) {
        // Only the first count slots are written; IDs of a larger earlier session stay beyond the
        // count. The session state, ready mask and start delay are left alone too, so a case that
        // depends on them sets them itself.
        ktPlayerCount = count;
        for (int32_t p = 0; p < count; p++) ktPlayerIDs[p] = uint64_t(100 + p);
        ktCountPlayers();
        ktLocalIndex = local;
        ktSessionKey = KEY;
        net.install(uint64_t(100 + local));
    }
    // Sends a session packet as another user, then goes back to this machine.
    void sendas(int32_t from, int32_t to, const std::vector<uint8_t>& p) {
        // The installed user is the sender the receiver will see, which is why the endpoint is
        // switched for the send. ktLocalIndex does not change, and it names the endpoint to return
        // to.
        net.install(uint64_t(100 + from));
        SendPeerPacket(uint64_t(100 + to), p.data(), int32_t(p.size()), SERVICECHANNEL_SESSION);
        net.install(uint64_t(100 + ktLocalIndex));
    }
    // The session packets waiting for a user, taken.
    std::vector<std::vector<uint8_t>> take(int32_t user) {
        // Reading removes the packets, so a second take gives only what was sent in between. The
        // reads go through ktPacketBuffer and overwrite what it held.
        net.install(uint64_t(100 + user));
        std::vector<std::vector<uint8_t>> out;
        uint64_t sender;
        for (int32_t n; (n = ReadPeerPacket(ktPacketBuffer, KT_PACKETBUFFERSIZE, &sender, SERVICECHANNEL_SESSION)) > 0;)
            out.emplace_back(ktPacketBuffer, ktPacketBuffer + n);
        net.install(uint64_t(100 + ktLocalIndex));
        return out;
    }
    support::LoopbackNetwork net;
};

TEST_F(Session, TheLobbyRecordSetsUpTheSessionOrNone) {
    lobby_info_t info{};
    info.membercount = 3;
    info.sessionkey = 777;
    for (int32_t i = 0; i < 3; i++) info.members[i].userid = uint64_t(100 + i);
    net.install(101);
    ASSERT_EQ(ktEnterMultiMode(&info), 1);
    EXPECT_EQ(ktSessionKey, 777u);
    EXPECT_EQ(ktPlayerCount, 3);
    EXPECT_EQ(ktPresentCount, 3);
    EXPECT_EQ(ktLocalIndex, 1);
    EXPECT_EQ(ktPlayerIDs[2], 102u);
    // Entering fills the table but does not yet set the session running; stamping the players'
    // times does.
    EXPECT_EQ(ktSessionRunning, 0);
    ktStampPlayerTimes();
    EXPECT_EQ(ktSessionRunning, 1);
    // No member is the local user, or there are none: no session.
    net.install(109);
    EXPECT_EQ(ktEnterMultiMode(&info), 0);
    // The session of the first call was still in place, so these values show that a refused record
    // also ends the old session.
    EXPECT_EQ(ktPlayerCount, 0);
    EXPECT_EQ(ktSessionKey, KT_NOSESSION);
    net.install(101);
    // User 101 still stands in members[1], so only the count of 0 can cause the refusal.
    info.membercount = 0;
    EXPECT_EQ(ktEnterMultiMode(&info), 0);
    EXPECT_EQ(ktLocalIndex, -1);
}

TEST_F(Session, PacketsOfTheWrongSizeKeyRoleOrStateAreIgnored) {
    const std::vector<uint8_t> prefs(15, 0x5A);
    // The body of a status: four bytes of start delay, one byte of ready mask, then 240 bytes,
    // which is 16 times the 15 bytes of preferences in a ready packet.
    std::vector<uint8_t> status(245, 0);
    status[4] = 0x06;  // ready mask: players 1 and 2
    // 0x33 differs from the 0x5A of a ready packet, so prefs1 is false after a status whether or
    // not its preferences are stored.
    std::memset(status.data() + 5, 0x33, 240);
    auto withdelay = [&](int32_t delay) {
        std::vector<uint8_t> s = status;
        put32(s.data(), uint32_t(delay));
        return packet(KT_PREMATCH, s);
    };
    // The last three fields are what must hold after the packet; 0, -1 and false mean it was
    // ignored, since the loop resets the values to these. Player 1 gives mask 0x02, bit 1. State 2
    // is the pre-match. An accepted delay is held between 0 and 3000: 10000 becomes 3000 and -7
    // becomes 0.
    struct Case {
        const char* what;
        int32_t count, local, state;
        uint64_t sender;
        std::vector<uint8_t> p;
        uint8_t mask;
        int32_t delay;
        bool prefs1;
    } cases[] = {
        {"ready from a client", 3, 0, 2, 101, packet(KT_READY, prefs), 0x02, -1, true},
        {"ready from the server's own index", 3, 0, 2, 100, packet(KT_READY, prefs), 0, -1, false},
        {"ready from a stranger", 3, 0, 2, 555, packet(KT_READY, prefs), 0, -1, false},
        {"ready on a client", 3, 1, 2, 102, packet(KT_READY, prefs), 0, -1, false},
        {"ready one byte short", 3, 0, 2, 101, packet(KT_READY, std::vector<uint8_t>(14, 1)), 0, -1, false},
        {"ready of another session", 3, 0, 2, 101, packet(KT_READY, prefs, KEY + 1), 0, -1, false},
        {"ready from index 8", 10, 0, 2, 108, packet(KT_READY, prefs), 0, -1, false},
        {"status from the server", 3, 1, 2, 100, withdelay(1200), 0x06, 1200, false},
        {"status too long", 3, 1, 2, 100, [&] {
             auto p = withdelay(1200);
             p.push_back(0);
             return p;
         }(), 0, -1, false},
        {"status outside the pre-match", 3, 1, 0, 100, withdelay(1200), 0, -1, false},
        {"status from a client", 3, 1, 2, 102, withdelay(1200), 0, -1, false},
        {"status on the server", 3, 0, 2, 100, withdelay(1200), 0, -1, false},
        {"start delay above the server's", 3, 1, 2, 100, withdelay(10000), 0x06, 3000, false},
        {"negative start delay", 3, 1, 2, 100, withdelay(-7), 0x06, 0, false},
        {"header only", 3, 1, 2, 100, {0, 0, 0}, 0, -1, false},
    };
    for (const Case& c : cases) {
        session(c.count, c.local);
        ktSessionState = c.state;
        ktReadyMask = 0;
        ktStartDelay = -1;
        std::memset(ktPlayerPrefs, 0, sizeof ktPlayerPrefs);
        process(c.sender, c.p);
        EXPECT_EQ(ktReadyMask, c.mask) << c.what;
        EXPECT_EQ(ktStartDelay, c.delay) << c.what;
        EXPECT_EQ(ktPlayerPrefs[1].bytes[0] == 0x5A, c.prefs1) << c.what;
    }
    // Index 8 has no bit, but its preferences are kept.
    session(10, 0);
    // This runs in the last row's state 2. The mask travels as one byte, so it ends at index 7;
    // bit 8 would be 256.
    process(108, packet(KT_READY, prefs));
    EXPECT_EQ(ktReadyMask, 0);
    EXPECT_EQ(ktPlayerPrefs[8].bytes[0], 0x5A);
}

TEST_F(Session, NotificationsFollowTheSendersRole) {
    // Each code works in one direction only: 1 makes a client force a sync when the server sends
    // it, and 0 is noted by the server when a client sends it.
    struct Case {
        const char* what;
        int32_t local;
        uint64_t sender;
        uint32_t code;
        uint8_t force, resync;
    } cases[] = {
        {"forcesync from the server", 1, 100, 1, 1, 0},
        {"forcesync from a client", 1, 102, 1, 0, 0},
        {"out-of-sync on the server", 0, 101, 0, 0, 1},
        {"out-of-sync on a client", 1, 102, 0, 0, 0},
        {"notification from a stranger", 0, 555, 0, 0, 0},
        {"unknown code", 0, 101, 9, 0, 0},
    };
    for (const Case& c : cases) {
        session(3, c.local);
        ktForceResync = ktResyncSent = 0;
        std::vector<uint8_t> body(4);
        put32(body.data(), c.code);
        process(c.sender, packet(KT_NOTIFY, body));
        EXPECT_EQ(ktForceResync, c.force) << c.what;
        EXPECT_EQ(ktResyncSent, c.resync) << c.what;
    }
    // The flags clear together at the next tic.
    ktForceResync = ktResyncSent = 1;
    ktClearForceResync();
    EXPECT_EQ(ktForceResync + ktResyncSent, 0);
    // A block status with no transfer running gets no chunks.
    session(2, 0);
    ktBlockBusy = 0;
    process(101, packet(KT_BLOCKSTATUS, std::vector<uint8_t>(8, 0)));
    // An answer would have gone to the sender, user 101, so that is the queue to look in.
    EXPECT_TRUE(take(1).empty());
}

// The server's wait: its client reports ready after readyat ms.
TEST_F(Session, TheMatchStartsAsLongAfterAllReadyAsTheWaitTookAtMostThreeSeconds) {
    // after is the time from the ready report to the start: as long as the wait had lasted, but no
    // more than 3000 ms. A report at 400 starts the match at about 800, one at 10000 at about
    // 13000, and 2990 lies just under the limit.
    struct Case {
        double readyat, after;
    } cases[] = {{400, 400}, {10000, 3000}, {2990, 2990}};
    for (const Case& c : cases) {
        session(2, 0);
        const double start = ktClock();
        bool sent = false;
        script = [&] {
            // The script runs in every frame of the wait; sent keeps the report to the first frame
            // at or after readyat.
            if (!sent && ktClock() >= start + c.readyat) {
                sendas(1, 0, packet(KT_READY, std::vector<uint8_t>(15, 1)));
                sent = true;
            }
        };
        drawn.clear();
        ktWaitForClients(0);
        const double end = ktClock();
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), "All ready"), drawn.end()) << c.readyat;
        std::vector<std::vector<uint8_t>> got = take(1);
        ASSERT_FALSE(got.empty());
        // The server sends its status repeatedly, and the last one carries the final delay and
        // mask.
        const std::vector<uint8_t>& last = got.back();
        ASSERT_EQ(last.size(), size_t(KT_PREMATCHSIZE));
        const int32_t delay = int32_t(get32(last.data() + 6));
        // The report is noticed in steps of one 10 ms frame, so the delay may be off by that much.
        EXPECT_NEAR(delay, c.after, 10.0) << c.readyat;
        // Only the client's bit 1 is set; the server does not mark itself as ready.
        EXPECT_EQ(last[10], 0x02);
        // The server itself starts at the same moment.
        EXPECT_NEAR(end - (start + c.readyat), c.after, 25.0) << c.readyat;
        EXPECT_EQ(ktSessionState, KT_IDLE);
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), "Waiting for players: 0 of 1"), drawn.end());
    }
}

TEST_F(Session, AClientResendsReadyUntilSeenAndCountsDownTheServersDelay) {
    session(2, 1);
    const double start = ktClock();
    double gotstart = -1;
    script = [&] {
        const double now = ktClock();
        // The window is as wide as one frame's 10 ms, so this status goes out once.
        if (now >= start + 2500 && now < start + 2510) {
            // The server's status shows the client ready, no start yet.
            std::vector<uint8_t> s(245, 0);
            put32(s.data(), uint32_t(-1));
            s[4] = 0x02;
            sendas(0, 1, packet(KT_PREMATCH, s));
        }
        // gotstart stops a second start message and also marks the moment from which the countdown
        // is measured.
        if (now >= start + 4000 && gotstart < 0) {
            std::vector<uint8_t> s(245, 0);
            put32(s.data(), 1500);
            s[4] = 0x02;
            sendas(0, 1, packet(KT_PREMATCH, s));
            gotstart = now;
        }
    };
    ktWaitForServer(0);
    const double end = ktClock();
    // Ready at 10 ms, then once a second until the status showed it.
    std::vector<std::vector<uint8_t>> got = take(0);
    // Sends fall at about 10, 1010 and 2010 ms; the status at 2500 shows the client's bit, so the
    // one due at about 3010 does not happen.
    EXPECT_EQ(got.size(), 3u);
    for (const auto& p : got) {
        ASSERT_EQ(p.size(), size_t(KT_READYSIZE));
        EXPECT_EQ(p[4], KT_READY);
    }
    EXPECT_NEAR(end - gotstart, 1500, 15);
    // The player count appears once a status has arrived. The countdown shows whole seconds left,
    // so 1500 ms begins at 1 and ends at 0.
    const std::vector<std::string> expect = {"Waiting for server response...\n", "Waiting for players: 1 of 1",
                                             "Starting in 1...", "Starting in 0..."};
    std::vector<std::string> shown;
    for (const std::string& d : drawn)
        if (shown.empty() || shown.back() != d) shown.push_back(d);
    EXPECT_EQ(shown, expect);
}

TEST_F(Session, BothSidesGiveUpAfterThirtySeconds) {
    struct Case {
        const char* what;
        int32_t count, local;
        void (*wait)();
        const char* reason;
    } cases[] = {
        {"client without a server", 2, 1, ktPrematch, "Server is not responding"},
        {"server without ready clients", 3, 0, ktPrematch, "Players are not ready\n"},
        {"server whose clients have left", 1, 0, ktPrematch, "Server is not responding"},
    };
    for (const Case& c : cases) {
        session(c.count, c.local);
        // A count of 1 only marks this row; the table then gets two slots with one of them empty.
        if (c.count == 1) {
            // Two slots, the client's empty: the server waits as a client would.
            ktPlayerCount = 2;
            ktPlayerIDs[1] = 0;
            // The slot was emptied by hand, so the present count must be taken again before the
            // wait starts.
            ktCountPlayers();
        }
        const double start = ktClock();
        // No script is set, so frames only move the clock and no peer ever answers; the wait can
        // end only at its limit.
        c.wait();
        EXPECT_NEAR(ktClock() - start, 30000, 15) << c.what;
        char reason[64];
        // The reason is taken in every row, before the next wait can set another.
        takequitreason(reason, sizeof reason);
        EXPECT_STREQ(reason, c.reason) << c.what;
        EXPECT_EQ(ktSessionState, KT_IDLE) << c.what;
        // Giving up also ends the session, so each row has to set up its own.
        EXPECT_EQ(ktPlayerCount, 0) << c.what;
    }
}

}  // namespace
