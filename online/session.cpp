// The session protocol and the pre-match; see session.h.
#include "online/session.h"

#include <cstdlib>
#include <cstring>

#include "game/gamemain.h"
#include "game/levelsetup.h"
#include "game/settings.h"
#include "game/tics.h"
#include "online/blocktransfer.h"
#include "online/netlayer.h"
#include "online/service.h"
#include "online/snapshot.h"
#include "platform/clock.h"
#include "platform/crc.h"
#include "platform/events.h"
#include "platform/util.h"

// Brings the players of a lobby to a common level start. ktEnterMultiMode fills the player table
// from the lobby record, and ktPrematch then runs one of two waits: clients send ready packets to
// player 0, which collects them in ktReadyMask and answers with a start delay. Both waits loop
// over ktPumpFrame, and the packets it reads reach ktProcessPacket, which changes the mask, delay
// and preferences that the loops test. ktSessionState decides whether a status packet is accepted,
// so it must be set before pumping. With a snapshot, the server's game state is transferred before
// the handshake and loaded after it.
uint32_t ktSessionKey = KT_NOSESSION;
player_prefs_t ktPlayerPrefs[KT_MAXPLAYERS];
// Bit i stands for player i. The server builds it from ready packets; a client holds the copy from
// the last status packet.
uint8_t ktReadyMask;
int32_t ktStartDelay = -1;
int32_t ktSessionState;
char ktStatusText[100];
uint8_t ktSessionRunning;
uint8_t ktForceResync;
// Keeps repeated out-of-sync notices from taking a new snapshot each time, until
// ktClearForceResync resets it.
uint8_t ktResyncSent;
double ktPlayerTimes[KT_MAXPLAYERS];
kt_blockstatus_t ktBlockStatus[KT_MAXPLAYERS];
// Holds one packet at a time: ktPollPackets overwrites it with each read, so nothing may keep a
// pointer into it.
uint8_t ktPacketBuffer[KT_PACKETBUFFERSIZE];
player_prefs_t ktLocalPrefs;

namespace {

constexpr double READYRESEND = 1000, STATUSRESEND = 2000;
// Lies far enough in the past that the first resend test passes at once instead of after a full
// interval.
constexpr double NEVER = -999999;

// Packet numbers are little-endian and put together byte by byte, so neither alignment nor the
// machine's byte order matters. Bytes 01 02 00 00 give 513.
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}
void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }

// Four key bytes and two tag bytes make the 6-byte header, so every packet body starts at offset
// 6.
void putheader(uint8_t* p, uint16_t tag) {
    put32(p, ktSessionKey);
    put16(p + 4, tag);
}

uint32_t crc(const void* data, size_t size) {
    crc32maketable();
    return crc32buffer(data, size);
}

// The name goes into log lines through %s, so a user without one becomes an empty string instead
// of null.
const char* sendername(uint64_t sender) {
    const char* name = GetUserDisplayName(sender);
    return name ? name : "";
}

void gamepump() {
    pumpevents();
    receivegamepackets();
}

// The screen size is 0 only while drawing and is put back afterwards, so the player's setting
// survives. Empty text is passed as null.
void loadingscreen(const char* text) {
    const int32_t size = gamesettings.ScreenSize;
    gamesettings.ScreenSize = 0;
    drawloadingscreen(text && text[0] ? text : nullptr);
    updateviewwindow();
    gamesettings.ScreenSize = size;
}

const ktframeops_t gameframeops = {gamepump, loadingscreen};
const ktframeops_t* frameops = &gameframeops;

// Bit i of the ready mask; indices 8 and above have none.
uint8_t readybit(int32_t index) { return index >= 0 && index < 8 ? uint8_t(1u << index) : 0; }

// The size a packet of the tag must have; -1 for a chunk (checked by its
// merge) or an unknown tag.
int32_t packetsize(uint16_t tag) {
    // Apart from the bare headers: ready is 6 + 15 = 21 bytes, status 6 + 4 + 1 + 240 = 251, block
    // status 6 + 4 + 4 = 14 and notify 6 + 4 = 10.
    switch (tag) {
    case KT_PING: return KT_HEADERSIZE;
    case KT_READY: return KT_READYSIZE;
    case KT_PREMATCH: return KT_PREMATCHSIZE;
    case KT_BLOCKSTATUS: return KT_BLOCKSTATUSSIZE;
    case KT_NOTIFY: return KT_NOTIFYSIZE;
    case KT_QUIT: return KT_HEADERSIZE;
    default: return -1;
    }
}

