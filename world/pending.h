// PLACEHOLDER until the hit reactions, sector operations and player palette
// of the world simulation are built: the calls the object set-up, motion and
// damage code makes of them, in their smallest form (they do nothing and
// answer "nothing happened"). Later work replaces this file.
#pragma once
#include <cstdint>

struct gameplayer;

// Hit reactions.
void reacttospritehit(int32_t target, int32_t hitter);
void reacttowallhit(int32_t hitter, int32_t wall, int32_t x, int32_t y, int32_t z, int32_t tile);
bool reacttoceilinghit(int32_t sector);
// The sector's operating sound; -1 (none) here.
int32_t playsectorsound(int32_t sector, int32_t source);
// Chooses and applies the player's view palette.
void updateplayerpalette(gameplayer* player);

// PLACEHOLDER until the item timers, the use key, the sector operations,
// the animated walls and the moving sectors are built: the calls the player
// code makes of them.
// Applies the damage the player's sprite took this tic.
void applyplayerdamage(gameplayer* player);
// Counts the player's item timers down; true when it handled the tic.
bool countdownplayeritems(gameplayer* player);
// The player's move ran into something (hit code of the move).
void playertouchhazard(gameplayer* player, int32_t hit);
// True for the sector kinds a player operates from inside.
bool isinsideoperablesectortype(int32_t kind);
// Operates the sector, or the activators of its tag, for the sprite.
void actuatesectororactivators(int32_t sector, int32_t sprite);
// The push of the conveyor under the local player this tic.
extern int32_t conveyorpushx, conveyorpushy;
