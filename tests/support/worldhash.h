// One hash of the whole world state: the world records and sprite lists, the
// sprites in use with their states, the players, the random state, the frag
// table, the conveyor push, the active camera screen, the quake timer and the
// world simulation's own tables, value by value (no pointers, no padding).
#pragma once
#include <cstdint>

namespace support {

uint64_t worldhash();

}  // namespace support
