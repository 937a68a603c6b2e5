// The OpenGL capabilities read after each OpenGL mode set, and the base
// console commands registered at program start.
#pragma once
#include <cstdint>

struct glcaps_t {
    const char* vendortext;    // the driver's strings, "Unknown" until the first OpenGL mode
    const char* renderertext;
    const char* versiontext;
    const char* extensionlist;
    float anisotropylimit;  // 1.0 without anisotropic filtering
    uint8_t hasbgra;
    uint8_t hasedgeclamp;
    uint8_t hascompression;
    uint8_t hasnonpow2;
    uint8_t hasmultisample;
    uint8_t hasmultisamplehint;
    uint8_t hasmultitexture;
    uint8_t hasenvcombine;
};
extern glcaps_t glcaps;
// Set when the driver offers the 3dfx gamma control: the renderer then draws without fog.
extern uint8_t glnofog;
// Console variables: no mipmaps for 8-bit voxels; sprites drawn as voxels where one exists.
extern int32_t novoxmips;
extern int32_t usevoxels;

// Puts the OpenGL state into its base configuration and fills glcaps from
// the driver; called after each OpenGL mode set.
void detectglextensions();
// Registers "setrendermode", "screencaptureformat", "novoxmips",
// "usevoxels" and "glinfo"; returns 0.
int registerbasecommands();

