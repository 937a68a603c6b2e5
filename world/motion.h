// Sprite motion with collision, explosion and pending damage, crushing,
// the cheap distance estimates, the nearest player, outer-space planes and
// the spent-sprite ring.
#pragma once
#include <cstdint>

// Moves a sprite by (dx, dy, dz) with clipping; the hit code: 0 nothing,
// 16384 + sector floor, ceiling or refused move, 32768 + wall, 49152 + sprite.
int32_t movespriteclipped(int32_t sprite, int32_t dx, int32_t dy, int32_t dz, uint32_t cliptype);
// Moves a sprite by its own speed along its angle; 1 when nothing was hit.
int32_t movespriteforward(int32_t sprite, uint32_t cliptype);
// Hurts sectors, walls and sprites within r of the source, d1..d4 from the
// outer band to the inner one.
void radiusdamage(int32_t source, int32_t r, int32_t d1, int32_t d2, int32_t d3, int32_t d4);
// Applies the sprite's pending damage; the tile that hit it, or -1.
int32_t takependingdamage(int32_t sprite);
// For the running script sprite: 1 when its sector crushes it.
int32_t testcrushed();
int32_t spritedistance3d(int32_t a, int32_t b);
int32_t spritedistance2d(int32_t a, int32_t b);
// The player nearest the sprite and its distance.
int32_t nearestplayer(int32_t sprite, int32_t* distance);
bool floorisspace(int32_t sector);
bool ceilingisspace(int32_t sector);
// A player looking through a camera is put back into its body.
void leaveplayercamera(int32_t player);
// Puts a spent sprite into the ring, hiding the oldest one.
void limitspentsprites(int32_t sprite);

// The player after p in the game's player order (the session's present
// players, or the local slots 0 .. playercount - 1 without one); -1 at the end.
int32_t nextgameplayer(int32_t p);
