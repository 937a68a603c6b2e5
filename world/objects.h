// PLACEHOLDER until the world simulation is built: object creation, sprite
// motion, damage and debris as the game core calls them.
#pragma once
#include <cstdint>

#include "engine/world.h"

// Initialises a new sprite of the tile at the parent's position (parent >= 0),
// or the map sprite given as the tile (parent -1); the sprite index, -1 when none is free.
int32_t spawnobject(int32_t parent, int32_t tile);
// A new sprite with these fields and a fresh sprite state; -1 when none is free.
int32_t createsprite(int32_t sector, int32_t x, int32_t y, int32_t z, int32_t tile, int32_t shade, int32_t scalex,
                     int32_t scaley, int32_t ang, int32_t velx, int32_t velz, int32_t parent, int32_t status);
// 1 when the sprite's tile is an enemy (fixed tiles, else a non-zero actor kind).
int32_t isenemysprite(const spriterecord& sprite);

// Moves the sprite with clipping; 0, or the hit code of what stopped it.
int32_t movespriteclipped(int32_t sprite, int32_t dx, int32_t dy, int32_t dz, uint32_t cliptype);
// Moves the sprite by its own speed along its angle; 1 when nothing was hit.
int32_t movespriteforward(int32_t sprite, uint32_t cliptype);
// The approximate free distance along the sprite's angle.
int32_t probeaheaddistance(int32_t sprite);
// The free distance along the sprite's angle from its eye, with the sprite
// hit (-1 none); 0x40000000 when an enemy would hit a masked wall first.
int32_t clearshotdistance(int32_t sprite, int16_t* hitsprite);
// Applies the sprite's pending damage; the tile that hit it, or -1 when none was pending.
int32_t takependingdamage(int32_t sprite);
// 1 when the running script actor is crushed by its sector.
int32_t testcrushed();
// Damages what lies within the radius of the sprite, by four distance bands.
void radiusdamage(int32_t sprite, int32_t radius, int32_t d1, int32_t d2, int32_t d3, int32_t d4);
// Gib pieces of the tile around the sprite, owned by the player's sprite.
void spawngibs(int32_t sprite, int32_t tile, int32_t count, int32_t player);
void scattermoney(int32_t sprite, int32_t count);
// Letters, paper and glass at the running script actor.
void scattermail(int32_t count);
void scatterpaper(int32_t count);
void scatterglass(int32_t count);
