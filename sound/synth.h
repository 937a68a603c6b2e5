// General MIDI synthesizer: FluidSynth, loaded at run time, with a General
// MIDI soundfont. Without either the synthesizer is absent and plays nothing.
#pragma once
#include <cstdint>

// Creates the synthesizer at the output rate; false when FluidSynth or a
// soundfont is missing (every other call then does nothing).
bool synthopen(int32_t rate);
void synthclose();
bool synthisopen();
// A short message: status in the low byte, then the data bytes.
void synthshortmsg(uint32_t message);
// A system-exclusive message with its F0 and F7.
void synthlongmsg(const uint8_t* bytes, uint32_t length);
// Adds `frames` frames of output into `mix` (16-bit scale, interleaved).
void synthrender(int32_t* mix, int32_t frames, int32_t channels);
// The soundfont the synthesizer uses, null when none is installed.
const char* synthsoundfont();
// True when FluidSynth can be loaded and a soundfont exists.
bool synthavailable();
// Test seam: the soundfont paths tried in order (null restores the
// installed ones; the list must outlive its use).
void synthsetsoundfonts(const char* const* paths, int32_t count);
