// PNG decoder for the picture library (depths 1 to 8, all colour types,
// Adam7 interlace), over the project's own inflate.
#pragma once
#include "platform/picture.h"

// Decodes a PNG picture into the destination; 0, or -1 for a header it
// refuses or damaged compressed data.
int32_t pngdecode(const uint8_t* data, int32_t length, const picdest& dest);
