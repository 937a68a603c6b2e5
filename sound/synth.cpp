// FluidSynth behind the MIDI stream, reached through dlopen so that the
// program runs where the library is not installed. The library and its
// soundfont load on a thread of their own, so that opening the stream does
// not wait for them; messages sent meanwhile are kept and played first.
#include "sound/synth.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/osd.h"

namespace {

// The few library entry points used, declared by their documented shapes.
struct fluidapi {
    void* (*new_settings)();
    void (*delete_settings)(void*);
    int (*settings_setnum)(void*, const char*, double);
    int (*settings_setint)(void*, const char*, int);
    void* (*new_synth)(void*);
    void (*delete_synth)(void*);
    int (*sfload)(void*, const char*, int);
    int (*noteon)(void*, int, int, int);
    int (*noteoff)(void*, int, int);
    int (*cc)(void*, int, int, int);
    int (*program_change)(void*, int, int);
    int (*pitch_bend)(void*, int, int);
    int (*channel_pressure)(void*, int, int);
    int (*key_pressure)(void*, int, int, int);
    int (*sysex)(void*, const char*, int, char*, int*, int*, int);
    int (*write_s16)(void*, int, void*, int, int, void*, int, int);
    void* (*set_log_function)(int, void*, void*);
};

constexpr const char* kLibraries[] = {"libfluidsynth.so.3", "libfluidsynth.so.2", "libfluidsynth.so"};
// The larger fluid soundfont first, then the small one, then the system's
// default General MIDI soundfont.
constexpr const char* kSoundfonts[] = {
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/soundfonts/FluidR3_GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/soundfonts/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/soundfonts/default.sf2",
};

// The library is loaded once, by whichever thread asks first.
std::mutex librarylock;
void* library = nullptr;
bool triedlibrary = false;
fluidapi api{};
// Set by the loading thread; the synthesizer is published once its
// soundfont has loaded, and `loading` drops after that.
void* settings = nullptr;
std::atomic<void*> synth{nullptr};
std::atomic<bool> loading{false};
std::vector<int16_t> renderbuf;
// Messages that arrived while the synthesizer was loading, each as its
// length (4 bytes) and bytes; a system-exclusive one starts with F0.
std::vector<uint8_t> pending;
constexpr size_t kMaxPending = 1 << 16;
// Test seam: while held, a load waits before it starts.
std::mutex holdlock;
std::condition_variable holdchanged;
bool holding = false;
// The loading thread; a load still under way when the program ends is
// waited for, so that it never outlives what it uses.
struct loadingthread {
    std::thread thread;
    ~loadingthread()
    {
        if (thread.joinable())
            thread.join();
    }
} loader;

template <typename F>
bool bind(F& slot, const char* name)
{
    slot = reinterpret_cast<F>(dlsym(library, name));
    return slot != nullptr;
}

bool loadlibrary()
{
    std::lock_guard<std::mutex> guard(librarylock);
    if (triedlibrary)
        return library != nullptr;
    triedlibrary = true;
    for (const char* name : kLibraries)
        if ((library = dlopen(name, RTLD_NOW | RTLD_LOCAL)))
            break;
    if (!library)
        return false;
    bool ok = bind(api.new_settings, "new_fluid_settings") && bind(api.delete_settings, "delete_fluid_settings") &&
              bind(api.settings_setnum, "fluid_settings_setnum") &&
              bind(api.settings_setint, "fluid_settings_setint") && bind(api.new_synth, "new_fluid_synth") &&
              bind(api.delete_synth, "delete_fluid_synth") && bind(api.sfload, "fluid_synth_sfload") &&
              bind(api.noteon, "fluid_synth_noteon") && bind(api.noteoff, "fluid_synth_noteoff") &&
              bind(api.cc, "fluid_synth_cc") && bind(api.program_change, "fluid_synth_program_change") &&
              bind(api.pitch_bend, "fluid_synth_pitch_bend") &&
              bind(api.channel_pressure, "fluid_synth_channel_pressure") &&
              bind(api.key_pressure, "fluid_synth_key_pressure") && bind(api.sysex, "fluid_synth_sysex") &&
              bind(api.write_s16, "fluid_synth_write_s16") && bind(api.set_log_function, "fluid_set_log_function");
    if (!ok) {
        dlclose(library);
        library = nullptr;
        return false;
    }
    // Quiet the library's own warnings and chatter (levels 2 to 4).
    for (int level = 2; level <= 4; level++)
        api.set_log_function(level, nullptr, nullptr);
    return true;
}

const char* const* soundfontpaths = kSoundfonts;
int32_t soundfontcount = int32_t(std::size(kSoundfonts));

// Says once a run what keeps the music silent.
bool missingreported = false;
void reportmissing(bool font)
{
    if (missingreported)
        return;
    missingreported = true;
    if (font) {
        std::string looked;
        for (int32_t i = 0; i < soundfontcount; i++)
            looked += std::string(i ? ", " : "") + soundfontpaths[i];
        logprintf("MIDI music is silent: no General MIDI soundfont was found (looked for %s).\n", looked.c_str());
    } else {
        logprintf("MIDI music is silent: the FluidSynth library (%s) could not be loaded.\n", kLibraries[0]);
    }
}

void shortmessage(void* s, uint32_t message)
{
    int status = int(message & 0xFF);
    int c = status & 15;
    int d1 = int((message >> 8) & 0x7F);
    int d2 = int((message >> 16) & 0x7F);
    switch (status >> 4) {
    case 0x8:
        api.noteoff(s, c, d1);
        break;
    case 0x9:
        if (d2)
            api.noteon(s, c, d1, d2);
        else
            api.noteoff(s, c, d1);
        break;
    case 0xA:
        api.key_pressure(s, c, d1, d2);
        break;
    case 0xB:
        api.cc(s, c, d1, d2);
        break;
    case 0xC:
        api.program_change(s, c, d1);
        break;
    case 0xD:
        api.channel_pressure(s, c, d1);
        break;
    case 0xE:
        api.pitch_bend(s, c, d1 | d2 << 7);
        break;
    }
}

// The library takes a system-exclusive message without its F0 and F7.
void longmessage(void* s, const uint8_t* bytes, uint32_t length)
{
    uint32_t n = length - 1;
    if (bytes[length - 1] == 0xF7)
        n--;
    if (n > 0)
        api.sysex(s, reinterpret_cast<const char*>(bytes + 1), int(n), nullptr, nullptr, nullptr, 0);
}

void keep(const uint8_t* bytes, uint32_t length)
{
    if (pending.size() + 4 + length > kMaxPending)
        return;
    uint8_t word[4];
    std::memcpy(word, &length, 4);
    pending.insert(pending.end(), word, word + 4);
    pending.insert(pending.end(), bytes, bytes + length);
}

// The synthesizer once it has loaded, with the messages kept meanwhile
// played into it; null while it loads (the message is then kept when
// `message` is given) or when it is absent.
void* current(const uint8_t* message = nullptr, uint32_t length = 0)
{
    const bool stillloading = loading.load(std::memory_order_acquire);
    void* s = synth.load(std::memory_order_acquire);
    if (!s) {
        if (stillloading && message)
            keep(message, length);
        return nullptr;
    }
    if (!pending.empty()) {
        for (size_t at = 0; at + 4 <= pending.size();) {
            uint32_t n;
            std::memcpy(&n, pending.data() + at, 4);
            const uint8_t* bytes = pending.data() + at + 4;
            if (bytes[0] != 0xF0)
                shortmessage(s, uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16);
            else
                longmessage(s, bytes, n);
            at += 4 + n;
        }
        pending.clear();
    }
    return s;
}

// The loading thread: the library, the synthesizer and its soundfont.
void load(const char* font, int32_t rate)
{
    {
        std::unique_lock<std::mutex> guard(holdlock);
        holdchanged.wait(guard, [] { return !holding; });
    }
    void* s = nullptr;
    if (loadlibrary())
        settings = api.new_settings();
    if (settings) {
        api.settings_setnum(settings, "synth.sample-rate", double(rate));
        api.settings_setnum(settings, "synth.gain", 0.8);
        api.settings_setint(settings, "synth.cpu-cores", 1);
        // The soundfont's samples load in an OpenMP parallel region, whose
        // pool would otherwise take one thread per processor, each spinning
        // while it waits; one core, as for the synthesizer itself.
        if (auto setthreads = reinterpret_cast<void (*)(int)>(dlsym(library, "omp_set_num_threads")))
            setthreads(1);
        s = api.new_synth(settings);
        if (!s || api.sfload(s, font, 1) < 0) {
            fprintf(stderr, "MIDI synthesizer: cannot load the soundfont %s; music is silent\n", font);
            if (s)
                api.delete_synth(s);
            s = nullptr;
        }
    }
    synth.store(s, std::memory_order_release);
    loading.store(false, std::memory_order_release);
}

}  // namespace

