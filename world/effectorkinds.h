// The sector-effector kinds that do not move whole sectors: lights, planes,
// bridges, conveyors, pistons, lightning, waves, shooters and the rest.
#pragma once
#include <cstdint>

// One tic of the effector by its kind; kinds without code do nothing.
void runeffectorkind(int32_t effector);

// Helpers shared by the effector files.
namespace effector {
int32_t cosine(int32_t a);
int32_t sine(int32_t a);
bool validsector(int32_t s);
bool validsprite(int32_t s);
// Takes the sprite out of its status and sector lists.
void deleteobject(int32_t s);
int32_t sign(int32_t v);
bool multiplayer();
// The player whose own sprite this is (a player's tile with a parent; the
// player number is its vely), -1 for any other sprite.
int32_t spriteplayer(int32_t s);
}  // namespace effector
