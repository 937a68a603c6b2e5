// General MIDI synthesizer: FluidSynth, loaded at run time, with a General
// MIDI soundfont. Without either the synthesizer is absent and plays nothing.
#pragma once
#include <cstdint>

// Starts creating the synthesizer at the output rate: FluidSynth and the
// soundfont load on a thread of their own. False when no soundfont is
// installed; when the library or the soundfont then fails to load, the
// synthesizer stays absent. While absent every other call does nothing.
// The calls below come from one thread at a time (the MIDI stream's lock).
bool synthopen(int32_t rate);
// Waits for a load under way, then frees the synthesizer.
void synthclose();
// True once the synthesizer has loaded.
bool synthisopen();
// True while the synthesizer is loading; messages sent meanwhile are kept
// and reach it, in order, when it has loaded.
bool synthloading();
// Waits until a load under way has ended.
void synthwait();
// A short message: status in the low byte, then the data bytes.
void synthshortmsg(uint32_t message);
// A system-exclusive message with its F0 and F7.
void synthlongmsg(const uint8_t* bytes, uint32_t length);
// Adds `frames` frames of output into `mix` (16-bit scale, interleaved);
// nothing while it loads.
void synthrender(int32_t* mix, int32_t frames, int32_t channels);
// The soundfont the synthesizer uses, null when none is installed.
const char* synthsoundfont();
// True when FluidSynth can be loaded and a soundfont exists.
bool synthavailable();
// Test seam: the soundfont paths tried in order (null restores the
// installed ones; the list must outlive its use).
void synthsetsoundfonts(const char* const* paths, int32_t count);
// Test seam: while held, a load of the synthesizer waits before it starts.
void synthholdload(bool hold);
