// JPEG decoder: Huffman-coded sequential and progressive pictures with
// 8-bit samples, for the picture library.
#pragma once
#include "platform/picture.h"

// Decodes a picture that starts with 0xFF 0xD8 into the destination; 0, or
// -1 for data it refuses (no supported frame before a scan, a bad table or
// scan header, too large a picture).
int32_t jpegdecode(const uint8_t* data, int32_t length, const picdest& dest);
