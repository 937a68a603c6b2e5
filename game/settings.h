// PLACEHOLDER until the settings files are built: the two screen settings
// the video layer reads.
#pragma once
#include <cstdint>

struct settingsrecord {
    int32_t VerticalSync;  // 1: wait for vertical sync
    int32_t MaxFPS;        // frame-rate cap
};
extern settingsrecord gamesettings;
