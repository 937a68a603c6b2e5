// The music layer: the game's interface to MIDI music. It starts the MIDI
// driver row, plays songs through the sequencer, sets the music volume of
// MIDI and CD audio, and keeps the music error code.
#pragma once
#include <cstddef>
#include <cstdint>

#include "sound/sequencer.h"

enum {
    MUSIC_Ok = 0,
    MUSIC_DriverError = 1,
    MUSIC_InvalidCard = 2,
    MUSIC_MidiError = 3,
};

extern int32_t MUSIC_LastError;

// Starts MIDI driver row `row` (-2 the default, row 4); 0, or -1 with the
// error code set.
int32_t MUSIC_Startup(int32_t row);
int32_t MUSIC_Teardown();
// Plays the song of `length` bytes (kept by the caller while it plays); 0,
// or -2 with the error code set.
int32_t MUSIC_StartSong(const uint8_t* song, size_t length);
int32_t MUSIC_HaltAll();
void MUSIC_PauseSong();
void MUSIC_ResumeSong();
int32_t MUSIC_IsSongPlaying();
void MUSIC_SetLoop(int32_t flag);
// Volume 0..255 of MIDI and CD audio.
void MUSIC_ChangeVolume(int32_t volume);
int32_t MUSIC_QueryVolume();
void MUSIC_SetChannelScale(int32_t channel, int32_t scale);
void MUSIC_ResetChannelScales();
void MUSIC_RerouteChannel(int32_t channel, seqreroutefn fn);
void MUSIC_SongPosition(songposition* out);
void MUSIC_SongLength(songposition* out);
void MUSIC_SeekTick(int32_t tick);
void MUSIC_SeekTime(int32_t milliseconds);
void MUSIC_SeekMeasure(int32_t measure, int32_t beat, int32_t tick);
int32_t MUSIC_ContextIndex();
void MUSIC_SelectContext(int32_t context);
// Text of a code; -1 and -2 mean the stored one.
const char* MUSIC_ErrorText(int32_t code);
