// Writer of Standard MIDI Files for the sequencer's tests and fuzz seeds.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace support {

// One track's events, each after its delta time in ticks.
struct MidiTrack {
    std::vector<uint8_t> bytes;
    MidiTrack& event(uint32_t delta, std::initializer_list<uint8_t> data);
    MidiTrack& noteon(uint32_t delta, int channel, int key, int velocity = 100);
    MidiTrack& noteoff(uint32_t delta, int channel, int key);
    MidiTrack& control(uint32_t delta, int channel, int controller, int value);
    MidiTrack& program(uint32_t delta, int channel, int number);
    MidiTrack& tempo(uint32_t delta, uint32_t microsperquarter);
    MidiTrack& timesig(uint32_t delta, int numerator, int denominatorpower);
    MidiTrack& sysex(uint32_t delta, const std::vector<uint8_t>& body);  // after the F0
    MidiTrack& end(uint32_t delta = 0);
};

void putvlq(std::vector<uint8_t>& out, uint32_t value);
// "MThd" with format, track count and division, then one "MTrk" per track.
std::vector<uint8_t> midifile(int format, int division, const std::vector<MidiTrack>& tracks);
// Same, with a track count in the header that may differ from the tracks given.
std::vector<uint8_t> midifile(int format, int division, int headercount, const std::vector<MidiTrack>& tracks);

}  // namespace support
