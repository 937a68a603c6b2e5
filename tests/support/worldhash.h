// One hash of the whole world state: the world records and sprite lists, the
// sprites in use with their states, the players, the random state, the frag
// table, the active camera screen, the quake timer and the world simulation's
// own tables, value by value (no pointers, no padding). What each machine
// keeps for its own view is left out: the players' quotes, flash levels and
// menu and typing flags, the conveyor push of the local input, and the view
// state of world/viewstate.h.
#pragma once
#include <cstdint>

namespace support {

uint64_t worldhash();

}  // namespace support
