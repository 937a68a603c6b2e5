// The living player's per-tic bookkeeping: item and gesture timers, damage
// taken through the armour, the view palette, and palette fades on screen.
#pragma once
#include <cstdint>

struct gameplayer;

// Runs the player's item and gesture timers; true while the idle gesture
// runs (the weapon steps then wait this tic).
bool countdownplayeritems(gameplayer* player);
// Turns this tic's change of the sprite's health into damage, the armour
// taking part of it.
void applyplayerdamage(gameplayer* player);
// Chooses the palette the player's view is drawn with.
void updateplayerpalette(gameplayer* player);
// Fades the screen toward black level by level from start in steps while
// below end (step >= 1) or down to and including end (step < 1); nothing in
// the OpenGL render modes.
void runpalettefade(int32_t start, int32_t end, int32_t step);
// Replaces how one fade level is shown (null: the screen, presented, then a
// wait of 4 clock ticks); tests record the levels instead.
void setpalettefadestep(void (*step)(int32_t level));
