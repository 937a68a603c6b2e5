// Decodes arbitrary bytes as a JPEG picture; no store may leave the destination.
#include "platform/jpeg.h"
#include "tests/fuzz/picturefuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return picturefuzz::run(jpegdecode, data, size);
}
