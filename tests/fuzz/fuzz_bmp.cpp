// Decodes arbitrary bytes as a BMP picture; no store may leave the destination.
#include "platform/picture.h"
#include "tests/fuzz/picturefuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return picturefuzz::run(bmpdecode, data, size);
}
