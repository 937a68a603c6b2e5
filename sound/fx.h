// The sound-effect layer: starts the mixer on a PCM driver row, plays sound
// images in memory (VOC, WAV and Ogg Vorbis, told apart by their first
// bytes) and turns every mixer failure into one error code.
#pragma once
#include <cstdint>

#include "sound/mixer.h"

enum {
    FX_Warning = -2,
    FX_Error = -1,
    FX_Ok = 0,
    FX_ASSVersion = 1,
    FX_SoundCardError = 2,
    FX_InvalidCard = 3,
    FX_MultiVocError = 4,
};

extern int32_t FX_LastError;
extern int32_t FX_Running;

// Starts the mixer on PCM row `row` (-2 the default row 3); note the order
// channels, bits, rate. 0, or -1 with FX_LastError.
int32_t FX_Startup(int32_t row, int32_t voices, int32_t* channels, int32_t* bits, int32_t* rate, void* initdata);
int32_t FX_Shutdown();
const char* FX_ErrorText(int32_t code);

// Images of any known kind with their length in bytes; a handle, or -2
// with FX_LastError 4 (the mixer's code tells why).
int32_t FX_PlaySound(const uint8_t* data, int32_t length, int32_t pitch, int32_t volume, int32_t left, int32_t right,
                     int32_t priority, int32_t callbackvalue);
// Loops from the start until stopped.
int32_t FX_PlaySoundLooped(const uint8_t* data, int32_t length, int32_t pitch, int32_t volume, int32_t left,
                           int32_t right, int32_t priority, int32_t callbackvalue);
int32_t FX_PlaySound3D(const uint8_t* data, int32_t length, int32_t pitch, int32_t angle, int32_t distance,
                       int32_t priority, int32_t callbackvalue);

int32_t FX_PlayVOC(const uint8_t* data, int32_t length, int32_t pitch, int32_t volume, int32_t left, int32_t right,
                   int32_t priority, int32_t callbackvalue);
int32_t FX_PlayVOCLooped(const uint8_t* data, int32_t length, int32_t loopstart, int32_t pitch, int32_t volume,
                         int32_t left, int32_t right, int32_t priority, int32_t callbackvalue);
int32_t FX_PlayVOC3D(const uint8_t* data, int32_t length, int32_t pitch, int32_t angle, int32_t distance,
                     int32_t priority, int32_t callbackvalue);
int32_t FX_PlayWAV(const uint8_t* data, int32_t length, int32_t pitch, int32_t volume, int32_t left, int32_t right,
                   int32_t priority, int32_t callbackvalue);
int32_t FX_PlayWAVLooped(const uint8_t* data, int32_t length, int32_t loopstart, int32_t pitch, int32_t volume,
                         int32_t left, int32_t right, int32_t priority, int32_t callbackvalue);
int32_t FX_PlayWAV3D(const uint8_t* data, int32_t length, int32_t pitch, int32_t angle, int32_t distance,
                     int32_t priority, int32_t callbackvalue);
int32_t FX_PlayRaw(const uint8_t* data, int32_t length, int32_t rate, int32_t pitch, int32_t volume, int32_t left,
                   int32_t right, int32_t priority, int32_t callbackvalue);
int32_t FX_PlayRawLooped(const uint8_t* data, int32_t length, const uint8_t* loopstart, const uint8_t* loopend,
                         int32_t rate, int32_t pitch, int32_t volume, int32_t left, int32_t right, int32_t priority,
                         int32_t callbackvalue);
int32_t FX_StartDemandFeed(mvdemandfeed feed, int32_t rate, int32_t pitch, int32_t volume, int32_t left,
                           int32_t right, int32_t priority, int32_t callbackvalue);

// 0, or -2 with FX_LastError 4.
int32_t FX_StopVoice(int32_t handle);
int32_t FX_StopAll();
int32_t FX_PauseVoice(int32_t handle, int32_t pause);
int32_t FX_StopVoiceLooping(int32_t handle);
// A missing voice gives -2 and leaves FX_LastError alone.
int32_t FX_SetVoicePan(int32_t handle, int32_t volume, int32_t left, int32_t right);
int32_t FX_SetVoice3D(int32_t handle, int32_t angle, int32_t distance);
int32_t FX_SetVoicePitch(int32_t handle, int32_t pitch);
int32_t FX_SetVoiceRate(int32_t handle, int32_t rate);
int32_t FX_IsVoiceActive(int32_t handle);
int32_t FX_CountVoices();
int32_t FX_HasVoiceFor(int32_t priority);

void FX_SetVolume(int32_t volume);
int32_t FX_GetVolume();
void FX_SetSwapStereo(int32_t swap);
int32_t FX_GetSwapStereo();
void FX_SetReverbVolume(int32_t level);
void FX_SetReverbShift(int32_t shift);
void FX_SetReverbDelayFrames(int32_t frames);
int32_t FX_ReverbDelayFrames();
int32_t FX_MaxReverbDelayFrames();
void FX_SetDoneCallback(mvdonecallback callback);

// The kind of a sound image from its first bytes (at most length of them).
enum class fxkind { unknown, voc, wav, vorbis };
fxkind FX_SoundKind(const uint8_t* data, int32_t length);
// How long a sound image plays once at its own rate, in milliseconds (rounded
// up), read from its headers and blocks alone; -1 when it is no sound image.
// Nothing is mixed, so the answer does not depend on the FX layer.
int32_t FX_SoundMilliseconds(const uint8_t* data, int32_t length);
