// The argument splitting of relaunchprogram: any text splits into at most
// the room given, every argument a terminated string inside the storage.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first two bytes choose the room (arguments and storage bytes).
    int max = size > 0 ? data[0] % 40 : 8;
    int room = size > 1 ? data[1] * 4 : 256;
    size_t skip = size < 2 ? size : 2;
    std::string text(reinterpret_cast<const char*>(data + skip), size - skip);
    std::vector<char*> out(size_t(max) + 1, nullptr);
    std::vector<char> storage(size_t(room) + 1, 'x');
    int n = splitarguments(text.c_str(), out.data(), max, storage.data(), room);
    check(n >= -1 && n <= max);
    for (int i = 0; i < n; i++) {
        check(out[size_t(i)] >= storage.data() && out[size_t(i)] < storage.data() + room);
        size_t left = size_t(storage.data() + room - out[size_t(i)]);
        check(strnlen(out[size_t(i)], left) < left);
        // No argument holds a blank outside quotes, nor a quote.
        check(!std::strchr(out[size_t(i)], '"'));
    }
    check(storage[size_t(room)] == 'x');
    return 0;
}
