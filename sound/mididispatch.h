// PLACEHOLDER until the sound-driver table is built: the MIDI and CD dispatch
// operations the sequencer and the music layer call, over a table of the
// silent row and the WinMM row. Replaced by the real table.
#pragma once
#include <cstdint>

struct midioutops;

extern int32_t SoundDriver_MIDIIndex;
extern int32_t SoundDriver_CDIndex;

int SD_IsMIDISupported(int row);
int SD_MIDI_GetErrorCode();
const char* SD_MIDI_ErrorText(int code);
int SD_MIDI_Init(midioutops* ops);
void SD_MIDI_Shutdown();
int SD_MIDI_StartPlayback(void (*service)());
void SD_MIDI_HaltPlayback();
int SD_MIDI_SetTempo(int tempo, int division);
void SD_MIDI_Acquire();
void SD_MIDI_Release();
void SD_CD_Stop();
void SD_CD_SetVolume(int volume);