// Goes to player 0, the server. It carries the preferences each time, so a repeat replaces a lost
// packet completely.
void sendready() {
    uint8_t packet[KT_READYSIZE];
    putheader(packet, KT_READY);
    std::memcpy(packet + 6, ktLocalPrefs.bytes, KT_PREFSSIZE);
    ktSendPacket(0, packet, KT_READYSIZE);
}

// The status packet to every present client (the server does not send it
// to itself: processed late, it would take back ready bits that came in
// meanwhile).
void sendstatus() {
    uint8_t packet[KT_PREMATCHSIZE];
    ktMakePrematchStatus(packet);
    for (int32_t p = ktNextPlayer(0); p >= 0; p = ktNextPlayer(p)) {
        if (p != ktLocalIndex) ktSendPacket(p, packet, KT_PREMATCHSIZE);
    }
}

// Code 0 reports a lost sync and is acted on by the server alone; code 1 orders a resync and
// counts only when it comes from player 0.
void processnotification(int32_t index, uint32_t code) {
    if (code == 0) {
        debuglogline("[KOVOMP] ktProcessNotification: got out-of-sync from %d", int(index));
        // Only the server answers with its game state.
        if (ktLocalIndex != 0) return;
        if (!ktResyncSent) {
            ktTakeSnapshot();
            // Each client would get it through the service, which carries
            // no game state of its own; the resync counts as sent.
            ktResyncSent = 1;
        }
    } else if (code == 1) {
        if (index == 0) {
            debuglogline("[KOVOMP] ktProcessNotification: performing force resync");
            ktForceResync = 1;
        } else {
            debuglogline("[KOVOMP] ktProcessNotification: forcesync command from non-server");
        }
    } else {
        debuglogline("[KOVOMP] ktProcessNotification: unknown notification code: %d", int(code));
    }
}

}  // namespace

double ktClock() { return elapsedms(); }

void ktSetFrameOps(const ktframeops_t* ops) { frameops = ops ? ops : &gameframeops; }

int32_t ktEnterMultiMode(const lobby_info_t* info) {
    std::memset(ktPlayerPrefs, 0, sizeof ktPlayerPrefs);
    int32_t count = info ? info->membercount : 0;
    // Held to the member array's size before the record is read, since membercount comes from the
    // record itself.
    if (count > LOBBY_MAXMEMBERS) count = LOBBY_MAXMEMBERS;
    const uint64_t local = GetLocalUserID();
    int32_t found = -1;
    if (count > 0) {
        for (int32_t i = 0; i < count; i++) {
            // The position in the member list becomes the player index, so the first member is
            // player 0 and thereby the server. If an id appears twice, the last position wins.
            if (info->members[i].userid == local) found = i;
        }
    }
    ktSessionRunning = 0;
    if (count <= 0 || found < 0) {
        debuglogline("[KOVOMP] ktEnterMultiMode: wrong playerIDs array");
        // No half-made session is left behind.
        ktLeaveMultiMode();
        return 0;
    }
    ktSessionKey = info->sessionkey;
    ktPlayerCount = count;
    // Cleared first, so places past the new count hold id 0, which ktSendPacket takes as an empty
    // place.
    std::memset(ktPlayerIDs, 0, sizeof ktPlayerIDs);
    for (int32_t i = 0; i < count; i++) ktPlayerIDs[i] = info->members[i].userid;
    // Counts from the id table, so it has to follow the loop that fills it.
    ktCountPlayers();
    ktForceResync = 0;
    ktLocalIndex = found;
    return 1;
}

void ktLeaveMultiMode() {
    ktSessionRunning = 0;
    ktSessionKey = KT_NOSESSION;
    // ktPrematch reads a count of 0 as "no session": it returns at once on entry and skips the
    // time stamps after a failed wait.
    ktPlayerCount = 0;
    std::memset(ktPlayerIDs, 0, sizeof ktPlayerIDs);
    ktPresentCount = 0;
    ktLocalIndex = -1;
}

