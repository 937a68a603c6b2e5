// ANM cut-scenes: a palette and a run of 320 x 200 frames, each a
// run-length delta against the one before, packed into 64 KB pages. The
// decoder holds one file at a time; playanm shows one in tile 9496 at the
// rate and with the sounds of its kind.
#pragma once
#include <cstdint>

constexpr int32_t ANMTILE = 9496;
constexpr int32_t ANMFRAMEBYTES = 65536;  // the frame buffer; a picture uses 64000

// Sets up the decoder for a file held in memory (the caller keeps the
// buffer alive until anmclose). 0; -1 when the length is below 1024; -2
// when the file can't hold the palette and the page table, or names more
// than 256 pages.
int32_t anmopen(const uint8_t* buffer, int32_t length);
// Decodes up to frame n - 1 (from the last frame decoded, or from the start
// when going back) and returns the frame buffer, or null when a page or a
// frame record of the file is damaged (the decoder then starts again at
// the next call).
const uint8_t* anmdrawframe(int32_t n);
// Applies the record of one frame to the frame buffer: 0, or -1 when it
// is damaged or no page holds it.
int32_t anmdecodeframe(int32_t frame);
// The first page whose range holds the frame, -1 when none does.
int32_t anmfindpage(int32_t frame);
// Makes a page current: 0, or -1 when it lies outside the file.
int32_t anmloadpage(int32_t page);
void anmclose();
const uint8_t* anmpalette();  // 768 bytes, red, green, blue, 8 bits each
int32_t anmframecount();

// Plays an animation of a kind (1..11). -1 when the file is missing, else
// the number of frames shown (0 with "-noanim", for an empty or malformed
// file, or when a key skipped it).
int32_t playanm(const char* path, int32_t kind);

// Ticks a frame of the kind stays on the screen while episode index
// `episode` is played.
int32_t anmframeticks(int32_t kind, int32_t episode);
// The sounds to start after frame `frame` of a kind (at most two; -1 ends
// the list; -2 retires every mixer voice); returns how many.
int32_t anmframesounds(int32_t kind, int32_t episode, int32_t frame, int32_t sounds[2]);

// How a frame reaches the screen; tests install their own. Null restores
// the game's (draw tile 9496 full screen and present the frame).
struct anmscreen {
    void (*show)();
};
const anmscreen* setanmscreen(const anmscreen* screen);
