// An in-memory voice layer under the game's sound bookkeeping: every sound
// is "loaded" at once, voices start while there is room, never end by
// themselves, and a retired or ended voice reports to onsounddone as the
// mixer does.
#pragma once
#include <cstdint>
#include <vector>

namespace support {

struct FakeVoice {
    int32_t handle;
    int32_t callbackvalue;
    int32_t pitch;
    int32_t angle, distance;  // the last placement (a loop: its start volume)
    bool looped;
};

// Installs the fake layer with room for `capacity` voices (and empties it).
void installfakevoices(int32_t capacity = 32);
// Puts the mixer's layer back.
void removefakevoices();
// The playing fake voices, oldest first.
const std::vector<FakeVoice>& fakevoices();
// Ends a voice as if it had played out: removed, then reported.
void endfakevoice(int32_t handle);

}  // namespace support
