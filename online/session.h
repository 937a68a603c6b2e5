// The session protocol: the session set up from the lobby record, the
// session packets and the pre-match handshake that brings clients and
// server to a common start.
#pragma once
#include <cstdint>

#include "online/lobbyinfo.h"
#include "online/playertable.h"

constexpr uint32_t KT_NOSESSION = 0xDEADBEEFu;
constexpr int32_t KT_PREFSSIZE = 15;
constexpr int32_t KT_PACKETBUFFERSIZE = 1048576;
constexpr int32_t KT_PREMATCHTIMEOUT = 30000;
constexpr int32_t KT_MAXSTARTDELAY = 3000;

// Session packet tags and sizes.
enum kt_tag_t : uint16_t {
    KT_PING = 0,
    KT_READY = 1,
    KT_PREMATCH = 2,
    KT_CHUNK = 3,
    KT_BLOCKSTATUS = 4,
    KT_NOTIFY = 5,
    KT_QUIT = 6,
};
constexpr int32_t KT_HEADERSIZE = 6;
constexpr int32_t KT_READYSIZE = 21;
constexpr int32_t KT_PREMATCHSIZE = 251;
constexpr int32_t KT_CHUNKHEADERSIZE = 30;
constexpr int32_t KT_BLOCKSTATUSSIZE = 14;
constexpr int32_t KT_NOTIFYSIZE = 10;

enum kt_state_t : int32_t {
    KT_IDLE = 0,
    KT_BLOCKDOWNLOAD = 1,
    KT_PREMATCHING = 2,
    KT_STARTING = 3,
};

// One player's preferences, carried whole.
struct player_prefs_t {
    uint8_t bytes[KT_PREFSSIZE];
};
static_assert(sizeof(player_prefs_t) == 15);

// The last block status packet of a player.
struct kt_blockstatus_t {
    uint32_t key;
    uint16_t tag;
    uint32_t carried;  // sent, never read
    uint32_t mask;     // the chunks the sender holds
};

extern uint32_t ktSessionKey;
extern player_prefs_t ktPlayerPrefs[KT_MAXPLAYERS];
extern uint8_t ktReadyMask;
extern int32_t ktStartDelay;  // -1 until the server's start
extern int32_t ktSessionState;
extern char ktStatusText[100];
extern uint8_t ktSessionRunning;
extern uint8_t ktForceResync;
extern uint8_t ktResyncSent;
extern double ktPlayerTimes[KT_MAXPLAYERS];
extern kt_blockstatus_t ktBlockStatus[KT_MAXPLAYERS];
extern uint8_t ktPacketBuffer[KT_PACKETBUFFERSIZE];
// The local player's preferences, sent with the ready packet.
extern player_prefs_t ktLocalPrefs;

// Sets the session up from the lobby record; 1, or 0 when the record has no
// members or none is the local user.
int32_t ktEnterMultiMode(const lobby_info_t* info);
void ktLeaveMultiMode();
// Stamps the clock for every present player and marks the session running.
void ktStampPlayerTimes();
void ktStopSession();
// Clears the resync flags when a forcesync came.
void ktClearForceResync();
int32_t ktCountBits(uint32_t mask);

// Handles the session packet of length bytes in ktPacketBuffer from sender.
// A packet of the wrong size for its tag, another session's key, a sender
// of the wrong role or a packet in the wrong state is logged and ignored.
void ktProcessPacket(uint64_t sender, int32_t length);
// Takes every session packet waiting at the service into ktProcessPacket.
void ktPollPackets();
// Sends a session packet to a player of the table; 1 when the service took it.
int32_t ktSendPacket(int32_t player, const uint8_t* data, int32_t length);
// The 251-byte status packet with start delay -1.
void ktMakePrematchStatus(uint8_t out[KT_PREMATCHSIZE]);

// The pre-match of a level start.
void ktPrematch();
// The client side (withBlock 1: download and load the server's game state)
// and the server side (withSnapshot 1: upload it).
void ktWaitForServer(int32_t withBlock);
void ktWaitForClients(int32_t withSnapshot);
void ktApplyPlayerPrefs();
// One waiting frame: nobody times out, events and packets are read, the
// loading screen shows ktStatusText.
void ktPumpFrame();
// Draws the loading screen with a text, without pumping.
void ktDrawStatus(const char* text);

// What a waiting frame does besides clearing the time-outs and reading the
// session packets: the event pump with the game's packet reader, and the
// loading screen. Tests install their own; null restores the game's.
struct ktframeops_t {
    void (*pump)();
    void (*draw)(const char* text);
};
void ktSetFrameOps(const ktframeops_t* ops);
// The session's clock in milliseconds.
double ktClock();
