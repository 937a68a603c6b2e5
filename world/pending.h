// PLACEHOLDER until the world simulation is built: the player palette.
#pragma once

struct gameplayer;

// Chooses and applies the player's view palette.
void updateplayerpalette(gameplayer* player);
