// The per-tile set-up of new and map objects: status list, size, flags,
// first speeds and temps, whether the object belongs to this game, and for
// sector effectors the data of the sector they drive.
#pragma once
#include <cstdint>

// Runs the set-up of sprite i (spawned by parent, or a map sprite with
// parent -1); false when the enemy count must not follow.
bool runtilesetup(int32_t i, int32_t parent);
