// What each machine keeps for its own view and sound: values a world tic
// writes that depend on the local or viewed player, the settings or the
// sound device. Drawing and sound read them; peers, demos, savegames and the
// world-state hash never carry them, so every machine steps the same world.
#pragma once
#include <cstdint>

#include "engine/world.h"

// A sound sprite's voice state: whether its sound plays for this machine's
// listener, the sound setting it last saw, and the wait of its random
// ambience.
struct soundspriteview {
    int32_t playing;
    int32_t toggle;
    int32_t delay;
};

// A demo camera's hold counter (999 while it follows the player, negative
// while it holds the view), the angle it looks at, the angle of the tic
// before and its horizon.
struct cameraview {
    int32_t hold;
    int16_t ang;
    int16_t prevang;
    int16_t horizon;
};

extern soundspriteview soundspriteviews[MAXSPRITES];
extern cameraview cameraviews[MAXSPRITES];

// The view state of a level just started or loaded: sound sprites silent,
// every demo camera at its sprite's angle and horizon (its vely).
void resetviewstate();

// The view state of one sprite as it appears (a camera takes its sprite's
// angle and horizon).
void resetspriteview(int32_t sprite);
