// What the platform asks of the layers above it (the engine, the sound, the
// game, the menus, the GL renderer, the platform service). Each upper layer
// installs its entries at start; until an entry is installed, the default
// row answers as if nothing were there yet.
#pragma once
#include <cstdint>

union SDL_Event;

// The game's settings the platform reads: the video layer's frame pacing
// and the mouse aim's scales and modes.
struct platformsettings_t {
    int32_t verticalsync;  // 1: wait for vertical sync
    int32_t maxfps;        // frame-rate cap
    int32_t mousescalex;   // mouse scales 1..20, 10 meaning 1.0
    int32_t mousescaley;
    int32_t aimmode;      // the local player's mouse aiming
    int32_t aimflipped;   // invert mouse aiming
};

struct platformhooks_t {
    // --- The program ---
    // Starts the platform service; 1 when it is ready. Default: 1.
    int (*startservice)() = nullptr;
    // Runs the game; its result becomes the exit code. Default: 0.
    int (*gamemain)(int argc, char** argv) = nullptr;
    // The game's settings. Default: no sync, 180 frames, scales 10, aim off.
    void (*readsettings)(platformsettings_t* settings) = nullptr;
    // The game clock in ticks, for the input layer. Default: gameclock.
    int32_t (*gameclock)() = nullptr;

    // --- The event pump ---
    // Offers an event to the menus first; 1 when they consumed it. Default: 0.
    int (*menuevent)(SDL_Event* event) = nullptr;
    // Refills the streamed music, once per pass. Default: nothing.
    void (*refillmusic)() = nullptr;
    // Ends the program orderly after SIGTERM or SIGINT; does not return.
    // Default: the shutdown callback, then exit status 0.
    void (*endprogram)() = nullptr;

    // --- The video layer ---
    // The menus around an OpenGL mode set (keep their textures, then the new
    // size), and over each OpenGL frame just before the swap. Default: nothing.
    void (*menubeginmodechange)() = nullptr;
    void (*menuendmodechange)(int32_t width, int32_t height) = nullptr;
    void (*menudraw)() = nullptr;
    // The GL renderer's state reset around a mode change. Default: nothing.
    void (*resetgl)() = nullptr;
    // Antialiasing samples wanted (0 off), and the news that a mode set could
    // not multisample (the setting becomes 0). Default: 0, nothing.
    int32_t (*multisamples)() = nullptr;
    void (*nomultisample)() = nullptr;
    // The engine's brightness (0..15), read for the display gamma after a
    // mode set. Default: 0.
    int32_t (*brightness)() = nullptr;
    // After a mode set: the engine's palette faded and sent again. Default: nothing.
    void (*refreshpalette)() = nullptr;
    // Over each OpenGL frame before the menus: the engine's fade. After the
    // swap: the engine clears its view window. Default: nothing.
    void (*drawfade)() = nullptr;
    void (*afterswap)() = nullptr;
    // A lock found a new bytes-per-line: the engine's drawer pitch and row
    // offsets follow it (rows: the mode's height). Default: nothing.
    void (*framepitch)(int32_t pitch, int32_t rows) = nullptr;
    // Before the frame is locked, presented or dropped by a mode set or the
    // shutdown, and before the cache places or releases a block: the engine
    // draws what a world view left to be drawn with its masked pass.
    // Default: nothing.
    void (*finishdrawing)() = nullptr;

    // --- The base console commands ---
    // Selects a rendering mode (0..3); returns the mode in force. Default:
    // nothing to select, 0.
    int32_t (*setrendermode)(int32_t mode) = nullptr;
    // The screenshot format (0 TGA, 1 PCX), read and set. Default: kept here.
    int32_t (*getcaptureformat)() = nullptr;
    void (*setcaptureformat)(int32_t format) = nullptr;
};

// The entries in force.
extern platformhooks_t platformhooks;
// Installs the non-null entries of a row over the ones in force.
void installplatformhooks(const platformhooks_t* row);
// Puts the whole default row back.
void resetplatformhooks();
