// PLACEHOLDER until the GL renderer's state and variables are built: what
// the video layer calls around an OpenGL mode set.
#pragma once
#include <cstdint>

// Antialiasing samples, 0 off; a mode set writes 0 when it cannot multisample.
extern int32_t glmultisample;

// Resets the GL renderer's state around a video-mode change.
void polyresetgl();
