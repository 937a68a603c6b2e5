// The lobby record's text form: any text decodes to a sound record or to the
// empty one, and a taken record reads back the same from its own text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "online/lobbyinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);

    // The decoder on the raw bytes, terminator or not.
    int32_t length = 0;
    uint8_t* block = unbase64(text.data(), int32_t(size), &length);
    if (block) {
        if (length < 0 || int64_t(length) > int64_t(size) * 3 / 4) std::abort();
        std::free(block);
    } else if (length != 0) {
        std::abort();
    }

    lobby_info_t info;
    info.setFromString(text.c_str());
    if (info.membercount < 0 || info.membercount > LOBBY_MAXMEMBERS) std::abort();
    if (info.name[sizeof(info.name) - 1] || info.mapname[sizeof(info.mapname) - 1]) std::abort();
    if (info.addon < 0 || info.addon > 3 || info.owner != 0) std::abort();

    std::string again = info.toString();
    lobby_info_t back;
    back.setFromString(again.c_str());
    if (std::memcmp(&back, &info, sizeof(info)) != 0) std::abort();
    return 0;
}
