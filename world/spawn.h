// PLACEHOLDER until the world simulation is built: object creation, the enemy
// test and the quote display as the game core calls them.
#pragma once
#include <cstdint>

struct gameplayer;

// A free sprite linked into the sector and status lists with these fields
// and a fresh sprite state; -1 (logged) when no sprite is free.
int32_t createsprite(int16_t sector, int32_t x, int32_t y, int32_t z, int16_t tile, int8_t shade, uint8_t scalex,
                     uint8_t scaley, int16_t ang, int16_t velx, int16_t velz, int16_t parent, int8_t status);
// With a parent: a new object of the tile at the parent; with parent -1 the
// map sprite numbered by tile. The sprite, or -1 when none could be made.
int32_t spawnobject(int32_t parent, int32_t tile);
// True when the sprite's tile is an enemy (fixed tiles, else a non-zero actor kind).
bool isenemysprite(int32_t sprite);
// Shows quote n of the quote table to a player.
void showplayerquote(int16_t quote, gameplayer* player);
