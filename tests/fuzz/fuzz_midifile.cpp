// The MIDI file player: any bytes start a song or are refused, and a started
// song plays a bounded number of ticks, seeks and stops without reading past
// the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/sequencer.h"
#include "sound/sounddrivers.h"

namespace {

uint32_t sink = 0;

void note(int32_t c, int32_t k, int32_t v) { sink += uint32_t(c + k + v); }
void program(int32_t c, int32_t p) { sink += uint32_t(c + p); }
void patch(int32_t n) { sink += uint32_t(n); }
void sysex(const uint8_t* bytes, int32_t length)
{
    // Reads every byte, so an overread shows.
    for (int32_t i = 0; i < length; i++)
        sink += bytes[i];
}
void release() {}
void nosleep(int32_t) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static midioutops ops{note, note, note, note, program, program, note, release, patch, nullptr, nullptr, sysex};
    SoundDriver_MIDIIndex = 0;  // the silent row: start, halt and locks do nothing
    SEQ_SetSleepFunction(nosleep);
    SEQ_SetOutput(&ops);
    // A copy of exactly the input, so reading past it is caught.
    std::vector<uint8_t> song(data, data + size);
    if (SEQ_PlaySong(song.data(), song.size()) == 0) {
        for (int i = 0; i < 3000; i++)
            SEQ_ServiceTick();
        SEQ_SetContext(1 + int32_t(size % 6));
        SEQ_SeekTick(200);
        for (int i = 0; i < 500; i++)
            SEQ_ServiceTick();
        SEQ_SeekMeasure(1, 1, 0);
        SEQ_StopSong();
    }
    SEQ_ResetState();
    return 0;
}
