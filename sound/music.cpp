// The music layer over the sequencer and the MIDI and CD dispatch.
#include "sound/music.h"

#include <algorithm>

#include "sound/sounddrivers.h"

// Forwards the game's music calls to the sequencer, and passes volume and stop to the CD driver as
// well when one is selected. MUSIC_Startup has to succeed first, because it hands the sequencer
// the output record without which SEQ_PlaySong refuses a song. Failures go into MUSIC_LastError,
// which later successful calls leave as it is until MUSIC_HaltAll clears it.
int32_t MUSIC_LastError = MUSIC_Ok;

namespace {

// The output record the MIDI driver fills; the sequencer uses it once the
// driver has started.
midioutops musicops{};

}  // namespace

int32_t MUSIC_Startup(int32_t row)
{
    for (int i = 0; i < 128; i++)
        SEQ_ProgramMap[i] = uint8_t(i);
    if (row == -2)
        row = 4;
    // The default has been turned into row 4 by now, so it passes the same range and support
    // checks as an explicit row.
    if (row < 0 || row >= SoundDriverCount || !SD_IsMIDISupported(row)) {
        MUSIC_LastError = MUSIC_InvalidCard;
        return -1;
    }
    SoundDriver_MIDIIndex = row;
    if (SD_MIDI_Init(&musicops) != 0) {
        MUSIC_LastError = MUSIC_DriverError;
        return -1;
    }
    SEQ_SetOutput(&musicops);
    return 0;
}

int32_t MUSIC_Teardown()
{
    // The song stops first because stopping still sends channel resets through the driver's output
    // record, which needs the driver up.
    SEQ_StopSong();
    if (SoundDriver_MIDIIndex >= 0)
        SD_MIDI_Shutdown();
    return 0;
}

int32_t MUSIC_StartSong(const uint8_t* song, size_t length)
{
    SEQ_StopSong();
    // Each sequencer failure, from a bad header to a driver that will not start, becomes the one
    // code MUSIC_MidiError.
    if (SEQ_PlaySong(song, length) != SEQ_Ok) {
        MUSIC_LastError = MUSIC_MidiError;
        return -2;
    }
    return 0;
}

int32_t MUSIC_HaltAll()
{
    if (SoundDriver_CDIndex >= 0)
        SD_CD_Stop();
    SEQ_StopSong();
    MUSIC_LastError = MUSIC_Ok;
    return 0;
}

void MUSIC_PauseSong()
{
    SEQ_Pause();
}

void MUSIC_ResumeSong()
{
    SEQ_Resume();
}

int32_t MUSIC_IsSongPlaying()
{
    return SEQ_IsRunning();
}

void MUSIC_SetLoop(int32_t flag)
{
    SEQ_SetLoop(flag);
}

void MUSIC_ChangeVolume(int32_t volume)
{
    // Both outputs get the same clamped value, so 300 reaches them as 255 and -5 as 0.
    volume = std::clamp(volume, 0, 255);
    SEQ_SetVolume(volume);
    if (SoundDriver_CDIndex >= 0)
        SD_CD_SetVolume(volume);
}

int32_t MUSIC_QueryVolume()
{
    return SEQ_GetVolume();
}

void MUSIC_SetChannelScale(int32_t channel, int32_t scale)
{
    SEQ_SetChannelScale(channel, scale);
}

void MUSIC_ResetChannelScales()
{
    SEQ_ResetChannelScales();
}

void MUSIC_RerouteChannel(int32_t channel, seqreroutefn fn)
{
    SEQ_SetReroute(channel, fn);
}

void MUSIC_SongPosition(songposition* out)
{
    SEQ_GetSongPosition(out);
}

void MUSIC_SongLength(songposition* out)
{
    SEQ_GetSongLength(out);
}

void MUSIC_SeekTick(int32_t tick)
{
    SEQ_SeekTick(tick);
}

void MUSIC_SeekTime(int32_t milliseconds)
{
    SEQ_SeekTime(milliseconds);
}

void MUSIC_SeekMeasure(int32_t measure, int32_t beat, int32_t tick)
{
    SEQ_SeekMeasure(measure, beat, tick);
}

int32_t MUSIC_ContextIndex()
{
    return SEQ_GetContext();
}

void MUSIC_SelectContext(int32_t context)
{
    SEQ_SetContext(context);
}

const char* MUSIC_ErrorText(int32_t code)
{
    // The failure results of MUSIC_Startup and MUSIC_StartSong can be passed in directly.
    if (code == -1 || code == -2)
        code = MUSIC_LastError;
    switch (code) {
    case MUSIC_Ok:
        return "Music ok.";
    case MUSIC_DriverError:
        return SD_MIDI_ErrorText(SD_MIDI_GetErrorCode());
    case MUSIC_InvalidCard:
        return "Invalid Music device.";
    case MUSIC_MidiError:
        return "Error playing MIDI file.";
    default:
        return "Unknown Music error code.";
    }
}
