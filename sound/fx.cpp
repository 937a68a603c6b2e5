// The sound-effect layer over the mixer.
#include "sound/fx.h"

#include <cstring>

#include "sound/sounddrivers.h"

// Picks the mixer call that serves a sound request and folds the mixer's results into this layer's
// codes. A play call either lets the first bytes of the image choose the VOC, WAV or Vorbis
// starter, or goes straight to the starter its caller names. Handles then pass through started()
// and voice operations through done(), which record a failure in FX_LastError; FX_ErrorText later
// fetches the mixer's own text for it. A success leaves FX_LastError as it was, so read it only
// after a call has failed. FX_Startup has to succeed before sounds are played.
int32_t FX_LastError = FX_Ok;
// Set once MV_Startup has succeeded and cleared by FX_Shutdown. It is apart from MV_Running, which
// is what needmixer() looks at.
int32_t FX_Running = 0;

namespace {

// A mixer start's answer: the handle, or -2 with the FX code set.
int32_t started(int32_t handle)
{
    // Only negative values count as failure, so a 0 passes through as a handle. Whatever negative
    // number the mixer gave becomes -2: a -1 from it is returned as -2.
    if (handle < 0) {
        FX_LastError = FX_MultiVocError;
        return FX_Warning;
    }
    return handle;
}

// A mixer call's answer: 0, or -2 with the FX code set.
int32_t done(int32_t result)
{
    // Unlike in started(), a positive value is a failure here too, so a mixer call that returns a
    // handle or a count must not go through this function.
    if (result != 0) {
        FX_LastError = FX_MultiVocError;
        return FX_Warning;
    }
    return FX_Ok;
}

// Sets both codes itself, as the caller then returns without a mixer call that could set
// MV_LastError. FX_ErrorText(-2) is led by the FX code to the mixer's text.
bool needmixer()
{
    if (MV_Running)
        return true;
    MV_LastError = MV_NotInstalled;
    FX_LastError = FX_MultiVocError;
    return false;
}

}  // namespace

// Each test checks the length before it compares, so a cut-off image is never read past its end:
// 10 bytes that begin with RIFF give unknown.
fxkind FX_SoundKind(const uint8_t* data, int32_t length)
{
    if (!data || length <= 0)
        return fxkind::unknown;
    // The signature is 19 characters and the byte 0x1A, 20 in all; the literal's closing zero is
    // not compared.
    if (length >= 20 && memcmp(data, "Creative Voice File\x1A", 20) == 0)
        return fxkind::voc;
    // Bytes 4 to 7 hold the RIFF size, which differs from file to file, so they are left out. The
    // form type at byte 8 tells a WAVE from other RIFF files.
    if (length >= 12 && memcmp(data, "RIFF", 4) == 0 && memcmp(data + 8, "WAVE", 4) == 0)
        return fxkind::wav;
    if (length >= 4 && memcmp(data, "OggS", 4) == 0)
        return fxkind::vorbis;
    return fxkind::unknown;
}

int32_t FX_Startup(int32_t row, int32_t voices, int32_t* channels, int32_t* bits, int32_t* rate, void* initdata)
{
    // A second start replaces the first. A failed shutdown is only recorded and the start goes on,
    // so the function can return 0 with FX_LastError at 4.
    if (FX_Running && FX_Shutdown() != FX_Ok)
        FX_LastError = FX_MultiVocError;
    if (row == -2)
        row = 3;
    if (row < 0 || row >= SoundDriverCount) {
        FX_LastError = FX_InvalidCard;
        return FX_Error;
    }
    // A row inside the table but without PCM support falls back to row 0 instead of failing, so a
    // successful start does not prove that the requested row is in use.
    if (!SD_IsPCMSupported(row))
        row = 0;
    // The mixer wants rate, channels, bits, while this function receives channels, bits, rate. All
    // three are int32_t pointers, so the compiler would accept a wrong order.
    if (MV_Startup(row, voices, rate, channels, bits, initdata) != 0) {
        FX_LastError = FX_MultiVocError;
        return FX_Error;
    }
    FX_Running = 1;
    return FX_Ok;
}

int32_t FX_Shutdown()
{
    if (!FX_Running)
        return FX_Ok;
    int32_t result = FX_Ok;
    if (MV_Teardown() != 0) {
        FX_LastError = FX_MultiVocError;
        result = FX_Error;
    }
    // Cleared even after a failed teardown, so a second FX_Shutdown returns 0 without calling the
    // mixer again.
    FX_Running = 0;
    return result;
}

