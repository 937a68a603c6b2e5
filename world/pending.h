// PLACEHOLDER until the hit reactions, sector operations, switches, force
// fields and player palette of the world simulation are built:
// the calls the object set-up, motion, damage and movers make of them, in
// their smallest form (they do nothing and answer "nothing happened"; the
// master-switch arming and the two player queries work as the switch and
// sector code will). Later work replaces
// this file.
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

// Switches and activators: fire the activators of a tag (player -1: none
// involved), arm the master switches of a tag.
void triggeractivators(int32_t tag, int32_t player);
void armmasterswitches(int32_t tag);
// Switches the force-field walls of a tag on or off for the sprite.
void toggleforcefieldwalls(int32_t sprite, int32_t tag);
// The first player, in player order, whose sprite is in the sector; -1 none.
int32_t findplayerinsector(int32_t sector);
// The living player nearest the player among the others, with the distance;
// the player itself and 0x7fffffff when there is none.
int32_t nearestotherplayer(int32_t player, int32_t* distance);
