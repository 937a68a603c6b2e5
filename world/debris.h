// Showers of debris: gibs, paper, letters, money and glass, each piece an
// effect sprite made with the engine's random numbers in a fixed order.
#pragma once
#include <cstdint>

// count gibs of the tile around the sprite, owned by the player's sprite.
void spawngibs(int32_t sprite, int32_t tile, int32_t count, int32_t player);
// count pieces of rubble thrown up around the sprite (a copy of it is read,
// so it may go meanwhile), owned by it.
void throwrubble(int32_t sprite, int32_t count);
// Paper and letters at the running script sprite; money at the sprite.
void scatterpaper(int32_t count);
void scattermail(int32_t count);
void scattermoney(int32_t sprite, int32_t count);
// Glass at the running script sprite.
void scatterglass(int32_t count);
// Glass around the sprite (wall -1) or along the wall.
void scatterwallglass(int32_t sprite, int32_t wall, int32_t count);
void scattercolouredglass(int32_t sprite, int32_t wall, int32_t count);
// Ten pieces along every wall but the last of the sector, from its ceiling.
void dropglassfromceiling(int32_t sprite, int32_t sector);
// Glass from ceiling to floor at (x, y) behind the wall, count steps.
void shatterglassatsprite(int32_t x, int32_t y, int32_t angle, int32_t wall, int32_t count);