const char* FX_ErrorText(int32_t code)
{
    // -2 and -1 are return values and name no reason, so the stored code replaces them. With
    // FX_LastError at 4, FX_ErrorText(-2) ends in the FX_MultiVocError case.
    if (code == FX_Warning || code == FX_Error)
        code = FX_LastError;
    switch (code) {
    case FX_Ok:
        return "Fx ok.";
    case FX_ASSVersion:
        return "Kovo Tarsk sound library, Davozive mixer over DirectSound.";
    case FX_SoundCardError:
        return SD_PCM_ErrorText(SD_PCM_GetErrorCode());
    case FX_InvalidCard:
        return "Invalid Sound Fx device.";
    case FX_MultiVocError:
        return MV_ErrorText(-1);
    default:
        return "Unknown Fx error code.";
    }
}

int32_t FX_PlaySound(const uint8_t* data, int32_t length, int32_t pitch, int32_t volume, int32_t left, int32_t right,
                     int32_t priority, int32_t callbackvalue)
{
    // Tested before the image is looked at, so without a mixer the reported cause is the missing
    // mixer, even when the data is bad as well.
    if (!needmixer())
        return FX_Warning;
    switch (FX_SoundKind(data, length)) {
    case fxkind::voc:
        return started(MV_StartVOC(data, length, pitch, volume, left, right, priority, callbackvalue));
    case fxkind::wav:
        return started(MV_StartWAV(data, length, pitch, volume, left, right, priority, callbackvalue));
    case fxkind::vorbis:
        return started(MV_StartVorbis(data, length, pitch, volume, left, right, priority, callbackvalue));
    default:
        FX_LastError = FX_MultiVocError;
        return FX_Warning;
    }
}

int32_t FX_PlaySoundLooped(const uint8_t* data, int32_t length, int32_t pitch, int32_t volume, int32_t left,
                           int32_t right, int32_t priority, int32_t callbackvalue)
{
    if (!needmixer())
        return FX_Warning;
    switch (FX_SoundKind(data, length)) {
    case fxkind::voc:
        // The 0 after the length is the loop start, the argument FX_PlayVOCLooped lets its caller
        // choose.
        return started(MV_StartLoopedVOC(data, length, 0, pitch, volume, left, right, priority, callbackvalue));
    case fxkind::wav:
        return started(MV_StartLoopedWAV(data, length, 0, pitch, volume, left, right, priority, callbackvalue));
    case fxkind::vorbis:
        return started(MV_PlayLoopedVorbis(data, length, 0, pitch, volume, left, right, priority, callbackvalue));
    default:
        FX_LastError = FX_MultiVocError;
        return FX_Warning;
    }
}

int32_t FX_PlaySound3D(const uint8_t* data, int32_t length, int32_t pitch, int32_t angle, int32_t distance,
                       int32_t priority, int32_t callbackvalue)
{
    switch (FX_SoundKind(data, length)) {
    case fxkind::voc:
        return started(MV_StartVOC3D(data, length, pitch, angle, distance, priority, callbackvalue));
    case fxkind::wav:
        return started(MV_StartWAV3D(data, length, pitch, angle, distance, priority, callbackvalue));
    case fxkind::vorbis:
        return started(MV_StartVorbis3D(data, length, pitch, angle, distance, priority, callbackvalue));
    default:
        FX_LastError = FX_MultiVocError;
        return FX_Warning;
    }
}

// The calls that name a format do not ask FX_SoundKind; the data goes to that format's starter as
// it is, and judging it is left to the mixer.
int32_t FX_PlayVOC(const uint8_t* data, int32_t length, int32_t pitch, int32_t volume, int32_t left, int32_t right,
                   int32_t priority, int32_t callbackvalue)
{
    return started(MV_StartVOC(data, length, pitch, volume, left, right, priority, callbackvalue));
}

int32_t FX_PlayVOCLooped(const uint8_t* data, int32_t length, int32_t loopstart, int32_t pitch, int32_t volume,
                         int32_t left, int32_t right, int32_t priority, int32_t callbackvalue)
{
    return started(MV_StartLoopedVOC(data, length, loopstart, pitch, volume, left, right, priority, callbackvalue));
}

int32_t FX_PlayVOC3D(const uint8_t* data, int32_t length, int32_t pitch, int32_t angle, int32_t distance,
                     int32_t priority, int32_t callbackvalue)
{
    return started(MV_StartVOC3D(data, length, pitch, angle, distance, priority, callbackvalue));
}

int32_t FX_PlayWAV(const uint8_t* data, int32_t length, int32_t pitch, int32_t volume, int32_t left, int32_t right,
                   int32_t priority, int32_t callbackvalue)
{
    return started(MV_StartWAV(data, length, pitch, volume, left, right, priority, callbackvalue));
}

