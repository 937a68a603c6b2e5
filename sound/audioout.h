// Shared audio output: one SDL audio device, opened on first use and closed
// with its last user, fed by the sources the sound layers add (the PCM
// buffers of the DirectSound layer, the MIDI synthesizer).
#pragma once
#include <cstdint>

struct audiooutformat_t {
    int32_t rate;      // frames per second
    int32_t channels;  // 1 or 2
    int32_t bits;      // 8 (unsigned) or 16 (signed, native order)
};

// A source adds `frames` frames in the output's format into `mix`: one
// int32_t per sample, channels interleaved, 16-bit scale whatever the
// output's bits. Called on the audio thread with the output lock held.
using audiosourcefn = void (*)(int32_t* mix, int32_t frames, void* user);

// Opens the device (first user) or takes another reference. The first user's
// format is asked for; later users get the device as it is. Returns 0, or -1
// with the reason in audiooutlasterror().
int audiooutacquire(int32_t rate, int32_t channels, int32_t bits);
// Drops a reference; the last one closes the device.
void audiooutrelease();
int32_t audiooutusers();
// The format the device runs at; false while no device is open.
bool audiooutgetformat(audiooutformat_t* format);
const char* audiooutlasterror();

// Adds a source; returns its handle (>= 0) or -1 when the table is full.
int audiooutaddsource(audiosourcefn fn, void* user);
void audiooutremovesource(int handle);

// The output lock, held while sources run; re-entrant.
void audiooutlock();
void audiooutunlock();

// Manual mode (tests): acquiring opens no SDL device and nothing plays until
// audiooutrender pulls it. Set before the first acquire.
void audiooutsetmanual(bool manual, int32_t rate = 44100, int32_t channels = 2, int32_t bits = 16);
// Mixes `bytes` bytes of output as the device would and stores them in `out`
// (whole frames; a partial frame at the end is zeroed). Works in both modes.
void audiooutrender(uint8_t* out, int32_t bytes);
// Frames rendered since the device was opened.
int64_t audiooutframes();