void ktStampPlayerTimes() {
    const double now = ktClock();
    // Player 0 is stamped separately because the loop starts with the player after 0.
    ktPlayerTimes[0] = now;
    for (int32_t p = ktNextPlayer(0); p >= 0; p = ktNextPlayer(p)) ktPlayerTimes[p] = now;
    ktSessionRunning = 1;
}

void ktStopSession() { ktSessionRunning = 0; }

void ktClearForceResync() {
    // Without a forced resync nothing is cleared, so ktResyncSent alone stays set.
    if (ktForceResync) ktForceResync = ktResyncSent = 0;
}

int32_t ktCountBits(uint32_t mask) { return __builtin_popcount(mask); }

int32_t ktSendPacket(int32_t player, const uint8_t* data, int32_t length) {
    // The range test comes first because it guards the table lookup beside it.
    if (player < 0 || player >= KT_MAXPLAYERS || ktPlayerIDs[player] == 0) return 0;
    return SendPeerPacket(ktPlayerIDs[player], data, length, SERVICECHANNEL_SESSION);
}

void ktMakePrematchStatus(uint8_t out[KT_PREMATCHSIZE]) {
    std::memset(out, 0, KT_PREMATCHSIZE);
    putheader(out, KT_PREMATCH);
    // Start delay -1 tells clients to keep waiting. ktWaitForClients overwrites these four bytes
    // once everyone is ready.
    put32(out + 6, uint32_t(-1));
    out[10] = ktReadyMask;
    std::memcpy(out + 11, ktPlayerPrefs, sizeof ktPlayerPrefs);
}

void ktProcessPacket(uint64_t sender, int32_t length) {
    const uint8_t* b = ktPacketBuffer;
    // Checked before anything is read, since the key and tag take up the first six bytes. The
    // buffer may still hold bytes of an earlier, longer packet.
    if (length < KT_HEADERSIZE || length > KT_PACKETBUFFERSIZE) {
        debuglogline("[KOVOMP] ktProcessPacket: packet of %d bytes refused", int(length));
        return;
    }
    // A packet of another session is dropped without a log line, before its tag or sender is
    // looked at.
    if (get32(b) != ktSessionKey) return;
    const uint16_t tag = get16(b + 4);
    const int32_t size = packetsize(tag);
    // The exact size is what lets the cases below read at fixed offsets without further checks.
    // Chunks and unknown tags have size -1 and pass.
    if (size >= 0 && length != size) {
        debuglogline("[KOVOMP] ktProcessPacket: packet with tag %d of %d bytes refused", int(tag), int(length));
        return;
    }
    const char* name = sendername(sender);
    const int32_t index = ktFindPlayer(sender);
    switch (tag) {
    case KT_PING: debuglogline("[KOVOMP] ktProcessPacket: ping request from %s", name); break;
    case KT_READY:
        debuglogline("[KOVOMP] ktProcessPacket: got ready packet from %s", name);
        // Ready packets are the server's to take.
        if (index < 1 || ktLocalIndex != 0) {
            debuglogline("[KOVOMP] ktProcessPacket: invalid user index");
            break;
        }
        // A repeated ready packet overwrites the same entry and sets the same bit, so resending
        // doesn't change the count.
        std::memcpy(ktPlayerPrefs[index].bytes, b + 6, KT_PREFSSIZE);
        ktReadyMask |= readybit(index);
        break;
    case KT_PREMATCH: {
        debuglogline("[KOVOMP] ktProcessPacket: got prematch status packet from %s", name);
        if (ktSessionState != KT_PREMATCHING) {
            debuglogline("[KOVOMP] ktProcessPacket: not in PREMATCH state");
            break;
        }
        // Only a client takes the server's status.
        if (index != 0 || ktLocalIndex == 0) {
            debuglogline("[KOVOMP] ktProcessPacket: got prematch packet from non-server");
            break;
        }
        // The mask is replaced, not merged, so the client sees exactly what the server has
        // recorded, including whether its own ready arrived.
        ktReadyMask = b[10];
        std::memcpy(ktPlayerPrefs, b + 11, sizeof ktPlayerPrefs);
        // The server waits 0 to 3000 ms; anything else is held to that.
        const int32_t delay = int32_t(get32(b + 6));
        // -1 stays "not yet", -5 becomes 0 and 5000 becomes 3000. Any result of 0 or more ends the
        // wait in ktWaitForServer.
        ktStartDelay = delay == -1 ? -1 : delay < 0 ? 0 : delay > KT_MAXSTARTDELAY ? KT_MAXSTARTDELAY : delay;
        break;
    }
    case KT_CHUNK:
        debuglogline("[KOVOMP] ktProcessPacket: got block chunk from %s", name);
        if (index != 0 || ktLocalIndex == 0) {
            debuglogline("[KOVOMP] ktProcessPacket: got block chunk packet from non-server");
            break;
        }
        // The length goes along because no size was checked for this tag above.
        ktMergeChunk(b, length);
        break;
    case KT_BLOCKSTATUS:
        debuglogline("[KOVOMP] ktProcessPacket: got block status from %s", name);
        if (index < 1) {
            debuglogline("[KOVOMP] ktProcessPacket: got block status from unknown user");
            break;
        }
        if (!ktBlockBusy || ktLocalIndex != 0) {
            debuglogline("[KOVOMP] ktProcessPacket: no transmission in progress");
            break;
        }
        // Stored before the next chunk is sent, so the player's latest answer is in place by then.
        // Each status asks for one ktSendNextChunk call, so the client's answers pace the upload.
        ktBlockStatus[index] = {get32(b), get16(b + 4), get32(b + 6), get32(b + 10)};
        ktSendNextChunk(index);
        break;
    case KT_NOTIFY:
        debuglogline("[KOVOMP] ktProcessPacket: got notification from %s", name);
        if (!ktIsPlayerPresent(index)) {
            debuglogline("[KOVOMP] ktProcessPacket: notification from unknown client");
            break;
        }
        processnotification(index, get32(b + 6));
        break;
    case KT_QUIT:
        debuglogline("[KOVOMP] ktProcessPacket: got quit packet from %s", name);
        // A quit is only logged here; the player table stays as it is.
        if (!ktIsPlayerPresent(index)) debuglogline("[KOVOMP] ktProcessPacket: got quit packet from unknow client");
        break;
    default: debuglogline("[KOVOMP] got packet with unknown tag %d from %s", int(tag), name); break;
    }
}

