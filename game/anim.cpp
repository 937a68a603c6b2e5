// The ANM decoder and its timed player.
#include "game/anim.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "engine/palette.h"
#include "engine/screen.h"
#include "engine/tiles.h"
#include "game/commandline.h"
#include "game/gamesound.h"
#include "game/settings.h"
#include "game/tics.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/groupfile.h"
#include "platform/osd.h"
#include "sound/fx.h"

namespace {

// Decodes ANM animations held in memory and plays them with timing, sound and key handling.
// playanm reads the file, hands it to anmopen, then asks anmdrawframe for one picture after
// another; that call finds the page of each missing frame and applies its delta to a single frame
// buffer. Frames build on the ones before them, so decoding runs forward and restarts from a blank
// picture to go back. The decoder keeps one file open at a time and only borrows its bytes, which
// must stay in place until anmclose.
constexpr int32_t kPaletteOffset = 256;
constexpr int32_t kPageTableOffset = 1280;
constexpr int32_t kPageEntryBytes = 6;
constexpr int32_t kMaxPages = 256;
// The fixed regions follow each other: 256 palette entries of 4 bytes from 256 end at 1280, and
// 256 page entries of 6 bytes from there end at 2816.
constexpr int32_t kPagesOffset = 2816;
constexpr int32_t kPageBytes = 65536;
constexpr int32_t kPageHeaderBytes = 8;

// A page covers the frames from firstframe up to, but not including, firstframe + framecount.
struct anmpage {
    int32_t firstframe;
    int32_t framecount;
};

// The decoder's state: one file at a time.
struct anmstate {
    const uint8_t* file = nullptr;
    int32_t length = 0;
    int32_t pagecount = 0;
    int32_t framecount = 0;
    anmpage pages[kMaxPages] = {};
    int32_t currentpage = -1;
    int32_t pagestart = 0;  // offset of the current page's record sizes
    int32_t pageend = 0;    // end of the current page's bytes in the file
    // How many frame records have been applied to the buffer, or -1 when the next draw must start
    // over.
    int32_t decoded = -1;
    // Kept from frame to frame, since skip runs leave the earlier pixels showing.
    uint8_t frame[ANMFRAMEBYTES] = {};
    uint8_t palette[768] = {};
};

anmstate* state = nullptr;

uint16_t read16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
int32_t read32(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }

// Applies delta data from `pos` up to `end` to the frame buffer: 0 at the
// end code, -1 when a run leaves the data or the buffer.
int32_t applydelta(const uint8_t* data, int32_t pos, int32_t end, uint8_t* frame) {
    int32_t out = 0;
    // Each run is compared with the room left before out moves, so out never passes the end of the
    // buffer.
    auto fill = [&](int32_t count, uint8_t value) {
        if (count > ANMFRAMEBYTES - out) return false;
        std::memset(frame + out, value, size_t(count));
        out += count;
        return true;
    };
    auto copy = [&](int32_t count) {
        if (count > end - pos || count > ANMFRAMEBYTES - out) return false;
        std::memcpy(frame + out, data + pos, size_t(count));
        pos += count;
        out += count;
        return true;
    };
    auto skip = [&](int32_t count) {
        if (count > ANMFRAMEBYTES - out) return false;
        out += count;
        return true;
    };
    while (pos < end) {
        // Short codes: 00 05 07 fills five pixels with 7, 03 copies the next three bytes, and 85
        // skips five pixels.
        int32_t c = data[pos++];
        if (c == 0) {
            if (end - pos < 2) return -1;
            int32_t n = data[pos];
            uint8_t v = data[pos + 1];
            pos += 2;
            if (!fill(n, v)) return -1;
        } else if (c < 128) {
            if (!copy(c)) return -1;
        } else if (c > 128) {
            if (!skip(c - 128)) return -1;
        } else {
            if (end - pos < 2) return -1;
            // Code 128 is followed by a 16-bit word: 0 ends the frame, values below 0x8000 skip,
            // 0x8000 to 0xBFFF copy, and the rest fill with one more byte. So 80 2C 81 gives
            // 0x812C, a copy of 300 bytes.
            int32_t w = read16(data + pos);
            pos += 2;
            if (w == 0) return 0;
            if (w < 0x8000) {
                if (!skip(w)) return -1;
            } else if ((w & 0x4000) == 0) {
                if (!copy(w - 0x8000)) return -1;
            } else {
                if (pos >= end) return -1;
                if (!fill(w - 0xC000, data[pos++])) return -1;
            }
        }
    }
    return -1;  // no end code before the page ends
}

}  // namespace

