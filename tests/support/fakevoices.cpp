// The in-memory voice layer.
#include "tests/support/fakevoices.h"

#include <algorithm>

#include "game/gamesound.h"

namespace support {
namespace {

// Keeps a plain list of playing voices and offers it to the game's sound code through a table of
// functions. Installing empties the list and sets the capacity; the play calls append through
// start(), and both the layer's stop entry and endfakevoice() go through retire(), so either way
// the game hears of the end. State is shared by the whole process.
std::vector<FakeVoice> voices;
int32_t room = 32;
int32_t nexthandle = 1;
uint8_t fakedata[16];

// Every valid number gets the same 16-byte buffer, so sounds can't be told apart by their data. A
// number outside 0 to MAXSOUNDS - 1 changes nothing.
bool fetch(int32_t n) {
    if (n < 0 || n >= MAXSOUNDS) return false;
    soundcache[n].data = fakedata;
    soundcache[n].lock = 200;
    soundlengths[n] = sizeof fakedata;
    return true;
}
int32_t hasvoicefor(int32_t) { return int32_t(voices.size()) < room ? 1 : 0; }
int32_t start(int32_t value, int32_t pitch, int32_t angle, int32_t distance, bool looped) {
    if (int32_t(voices.size()) >= room) return -2;
    voices.push_back({nexthandle, value, pitch, angle, distance, looped});
    return nexthandle++;
}
int32_t play3d(const uint8_t*, int32_t, int32_t pitch, int32_t angle, int32_t distance, int32_t, int32_t value) {
    return start(value, pitch, angle, distance, false);
}
int32_t playlooped(const uint8_t*, int32_t, int32_t pitch, int32_t volume, int32_t, int32_t, int32_t,
                   int32_t value) {
    // A loop has no placement yet, so its volume goes into the distance field and its angle is 0.
    return start(value, pitch, 0, volume, true);
}
std::vector<FakeVoice>::iterator find(int32_t handle) {
    return std::find_if(voices.begin(), voices.end(), [&](const FakeVoice& v) { return v.handle == handle; });
}
int32_t retire(int32_t handle) {
    auto it = find(handle);
    if (it == voices.end()) return -1;
    // The value is copied and the voice erased before the report, so onsounddone finds the voice
    // gone and may change the list.
    int32_t value = it->callbackvalue;
    voices.erase(it);
    onsounddone(value);
    return 0;
}
int32_t set3d(int32_t handle, int32_t angle, int32_t distance) {
    auto it = find(handle);
    if (it == voices.end()) return -1;
    it->angle = angle;
    it->distance = distance;
    return 0;
}
int32_t isactive(int32_t handle) { return find(handle) != voices.end() ? 1 : 0; }

const gamesoundvoices fakelayer = {fetch, hasvoicefor, play3d, playlooped, retire, set3d, isactive};

}  // namespace

void installfakevoices(int32_t capacity) {
    voices.clear();
    room = capacity;
    nexthandle = 1;
    setgamesoundvoices(&fakelayer);
}

void removefakevoices() {
    voices.clear();
    setgamesoundvoices(nullptr);
}

const std::vector<FakeVoice>& fakevoices() { return voices; }

void endfakevoice(int32_t handle) { retire(handle); }

}  // namespace support
