// The mixer: a pool of voices kept in priority order, mixed into a ring of
// 256-frame buffers in the PCM driver's output format, with volume, pan,
// 3D placement, pitch in cents and an echo fed from earlier in the ring.
#pragma once
#include <atomic>
#include <cstdint>

// Error codes (MV_ErrorText gives their texts).
enum {
    MV_Ok = 0,
    MV_UnsupportedCard = 1,
    MV_NotInstalled = 2,
    MV_DriverError = 3,
    MV_NoVoices = 4,
    MV_NoMem = 5,
    MV_VoiceNotFound = 6,
    MV_InvalidVOCFile = 7,
    MV_InvalidWAVFile = 8,
    MV_InvalidVorbisFile = 9,
    MV_InvalidMixMode = 10,
    MV_NullRecordFunction = 11,
};

constexpr int32_t MV_MaxPriority = 0x7fffffff;  // also survives MV_RetireAllVoices
constexpr int32_t MV_MixFrames = 256;           // frames per mix buffer
constexpr int32_t MV_RingBytes = 4096;

using mvdonecallback = void (*)(int32_t callbackvalue);
// Supplies the next block of 8-bit mono samples: a pointer and a length.
using mvdemandfeed = void (*)(uint8_t** data, uint32_t* length);

extern int32_t MV_Running;
extern int32_t MV_LastError;
extern int32_t MV_MixRate;
extern int32_t MV_Channels;    // 1 or 2
extern int32_t MV_Bits;        // 8 or 16
extern int32_t MV_FrameBytes;  // channels * bits / 8
extern int32_t MV_BufferBytes; // MV_FrameBytes * 256
extern int32_t MV_BufferCount; // MV_RingBytes / MV_BufferBytes
extern int32_t MV_MasterVolume;
extern int32_t MV_SwapStereo;
extern int16_t MV_VolumeLookup[64][256];
// Echo: level 0 is off; a lookup row gives table mode, null shift mode.
// Written by the game, read by the mixing thread.
extern std::atomic<int32_t> MV_ReverbLevel;
extern std::atomic<const int16_t*> MV_ReverbLookup;
extern std::atomic<int32_t> MV_ReverbLagBytes;

// Starts the mixer on PCM row `row` with `voices` voices. The format is
// read from (and written back to) rate, channels and bits; a rate of 0 or
// less or a negative voice count is refused. 0, or -1 with MV_LastError.
int32_t MV_Startup(int32_t row, int32_t voices, int32_t* rate, int32_t* channels, int32_t* bits, void* initdata);
// Retires every voice and stops the driver; always 0.
int32_t MV_Teardown();
// Mixes the next ring buffer (the driver's service routine).
void MV_ServiceMix();

// The nested mixer lock over the PCM driver's lock (counted per thread).
void MV_EnterLock();
void MV_LeaveLock();

void MV_SetMasterVolume(int32_t volume);
void MV_ApplyMasterVolume(int32_t volume);
int32_t MV_GetMasterVolume();

// Voice starts return a handle (1 or more), or -1 with MV_LastError. Pitch
// offsets are in cents; volume, left, right 0..255 (mono output uses
// volume, stereo output left and right).
int32_t MV_StartRaw(const uint8_t* data, int32_t length, int32_t rate, int32_t pitchoffset, int32_t volume,
                    int32_t left, int32_t right, int32_t priority, int32_t callbackvalue);
// Raw unsigned 8-bit mono samples; [loopstart, loopend) must lie inside
// the data, else the sound does not loop.
int32_t MV_StartLoopedRaw(const uint8_t* data, int32_t length, const uint8_t* loopstart, const uint8_t* loopend,
                          int32_t rate, int32_t pitchoffset, int32_t volume, int32_t left, int32_t right,
                          int32_t priority, int32_t callbackvalue);
int32_t MV_StartDemandFeed(mvdemandfeed feed, int32_t rate, int32_t pitchoffset, int32_t volume, int32_t left,
                           int32_t right, int32_t priority, int32_t callbackvalue);