void ktPollPackets() {
    uint64_t sender = 0;
    // Each packet is handled before the next read reuses the buffer. A result of 0 means the
    // channel is empty and ends the loop.
    for (int32_t n; (n = ReadPeerPacket(ktPacketBuffer, KT_PACKETBUFFERSIZE, &sender, SERVICECHANNEL_SESSION)) > 0;)
        ktProcessPacket(sender, n);
}

void ktApplyPlayerPrefs() {
    // Changes no preference: it logs a checksum of the whole table, which can be compared between
    // machines.
    debuglogline("[KOVOMP] ktApplyPlayerPrefs: player prefs crc32 = %u", unsigned(crc(ktPlayerPrefs, sizeof ktPlayerPrefs)));
}

void ktPumpFrame() {
    // Cleared on every waiting frame, so a long wait isn't taken for a player's silence.
    netclearlasttimes();
    frameops->pump();
    ktPollPackets();
    frameops->draw(ktStatusText);
}

void ktDrawStatus(const char* text) { frameops->draw(text); }

void ktPrematch() {
    if (ktPlayerCount < 1) return;
    // The session counts as not running during the wait. ktStampPlayerTimes turns it on again with
    // fresh times, so the wait isn't included in them.
    ktSessionRunning = 0;
    if (ktLocalIndex != 0 || ktPresentCount < 2)
        ktWaitForServer(0);
    else
        ktWaitForClients(0);
    // A wait that gave up has left the session.
    if (ktPlayerCount > 0) ktStampPlayerTimes();
}