int32_t anmopen(const uint8_t* buffer, int32_t length) {
    if (!buffer || length < 1024) return -1;
    int32_t pagecount = read16(buffer + 6);
    // This check also covers the palette read below, which ends where the page table starts. A
    // refusal here leaves a previously opened file's state as it was.
    if (pagecount > kMaxPages || length < kPageTableOffset + pagecount * kPageEntryBytes) return -2;
    if (!state) state = new anmstate;
    state->file = buffer;
    state->length = length;
    state->pagecount = pagecount;
    state->framecount = read32(buffer + 8);
    for (int32_t p = 0; p < kMaxPages; p++) state->pages[p] = {};
    for (int32_t p = 0; p < pagecount; p++) {
        const uint8_t* entry = buffer + kPageTableOffset + p * kPageEntryBytes;
        state->pages[p] = {read16(entry), read16(entry + 2)};
    }
    // Entries are stored blue, green, red and an unused fourth byte; the palette is kept as packed
    // red, green, blue triples.
    for (int32_t i = 0; i < 256; i++) {
        const uint8_t* bgr = buffer + kPaletteOffset + i * 4;
        state->palette[i * 3] = bgr[2];
        state->palette[i * 3 + 1] = bgr[1];
        state->palette[i * 3 + 2] = bgr[0];
    }
    state->currentpage = -1;
    state->decoded = -1;
    std::memset(state->frame, 0, sizeof(state->frame));
    return 0;
}

int32_t anmfindpage(int32_t frame) {
    if (!state) return -1;
    for (int32_t p = 0; p < state->pagecount; p++) {
        const anmpage& page = state->pages[p];
        if (frame >= page.firstframe && frame < page.firstframe + page.framecount) return p;
    }
    return -1;
}

int32_t anmloadpage(int32_t page) {
    if (!state || page < 0 || page >= state->pagecount) return -1;
    // Pages lie at a fixed stride: page 2 starts at 2816 + 2 * 65536 = 133888, and its record
    // sizes at 133896.
    int64_t start = kPagesOffset + int64_t(kPageBytes) * page;
    int64_t sizes = start + kPageHeaderBytes;
    // The whole size table must lie in the file, because anmdecodeframe reads it without further
    // checks.
    if (sizes + 2 * int64_t(state->pages[page].framecount) > state->length) return -1;
    state->currentpage = page;
    state->pagestart = int32_t(sizes);
    // The last page may be shorter than the stride, so its end is cut to the file's length.
    state->pageend = int32_t(std::min<int64_t>(start + kPageBytes, state->length));
    return 0;
}

// Applies one frame's delta to whatever the buffer holds, so the picture is right only if the
// preceding frame is already there. anmdrawframe keeps that order.
int32_t anmdecodeframe(int32_t frame) {
    if (!state) return -1;
    int32_t page = anmfindpage(frame);
    if (page < 0) return -1;
    if (page != state->currentpage && anmloadpage(page) != 0) return -1;
    const anmpage& entry = state->pages[page];
    const uint8_t* file = state->file;
    int32_t sizes = state->pagestart;
    int64_t record = int64_t(sizes) + 2 * int64_t(entry.framecount);
    // A record's position is the sum of the sizes before it: with sizes 100 and 80, the page's
    // third record starts 180 bytes after the table.
    for (int32_t k = 0; k < frame - entry.firstframe; k++) record += read16(file + sizes + 2 * k);
    int32_t end = state->pageend;
    if (record + 4 > end) return -1;
    int32_t pos = int32_t(record);
    int32_t flag = file[pos + 1];
    int32_t extra = read16(file + pos + 2);
    int64_t data = record + 4;
    // Optional extra data after the 4-byte record header is padded to an even length, so 5 bytes
    // take up 6.
    if (flag) data += extra + (extra & 1);
    if (data > end) return -1;
    return applydelta(file, int32_t(data), end, state->frame);
}

