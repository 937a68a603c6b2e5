// The body the sound-voice fuzz targets share: the input, copied to a heap
// buffer of exactly its size, is started as a plain and as a looped voice
// on the silent driver row, mixed for a while and retired.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "sound/fx.h"

namespace voicefuzz {

using startfn = int32_t (*)(const uint8_t* data, int32_t length, int32_t loopstart, int32_t pitch, int32_t volume,
                            int32_t left, int32_t right, int32_t priority, int32_t callbackvalue);

inline void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

inline int32_t callbacks = 0;

inline void start()
{
    if (FX_Running)
        return;
    int32_t channels = 2, bits = 16, rate = 22050;
    check(FX_Startup(0, 4, &channels, &bits, &rate, nullptr) == 0);
    FX_SetDoneCallback([](int32_t) { callbacks++; });
}

inline int run(startfn startvoice, const uint8_t* data, size_t size)
{
    start();
    if (size > (1u << 20))
        return 0;
    std::vector<uint8_t> image(data, data + size);
    int32_t length = int32_t(size);
    int32_t plain = startvoice(image.data(), length, -1, 0, 255, 255, 255, 1, 1);
    int32_t looped = startvoice(image.data(), length, 0, 300, 200, 100, 255, 1, 2);
    check(plain == -1 || plain > 0);
    check(looped == -1 || looped > 0);
    int32_t started = (plain > 0) + (looped > 0);
    callbacks = 0;
    for (int i = 0; i < 64; i++)
        MV_ServiceMix();
    if (looped > 0)
        FX_StopVoiceLooping(looped);
    for (int i = 0; i < 16; i++)
        MV_ServiceMix();
    FX_StopAll();
    check(FX_CountVoices() == 0);
    check(callbacks == started);
    return 0;
}

}  // namespace voicefuzz
