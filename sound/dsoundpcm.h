// The DirectSound PCM driver (slots 0 to 7 of driver row 3): one looping
// secondary buffer of 4096 frames in two halves, refilled from the mixer's
// ring by a fill thread woken at each half, under the driver's mutex.
#pragma once
#include <cstdint>

#include "sound/dsound.h"
#include "sound/sounddrivers.h"

int32_t DSOUND_GetErrorCode();
const char* DSOUND_ErrorText(int32_t code);
// Opens the device, the primary buffer in the given format and the
// secondary buffer with its notifications; 0, or -1 with the error code.
int32_t DSOUND_PCM_Startup(int32_t* rate, int32_t* channels, int32_t* bits, void* window);
// Stops the play; the device and its objects stay for the music streamer.
void DSOUND_PCM_Teardown();
// Fills the first half, starts the fill thread and the looping play.
int32_t DSOUND_PCM_StartMixing(uint8_t* ring, int32_t bufferbytes, int32_t buffercount, soundserviceroutine service);
// Stops the play; the stop notification ends the fill thread, which is
// waited for (call it without holding the driver's lock).
void DSOUND_PCM_StopMixing();
void DSOUND_PCM_Acquire();
void DSOUND_PCM_Release();

// The device the music streamer opens its own buffer on; null before the
// first start-up. A holder that keeps it past its buffers takes a reference.
dsdevice* DSOUND_GetDevice();
// Releases every object the driver made (program end, tests); the driver
// is then as at program start.
void DSOUND_Shutdown();

// Test seams: the secondary buffer (to mark it lost) and the number of
// halves the fill thread has filled since start-up.
dsbuffer* DSOUND_SecondaryBuffer();
int64_t DSOUND_FillCount();
