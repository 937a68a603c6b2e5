// PLACEHOLDER until the game's sound layer is built.
#include "game/gamesound.h"

static const gamesoundhooks* soundhooks = nullptr;

soundinstance soundinstances[MAXSOUNDS][MAXSOUNDINSTANCES];
int32_t soundinstancecount[MAXSOUNDS];
static int32_t nextvoice = 1;

const gamesoundhooks* setgamesoundhooks(const gamesoundhooks* hooks) {
    const gamesoundhooks* old = soundhooks;
    soundhooks = hooks;
    return old;
}

void resetgamesounds() {
    for (int32_t s = 0; s < MAXSOUNDS; s++) {
        soundinstancecount[s] = 0;
        for (soundinstance& i : soundinstances[s]) i = {-1, 0};
    }
    nextvoice = 1;
}

static const bool tableready = (resetgamesounds(), true);

// Drops record k of the sound, the last record taking its place.
static void droprecord(int32_t sound, int32_t k) {
    int32_t& n = soundinstancecount[sound];
    soundinstances[sound][k] = soundinstances[sound][n - 1];
    soundinstances[sound][n - 1] = {-1, 0};
    n--;
}

int32_t playspritesound(int32_t sound, int32_t sprite) {
    if (sound < 0 || sound >= MAXSOUNDS) return -1;
    int32_t voice = nextvoice;
    if (soundhooks)
        voice = soundhooks->spritesound ? soundhooks->spritesound(sound, sprite) : -1;
    else
        nextvoice++;
    int32_t& n = soundinstancecount[sound];
    if (voice <= 0 || n >= MAXSOUNDINSTANCES) return voice <= 0 ? voice : -1;
    soundinstances[sound][n] = {int16_t(sprite), voice};
    n++;
    return voice;
}

int32_t playsoundat(int32_t sound, int32_t sprite, int32_t x, int32_t y, int32_t z) {
    return soundhooks && soundhooks->soundat ? soundhooks->soundat(sound, sprite, x, y, z) : -1;
}

int32_t playglobalsound(int32_t sound) {
    return soundhooks && soundhooks->globalsound ? soundhooks->globalsound(sound) : -1;
}

void stopsoundonsprite(int32_t sound, int32_t sprite) {
    if (soundhooks && soundhooks->stopsprite) soundhooks->stopsprite(sound, sprite);
    if (sound < 0 || sound >= MAXSOUNDS) return;
    for (int32_t k = 0; k < soundinstancecount[sound]; k++)
        if (soundinstances[sound][k].sprite == sprite) {
            droprecord(sound, k);
            return;
        }
}

int32_t stopsoundnumber(int32_t sound) {
    if (sound < 0 || sound >= MAXSOUNDS || soundinstancecount[sound] == 0) return -1;
    droprecord(sound, soundinstancecount[sound] - 1);
    return 0;
}

int32_t isspritesoundplaying(int32_t sprite, int32_t sound) {
    if (sound >= MAXSOUNDS) return 0;
    int32_t first = sound < 0 ? 0 : sound, last = sound < 0 ? MAXSOUNDS - 1 : sound;
    for (int32_t s = first; s <= last; s++)
        for (int32_t k = 0; k < soundinstancecount[s]; k++)
            if (soundinstances[s][k].sprite == sprite) return 1;
    return 0;
}
