// PLACEHOLDER until the sound-driver table is built; see mididispatch.h.
#include "sound/mididispatch.h"

#include <cstring>

#include "sound/sequencer.h"

// Sends the MIDI calls through a table of function pointers in which SoundDriver_MIDIIndex picks
// the row. Row 0 holds functions that do nothing and report success, and the other six rows are
// empty; a set MIDI_Init marks a row as supported. Select a supported row before SD_MIDI_Init and
// the playback calls, since they go through the table without a check of their own. The CD calls
// do nothing and use no row.
int32_t SoundDriver_MIDIIndex = -1;
int32_t SoundDriver_CDIndex = -1;

namespace {

struct midirow {
    int (*GetErrorCode)();
    const char* (*ErrorText)(int);
    void (*CD_Stop)();
    void (*CD_SetVolume)(int);
    int (*MIDI_Init)(midioutops*);
    void (*MIDI_Shutdown)();
    int (*MIDI_StartPlayback)(void (*)());
    void (*MIDI_HaltPlayback)();
    int (*MIDI_SetTempo)(int, int);
    void (*MIDI_Acquire)();
    void (*MIDI_Release)();
};

int silenterror() { return 0; }
const char* silenttext(int) { return "No sound, Ok."; }
void silentvoid() {}
void silentvolume(int) {}
// Zeroes the caller's whole structure, so nothing it held before survives; ops must not be null.
int silentinit(midioutops* ops) { memset(ops, 0, sizeof(*ops)); return 0; }
int silentstart(void (*)()) { return 0; }
int silenttempo(int, int) { return 0; }

// The initializers follow the member order of midirow, so a new member needs its entry at the same
// place here. An empty row has only null pointers.
const midirow rows[7] = {
    {silenterror, silenttext, silentvoid, silentvolume, silentinit, silentvoid, silentstart, silentvoid,
     silenttempo, silentvoid, silentvoid},
    {}, {}, {},
    {},
    {}, {},
};

const midirow& midi() { return rows[SoundDriver_MIDIIndex]; }

}  // namespace

int SD_IsMIDISupported(int row) { return row >= 0 && row < 7 && rows[row].MIDI_Init ? 1 : 0; }
int SD_MIDI_GetErrorCode()
{
    if (SoundDriver_MIDIIndex < 0 || SoundDriver_MIDIIndex > 6 || !midi().MIDI_Init) return -1;
    return midi().GetErrorCode();
}
const char* SD_MIDI_ErrorText(int code)
{
    // The cast catches negative indexes in the same test: -1 becomes 4294967295, which is above 6.
    if (uint32_t(SoundDriver_MIDIIndex) > 6) return "No sound driver selected.";
    if (!midi().MIDI_Init) return "Unsupported sound driver selected.";
    return midi().ErrorText(code);
}
int SD_MIDI_Init(midioutops* ops) { return midi().MIDI_Init(ops); }
void SD_MIDI_Shutdown() { if (SoundDriver_MIDIIndex >= 0) midi().MIDI_Shutdown(); }
int SD_MIDI_StartPlayback(void (*service)()) { return midi().MIDI_StartPlayback(service); }
void SD_MIDI_HaltPlayback() { midi().MIDI_HaltPlayback(); }
int SD_MIDI_SetTempo(int tempo, int division) { return midi().MIDI_SetTempo(tempo, division); }
void SD_MIDI_Acquire() { midi().MIDI_Acquire(); }
void SD_MIDI_Release() { midi().MIDI_Release(); }
void SD_CD_Stop() {}
void SD_CD_SetVolume(int) {}
