// Key names both ways: any text gives a code the tables hold or 0, and the
// name of any code reads back as that code.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/control.h"
#include "platform/events.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        started = true;
        CONTROL_InitKeyNames();
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    int32_t code = KEYBOARD_CodeFromName(text.c_str());
    check(code == 0 || (code > 0 && code < 256) || (code >= 0x10000 && code <= 0x10008));
    if (code) check(KEYBOARD_CodeFromName(KEYBOARD_NameFromCode(code)) == code);

    int32_t key = CONTROL_KeyFromName(text.c_str());
    check(key >= 0 && key < kNumKeyCodes);
    const char* name = CONTROL_KeyName(key);
    check(name != nullptr);
    if (key) check(std::strlen(name) < 64);

    // The input's first bytes as codes.
    if (size >= 4) {
        int32_t any;
        std::memcpy(&any, data, 4);
        const char* n1 = KEYBOARD_NameFromCode(any);
        check(n1 != nullptr);
        if (*n1) check(KEYBOARD_CodeFromName(n1) == any);
        check(CONTROL_KeyName(any) != nullptr);
    }
    return 0;
}
