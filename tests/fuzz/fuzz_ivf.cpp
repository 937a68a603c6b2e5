// Plays arbitrary bytes as an IVF file through the intro video's reader and
// the VP8 decoder, without GL: every picture must fit the RGB buffer, and a
// failed read ends the stream for good.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "menus/introvideo.h"
#include "tests/fuzz/fuzzinputfile.h"
#include "tests/fuzz/fuzzwork.h"

using fuzz::check;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (2 << 20)) return 0;
    const char* path = fuzzinputpath("video.ivf");
    FILE* file = std::fopen(path, "wb");
    if (!file) return 0;
    const bool written = std::fwrite(data, 1, size, file) == size;
    std::fclose(file);
    if (!written) return 0;

    IvfPlayer player;
    if (player.Open(path) != 0) {
        check(!player.IsOpen() && !player.ReadFrame());
        return 0;
    }
    for (int32_t n = 0; n < 64 && player.ReadFrame(); n++) {
        check(player.FrameNumber() == n + 1);
        player.ConvertFrame();
        if (player.HasImage())
            check(player.Picture().size() == size_t(player.PictureWidth()) * size_t(player.PictureHeight()) * 3);
        check(player.GetFrameTexture() == 0);  // no GL here
    }
    if (player.HasFailed()) check(!player.ReadFrame());
    player.Close();
    check(!player.IsOpen());
    return 0;
}
