// Small helpers the world's modules share: the player's tile, sine and cosine
// from the engine's table, the engine's random numbers, the sector check and
// tile lists.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/geometry.h"
#include "engine/palette.h"
#include "engine/world.h"

namespace worldutil {

// The tile of a player's sprite.
constexpr int32_t PLAYERTILE = 1405;

inline int32_t sine(int32_t a) { return sinetable[a & 2047]; }
inline int32_t cosine(int32_t a) { return sinetable[(a + 512) & 2047]; }
inline int32_t rnd() { return enginerandom(); }
inline bool validsector(int32_t sector) { return sector >= 0 && sector < sectorcount && sector < MAXSECTORS; }

// Whether the tile is one of the list's.
template <size_t N>
bool inlist(const int16_t (&list)[N], int32_t tile) {
    for (int16_t t : list)
        if (t == tile) return true;
    return false;
}

}  // namespace worldutil
