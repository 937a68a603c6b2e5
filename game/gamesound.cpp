// PLACEHOLDER until the game's sound layer is built.
#include "game/gamesound.h"

static const gamesoundhooks* soundhooks = nullptr;

const gamesoundhooks* setgamesoundhooks(const gamesoundhooks* hooks) {
    const gamesoundhooks* old = soundhooks;
    soundhooks = hooks;
    return old;
}

int32_t playspritesound(int32_t sound, int32_t sprite) {
    return soundhooks && soundhooks->spritesound ? soundhooks->spritesound(sound, sprite) : -1;
}

int32_t playsoundat(int32_t sound, int32_t sprite, int32_t x, int32_t y, int32_t z) {
    return soundhooks && soundhooks->soundat ? soundhooks->soundat(sound, sprite, x, y, z) : -1;
}

int32_t playglobalsound(int32_t sound) {
    return soundhooks && soundhooks->globalsound ? soundhooks->globalsound(sound) : -1;
}

void stopsoundonsprite(int32_t sound, int32_t sprite) {
    if (soundhooks && soundhooks->stopsprite) soundhooks->stopsprite(sound, sprite);
}
