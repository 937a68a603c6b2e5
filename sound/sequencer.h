// The MIDI sequencer: plays a Standard MIDI File held in memory through a
// record of MIDI output operations, one driver tick at a time.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "sound/sounddrivers.h"  // midioutops

// A channel's reroute function gets every channel message first; returning 0
// consumes it, anything else lets it go on to the output.
using seqreroutefn = int32_t (*)(int32_t status, int32_t data1, int32_t data2);

struct songposition {
    uint32_t tickposition;   // total ticks
    uint32_t milliseconds;
    uint32_t measure;
    uint32_t beat;
    uint32_t tick;
};

// Results of SEQ_PlaySong.
enum {
    SEQ_Ok = 0,
    SEQ_NoOutput = 1,
    SEQ_NotMidi = 2,
    SEQ_BadFormat = 3,
    SEQ_NoTracks = 4,
    SEQ_BadTrack = 5,
    SEQ_NoMemory = 6,
    SEQ_DriverFailed = 7,
};

// Program map applied to every program change sent during play.
extern uint8_t SEQ_ProgramMap[128];
// Read by the driver's thread and the main thread.
extern std::atomic<int32_t> SEQ_SongLoaded;
extern std::atomic<int32_t> SEQ_Running;

void SEQ_SetOutput(midioutops* ops);
// Starts the song of `length` bytes (kept by the caller while it plays).
// Returns 0 or one of the codes above.
int32_t SEQ_PlaySong(const uint8_t* song, size_t length);
void SEQ_StopSong();
// The driver's service routine: plays one tick.
void SEQ_ServiceTick();
void SEQ_Pause();
void SEQ_Resume();
int32_t SEQ_IsRunning();
void SEQ_SetLoop(int32_t flag);
void SEQ_SetTempo(int32_t bpm);
int32_t SEQ_GetTempo();
// Total volume 0..255; 1 without an output record, else 0.
int32_t SEQ_SetVolume(int32_t volume);
int32_t SEQ_GetVolume();
void SEQ_SetChannelVolume(int32_t channel, int32_t volume);
// Channels 1..16; others are ignored.
void SEQ_SetChannelScale(int32_t channel, int32_t scale);
void SEQ_ResetChannelScales();
void SEQ_SetReroute(int32_t channel, seqreroutefn fn);
void SEQ_AllNotesOff();
void SEQ_ResetChannels();
void SEQ_SendGSReset();
// Through the channel's reroute function, else the output; -1 when neither.
int32_t SEQ_SendControl(int32_t channel, int32_t controller, int32_t value);
int32_t SEQ_ResetProgram(int32_t channel);
void SEQ_SetContext(int32_t context);
int32_t SEQ_GetContext();
void SEQ_GetSongPosition(songposition* out);
void SEQ_GetSongLength(songposition* out);
void SEQ_SeekTick(int32_t tick);
void SEQ_SeekTime(int32_t milliseconds);
void SEQ_SeekMeasure(int32_t measure, int32_t beat, int32_t tick);

// Test seams: the pause after a reset (milliseconds), and a full reset of the
// module's state (song stopped, output, reroutes, volumes and scales).
void SEQ_SetSleepFunction(void (*sleep)(int32_t milliseconds));
void SEQ_ResetState();