void ktWaitForServer(int32_t withBlock) {
    // Any nonzero value downloads a block, but only 1 treats it as a game state to be checked here
    // and loaded later.
    if (withBlock) {
        ktBlockMask = 0;
        ktBlockSize = 0;
        ktBlockBusy = 1;
        ktSessionState = KT_BLOCKDOWNLOAD;
        if (ktReceiveBlock() != 0) {
            ktSessionState = KT_IDLE;
            exitwithmessage("Server is not responding");
            return;
        }
        debuglogline("[KOVOMP] ktWaitForServer: block download finished, crc32 = %u",
                     unsigned(crc(ktBlockBuffer, ktBlockSize)));
        if (withBlock == 1) {
            char reason[96] = "";
            // Checked before the first ready packet goes out, so a client with an unusable state
            // never reports itself ready. Unpacking comes first because the check reads the
            // unpacked image.
            if (ktUnpackSnapshotData(ktBlockBuffer, int32_t(ktBlockSize)) != 0 ||
                ktCheckSnapshot(ktSnapshotImage, reason, sizeof reason) != 0) {
                debuglogline("[KOVOMP] ktWaitForServer: the server's game state is refused (%s)",
                             reason[0] ? reason : "not an image");
                ktSessionState = KT_IDLE;
                exitwithmessage("Bad game state from the server");
                return;
            }
        }
    }
    // A delay left from an earlier start would end the loop on its first pass, and an old ready
    // bit would hold back the ready packet.
    ktStartDelay = -1;
    ktReadyMask = 0;
    double lastready = NEVER;
    ktSessionState = KT_PREMATCHING;
    debuglogline("[KOVOMP] ktWaitForServer is starting");
    const double start = ktClock();
    for (;;) {
        const uint8_t mine = readybit(ktLocalIndex);
        // The server has no ready bit, so the total is one less than the player count: with 4
        // players and 2 bits set the text is "2 of 3".
        if (mine && (ktReadyMask & mine))
            std::snprintf(ktStatusText, sizeof ktStatusText, "Waiting for players: %d of %d", int(ktCountBits(ktReadyMask)),
                          int(ktPlayerCount - 1));
        else
            std::snprintf(ktStatusText, sizeof ktStatusText, "Waiting for server response...\n");
        ktPumpFrame();
        const double now = ktClock();
        // Repeats about once a second until a status packet shows this player's own bit; that bit
        // is the server's receipt.
        if (!(ktReadyMask & mine) && now > lastready + READYRESEND) {
            debuglogline("[KOVOMP] ktWaitForServer: resending ready");
            sendready();
            lastready = now;
        }
        // Tested before the timeout, so a start that arrives in the last frame still counts.
        if (ktStartDelay >= 0) break;
        if (now >= start + KT_PREMATCHTIMEOUT) {
            ktSessionState = KT_IDLE;
            debuglogline("[KOVOMP] ktWaitForServer: server is not responding");
            exitwithmessage("Server is not responding");
            return;
        }
    }
    ktSessionState = KT_STARTING;
    debuglogline("[KOVOMP] ktWaitForServer: waiting for game, starting in %g sec", double(ktStartDelay) / 1000);
    if (withBlock == 1) {
        // Loaded only now that the start is certain; until here the running game state is
        // untouched by the download.
        if (ktLoadSnapshot() != 0) {
            ktSessionState = KT_IDLE;
            exitwithmessage("Bad game state from the server");
            return;
        }
        debuglogline("[KOVOMP] ktWaitForServer: snapshot restored");
    }
    ktApplyPlayerPrefs();
    // Done before the countdown, whose frames go on reading game packets, so input arriving during
    // it isn't wiped.
    resetinputfifos();
    // The delay counts from here, after the snapshot has been loaded.
    const double t0 = ktClock();
    for (double now = t0; now < t0 + ktStartDelay; now = ktClock()) {
        std::snprintf(ktStatusText, sizeof ktStatusText, "Starting in %d...", int((t0 + 0.5 + ktStartDelay - now) / 1000));
        ktPumpFrame();
    }
    debuglogline("[KOVOMP] ktWaitForServer: waiting done");
    ktSessionState = KT_IDLE;
}

