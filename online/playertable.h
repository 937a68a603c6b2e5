// The session's players: one user ID per player index, walked in index order.
#pragma once
#include <cstdint>

constexpr int32_t KT_MAXPLAYERS = 16;

// Session slots (the lobby's member count), 0 without a session.
extern int32_t ktPlayerCount;
// User ID per player index; 0 = empty slot or player gone.
extern uint64_t ktPlayerIDs[KT_MAXPLAYERS];
// Number of non-zero IDs.
extern int32_t ktPresentCount;
// The local player's index, -1 when not found.
extern int32_t ktLocalIndex;

// The smallest present index above index (and at least 0); -1 when none.
// Walk with ktNextPlayer(-1), then ktNextPlayer(i) until -1.
int32_t ktNextPlayer(int32_t index);
// 1 when index is a slot of the session with a non-zero ID.
int32_t ktIsPlayerPresent(int32_t index);
// The last index whose ID equals id; -1 when none (never an empty slot).
int32_t ktFindPlayer(uint64_t id);
// Recounts ktPresentCount.
void ktCountPlayers();
// Empties the slot of a player who left and recounts.
void ktRemovePlayer(int32_t index);
// 1 while a session exists.
int32_t ktIsActive();
// 1 when this machine is the server of a session with at least one client.
int32_t ktIsServerWithClients();
