// PLACEHOLDER until the game's sound layer is built: the sound starters the
// world simulation calls. Each call goes to the installed hooks (tests record
// them) and otherwise does nothing.
#pragma once
#include <cstdint>

// Plays a sound at a sprite; returns the voice (-1 none).
int32_t playspritesound(int32_t sound, int32_t sprite);
// Plays a sound for a sprite at an explicit position.
int32_t playsoundat(int32_t sound, int32_t sprite, int32_t x, int32_t y, int32_t z);
// Plays a sound without a position.
int32_t playglobalsound(int32_t sound);
// Stops that sound where it plays on the sprite.
void stopsoundonsprite(int32_t sound, int32_t sprite);

// The operations behind the starters; a null entry does nothing.
struct gamesoundhooks {
    int32_t (*spritesound)(int32_t sound, int32_t sprite);
    int32_t (*soundat)(int32_t sound, int32_t sprite, int32_t x, int32_t y, int32_t z);
    int32_t (*globalsound)(int32_t sound);
    void (*stopsprite)(int32_t sound, int32_t sprite);
};
// Installs hooks (null for none); returns the previous ones.
const gamesoundhooks* setgamesoundhooks(const gamesoundhooks* hooks);
