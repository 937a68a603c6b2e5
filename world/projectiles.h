// The projectile mover: flight, trails, hits on sprites, walls, floors and
// ceilings, explosions, bounces and mirrors.
#pragma once
#include <cstdint>

// Runs list 4.
void updateprojectiles();
// Reflects the sprite's motion off its sector's sloped floor or ceiling.
void bounceoffslope(int32_t sprite);
