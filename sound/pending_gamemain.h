// PLACEHOLDER until the FX layer is built: the one call the game's packet
// handler makes of it. Nothing is heard.
#pragma once
#include <cstdint>

extern int32_t FX_LastError;

// Plays a sound image at an angle and distance; a voice handle, or -2 when
// nothing was started (always here).
int32_t FX_PlaySound3D(const uint8_t* data, int32_t length, int32_t pitch, int32_t angle, int32_t distance,
                       int32_t priority, int32_t callbackvalue);
