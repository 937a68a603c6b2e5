// PLACEHOLDER until the multiplayer session and the engine packet layer are
// built: the calls the game's tic handler, main and level set-up make of
// them. Without a session nothing is sent and nothing arrives; sent packets
// are kept and incoming ones can be queued so that the game's packet code
// can be driven.
#pragma once
#include <cstdint>
#include <vector>

struct lobby_info_t;

extern int32_t ktSessionRunning;
extern uint32_t ktSessionKey;  // 0xDEADBEEF: none
extern int32_t ktForceResync;
extern int32_t ktResyncSent;

// The pre-match handshake, client and host sides; the game passes 0.
void ktWaitForServer(int32_t download);
void ktWaitForClients(int32_t upload);
// Stores the clock for every present player and marks the session running.
void ktStampPlayerTimes();

// One in-game packet: its peer (the recipient when sent, the sender when
// received) and bytes.
struct netpacket {
    int32_t peer;
    std::vector<uint8_t> data;
};
extern std::vector<netpacket> netsentpackets;
extern std::vector<netpacket> netincomingpackets;

// Queues a packet for a peer; nothing with fewer than 2 players.
void netqueuepacket(int32_t peer, const uint8_t* data, int32_t length);
// Sends a peer's pending bundle at most once per interval.
void netflushpeer(int32_t peer, int32_t interval);
// The length of the next received packet (copied into buffer, at most
// MAXNETPACKET bytes) and its sender; 0 when none.
constexpr int32_t MAXNETPACKET = 2048;
int32_t netreceive(int32_t* sender, uint8_t* buffer);
void netchecktimeouts();
void netresetstate();

// Forgets the peers' user IDs before a lobby is joined or created.
void netclearpeerids();
// Takes a lobby's members and session key as the session's players: the
// member IDs in order, the local player found among them.
void ktEnterMultiMode(const lobby_info_t* record);
