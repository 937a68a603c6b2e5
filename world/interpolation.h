// The interpolation list of smoothly drawn world values, the cycling
// sectors whose shades pulse, and the blood spray of crushed enemies.
#pragma once
#include <cstdint>

constexpr int32_t MAXINTERPOLATIONS = 2048;
extern int32_t* interpolationtargets[MAXINTERPOLATIONS];
extern int32_t interpolationprevious[MAXINTERPOLATIONS];
extern int32_t interpolationsaved[MAXINTERPOLATIONS];
extern int32_t interpolationcount;

// Lists a value with its current value as the previous one; nothing when it
// is listed already or the list is full.
void addinterpolation(int32_t* value);
// Removes every entry of the value.
void removeinterpolation(int32_t* value);
// The wall points of the sprite's sector and of the walls across.
void addsectorinterpolation(int32_t sprite);
void removesectorinterpolation(int32_t sprite);
// Every previous value = its current value (start of a world tic).
void snapshotinterpolations();
// Swaps in the values a fraction (0..65536) of a tic past the previous ones.
void applyinterpolations(int32_t fraction);
// Swaps the true values back.
void restoreinterpolatedvalues();
// Empties the list.
void clearinterpolations();

// One step of every cycling sector (every second world tic).
void updatecyclingsectors();

// count blood pieces out of the sprite, owned by the player's sprite.
void sprayblood(int32_t sprite, int16_t count, int16_t player);
