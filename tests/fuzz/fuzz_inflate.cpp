// Inflates arbitrary bytes as a raw deflate stream, whole and in small pieces.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/inflate.h"

namespace {

struct Pieces {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// Gives at most three bytes a call, so the inflater must resume in the middle of codes and
// headers. Seven bytes arrive as 3, 3, 1, and then 0 marks the end.
int32_t feed(void* context, uint8_t* buffer, int32_t capacity) {
    auto* p = static_cast<Pieces*>(context);
    size_t n = p->size - p->pos;
    if (n > 3) n = 3;
    if (n > size_t(capacity)) n = size_t(capacity);
    std::memcpy(buffer, p->data + p->pos, n);
    p->pos += n;
    return int32_t(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The limit also keeps the casts of size to int32_t exact.
    if (size > (1 << 20)) return 0;
    static std::vector<uint8_t> out(1 << 20);
    int32_t whole = inflatebuffer(data, int32_t(size), out.data(), int32_t(out.size()), 0);

    // Kept between inputs; inflatebegin has to start it afresh each time.
    static auto state = std::make_unique<inflater_t>();
    Pieces p{data, size, 0};
    inflatebegin(state.get(), nullptr, 0, feed, &p);
    int32_t total = 0;
    uint8_t piece[777];
    for (;;) {
        int32_t n = inflateread(state.get(), piece, int32_t(sizeof(piece)));
        if (n < 0) {
            total = n;
            break;
        }
        // Tested before the compare, which would otherwise read past the end of out.
        if (total + n > int32_t(out.size())) {
            total = INFLATE_ERROR_OUTPUT;
            break;
        }
        // A difference counts only if the whole read succeeded, as out may hold bytes of an
        // earlier input after a failure.
        if (std::memcmp(piece, out.data() + total, size_t(n)) != 0 && whole >= 0) __builtin_trap();
        total += n;
        // A short piece ends the stream: 1554 bytes come as 777, 777 and 0.
        if (n < int32_t(sizeof(piece))) break;
    }
    // Both ways of reading agree on what the stream holds.
    if (whole >= 0 && total != whole) __builtin_trap();
    return 0;
}
