// PLACEHOLDER until the world simulation is built: the sector services the
// game core calls.
#pragma once
#include <cstdint>

// Opens or closes the sector by its kind, operated by the sprite.
void actuatesector(int32_t sector, int32_t sprite);
// 1 for the operable door and lift kinds (low byte of a lotag).
int32_t isoperablesectortype(int32_t kind);
// Every respawn marker with the tag spawns its object.
void triggerrespawners(int32_t tag);