void ktWaitForClients(int32_t withSnapshot) {
    if (withSnapshot == 1) {
        // The image is taken now: it is the state the clients start from.
        ktTakeSnapshot();
        if (uint8_t* packed = ktPackSnapshot()) {
            // The packed data begins with its own size in four bytes, so the data sent and
            // checksummed starts at offset 4. The buffer belongs to this function and is freed
            // once the upload has begun.
            const int32_t size = int32_t(get32(packed));
            debuglogline("[KOVOMP] ktWaitForClients: snapshot taken, crc32 = %u", unsigned(crc(packed + 4, size_t(size))));
            // Answers from an earlier transfer are dropped before the new one starts.
            ktResetChunkAnswers();
            ktBeginBlockUpload(packed + 4, size);
            std::free(packed);
        }
    }
    uint8_t expected = 0;
    // Only present clients are expected: players 1, 2 and 3 give 2 + 4 + 8 = 14. The server is
    // left out because the loop starts after player 0.
    for (int32_t p = ktNextPlayer(0); p >= 0; p = ktNextPlayer(p)) expected |= readybit(p);
    // A ready that came before this point is lost, but its client repeats it until a status packet
    // confirms it.
    ktReadyMask = 0;
    double laststatus = NEVER;
    ktSessionState = KT_PREMATCHING;
    debuglogline("[KOVOMP] ktWaitForClients is starting");
    const double start = ktClock();
    for (;;) {
        std::snprintf(ktStatusText, sizeof ktStatusText, "Waiting for players: %d of %d", int(ktCountBits(ktReadyMask)),
                      int(ktPlayerCount - 1));
        ktPumpFrame();
        const double now = ktClock();
        // Sent every two seconds with the current mask, which is how clients learn that their
        // ready packets arrived.
        if (now > laststatus + STATUSRESEND) {
            debuglogline("[KOVOMP] ktWaitForClients: resending status");
            sendstatus();
            laststatus = ktClock();
        }
        if (ktReadyMask == expected) break;
        if (now >= start + KT_PREMATCHTIMEOUT) {
            debuglogline("[KOVOMP] ktWaitForClients: not all clients are ready");
            exitwithmessage("Players are not ready\n");
            ktSessionState = KT_IDLE;
            return;
        }
    }
    ktSessionState = KT_STARTING;
    std::snprintf(ktStatusText, sizeof ktStatusText, "All ready");
    debuglogline("[KOVOMP] ktWaitForClients: all ready");
    double now = ktClock();
    const double waited = now - start;
    // The start lies as far ahead as the wait took, at most 3000 ms: after 800 ms of waiting it is
    // 800 ms away, after 12000 ms it is 3000.
    const double moment = now + (waited < KT_MAXSTARTDELAY ? waited : KT_MAXSTARTDELAY);
    uint8_t packet[KT_PREMATCHSIZE];
    for (int32_t p = ktNextPlayer(-1); p >= 0; p = ktNextPlayer(p)) {
        // Not to itself either (see sendstatus): a late copy would take
        // back ready bits.
        if (p == ktLocalIndex) continue;
        // Each client gets the time left when its packet is made, so all aim at one moment: if 40
        // of 3000 ms have passed, the next client gets 2960.
        double delay = moment - ktClock();
        // A late packet must carry 0, since a negative value could be read as the -1 that means
        // "keep waiting".
        if (delay < 0) delay = 0;
        ktMakePrematchStatus(packet);
        put32(packet + 6, uint32_t(int32_t(delay)));
        ktSendPacket(p, packet, KT_PREMATCHSIZE);
        ktPumpFrame();
    }
    if (withSnapshot == 1) {
        // The server loads the same image it sent, so both sides start from one state even if its
        // own changed during the wait.
        ktLoadSnapshot();
        debuglogline("[KOVOMP] ktWaitForClients: snapshot restored");
    }
    ktApplyPlayerPrefs();
    resetinputfifos();
    debuglogline("[KOVOMP] ktWaitForClients: all clear sent, waiting the rest");
    // Runs to the fixed moment, so the time spent sending and loading above is already taken off.
    for (now = ktClock(); now < moment; now = ktClock()) {
        // Rounds to the nearest second: 2600 ms left shows 3, and 400 ms shows 0.
        std::snprintf(ktStatusText, sizeof ktStatusText, "Starting in %d...", int((moment - now) / 1000 + 0.5));
        ktPumpFrame();
    }
    // Back to idle, so status packets that arrive late are ignored.
    ktSessionState = KT_IDLE;
}
