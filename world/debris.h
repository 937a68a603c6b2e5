// PLACEHOLDER until the world simulation is built: the showers of debris the
// game script asks for.
#pragma once
#include <cstdint>

// count gibs of the tile around the sprite, owned by the player's sprite.
void spawngibs(int32_t sprite, int32_t tile, int32_t count, int32_t player);
// Paper and letters at the running script sprite; money at the sprite.
void scatterpaper(int32_t count);
void scattermail(int32_t count);
void scattermoney(int32_t sprite, int32_t count);
// Glass at the running script sprite.
void scatterglass(int32_t count);
