// The effect mover (debris, gibs, glass, pools, splashes, floating paper,
// lights and the scripted effects) and the falling sprites that drop when
// an explosion hits their group.
#pragma once
#include <cstdint>

// Runs list 5; sprites switched off for this game (size 0) are removed.
void updateeffectsprites();
// Runs list 12.
void updatefallingsprites();
// The first explosion (tile 1890, list 5) in the sector, or -1.
int32_t findexplosioninsector(int32_t sector);
