// Hit reactions: breakable objects and the hit record of actors and players,
// breakable walls, mirrors, glass and force fields, and ceiling lights.
#pragma once
#include <cstdint>

// The hitter struck the target (hit-code bits above 0x3fff are masked off).
void reacttospritehit(int32_t target, int32_t hitter);
// The hitter struck the wall at (x, y, z) with the tile (-1: a player's body).
void reacttowallhit(int32_t hitter, int32_t wall, int32_t x, int32_t y, int32_t z, int32_t tile);
// A hit at the sector's ceiling by the hitter (the sprite that caused it, -1
// none); true when a ceiling light broke.
bool reacttoceilinghit(int32_t sector, int32_t hitter);
// The wall light shows newtile, sounds and sheds glass.
void breakwalllight(int32_t newtile, int32_t hitter, int32_t wall);
