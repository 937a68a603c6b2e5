// Switches, activators, master switches and respawners: what a level links
// by tag numbers.
#pragma once
#include <cstdint>

// The switch kinds pressswitch takes.
enum : int32_t { SWITCH_WALL = 0, SWITCH_SPRITE = 1 };

// Presses the wall or sprite switch for the player; true when it acted,
// false when it is no switch, was refused or only started the card check.
bool pressswitch(int32_t index, int32_t player, int32_t kind);
// Fires the tag's cycling sectors, locking and operating activators and
// respawners; player -1 shows no quotes.
void triggeractivators(int32_t tag, int32_t player);
// Arms the idle master switches of the tag.
void armmasterswitches(int32_t tag);
// Every respawn marker with the tag brings its object back.
void triggerrespawners(int32_t tag);
// Tiles that act as switches without changing their picture.
bool isfixedswitchtile(int32_t tile);
