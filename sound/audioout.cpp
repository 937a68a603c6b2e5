// Shared audio output over SDL 1.2 audio.
#include "sound/audioout.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Mixes the output of registered callbacks into one audio stream, which goes to an SDL device or,
// in manual mode, to buffers the caller supplies. Both routes run through fill, which clears a
// 32-bit mix, lets the sources add to it, then clamps and converts it. The output is
// reference-counted: the first acquire settles the format and the last release gives it up. The
// device lock spans opening and closing, the output lock guards sources, format and user count;
// where both are needed, the device lock comes first.
constexpr int maxsources = 16;

// A null fn marks a free slot.
struct source_t {
    audiosourcefn fn = nullptr;
    void* user = nullptr;
};

// Recursive because a source runs with it held and may call functions here that take it again,
// such as audiooutgetformat.
std::recursive_mutex outlock;
std::mutex devicelock;  // serialises opening and closing the SDL device
source_t sources[maxsources];
int32_t users = 0;
bool deviceopen = false;   // an SDL device is running
bool manualmode = false;
audiooutformat_t manualformat{44100, 2, 16};
audiooutformat_t current{};
bool haveformat = false;
std::string lasterror;
std::atomic<int64_t> framesrendered{0};
std::vector<int32_t> mixbuf;

void fill(uint8_t* out, int32_t bytes)
{
    std::lock_guard<std::recursive_mutex> guard(outlock);
    // Covers a callback that runs after a release has cleared the format but before SDL has closed
    // the device.
    if (!haveformat) {
        memset(out, 0, size_t(std::max(bytes, 0)));
        return;
    }
    int32_t framebytes = current.channels * (current.bits / 8);
    // Only whole frames are mixed: 1026 bytes of 16-bit stereo are 256 frames of 4 bytes, with 2
    // bytes left for the final memset.
    int32_t frames = bytes / framebytes;
    int32_t samples = frames * current.channels;
    if (int32_t(mixbuf.size()) < samples)
        mixbuf.resize(size_t(samples));
    std::fill(mixbuf.begin(), mixbuf.begin() + samples, 0);
    for (auto& s : sources)
        if (s.fn)
            s.fn(mixbuf.data(), frames, s.user);
    if (current.bits == 16) {
        auto* o = reinterpret_cast<int16_t*>(out);
        for (int32_t i = 0; i < samples; i++)
            o[i] = int16_t(std::clamp(mixbuf[size_t(i)], -32768, 32767));
    } else {
        for (int32_t i = 0; i < samples; i++)
            out[i] = uint8_t((std::clamp(mixbuf[size_t(i)], -32768, 32767) >> 8) + 128);
    }
    memset(out + frames * framebytes, current.bits == 16 ? 0 : 128, size_t(bytes - frames * framebytes));
    framesrendered += frames;
}

void sdlcallback(void*, Uint8* stream, int len)
{
    fill(stream, len);
}

}  // namespace

int audiooutacquire(int32_t rate, int32_t channels, int32_t bits)
{
    // SDL takes its own device lock around the callback, which takes the
    // output lock: SDL is called under the device lock only, never under
    // the output lock.
    std::lock_guard<std::mutex> device(devicelock);
    {
        std::lock_guard<std::recursive_mutex> guard(outlock);
        // Later users get the running format; their arguments are not even checked.
        if (users > 0) {
            users++;
            return 0;
        }
        // deviceopen stays false on this path, so the last release makes no SDL calls.
        if (manualmode) {
            current = manualformat;
            haveformat = true;
            framesrendered = 0;
            users = 1;
            return 0;
        }
    }
    if (rate <= 0 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16)) {
        lasterror = "bad output format";
        return -1;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
        lasterror = SDL_GetError();
        return -1;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = bits == 16 ? AUDIO_S16SYS : AUDIO_U8;
    want.channels = Uint8(channels);
    want.samples = 1024;
    want.callback = sdlcallback;
    if (SDL_OpenAudio(&want, &have) < 0) {
        lasterror = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return -1;
    }
    if ((have.format != AUDIO_S16SYS && have.format != AUDIO_U8) || (have.channels != 1 && have.channels != 2)) {
        // SDL converts when the obtained spec is null; reopen that way.
        SDL_CloseAudio();
        if (SDL_OpenAudio(&want, nullptr) < 0) {
            lasterror = SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return -1;
        }
        // With no obtained spec SDL delivers exactly what was asked for, so the request describes
        // the device.
        have = want;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(outlock);
        current.rate = have.freq;
        current.channels = have.channels;
        current.bits = have.format == AUDIO_S16SYS ? 16 : 8;
        deviceopen = true;
        haveformat = true;
        framesrendered = 0;
        users = 1;
    }
    // SDL opens the device paused. Starting it only now means the first callback finds the format
    // in place.
    SDL_PauseAudio(0);
    return 0;
}

void audiooutrelease()
{
    std::lock_guard<std::mutex> device(devicelock);
    bool closedevice = false;
    {
        std::lock_guard<std::recursive_mutex> guard(outlock);
        // A release without a matching acquire is ignored, keeping the count from going negative.
        if (users <= 0)
            return;
        if (--users > 0)
            return;
        closedevice = deviceopen;
        deviceopen = false;
        haveformat = false;
    }
    // Closing waits for the callback, which takes the lock: not under it.
    if (closedevice) {
        SDL_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

int32_t audiooutusers()
{
    std::lock_guard<std::recursive_mutex> guard(outlock);
    return users;
}

bool audiooutgetformat(audiooutformat_t* format)
{
    std::lock_guard<std::recursive_mutex> guard(outlock);
    if (!haveformat)
        return false;
    if (format)
        *format = current;
    return true;
}

// Success does not clear the text, so it means something only after a failure. The pointer is good
// until the next failure replaces it.
const char* audiooutlasterror()
{
    return lasterror.c_str();
}

int audiooutaddsource(audiosourcefn fn, void* user)
{
    std::lock_guard<std::recursive_mutex> guard(outlock);
    for (int i = 0; i < maxsources; i++)
        if (!sources[i].fn) {
            sources[i] = {fn, user};
            return i;
        }
    return -1;
}

// Taking the lock waits for a running mix, so once this returns to another thread the source is
// not called again and its user data may go. The handle may be given to a later source.
void audiooutremovesource(int handle)
{
    std::lock_guard<std::recursive_mutex> guard(outlock);
    if (handle >= 0 && handle < maxsources)
        sources[handle] = {};
}

void audiooutlock()
{
    outlock.lock();
}

void audiooutunlock()
{
    outlock.unlock();
}

void audiooutsetmanual(bool manual, int32_t rate, int32_t channels, int32_t bits)
{
    std::lock_guard<std::recursive_mutex> guard(outlock);
    manualmode = manual;
    // Unusable values fall back to 44100, stereo and 16 bits. An output already acquired keeps its
    // format.
    manualformat = {rate > 0 ? rate : 44100, channels == 1 ? 1 : 2, bits == 8 ? 8 : 16};
}

void audiooutrender(uint8_t* out, int32_t bytes)
{
    if (!out || bytes <= 0)
        return;
    fill(out, bytes);
}

int64_t audiooutframes()
{
    // Atomic, so it is read without the lock. The count stays after a release and restarts at the
    // next opening.
    return framesrendered;
}
