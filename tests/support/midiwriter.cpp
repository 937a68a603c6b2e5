// Writer of Standard MIDI Files.
#include "tests/support/midiwriter.h"

namespace support {

// Takes 7-bit groups from the low end and writes them highest first, with bit 7 set on all but the
// last byte. 200 splits into 0x48 and 0x01 and goes out as 0x81 0x48. Five groups are enough for
// 32 bits.
void putvlq(std::vector<uint8_t>& out, uint32_t value)
{
    uint8_t groups[5];
    int n = 0;
    // The body runs once even for 0, which still needs its one byte, 0x00.
    do {
        groups[n++] = uint8_t(value & 0x7F);
        value >>= 7;
    } while (value);
    while (n > 1)
        out.push_back(uint8_t(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

// The data has to begin with its own status byte, as no running status is applied. Returning the
// track lets calls be chained.
MidiTrack& MidiTrack::event(uint32_t delta, std::initializer_list<uint8_t> data)
{
    putvlq(bytes, delta);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
}

// The channel is 0 to 15, since it is merged unmasked into the low half of the status byte.
MidiTrack& MidiTrack::noteon(uint32_t delta, int channel, int key, int velocity)
{
    return event(delta, {uint8_t(0x90 | channel), uint8_t(key), uint8_t(velocity)});
}

MidiTrack& MidiTrack::noteoff(uint32_t delta, int channel, int key)
{
    return event(delta, {uint8_t(0x80 | channel), uint8_t(key), 0});
}

MidiTrack& MidiTrack::control(uint32_t delta, int channel, int controller, int value)
{
    return event(delta, {uint8_t(0xB0 | channel), uint8_t(controller), uint8_t(value)});
}

MidiTrack& MidiTrack::program(uint32_t delta, int channel, int number)
{
    return event(delta, {uint8_t(0xC0 | channel), uint8_t(number)});
}

MidiTrack& MidiTrack::tempo(uint32_t delta, uint32_t us)
{
    // The tempo is a 24-bit number, high byte first: 500000 is 0x07A120, stored as 07 A1 20.
    return event(delta, {0xFF, 0x51, 3, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
}

// The denominator is a power of two, so 6/8 is passed as 6 and 3.
MidiTrack& MidiTrack::timesig(uint32_t delta, int numerator, int denominatorpower)
{
    return event(delta, {0xFF, 0x58, 4, uint8_t(numerator), uint8_t(denominatorpower), 24, 8});
}

// The stored length counts the body alone, so a closing F7 has to be part of the body.
MidiTrack& MidiTrack::sysex(uint32_t delta, const std::vector<uint8_t>& body)
{
    putvlq(bytes, delta);
    bytes.push_back(0xF0);
    putvlq(bytes, uint32_t(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    return *this;
}

MidiTrack& MidiTrack::end(uint32_t delta)
{
    return event(delta, {0xFF, 0x2F, 0});
}

static void putbe(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; i--)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The header length of 6 covers the three 16-bit fields. Each track is copied as it stands, so one
// without a call to end gets no end event here.
std::vector<uint8_t> midifile(int format, int division, int headercount, const std::vector<MidiTrack>& tracks)
{
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd'};
    putbe(out, 6, 4);
    putbe(out, uint32_t(format), 2);
    putbe(out, uint32_t(headercount), 2);
    putbe(out, uint32_t(division), 2);
    for (const MidiTrack& t : tracks) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        putbe(out, uint32_t(t.bytes.size()), 4);
        out.insert(out.end(), t.bytes.begin(), t.bytes.end());
    }
    return out;
}

std::vector<uint8_t> midifile(int format, int division, const std::vector<MidiTrack>& tracks)
{
    return midifile(format, division, int(tracks.size()), tracks);
}

}  // namespace support
