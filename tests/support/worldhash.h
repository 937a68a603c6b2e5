// One hash of the world state a tic leaves: the world records and lists, the
// sprite states, the players and the engine's random state, taken field by
// field (no pointers, no padding), for determinism checks of demos,
// savegames and multiplayer.
#pragma once
#include <cstdint>

namespace support {

uint64_t worldhash();

}  // namespace support