// Applies records up to n - 1, so n = 0 gives a blank picture. After a draw of 5, asking for 6
// decodes only record 5, while asking for 3 clears the buffer and decodes records 0, 1 and 2.
const uint8_t* anmdrawframe(int32_t n) {
    if (!state) return nullptr;
    int32_t start = state->decoded;
    if (start < 0 || start > n) {
        start = 0;
        std::memset(state->frame, 0, sizeof(state->frame));
    }
    for (int32_t k = start; k < n; k++) {
        if (anmdecodeframe(k) != 0) {
            // A failed delta may have changed part of the buffer, so the next draw starts from a
            // cleared one.
            state->decoded = -1;
            return nullptr;
        }
    }
    state->decoded = n;
    return state->frame;
}

// Frees the frame and palette too, so pointers from anmdrawframe and anmpalette are dead
// afterwards.
void anmclose() {
    delete state;
    state = nullptr;
}

const uint8_t* anmpalette() { return state ? state->palette : nullptr; }
int32_t anmframecount() { return state ? state->framecount : 0; }

// The player.

namespace {

struct framesound {
    int32_t kind;     // 0..3 stand for all four, with the episode index in `episode`
    int32_t episode;  // -1 any
    int32_t frame;
    int32_t sounds[2];
};

// Stands in a sound slot and makes playanm stop all voices; it differs from -1, which marks an
// empty second slot.
constexpr int32_t kRetireAll = -2;

// Kinds 0..3 share their sounds (by episode), written under kind 0.
constexpr framesound kFrameSounds[] = {
    {5, -1, 1, {244, -1}},   {5, -1, 19, {14, -1}},
    {6, -1, 1, {363, -1}},   {6, -1, 7, {365, -1}},   {6, -1, 12, {364, -1}},  {6, -1, 26, {366, -1}},
    {7, -1, 1, {392, -1}},   {7, -1, 12, {21, -1}},   {7, -1, 18, {367, -1}},  {7, -1, 34, {21, -1}},
    {8, -1, 3, {48, -1}},    {8, -1, 35, {384, -1}},
    {9, -1, 10, {368, -1}},
    {10, -1, 11, {48, -1}},  {10, -1, 20, {384, -1}}, {10, -1, 39, {385, -1}}, {10, -1, 50, {kRetireAll, -1}},
    {11, -1, 1, {370, -1}},  {11, -1, 40, {384, 48}}, {11, -1, 50, {393, -1}},
    {0, 1, 1, {91, -1}},     {0, 1, 26, {295, -1}},   {0, 1, 36, {296, -1}},   {0, 1, 54, {158, -1}},
    {0, 1, 62, {297, -1}},   {0, 1, 75, {298, -1}},   {0, 1, 81, {299, -1}},   {0, 1, 115, {300, -1}},
    {0, 1, 124, {301, -1}},
    {0, 2, 1, {308, -1}},    {0, 2, 98, {38, -1}},    {0, 2, 102, {158, 69}},  {0, 2, 124, {30, -1}},
    {0, 2, 134, {29, -1}},   {0, 2, 158, {14, -1}},
};

const anmscreen* currentscreen = nullptr;

void showanmtile() {
    drawscreentile(0, 0, 65536, 512, ANMTILE, 0, 0, 94, 0, 0, screenwidth - 1, screenheight - 1);
    presentframe();
}

const anmscreen kGameScreen = {showanmtile};

void retireallvoices() { FX_StopAll(); }

}  // namespace

// Null selects the game's own screen. The old one is returned so a caller can put it back; playanm
// reads the setting once, so a change takes effect at the next playback.
const anmscreen* setanmscreen(const anmscreen* screen) {
    const anmscreen* old = currentscreen;
    currentscreen = screen;
    return old;
}

// Game clock ticks that playanm adds to its deadline after each frame. Kinds without a case depend
// on the episode: 18 for episode 1, otherwise 10.
int32_t anmframeticks(int32_t kind, int32_t episode) {
    switch (kind) {
    case 5: return 9;
    case 6: return 14;
    case 7: return 18;
    case 9: return 10;
    case 10: return 14;
    default: return episode == 1 ? 18 : 10;
    }
}