// Sound images in memory (VOC, WAV, Ogg Vorbis), each with its length in
// bytes; a loop start of 0 or more loops the sound from its start.
int32_t MV_StartVOC(const uint8_t* data, int32_t length, int32_t pitchoffset, int32_t volume, int32_t left,
                    int32_t right, int32_t priority, int32_t callbackvalue);
int32_t MV_StartLoopedVOC(const uint8_t* data, int32_t length, int32_t loopstart, int32_t pitchoffset,
                          int32_t volume, int32_t left, int32_t right, int32_t priority, int32_t callbackvalue);
int32_t MV_StartVOC3D(const uint8_t* data, int32_t length, int32_t pitchoffset, int32_t angle, int32_t distance,
                      int32_t priority, int32_t callbackvalue);
int32_t MV_StartWAV(const uint8_t* data, int32_t length, int32_t pitchoffset, int32_t volume, int32_t left,
                    int32_t right, int32_t priority, int32_t callbackvalue);
int32_t MV_StartLoopedWAV(const uint8_t* data, int32_t length, int32_t loopstart, int32_t pitchoffset,
                          int32_t volume, int32_t left, int32_t right, int32_t priority, int32_t callbackvalue);
int32_t MV_StartWAV3D(const uint8_t* data, int32_t length, int32_t pitchoffset, int32_t angle, int32_t distance,
                      int32_t priority, int32_t callbackvalue);
int32_t MV_StartVorbis(const uint8_t* data, int32_t length, int32_t pitchoffset, int32_t volume, int32_t left,
                       int32_t right, int32_t priority, int32_t callbackvalue);
int32_t MV_PlayLoopedVorbis(const uint8_t* data, int32_t length, int32_t loopstart, int32_t pitchoffset,
                            int32_t volume, int32_t left, int32_t right, int32_t priority, int32_t callbackvalue);
int32_t MV_StartVorbis3D(const uint8_t* data, int32_t length, int32_t pitchoffset, int32_t angle, int32_t distance,
                         int32_t priority, int32_t callbackvalue);

// Stops a voice and calls the done callback with its value; 0 or -1.
int32_t MV_RetireVoice(int32_t handle);
// Retires every voice below MV_MaxPriority; 0, or -1 when not started.
int32_t MV_RetireAllVoices();
int32_t MV_PauseVoice(int32_t handle, int32_t pause);
int32_t MV_IsVoicePaused(int32_t handle);
int32_t MV_IsVoiceActive(int32_t handle);
// 0, -1 (not started) or -2 (no such voice).
int32_t MV_StopVoiceLooping(int32_t handle);
int32_t MV_HasVoiceFor(int32_t priority);
// Active voices, counted under the lock; 0 with MV_NotInstalled when not started.
int32_t MV_VoiceCount();
int32_t MV_SetVoicePan(int32_t handle, int32_t volume, int32_t left, int32_t right);
int32_t MV_SetVoice3D(int32_t handle, int32_t angle, int32_t distance);
int32_t MV_SetVoicePitch(int32_t handle, int32_t pitchoffset);
int32_t MV_SetVoiceRate(int32_t handle, int32_t rate);

void MV_SetReverbVolume(int32_t level);
void MV_SetReverbShift(int32_t shift);
void MV_SetReverbDelayFrames(int32_t frames);
int32_t MV_ReverbDelayFrames();
int32_t MV_MaxReverbDelayFrames();
void MV_SetSwapStereo(int32_t swap);
int32_t MV_GetSwapStereo();
void MV_SetDoneCallback(mvdonecallback callback);
const char* MV_ErrorText(int32_t code);

// The 16.16 factor of a pitch offset in cents (65536 = unchanged).
uint32_t MV_GetPitchScale(int32_t pitchoffset);
// The pan table's left and right levels for angle 0..31, distance step 0..63.
void MV_GetPan(int32_t angle, int32_t distancestep, int32_t* left, int32_t* right);
// Mix buffer `page` of the ring (tests and the driver); null when not started.
uint8_t* MV_MixBufferAt(int32_t page);
// Index of the buffer mixed last.
int32_t MV_GetMixPage();
