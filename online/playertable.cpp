// The session's players; see playertable.h.
#include "online/playertable.h"

#include "platform/util.h"

// Holds the session's players in fixed slots that others index directly. The lookups stay within
// the slots in use, while ktPresentCount is a stored total that must be refreshed with
// ktCountPlayers after IDs change.
int32_t ktPlayerCount = 0;
uint64_t ktPlayerIDs[KT_MAXPLAYERS];
int32_t ktPresentCount = 0;
int32_t ktLocalIndex = -1;

// The slots in use, never past the table whatever the count says.
static int32_t slotcount() {
    if (ktPlayerCount < 0) return 0;
    return ktPlayerCount < KT_MAXPLAYERS ? ktPlayerCount : KT_MAXPLAYERS;
}

int32_t ktNextPlayer(int32_t index) {
    int32_t slots = slotcount();
    // An index at or past the end starts at slots, so the walk ends at once and index + 1 can't
    // overflow.
    int32_t start = index < 0 ? 0 : index >= slots ? slots : index + 1;
    for (int32_t i = start; i < slots; i++) {
        if (ktPlayerIDs[i] != 0) return i;
    }
    return -1;
}

int32_t ktIsPlayerPresent(int32_t index) {
    return index >= 0 && index < slotcount() && ktPlayerIDs[index] != 0 ? 1 : 0;
}

int32_t ktFindPlayer(uint64_t id) {
    if (id == 0) return -1;
    for (int32_t i = slotcount() - 1; i >= 0; i--) {
        if (ktPlayerIDs[i] == id) return i;
    }
    return -1;
}

void ktCountPlayers() {
    int32_t count = 0;
    // Counts the whole table, so stale IDs beyond the session's slots would count too.
    for (int32_t i = 0; i < KT_MAXPLAYERS; i++) count += ktPlayerIDs[i] != 0;
    ktPresentCount = count;
}

void ktRemovePlayer(int32_t index) {
    debuglogline("[KOVOMP] ktRemovePlayer %d", int(index));
    // The slot is zeroed, not closed up, so the other players keep their indexes.
    if (index >= 0 && index < KT_MAXPLAYERS) ktPlayerIDs[index] = 0;
    ktCountPlayers();
}

int32_t ktIsActive() { return ktPlayerCount > 0 ? 1 : 0; }

int32_t ktIsServerWithClients() { return ktIsActive() && ktLocalIndex == 0 && ktPresentCount >= 2 ? 1 : 0; }
