// PLACEHOLDER until the game records are built: the per-tic input record
// and the one player field the mouse aim reads. Replaced by the real module.
#pragma once
#include <cstdint>

// One player's input for one tic (12 bytes).
struct playerticinput {
    int8_t turnspeed;
    int8_t lookspeed;
    int16_t xvelocity;
    int16_t yvelocity;
    uint8_t unused[2];
    uint32_t actionbits;
};
static_assert(sizeof(playerticinput) == 12);

struct gameplayer {
    int32_t aimmode;  // the MouseAiming setting of this player
};
extern gameplayer gameplayers[16];
extern int32_t localplayer;
