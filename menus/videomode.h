// Video modes as the video page offers them: the list of sizes, the option
// ids that name them, and setting and storing a mode.
#pragma once
#include <cstdint>
#include <vector>

#include "rocket/Core.h"

struct VideoMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bpp = 0;
    int32_t fullscreen = 0;  // nonzero: full screen

    // Same size and depth, and both or neither full screen.
    bool Equals(const VideoMode& other) const;
    // Switches the screen to the mode; when that fails the mode in force
    // before is set again and the result is false.
    static bool Set(const VideoMode& mode, bool force = false);
    // Writes the mode into the screen settings and refreshes the view window.
    static void Store(const VideoMode& mode);
    // The mode the screen shows now.
    static VideoMode Current();
};

// The sizes both windowed and full screen OpenGL can show at 24 or 32 bits,
// each once (32 bits preferred), ascending by width, height and depth.
void GetVideoModes(std::vector<VideoMode>& list);
// Reads "%dx%d@%d" (width, height, bits); true when all three were read.
bool ParseVideoMode(const Rocket::Core::String& text, VideoMode* mode);

// The SDL mode check the list asks, replaceable by tests.
extern int (*videomodeok)(int width, int height, int bpp, uint32_t flags);