// Returns how many sounds start at a frame and writes the array only on a match. Kind 2 in episode
// 2 at frame 102 uses row 0 and gives 158 and 69, so 2.
int32_t anmframesounds(int32_t kind, int32_t episode, int32_t frame, int32_t sounds[2]) {
    int32_t row = kind >= 0 && kind <= 3 ? 0 : kind;
    for (const framesound& s : kFrameSounds) {
        if (s.kind != row || s.frame != frame) continue;
        if (row == 0 && s.episode != episode) continue;
        sounds[0] = s.sounds[0];
        sounds[1] = s.sounds[1];
        return s.sounds[1] == -1 ? 1 : 2;
    }
    return 0;
}

// Returns the number of frames shown, 0 when playback is skipped or the file is malformed, and -1
// when it can't be opened.
int32_t playanm(const char* path, int32_t kind) {
    if (noanimations) return 0;
    // For these kinds a key already waiting skips the animation; for the others old keys are
    // dropped so they can't end it at once.
    if (kind == 7 || kind == 9 || kind == 10 || kind == 11) {
        if (typedcharwaiting()) {
            retireallvoices();
            return 0;
        }
    } else {
        flushtypedchars();
    }
    int32_t handle = grpopen(path, 0);
    if (handle < 0) return -1;
    int32_t length = grplength(handle);
    if (length <= 0) {
        logprintf("Warning: skipping playback of empty ANM file \"%s\".\n", path);
        grpclose(handle);
        return 0;
    }
    const anmscreen* screen = currentscreen ? currentscreen : &kGameScreen;
    tilelocks[ANMTILE] = uint8_t(219 + kind);
    definetilesize(ANMTILE, 200, 320, 0);
    // The decoder points into this vector, which therefore has to outlive the anmclose call at the
    // end.
    std::vector<uint8_t> file(static_cast<size_t>(length), 0);
    int32_t got = grpread(handle, file.data(), length);
    grpclose(handle);
    int32_t shown = 0;
    if (got != length || anmopen(file.data(), length) != 0) {
        logprintf("Error: malformed ANM file \"%s\".\n", path);
    } else {
        uint8_t palette[768];
        const uint8_t* source = anmpalette();
        // Reduces 8-bit colour levels to 6 bits, so 255 becomes 63.
        for (int32_t i = 0; i < 768; i++) palette[i] = uint8_t(source[i] >> 2);
        applybrightness(brightness, palette, 2);
        int32_t episode = gamesettings.episode;
        int32_t lasttickclock = gameclock + 10;
        int32_t previous = gameclock;
        int32_t frames = anmframecount();
        for (int32_t i = 1; i < frames; i++) {
            // Gives up when one pass took more than 60 ticks, with the first frames exempt.
            if (i > 4 && gameclock - previous > 60) {
                logprintf("WARNING: slowdown in %s, skipping playback\n", path);
                break;
            }
            previous = gameclock;
            const uint8_t* frame = anmdrawframe(i);
            if (!frame) {
                logprintf("Error: malformed ANM file \"%s\".\n", path);
                break;
            }
            // The tile shows the decoder's own buffer, whose contents change at the same address,
            // so textures made from it are discarded each time.
            tilepixels[ANMTILE] = const_cast<uint8_t*>(frame);
            discardtiletextures(ANMTILE, -1, 16);
            if (typedcharwaiting()) break;
            bool typed = false;
            // The body runs before the clock is tested, so a late frame is still shown once unless
            // a key arrives.
            do {
                pumpevents();
                receivegamepackets();
                advanceclock();
                if (typedcharwaiting()) {
                    typed = true;
                    break;
                }
                screen->show();
            } while (gameclock < lasttickclock);
            shown++;
            if (typed) break;
            // The deadline moves on from the previous deadline, not from the current clock, so a
            // late frame shortens the next wait instead of delaying the rest.
            lasttickclock += anmframeticks(kind, episode);
            int32_t sounds[2];
            int32_t count = anmframesounds(kind, episode, i, sounds);
            for (int32_t k = 0; k < count; k++) {
                if (sounds[k] == kRetireAll)
                    retireallvoices();
                else
                    playglobalsound(sounds[k]);
            }
        }
    }
    // The tile must let go of the frame buffer before anmclose frees it.
    tilepixels[ANMTILE] = nullptr;
    anmclose();
    flushtypedchars();
    tilelocks[ANMTILE] = 1;
    return shown;
}
