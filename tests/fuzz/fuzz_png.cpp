// Decodes arbitrary bytes as a PNG picture; no store may leave the destination.
#include "platform/png.h"
#include "tests/fuzz/picturefuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return picturefuzz::run(pngdecode, data, size);
}