void synthsetsoundfonts(const char* const* paths, int32_t count)
{
    soundfontpaths = paths ? paths : kSoundfonts;
    soundfontcount = paths ? count : int32_t(std::size(kSoundfonts));
    missingreported = false;
}

const char* synthsoundfont()
{
    for (int32_t i = 0; i < soundfontcount; i++)
        if (access(soundfontpaths[i], R_OK) == 0)
            return soundfontpaths[i];
    return nullptr;
}

bool synthavailable()
{
    return synthsoundfont() && loadlibrary();
}

bool synthopen(int32_t rate)
{
    synthclose();
    const char* font = synthsoundfont();
    // The library is looked for here, so that its absence is said at once;
    // the synthesizer and its soundfont load on their own thread.
    if (!font || !loadlibrary()) {
        reportmissing(!font);
        return false;
    }
    loading.store(true, std::memory_order_release);
    loader.thread = std::thread(load, font, rate);
    return true;
}

void synthclose()
{
    if (loader.thread.joinable())
        loader.thread.join();
    if (void* s = synth.exchange(nullptr))
        api.delete_synth(s);
    if (settings)
        api.delete_settings(settings);
    settings = nullptr;
    pending.clear();
}

bool synthisopen()
{
    return synth.load(std::memory_order_acquire) != nullptr;
}

