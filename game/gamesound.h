// PLACEHOLDER until the game's sound layer is built: the sound calls of the
// game script and the table of which sprite each playing sound belongs to.
// Nothing is heard; the table is kept so that the script's sound tests work.
#pragma once
#include <cstdint>

#include "game/scriptwords.h"

constexpr int32_t MAXSOUNDINSTANCES = 4;

// One positioned voice of a sound; sprite -1 when the record is empty.
struct soundinstance {
    int16_t sprite;
    int32_t voice;
};
extern soundinstance soundinstances[MAXSOUNDS][MAXSOUNDINSTANCES];
extern int32_t soundinstancecount[MAXSOUNDS];

// Plays the sound at the sprite; the voice handle, -1 when nothing plays.
int32_t playspritesound(int32_t sound, int32_t sprite);
// Stops the newest voice of the sound; 0, or -1 when none plays.
int32_t stopsoundnumber(int32_t sound);
// Stops the first voice of the sound on the sprite.
void stopsoundonsprite(int32_t sound, int32_t sprite);
// 1 when the sound (any sound for a negative number) plays on the sprite.
int32_t isspritesoundplaying(int32_t sprite, int32_t sound);
// Empties the table.
void resetgamesounds();
