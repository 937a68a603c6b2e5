// PLACEHOLDER until the settings files are built: the screen settings the
// video layer reads and the mouse settings the event pump reads.
#pragma once
#include <cstdint>

struct settingsrecord {
    int32_t VerticalSync;        // 1: wait for vertical sync
    int32_t MaxFPS;              // frame-rate cap
    int32_t MouseAimingFlipped;  // invert mouse aiming
};
extern settingsrecord gamesettings;
// Mouse scales 1..20, 10 meaning 1.0.
extern int32_t MouseScaleX;
extern int32_t MouseScaleY;
