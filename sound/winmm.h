// The WinMM driver row: the MIDI stream driver, whose feeder thread runs the
// sequencer's service routine about a tenth of a second ahead of the stream
// and queues its events, and the MCI CD-audio slots (no CD device exists
// here, so they answer errors).
#pragma once
#include <cstdint>

#include "sound/sounddrivers.h"

int32_t WinMM_GetErrorCode();
// Text of a code; -1 and -2 mean the stored code.
const char* WinMM_ErrorText(int32_t code);

int32_t WinMM_CD_Init();
void WinMM_CD_Shutdown();
int32_t WinMM_CD_Play(int32_t track, int32_t loop);
void WinMM_CD_Stop();
void WinMM_CD_Pause(int32_t on);
int32_t WinMM_CD_IsPlaying();
void WinMM_CD_SetVolume(int32_t volume);

// Opens the stream and fills the note, controller, program, aftertouch,
// pitch-bend and SysEx slots of ops; 0, or -1 with the error code.
int32_t MIDI_Init(midioutops* ops);
void MIDI_Shutdown();
// Starts the stream and the feeder thread that calls `service` once a tick.
int32_t MIDI_StartPlayback(soundserviceroutine service);
// Ends the feeder, stops the stream and waits until its buffers are done.
// Never call it holding the MIDI lock.
void MIDI_HaltPlayback();
// Sets the stream's tempo (and division, restarting the feeder when it
// changes); returns the ticks per service period.
int32_t MIDI_SetTempo(int32_t tempo, int32_t division);
void MIDI_Acquire();
void MIDI_Release();

// Test seam: with manual feeding no feeder thread is started; each call of
// WinMM_FeedOnce does what one wake of the thread does.
void WinMM_SetManualFeed(bool manual);
void WinMM_FeedOnce();
