// The actor movers: waking of dormant actors, and every awake actor's tic
// with the built-in behaviour of bombs, the reactor, balls, the flying boss,
// the clinging creature, floor buttons and respawn markers.
#pragma once
#include <cstdint>

// Runs list 2: a dormant actor that sees the nearest player wakes.
void wakedormantactors();
// Runs list 1: the built-in behaviours, then each actor's script.
void updateactors();
// count shrapnel pieces (list 5) thrown out of the sprite.
void spawnshrapnel(int32_t sprite, int32_t count);