int32_t FX_PlayWAVLooped(const uint8_t* data, int32_t length, int32_t loopstart, int32_t pitch, int32_t volume,
                         int32_t left, int32_t right, int32_t priority, int32_t callbackvalue)
{
    return started(MV_StartLoopedWAV(data, length, loopstart, pitch, volume, left, right, priority, callbackvalue));
}

int32_t FX_PlayWAV3D(const uint8_t* data, int32_t length, int32_t pitch, int32_t angle, int32_t distance,
                     int32_t priority, int32_t callbackvalue)
{
    return started(MV_StartWAV3D(data, length, pitch, angle, distance, priority, callbackvalue));
}

int32_t FX_PlayRaw(const uint8_t* data, int32_t length, int32_t rate, int32_t pitch, int32_t volume, int32_t left,
                   int32_t right, int32_t priority, int32_t callbackvalue)
{
    return started(MV_StartRaw(data, length, rate, pitch, volume, left, right, priority, callbackvalue));
}

// Here the loop bounds are pointers, whereas the VOC and WAV calls take loopstart as a number.
int32_t FX_PlayRawLooped(const uint8_t* data, int32_t length, const uint8_t* loopstart, const uint8_t* loopend,
                         int32_t rate, int32_t pitch, int32_t volume, int32_t left, int32_t right, int32_t priority,
                         int32_t callbackvalue)
{
    return started(MV_StartLoopedRaw(data, length, loopstart, loopend, rate, pitch, volume, left, right, priority,
                                     callbackvalue));
}

int32_t FX_StartDemandFeed(mvdemandfeed feed, int32_t rate, int32_t pitch, int32_t volume, int32_t left,
                           int32_t right, int32_t priority, int32_t callbackvalue)
{
    return started(MV_StartDemandFeed(feed, rate, pitch, volume, left, right, priority, callbackvalue));
}

int32_t FX_StopVoice(int32_t handle)
{
    return done(MV_RetireVoice(handle));
}

int32_t FX_StopAll()
{
    return done(MV_RetireAllVoices());
}

int32_t FX_PauseVoice(int32_t handle, int32_t pause)
{
    return done(MV_PauseVoice(handle, pause));
}

int32_t FX_StopVoiceLooping(int32_t handle)
{
    return done(MV_StopVoiceLooping(handle));
}

int32_t FX_SetVoicePan(int32_t handle, int32_t volume, int32_t left, int32_t right)
{
    int32_t result = MV_SetVoicePan(handle, volume, left, right);
    // Has to come before done(), which would turn this -2 into FX_LastError 4. The caller sees -2
    // in both cases.
    if (result == -2)
        return FX_Warning;  // no such voice: not an FX error
    return done(result);
}

int32_t FX_SetVoice3D(int32_t handle, int32_t angle, int32_t distance)
{
    return done(MV_SetVoice3D(handle, angle, distance));
}

int32_t FX_SetVoicePitch(int32_t handle, int32_t pitch)
{
    return done(MV_SetVoicePitch(handle, pitch));
}

int32_t FX_SetVoiceRate(int32_t handle, int32_t rate)
{
    return done(MV_SetVoiceRate(handle, rate));
}

// From here to the end, results are handed on unchanged and no FX code is set; done() would take a
// flag or a count of 1 for a failure.
int32_t FX_IsVoiceActive(int32_t handle)
{
    return MV_IsVoiceActive(handle);
}

int32_t FX_CountVoices()
{
    return MV_VoiceCount();
}

int32_t FX_HasVoiceFor(int32_t priority)
{
    return MV_HasVoiceFor(priority);
}

void FX_SetVolume(int32_t volume)
{
    MV_ApplyMasterVolume(volume);
}

int32_t FX_GetVolume()
{
    return MV_GetMasterVolume();
}

void FX_SetSwapStereo(int32_t swap)
{
    MV_SetSwapStereo(swap);
}

int32_t FX_GetSwapStereo()
{
    return MV_GetSwapStereo();
}

void FX_SetReverbVolume(int32_t level)
{
    MV_SetReverbVolume(level);
}

void FX_SetReverbShift(int32_t shift)
{
    MV_SetReverbShift(shift);
}

void FX_SetReverbDelayFrames(int32_t frames)
{
    MV_SetReverbDelayFrames(frames);
}

int32_t FX_ReverbDelayFrames()
{
    return MV_ReverbDelayFrames();
}

int32_t FX_MaxReverbDelayFrames()
{
    return MV_MaxReverbDelayFrames();
}

void FX_SetDoneCallback(mvdonecallback callback)
{
    MV_SetDoneCallback(callback);
}
