// Animated walls and force fields: screens that flicker into static, static
// that cycles, shimmering force fields switched by tag, and a player's touch
// of a field or an electrified object.
#pragma once
#include <cstdint>

// One tic of every animated wall (every second world tic).
void updateanimatedwalls();
// Switches the fields of the tag (-1 all) on behalf of the sprite (-1 none);
// a kind-30 effector turns a field off for good.
void toggleforcefieldwalls(int32_t sprite, int32_t tag);
// The player ran into what the clipped move's hit code names.
void playertouchhazard(int32_t player, int32_t hit);
