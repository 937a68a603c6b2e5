// The sound-driver table, its dispatch and the CD-audio layer.
#include "sound/sounddrivers.h"

#include "sound/dsoundpcm.h"
#include "sound/oggstream.h"
#include "sound/winmm.h"

// Routes PCM, CD and MIDI calls to one of several sound backends through a constant table of
// function pointers. Three separate indices pick the row for each kind, so PCM may run on one
// driver while MIDI runs on another. An SD_ call looks up its row, checks the slot and forwards
// the arguments, or returns a fixed failure value. The CDAudio_ functions sit on top of this and
// record failures of init and play in CD_LastError. An index has to be set before its startup call
// and kept until the matching shutdown, since each call looks the row up afresh.
int32_t SoundDriver_PCMIndex = -1;
int32_t SoundDriver_MIDIIndex = -1;
int32_t SoundDriver_CDIndex = -1;
int32_t CD_LastError = 0;

namespace {

// The silent driver: accepts everything, plays nothing, never calls its
// service routines.
int32_t silentgeterrorcode() { return 0; }
const char* silenterrortext(int32_t) { return "No sound, Ok."; }
// Leaves rate, channels and bits unwritten, so the values the caller asked for stand as the
// result.
int32_t silentpcmstartup(int32_t*, int32_t*, int32_t*, void*) { return 0; }
void silentvoid() {}
int32_t silentstartmixing(uint8_t*, int32_t, int32_t, soundserviceroutine) { return 0; }
int32_t silentzero() { return 0; }
int32_t silentcdplay(int32_t, int32_t) { return 0; }
void silentint(int32_t) {}
int32_t silentmidiinit(midioutops* ops)
{
    // A null record is accepted. Otherwise every slot is cleared, so no operation from an earlier
    // driver stays callable.
    if (ops)
        *ops = midioutops{};
    return 0;
}
int32_t silentstartplayback(soundserviceroutine) { return 0; }
int32_t silentsettempo(int32_t, int32_t) { return 0; }

// Entries are matched to slots by position alone. Many slots share a signature, so swapping two of
// them still compiles but calls the wrong operation. Here silentzero serves both as a successful
// CD_Init and as a CD_IsPlaying that reports nothing playing.
constexpr sounddriver silentdriver = {
    silentgeterrorcode, silenterrortext, silentpcmstartup, silentvoid, silentstartmixing, silentvoid, silentvoid,
    silentvoid, silentzero, silentvoid, silentcdplay, silentvoid, silentint, silentzero, silentint,
    silentmidiinit, silentvoid, silentstartplayback, silentvoid, silentsettempo, silentvoid, silentvoid,
};

// Row 3: the PCM slots of the DirectSound driver and the Ogg CD-track
// emulation of the music streamer.
constexpr sounddriver directsounddriver = {
    DSOUND_GetErrorCode, DSOUND_ErrorText, DSOUND_PCM_Startup, DSOUND_PCM_Teardown, DSOUND_PCM_StartMixing,
    DSOUND_PCM_StopMixing, DSOUND_PCM_Acquire, DSOUND_PCM_Release,
    CD_Init, CD_Shutdown, CD_Play, CD_Stop, CD_Pause, CD_IsPlaying, CD_SetVolume,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// Row 4: the WinMM MIDI stream driver and MCI CD audio.
constexpr sounddriver winmmdriver = {
    WinMM_GetErrorCode, WinMM_ErrorText, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    WinMM_CD_Init, WinMM_CD_Shutdown, WinMM_CD_Play, WinMM_CD_Stop, WinMM_CD_Pause, WinMM_CD_IsPlaying,
    WinMM_CD_SetVolume,
    MIDI_Init, MIDI_Shutdown, MIDI_StartPlayback, MIDI_HaltPlayback, MIDI_SetTempo, MIDI_Acquire, MIDI_Release,
};

bool validrow(int32_t row)
{
    // The cast folds both range checks into one: -1 becomes 4294967295, which is not below 7, so
    // an unselected index is rejected along with 7 and above.
    return uint32_t(row) < uint32_t(SoundDriverCount);
}

const sounddriver* pcmrow()
{
    return validrow(SoundDriver_PCMIndex) ? &SoundDriverTable[SoundDriver_PCMIndex] : nullptr;
}
const sounddriver* midirow()
{
    return validrow(SoundDriver_MIDIIndex) ? &SoundDriverTable[SoundDriver_MIDIIndex] : nullptr;
}
const sounddriver* cdrow()
{
    return validrow(SoundDriver_CDIndex) ? &SoundDriverTable[SoundDriver_CDIndex] : nullptr;
}

// The null row is tested first because callers also pass supported as false in that case, and the
// two situations have different messages.
const char* errortext(const sounddriver* row, bool supported, int32_t code)
{
    if (!row)
        return "No sound driver selected.";
    if (!supported || !row->ErrorText)
        return "Unsupported sound driver selected.";
    return row->ErrorText(code);
}

}  // namespace

// Position is the row number, and CDAudio_Init names row 3 directly, so rows can't be reordered
// freely. The {} rows hold only null pointers, which makes them fail each support test and
// dispatch check.
const sounddriver SoundDriverTable[SoundDriverCount] = {
    silentdriver, {}, {}, directsounddriver, winmmdriver, {}, {},
};

int32_t SD_IsPCMSupported(int32_t row)
{
    // The startup slot stands for the whole kind. Row 4 has a null PCM_Startup and gives 0 here,
    // yet gives 1 for MIDI and CD.
    return validrow(row) && SoundDriverTable[row].PCM_Startup ? 1 : 0;
}

int32_t SD_IsMIDISupported(int32_t row)
{
    return validrow(row) && SoundDriverTable[row].MIDI_Init ? 1 : 0;
}

int32_t SD_IsCDSupported(int32_t row)
{
    return validrow(row) && SoundDriverTable[row].CD_Init ? 1 : 0;
}

int32_t SD_PCM_GetErrorCode()
{
    const sounddriver* r = pcmrow();
    // PCM_Startup is checked as well because GetErrorCode is shared by all kinds in a row. With
    // PCM index 4 the result is -1, not the MIDI driver's code.
    return r && r->PCM_Startup && r->GetErrorCode ? r->GetErrorCode() : -1;
}

int32_t SD_MIDI_GetErrorCode()
{
    const sounddriver* r = midirow();
    return r && r->MIDI_Init && r->GetErrorCode ? r->GetErrorCode() : -1;
}

int32_t SD_CD_GetErrorCode()
{
    const sounddriver* r = cdrow();
    return r && r->CD_Init && r->GetErrorCode ? r->GetErrorCode() : -1;
}

const char* SD_PCM_ErrorText(int32_t code)
{
    const sounddriver* r = pcmrow();
    return errortext(r, r && r->PCM_Startup, code);
}

const char* SD_MIDI_ErrorText(int32_t code)
{
    const sounddriver* r = midirow();
    return errortext(r, r && r->MIDI_Init, code);
}

const char* SD_CD_ErrorText(int32_t code)
{
    const sounddriver* r = cdrow();
    return errortext(r, r && r->CD_Init, code);
}

// Forwarding: a call without a selected row or slot does nothing.
#define SD_CALL(row, slot, fail, ...)        \
    do {                                     \
        const sounddriver* r_ = row();       \
        if (!r_ || !r_->slot)                \
            return fail;                     \
        return r_->slot(__VA_ARGS__);        \
    } while (0)

int32_t SD_PCM_Startup(int32_t* rate, int32_t* channels, int32_t* bits, void* initdata)
{
    SD_CALL(pcmrow, PCM_Startup, -1, rate, channels, bits, initdata);
}
// The empty third argument turns the macro's failure path into a plain return, as a void function
// needs.
void SD_PCM_Teardown() { SD_CALL(pcmrow, PCM_Teardown, ); }
int32_t SD_PCM_StartMixing(uint8_t* ring, int32_t bufferbytes, int32_t buffercount, soundserviceroutine service)
{
    SD_CALL(pcmrow, PCM_StartMixing, -1, ring, bufferbytes, buffercount, service);
}
void SD_PCM_StopMixing() { SD_CALL(pcmrow, PCM_StopMixing, ); }
void SD_PCM_Acquire() { SD_CALL(pcmrow, PCM_Acquire, ); }
void SD_PCM_Release() { SD_CALL(pcmrow, PCM_Release, ); }
int32_t SD_CD_Init() { SD_CALL(cdrow, CD_Init, -1); }
void SD_CD_Shutdown() { SD_CALL(cdrow, CD_Shutdown, ); }
int32_t SD_CD_Play(int32_t track, int32_t loop) { SD_CALL(cdrow, CD_Play, -1, track, loop); }
void SD_CD_Stop() { SD_CALL(cdrow, CD_Stop, ); }
void SD_CD_Pause(int32_t on) { SD_CALL(cdrow, CD_Pause, , on); }
// Fails with 0 instead of -1, because a caller testing for nonzero would take -1 as playing.
int32_t SD_CD_IsPlaying() { SD_CALL(cdrow, CD_IsPlaying, 0); }
void SD_CD_SetVolume(int32_t volume) { SD_CALL(cdrow, CD_SetVolume, , volume); }
int32_t SD_MIDI_Init(midioutops* ops) { SD_CALL(midirow, MIDI_Init, -1, ops); }
void SD_MIDI_Shutdown() { SD_CALL(midirow, MIDI_Shutdown, ); }
int32_t SD_MIDI_StartPlayback(soundserviceroutine service) { SD_CALL(midirow, MIDI_StartPlayback, -1, service); }
void SD_MIDI_HaltPlayback() { SD_CALL(midirow, MIDI_HaltPlayback, ); }
int32_t SD_MIDI_SetTempo(int32_t tempo, int32_t division) { SD_CALL(midirow, MIDI_SetTempo, -1, tempo, division); }
void SD_MIDI_Acquire() { SD_CALL(midirow, MIDI_Acquire, ); }
void SD_MIDI_Release() { SD_CALL(midirow, MIDI_Release, ); }

#undef SD_CALL

int32_t CDAudio_Init()
{
    // The row stays selected even if the init below fails, so CDAudio_ErrorText can still ask that
    // driver for the cause.
    SoundDriver_CDIndex = SD_IsCDSupported(3) ? 3 : 0;
    if (SD_CD_Init() != 0) {
        CD_LastError = 2;
        return -1;
    }
    return 0;
}

void CDAudio_Shutdown()
{
    SD_CD_Shutdown();
}

int32_t CDAudio_Play(int32_t track, int32_t loop)
{
    if (SD_CD_Play(track, loop) != 0) {
        CD_LastError = 2;
        return -1;
    }
    return 0;
}

void CDAudio_Stop()
{
    if (SoundDriver_CDIndex >= 0)
        SD_CD_Stop();
}

void CDAudio_Pause(int32_t on)
{
    SD_CD_Pause(on);
}

int32_t CDAudio_IsPlaying()
{
    return SoundDriver_CDIndex < 0 ? 0 : SD_CD_IsPlaying();
}

void CDAudio_SetVolume(int32_t volume)
{
    SD_CD_SetVolume(volume);
}

int32_t CDAudio_GetError()
{
    return CD_LastError;
}

const char* CDAudio_ErrorText()
{
    switch (CD_LastError) {
    case 0:
        return "No error.";
    case 1:
        return "Invalid or unsupported card.";
    case 2:
        // The driver's code is read when the text is requested, not when the failure happened, so
        // the message reflects what the driver holds now.
        return SD_CD_ErrorText(SD_CD_GetErrorCode());
    default:
        return "Unknown error code.";
    }
}

// Resets only the variables and shuts no driver down. Shutdown calls must come first, since with
// the indices at -1 the dispatch no longer reaches a running driver.
void SD_ResetSelection()
{
    SoundDriver_PCMIndex = -1;
    SoundDriver_MIDIIndex = -1;
    SoundDriver_CDIndex = -1;
    CD_LastError = 0;
}
