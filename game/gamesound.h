// PLACEHOLDER until the game's sound layer is built: the sound starters the
// world simulation and the game script call, and the table of which sprite
// each started sound belongs to. Each starter goes to the installed hooks
// (tests record them); nothing is heard. The table is kept so that the
// script's tests of playing sounds work.
#pragma once
#include <cstdint>

#include "game/scriptwords.h"

// Plays a sound at a sprite; returns the voice (-1 none).
int32_t playspritesound(int32_t sound, int32_t sprite);
// Plays a sound for a sprite at an explicit position.
int32_t playsoundat(int32_t sound, int32_t sprite, int32_t x, int32_t y, int32_t z);
// Plays a sound without a position.
int32_t playglobalsound(int32_t sound);
// Stops that sound where it plays on the sprite.
void stopsoundonsprite(int32_t sound, int32_t sprite);
// Stops the newest voice of the sound; 0, or -1 when none plays.
int32_t stopsoundnumber(int32_t sound);
// 1 when the sound (any sound for a negative number) plays on the sprite.
int32_t isspritesoundplaying(int32_t sprite, int32_t sound);

// The operations behind the starters; a null entry does nothing.
struct gamesoundhooks {
    int32_t (*spritesound)(int32_t sound, int32_t sprite);
    int32_t (*soundat)(int32_t sound, int32_t sprite, int32_t x, int32_t y, int32_t z);
    int32_t (*globalsound)(int32_t sound);
    void (*stopsprite)(int32_t sound, int32_t sprite);
};
// Installs hooks (null for none); returns the previous ones.
const gamesoundhooks* setgamesoundhooks(const gamesoundhooks* hooks);

// Positioned voices of each sound: at most four, sprite -1 in an empty record.
constexpr int32_t MAXSOUNDINSTANCES = 4;
struct soundinstance {
    int16_t sprite;
    int32_t voice;
};
extern soundinstance soundinstances[MAXSOUNDS][MAXSOUNDINSTANCES];
extern int32_t soundinstancecount[MAXSOUNDS];
// Empties the table.
void resetgamesounds();
