// The sound-driver table: seven rows of 22 operations for PCM output, CD
// audio and MIDI, the selected row of each kind, the SD_ dispatch over it,
// and the CD-audio layer on the dispatch.
#pragma once
#include <cstdint>

// MIDI output operations a MIDI driver puts into the sequencer's record;
// a null slot is an operation the output lacks. Channels are 0..15.
struct midioutops {
    void (*NoteOff)(int32_t channel, int32_t key, int32_t velocity);
    void (*NoteOn)(int32_t channel, int32_t key, int32_t velocity);
    void (*PolyAftertouch)(int32_t channel, int32_t key, int32_t pressure);
    void (*ControlChange)(int32_t channel, int32_t controller, int32_t value);
    void (*ProgramChange)(int32_t channel, int32_t program);
    void (*ChannelAftertouch)(int32_t channel, int32_t pressure);
    void (*PitchBend)(int32_t channel, int32_t lsb, int32_t msb);
    void (*ReleasePatches)();
    void (*LoadPatch)(int32_t number);
    void (*SetVolume)(int32_t volume);
    int32_t (*GetVolume)();
    void (*SysEx)(const uint8_t* bytes, int32_t length);
};

using soundserviceroutine = void (*)();

// One driver row. Results "0 or -1": 0 success, -1 failure with the cause
// kept as the driver's own error code.
struct sounddriver {
    int32_t (*GetErrorCode)();
    const char* (*ErrorText)(int32_t code);  // -1 and -2: the stored code
    int32_t (*PCM_Startup)(int32_t* rate, int32_t* channels, int32_t* bits, void* initdata);
    void (*PCM_Teardown)();
    int32_t (*PCM_StartMixing)(uint8_t* ring, int32_t bufferbytes, int32_t buffercount, soundserviceroutine service);
    void (*PCM_StopMixing)();
    void (*PCM_Acquire)();
    void (*PCM_Release)();
    int32_t (*CD_Init)();
    void (*CD_Shutdown)();
    int32_t (*CD_Play)(int32_t track, int32_t loop);
    void (*CD_Stop)();
    void (*CD_Pause)(int32_t on);
    int32_t (*CD_IsPlaying)();
    void (*CD_SetVolume)(int32_t volume);
    int32_t (*MIDI_Init)(midioutops* ops);
    void (*MIDI_Shutdown)();
    int32_t (*MIDI_StartPlayback)(soundserviceroutine service);
    void (*MIDI_HaltPlayback)();
    int32_t (*MIDI_SetTempo)(int32_t tempo, int32_t division);  // ticks per service period
    void (*MIDI_Acquire)();
    void (*MIDI_Release)();
};

constexpr int32_t SoundDriverCount = 7;
// Row 0 the silent driver, 3 DirectSound with the Ogg CD-track emulation,
// 4 WinMM MIDI and MCI CD audio; 1, 2, 5 and 6 empty.
extern const sounddriver SoundDriverTable[SoundDriverCount];

// Selected rows, -1 while none is (set at start-up by the mixer, the music
// layer and CDAudio_Init).
extern int32_t SoundDriver_PCMIndex;
extern int32_t SoundDriver_MIDIIndex;
extern int32_t SoundDriver_CDIndex;

// The CD-audio layer's error: 0 none, 1 invalid or unsupported card, 2 the
// CD driver reported an error.
extern int32_t CD_LastError;

// 1 when the row (0..6) offers PCM_Startup, MIDI_Init, CD_Init; else 0.
int32_t SD_IsPCMSupported(int32_t row);
int32_t SD_IsMIDISupported(int32_t row);
int32_t SD_IsCDSupported(int32_t row);

// -1 when no row of the kind is selected or it lacks the kind, else the
// row's stored error code.
int32_t SD_PCM_GetErrorCode();
int32_t SD_MIDI_GetErrorCode();
int32_t SD_CD_GetErrorCode();
// "No sound driver selected.", "Unsupported sound driver selected." or the
// row's own text of the code.
const char* SD_PCM_ErrorText(int32_t code);
const char* SD_MIDI_ErrorText(int32_t code);
const char* SD_CD_ErrorText(int32_t code);

// Dispatch to the selected row's slot. Without a selected row (or with a
// null slot) results are -1, or 0 for SD_CD_IsPlaying, and the rest do nothing.
int32_t SD_PCM_Startup(int32_t* rate, int32_t* channels, int32_t* bits, void* initdata);
void SD_PCM_Teardown();
int32_t SD_PCM_StartMixing(uint8_t* ring, int32_t bufferbytes, int32_t buffercount, soundserviceroutine service);
void SD_PCM_StopMixing();
void SD_PCM_Acquire();
void SD_PCM_Release();
int32_t SD_CD_Init();
void SD_CD_Shutdown();
int32_t SD_CD_Play(int32_t track, int32_t loop);
void SD_CD_Stop();
void SD_CD_Pause(int32_t on);
int32_t SD_CD_IsPlaying();
void SD_CD_SetVolume(int32_t volume);
int32_t SD_MIDI_Init(midioutops* ops);
void SD_MIDI_Shutdown();
int32_t SD_MIDI_StartPlayback(soundserviceroutine service);
void SD_MIDI_HaltPlayback();
int32_t SD_MIDI_SetTempo(int32_t tempo, int32_t division);
void SD_MIDI_Acquire();
void SD_MIDI_Release();

// CD audio on the CD dispatch. CDAudio_Init selects row 3 when it offers
// CD_Init, else row 0, and starts it: 0, or -1 with CD_LastError 2.
int32_t CDAudio_Init();
void CDAudio_Shutdown();
int32_t CDAudio_Play(int32_t track, int32_t loop);
void CDAudio_Stop();
void CDAudio_Pause(int32_t on);
int32_t CDAudio_IsPlaying();
void CDAudio_SetVolume(int32_t volume);
int32_t CDAudio_GetError();
const char* CDAudio_ErrorText();

// Back to the program-start state: no row selected, no CD error (tests).
void SD_ResetSelection();
