// Times the mixer: 32 voices of 16-bit stereo sound at 44100 Hz mixed into
// 16-bit stereo output at 44100 Hz on the silent driver row, one service
// call per 256-frame buffer. Prints the milliseconds one second of output
// takes, that as a fraction of real time, and the cost per voice.
#include <chrono>
#include <cstdio>
#include <vector>

#include "sound/mixer.h"
#include "sound/mvvoice.h"
#include "sound/sounddrivers.h"

namespace {

constexpr int32_t kRate = 44100;

void startvoice(const std::vector<uint8_t>& data, int32_t left, int32_t right, int32_t priority)
{
    MV_EnterLock();
    mvvoice* v = MV_AllocVoice(priority);
    v->kind = mv_wav;
    v->bits = 16;
    v->channels = 2;
    v->GetSound = MV_GetNextRawBlock;
    v->sound = data.data();
    v->loopstart = data.data();
    v->blockremaining = uint32_t(data.size() / 4);
    v->loopsize = int32_t(v->blockremaining);
    v->samplingrate = kRate;
    v->pitchscale = 65536;
    v->playing = 1;
    v->priority = priority;
    MV_SetVoiceMixRate(v);
    MV_SetVoiceVolume(v, 255, left, right);
    MV_PlayVoice(v);
    MV_LeaveLock();
}

// Mixes `seconds` of output with `voices` voices; returns milliseconds per
// second of output.
double measure(int32_t voices, double seconds)
{
    int32_t rate = kRate, channels = 2, bits = 16;
    if (MV_Startup(0, voices, &rate, &channels, &bits, nullptr) != 0) {
        std::printf("start-up failed: %s\n", MV_ErrorText(-1));
        return 0;
    }
    std::vector<uint8_t> data(size_t(kRate) * 4 * 2);
    uint32_t seed = 1;
    for (auto& b : data) {
        seed = seed * 1103515245u + 12345u;
        b = uint8_t(seed >> 16);
    }
    for (int32_t i = 0; i < voices; i++)
        startvoice(data, 40 + (i * 37) % 200, 240 - (i * 37) % 200, 1);
    int64_t buffers = int64_t(seconds * kRate / MV_MixFrames);
    for (int i = 0; i < 20; i++)
        MV_ServiceMix();  // untimed: caches and tables
    auto begin = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < buffers; i++)
        MV_ServiceMix();
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    MV_Teardown();
    SD_ResetSelection();
    return elapsed * 1000.0 / (double(buffers) * MV_MixFrames / kRate);
}

}  // namespace

int main()
{
    const double seconds = 20.0;
    double empty = measure(0, seconds);
    double one = measure(1, seconds);
    double full = measure(32, seconds);
    std::printf("mixer, 16-bit stereo 44100 Hz voices into 16-bit stereo 44100 Hz output\n");
    std::printf("%-34s %10s %12s\n", "", "ms per s", "of real time");
    std::printf("%-34s %10.3f %11.4f%%\n", "no voice", empty, empty / 10.0);
    std::printf("%-34s %10.3f %11.4f%%\n", "1 voice", one, one / 10.0);
    std::printf("%-34s %10.3f %11.4f%%\n", "32 voices", full, full / 10.0);
    std::printf("%-34s %10.3f %11.4f%%\n", "per voice (32 voices / 32)", full / 32.0, full / 32.0 / 10.0);
    std::printf("%-34s %10.3f %11.4f%%\n", "per voice (32 voices - none) / 32", (full - empty) / 32.0,
                (full - empty) / 32.0 / 10.0);
    return 0;
}
