// Starts arbitrary bytes as an Ogg Vorbis voice with their length, plain and
// looped, and mixes them: every read stays inside the image, every walk
// ends, and each started voice calls back once.
#include "tests/fuzz/voicefuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return voicefuzz::run(MV_PlayLoopedVorbis, data, size);
}
