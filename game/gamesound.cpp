// PLACEHOLDER until the game's sound layer is built.
#include "game/gamesound.h"

soundinstance soundinstances[MAXSOUNDS][MAXSOUNDINSTANCES];
int32_t soundinstancecount[MAXSOUNDS];
static int32_t nextvoice = 1;

void resetgamesounds() {
    for (int32_t s = 0; s < MAXSOUNDS; s++) {
        soundinstancecount[s] = 0;
        for (soundinstance& i : soundinstances[s]) i = {-1, 0};
    }
    nextvoice = 1;
}

int32_t playspritesound(int32_t sound, int32_t sprite) {
    if (sound < 0 || sound >= MAXSOUNDS) return -1;
    int32_t& n = soundinstancecount[sound];
    if (n >= MAXSOUNDINSTANCES) return -1;
    soundinstances[sound][n] = {int16_t(sprite), nextvoice};
    n++;
    return nextvoice++;
}

// Drops record k of the sound, the last record taking its place.
static void droprecord(int32_t sound, int32_t k) {
    int32_t& n = soundinstancecount[sound];
    soundinstances[sound][k] = soundinstances[sound][n - 1];
    soundinstances[sound][n - 1] = {-1, 0};
    n--;
}

int32_t stopsoundnumber(int32_t sound) {
    if (sound < 0 || sound >= MAXSOUNDS || soundinstancecount[sound] == 0) return -1;
    droprecord(sound, soundinstancecount[sound] - 1);
    return 0;
}

void stopsoundonsprite(int32_t sound, int32_t sprite) {
    if (sound < 0 || sound >= MAXSOUNDS) return;
    for (int32_t k = 0; k < soundinstancecount[sound]; k++)
        if (soundinstances[sound][k].sprite == sprite) {
            droprecord(sound, k);
            return;
        }
}

int32_t isspritesoundplaying(int32_t sprite, int32_t sound) {
    if (sound >= MAXSOUNDS) return 0;
    int32_t first = sound < 0 ? 0 : sound, last = sound < 0 ? MAXSOUNDS - 1 : sound;
    for (int32_t s = first; s <= last; s++)
        for (int32_t k = 0; k < soundinstancecount[s]; k++)
            if (soundinstances[s][k].sprite == sprite) return 1;
    return 0;
}

static const bool tableready = (resetgamesounds(), true);
