// PLACEHOLDER until the settings files are built: the screen settings the
// video layer reads, the mouse settings the event pump reads, and the game
// values and command-line flag the platform-service hooks read.
#pragma once
#include <cstdint>

struct settingsrecord {
    int32_t VerticalSync;        // 1: wait for vertical sync
    int32_t MaxFPS;              // frame-rate cap
    int32_t MouseAimingFlipped;  // invert mouse aiming
    int32_t gametype;            // running game's type, 1 = cooperative
    int32_t playercount;         // players of the game, computer players included
};
extern settingsrecord gamesettings;
// Mouse scales 1..20, 10 meaning 1.0.
extern int32_t MouseScaleX;
extern int32_t MouseScaleY;
// The active add-on, 0 none or 1 to 3.
extern int32_t addonid;
// Set by the command-line option "-delete-saves".
extern int32_t deletesavesrequested;
