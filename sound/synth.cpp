// FluidSynth behind the MIDI stream, reached through dlopen so that the
// program runs where the library is not installed.
#include "sound/synth.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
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

void* library = nullptr;
bool triedlibrary = false;
fluidapi api{};
void* settings = nullptr;
void* synth = nullptr;
std::vector<int16_t> renderbuf;

template <typename F>
bool bind(F& slot, const char* name)
{
    slot = reinterpret_cast<F>(dlsym(library, name));
    return slot != nullptr;
}

bool loadlibrary()
{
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
    if (!font || !loadlibrary()) {
        reportmissing(!font);
        return false;
    }
    settings = api.new_settings();
    if (!settings)
        return false;
    api.settings_setnum(settings, "synth.sample-rate", double(rate));
    api.settings_setnum(settings, "synth.gain", 0.8);
    api.settings_setint(settings, "synth.cpu-cores", 1);
    synth = api.new_synth(settings);
    if (!synth || api.sfload(synth, font, 1) < 0) {
        fprintf(stderr, "MIDI synthesizer: cannot load the soundfont %s; music is silent\n", font);
        synthclose();
        return false;
    }
    return true;
}

void synthclose()
{
    if (synth)
        api.delete_synth(synth);
    if (settings)
        api.delete_settings(settings);
    synth = nullptr;
    settings = nullptr;
}

bool synthisopen()
{
    return synth != nullptr;
}

void synthshortmsg(uint32_t message)
{
    if (!synth)
        return;
    int status = int(message & 0xFF);
    int c = status & 15;
    int d1 = int((message >> 8) & 0x7F);
    int d2 = int((message >> 16) & 0x7F);
    switch (status >> 4) {
    case 0x8:
        api.noteoff(synth, c, d1);
        break;
    case 0x9:
        if (d2)
            api.noteon(synth, c, d1, d2);
        else
            api.noteoff(synth, c, d1);
        break;
    case 0xA:
        api.key_pressure(synth, c, d1, d2);
        break;
    case 0xB:
        api.cc(synth, c, d1, d2);
        break;
    case 0xC:
        api.program_change(synth, c, d1);
        break;
    case 0xD:
        api.channel_pressure(synth, c, d1);
        break;
    case 0xE:
        api.pitch_bend(synth, c, d1 | d2 << 7);
        break;
    }
}

void synthlongmsg(const uint8_t* bytes, uint32_t length)
{
    if (!synth || !bytes || length < 2 || bytes[0] != 0xF0)
        return;
    // The library takes the message without its F0 and F7.
    uint32_t n = length - 1;
    if (bytes[length - 1] == 0xF7)
        n--;
    if (n > 0)
        api.sysex(synth, reinterpret_cast<const char*>(bytes + 1), int(n), nullptr, nullptr, nullptr, 0);
}

void synthrender(int32_t* mix, int32_t frames, int32_t channels)
{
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