bool synthloading()
{
    return loading.load(std::memory_order_acquire);
}

void synthholdload(bool hold)
{
    {
        std::lock_guard<std::mutex> guard(holdlock);
        holding = hold;
    }
    holdchanged.notify_all();
}

void synthwait()
{
    while (loading.load(std::memory_order_acquire))
        std::this_thread::yield();
}

void synthshortmsg(uint32_t message)
{
    const uint8_t bytes[3] = {uint8_t(message), uint8_t(message >> 8), uint8_t(message >> 16)};
    if (void* s = current(bytes, 3))
        shortmessage(s, message);
}

void synthlongmsg(const uint8_t* bytes, uint32_t length)
{
    if (!bytes || length < 2 || bytes[0] != 0xF0)
        return;
    if (void* s = current(bytes, length))
        longmessage(s, bytes, length);
}

void synthrender(int32_t* mix, int32_t frames, int32_t channels)
{
    void* synth = current();
    if (!synth || frames <= 0)
        return;
    if (int32_t(renderbuf.size()) < frames * 2)
        renderbuf.resize(size_t(frames) * 2);
    int16_t* buf = renderbuf.data();
    if (api.write_s16(synth, frames, buf, 0, 2, buf, 1, 2) != 0)
        return;
    if (channels == 2) {
        for (int32_t i = 0; i < frames * 2; i++)
            mix[i] += buf[i];
    } else {
        for (int32_t i = 0; i < frames; i++)
            mix[i] += (buf[2 * i] + buf[2 * i + 1]) / 2;
    }
}
