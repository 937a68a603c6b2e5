// Decodes arbitrary bytes as a CEL picture; no store may leave the destination.
#include "platform/picture.h"
#include "tests/fuzz/picturefuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return picturefuzz::run(celdecode, data, size);
}
